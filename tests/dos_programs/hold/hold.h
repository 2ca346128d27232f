// The DOSBox suites' hold program (HOLD.EXE of the dos preset).
#pragma once

namespace screen_hold {

// Waits for Space, leaving the screen and the cursor as they are; status 0.
int holdMain();

}  // namespace screen_hold
