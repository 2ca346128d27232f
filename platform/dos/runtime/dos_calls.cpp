/*
 * Turns INT 21h register calls into plain functions, and reads the PSP and the environment block
 * with peekByte and peekWord, as each is reached through a segment of its own. Text output runs
 * from writeDosText through writeHandle to transfer, which loops over the DOS calls; readHandle
 * shares that loop. Environment lookups give offsets, not pointers: pair one with
 * environmentSegment(), or let copyEnvironmentText bring the string into our own memory.
 */
#include "platform/dos/runtime/dos_calls.h"

#include <array>

#include "platform/ascii.h"
#include "platform/dos/runtime/runtime.h"

namespace platform::dos {
namespace {

// One DOS read or write moves at most this much.
constexpr std::size_t MaxTransfer = 0xFE00;

// `failed` is set on an error but not cleared here, so the caller initialises it; the result still
// counts the pieces moved before the failure. A count of 0x10000 goes as 0xFE00 and then 0x200
// bytes.
std::size_t transfer(DosFunction function, std::uint16_t handle, std::uint8_t* bytes,
                     std::size_t count, bool& failed) {
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = count - done < MaxTransfer ? count - done : MaxTransfer;
    Registers r = dosRequest(function);
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(piece);
    r.dx = offsetOf(bytes + done);
    if (!callDos(r)) {
      failed = true;
      break;
    }
    done += r.ax;
    if (r.ax < piece) break;
  }
  return done;
}

// The offset of the string after the one at `at`.
std::uint16_t after(std::uint16_t segment, std::uint16_t at) {
  while (peekByte(segment, at) != 0) ++at;
  return static_cast<std::uint16_t>(at + 1);
}

}  // namespace

std::size_t writeHandle(std::uint16_t handle, const void* bytes, std::size_t count, bool& failed) {
  // DOS only reads from the buffer given to function 40h.
  return transfer(DosFunction::WriteFile, handle,
                  const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(bytes)), count,
                  failed);
}

std::size_t readHandle(std::uint16_t handle, void* bytes, std::size_t count, bool& failed) {
  return transfer(DosFunction::ReadFile, handle, static_cast<std::uint8_t*>(bytes), count, failed);
}

bool writeDosText(std::uint16_t handle, std::string_view text) {
  std::array<char, 128> dos;
  std::size_t used = 0;
  bool whole = true;
  const auto flush = [&] {
    bool failed = false;
    if (writeHandle(handle, dos.data(), used, failed) != used) whole = false;
    used = 0;
    return whole;
  };
  for (const char c : text) {
    // Room for two bytes is asked before each character, so a CR LF pair fits whole: at 126 used
    // it still goes in, at 127 the buffer is flushed first.
    if (used + 2 > dos.size() && !flush()) return false;
    if (c == '\n') dos[used++] = '\r';
    dos[used++] = c;
  }
  // With empty text, transfer makes no DOS call; function 40h with a zero count would cut the file
  // at its current position.
  return flush();
}

std::uint32_t vectorAt(std::uint8_t vector) {
  Registers r = dosRequest(DosFunction::GetVector, vector);
  dosCall(r);
  // The segment goes in the high word, the form setVectorTo takes apart again.
  return static_cast<std::uint32_t>(r.es) << 16 | r.bx;
}

void setVectorTo(std::uint8_t vector, std::uint32_t farAddress) {
  Registers r = dosRequest(DosFunction::SetVector, vector);
  r.ds = static_cast<std::uint16_t>(farAddress >> 16);
  r.dx = static_cast<std::uint16_t>(farAddress);
  dosCall(r);
}

std::uint16_t environmentSegment() {
  constexpr std::uint16_t EnvironmentInPsp = 0x2C;
  return peekWord(pspSegment(), EnvironmentInPsp);
}

std::uint16_t environmentValueOffset(std::string_view name) {
  const std::uint16_t segment = environmentSegment();
  if (segment == 0 || name.empty()) return NoEnvironmentValue;
  for (std::uint16_t at = 0; peekByte(segment, at) != 0; at = after(segment, at)) {
    std::size_t matched = 0;
    while (matched < name.size() &&
           upperAscii(static_cast<char>(peekByte(
               segment, static_cast<std::uint16_t>(at + matched)))) == upperAscii(name[matched])) {
      ++matched;
    }
    const auto equals = static_cast<std::uint16_t>(at + matched);
    // The '=' must follow at once, so PATH does not match PATHX=1. For "PATH=C:\" at offset 0,
    // four characters match, '=' is at 4 and the value starts at 5.
    if (matched == name.size() && peekByte(segment, equals) == '=') {
      return static_cast<std::uint16_t>(equals + 1);
    }
  }
  return NoEnvironmentValue;
}

// After the variables come an empty string, a count word and the path. With the single variable
// "A=1", the empty string is at 4, the count at 5 and the path at 7.
std::uint16_t programPathOffset() {
  const std::uint16_t segment = environmentSegment();
  if (segment == 0) return NoEnvironmentValue;
  std::uint16_t at = 0;
  while (peekByte(segment, at) != 0) at = after(segment, at);
  ++at;  // past the empty string that ends the variables
  if (peekWord(segment, at) == 0) return NoEnvironmentValue;  // no strings follow
  return static_cast<std::uint16_t>(at + 2);
}

// The view points into `buffer`, which must outlive it, and has no NUL at its end.
std::string_view commandTail(char (&buffer)[128]) {
  constexpr std::uint16_t TailInPsp = 0x80;  // a length byte, then the text and a CR
  const std::uint8_t length = peekByte(pspSegment(), TailInPsp);
  std::size_t used = 0;
  for (std::uint16_t i = 0; i < length && used < sizeof buffer; ++i) {
    buffer[used++] =
        static_cast<char>(peekByte(pspSegment(), static_cast<std::uint16_t>(TailInPsp + 1 + i)));
  }
  std::string_view text(buffer, used);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool copyEnvironmentText(std::uint16_t offset, char* into, std::size_t capacity) {
  const std::uint16_t segment = environmentSegment();
  for (std::size_t i = 0; i < capacity; ++i) {
    into[i] = static_cast<char>(peekByte(segment, static_cast<std::uint16_t>(offset + i)));
    if (into[i] == '\0') return true;
  }
  // Text that does not fit is left cut but terminated; with a capacity of 0 nothing is written.
  if (capacity > 0) into[capacity - 1] = '\0';
  return false;
}

}  // namespace platform::dos
