// The PC speaker as a square wave through the host's default sound output.
// The sound library is loaded on the first tone only, and plays from a thread
// of its own, so soundOn/soundOff never wait for the device. Without a sound
// device (or with the speaker switched off) every call is a silent no-op.
//
// Thread role: soundOn/soundOff/shutdown from program code; silenceNow() from
// anywhere, a signal handler included.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "platform/speaker.h"

namespace platform::host::pc {

inline constexpr std::uint32_t SpeakerSampleRate = 48000;

// Fills `samples` with a square wave of `frequency_hz` going on from `phase`
// (the position in the period, 0 to 1, updated). Pure, so it is tested alone.
void fillSquareWave(std::span<std::int16_t> samples, std::uint32_t frequency_hz,
                    std::uint32_t sampleRate, double& phase);

class HostSpeaker final : public Speaker {
 public:
  // `enabled` false: DOS_SPEAKER=off. `device` is the sound output to open.
  explicit HostSpeaker(bool enabled = true, const char* device = "default");
  ~HostSpeaker() override;  // shutdown()
  HostSpeaker(const HostSpeaker&) = delete;
  HostSpeaker& operator=(const HostSpeaker&) = delete;

  void soundOn(std::uint32_t frequency_hz) override;
  void soundOff() override;

  // Silences and stops the player; the program's ways out call it.
  void shutdown();
  // Async-signal-safe: the player stops writing at once. The process ending
  // then closes the device.
  void silenceNow() { frequency_hz_.store(0, std::memory_order_relaxed); }

  // False once the sound library or the device could not be opened.
  bool available() const { return !unavailable_.load(std::memory_order_acquire); }
  // Samples handed to the device so far.
  std::uint64_t framesWritten() const { return framesWritten_.load(std::memory_order_acquire); }

 private:
  void play();

  bool enabled_;
  const char* device_;
  std::atomic<std::uint32_t> frequency_hz_{0};
  std::atomic<bool> unavailable_{false};
  std::atomic<std::uint64_t> framesWritten_{0};
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;  // pairs with changed_; held only to wait or to notify
  std::condition_variable changed_;
  std::thread player_;  // started by the first tone
};

}  // namespace platform::host::pc
