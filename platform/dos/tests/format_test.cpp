/*
 * Runs formatText and std::vsnprintf on the same pattern and arguments and expects the same text
 * and the same returned length. A helper for each side fills a fresh buffer and hands back a
 * Formatted, and a macro feeds both and compares them. What C leaves undefined is checked against
 * literal text instead.
 */
#include "platform/dos/runtime/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform::dos {
namespace {

struct Formatted {
  std::string text;
  int length;
};

Formatted format(std::size_t capacity, const char* pattern, ...) {
  // One byte more than formatText is told of: the '#' at index capacity must survive the call.
  std::string buffer(capacity + 1, '#');
  va_list arguments;
  va_start(arguments, pattern);
  const int length = formatText(buffer.data(), capacity, pattern, arguments);
  va_end(arguments);
  EXPECT_EQ(buffer[capacity], '#') << "written past the capacity";
  // With capacity 0 the buffer holds only the guard, and c_str() would read "#" as the result.
  return Formatted{capacity == 0 ? buffer.substr(0, 0) : std::string(buffer.c_str()), length};
}

// What the C library makes of the same, for the conversions both know.
Formatted library(std::size_t capacity, const char* pattern, ...) {
  std::string buffer(capacity + 1, '\0');
  va_list arguments;
  va_start(arguments, pattern);
  const int length = std::vsnprintf(buffer.data(), capacity, pattern, arguments);
  va_end(arguments);
  return Formatted{capacity == 0 ? std::string() : std::string(buffer.c_str()), length};
}

// A macro, since a variadic function can't pass its arguments on to two others; it evaluates them
// twice, so give it none with side effects.
#define EXPECT_AS_THE_LIBRARY(capacity, ...)                 \
  do {                                                       \
    const Formatted ours = format(capacity, __VA_ARGS__);    \
    const Formatted theirs = library(capacity, __VA_ARGS__); \
    EXPECT_EQ(ours.text, theirs.text) << #__VA_ARGS__;       \
    EXPECT_EQ(ours.length, theirs.length) << #__VA_ARGS__;   \
  } while (false)

TEST(FormatText, ConversionsWidthsAndFlagsAsTheCLibrary) {
  EXPECT_AS_THE_LIBRARY(64, "[%3d, %3d]", 5, 120);
  EXPECT_AS_THE_LIBRARY(64, "[%3d, %3d]", -1, -32768);
  EXPECT_AS_THE_LIBRARY(64, "%d %d %d", 0, INT_MAX, INT_MIN);
  // The sign counts in the width and goes before the zeros: -42 under %05d is "-0042".
  EXPECT_AS_THE_LIBRARY(64, "%5d|%-5d|%05d|%05d", 42, 42, 42, -42);
  EXPECT_AS_THE_LIBRARY(64, "%u %x %x", 4000000000u, 0xBEEFu, 0u);
  EXPECT_AS_THE_LIBRARY(64, "%lu %ld %lx", 4000000000ul, -2000000000l, 0xDEADBEEFul);
  EXPECT_AS_THE_LIBRARY(64, "%08lx", 0x1234ul);
  EXPECT_AS_THE_LIBRARY(64, "%s|%-8s|%8s|%2s", "text", "left", "right", "wider");
  EXPECT_AS_THE_LIBRARY(64, "%c%c%3c|%-3c|", 'A', 'b', 'c', 'd');
  EXPECT_AS_THE_LIBRARY(64, "100%% and %%d");
  EXPECT_AS_THE_LIBRARY(64, "%s", "");
}

TEST(FormatText, ShortBuffersCutTheTextAndReportItsWholeLength) {
  for (const std::size_t capacity : {0u, 1u, 2u, 5u, 6u, 7u}) {
    SCOPED_TRACE(capacity);
    // The whole text is 8 characters: capacity 6 leaves "hello" and the terminator, and the length
    // is still 8.
    EXPECT_AS_THE_LIBRARY(capacity, "hello %d", 42);
    EXPECT_AS_THE_LIBRARY(capacity, "%5s", "ab");
  }
}

TEST(FormatText, AnUnknownConversionIsWrittenAsItStandsAndALonePercentIsDropped) {
  EXPECT_EQ(format(16, "%q").text, "q");
  const Formatted lone = format(16, "end%");
  EXPECT_EQ(lone.text, "end");
  EXPECT_EQ(lone.length, 3);
}

}  // namespace
}  // namespace platform::dos
