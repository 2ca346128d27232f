/*
 * Passes key words from push() to the program through a ring buffer and a backlog, both guarded by
 * one mutex, while a condition variable wakes the sleeping reader.
 */
#include "platform/host/terminal/host_keyboard.h"

namespace platform::host::terminal {

std::optional<std::uint16_t> HostKeyboard::peekKey() {
  const std::lock_guard lock(mutex_);
  if (head_ == tail_) return std::nullopt;
  return words_[head_];
}

std::uint16_t HostKeyboard::readKey() {
  std::unique_lock lock(mutex_);
  while (head_ == tail_) {
    if (idle_ != nullptr) {
      // The hook runs unlocked so that push() and nudge() are not held up; a key may arrive
      // meanwhile, hence the check after relocking.
      lock.unlock();
      idle_->beforeSleep();
      lock.lock();
      if (head_ != tail_) break;
    }
    arrived_.wait(lock, [this] { return head_ != tail_ || nudged_; });
    nudged_ = false;
  }
  const std::uint16_t word = words_[head_];
  head_ = (head_ + 1) % BufferWords;
  if (!backlog_.empty()) {  // room again: the oldest waiting key moves in
    words_[tail_] = backlog_.front();
    backlog_.pop_front();
    tail_ = (tail_ + 1) % BufferWords;
  }
  return word;
}

void HostKeyboard::nudge() {
  {
    const std::lock_guard lock(mutex_);
    nudged_ = true;
  }
  arrived_.notify_all();
}

bool HostKeyboard::push(std::uint16_t word) {
  {
    const std::lock_guard lock(mutex_);
    const std::size_t next = (tail_ + 1) % BufferWords;
    // While older keys wait in the backlog a new one must queue behind them, or it would overtake
    // them.
    if (next == head_ || !backlog_.empty()) {
      if (backlog_.size() >= BacklogWords) return false;
      backlog_.push_back(word);
      return true;
    }
    words_[tail_] = word;
    tail_ = next;
  }
  arrived_.notify_all();
  return true;
}

}  // namespace platform::host::terminal
