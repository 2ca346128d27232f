#include "platform/host/serial/serial_mouse.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/host/pc/host_interrupts.h"
#include "platform/host/self_pipe.h"
#include "platform/host/terminal/terminal_session.h"
#include "platform/host/unique_fd.h"

namespace platform::host::serial {
namespace {

constexpr std::uint16_t ProtocolQueryFunction = 0x67;

struct CallerRegisters {
  std::uint64_t driver = 0;
  std::uint16_t bx = 0;
};
// An interrupt handler's calls keep registers of their own, apart from those of
// the program code it interrupted on the same thread.
thread_local std::array<CallerRegisters, 2> callerRegisters;
std::atomic<std::uint64_t> nextDriverId{1};

std::string systemError(const std::string& device, const char* what) {
  return "serial mouse " + device + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

struct SerialMouse::Line {
  UniqueFd device;
  std::optional<termios> saved;  // none when the device is no terminal (a FIFO)
  int keptSlot = -1;             // where the signal handlers find the saved settings
  SelfPipe wake;                 // ends the reader

  ~Line() {
    if (saved) ::tcsetattr(device.get(), TCSANOW, &*saved);
    // Only after the line is back, so that no way out meanwhile leaves it raw.
    terminal::TerminalSession::unregisterLine(keptSlot);
  }
};

SerialOpenResult openSerialMouse(const std::string& device, const SerialMouseOptions& options) {
  auto line = std::make_unique<SerialMouse::Line>();
  if (!line->wake.valid()) {
    return {nullptr, systemError(device, "cannot make the reader's wake-up pipe")};
  }
  line->device = UniqueFd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (line->device.get() < 0) return {nullptr, systemError(device, "cannot open")};
  const int fd = line->device.get();

  termios settings{};
  if (::tcgetattr(fd, &settings) == 0) {
    line->saved = settings;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |=
        CLOCAL | CREAD | (options.protocol == SerialProtocol::Microsoft ? CS7 : CS8);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B1200);
    ::cfsetospeed(&settings, B1200);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
      return {nullptr, systemError(device, "cannot set 1200 baud")};
    }
    // A signal that ends the program, or Ctrl-Break, skips the destructors.
    line->keptSlot = terminal::TerminalSession::registerLine(fd, *line->saved);
    // Power for the mouse; a pseudo-terminal has no modem lines, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
  } else if (errno != ENOTTY) {
    return {nullptr, systemError(device, "cannot read the line settings")};
  }

  return {std::unique_ptr<SerialMouse>(new SerialMouse(std::move(line), options)), {}};
}

SerialOpenResult openSerialMouse(const HostSettings& settings) {
  SerialMouseOptions options;
  options.protocol = settings.serialProtocol;
  options.protocolMode = settings.protocolMode;
  return openSerialMouse(settings.serialDevice, options);
}

SerialMouse::SerialMouse(std::unique_ptr<Line> line, const SerialMouseOptions& options)
    : options_(options),
      line_(std::move(line)),
      id_(nextDriverId.fetch_add(1, std::memory_order_relaxed)),
      waker_(options.waker),
      reader_([this] { readLoop(); }) {}

SerialMouse::~SerialMouse() {
  line_->wake.notify();
  reader_.join();
}

void SerialMouse::readLoop() {
  PacketDecoder decoder;
  decoder.protocol = options_.protocol;
  std::array<pollfd, 2> watched{};
  watched[0] = pollfd{line_->device.get(), POLLIN, 0};
  watched[1] = pollfd{line_->wake.readFd(), POLLIN, 0};
  std::array<std::uint8_t, 64> bytes{};
  for (;;) {
    const int timeout_ms =
        partialPacket(decoder) ? static_cast<int>(options_.packetGap.count()) : -1;
    const int ready = ::poll(watched.data(), watched.size(), timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;  // shutting down
    if (ready == 0) {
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
      dropPartialPacket(decoder);
      continue;
    }
    bool changed = false;
    {
      const std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < count; ++i) {
        const auto report = decodeSerialByte(decoder, bytes[static_cast<std::size_t>(i)]);
        if (!report) continue;
        pressedSinceRead_ |= static_cast<std::uint16_t>(report->buttons & ~position_.buttons);
        applySerialReport(position_, *report);
        changed = true;
      }
    }
    if (Waker* waker = waker_.load(std::memory_order_acquire); changed && waker != nullptr) {
      waker->wake();
    }
  }
}

std::uint16_t& SerialMouse::callerBx() const {
  CallerRegisters& registers = callerRegisters[pc::inInterruptHandler() ? 1 : 0];
  if (registers.driver != id_) registers = CallerRegisters{id_, 0};
  return registers.bx;
}

MouseReset SerialMouse::reset() {
  const std::uint16_t buttonCount = options_.protocol == SerialProtocol::Microsoft ? 2 : 3;
  {
    const std::lock_guard lock(mutex_);
    const std::uint16_t held = position_.buttons;
    position_ = DriverPosition{};
    position_.buttons = held;
    pressedSinceRead_ = 0;
    showCounter_ = -1;
  }
  callerBx() = buttonCount;
  return MouseReset{0xFFFF, buttonCount};
}

void SerialMouse::showPointer() {
  const std::lock_guard lock(mutex_);
  if (showCounter_ < 0) ++showCounter_;  // no higher than 0, as DOS drivers keep it
}

void SerialMouse::hidePointer() {
  const std::lock_guard lock(mutex_);
  --showCounter_;
}

MouseState SerialMouse::readState() {
  MouseState state;
  {
    const std::lock_guard lock(mutex_);
    state = driverState(position_);
    // A click shorter than the time between two polls is still seen once.
    state.buttons |= pressedSinceRead_;
    pressedSinceRead_ = 0;
  }
  callerBx() = state.buttons;
  return state;
}

ProtocolModeAnswer SerialMouse::queryProtocolMode() {
  if (options_.protocolMode) {
    callerBx() = *options_.protocolMode;
    return ProtocolModeAnswer{0xFFFF, *options_.protocolMode};
  }
  // Unsupported: AX comes back as sent and BX as the previous call left it.
  return ProtocolModeAnswer{ProtocolQueryFunction, callerBx()};
}

std::optional<pc::PointerCell> SerialMouse::pointerCell() const {
  const std::lock_guard lock(mutex_);
  if (showCounter_ < 0) return std::nullopt;
  const MouseState state = driverState(position_);
  return pc::PointerCell{state.y / UnitsPerTextCell + 1, state.x / UnitsPerTextCell + 1};
}

}  // namespace platform::host::serial
