#include "driver/core/packet_decoder.h"

namespace driver::core {
namespace {

constexpr std::uint8_t MicrosoftSync = 0x40;
constexpr std::uint8_t SevenBits = 0x7F;
constexpr std::uint8_t MiddleExtensionBit = 0x20;

int signedByte(unsigned value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
}

bool microsoftByte(PacketDecoder& d, std::uint8_t byte, Report& report) {
  byte &= SevenBits;  // a 7-bit line may hand the eighth bit over as noise
  if ((byte & MicrosoftSync) != 0) {
    // A first byte always starts a packet, whatever was in progress.
    d.packet[0] = byte;
    d.have = 1;
    d.extensionMayFollow = false;
    return false;
  }
  if (d.have == 0) {
    if (!d.extensionMayFollow) return false;  // noise between packets
    d.extensionMayFollow = false;
    const std::uint16_t middle = (byte & MiddleExtensionBit) != 0 ? MiddleButton : 0;
    d.buttons = static_cast<std::uint16_t>((d.buttons & ~MiddleButton) | middle);
    report = Report{d.buttons, 0, 0};
    return true;
  }
  d.packet[d.have++] = byte;
  if (d.have < 3) return false;
  d.have = 0;
  d.extensionMayFollow = true;
  const unsigned first = d.packet[0];
  // Left (bit 5) and right (bit 4) into bits 0 and 1, the middle kept.
  const auto buttons = static_cast<std::uint16_t>((d.buttons & MiddleButton) | ((first >> 5) & 1u) |
                                                  ((first >> 3) & 2u));
  d.buttons = buttons;
  report = Report{buttons, signedByte((first << 6) | (d.packet[1] & 0x3Fu)),
                  signedByte(((first & 0x0Cu) << 4) | (d.packet[2] & 0x3Fu))};
  return true;
}

bool mouseSystemsByte(PacketDecoder& d, std::uint8_t byte, Report& report) {
  if (d.have == 0) {
    if ((byte & 0xF8) != 0x80) return false;  // not a first byte: noise
    d.packet[0] = byte;
    d.have = 1;
    return false;
  }
  // Motion bytes may look like a first byte (-128 to -121), so inside a packet
  // every byte is motion; a cut-short packet is dropped by the line's silence.
  d.packet[d.have++] = byte;
  if (d.have < 5) return false;
  d.have = 0;
  // Pressed as 0 bits: left (bit 2) to bit 0, middle (bit 1) to bit 2,
  // right (bit 0) to bit 1.
  const unsigned pressed = ~d.packet[0] & 0x07u;
  const auto buttons =
      static_cast<std::uint16_t>((pressed >> 2) | ((pressed & 1u) << 1) | ((pressed & 2u) << 1));
  d.buttons = buttons;
  report = Report{buttons, signedByte(d.packet[1]) + signedByte(d.packet[3]),
                  -(signedByte(d.packet[2]) + signedByte(d.packet[4]))};
  return true;
}

// A count that overflowed is taken as the farthest it can say, its way.
int ps2Axis(std::uint8_t count, bool negative, bool overflow) {
  if (overflow) return negative ? -256 : 255;
  return negative ? static_cast<int>(count) - 256 : count;
}

}  // namespace

bool decodeSerialByte(PacketDecoder& decoder, std::uint8_t byte, Report& report) {
  return decoder.protocol == Protocol::MouseSystems ? mouseSystemsByte(decoder, byte, report)
                                                    : microsoftByte(decoder, byte, report);
}

void dropPartialPacket(PacketDecoder& decoder) {
  decoder.have = 0;
  decoder.extensionMayFollow = false;
}

bool partialPacket(const PacketDecoder& decoder) {
  return decoder.have != 0 || decoder.extensionMayFollow;
}

Report decodePs2Packet(std::uint8_t status, std::uint8_t x, std::uint8_t y) {
  return Report{static_cast<std::uint16_t>(status & 0x07),
                ps2Axis(x, (status & 0x10) != 0, (status & 0x40) != 0),
                -ps2Axis(y, (status & 0x20) != 0, (status & 0x80) != 0)};
}

}  // namespace driver::core
