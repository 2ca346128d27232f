/*
 * Expands a printf-style format in one pass without allocating. formatText parses each conversion
 * and fetches its argument, digitsOf turns numbers into reversed digits, and putField adds sign
 * and padding. All characters go through Output::put, which goes on counting when the buffer is
 * full, so the result is the untruncated length.
 */
#include "platform/dos/runtime/format.h"

#include <cstdint>

namespace platform::dos {
namespace {

std::size_t lengthOf(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

struct Output {
  char* buffer;
  std::size_t capacity;
  std::size_t length = 0;  // what the whole text takes, as snprintf reports it

  void put(char c) {
    // One byte stays free for the NUL; adding 1 to length, not subtracting from capacity, keeps a
    // capacity of 0 from wrapping.
    if (length + 1 < capacity) buffer[length] = c;
    ++length;
  }
  void pad(int count, char fill) {
    for (; count > 0; --count) put(fill);
  }
};

// Digits of `value` in `base`, last first, into `digits`; returns their count.
int digitsOf(unsigned long value, unsigned base, char* digits) {
  int count = 0;
  // The body runs once even for 0, which gives the digit '0'; 305 in base 10 gives '5', '0', '3'.
  do {
    const unsigned digit = static_cast<unsigned>(value % base);
    digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    value /= base;
  } while (value != 0);
  return count;
}

// Zeros go after the sign and spaces before it: -5 in width 4 gives "-005" or "  -5". `left`
// overrides `zeroFill`, giving "-5  ".
void putField(Output& out, const char* text, int length, bool negative, int width, bool left,
              bool zeroFill, bool reversed) {
  const int fieldLength = length + (negative ? 1 : 0);
  const int padding = width > fieldLength ? width - fieldLength : 0;
  if (!left && !zeroFill) out.pad(padding, ' ');
  if (negative) out.put('-');
  if (!left && zeroFill) out.pad(padding, '0');
  for (int i = 0; i < length; ++i) out.put(reversed ? text[length - 1 - i] : text[i]);
  if (left) out.pad(padding, ' ');
}

}  // namespace

int formatText(char* buffer, std::size_t capacity, const char* format, va_list arguments) {
  Output out{buffer, capacity};
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    ++p;
    bool left = false, zeroFill = false;
    // Leading zeros are taken here as flags, so "%08x" means zero fill and width 8.
    for (;; ++p) {
      if (*p == '-') {
        left = true;
      } else if (*p == '0') {
        zeroFill = true;
      } else {
        break;
      }
    }
    int width = 0;
    for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
    bool isLong = false;
    if (*p == 'l') {
      isLong = true;
      ++p;
    }
    char digits[3 * sizeof(unsigned long)];  // the most a long takes in decimal
    switch (*p) {
      case 'd': {
        const long value = isLong ? va_arg(arguments, long) : va_arg(arguments, int);
        // Negating as unsigned also covers the most negative long, whose magnitude a long cannot
        // hold.
        const unsigned long magnitude =
            value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        putField(out, digits, digitsOf(magnitude, 10, digits), value < 0, width, left, zeroFill,
                 true);
        break;
      }
      case 'u':
      case 'x': {
        const unsigned long value =
            isLong ? va_arg(arguments, unsigned long) : va_arg(arguments, unsigned);
        putField(out, digits, digitsOf(value, *p == 'u' ? 10 : 16, digits), false, width, left,
                 zeroFill, true);
        break;
      }
      case 's': {
        const char* text = va_arg(arguments, const char*);
        putField(out, text, static_cast<int>(lengthOf(text)), false, width, left, false, false);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(arguments, int));
        putField(out, &c, 1, false, width, left, false, false);
        break;
      }
      case '\0':
        // Steps back so that the loop's ++p lands on the NUL again instead of running past it.
        --p;  // a lone '%' at the end
        break;
      default:
        // "%%" ends here, as does an unknown letter: the character is put out and no argument is
        // consumed.
        out.put(*p);
        break;
    }
  }
  if (capacity > 0) buffer[out.length < capacity ? out.length : capacity - 1] = '\0';
  return static_cast<int>(out.length);
}

}  // namespace platform::dos
