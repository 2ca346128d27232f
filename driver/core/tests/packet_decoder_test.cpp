/*
 * Feeds literal byte sequences to the mouse packet decoder and compares the reports that come out
 * with expected lists of buttons, X and Y. The serial tests go through feedAll, which calls
 * decodeSerialByte a byte at a time; the stream tables wrap it in runStreamTable, while the
 * silence tests keep one decoder across several calls to watch its state between packets. The PS/2
 * test hands whole three-byte packets to decodePs2Packet and needs no decoder. Positive Y means
 * down in every expected report, so protocols that count upwards appear negated.
 */
#include "driver/core/packet_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace driver::core {
namespace {

// The decoder is the caller's and is not reset here, so a packet begun in one call can be finished
// or dropped before the next.
std::vector<Report> feedAll(PacketDecoder& decoder, const std::vector<std::uint8_t>& bytes) {
  std::vector<Report> reports;
  for (const std::uint8_t byte : bytes) {
    Report report;
    // Bytes that complete nothing leave no entry, so comparing the whole list also catches
    // missing, extra or early reports.
    if (decodeSerialByte(decoder, byte, report)) reports.push_back(report);
  }
  return reports;
}

// Prints bytes in decimal, since to_string sees them as integers: 0x40 appears as 64 in a failure
// message.
std::string describe(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) text += std::to_string(byte) + " ";
  return text;
}

struct StreamCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::vector<Report> reports;
};

void runStreamTable(Protocol protocol, const std::vector<StreamCase>& table) {
  for (const StreamCase& row : table) {
    SCOPED_TRACE(std::string(row.what) + ": " + describe(row.bytes));
    // A new decoder for each row keeps a held middle button or an unfinished packet from leaking
    // into the next row.
    PacketDecoder decoder;
    decoder.protocol = protocol;
    EXPECT_EQ(feedAll(decoder, row.bytes), row.reports);
  }
}

// A first byte has bit 6 set, with left in bit 5, right in bit 4, the high bits of Y in bits 3-2
// and of X in bits 1-0. The next two bytes give the low six bits, and the result is a signed byte:
// 0x43, 0x3F joins 11 and 111111 into 0xFF, or -1. The optional fourth byte yields a second report
// of its own.
TEST(PacketDecoder, TwoButtonProtocolStreams) {
  runStreamTable(
      Protocol::Microsoft,
      {
          {"no buttons, no motion", {0x40, 0x00, 0x00}, {{0, 0, 0}}},
          {"left", {0x60, 0x00, 0x00}, {{1, 0, 0}}},
          {"right", {0x50, 0x00, 0x00}, {{2, 0, 0}}},
          {"both", {0x70, 0x00, 0x00}, {{3, 0, 0}}},
          {"right one", {0x40, 0x01, 0x00}, {{0, 1, 0}}},
          {"left one: high bits from the first byte", {0x43, 0x3F, 0x00}, {{0, -1, 0}}},
          {"largest right", {0x41, 0x3F, 0x00}, {{0, 127, 0}}},
          {"largest left", {0x42, 0x00, 0x00}, {{0, -128, 0}}},
          {"down 63, no high bits", {0x40, 0x00, 0x3F}, {{0, 0, 63}}},
          {"down 64", {0x44, 0x00, 0x00}, {{0, 0, 64}}},
          {"up 128", {0x48, 0x00, 0x00}, {{0, 0, -128}}},
          {"up one, with left", {0x6C, 0x00, 0x3F}, {{1, 0, -1}}},
          {"middle down then up by the fourth byte",
           {0x40, 0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x00},
           {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {0, 0, 0}}},
          {"middle held across a packet without the fourth byte",
           {0x40, 0x00, 0x00, 0x20, 0x60, 0x01, 0x00},
           {{0, 0, 0}, {4, 0, 0}, {5, 1, 0}}},
          {"only one extension byte per packet",
           {0x40, 0x00, 0x00, 0x20, 0x00},
           {{0, 0, 0}, {4, 0, 0}}},
          {"eighth bit set by the line is ignored", {0xC0, 0x81, 0x80}, {{0, 1, 0}}},
          {"noise before the first packet", {0x12, 0x05, 0x3F, 0x60, 0x00, 0x00}, {{1, 0, 0}}},
          {"a packet cut short gives way to the next first byte",
           {0x60, 0x05, 0x40, 0x01, 0x02},
           {{0, 1, 2}}},
          {"identification bytes at power-up", {0x4D, 0x33, 0x50, 0x00, 0x00}, {{2, 0, 0}}},
          {"packets split anywhere decode the same",
           {0x40, 0x02, 0x01, 0x61, 0x3E, 0x3F},
           {{0, 2, 1}, {1, 126, 63}}},
      });
}

// The low three bits of the first byte are buttons, 0 when pressed: 0x83 clears bit 2 for left. X
// is the sum of the second and fourth bytes, Y the negated sum of the third and fifth, so 0xFF and
// 0x80 give -1 - 128 = -129, beyond a signed byte.
TEST(PacketDecoder, ThreeButtonProtocolStreams) {
  runStreamTable(
      Protocol::MouseSystems,
      {
          {"no buttons, no motion", {0x87, 0, 0, 0, 0}, {{0, 0, 0}}},
          {"left", {0x83, 0, 0, 0, 0}, {{1, 0, 0}}},
          {"right", {0x86, 0, 0, 0, 0}, {{2, 0, 0}}},
          {"middle", {0x85, 0, 0, 0, 0}, {{4, 0, 0}}},
          {"all three", {0x80, 0, 0, 0, 0}, {{7, 0, 0}}},
          {"both motion pairs add; Y grows upwards", {0x87, 5, 3, 2, 1}, {{0, 7, -4}}},
          {"negative motion", {0x87, 0xFF, 0xFE, 0x80, 0x80}, {{0, -129, 130}}},
          {"motion bytes that look like first bytes",
           {0x87, 0x80, 0x81, 0x82, 0x83},
           {{0, -254, 252}}},
          {"noise before the first packet", {0x00, 0x7F, 0x40, 0x87, 1, 1, 1, 1}, {{0, 2, -2}}},
          {"two packets", {0x83, 1, 0, 0, 0, 0x87, 0, 0, 0, 0}, {{1, 1, 0}, {0, 0, 0}}},
      });
}

// Motion bytes may look like first bytes here, so the stream alone cannot show where a cut packet
// ended; dropPartialPacket is what restores the alignment.
TEST(PacketDecoder, SilenceDropsAPartialThreeButtonPacket) {
  PacketDecoder decoder;
  decoder.protocol = Protocol::MouseSystems;
  EXPECT_TRUE(feedAll(decoder, {0x87, 0x10}).empty());
  EXPECT_TRUE(partialPacket(decoder));
  dropPartialPacket(decoder);
  EXPECT_FALSE(partialPacket(decoder));
  EXPECT_EQ(feedAll(decoder, {0x83, 0, 0, 0, 0}), (std::vector<Report>{{1, 0, 0}}));

  // Without the drop the next first byte is taken as motion.
  PacketDecoder kept;
  kept.protocol = Protocol::MouseSystems;
  // 0x83 is read as a Y count of -125 and reported as 125; the two zeros left over start no
  // packet.
  EXPECT_EQ(feedAll(kept, {0x87, 0x10, 0x83, 0, 0, 0, 0}), (std::vector<Report>{{0, 0x10, 125}}));
}

// The three-byte packet is reported at once, yet the decoder still counts as partial because a
// fourth byte may extend it.
TEST(PacketDecoder, SilenceEndsTheWaitForTheMiddleButtonByte) {
  PacketDecoder decoder;
  decoder.protocol = Protocol::Microsoft;
  EXPECT_EQ(feedAll(decoder, {0x40, 0x00, 0x00}), (std::vector<Report>{{0, 0, 0}}));
  EXPECT_TRUE(partialPacket(decoder)) << "its fourth byte may follow";
  dropPartialPacket(decoder);
  EXPECT_FALSE(partialPacket(decoder));
  EXPECT_TRUE(feedAll(decoder, {0x20}).empty()) << "a late byte is noise, not the middle button";
  // The same 0x20 counts as the middle button when it directly follows a packet, so the drop ended
  // only the earlier wait.
  EXPECT_EQ(feedAll(decoder, {0x40, 0x00, 0x00, 0x20}),
            (std::vector<Report>{{0, 0, 0}, {4, 0, 0}}));
  EXPECT_FALSE(partialPacket(decoder)) << "the fourth byte closes the packet";
}

// Status bits 4 and 5 are the ninth, sign bits of X and Y: 0xFB with its sign set is 251 - 256 =
// -5. Bits 6 and 7 mark overflow, which replaces the count by 255 or -256 according to the sign; Y
// is negated last, so -256 becomes 256.
TEST(PacketDecoder, Ps2Packets) {
  struct Row {
    const char* what;
    std::uint8_t status, x, y;
    Report report;
  };
  const Row rows[] = {
      {"no buttons, no motion", 0x08, 0, 0, {0, 0, 0}},
      {"left, right, middle as the status bits", 0x0F, 0, 0, {7, 0, 0}},
      {"right and up: Y grows upwards", 0x08, 5, 3, {0, 5, -3}},
      {"left and down by the sign bits", 0x38, 0xFB, 0xFD, {0, -5, 3}},
      {"largest negative counts", 0x38, 0x00, 0x00, {0, -256, 256}},
      {"an overflowed axis goes as far as a count can", 0x48, 0x40, 0x02, {0, 255, -2}},
      {"its way by the sign bit", 0x58, 0x40, 0x02, {0, -256, -2}},
      {"both overflowed, down and left, the button kept", 0xF9, 0x01, 0x01, {1, -256, 256}},
      {"up", 0x88, 0x00, 0x00, {0, 0, -255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(decodePs2Packet(row.status, row.x, row.y), row.report);
  }
}

}  // namespace
}  // namespace driver::core
