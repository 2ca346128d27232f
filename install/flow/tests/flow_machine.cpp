/*
 * Builds the PC the flow's tests run on. FlowDrives clears the installer's records, and
 * FlowMachine then puts the host DOS over the drives, wraps it in an observer if one is given, and
 * binds a headless machine that uses it. A program end becomes output on stderr and a real process
 * exit, which death tests can match.
 */
#include "install/flow/tests/flow_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "install/events/event_ring.h"
#include "install/textui/screen.h"

namespace install::testing {

FlowDrives::FlowDrives() {
  installSettings = InstallSettings{};
  manifest = Manifest{};
}

FlowMachine::FlowMachine(FlowDrives& drives, FlowMachineOptions options) {
  platform::host::HostDosOptions dosOptions;
  const auto& [cwdDrive, cwdPath] = options.currentDirectory;
  dosOptions.hostCurrentDirectory = drives.path(cwdDrive, cwdPath).string();
  if (options.programFile) {
    const auto& [letter, relative] = *options.programFile;
    dosOptions.hostProgramFile = drives.path(letter, relative).string();
  } else {
    dosOptions.hostProgramFile = "/nonexistent/driverdisk/install";
  }
  dosOptions.exitProgram = [](int status) {
    // Buffered output must reach the capture before it is read. The capture has to be running by
    // then; EXPECT_PROGRAM_END starts it.
    std::fflush(nullptr);
    const std::string output = ::testing::internal::GetCapturedStdout();
    std::fputs(output.c_str(), stderr);
    std::fflush(stderr);
    std::exit(status);
  };
  if (options.dosPath) {
    drives.settings.dosEnvironment["PATH"] = *options.dosPath;
  } else {
    drives.settings.dosEnvironment.erase("PATH");
  }
  auto made = drives.makeDos(dosOptions);
  if (!made) ADD_FAILURE() << "host DOS: " << made.error();
  dos_ = std::move(made).value();
  options.headless.dos = dos_.get();
  // The observer works through *dos_, so dos_ must outlive it; the order of the members sees to
  // that.
  if (options.observer && dos_) {
    observing_ = std::make_unique<platform::fake::ObservingDos>(*dos_, options.observer);
    options.headless.dos = observing_.get();
  }
  pc_ = std::make_unique<platform::fake::HeadlessMachine>(options.headless);
  binding_.emplace(pc_->machine());
}

EventsRunning::EventsRunning() {
  initScreen();
  startEvents();
}

EventsRunning::~EventsRunning() { stopEvents(); }

// Pairs of an attribute byte and its letter, built from a character list because the attribute
// \x00 would end a C string early.
std::string colourLegend() {
  // desktop, dialog panel, frame, block shadow, title, highlighted item,
  // notice panel, blinking prompt, confirmation question, notice title and its
  // shadow, a dimmed dialog cell.
  return std::string{'\x07', '.', '\x38', 'd', '\x31', 'f', '\x01', 's', '\x13', 't', '\x47', 'h',
                     '\x4E', 'n', '\xC7', 'b', '\x34', 'r', '\x20', 'g', '\x48', 'k', '\x00', 'z'};
}

void typeText(platform::fake::HeadlessMachine& pc, std::string_view text) {
  for (const char c : text) pc.thenKey(static_cast<unsigned char>(c));
}

void clearField(platform::fake::HeadlessMachine& pc) {
  for (int i = 0; i < 30; ++i) pc.thenKey(BackspaceKey);
}

}  // namespace install::testing
