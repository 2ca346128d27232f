// The code page 437 graphics the programs draw with, by name: box lines,
// shades and blocks. The screens' pictures in the tests name them the same.
#pragma once

namespace platform::cp437 {

inline constexpr char LightShade = '\xB0';
inline constexpr char MediumShade = '\xB1';
inline constexpr char FullBlock = '\xDB';
inline constexpr char LowerHalfBlock = '\xDC';
inline constexpr char UpperHalfBlock = '\xDF';
inline constexpr char SmallSquare = '\xFE';

inline constexpr char SingleHorizontal = '\xC4';
inline constexpr char SingleVertical = '\xB3';
inline constexpr char SingleTopLeft = '\xDA';
inline constexpr char SingleTopRight = '\xBF';
inline constexpr char SingleBottomLeft = '\xC0';
inline constexpr char SingleBottomRight = '\xD9';

inline constexpr char DoubleHorizontal = '\xCD';
inline constexpr char DoubleVertical = '\xBA';
inline constexpr char DoubleTopLeft = '\xC9';
inline constexpr char DoubleTopRight = '\xBB';
inline constexpr char DoubleBottomLeft = '\xC8';
inline constexpr char DoubleBottomRight = '\xBC';
inline constexpr char DoubleTeeDown = '\xCA';   // double lines, the stem down
inline constexpr char DoubleTeeRight = '\xC7';  // double upright, single line to the right
inline constexpr char DoubleTeeLeft = '\xB6';   // double upright, single line to the left

// Single line across, double down, at the top corners.
inline constexpr char MixedTopLeft = '\xD5';
inline constexpr char MixedTopRight = '\xB8';

}  // namespace platform::cp437
