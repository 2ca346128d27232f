// The text formatting behind the DOS build's snprintf and vsnprintf: %d, %u,
// %x, %s, %c and %%, with a width, '-' and '0', and 'l' for long. Pure code:
// the host's tests build it too. Thread role: any; reentrant.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform::dos {

// As vsnprintf: writes at most capacity-1 characters and a NUL (none when
// capacity is 0) and returns the length the whole text takes.
int formatText(char* buffer, std::size_t capacity, const char* format, va_list arguments);

}  // namespace platform::dos
