/*
 * Opens and sets up the serial line, then feeds its bytes to the driver core from a reader thread.
 * openSerialMouse() builds a Line step by step, so a failure on the way undoes what was done, and
 * hands it to the SerialMouse, whose constructor starts readLoop(). The loop decodes bytes into
 * reports and applies them to core_, the state that the driver functions read and change from
 * other threads. Shutdown goes through the wake pipe, since the loop may be waiting without a time
 * limit.
 */
#include "platform/host/mouse/serial_mouse.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/host/self_pipe.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/host/unique_fd.h"

namespace platform::host::mouse {
namespace {

namespace core = driver::core;

core::DriverIdentity identityOf(const SerialMouseOptions& options) {
  core::DriverIdentity identity;
  identity.buttonCount = options.protocol == SerialProtocol::Microsoft ? 2 : 3;
  // Without a mode the query is unsupported, and the 0 below is only a filler.
  identity.modeSupported = options.protocolMode.has_value();
  identity.mode = options.protocolMode.value_or(0);
  return identity;
}

std::string systemError(const std::string& device, const char* what) {
  // Short, so that the line with the device and the reason fits 80 columns.
  return "mouse " + device + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

struct SerialMouse::Line {
  UniqueFd device;
  std::optional<termios> saved;  // none when the device is no terminal (a FIFO)
  int keptSlot = -1;             // where the signal handlers find the saved settings
  SelfPipe wake;                 // ends the reader

  ~Line() {
    // The destructor's body runs before the members are destroyed, so the device is still open
    // here.
    if (saved) ::tcsetattr(device.get(), TCSANOW, &*saved);
    // Only after the line is back, so that no way out meanwhile leaves it raw.
    terminal::TerminalSession::unregisterLine(keptSlot);
  }
};

ErrorOr<std::unique_ptr<SerialMouse>, std::string> openSerialMouse(
    const std::string& device, const SerialMouseOptions& options) {
  auto line = std::make_unique<SerialMouse::Line>();
  if (!line->wake.valid()) {
    return Failure{systemError(device, "no wake-up pipe")};
  }
  // O_NONBLOCK keeps open() from waiting for a carrier and read() from blocking the loop; O_NOCTTY
  // keeps the mouse's line from becoming the controlling terminal.
  line->device = UniqueFd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (line->device.get() < 0) return Failure{systemError(device, "cannot open")};
  const int fd = line->device.get();

  termios settings{};
  if (::tcgetattr(fd, &settings) == 0) {
    // Saved before any change; from here on, a failed return restores the line through ~Line().
    line->saved = settings;
    ::cfmakeraw(&settings);
    // The size bits are a field, not separate flags, so CSIZE is cleared before CS7 or CS8 is set;
    // on Linux, CS7 added to CS8 would stay CS8.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |=
        CLOCAL | CREAD | (options.protocol == SerialProtocol::Microsoft ? CS7 : CS8);
    // A single byte is enough to make the line readable; gaps within a packet are timed by poll()
    // in readLoop() instead.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B1200);
    ::cfsetospeed(&settings, B1200);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
      return Failure{systemError(device, "cannot set 1200 baud")};
    }
    // A signal that ends the program, or Ctrl-Break, skips the destructors.
    line->keptSlot = terminal::TerminalSession::registerLine(fd, *line->saved);
    // Power for the mouse; a pseudo-terminal has no modem lines, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
  } else if (errno != ENOTTY) {
    // ENOTTY only means that the device is no terminal, such as a FIFO, and it is then read as it
    // is; other errors end the opening.
    return Failure{systemError(device, "cannot read its settings")};
  }

  // The constructor is private and open to this friend only, so make_unique() could not call it.
  return std::unique_ptr<SerialMouse>(new SerialMouse(std::move(line), options));
}

ErrorOr<std::unique_ptr<SerialMouse>, std::string> openSerialMouse(const HostSettings& settings) {
  SerialMouseOptions options;
  options.protocol = settings.serialProtocol;
  // Copied even when it is none, so that "unsupported" replaces the option's default of 2.
  options.protocolMode = settings.protocolMode;
  return openSerialMouse(settings.serialDevice, options);
}

// reader_ is declared last and so starts last, once the line, the waker and the core it uses
// exist.
SerialMouse::SerialMouse(std::unique_ptr<Line> line, const SerialMouseOptions& options)
    : options_(options),
      line_(std::move(line)),
      waker_(options.waker),
      core_(identityOf(options)),
      reader_([this] { readLoop(); }) {}

// The thread must be joined before the members go: line_ then restores and closes a device that no
// one reads any more.
SerialMouse::~SerialMouse() {
  line_->wake.notify();
  reader_.join();
}

void SerialMouse::readLoop() {
  core::PacketDecoder decoder;
  decoder.protocol = options_.protocol == SerialProtocol::Microsoft ? core::Protocol::Microsoft
                                                                    : core::Protocol::MouseSystems;
  std::array<pollfd, 2> watched{};
  watched[0] = pollfd{line_->device.get(), POLLIN, 0};
  watched[1] = pollfd{line_->wake.readFd(), POLLIN, 0};
  std::array<std::uint8_t, 64> bytes{};
  for (;;) {
    // Only a packet in progress needs a time limit (100 ms by default); otherwise -1 waits until
    // something arrives.
    const int timeout_ms =
        partialPacket(decoder) ? static_cast<int>(options_.packetGap.count()) : -1;
    const int ready = ::poll(watched.data(), watched.size(), timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the device, so that a mouse that keeps sending can't hold up the shutdown.
    if (watched[1].revents != 0) return;  // shutting down
    if (ready == 0) {
      // The silence lasted too long, so the bytes so far are given up and don't join up with the
      // next packet.
      dropPartialPacket(decoder);
      continue;
    }
    if (watched[0].revents == 0) continue;
    const ssize_t count = ::read(line_->device.get(), bytes.data(), bytes.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) {
      // The device went away (a hang-up, an unplugged adapter): the driver
      // keeps its last state and the reader waits only for shutdown.
      watched[0].fd = -1;
      // poll() skips a negative descriptor, so the hang-up can't make the loop spin; with no
      // partial packet left, the next wait has no time limit either.
      dropPartialPacket(decoder);
      continue;
    }
    bool changed = false;
    // One lock covers all bytes of a read. The decoder lives outside it and carries an unfinished
    // packet over to the next read.
    core_.update([&](core::DriverState& state) {
      for (ssize_t i = 0; i < count; ++i) {
        core::Report report;
        if (!core::decodeSerialByte(decoder, bytes[static_cast<std::size_t>(i)], report)) continue;
        core::applyReport(state, report);
        changed = true;
      }
    });
    // Called after update() has let go of the lock, so the woken side can read the new state at
    // once. The pointer is loaded anew each time because setWaker() may replace it.
    if (Waker* waker = waker_.load(std::memory_order_acquire); changed && waker != nullptr) {
      waker->wake();
    }
  }
}

// These work on core_ alone and never touch the device, so they go on answering after it has gone
// away.
MouseReset SerialMouse::reset() { return resetOf(core_); }
void SerialMouse::showPointer() { core_.call(core::ShowFunction); }
void SerialMouse::hidePointer() { core_.call(core::HideFunction); }
MouseState SerialMouse::readState() { return stateOf(core_); }
ProtocolModeAnswer SerialMouse::queryProtocolMode() { return protocolModeOf(core_); }
std::optional<PointerCell> SerialMouse::pointerCell() const { return core_.pointerCell(); }

}  // namespace platform::host::mouse
