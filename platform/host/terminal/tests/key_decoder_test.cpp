#include "platform/host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/terminal/terminal_input.h"

namespace platform::host::terminal {
namespace {

std::string printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1B)
      out += "ESC";
    else if (b < 0x20 || b >= 0x7F)
      out += "\\x" + std::to_string(b);
    else
      out += c;
  }
  return out;
}

struct KeyRow {
  std::string bytes;
  std::vector<std::uint16_t> words;
};

void expectKeys(const KeyRow& row) {
  std::vector<std::uint16_t> got;
  for (const DecodedInput& input : decodeAll(row.bytes)) {
    EXPECT_EQ(input.kind, DecodedInput::Kind::Key) << printable(row.bytes);
    got.push_back(input.key);
  }
  EXPECT_EQ(got, row.words) << "bytes: " << printable(row.bytes);
}

TEST(KeyDecoder, PlainAndControlKeys) {
  const std::vector<KeyRow> rows = {
      {"a", {0x1E61}},
      {"A", {0x1E41}},
      {"y", {0x1579}},
      {"N", {0x314E}},
      {"1", {0x0231}},
      {"!", {0x0221}},
      {"0", {0x0B30}},
      {" ", {0x3920}},
      {"\\", {0x2B5C}},
      {"~", {0x297E}},
      {"/", {0x352F}},
      {"?", {0x353F}},
      {"\r", {0x1C0D}},
      {"\n", {0x1C0A}},  // Ctrl-Enter
      {"\x7f", {0x0E08}},
      {"\x08", {0x0E08}},  // both Backspace forms
      {"\t", {0x0F09}},
      {"\x01", {0x1E01}},  // Ctrl-A
      {"\x1a", {0x2C1A}},  // Ctrl-Z
      {"\x0b", {0x250B}},  // Ctrl-K
      {std::string(1, '\0'), {0x0300}},
      {"hi", {0x2368, 0x1769}},
      // Typed UTF-8 arrives as its code page byte.
      {"\xc3\xa9", {0x0082}},
      {"\xc2\xa3", {0x009C}},
      {"\xe2\x82\xac", {}},  // the euro sign is not in the code page
  };
  for (const KeyRow& row : rows) expectKeys(row);
}

TEST(KeyDecoder, EscAloneAndAltKeys) {
  const std::vector<KeyRow> rows = {
      {"\x1b", {0x011B}},
      {"\x1b\x1b", {0x011B, 0x011B}},
      {"\x1b"
       "a",
       {0x1E00}},
      {"\x1b"
       "A",
       {0x1E00}},
      {"\x1b"
       "k",
       {0x2500}},
      {"\x1b"
       "z",
       {0x2C00}},
      {"\x1b"
       "q",
       {0x1000}},
      {"\x1b"
       "m",
       {0x3200}},
      {"\x1b"
       "1",
       {0x7800}},
      {"\x1b"
       "0",
       {0x8100}},
      {"\x1b"
       "=",
       {0x8300}},
      {"\x1b\x7f", {0x0E00}},
      {"\x1b\r", {0x1C00}},
      {"\x1b[", {0x1A00}},  // Alt+[ typed alone, decided by the timeout
      {"\x1bO", {0x1800}},
      {"\x1b\x01", {0x011B, 0x1E01}},
  };
  for (const KeyRow& row : rows) expectKeys(row);
}

TEST(KeyDecoder, ExtendedKeysInEveryForm) {
  const std::vector<KeyRow> rows = {
      {"\x1bOP", {0x3B00}},   {"\x1bOQ", {0x3C00}},   {"\x1bOR", {0x3D00}},
      {"\x1bOS", {0x3E00}},   {"\x1b[11~", {0x3B00}}, {"\x1b[12~", {0x3C00}},
      {"\x1b[13~", {0x3D00}}, {"\x1b[14~", {0x3E00}}, {"\x1b[15~", {0x3F00}},
      {"\x1b[17~", {0x4000}}, {"\x1b[18~", {0x4100}}, {"\x1b[19~", {0x4200}},
      {"\x1b[20~", {0x4300}}, {"\x1b[21~", {0x4400}}, {"\x1b[23~", {0x8500}},
      {"\x1b[24~", {0x8600}}, {"\x1b[[A", {0x3B00}},  {"\x1b[[C", {0x3D00}},
      {"\x1b[[E", {0x3F00}},  {"\x1b[A", {0x4800}},   {"\x1b[B", {0x5000}},
      {"\x1b[C", {0x4D00}},   {"\x1b[D", {0x4B00}},   {"\x1bOA", {0x4800}},
      {"\x1bOB", {0x5000}},   {"\x1bOC", {0x4D00}},   {"\x1bOD", {0x4B00}},
      {"\x1b[1~", {0x4700}},  {"\x1b[H", {0x4700}},   {"\x1bOH", {0x4700}},
      {"\x1b[7~", {0x4700}},  {"\x1b[4~", {0x4F00}},  {"\x1b[F", {0x4F00}},
      {"\x1bOF", {0x4F00}},   {"\x1b[8~", {0x4F00}},  {"\x1b[5~", {0x4900}},
      {"\x1b[6~", {0x5100}},  {"\x1b[2~", {0x5200}},  {"\x1b[3~", {0x5300}},
      {"\x1b[E", {0x4C00}},   {"\x1bOE", {0x4C00}},   {"\x1b[G", {0x4C00}},
      {"\x1b[Z", {0x0F00}},
  };
  for (const KeyRow& row : rows) expectKeys(row);
}

// The keypad in application mode sends ESC O and a letter for every key: the
// PC's keypad with NumLock on, its ASCII and its own scan codes, keypad 5
// included.
TEST(KeyDecoder, ApplicationKeypadGivesThePcsKeypadKeys) {
  const std::vector<KeyRow> rows = {
      {"\x1bOp", {0x5230}},
      {"\x1bOq", {0x4F31}},
      {"\x1bOr", {0x5032}},
      {"\x1bOs", {0x5133}},
      {"\x1bOt", {0x4B34}},
      {"\x1bOu", {0x4C35}},
      {"\x1bOv", {0x4D36}},
      {"\x1bOw", {0x4737}},
      {"\x1bOx", {0x4838}},
      {"\x1bOy", {0x4939}},
      {"\x1bOn", {0x532E}},
      {"\x1bOj", {0x372A}},
      {"\x1bOm", {0x4A2D}},
      {"\x1bOk", {0x4E2B}},
      {"\x1bOo", {0x352F}},
      {"\x1bOM", {0x1C0D}},
      // 1, 5 and 9 typed one after another stay three keys.
      {"\x1bOq\x1bOu\x1bOy", {0x4F31, 0x4C35, 0x4939}},
  };
  for (const KeyRow& row : rows) expectKeys(row);
}

TEST(KeyDecoder, ModifiedKeysGiveThePcsShiftedCodes) {
  const std::vector<KeyRow> rows = {
      {"\x1b[1;2P", {0x5400}},         // Shift-F1
      {"\x1b[1;5P", {0x5E00}},         // Ctrl-F1
      {"\x1b[1;3P", {0x6800}},         // Alt-F1
      {"\x1bO5P", {0x5E00}},           // Ctrl-F1, old SS3 form
      {"\x1b[15;2~", {0x5800}},        // Shift-F5
      {"\x1b[21;5~", {0x6700}},        // Ctrl-F10
      {"\x1b[24;3~", {0x8C00}},        // Alt-F12
      {"\x1b[23;2~", {0x8700}},        // Shift-F11
      {"\x1b[1;5A", {0x8D00}},         // Ctrl-Up
      {"\x1b[1;5D", {0x7300}},         // Ctrl-Left
      {"\x1b[1;3B", {0xA000}},         // Alt-Down
      {"\x1b[1;2A", {0x4800}},         // Shift-Up: the PC gives plain Up
      {"\x1b[1;5H", {0x7700}},         // Ctrl-Home
      {"\x1b[5;5~", {0x8400}},         // Ctrl-PgUp
      {"\x1b[3;5~", {0x9300}},         // Ctrl-Del
      {"\x1b[1;9A", {0x9800}},         // Meta counts as Alt
      {"\x1b[3^", {0x9300}},           // Ctrl-Del, rxvt form
      {"\x1b[2$", {0x5200}},           // Shift-Ins, rxvt form
      {"\x1b[5$x", {0x4900, 0x2D78}},  // Shift-PgUp, rxvt form, then a key
      {"\x1b[a", {0x4800}},            // Shift-Up, rxvt form
      {"\x1bOa", {0x8D00}},            // Ctrl-Up, rxvt form
  };
  for (const KeyRow& row : rows) expectKeys(row);
}

TEST(KeyDecoder, RepliesAndUnknownSequencesAreDropped) {
  const std::vector<KeyRow> rows = {
      {"\x1b[I", {}},                     // focus in
      {"\x1b[?62;c", {}},                 // device attributes reply
      {"\x1b[200~x\x1b[201~", {0x2D78}},  // bracketed paste keeps the text
      {"\x1b[99~", {}},
      {"\x1b[1;5", {}},          // cut off by the timeout
      {"\x1b[1\x01", {0x1E01}},  // a broken sequence gives up its odd byte
  };
  for (const KeyRow& row : rows) expectKeys(row);
}

TEST(KeyDecoder, CtrlCIsCtrlBreak) {
  const std::vector<DecodedInput> got = decodeAll("\x03");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key, 0x0000);
  EXPECT_TRUE(got[0].ctrlBreak);
  EXPECT_FALSE(decodeAll("\x04")[0].ctrlBreak);
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeoutButASequenceDoesNot) {
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  decoder.feed("\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.feed("[", out);
  decoder.feed("A", out);  // a sequence split across reads still decodes
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, 0x4800);
  EXPECT_FALSE(decoder.pending());
  out.clear();
  decoder.feed("\x1b", out);
  decoder.timeout(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, 0x011B);
  out.clear();
  decoder.feed("\xc3", out);  // half a UTF-8 character waits too
  EXPECT_TRUE(decoder.pending());
  decoder.feed("\xa9", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, 0x0082);
}

// A sequence that never ends is cut at the same byte whether it came in one
// read or byte by byte; what follows the cut is read afresh as keys.
TEST(KeyDecoder, RunawaySequenceGivesTheSameKeysHoweverItIsRead) {
  const std::string runaway = "\x1bO" + std::string(70, '#') + "[x";
  const std::vector<DecodedInput> whole = decodeAll(runaway);
  KeyDecoder decoder;
  std::vector<DecodedInput> bytewise;
  for (char c : runaway) decoder.feed(std::string_view(&c, 1), bytewise);
  decoder.timeout(bytewise);
  EXPECT_EQ(bytewise, whole);
  // ESC, O and 62 of the "#" go (64 bytes); eight "#", "[" and "x" are typed.
  ASSERT_EQ(whole.size(), 10u);
  EXPECT_EQ(whole.back().key, 0x2D78);
}

struct MouseRow {
  std::string bytes;
  std::vector<MouseReport> reports;
};

TEST(KeyDecoder, MouseReports) {
  const std::vector<MouseRow> rows = {
      {"\x1b[<0;1;1M", {{1, 0, 0}}},
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {{1, 9, 4}, {0, 9, 4}}},
      {"\x1b[<2;80;25M", {{2, 79, 24}}},
      {"\x1b[<1;3;3M", {{4, 2, 2}}},        // middle
      {"\x1b[<35;200;90M", {{0, 79, 24}}},  // motion, clamped to the screen
      {"\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<0;6;5m", {{1, 4, 4}, {1, 5, 4}, {0, 5, 4}}},  // drag
      {"\x1b[<0;5;5M\x1b[<2;5;5M\x1b[<0;5;5m\x1b[<2;5;5m",
       {{1, 4, 4}, {3, 4, 4}, {2, 4, 4}, {0, 4, 4}}},
      // Two held, one release lost: the next motion without buttons is all up.
      {"\x1b[<0;5;5M\x1b[<2;5;5M\x1b[<0;5;5m\x1b[<35;6;5M",
       {{1, 4, 4}, {3, 4, 4}, {2, 4, 4}, {0, 5, 4}}},
      {"\x1b[<64;5;5M", {}},  // wheel
      {"\x1b[<0;0;5M", {}},   // impossible cell
      // The old three-byte form: press, motion with the button, release.
      {"\x1b[M !!", {{1, 0, 0}}},
      {"\x1b[M\"+&\x1b[M#+&", {{2, 10, 5}, {0, 10, 5}}},
      {"\x1b[M @@\x1b[M#@@", {{1, 31, 24}, {0, 31, 24}}},
      {"\x1b[MC))", {{0, 8, 8}}},  // motion, nothing held
  };
  for (const MouseRow& row : rows) {
    std::vector<MouseReport> got;
    for (const DecodedInput& input : decodeAll(row.bytes)) {
      EXPECT_EQ(input.kind, DecodedInput::Kind::Mouse) << printable(row.bytes);
      got.push_back(input.mouse);
    }
    ASSERT_EQ(got.size(), row.reports.size()) << printable(row.bytes);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], row.reports[i])
          << printable(row.bytes) << " report " << i << ": buttons " << got[i].buttons << " at "
          << got[i].column << "," << got[i].row;
    }
  }
}

TEST(KeyDecoder, KeysAndMouseInterleaved) {
  const std::vector<DecodedInput> got = decodeAll("x\x1b[<0;2;3Mq\x1b[A");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], keyInput(0x2D78));
  EXPECT_EQ(got[1], mouseInput({1, 1, 2}));
  EXPECT_EQ(got[2], keyInput(0x1071));
  EXPECT_EQ(got[3], keyInput(0x4800));
}

TEST(KeyDecoder, EscDelaySetting) {
  EXPECT_EQ(escDelayMilliseconds(nullptr), 25);
  EXPECT_EQ(escDelayMilliseconds("40"), 40);
  EXPECT_EQ(escDelayMilliseconds("0"), 25);
  EXPECT_EQ(escDelayMilliseconds("fast"), 25);
  EXPECT_EQ(escDelayMilliseconds("5000"), 25);
}

// Under GNU screen the answers to the input thread's cursor position
// questions come in among the keys: each awaited one is taken out, whole,
// and nothing else; a key that looks like one is left when none is awaited.
TEST(PositionAnswers, OnlyTheAwaitedAnswersAreTakenOut) {
  const struct {
    std::string bytes;
    int awaited;
    std::string left;
    int stillAwaited;
  } cases[] = {
      {"\x1b\x1b[12;40R", 1, "\x1b", 0},  // the held Esc, released by the answer
      {"\x1b[1;1R\x1b[1;1R", 1, "\x1b[1;1R", 0},
      {"a\x1b[3;4Rb\x1b[5;6R", 4, "ab", 2},
      {"\x1b[1;2R", 0, "\x1b[1;2R", 0},          // Shift-F3 when no answer is awaited
      {"\x1b[A\x1b[1;", 1, "\x1b[A\x1b[1;", 1},  // an arrow, an answer cut short
      {"\x1b[;5R\x1b[7R", 1, "\x1b[;5R\x1b[7R", 1},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    int awaited = c.awaited;
    dropPositionAnswers(bytes, awaited);
    EXPECT_EQ(printable(bytes), printable(c.left)) << printable(c.bytes);
    EXPECT_EQ(awaited, c.stillAwaited) << printable(c.bytes);
  }
}

}  // namespace
}  // namespace platform::host::terminal
