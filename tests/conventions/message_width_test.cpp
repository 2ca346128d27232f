// Every message either program prints, on the host as on DOS (the programs'
// own texts are the same code on both), fits an 80-column terminal: each
// line of it 80 characters at most. The host's start-up lines are made with
// what a user would meet: a path of an ordinary length, the errors the calls
// really give.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/flow/installation_run.h"
#include "install/flow/installer_main.h"
#include "install/flow/installer_start.h"
#include "install/flow/manifest_reader.h"
#include "install/flow/target_checks.h"
#include "install/host_entry.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "mousetest/host_entry.h"
#include "platform/host/dos/host_dos.h"
#include "platform/host/host_machine.h"
#include "platform/host/host_program.h"
#include "platform/host/host_settings.h"
#include "platform/host/mouse/serial_mouse.h"
#include "platform/host/terminal/terminal_view.h"

namespace {

using platform::host::HostProgram;

struct Message {
  std::string where;
  std::string text;
};

// The first setting of `environment` that is refused, as the start says it.
std::string settingRefusal(const std::map<std::string, std::string>& environment) {
  std::vector<std::string> names;
  for (const auto& [name, value] : environment) names.push_back(name);
  const auto settings = platform::host::parseHostSettings(
      [&](std::string_view name) -> std::optional<std::string> {
        const auto it = environment.find(std::string(name));
        if (it == environment.end()) return std::nullopt;
        return it->second;
      },
      names);
  if (settings) {
    // Refused by the drives, as the start's next step does.
    const auto dos = platform::host::makeHostDos(settings.value(), {});
    return dos ? std::string("<accepted>") : dos.error();
  }
  return settings.error();
}

std::vector<Message> everyMessage() {
  std::vector<Message> all;
  const HostProgram* programs[] = {&install::HostInstaller, &mousetest::HostMouseTest};
  for (const HostProgram* program : programs) {
    const std::string name(program->name);
    all.push_back(
        {name + " --help", platform::host::usageText(*program, "/usr/local/share/doc/driverdisk")});
    all.push_back({name + " --version", platform::host::versionText(*program)});
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"no terminal", platform::host::terminal::noTerminalProblem(ENXIO)},
        {"TERM=dumb", platform::host::terminal::cursorProblem("dumb")},
        {"TERM unset", platform::host::terminal::cursorProblem(nullptr)},
        {"no drive", platform::host::noDriveReason(*program)},
        {"a free space that is no count", settingRefusal({{"DOS_FREE_C", "lots"}})},
        {"video", settingRefusal({{"DOS_VIDEO", "vga"}})},
        {"mouse", settingRefusal({{"DOS_MOUSE", "usb"}})},
        {"serial mouse without a device", settingRefusal({{"DOS_MOUSE", "serial"}})},
        {"mouse protocol", settingRefusal({{"DOS_MOUSE_PROTOCOL", "ps2"}})},
        {"mouse mode", settingRefusal({{"DOS_MOUSE_MODE", "70000"}})},
        {"speaker", settingRefusal({{"DOS_SPEAKER", "loud"}})},
        {"a drive that is no directory",
         settingRefusal({{"DOS_DRIVE_C", "/home/user/dos/missing-c"}})},
        {"a current directory on no drive",
         settingRefusal({{"DOS_DRIVE_C", "/"}, {"DOS_CWD", "D:\\WORK"}})},
        {"a current directory that is missing",
         settingRefusal({{"DOS_DRIVE_C", "/"}, {"DOS_CWD", "C:\\NO\\SUCH\\DIR"}})},
    };
    for (const auto& [what, reason] : refusals) {
      EXPECT_NE(reason, "<accepted>") << what;
      all.push_back({name + ", " + what, platform::host::startRefusal(*program, reason)});
    }
  }
  all.push_back({"install, drive C: in use",
                 platform::host::driveInUseLine(install::HostInstaller, "/home/user/dos/c")});
  // What the user gives may be of any length, and not ASCII: a deep host
  // path with accented names (two bytes a character) and one blank, and a
  // device name without any.
  std::string deep = "/home/jos\xC3\xA9/Sp\xC3\xA9l/dos machines/";
  for (int i = 0; i < 12; ++i) deep += "r\xC3\xA9pertoire-" + std::to_string(i) + "/";
  all.push_back({"install, a deep drive C: in use",
                 platform::host::driveInUseLine(install::HostInstaller, deep + "c")});
  for (const HostProgram* program : programs) {
    all.push_back(
        {std::string(program->name) + ", a deep drive that is no directory",
         platform::host::startRefusal(*program, settingRefusal({{"DOS_DRIVE_C", deep + "x"}}))});
    all.push_back(
        {std::string(program->name) + ", too few descriptors",
         platform::host::startRefusal(*program, platform::host::descriptorRefusal(EMFILE))});
  }
  const std::string device = "/dev/serial/by-path/" + std::string(150, 'p');
  const auto deepSerial = platform::host::mouse::openSerialMouse(device, {});
  EXPECT_FALSE(deepSerial);
  if (!deepSerial) {
    all.push_back({"a deep serial device that can't be opened",
                   platform::host::noSerialMouseLine(deepSerial.error())});
  }
  platform::host::mouse::SerialMouseOptions serial;
  const auto opened = platform::host::mouse::openSerialMouse("/dev/ttyS99", serial);
  EXPECT_FALSE(opened);
  if (!opened) {
    all.push_back(
        {"a serial mouse that can't be opened", platform::host::noSerialMouseLine(opened.error())});
  }

  all.push_back({"install, INSTALL.INF missing", std::string(install::MissingManifestLine)});
  all.push_back({"install, reading INSTALL.INF", std::string(install::ReadingManifestLine)});
  all.push_back({"install, a directory too long", std::string(install::LongSourceLine)});
  for (const install::ManifestProblem problem :
       {install::ManifestProblem::ListFull, install::ManifestProblem::NameTooLong,
        install::ManifestProblem::NotBareName, install::ManifestProblem::NotPlainName}) {
    all.push_back({"install, a refused INSTALL.INF",
                   install::refusalMessage(install::ManifestRefusal{problem, 65535})});
  }
  for (const install::Recovery recovery :
       {install::Recovery::Undone, install::Recovery::Finished, install::Recovery::Incomplete,
        install::Recovery::NotOurs, install::Recovery::Older, install::Recovery::Unreadable,
        install::Recovery::JournalKept}) {
    all.push_back({"install, an interrupted run", std::string(install::recoveryLine(recovery))});
  }
  all.push_back({"install, installed", std::string(install::InstalledLines)});
  // A failed run with every path at its longest: a Windows directory of 30
  // characters, 8.3 names of 12.
  const std::string windows = "C:\\" + std::string(27, 'W');
  install::InstallationOutcome failed;
  failed.notInstalled = {windows + "\\SYSTEM\\TALVCOM1.DRV",
                         "C:\\" + std::string(27, 'D') + "\\MOUSETST.EXE"};
  failed.reasons[0] = platform::DosError::AccessDenied;
  failed.reasons[1] = static_cast<platform::DosError>(255);  // "DOS error 255"
  failed.notRestored = {windows + "\\SYSTEM\\SETUP.INF"};
  failed.previousTextIn = {windows + "\\SYSTEM\\SETUP.$$Z"};
  failed.journalKept = true;
  all.push_back({"install, a failed run", install::failureReport(failed)});
  failed.unsettled = true;
  all.push_back({"install, a failed run whose journal stays", install::failureReport(failed)});
  install::InstallSettings settings;
  settings.forWindows = 1;
  for (const install::PortChoice port : {install::PortCom1, install::PortPs2}) {
    for (const bool withDosDriver : {false, true}) {
      install::manifest = {};
      if (withDosDriver) install::storeText(install::manifest.dosDriver, "TALVORN.COM");
      settings.port = port;
      install::InstallationOutcome refused;
      refused.refusal = install::driverRefusal(settings);
      EXPECT_FALSE(refused.refusal.empty());
      all.push_back({"install, a run refused", install::failureReport(refused)});
    }
  }
  install::manifest = {};

  all.push_back({"mousetest, no driver", std::string(mousetest::NoDriverLine)});
  all.push_back({"mousetest, the end", std::string(mousetest::ThanksLine)});
  return all;
}

// A byte that continues a UTF-8 character.
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The characters of a line, or nullopt when it starts or ends inside one.
std::optional<std::size_t> characters(const std::string& line) {
  if (!line.empty() && continues(line.front())) return std::nullopt;
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (continues(line[i])) continue;
    ++count;
    const auto lead = static_cast<unsigned char>(line[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > line.size()) return std::nullopt;
  }
  return count;
}

TEST(Messages, EveryLineOfEveryMessageFitsEightyColumns) {
  for (const Message& message : everyMessage()) {
    std::size_t start = 0;
    while (start <= message.text.size()) {
      std::size_t end = message.text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = message.text.size();
      const std::string line = message.text.substr(start, end - start);
      const std::optional<std::size_t> count = characters(line);
      ASSERT_TRUE(count.has_value()) << message.where << ": cut inside a character: " << line;
      EXPECT_LE(*count, 80u) << message.where << ": \"" << line << "\"";
      start = end + 1;
    }
  }
}

// A long line breaks after its last blank in the second half of the width,
// else at exactly 80 characters; what is broken loses no character but the
// blank it broke at.
TEST(Messages, LongHostLinesBreakAtABlankOrAtEightyCharacters) {
  const std::string word60(60, 'a');
  const std::string path(170, 'b');
  const std::string accented = std::string(79, 'c') + "\xC3\xA9\xC3\xA9";
  const struct {
    std::string text;
    std::string fitted;
  } cases[] = {
      {"short line\n", "short line\n"},
      {std::string(80, 'x') + "\n", std::string(80, 'x') + "\n"},
      {word60 + " " + std::string(30, 'z') + "\n", word60 + "\n" + std::string(30, 'z') + "\n"},
      // A blank in the first half leaves too short a line: the cut is at 80.
      {"ab " + path + "\n",
       "ab " + path.substr(0, 77) + "\n" + path.substr(77, 80) + "\n" + path.substr(157) + "\n"},
      {accented + "\n", std::string(79, 'c') + "\xC3\xA9\n\xC3\xA9\n"},
      {"two\n" + std::string(81, 'y'), "two\n" + std::string(80, 'y') + "\ny"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::host::fitToColumns(c.text), c.fitted) << c.text;
  }
}

}  // namespace
