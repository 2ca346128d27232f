#include "platform/host/pc/terminal_mouse.h"

#include <algorithm>
#include <array>

#include "platform/host/pc/host_interrupts.h"

namespace platform::host::pc {
namespace {

constexpr std::uint16_t ButtonMask = LeftButtonBit | RightButtonBit | MiddleButtonBit;
constexpr std::uint16_t ProtocolQueryFunction = 0x67;

// A driver call leaves its results in the caller's registers; on a PC the
// interrupted context's registers are saved apart, here each thread has its own.
struct CallerRegisters {
  std::uint64_t driver = 0;
  std::uint16_t bx = 0;
};
// An interrupt handler's calls keep registers of their own, apart from those of
// the program code it interrupted on the same thread.
thread_local std::array<CallerRegisters, 2> callerRegisters;

std::atomic<std::uint64_t> nextDriverId{1};

constexpr std::uint64_t pack(std::uint16_t buttons, std::uint16_t x, std::uint16_t y) {
  return (std::uint64_t{buttons} << 32) | (std::uint64_t{x} << 16) | y;
}

constexpr MouseState unpack(std::uint64_t packed) {
  return MouseState{static_cast<std::uint16_t>(packed >> 32),
                    static_cast<std::uint16_t>(packed >> 16), static_cast<std::uint16_t>(packed)};
}

}  // namespace

// Until the terminal reports where the pointer is, it stands where a DOS
// driver's reset puts it: the middle of the screen.
TerminalMouse::TerminalMouse(TerminalMouseOptions options)
    : options_(options),
      id_(nextDriverId.fetch_add(1, std::memory_order_relaxed)),
      position_(pack(0, 40 * UnitsPerCell, 12 * UnitsPerCell)) {}

std::uint16_t& TerminalMouse::callerBx() const {
  CallerRegisters& registers = callerRegisters[inInterruptHandler() ? 1 : 0];
  if (registers.driver != id_) registers = CallerRegisters{id_, 0};
  return registers.bx;
}

MouseReset TerminalMouse::reset() {
  if (!options_.present) return MouseReset{0, callerBx()};
  showCounter_.store(-1, std::memory_order_release);
  pressedSinceRead_.store(0, std::memory_order_release);
  callerBx() = 3;
  return MouseReset{0xFFFF, 3};
}

void TerminalMouse::showPointer() {
  if (!options_.present) return;
  // The counter climbs no higher than 0, as DOS drivers keep it.
  int level = showCounter_.load(std::memory_order_acquire);
  while (level < 0 &&
         !showCounter_.compare_exchange_weak(level, level + 1, std::memory_order_acq_rel)) {
  }
}

void TerminalMouse::hidePointer() {
  if (!options_.present) return;
  showCounter_.fetch_sub(1, std::memory_order_acq_rel);
}

MouseState TerminalMouse::readState() {
  if (!options_.present) return MouseState{};
  MouseState state = unpack(position_.load(std::memory_order_acquire));
  // A click shorter than the time between two polls is still seen once pressed.
  state.buttons |= pressedSinceRead_.exchange(0, std::memory_order_acq_rel);
  callerBx() = state.buttons;
  return state;
}

ProtocolModeAnswer TerminalMouse::queryProtocolMode() {
  if (options_.present && options_.protocolMode) {
    callerBx() = *options_.protocolMode;
    return ProtocolModeAnswer{0xFFFF, *options_.protocolMode};
  }
  // Unsupported: AX comes back as sent and BX as the previous call left it.
  return ProtocolModeAnswer{ProtocolQueryFunction, callerBx()};
}

void TerminalMouse::onReport(const MouseReport& report) {
  const std::uint16_t buttons = report.buttons & ButtonMask;
  const auto x = static_cast<std::uint16_t>(std::clamp(report.column, 0, 79) * UnitsPerCell);
  const auto y = static_cast<std::uint16_t>(std::clamp(report.row, 0, 24) * UnitsPerCell);
  const auto pressed = static_cast<std::uint16_t>(buttons & ~lastReportButtons_);
  lastReportButtons_ = buttons;
  position_.store(pack(buttons, x, y), std::memory_order_release);
  if (pressed != 0) pressedSinceRead_.fetch_or(pressed, std::memory_order_acq_rel);
}

std::optional<PointerCell> TerminalMouse::pointerCell() const {
  if (!options_.present || showCounter_.load(std::memory_order_acquire) < 0) return std::nullopt;
  const MouseState state = unpack(position_.load(std::memory_order_acquire));
  return PointerCell{state.y / UnitsPerCell + 1, state.x / UnitsPerCell + 1};
}

}  // namespace platform::host::pc
