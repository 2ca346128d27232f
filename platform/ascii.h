// Upper case for the ASCII letters a to z alone, as DOS compares names and the
// installer's text rules compare lines: every other byte (the code page 437
// letters among them) stays as it is, whatever the host's locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline void makeUpperAscii(std::string& text) {
  for (char& c : text) c = upperAscii(c);
}

inline std::string upperAscii(std::string_view text) {
  std::string upper(text);
  makeUpperAscii(upper);
  return upper;
}

}  // namespace platform
