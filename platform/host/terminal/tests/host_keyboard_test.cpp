#include "platform/host/terminal/host_keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform::host::terminal {
namespace {

struct CountingIdle final : IdleHook {
  std::atomic<int> calls{0};
  void beforeSleep() override { ++calls; }
};

TEST(HostKeyboard, KeepsOrderAndHoldsFifteenKeysLikeTheBios) {
  HostKeyboard keyboard;
  EXPECT_FALSE(keyboard.peekKey());
  for (std::uint16_t i = 1; i <= 15; ++i) EXPECT_TRUE(keyboard.push(i)) << i;
  EXPECT_FALSE(keyboard.push(16));  // full: dropped
  EXPECT_EQ(keyboard.peekKey(), 1);
  EXPECT_EQ(keyboard.peekKey(), 1);  // peeking leaves it
  for (std::uint16_t i = 1; i <= 15; ++i) EXPECT_EQ(keyboard.readKey(), i);
  EXPECT_FALSE(keyboard.peekKey());
  EXPECT_TRUE(keyboard.push(0x011B));  // room again after reading, across the wrap
  EXPECT_EQ(keyboard.readKey(), 0x011B);
}

TEST(HostKeyboard, ReadKeyFlushesThenSleepsUntilAKeyArrives) {
  HostKeyboard keyboard;
  CountingIdle idle;
  keyboard.setIdleHook(&idle);
  std::thread typist([&] {
    while (idle.calls.load() == 0) std::this_thread::yield();
    keyboard.push(0x1C0D);
  });
  EXPECT_EQ(keyboard.readKey(), 0x1C0D);
  typist.join();
  EXPECT_GE(idle.calls.load(), 1);
}

}  // namespace
}  // namespace platform::host::terminal
