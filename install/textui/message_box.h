// A one-line message in a centred notice window with a blinking prompt; waits
// for a key and gives the covered screen back.
#pragma once

#include <string_view>

namespace install {

inline constexpr std::string_view MessageBoxPrompt = "<<< Press any key to continue >>>";
inline constexpr std::size_t MessageBoxLongest = 70;  // longer messages are cut here

void messageBox(std::string_view title, std::string_view message);

}  // namespace install
