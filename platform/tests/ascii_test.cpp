#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Only a to z: code page 437's letters (0x81 is u with diaeresis) and the
// bytes next to the ASCII letters stay.
TEST(Ascii, UpperCasesOnlyTheLettersAToZ) {
  EXPECT_EQ(upperAscii("c:\\talvorn\\mouse.com /1 \x81z{`@[ AZ"),
            "C:\\TALVORN\\MOUSE.COM /1 \x81Z{`@[ AZ");
  static_assert(upperAscii('a') == 'A' && upperAscii('z') == 'Z' && upperAscii('{') == '{');
  std::string text = "win.com";
  makeUpperAscii(text);
  EXPECT_EQ(text, "WIN.COM");
}

}  // namespace
}  // namespace platform
