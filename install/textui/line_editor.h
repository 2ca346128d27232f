// One-line text field with dots marking the free room; reads keys from the
// event ring. The caller shows the cursor and hides the pointer around it.
#pragma once

#include <cstdint>
#include <span>

namespace install {

inline constexpr int EditorWorkingBytes = 80;  // so a field is at most 79 wide

// 1 when ended with Enter (the buffer takes the text, letters upper-cased),
// 0 with F3 (the buffer is untouched). The buffer holds a NUL-terminated
// text; the field is never wider than the buffer can hold.
std::uint8_t editLine(std::span<char> buffer, std::int16_t width, std::int16_t column,
                      std::int16_t row);

}  // namespace install
