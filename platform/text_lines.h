// DOS text reading over any byte source: the line rules that the host's and
// the real PC's text streams share. Pure; the stream supplies the bytes.
// Thread role: the owning stream's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

// Pieces of at most width-1 characters, like fgets: CR LF and LF both end a
// line (kept as '\n'), a lone CR stays, Ctrl-Z ends the input for good. A read
// error ends it too, and the piece being read is dropped.
// `fill(buffer, failed)` reads into `buffer` and returns the count, 0 at the
// end of the input; it sets `failed` on a read error.
template <std::size_t BufferBytes>
class TextLines {
 public:
  template <typename Fill>
  bool readLine(std::string& piece, int width, Fill&& fill) {
    piece.clear();
    if (width < 2) return false;  // no room for a single character
    const auto limit = static_cast<std::size_t>(width - 1);
    while (piece.size() < limit) {
      const int c = next(fill);
      if (c < 0) break;
      if (c == '\r' && peek(fill) == '\n') {
        next(fill);
        piece += '\n';
        break;
      }
      piece += static_cast<char>(c);
      if (c == '\n') break;
    }
    if (failed_) {
      piece.clear();
      return false;
    }
    return !piece.empty();
  }

  bool failed() const { return failed_; }

 private:
  static constexpr char CtrlZ = 0x1A;

  // The next byte, or -1 at the end of the input (a Ctrl-Z, the end of the
  // file or a read error, all of them lasting).
  template <typename Fill>
  int next(Fill& fill) {
    const int c = peek(fill);
    if (c >= 0) ++position_;
    return c;
  }

  template <typename Fill>
  int peek(Fill& fill) {
    if (ended_) return -1;
    if (position_ == filled_) {
      filled_ = fill(std::span<std::uint8_t>(buffer_), failed_);
      position_ = 0;
      if (filled_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    const char c = static_cast<char>(buffer_[position_]);
    if (c == CtrlZ) {
      ended_ = true;
      return -1;
    }
    return static_cast<unsigned char>(c);
  }

  std::array<std::uint8_t, BufferBytes> buffer_{};
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace platform
