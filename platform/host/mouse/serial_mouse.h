// The mouse driver over a serial mouse on a host serial device (a USB serial
// adapter, /dev/ttyS*, a pseudo-terminal). The device is set to 1200 baud,
// 7N1 for the two-button protocol or 8N1 for the three-button one, raw, with
// DTR and RTS raised since a serial mouse takes its power from them.
//
// Owns the device and a reader thread; the destructor stops the thread, puts
// the line settings back and closes the device. Meanwhile the saved settings
// are registered with the terminal session, whose signal handlers and
// Ctrl-Break end put them back on the ways out that skip the destructor.
// Thread role: the reader thread is the only producer of driver state; the
// driver functions from program code, function 3 also from the tick, nested
// in a call of program code. Each calling thread keeps its own registers. No
// call blocks for longer than a short lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "driver/core/packet_decoder.h"
#include "platform/host/host_events.h"
#include "platform/host/host_settings.h"
#include "platform/host/mouse/core_mouse.h"
#include "platform/mouse_driver.h"

namespace platform::host::mouse {

struct SerialMouseOptions {
  SerialProtocol protocol = SerialProtocol::Microsoft;
  // The vendor query's answer; none: unsupported. Callers pass the mode of the
  // protocol (2 two-button, 3 three-button) unless the user chose otherwise.
  std::optional<std::uint16_t> protocolMode = 2;
  // A packet not completed within this much silence is dropped; a mouse sends
  // each packet's bytes back to back.
  std::chrono::milliseconds packetGap{100};
  Waker* waker = nullptr;  // woken on the reader thread after each change
};

// The protocol mode the vendor query reports for a protocol.
constexpr std::uint16_t protocolModeOf(SerialProtocol protocol) {
  return protocol == SerialProtocol::Microsoft ? 2 : 3;
}

class SerialMouse;

// The mouse, or one line when the device could not be opened or set up.
ErrorOr<std::unique_ptr<SerialMouse>, std::string> openSerialMouse(
    const std::string& device, const SerialMouseOptions& options);
// The device, protocol and mode answer the user chose (DOS_MOUSE=serial).
ErrorOr<std::unique_ptr<SerialMouse>, std::string> openSerialMouse(const HostSettings& settings);

class SerialMouse final : public MouseDriver {
 public:
  ~SerialMouse() override;
  SerialMouse(const SerialMouse&) = delete;
  SerialMouse& operator=(const SerialMouse&) = delete;

  MouseReset reset() override;
  void showPointer() override;
  void hidePointer() override;
  MouseState readState() override;
  ProtocolModeAnswer queryProtocolMode() override;

  // For the terminal view: where to draw the pointer while it is shown.
  std::optional<PointerCell> pointerCell() const;

  // Who to wake after a change, when it was not known at opening. The waker
  // must outlive this driver (or be replaced first).
  void setWaker(Waker* waker) { waker_.store(waker, std::memory_order_release); }

 private:
  friend ErrorOr<std::unique_ptr<SerialMouse>, std::string> openSerialMouse(
      const std::string&, const SerialMouseOptions&);
  struct Line;  // the open device, its saved settings and the wake-up pipe

  SerialMouse(std::unique_ptr<Line> line, const SerialMouseOptions& options);
  void readLoop();

  SerialMouseOptions options_;
  std::unique_ptr<Line> line_;
  std::atomic<Waker*> waker_;
  CoreMouse core_;
  std::thread reader_;
};

}  // namespace platform::host::mouse
