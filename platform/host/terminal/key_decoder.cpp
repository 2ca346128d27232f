/*
 * Turns the bytes a terminal sends into BIOS key words (scan code high, ASCII low) and mouse
 * reports. feed() appends bytes to pending_ and calls decodeOne until the input runs out or a
 * sequence is incomplete; timeout() then settles what is left once no more bytes are expected.
 * decodeOne handles plain and UTF-8 characters and hands Esc to decodeEscape, which passes CSI
 * sequences on to decodeCsi and the mouse decoders. Between calls only the unfinished bytes and
 * the held mouse buttons are remembered.
 */
#include "platform/host/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

#include "platform/host/terminal/cp437_unicode.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace platform::host::terminal {
namespace {

constexpr char Esc = 0x1B;

// Scan code of the key that types each printable ASCII character (0x20-0x7E).
constexpr std::array<std::uint8_t, 95> PrintableScan = [] {
  std::array<std::uint8_t, 95> table{};
  constexpr std::string_view symbols = " !\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~";
  constexpr std::array<std::uint8_t, 44> scans = {
      0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34,
      0x35, 0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D,
      0x34, 0x35, 0x03, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29, 0x1A, 0x2B, 0x1B, 0x29, 0x00};
  // The slot is the character minus 0x20. A scan code names the key and not the character, so '!'
  // and '1' both get 0x02.
  for (std::size_t i = 0; i < symbols.size(); ++i) table[symbols[i] - 0x20] = scans[i];
  for (std::size_t i = 0; i < 26; ++i) {
    table['a' - 0x20 + i] = LetterScanCodes[i];
    table['A' - 0x20 + i] = LetterScanCodes[i];
  }
  return table;
}();

// The order matters. ExtendedScan is indexed by it, Up to Left must match the final letters a to
// d, and F1 to F5 must be consecutive for the Linux console keys.
enum Key : std::uint8_t {
  Up,
  Down,
  Right,
  Left,
  Centre,
  End,
  Home,
  PgUp,
  PgDn,
  Ins,
  Del,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  KeyCount
};

// Scan codes of the extended keys: plain (and shifted where the PC gives the
// same), shifted, with Ctrl, with Alt.
struct Variants {
  std::uint8_t plain, shift, ctrl, alt;
};
// Rows follow the order of Key: row 11 is F1, with 0x3B plain, 0x54 shifted, 0x5E with Ctrl and
// 0x68 with Alt.
constexpr std::array<Variants, KeyCount> ExtendedScan = {{
    {0x48, 0x48, 0x8D, 0x98}, {0x50, 0x50, 0x91, 0xA0}, {0x4D, 0x4D, 0x74, 0x9D},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x4C, 0x4C, 0x8F, 0x4C}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x47, 0x47, 0x77, 0x97}, {0x49, 0x49, 0x84, 0x99}, {0x51, 0x51, 0x76, 0xA1},
    {0x52, 0x52, 0x92, 0xA2}, {0x53, 0x53, 0x93, 0xA3}, {0x3B, 0x54, 0x5E, 0x68},
    {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71},
    {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
}};

// xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4, meta 8.
constexpr int ShiftBit = 1, AltBit = 2, CtrlBit = 4, MetaBit = 8;

// With several modifiers one wins: Ctrl before Alt or Meta, and those before Shift, so
// Ctrl+Shift+F1 gives 0x5E00. The low byte stays 0 because these keys have no ASCII code.
std::uint16_t extendedWord(Key key, int modifiers) {
  const Variants& v = ExtendedScan[key];
  std::uint8_t scan = v.plain;
  if ((modifiers & CtrlBit) != 0)
    scan = v.ctrl;
  else if ((modifiers & (AltBit | MetaBit)) != 0)
    scan = v.alt;
  else if ((modifiers & ShiftBit) != 0)
    scan = v.shift;
  return static_cast<std::uint16_t>(scan << 8);
}

// Takes only 0x20 to 0x7E, since anything else would index outside the table. '1' gives 0x0231.
std::uint16_t printableWord(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  return static_cast<std::uint16_t>((PrintableScan[byte - 0x20] << 8) | byte);
}

// A keypad digit as the PC gives it with NumLock on: the digit's ASCII with
// the keypad key's own scan code.
std::uint16_t keypadDigitWord(int digit) {
  // Indexed by the digit, so 7 gives scan 0x47 and the word 0x4737.
  constexpr std::array<std::uint8_t, 10> KeypadScan = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                       0x4C, 0x4D, 0x47, 0x48, 0x49};
  return static_cast<std::uint16_t>((KeypadScan[static_cast<std::size_t>(digit)] << 8) |
                                    ('0' + digit));
}

// Alt with a printable key: the letters' and digits' Alt codes of the PC,
// other keys their scan code with ASCII 0.
std::uint16_t altWord(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(LetterScanCodes[c - 'a'] << 8);
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(LetterScanCodes[c - 'A'] << 8);
  // The digit row runs on from 0x78: '1' gives 0x7800 and '9' gives 0x8000, with '0' next at
  // 0x8100.
  if (c >= '1' && c <= '9') return static_cast<std::uint16_t>((0x78 + (c - '1')) << 8);
  if (c == '0') return 0x8100;
  if (c == '-') return 0x8200;
  if (c == '=') return 0x8300;
  if (c == ' ') return SpaceKey;
  // Callers pass only 0x20 to 0x7E, which keeps the index inside the table. '[' gives 0x1A00.
  return static_cast<std::uint16_t>(PrintableScan[static_cast<std::uint8_t>(c) - 0x20] << 8);
}

// A control byte typed alone (not Esc).
DecodedInput controlKey(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
      return keyInput(0x0300);  // Ctrl-@ / Ctrl-Space
    case 0x03:
      // Ctrl-C is built by hand because it carries word 0 and sets a member that keyInput takes no
      // argument for.
      return DecodedInput{DecodedInput::Kind::Key, 0x0000, true, {}};
    case 0x08:
      return keyInput(BackspaceKey);  // a terminal whose Backspace sends ^H
    case 0x09:
      return keyInput(TabKey);
    case 0x0A:
      return keyInput(0x1C0A);  // Ctrl-Enter
    case 0x0D:
      return keyInput(EnterKey);
    case 0x1C:
      return keyInput(0x2B1C);
    case 0x1D:
      return keyInput(0x1B1D);
    case 0x1E:
      return keyInput(0x071E);
    case 0x1F:
      return keyInput(0x0C1F);
    case 0x7F:
      return keyInput(BackspaceKey);  // Backspace as most terminals send it
    default:
      break;
  }
  // Only the codes of Ctrl-A to Ctrl-Z may get here, so byte - 1 is the letter's index: 0x02 is
  // entry 1, B. Esc (0x1B) would index past Z, which is why decodeOne takes it out first.
  return keyInput(static_cast<std::uint16_t>((LetterScanCodes[byte - 1] << 8) | byte));
}

// Splits at semicolons and gives -1 for a part that is empty, too large or not wholly a number:
// "1;5" gives 1, 5 and "5;" gives 5, -1. The result has at least one entry even for empty text, so
// callers may read p[0].
std::vector<int> numbers(std::string_view params) {
  std::vector<int> out;
  while (true) {
    const std::size_t semicolon = params.find(';');
    const std::string_view part = params.substr(0, semicolon);
    int value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    out.push_back(error == std::errc{} && end == part.data() + part.size() ? value : -1);
    if (semicolon == std::string_view::npos) break;
    params.remove_prefix(semicolon + 1);
  }
  return out;
}

// The parameter is one more than the modifier bits: 5 gives 4, Ctrl alone, and 6 gives 5, Ctrl
// with Shift. A missing, unreadable or zero parameter means no modifiers.
int modifiersOf(const std::vector<int>& params, std::size_t index) {
  return index < params.size() && params[index] > 1 ? params[index] - 1 : 0;
}

std::optional<Key> tildeKey(int code) {
  // The function key numbers have gaps at 16 and 22, so they cannot be computed from an offset.
  // Home and End each have two codes, as terminals differ.
  switch (code) {
    case 1:
    case 7:
      return Home;
    case 2:
      return Ins;
    case 3:
      return Del;
    case 4:
    case 8:
      return End;
    case 5:
      return PgUp;
    case 6:
      return PgDn;
    case 11:
      return F1;
    case 12:
      return F2;
    case 13:
      return F3;
    case 14:
      return F4;
    case 15:
      return F5;
    case 17:
      return F6;
    case 18:
      return F7;
    case 19:
      return F8;
    case 20:
      return F9;
    case 21:
      return F10;
    case 23:
      return F11;
    case 24:
      return F12;
    default:
      return std::nullopt;
  }
}

// The final letters shared by CSI and SS3 sequences.
std::optional<Key> letterKey(char final) {
  switch (final) {
    case 'A':
      return Up;
    case 'B':
      return Down;
    case 'C':
      return Right;
    case 'D':
      return Left;
    case 'E':
    case 'G':
      // Reached for 'G' only from CSI, because the SS3 branch turns that letter away.
      return Centre;
    case 'F':
      return End;
    case 'H':
      return Home;
    case 'P':
      return F1;
    case 'Q':
      return F2;
    case 'R':
      return F3;
    case 'S':
      return F4;
    default:
      return std::nullopt;
  }
}

// Code 3 means no button and must be handled before the call, as it would come back as the right
// button here.
std::uint16_t buttonBit(int code) {
  switch (code) {
    case 0:
      return LeftButtonBit;
    case 1:
      return MiddleButtonBit;
    default:
      return RightButtonBit;
  }
}

int clampTo(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

bool isParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

// Counts the whole sequence, with its Esc and the byte after it.
constexpr std::size_t LongestSequence = 64;

}  // namespace

// Input may be cut anywhere: an incomplete sequence stays in pending_ and is decoded again from
// its Esc or lead byte when more arrives.
void KeyDecoder::feed(std::string_view bytes, std::vector<DecodedInput>& out) {
  pending_.append(bytes);
  std::string_view rest = pending_;
  while (!rest.empty()) {
    if (decodeOne(rest, out, false) == Step::NeedMore) break;
  }
  // rest is a view into pending_, so it is copied into a new string before pending_ is replaced.
  pending_ = std::string(rest);
}

// With final set, decodeOne never asks for more and removes at least one byte each time, so the
// loop ends. A lone Esc becomes the Esc key here.
void KeyDecoder::timeout(std::vector<DecodedInput>& out) {
  std::string_view rest = pending_;
  while (!rest.empty()) decodeOne(rest, out, true);
  pending_.clear();
}

// Done means at least one byte was removed from rest, though perhaps nothing was put out. NeedMore
// leaves rest untouched, so that the same bytes can be tried again.
KeyDecoder::Step KeyDecoder::decodeOne(std::string_view& rest, std::vector<DecodedInput>& out,
                                       bool final) {
  const auto byte = static_cast<std::uint8_t>(rest[0]);
  if (byte == Esc) return decodeEscape(rest, out, final);
  if (byte < 0x20 || byte == 0x7F) {
    out.push_back(controlKey(byte));
    rest.remove_prefix(1);
    return Step::Done;
  }
  if (byte < 0x80) {
    out.push_back(keyInput(printableWord(rest[0])));
    rest.remove_prefix(1);
    return Step::Done;
  }
  // UTF-8: a typed character the code page has arrives as its byte, scan 0.
  std::size_t length = 0;
  char32_t codePoint = 0;
  // 0xC0, 0xC1 and bytes above 0xF4 cannot begin valid UTF-8, so they count as stray bytes. The
  // lead byte supplies the top bits: 0xC3 0xA9 starts with 3 and ends as U+00E9.
  if (byte >= 0xC2 && byte <= 0xDF)
    length = 2, codePoint = byte & 0x1F;
  else if (byte >= 0xE0 && byte <= 0xEF)
    length = 3, codePoint = byte & 0x0F;
  else if (byte >= 0xF0 && byte <= 0xF4)
    length = 4, codePoint = byte & 0x07;
  if (length == 0) {
    rest.remove_prefix(1);  // not a lead byte
    return Step::Done;
  }
  std::size_t i = 1;
  for (; i < length && i < rest.size(); ++i) {
    const auto next = static_cast<std::uint8_t>(rest[i]);
    // A broken character loses only the bytes read so far; the byte that does not fit is decoded
    // afresh.
    if ((next & 0xC0) != 0x80) break;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  if (i == rest.size() && i < length && !final) return Step::NeedMore;
  if (i == length) {
    if (auto cp = unicodeToCp437(codePoint)) out.push_back(keyInput(*cp));
  }
  rest.remove_prefix(i);
  return Step::Done;
}

// Esc may be a key of its own, an Alt prefix or the start of a sequence, and only the following
// bytes can tell. Where they are still missing the method returns NeedMore, or with final set
// settles for the reading that fits what has come.
KeyDecoder::Step KeyDecoder::decodeEscape(std::string_view& rest, std::vector<DecodedInput>& out,
                                          bool final) {
  if (rest.size() == 1) {
    if (!final) return Step::NeedMore;
    out.push_back(keyInput(EscKey));
    rest.remove_prefix(1);
    return Step::Done;
  }
  const char second = rest[1];
  if (second == '[' || second == 'O') {
    const bool csi = second == '[';
    if (rest.size() == 2) {
      if (!final) return Step::NeedMore;
      out.push_back(keyInput(altWord(second)));  // Alt+[ or Alt+O typed alone
      rest.remove_prefix(2);
      return Step::Done;
    }
    if (csi && (rest[2] == '[' || rest[2] == 'M')) {
      // ESC [ [ A-E: F1-F5 of the Linux console. ESC [ M b x y: the old mouse report.
      const std::size_t needed = rest[2] == '[' ? 4 : 6;
      // Both forms have a fixed length, and the mouse bytes can have any value, so they are
      // counted and not scanned for a final byte.
      if (rest.size() < needed) {
        if (!final) return Step::NeedMore;
        rest.remove_prefix(rest.size());
        return Step::Done;
      }
      if (rest[2] == '[') {
        if (rest[3] >= 'A' && rest[3] <= 'E') {
          out.push_back(keyInput(extendedWord(static_cast<Key>(F1 + (rest[3] - 'A')), 0)));
        }
      } else {
        decodeLegacyMouse(static_cast<std::uint8_t>(rest[3]), static_cast<std::uint8_t>(rest[4]),
                          static_cast<std::uint8_t>(rest[5]), out);
      }
      rest.remove_prefix(needed);
      return Step::Done;
    }
    // A runaway is cut at the same byte however the input was split into
    // reads, so that the same bytes always give the same keys.
    std::size_t i = 2;
    const std::size_t end = std::min(rest.size(), LongestSequence);
    while (i < end && isParameterByte(rest[i])) ++i;
    // rxvt ends its shifted keys with '$' (ESC [ 2 $), an intermediate byte
    // elsewhere: after digits alone it is the final byte.
    const bool rxvtShifted =
        csi && i > 2 && i < end && rest[i] == '$' &&
        rest.substr(2, i - 2).find_first_not_of("0123456789") == std::string_view::npos;
    while (!rxvtShifted && i < end && isIntermediateByte(rest[i])) ++i;
    // Must come before the final byte is looked at. After ESC [ and 70 digits, 64 bytes are
    // dropped and the last 8 digits come out as typed keys.
    if (i == LongestSequence) {
      rest.remove_prefix(i);  // runaway: dropped, what follows read afresh
      return Step::Done;
    }
    if (i == rest.size()) {
      if (!final) return Step::NeedMore;
      rest.remove_prefix(i);  // cut off: dropped
      return Step::Done;
    }
    // In ESC [ 1 followed by 0x0D, the first three bytes go and the 0x0D still arrives as Enter.
    if (!isFinalByte(rest[i]) && !rxvtShifted) {
      rest.remove_prefix(i);  // broken sequence: dropped, the odd byte read afresh
      return Step::Done;
    }
    const std::string_view params = rest.substr(2, i - 2);
    if (csi) {
      decodeCsi(params, rest[i], out);
    } else {
      // SS3 carries at most the modifier: ESC O 5 P, ESC O 1;5 P.
      const std::vector<int> p = params.empty() ? std::vector<int>{} : numbers(params);
      // The modifier is the last parameter in both forms, so "5" and "1;5" each give 4, Ctrl.
      const int modifiers = p.empty() ? 0 : modifiersOf(p, p.size() - 1);
      const char f = rest[i];
      // Upper-case letters are tried first. Lower-case a to d are Ctrl arrows here, while
      // decodeCsi reads the same letters as Shift arrows.
      if (auto key = letterKey(f); key && f != 'G')
        out.push_back(keyInput(extendedWord(*key, modifiers)));
      else if (f >= 'a' && f <= 'd')
        out.push_back(keyInput(extendedWord(static_cast<Key>(Up + (f - 'a')), CtrlBit)));
      else if (f == 'M')
        out.push_back(keyInput(EnterKey));  // keypad Enter
      else if (f >= 'p' && f <= 'y')        // keypad 0-9, 5 ('u') included
        out.push_back(keyInput(keypadDigitWord(f - 'p')));
      else if (f == 'j')
        out.push_back(keyInput(0x372A));  // keypad * - + . / =
      else if (f == 'm')
        out.push_back(keyInput(0x4A2D));
      else if (f == 'k')
        out.push_back(keyInput(0x4E2B));
      else if (f == 'n')
        out.push_back(keyInput(0x532E));
      else if (f == 'o')
        out.push_back(keyInput(0x352F));
      else if (f == 'X')
        out.push_back(keyInput(0x0D3D));
    }
    rest.remove_prefix(i + 1);
    return Step::Done;
  }
  if (second == Esc) {  // Esc twice: the first is a key, the second starts afresh
    out.push_back(keyInput(EscKey));
    // Only one Esc is removed, so ESC ESC [ A gives the Esc key and then Up.
    rest.remove_prefix(1);
    return Step::Done;
  }
  const auto byte = static_cast<std::uint8_t>(second);
  if (byte >= 0x20 && byte < 0x7F) {
    out.push_back(keyInput(altWord(second)));
    rest.remove_prefix(2);
    return Step::Done;
  }
  switch (byte) {
    case 0x7F:
    case 0x08:
      out.push_back(keyInput(0x0E00));
      break;  // Alt+Backspace
    case 0x0D:
      out.push_back(keyInput(0x1C00));
      break;  // Alt+Enter
    case 0x09:
      out.push_back(keyInput(0xA500));
      break;  // Alt+Tab
    default:
      out.push_back(keyInput(EscKey));  // Esc, then whatever came next
      // The byte after Esc stays in rest, so a control byte or a UTF-8 character there is decoded
      // in full by the next step.
      rest.remove_prefix(1);
      return Step::Done;
  }
  rest.remove_prefix(2);
  return Step::Done;
}

// params is what stands between ESC [ and the final byte. Sequences that mean no key or mouse
// event are ignored, as the caller removes their bytes either way.
void KeyDecoder::decodeCsi(std::string_view params, char final, std::vector<DecodedInput>& out) {
  if (!params.empty() && params[0] == '<') {
    decodeSgrMouse(params.substr(1), final, out);
    return;
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return;  // private replies
  const std::vector<int> p = numbers(params);
  // An absent number counts as 1, so ESC [ ~ is read as Home.
  const int first = p[0] < 0 ? 1 : p[0];
  if (auto key = letterKey(final)) {
    // ESC [ 1;5 A has 5 as its second parameter, which gives Ctrl and the word 0x8D00 for Up.
    out.push_back(keyInput(extendedWord(*key, modifiersOf(p, 1))));
    return;
  }
  switch (final) {
    case 'Z':
      out.push_back(keyInput(0x0F00));  // Shift-Tab
      return;
    case '~':
    case '^':
    case '$':
    case '@': {
      const auto key = tildeKey(first);
      if (!key) return;  // bracketed paste marks and keys the PC lacks
      int modifiers = modifiersOf(p, 1);
      // '@' needs no Shift bit, because extendedWord lets Ctrl win over it.
      if (final == '^' || final == '@') modifiers |= CtrlBit;
      if (final == '$') modifiers |= ShiftBit;
      out.push_back(keyInput(extendedWord(*key, modifiers)));
      return;
    }
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // shifted arrows
      out.push_back(keyInput(extendedWord(static_cast<Key>(Up + (final - 'a')), ShiftBit)));
      return;
    default:
      return;  // focus reports and the like
  }
}

// Positions count from 1 and are stored from 0: "0;10;5" with 'M' adds the left button at column
// 9, row 4, and with 'm' releases it there. held_ carries the buttons from one report to the next,
// since each report names at most one.
void KeyDecoder::decodeSgrMouse(std::string_view params, char final,
                                std::vector<DecodedInput>& out) {
  if (final != 'M' && final != 'm') return;
  const std::vector<int> p = numbers(params);
  if (p.size() != 3 || p[0] < 0 || p[1] < 1 || p[2] < 1) return;
  const int code = p[0];
  if ((code & 64) != 0 || (code & 128) != 0) return;  // wheel and extra buttons
  const int button = code & 3;
  const bool motion = (code & 32) != 0;
  if (motion) {
    // A drag names its button, so the button is marked as held even if its press was never seen.
    held_ = button == 3 ? 0 : static_cast<std::uint16_t>(held_ | buttonBit(button));
  } else if (final == 'M') {
    held_ = button == 3 ? 0 : static_cast<std::uint16_t>(held_ | buttonBit(button));
  } else {
    held_ = button == 3 ? 0 : static_cast<std::uint16_t>(held_ & ~buttonBit(button));
  }
  out.push_back(mouseInput(MouseReport{held_, clampTo(p[1] - 1, 0, 79), clampTo(p[2] - 1, 0, 24)}));
}

void KeyDecoder::decodeLegacyMouse(std::uint8_t cb, std::uint8_t cx, std::uint8_t cy,
                                   std::vector<DecodedInput>& out) {
  // Each byte has 32 added, and positions also count from 1, so 33 is column or row 0. Smaller
  // values would go negative.
  if (cb < 32 || cx < 33 || cy < 33) return;
  const int code = cb - 32;
  if ((code & 64) != 0 || (code & 128) != 0) return;
  const int button = code & 3;
  // This form's release does not say which button: all are up.
  held_ = button == 3 ? 0 : static_cast<std::uint16_t>(held_ | buttonBit(button));
  out.push_back(mouseInput(MouseReport{held_, clampTo(cx - 33, 0, 79), clampTo(cy - 33, 0, 24)}));
}

// The closing timeout settles an unfinished end, so input that ends in Esc still gives the Esc
// key.
std::vector<DecodedInput> decodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  decoder.feed(bytes, out);
  decoder.timeout(out);
  return out;
}

// Accepts only a whole number from 1 to 1000: "100" gives 100, while null, empty text, "50ms", "0"
// and "1001" give the default of 25.
int escDelayMilliseconds(const char* escDelaySetting) {
  if (escDelaySetting == nullptr) return 25;
  const std::string_view text(escDelaySetting);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > 1000) {
    return 25;
  }
  return value;
}

}  // namespace platform::host::terminal
