/*
 * Tests that the keyboard queue hands keys out in the order they were pushed, refuses one only
 * when buffer and backlog are both full, and calls the idle hook before a read has to wait.
 */
#include "platform/host/terminal/host_keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform::host::terminal {
namespace {

struct CountingIdle final : IdleHook {
  // Atomic because the typist thread reads it while the reading thread raises it.
  std::atomic<int> calls{0};
  void beforeSleep() override { ++calls; }
};

TEST(HostKeyboard, KeepsOrderAndLosesNoKeyOfABurst) {
  HostKeyboard keyboard;
  EXPECT_FALSE(keyboard.peekKey());
  // A paste of 40 keys: 15 fill the BIOS buffer, the rest wait their turn.
  for (std::uint16_t i = 1; i <= 40; ++i) EXPECT_TRUE(keyboard.push(i)) << i;
  EXPECT_EQ(keyboard.peekKey(), 1);
  EXPECT_EQ(keyboard.peekKey(), 1);  // peeking leaves it
  // Twenty reads go past the first 15 keys, so the backlog must already be moving up.
  for (std::uint16_t i = 1; i <= 20; ++i) EXPECT_EQ(keyboard.readKey(), i);
  EXPECT_TRUE(keyboard.push(41));  // behind the backlog, not ahead of it
  for (std::uint16_t i = 21; i <= 41; ++i) EXPECT_EQ(keyboard.readKey(), i);
  EXPECT_FALSE(keyboard.peekKey());
  EXPECT_TRUE(keyboard.push(EscKey));  // across the ring's wrap
  EXPECT_EQ(keyboard.readKey(), EscKey);
}

TEST(HostKeyboard, DropsOnlyBeyondTheBacklog) {
  HostKeyboard keyboard;
  const std::size_t room = 15 + HostKeyboard::BacklogWords;
  // The same word each time: repeats must not be merged, and each takes a place of its own.
  for (std::size_t i = 0; i < room; ++i) ASSERT_TRUE(keyboard.push(0x1E61)) << i;
  EXPECT_FALSE(keyboard.push(0x1E61));
  EXPECT_EQ(keyboard.readKey(), 0x1E61);
  EXPECT_TRUE(keyboard.push(0x1E61));
}

TEST(HostKeyboard, ReadKeyFlushesThenSleepsUntilAKeyArrives) {
  HostKeyboard keyboard;
  CountingIdle idle;
  keyboard.setIdleHook(&idle);
  // Pushes only after the hook has run, so the read below finds no key at first and must wait.
  std::thread typist([&] {
    while (idle.calls.load() == 0) std::this_thread::yield();
    keyboard.push(EnterKey);
  });
  EXPECT_EQ(keyboard.readKey(), EnterKey);
  typist.join();
  EXPECT_GE(idle.calls.load(), 1);
}

}  // namespace
}  // namespace platform::host::terminal
