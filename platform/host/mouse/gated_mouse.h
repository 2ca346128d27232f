// The mouse driver as program code sees it while something hides the screen
// (the terminal's too-small notice): function 3 keeps answering what it
// answered before, so that no click or move acts on a screen the user cannot
// see. The driver underneath is still read, so a press made meanwhile is
// spent, not reported once the screen shows again. Every other function
// passes through.
//
// Thread role: as the driver underneath; `hidden` may be called from any
// thread that calls function 3.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/mouse_driver.h"

namespace platform::host::mouse {

class GatedMouse final : public MouseDriver {
 public:
  GatedMouse(MouseDriver& driver, std::function<bool()> hidden)
      : driver_(driver), hidden_(std::move(hidden)) {}

  MouseReset reset() override { return driver_.reset(); }
  void showPointer() override { driver_.showPointer(); }
  void hidePointer() override { driver_.hidePointer(); }
  MouseState readState() override;
  ProtocolModeAnswer queryProtocolMode() override { return driver_.queryProtocolMode(); }

 private:
  MouseDriver& driver_;
  std::function<bool()> hidden_;
  std::atomic<std::uint64_t> lastShown_{0};  // packed buttons, x, y
  std::atomic<bool> anyShown_{false};
};

}  // namespace platform::host::mouse
