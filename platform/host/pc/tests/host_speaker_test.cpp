#include "platform/host/pc/host_speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform::host::pc {
namespace {

int signChanges(const std::vector<std::int16_t>& samples) {
  int changes = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if ((samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
  }
  return changes;
}

TEST(SquareWave, FrequencyAndDuty) {
  for (const std::uint32_t frequency : {50u, 250u, 440u, 800u, 1000u}) {
    std::vector<std::int16_t> second(SpeakerSampleRate);
    double phase = 0;
    fillSquareWave(second, frequency, SpeakerSampleRate, phase);
    // Two edges a period.
    EXPECT_NEAR(signChanges(second), 2 * static_cast<int>(frequency), 1) << frequency << " Hz";
    int high = 0;
    for (const std::int16_t s : second) {
      EXPECT_TRUE(s == second.front() || s == -second.front()) << "two levels only";
      if (s > 0) ++high;
    }
    EXPECT_NEAR(high, static_cast<int>(SpeakerSampleRate) / 2,
                static_cast<int>(SpeakerSampleRate) / 100)
        << frequency << " Hz";
  }
}

TEST(SquareWave, ChunksJoinWithoutAClick) {
  std::vector<std::int16_t> whole(1000), parts(1000);
  double phase = 0;
  fillSquareWave(whole, 733, SpeakerSampleRate, phase);
  phase = 0;
  fillSquareWave(std::span(parts).first(333), 733, SpeakerSampleRate, phase);
  fillSquareWave(std::span(parts).subspan(333), 733, SpeakerSampleRate, phase);
  EXPECT_EQ(whole, parts);
}

bool eventually(const HostSpeaker& speaker) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (speaker.available()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(HostSpeaker, WithoutADeviceItIsSilentAndSaysNothing) {
  testing::internal::CaptureStderr();
  {
    HostSpeaker speaker(true, "driverdisk_no_such_device");
    speaker.soundOn(600);  // does not wait for the library or the device
    EXPECT_TRUE(eventually(speaker)) << "the missing device was never noticed";
    speaker.soundOn(500);
    speaker.soundOff();
    speaker.shutdown();
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "") << "the sound library's complaints would land on the screen";
}

TEST(HostSpeaker, SwitchedOffNeverOpensADevice) {
  testing::internal::CaptureStderr();
  HostSpeaker speaker(false, "driverdisk_no_such_device");
  speaker.soundOn(800);
  speaker.soundOff();
  speaker.shutdown();  // a player, had one started, has tried its device by now
  EXPECT_TRUE(speaker.available()) << "a failed open means it tried";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(HostSpeaker, ShutdownIsFinalAndRepeatable) {
  HostSpeaker speaker(true, "driverdisk_no_such_device");
  speaker.shutdown();
  speaker.soundOn(440);  // after the way out: nothing starts
  speaker.silenceNow();
  speaker.shutdown();
  EXPECT_TRUE(speaker.available()) << "no player was started after shutdown";
}

// The sound library's null output takes samples like a device and plays none:
// the whole path from tone to written samples runs, in CI too.
TEST(HostSpeaker, PlaysThroughADeviceAndStopsOnShutdown) {
  using std::chrono::milliseconds;
  using Clock = std::chrono::steady_clock;
  testing::internal::CaptureStderr();
  HostSpeaker speaker(true, "null");
  // Each wait is for what the player does, with a limit that only ends a hang.
  const auto within = [](auto done) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
  };
  // Still for 30 ms: the player has stopped writing. A writer that went on
  // while off never is.
  const auto settles = [&] {
    return within([&] {
      const std::uint64_t before = speaker.framesWritten();
      std::this_thread::sleep_for(milliseconds(30));
      return speaker.framesWritten() == before;
    });
  };
  const auto start = Clock::now();
  for (const std::uint32_t frequency : {600u, 500u, 800u}) {
    const std::uint64_t before = speaker.framesWritten();
    speaker.soundOn(frequency);
    EXPECT_TRUE(within([&] {
      return speaker.framesWritten() >= before + 20 * SpeakerSampleRate / 1000;
    })) << frequency
        << " Hz: 20 ms of samples never came";
    speaker.soundOff();
  }
  EXPECT_TRUE(speaker.available()) << "the null output opens and takes samples";
  EXPECT_TRUE(settles()) << "samples are written while off";
  const std::uint64_t played = speaker.framesWritten();
  // At the tone's pace: no more than the time the tones took, however slow a
  // loaded machine made it, and a little ahead for each; an unpaced writer
  // would have handed over millions of samples.
  const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  EXPECT_LT(played, static_cast<std::uint64_t>(elapsed + 3 * 120) * SpeakerSampleRate / 1000)
      << "samples are written at the tone's pace";
  speaker.soundOn(440);
  speaker.shutdown();  // sounding at the way out
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace platform::host::pc
