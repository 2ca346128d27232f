// A PC for the flow's tests: DOS drives on fresh temporary host directories
// served by the real host DOS, on the headless machine (scripted keys, virtual
// clock, video memory). Every test starts with fresh installer records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "platform/fake/headless_machine.h"
#include "platform/fake/observing_dos.h"
#include "platform/fake/screen_picture.h"
#include "platform/host/dos/host_dos.h"
#include "platform/host/dos/testing/temp_drives.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace install::testing {

// DOS drives on a temporary tree (the shared test helper), and fresh
// installer records for the test that lays them out.
class FlowDrives : public platform::host::testing::TempDrives {
 public:
  FlowDrives();
};

struct FlowMachineOptions {
  // Host path of the program file, relative to a drive ("A", "INSTALL.EXE"),
  // or none: the program lies outside every drive.
  std::optional<std::pair<char, std::string>> programFile{{'A', "INSTALL.EXE"}};
  // The host current directory, as drive and relative path.
  std::pair<char, std::string> currentDirectory{'A', ""};
  std::optional<std::string> dosPath = "C:\\WINDOWS;C:\\DOS";
  platform::fake::HeadlessOptions headless{};
  // Told of every open for reading, before it happens.
  platform::fake::ObservingDos::OpenObserver observer{};
};

// Builds the host DOS over the drives (which must be laid out first) and binds
// the machine for its lifetime.
class FlowMachine {
 public:
  FlowMachine(FlowDrives& drives, FlowMachineOptions options = {});
  FlowMachine(const FlowMachine&) = delete;
  FlowMachine& operator=(const FlowMachine&) = delete;

  platform::host::HostDos& dos() { return *dos_; }
  platform::fake::HeadlessMachine& pc() { return *pc_; }

 private:
  std::unique_ptr<platform::host::HostDos> dos_;
  std::unique_ptr<platform::fake::ObservingDos> observing_;
  std::unique_ptr<platform::fake::HeadlessMachine> pc_;
  std::optional<platform::MachineBinding> binding_;
};

// The interface's screen and event hooks for the life of a test.
class EventsRunning {
 public:
  EventsRunning();
  ~EventsRunning();
  EventsRunning(const EventsRunning&) = delete;
  EventsRunning& operator=(const EventsRunning&) = delete;
};

// The flow's tests name keys by the platform's key words.
using platform::BackspaceKey;
using platform::DownKey;
using platform::EnterKey;
using platform::EscKey;
using platform::F3Key;
using platform::letterKey;
using platform::UpKey;

// The flow's tests picture the screen with the shared pictures.
using platform::fake::attributePicture;
using platform::fake::screenPicture;

// The legend of the colour adapter's scheme.
std::string colourLegend();

// Scripts typing `text`, one key a tick after the last scripted action.
void typeText(platform::fake::HeadlessMachine& pc, std::string_view text);
// Scripts enough Backspaces to empty a 30-wide field.
void clearField(platform::fake::HeadlessMachine& pc);

// Death-test statement wrapper: the program's standard output is captured and
// handed to the death test's matcher on stderr when the program ends.
#define EXPECT_PROGRAM_END(statement, status, output) \
  EXPECT_EXIT(                                        \
      {                                               \
        ::testing::internal::CaptureStdout();         \
        statement;                                    \
      },                                              \
      ::testing::ExitedWithCode(status), ::testing::StrEq(output))

}  // namespace install::testing
