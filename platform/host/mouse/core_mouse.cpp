/*
 * Runs driver functions on one shared state while each calling context keeps its own registers.
 * call() picks the registers by thread and by whether an interrupt handler is running, works under
 * the mutex and returns a copy, from which resetOf(), stateOf() and protocolModeOf() take their
 * answers.
 */
#include "platform/host/mouse/core_mouse.h"

#include <array>
#include <atomic>

#include "platform/host/pc/host_interrupts.h"

namespace platform::host::mouse {
namespace {

namespace core = driver::core;

// The program code's registers and an interrupt handler's, per thread.
struct CallerRegisters {
  // Ids start at 1, so 0 marks a record no CoreMouse has used yet.
  std::uint64_t driver = 0;
  core::Registers registers;
};
thread_local std::array<CallerRegisters, 2> callerRegisters;

std::atomic<std::uint64_t> nextDriverId{1};

// The host shows 80x25 text, mode 3.
constexpr std::uint8_t TextMode = 3;

}  // namespace

CoreMouse::CoreMouse(const core::DriverIdentity& identity)
    : id_(nextDriverId.fetch_add(1, std::memory_order_relaxed)) {
  core::startDriver(state_, identity, TextMode);
}

core::Registers CoreMouse::call(std::uint16_t function) {
  CallerRegisters& caller = callerRegisters[pc::inInterruptHandler() ? 1 : 0];
  // A thread's two records serve every CoreMouse in turn; when another one used this record last,
  // its registers must not leak into this call.
  if (caller.driver != id_) caller = CallerRegisters{id_, {}};
  caller.registers.ax = function;
  const std::lock_guard lock(mutex_);
  core::callMouseFunction(state_, caller.registers);
  return caller.registers;
}

std::optional<PointerCell> CoreMouse::pointerCell() const {
  const std::lock_guard lock(mutex_);
  if (!core::pointerShown(state_)) return std::nullopt;
  // Division drops the part within the cell: with 8 units per cell, x = 632 gives 79, and so
  // column 80.
  return PointerCell{core::reportedY(state_) / state_.screen.cellHeight + 1,
                     core::reportedX(state_) / state_.screen.cellWidth + 1};
}

MouseReset resetOf(CoreMouse& core) {
  const core::Registers r = core.call(core::ResetFunction);
  return MouseReset{r.ax, r.bx};
}

MouseState stateOf(CoreMouse& core) {
  const core::Registers r = core.call(core::StateFunction);
  return MouseState{r.bx, r.cx, r.dx};
}

ProtocolModeAnswer protocolModeOf(CoreMouse& core) {
  const core::Registers r = core.call(core::ProtocolModeFunction);
  return ProtocolModeAnswer{r.ax, r.bx};
}

}  // namespace platform::host::mouse
