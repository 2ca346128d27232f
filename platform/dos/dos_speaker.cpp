#include "platform/dos/dos_speaker.h"

#include "platform/dos/runtime/real_mode.h"

namespace platform::dos {
namespace {
constexpr std::uint32_t PitHz = 1193182;
constexpr std::uint16_t PitChannel2 = 0x42, PitControl = 0x43, SpeakerPort = 0x61;
constexpr std::uint8_t SpeakerGateAndData = 0x03;
}  // namespace

void DosSpeaker::soundOn(std::uint32_t frequency_hz) {
  // Below 19 Hz the divisor would not fit in 16 bits.
  if (frequency_hz < PitHz / 0xFFFF + 1) {
    soundOff();
    return;
  }
  const std::uint32_t divisor = PitHz / frequency_hz;
  outPort(PitControl, 0xB6);  // channel 2, low then high byte, square wave
  outPort(PitChannel2, static_cast<std::uint8_t>(divisor));
  outPort(PitChannel2, static_cast<std::uint8_t>(divisor >> 8));
  outPort(SpeakerPort, static_cast<std::uint8_t>(inPort(SpeakerPort) | SpeakerGateAndData));
}

void DosSpeaker::soundOff() {
  outPort(SpeakerPort, static_cast<std::uint8_t>(inPort(SpeakerPort) & ~SpeakerGateAndData));
}

}  // namespace platform::dos
