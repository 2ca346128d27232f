// The pointer's show and hide, as the dialogs call them.
#include "install/events/event_ring.h"
#include "platform/machine.h"

namespace install {

void showPointer() { platform::mouse().showPointer(); }

void hidePointer() { platform::mouse().hidePointer(); }

}  // namespace install
