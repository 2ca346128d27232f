#include "platform/host/mouse/terminal_mouse.h"

#include <algorithm>

namespace platform::host::mouse {
namespace {

namespace core = driver::core;

core::DriverIdentity identityOf(const TerminalMouseOptions& options) {
  core::DriverIdentity identity;
  identity.buttonCount = 3;
  identity.modeSupported = options.protocolMode.has_value();
  identity.mode = options.protocolMode.value_or(0);
  identity.portType = 4;  // the terminal's mouse stands for a PS/2 one
  identity.irq = 0;
  return identity;
}

}  // namespace

TerminalMouse::TerminalMouse(TerminalMouseOptions options)
    : present_(options.present), core_(identityOf(options)) {}

// Without a driver the calls reach no one: AX = 0 from function 0 (the
// vector's default handler leaves it), and nothing changes or answers.
MouseReset TerminalMouse::reset() {
  if (!present_) return MouseReset{0, core_.call(0xFFFF).bx};
  const MouseReset answer = resetOf(core_);
  core_.update([&](core::DriverState& state) {
    if (reported_) core::placePointer(state, lastX_, lastY_, state.buttons);
  });
  return answer;
}

void TerminalMouse::showPointer() {
  if (present_) core_.call(core::ShowFunction);
}

void TerminalMouse::hidePointer() {
  if (present_) core_.call(core::HideFunction);
}

MouseState TerminalMouse::readState() {
  if (!present_) return MouseState{};
  return stateOf(core_);
}

ProtocolModeAnswer TerminalMouse::queryProtocolMode() {
  if (!present_) {
    const core::Registers r = core_.call(0xFFFF);  // unknown: registers as they were
    return ProtocolModeAnswer{core::ProtocolModeFunction, r.bx};
  }
  return protocolModeOf(core_);
}

void TerminalMouse::onReport(const MouseReport& report) {
  const int x = std::clamp(report.column, 0, 79) * UnitsPerCell;
  const int y = std::clamp(report.row, 0, 24) * UnitsPerCell;
  core_.update([&](core::DriverState& state) {
    reported_ = true;
    lastX_ = x;
    lastY_ = y;
    core::placePointer(state, x, y, report.buttons);
  });
}

std::optional<PointerCell> TerminalMouse::pointerCell() const {
  if (!present_) return std::nullopt;
  return core_.pointerCell();
}

}  // namespace platform::host::mouse
