/*
 * Checks that byte streams in two serial mouse protocols decode to the expected reports, then how
 * reports move the driver's pointer. The stream tests push bytes one at a time through
 * decodeSerialByte, and the PacketDecoder they pass in carries the state from byte to byte. Two
 * tests cover silence on the line, where dropPartialPacket discards what a packet has gathered.
 * The last test leaves decoding out and applies ready-made reports to one DriverPosition in
 * sequence.
 */
#include "platform/host/serial/serial_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::host::serial {
namespace {

// The decoder belongs to the caller, so a second call carries on mid-packet where the first
// stopped; the silence tests rely on this.
std::vector<SerialReport> feedAll(PacketDecoder& decoder, const std::vector<std::uint8_t>& bytes) {
  std::vector<SerialReport> reports;
  for (const std::uint8_t byte : bytes) {
    if (auto report = decodeSerialByte(decoder, byte)) reports.push_back(*report);
  }
  return reports;
}

std::string describe(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) text += std::to_string(byte) + " ";
  return text;
}

struct StreamCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::vector<SerialReport> reports;
};

void runStreamTable(SerialProtocol protocol, const std::vector<StreamCase>& table) {
  for (const StreamCase& row : table) {
    SCOPED_TRACE(std::string(row.what) + ": " + describe(row.bytes));
    // A new decoder for each row keeps a half-read packet or a held middle button from reaching
    // the next row.
    PacketDecoder decoder;
    decoder.protocol = protocol;
    EXPECT_EQ(feedAll(decoder, row.bytes), row.reports);
  }
}

// The first byte holds left (0x20), right (0x10) and the two high bits of Y (0x0C) and X (0x03);
// the next two bytes give the low six bits of X and Y. So 0x43, 0x3F makes X 0xFF, which is -1 as
// a signed byte. The report comes at the third byte without waiting, so a fourth byte gives a
// second report with the new middle button state.
TEST(SerialDecoder, TwoButtonProtocolStreams) {
  runStreamTable(
      SerialProtocol::Microsoft,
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

// Buttons are active low in the first byte: 0x83 clears bit 2 for left, 0x85 bit 1 for middle,
// 0x86 bit 0 for right. Signed X, Y, X, Y bytes follow: 5, 3, 2, 1 gives X 5 + 2 = 7 and Y -(3 +
// 1) = -4.
TEST(SerialDecoder, ThreeButtonProtocolStreams) {
  runStreamTable(
      SerialProtocol::MouseSystems,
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

TEST(SerialDecoder, SilenceDropsAPartialThreeButtonPacket) {
  PacketDecoder decoder;
  decoder.protocol = SerialProtocol::MouseSystems;
  EXPECT_TRUE(feedAll(decoder, {0x87, 0x10}).empty());
  EXPECT_TRUE(partialPacket(decoder));
  dropPartialPacket(decoder);
  EXPECT_FALSE(partialPacket(decoder));
  EXPECT_EQ(feedAll(decoder, {0x83, 0, 0, 0, 0}), (std::vector<SerialReport>{{1, 0, 0}}));

  // Without the drop the next first byte is taken as motion.
  PacketDecoder kept;
  kept.protocol = SerialProtocol::MouseSystems;
  // As a signed byte 0x83 is -125, which turns into Y motion of 125. The fifth byte ends that
  // packet, and the two zeros left over cannot start another.
  EXPECT_EQ(feedAll(kept, {0x87, 0x10, 0x83, 0, 0, 0, 0}),
            (std::vector<SerialReport>{{0, 0x10, 125}}));
}

TEST(SerialDecoder, SilenceEndsTheWaitForTheMiddleButtonByte) {
  PacketDecoder decoder;
  decoder.protocol = SerialProtocol::Microsoft;
  EXPECT_EQ(feedAll(decoder, {0x40, 0x00, 0x00}), (std::vector<SerialReport>{{0, 0, 0}}));
  EXPECT_TRUE(partialPacket(decoder)) << "its fourth byte may follow";
  dropPartialPacket(decoder);
  EXPECT_FALSE(partialPacket(decoder));
  EXPECT_TRUE(feedAll(decoder, {0x20}).empty()) << "a late byte is noise, not the middle button";
  EXPECT_EQ(feedAll(decoder, {0x40, 0x00, 0x00, 0x20}),
            (std::vector<SerialReport>{{0, 0, 0}, {4, 0, 0}}));
  EXPECT_FALSE(partialPacket(decoder)) << "the fourth byte closes the packet";
}

// The position is kept finer than the 8-unit cells driverState reports: 5 and then 3 units right
// show as 320 and then 328. Vertical motion is halved, so 4 + 12 mickeys move the pointer 8 units.
TEST(SerialDecoder, PositionAccumulatesAndClampsOnTheVirtualScreen) {
  struct Step {
    const char* what;
    SerialReport report;
    MouseState state;  // function 3 after the step
  };
  const std::vector<Step> steps{
      {"a reset centres the pointer", {0, 0, 0}, {0, 320, 96}},
      {"under a cell's width stays in the cell", {0, 5, 0}, {0, 320, 96}},
      {"and crosses into the next", {0, 3, 0}, {0, 328, 96}},
      {"two mickeys a unit down", {0, 0, 4}, {0, 328, 96}},
      {"", {0, 0, 12}, {0, 328, 104}},
      {"buttons come with the report", {5, 0, 0}, {5, 328, 104}},
      {"clamped at the right edge", {0, 1000, 0}, {0, 632, 104}},
      {"no overshoot is kept", {0, -8, 0}, {0, 624, 104}},
      {"clamped at the bottom", {0, 0, 1000}, {0, 624, 192}},
      {"clamped at the left", {0, -5000, 0}, {0, 0, 192}},
      {"clamped at the top", {0, 0, -5000}, {0, 0, 0}},
      {"one cell down from the top", {0, 7, 16}, {0, 0, 8}},
  };
  // One position runs through all the steps, so each row depends on the rows before it.
  DriverPosition position;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    applySerialReport(position, step.report);
    const MouseState state = driverState(position);
    EXPECT_EQ(state.buttons, step.state.buttons);
    EXPECT_EQ(state.x, step.state.x);
    EXPECT_EQ(state.y, step.state.y);
  }
}

}  // namespace
}  // namespace platform::host::serial
