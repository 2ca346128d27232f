// The PC speaker through PIT channel 2 and port 61h. Thread role: program code.
#pragma once

#include <cstdint>

#include "platform/speaker.h"

namespace platform::dos {

class DosSpeaker final : public Speaker {
 public:
  void soundOn(std::uint32_t frequency_hz) override;
  void soundOff() override;
};

}  // namespace platform::dos
