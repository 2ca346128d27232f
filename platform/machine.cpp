/*
 * Holds the bound machine as a copied bundle of pointers; nested bindings must end in reverse
 * order, since each restores the bundle it saved.
 */
#include "platform/machine.h"

namespace platform {
namespace {
Machine boundMachine;
}  // namespace

const Machine& machine() { return boundMachine; }

MachineBinding::MachineBinding(const Machine& bound) : previous_(boundMachine) {
  boundMachine = bound;
}

MachineBinding::~MachineBinding() { boundMachine = previous_; }

}  // namespace platform
