// Pure decoding of a serial mouse: the byte stream of either protocol into
// packets, and packets into the driver's position and buttons. No I/O, so
// every case is tested from literal bytes.
//
// Two-button protocol (1200 baud 7N1), three bytes, bit 6 marks the first:
//   1 L R Y7 Y6 X7 X6 | 0 X5..X0 | 0 Y5..Y0        (Y grows downwards)
// and the common middle-button extension: a fourth byte with bit 6 clear
// after a packet, bit 5 the middle button. It comes while the middle button
// is down and once more when it is let go; packets without it keep the state.
// Three-button protocol (1200 baud 8N1), five bytes:
//   1 0 0 0 0 ~L ~M ~R | X1 | Y1 | X2 | Y2          (Y grows upwards)
// with two signed motion pairs per packet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/host/host_settings.h"
#include "platform/mouse_driver.h"

namespace platform::host::serial {

// What one packet (or extension byte) says: the whole button state in the
// driver's function-3 bits and the motion, both axes growing right and down.
struct SerialReport {
  std::uint16_t buttons = 0;
  int dx = 0;
  int dy = 0;
  friend bool operator==(const SerialReport&, const SerialReport&) = default;
};

// The bytes of the packet in progress. A byte that can't start a packet while
// none is in progress is dropped, so a stream joined mid-packet, or noise,
// resynchronises on the next packet's first byte.
struct PacketDecoder {
  SerialProtocol protocol = SerialProtocol::Microsoft;
  std::uint8_t packet[5] = {};
  int have = 0;  // bytes of the packet in progress
  bool extensionMayFollow = false;
  std::uint16_t buttons = 0;  // as last reported
};

// Feeds one byte; a report when it completed a packet or an extension byte.
std::optional<SerialReport> decodeSerialByte(PacketDecoder& decoder, std::uint8_t byte);
// Whether the line's silence should end something: a packet in progress, or a
// packet whose middle-button byte may still follow (it comes straight after).
bool partialPacket(const PacketDecoder& decoder);
// Ends it: a packet cut short is forgotten, a late middle-button byte ignored.
void dropPartialPacket(PacketDecoder& decoder);

// The driver's position on the 640x200 virtual screen of 80x25 text, kept in
// mickeys at the usual ratios of 8 mickeys per 8 units across and 16 per 8
// down, clamped at the edges. Text mode reports it in whole cells of 8 units,
// 0-632 across and 0-192 down.
inline constexpr int VirtualWidth = 640;
inline constexpr int VirtualHeight = 200;
inline constexpr int MickeysPerUnitX = 1;
inline constexpr int MickeysPerUnitY = 2;
inline constexpr int UnitsPerTextCell = 8;

struct DriverPosition {
  int xMickeys = VirtualWidth / 2 * MickeysPerUnitX;  // a reset centres it
  int yMickeys = VirtualHeight / 2 * MickeysPerUnitY;
  std::uint16_t buttons = 0;
};

void applySerialReport(DriverPosition& position, const SerialReport& report);
// Function 3's answer for the position.
MouseState driverState(const DriverPosition& position);

}  // namespace platform::host::serial
