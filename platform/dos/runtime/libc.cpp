// The few C library functions the program code and the C++ library reach:
// memory and string basics, and snprintf over formatText (format.h). ES = DS
// throughout our code, so the string instructions work on our data directly.
// Each function sits in a section of its own: a program that calls none of
// the formatting carries none of it.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/dos/runtime/format.h"

extern "C" {

void* memcpy(void* to, const void* from, std::size_t bytes) {
  void* const result = to;
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
  return result;
}

void* memmove(void* to, const void* from, std::size_t bytes) {
  auto* const target = static_cast<std::uint8_t*>(to);
  const auto* const source = static_cast<const std::uint8_t*>(from);
  if (target <= source || target >= source + bytes) return memcpy(to, from, bytes);
  // Overlapping with the target above: copy from the end down.
  void* last = target + bytes - 1;
  const void* lastSource = source + bytes - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(lastSource), "+c"(bytes) : : "memory");
  return to;
}

void* memset(void* to, int value, std::size_t bytes) {
  void* const result = to;
  asm volatile("rep stosb" : "+D"(to), "+c"(bytes) : "a"(value) : "memory");
  return result;
}

int memcmp(const void* left, const void* right, std::size_t bytes) {
  const auto* a = static_cast<const unsigned char*>(left);
  const auto* b = static_cast<const unsigned char*>(right);
  for (; bytes > 0; --bytes, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* where, int value, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(where);
  for (; bytes > 0; --bytes, ++p) {
    if (*p == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p);
  }
  return nullptr;
}

std::size_t strlen(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

int vsnprintf(char* buffer, std::size_t capacity, const char* format, va_list arguments) {
  return platform::dos::formatText(buffer, capacity, format, arguments);
}

int snprintf(char* buffer, std::size_t capacity, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(buffer, capacity, format, arguments);
  va_end(arguments);
  return length;
}

}  // extern "C"
