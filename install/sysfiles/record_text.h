// The text of a NUL-terminated slot of the run-long records.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace install {

template <std::size_t N>
std::string_view recordText(const std::array<char, N>& slot) {
  std::size_t length = 0;
  while (length < N && slot[length] != '\0') ++length;
  return {slot.data(), length};
}

}  // namespace install
