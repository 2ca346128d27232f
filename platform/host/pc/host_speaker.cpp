#include "platform/host/pc/host_speaker.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <array>
#include <chrono>

namespace platform::host::pc {
namespace {

constexpr std::int16_t Amplitude = 0x1800;  // loud enough, not harsh
constexpr std::uint32_t HighestFrequency = 20000;
constexpr unsigned int Latency_us = 20000;
constexpr std::size_t ChunkFrames = SpeakerSampleRate / 200;  // 5 ms between checks

// The sound library prints its complaints to standard error, which is the
// screen; a missing device is not worth a word.
void ignoreSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

// The few entry points used, looked up when the first tone plays so that a
// program that never sounds never maps the library.
struct SoundLibrary {
  void* handle = nullptr;
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_close) close = nullptr;

  template <typename F>
  bool find(F& entry, const char* name) {
    entry = reinterpret_cast<F>(dlsym(handle, name));
    return entry != nullptr;
  }

  bool load() {
    handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    return find(setErrorHandler, "snd_lib_error_set_handler") && find(open, "snd_pcm_open") &&
           find(setParams, "snd_pcm_set_params") && find(writei, "snd_pcm_writei") &&
           find(recover, "snd_pcm_recover") && find(drop, "snd_pcm_drop") &&
           find(prepare, "snd_pcm_prepare") && find(close, "snd_pcm_close");
  }
  // The library stays mapped: its plug-ins may keep threads of their own.
};

}  // namespace

void fillSquareWave(std::span<std::int16_t> samples, std::uint32_t frequency_hz,
                    std::uint32_t sampleRate, double& phase) {
  const double step = static_cast<double>(frequency_hz) / static_cast<double>(sampleRate);
  for (std::int16_t& sample : samples) {
    sample = phase < 0.5 ? Amplitude : static_cast<std::int16_t>(-Amplitude);
    phase += step;
    if (phase >= 1.0) phase -= static_cast<double>(static_cast<long>(phase));
  }
}

HostSpeaker::HostSpeaker(bool enabled, const char* device) : enabled_(enabled), device_(device) {}

HostSpeaker::~HostSpeaker() { shutdown(); }

void HostSpeaker::soundOn(std::uint32_t frequency_hz) {
  if (!enabled_ || !available()) return;
  if (frequency_hz == 0) {
    soundOff();
    return;
  }
  if (frequency_hz > HighestFrequency) frequency_hz = HighestFrequency;
  {
    std::lock_guard lock(mutex_);
    if (stopping_.load(std::memory_order_acquire)) return;
    frequency_hz_.store(frequency_hz, std::memory_order_release);
    if (!player_.joinable()) player_ = std::thread([this] { play(); });
  }
  changed_.notify_one();
}

void HostSpeaker::soundOff() { frequency_hz_.store(0, std::memory_order_release); }

void HostSpeaker::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_release);
    frequency_hz_.store(0, std::memory_order_release);
  }
  changed_.notify_one();
  if (player_.joinable()) player_.join();
}

void HostSpeaker::play() {
  SoundLibrary sound;
  if (!sound.load()) {
    unavailable_.store(true, std::memory_order_release);
    return;
  }
  sound.setErrorHandler(&ignoreSoundLibraryError);
  snd_pcm_t* pcm = nullptr;
  if (sound.open(&pcm, device_, SND_PCM_STREAM_PLAYBACK, 0) < 0) {
    unavailable_.store(true, std::memory_order_release);
    return;
  }
  if (sound.setParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SpeakerSampleRate,
                      1, Latency_us) < 0) {
    sound.close(pcm);
    unavailable_.store(true, std::memory_order_release);
    return;
  }

  std::array<std::int16_t, ChunkFrames> chunk{};
  double phase = 0;
  bool failed = false;
  while (!failed) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] {
        return stopping_.load(std::memory_order_acquire) ||
               frequency_hz_.load(std::memory_order_acquire) != 0;
      });
    }
    if (stopping_.load(std::memory_order_acquire)) break;
    std::uint32_t frequency_hz = 0;
    const auto toneStart = std::chrono::steady_clock::now();
    std::uint64_t toneFrames = 0;
    while ((frequency_hz = frequency_hz_.load(std::memory_order_acquire)) != 0) {
      fillSquareWave(chunk, frequency_hz, SpeakerSampleRate, phase);
      snd_pcm_sframes_t written = sound.writei(pcm, chunk.data(), chunk.size());
      if (written < 0) written = sound.recover(pcm, static_cast<int>(written), 1);
      if (written < 0) {
        failed = true;
        break;
      }
      toneFrames += static_cast<std::uint64_t>(written);
      framesWritten_.fetch_add(static_cast<std::uint64_t>(written), std::memory_order_acq_rel);
      // A device writes block on keeps this loop at its pace; an output that
      // takes everything at once (the null one) is paced here instead.
      const auto queued = std::chrono::microseconds(toneFrames * 1'000'000 / SpeakerSampleRate);
      const auto ahead = queued - (std::chrono::steady_clock::now() - toneStart);
      if (ahead > std::chrono::microseconds(2 * Latency_us)) {
        std::this_thread::sleep_for(ahead - std::chrono::microseconds(Latency_us));
      }
    }
    // Off means off now: what is still queued is dropped, not played out.
    sound.drop(pcm);
    sound.prepare(pcm);
    phase = 0;
  }
  sound.drop(pcm);
  sound.close(pcm);
  if (failed) unavailable_.store(true, std::memory_order_release);
}

}  // namespace platform::host::pc
