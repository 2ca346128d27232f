/*
 * Checks translateKey, which turns a 16-bit keyboard word into the installer's one-number key
 * code. One table of words and expected codes serves both tests: the first checks every row, the
 * second uses the rows to work out which scan codes must give 0. A new extended key therefore
 * needs a row here, or the second test fails on it.
 */
#include "install/events/key_codes.h"

#include <gtest/gtest.h>

#include <set>

namespace install {
namespace {

struct KeyCase {
  const char* key;
  std::uint16_t word;  // ASCII low byte, scan code high byte
  std::uint16_t code;
};

// A non-zero low byte decides the code and letters fold to upper case: 0x1579 and 0x1559 both give
// 89. With a zero low byte the scan code decides: F1 is 0x3B (59) and gives 140, and the row runs
// on to F10 at 149. Codes are not unique, as n and the keypad plus position both give 78.
constexpr KeyCase Cases[] = {
    {"y", 0x1579, 89},
    {"Y", 0x1559, 89},
    {"n", 0x316E, 78},
    {"z", 0x2C7A, 90},
    {"a", 0x1E61, 65},
    {"Enter", 0x1C0D, 13},
    {"Backspace", 0x0E08, 8},
    {"Tab", 0x0F09, 9},
    {"Esc", 0x011B, 27},
    {"Space", 0x3920, 32},
    {"Ctrl+A", 0x1E01, 1},
    {"e acute (high ASCII passes)", 0x0082, 0x82},
    {"byte 0xE0 with a scan code", 0x48E0, 0xE0},  // grey cursor keys of some keyboards
    {"Ctrl-Break word", 0x0000, 255},
    {"word 0xFFFF", 0xFFFF, 255},
    {"Del", 0x5300, 0},
    {"Ins", 0x5200, 0},
    {"Shift-Tab", 0x0F00, 0},
    {"Shift-F1", 0x5400, 0},
    {"Ctrl-F1", 0x5E00, 0},
    {"Alt-F1", 0x6800, 0},
    {"F11", 0x8500, 0},
    {"F12", 0x8600, 0},
    {"Alt+1", 0x7800, 0},
    {"F1", 0x3B00, 140},
    {"F2", 0x3C00, 141},
    {"F3", 0x3D00, 142},
    {"F4", 0x3E00, 143},
    {"F5", 0x3F00, 144},
    {"F6", 0x4000, 145},
    {"F7", 0x4100, 146},
    {"F8", 0x4200, 147},
    {"F9", 0x4300, 148},
    {"F10", 0x4400, 149},
    {"NumLock position", 0x4500, 69},
    {"ScrollLock position", 0x4600, 70},
    {"Home", 0x4700, 132},
    {"Up", 0x4800, 134},
    {"PgUp", 0x4900, 129},
    {"keypad minus position", 0x4A00, 74},
    {"Left", 0x4B00, 133},
    {"keypad centre", 0x4C00, 137},
    {"Right", 0x4D00, 135},
    {"keypad plus position", 0x4E00, 78},
    {"End", 0x4F00, 131},
    {"Down", 0x5000, 136},
    {"PgDn", 0x5100, 130},
    {"Alt+Q", 0x1000, 0xE6},
    {"Alt+W", 0x1100, 0xF2},
    {"Alt+E", 0x1200, 0xD4},
    {"Alt+R", 0x1300, 0xE7},
    {"Alt+T", 0x1400, 0xE9},
    {"Alt+Y", 0x1500, 0xF4},
    {"Alt+U", 0x1600, 0xF0},
    {"Alt+I", 0x1700, 0xD8},
    {"Alt+O", 0x1800, 0xE4},
    {"Alt+P", 0x1900, 0xE5},
    {"Alt+A", 0x1E00, 0xD0},
    {"Alt+S", 0x1F00, 0xE8},
    {"Alt+D", 0x2000, 0xD3},
    {"Alt+F", 0x2100, 0xD5},
    {"Alt+G", 0x2200, 0xD6},
    {"Alt+H", 0x2300, 0xD7},
    {"Alt+J", 0x2400, 0xD9},
    {"Alt+K", 0x2500, 0xE0},
    {"Alt+L", 0x2600, 0xE1},
    {"Alt+Z", 0x2C00, 0xF5},
    {"Alt+X", 0x2D00, 0xF3},
    {"Alt+C", 0x2E00, 0xD2},
    {"Alt+V", 0x2F00, 0xF1},
    {"Alt+B", 0x3000, 0xD1},
    {"Alt+N", 0x3100, 0xE3},
    {"Alt+M", 0x3200, 0xE2},
};

TEST(KeyCodes, TranslatesEveryListedKey) {
  for (const KeyCase& c : Cases) {
    EXPECT_EQ(translateKey(c.word), c.code) << c.key << " (word 0x" << std::hex << c.word << ")";
  }
}

TEST(KeyCodes, ExtendedKeysOutsideTheTableGiveZero) {
  std::set<int> listed;
  for (const KeyCase& c : Cases) {
    // Rows that expect 0, such as Del, stay out of the set, so the sweep below checks them a
    // second time.
    if ((c.word & 0xFF) == 0 && c.code != 0) listed.insert(c.word >> 8);
  }
  for (int scan = 1; scan < 256; ++scan) {  // word 0 is Ctrl-Break
    if (listed.count(scan) != 0) continue;
    // The low byte stays zero: scan code 0x53 becomes the word 0x5300.
    EXPECT_EQ(translateKey(static_cast<std::uint16_t>(scan << 8)), 0)
        << "scan code 0x" << std::hex << scan;
  }
}

}  // namespace
}  // namespace install
