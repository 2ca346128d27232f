// The PC speaker. Switching it is instant; a tone's length is the caller's pause.
// Thread role: program code only.
#pragma once

#include <cstdint>

namespace platform {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void soundOn(std::uint32_t frequency_hz) = 0;
  virtual void soundOff() = 0;
};

}  // namespace platform
