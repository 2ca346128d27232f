// Every message either program prints, on the host as on DOS (the programs'
// own texts are the same code on both), fits an 80-column terminal: each
// line of it 80 characters at most. The host's start-up lines are made with
// what a user would meet: a path of an ordinary length, the errors the calls
// really give.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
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

TEST(Messages, EveryLineOfEveryMessageFitsEightyColumns) {
  for (const Message& message : everyMessage()) {
    std::size_t start = 0;
    while (start <= message.text.size()) {
      std::size_t end = message.text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = message.text.size();
      const std::string line = message.text.substr(start, end - start);
      EXPECT_LE(line.size(), 80u) << message.where << ": \"" << line << "\"";
      start = end + 1;
    }
  }
}

}  // namespace
