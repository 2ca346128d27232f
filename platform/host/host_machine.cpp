#include "platform/host/host_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/exit_status.h"
#include "platform/host/dos/host_dos.h"
#include "platform/host/host_settings.h"
#include "platform/host/mouse/gated_mouse.h"
#include "platform/host/mouse/serial_mouse.h"
#include "platform/host/mouse/terminal_mouse.h"
#include "platform/host/pc/host_interrupts.h"
#include "platform/host/pc/host_speaker.h"
#include "platform/host/terminal/host_keyboard.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/host/terminal/terminal_input.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/host/terminal/terminal_view.h"
#include "platform/machine.h"

namespace platform::host {
namespace {

// The speaker of the running machine, for the signal handlers' silencer.
std::atomic<pc::HostSpeaker*> runningSpeaker{nullptr};
static_assert(std::atomic<pc::HostSpeaker*>::is_always_lock_free);

void silenceRunningSpeaker() {
  if (pc::HostSpeaker* speaker = runningSpeaker.load()) speaker->silenceNow();
}

std::string hostPath(const char* link) {
  std::array<char, 4096> path;
  const ssize_t length = ::readlink(link, path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  return std::string(path.data(), static_cast<std::size_t>(length));
}

bool anyDriveMapped(const HostSettings& settings) {
  for (const DriveSetting& drive : settings.drives) {
    if (!drive.hostDirectory.empty()) return true;
  }
  return false;
}

// screen names its session in STY for the programs it runs.
bool underGnuScreen() {
  const char* session = std::getenv("STY");
  return session != nullptr && *session != '\0';
}

// Put back before a failed wake-up ends the program.
void restoreBeforeFailure() {
  silenceRunningSpeaker();
  terminal::TerminalSession::restoreNow();
}

// Whether ProgramDescriptors more descriptors can be opened: what program code holds at
// most at once (its DOS files, the directories on their way, the journal).
// Short of them, a start would fail on its first file and say something else
// than why. The errno value of the failure, 0 when they can.
int programDescriptorsError() {
  std::array<int, ProgramDescriptors> taken{};
  int error = 0;
  int made = 0;
  for (; made < ProgramDescriptors; ++made) {
    taken[static_cast<std::size_t>(made)] = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (taken[static_cast<std::size_t>(made)] < 0) {
      error = errno;
      break;
    }
  }
  for (int i = 0; i < made; ++i) ::close(taken[static_cast<std::size_t>(i)]);
  return error;
}

// One line on standard error, the program's name first, as a failed start says.
int refuseStart(const HostProgram& program, const std::string& reason) {
  std::fputs(startRefusal(program, reason).c_str(), stderr);
  return ExitCannotStart;
}

std::uint8_t videoModeFor(VideoSetting setting, const terminal::TerminalSession& session) {
  switch (setting) {
    case VideoSetting::Monochrome:
      return MonochromeTextMode;
    case VideoSetting::Colour:
      return ColourTextMode;
    case VideoSetting::Auto:
      break;
  }
  // A terminal without colours is the monochrome adapter's screen.
  if (session.available() && terminal::terminalColourCount(session.fd()) == 0) {
    return MonochromeTextMode;
  }
  return ColourTextMode;
}

// Every part of the running machine, built in order and taken down in the
// reverse order, whichever way the program ends.
struct HostParts {
  terminal::TerminalSession& session;
  Video video;
  mouse::TerminalMouse mouse;
  pc::HostInterrupts interrupts;
  std::unique_ptr<mouse::SerialMouse> serialMouse;  // DOS_MOUSE=serial, once opened
  pc::HostClock clock;
  pc::HostSpeaker speaker;
  terminal::HostKeyboard keyboard;
  ConsoleInput console{keyboard};
  terminal::TerminalView view;
  // What program code calls: the driver in use, held still while the notice
  // hides the screen.
  mouse::GatedMouse gatedMouse;
  terminal::TerminalInput input;

  HostParts(terminal::TerminalSession& terminal, const HostSettings& settings,
            std::unique_ptr<mouse::SerialMouse> serial)
      : session(terminal),
        video(videoModeFor(settings.video, session)),
        // A serial mouse that could not be opened leaves the programs no driver.
        mouse(mouse::TerminalMouseOptions{settings.mouse == MouseSetting::Terminal,
                                          settings.protocolMode}),
        interrupts([] { endOnCtrlBreak(); }),
        serialMouse(std::move(serial)),
        speaker(settings.speaker),
        view(
            session, video,
            [this]() -> std::optional<terminal::ScreenCell> {
              const std::optional<mouse::PointerCell> cell =
                  serialMouse ? serialMouse->pointerCell() : mouse.pointerCell();
              if (!cell) return std::nullopt;
              return terminal::ScreenCell{cell->row, cell->column};
            },
            terminal::ViewOptions{settings.mouse == MouseSetting::Terminal}),
        gatedMouse(serialMouse ? static_cast<MouseDriver&>(*serialMouse) : mouse,
                   [this] { return view.shownFit().screenHidden(); }),
        input(session,
              terminal::InputSinks{
                  &keyboard,
                  [this](const MouseReport& report) { mouse.onReport(report); },
                  [this] { interrupts.raiseCtrlBreak(); },
                  &interrupts,
                  &view.shownFit(),
                  settings.mouse == MouseSetting::Terminal && underGnuScreen(),
              },
              terminal::escDelayMilliseconds(std::getenv("ESCDELAY"))) {
    interrupts.setIdleHook(&view);
    if (serialMouse) serialMouse->setWaker(&interrupts);
    clock.setIdleHook(&view);
    keyboard.setIdleHook(&view);
    runningSpeaker.store(&speaker);
    terminal::TerminalSession::setSilencer(&silenceRunningSpeaker);
  }

  // Why a part the running machine relies on could not be made (an errno
  // value: descriptors run out), 0 when every one was.
  int setUpError() const {
    for (const int error : {session.wakeupError(), interrupts.setUpError(), input.setUpError()}) {
      if (error != 0) return error;
    }
    return 0;
  }

  void start() {
    input.start();
    interrupts.startTick();
  }

  // Idempotent: the program's exit and the normal return both come here.
  void shutDown() {
    interrupts.stopTick();
    input.stop();
    speaker.shutdown();
    view.dropHeldInput();
    view.end();
    // Joins the serial reader and puts the line's settings back, also on the
    // way out through the DOS program end, which skips the destructors.
    serialMouse.reset();
    terminal::TerminalSession::setSilencer(nullptr);
    runningSpeaker.store(nullptr);
  }

  ~HostParts() { shutDown(); }

  // The default Ctrl-Break handler, as DOS ends a program on ^C. It runs on
  // the tick thread, so it leaves the terminal and the process at once rather
  // than unwinding program code it cannot reach.
  static void endOnCtrlBreak() {
    terminal::TerminalSession::restoreNow();
    constexpr std::string_view notice = "^C\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, notice.data(), notice.size());
    std::_Exit(ExitBreak);
  }
};

}  // namespace

std::string startRefusal(const HostProgram& program, std::string_view reason) {
  return fitToColumns(std::string(program.name) + ": " + std::string(reason) + "\n");
}

std::string descriptorRefusal(int error) {
  std::string reason = std::strerror(error);
  if (error == EMFILE || error == ENFILE) {
    reason += " (it needs " + std::to_string(ProgramDescriptors) + " free; see ulimit -n)";
  }
  return reason;
}

std::string noSerialMouseLine(const std::string& problem) {
  return fitToColumns(problem + "; no mouse driver\n");
}

std::string noDriveReason(const HostProgram& program) {
  return "no DOS drive mapped; " + std::string(program.withoutDrives);
}

std::string driveInUseLine(const HostProgram& program, const std::string& hostDirectory) {
  return fitToColumns(std::string(program.name) + ": drive " + program.exclusiveDrive + ": (" +
                      hostDirectory + ") " + std::string(program.driveInUse) + "\n");
}

int runHostProgram(const HostProgram& program, int argc, const char* const* argv) {
  switch (commandLineRequest(argc, argv)) {
    case CommandLineRequest::Help:
      return answerOnStandardOutput(
          program, usageText(program, documentDirectory(hostPath("/proc/self/exe"))));
    case CommandLineRequest::Version:
      return answerOnStandardOutput(program, versionText(program));
    case CommandLineRequest::Run:
      break;
  }
  return runOnHostMachine(program);
}

int runOnHostMachine(const HostProgram& program) {
  const auto settings = hostSettingsFromEnvironment();
  if (!settings) return refuseStart(program, settings.error());
  if (!program.withoutDrives.empty() && !anyDriveMapped(settings.value())) {
    return refuseStart(program, noDriveReason(program));
  }
  HostParts* running = nullptr;
  // The view of the running machine follows program code's file operations.
  struct ViewWhileWorking final : WorkHook {
    HostParts* const* running = nullptr;
    void whileWorking() override {
      if (*running != nullptr) (*running)->view.whileWorking();
    }
    bool ending() const override {
      if (!terminal::TerminalSession::hangUpPending()) return false;
      terminal::TerminalSession::holdHangUpToTheEnd();
      return true;
    }
  } viewWhileWorking;
  viewWhileWorking.running = &running;
  HostDosOptions dosOptions;
  dosOptions.work = &viewWhileWorking;
  dosOptions.hostCurrentDirectory = hostPath("/proc/self/cwd");
  dosOptions.hostProgramFile = hostPath("/proc/self/exe");
  dosOptions.defaultProgramName = program.dosFileName;
  dosOptions.beforeStandardOutput = [&running] {
    if (running != nullptr) running->view.end();
  };
  dosOptions.exitProgram = [&running](int status) {
    if (running != nullptr) running->shutDown();
    std::fflush(nullptr);
    terminal::TerminalSession::endIfHungUp();
    terminal::TerminalSession::restoreNow();
    std::exit(status);
  };
  auto dos = makeHostDos(settings.value(), std::move(dosOptions));
  if (!dos) return refuseStart(program, dos.error());
  // A program that works on a drive alone waits for no one: it refuses to start.
  if (const char drive = program.exclusiveDrive; drive != '\0' && !dos.value()->lockDrive(drive)) {
    std::fputs(
        driveInUseLine(program,
                       settings.value().drives[static_cast<std::size_t>(drive - 'A')].hostDirectory)
            .c_str(),
        stderr);
    return ExitDriveInUse;
  }

  // A program shown nowhere would wait unseen for keys that never come.
  std::optional<terminal::TerminalSession> session;
  session.emplace();
  if (const std::string unusable = terminal::terminalProblem(*session); !unusable.empty()) {
    session.reset();
    return refuseStart(program, unusable);
  }
  // Opened before the screen is drawn, so that a failure is one plain line.
  std::unique_ptr<mouse::SerialMouse> serialMouse;
  if (settings.value().mouse == MouseSetting::Serial) {
    auto opened = mouse::openSerialMouse(settings.value());
    if (opened) {
      serialMouse = std::move(opened).value();
    } else {
      std::fputs(noSerialMouseLine(opened.error()).c_str(), stderr);
    }
  }
  std::optional<HostParts> parts;
  parts.emplace(*session, settings.value(), std::move(serialMouse));
  if (int error = parts->setUpError();
      error != 0 || (!program.withoutDrives.empty() && (error = programDescriptorsError()) != 0)) {
    parts.reset();
    session.reset();
    return refuseStart(program, descriptorRefusal(error));
  }
  SelfPipe::setRestorer(&restoreBeforeFailure);
  running = &*parts;
  Machine machine;
  machine.dos = dos.value().get();
  machine.video = &parts->video;
  machine.keyboard = &parts->keyboard;
  machine.console = &parts->console;
  machine.mouse = &parts->gatedMouse;
  machine.interrupts = &parts->interrupts;
  machine.clock = &parts->clock;
  machine.speaker = &parts->speaker;
  int status = 0;
  {
    const MachineBinding binding(machine);
    parts->start();
    status = program.routine();
    parts->shutDown();
  }
  // A run the hang-up failed is undone by now; the program ends as SIGHUP
  // ends it.
  std::fflush(nullptr);
  terminal::TerminalSession::endIfHungUp();
  running = nullptr;
  parts.reset();
  SelfPipe::setRestorer(nullptr);
  session.reset();
  return status;
}

}  // namespace platform::host
