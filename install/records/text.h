// Helpers for the fixed-size NUL-terminated texts of the installer's records.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace install {

template <std::size_t N>
std::string_view textOf(const std::array<char, N>& text) {
  std::size_t length = 0;
  while (length < N && text[length] != '\0') ++length;
  return {text.data(), length};
}

// Stores `value` when it fits (limit N-1 characters) and says whether it did;
// a text that does not fit leaves the slot unchanged.
template <std::size_t N>
bool storeText(std::array<char, N>& slot, std::string_view value) {
  if (value.size() >= N) return false;
  slot.fill('\0');
  value.copy(slot.data(), value.size());
  return true;
}

}  // namespace install
