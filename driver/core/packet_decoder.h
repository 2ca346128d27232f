// Pure decoding of a mouse's packets: the byte stream of either serial
// protocol, and the PS/2 port's three-byte packets, into reports. No I/O and
// no allocation, so it runs in the resident driver's interrupt handler as it
// runs on the host, and every case is tested from literal bytes.
//
// Microsoft protocol (1200 baud 7N1), three bytes, bit 6 marks the first:
//   1 L R Y7 Y6 X7 X6 | 0 X5..X0 | 0 Y5..Y0        (Y grows downwards)
// and the common middle-button extension: a fourth byte with bit 6 clear
// after a packet, bit 5 the middle button. It comes while the middle button
// is down and once more when it is let go; packets without it keep the state.
// Mouse Systems protocol (1200 baud 8N1), five bytes:
//   1 0 0 0 0 ~L ~M ~R | X1 | Y1 | X2 | Y2          (Y grows upwards)
// with two signed motion pairs per packet.
// PS/2 (through the BIOS): a status byte YO XO YS XS 1 M R L, then X and Y,
// nine-bit signed with their sign bits in the status (Y grows upwards).
#pragma once

#include <cstdint>

namespace driver::core {

enum class Protocol : std::uint8_t { Microsoft, MouseSystems, Ps2 };

// Button bits, as function 3 reports them.
inline constexpr std::uint16_t LeftButton = 1;
inline constexpr std::uint16_t RightButton = 2;
inline constexpr std::uint16_t MiddleButton = 4;

// What one packet (or extension byte) says: the whole button state and the
// motion in mickeys, both axes growing right and down.
struct Report {
  std::uint16_t buttons = 0;
  int dx = 0;
  int dy = 0;
  friend bool operator==(const Report&, const Report&) = default;
};

// The bytes of the packet in progress. A byte that can't start a packet while
// none is in progress is dropped, so a stream joined mid-packet, or noise,
// resynchronises on the next packet's first byte.
struct PacketDecoder {
  Protocol protocol = Protocol::Microsoft;
  std::uint8_t packet[5] = {};
  std::uint8_t have = 0;  // bytes of the packet in progress
  bool extensionMayFollow = false;
  std::uint16_t buttons = 0;  // as last reported
};

// Feeds one serial byte; true, with `report` filled, when it completed a
// packet or an extension byte.
bool decodeSerialByte(PacketDecoder& decoder, std::uint8_t byte, Report& report);
// Whether the line's silence should end something: a packet in progress, or a
// packet whose middle-button byte may still follow (it comes straight after).
bool partialPacket(const PacketDecoder& decoder);
// Ends it: a packet cut short is forgotten, a late middle-button byte ignored.
void dropPartialPacket(PacketDecoder& decoder);

// One PS/2 packet as the BIOS hands it over. An axis whose overflow bit is
// set moved farther than its count says: it is taken as the farthest a
// count can say (255 or -256), its way; the buttons come as ever.
Report decodePs2Packet(std::uint8_t status, std::uint8_t x, std::uint8_t y);

}  // namespace driver::core
