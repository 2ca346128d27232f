/*
 * Turns a serial mouse's bytes into reports, and reports into a clamped position.
 * decodeSerialByte() picks the protocol's decoder, which gathers bytes in the caller's
 * PacketDecoder and returns a report once one is complete. applySerialReport() adds its motion to
 * a DriverPosition, which driverState() converts to text-cell coordinates. All state lives in the
 * caller's structs, so any locking is the caller's.
 */
#include "platform/host/serial/serial_decoder.h"

#include <algorithm>

namespace platform::host::serial {
namespace {

constexpr std::uint8_t TwoButtonSync = 0x40;
constexpr std::uint8_t SevenBits = 0x7F;
constexpr std::uint8_t MiddleExtensionBit = 0x20;

int signedByte(unsigned value) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
}

std::optional<SerialReport> twoButtonByte(PacketDecoder& d, std::uint8_t byte) {
  byte &= SevenBits;  // a 7-bit line may hand the eighth bit over as noise
  if ((byte & TwoButtonSync) != 0) {
    // A first byte always starts a packet, whatever was in progress.
    d.packet[0] = byte;
    d.have = 1;
    d.extensionMayFollow = false;
    return std::nullopt;
  }
  // With no packet open, a byte without the sync bit counts only straight after a full packet, and
  // only once. It changes the middle button alone and reports no motion.
  if (d.have == 0) {
    if (!d.extensionMayFollow) return std::nullopt;  // noise between packets
    d.extensionMayFollow = false;
    const auto middle = (byte & MiddleExtensionBit) != 0 ? MiddleButtonBit : std::uint16_t{0};
    d.buttons = static_cast<std::uint16_t>((d.buttons & ~MiddleButtonBit) | middle);
    return SerialReport{d.buttons, 0, 0};
  }
  d.packet[d.have++] = byte;
  if (d.have < 3) return std::nullopt;
  d.have = 0;
  d.extensionMayFollow = true;
  const std::uint8_t first = d.packet[0];
  // The first byte holds the top two bits of each axis: 0x43 followed by 0x3F gives 0xC0 | 0x3F =
  // 0xFF, a dx of -1.
  const int dx = signedByte(((first & 0x03u) << 6) | (d.packet[1] & 0x3Fu));
  const int dy = signedByte(((first & 0x0Cu) << 4) | (d.packet[2] & 0x3Fu));
  // The three bytes say nothing of the middle button, so its last known state is carried over.
  std::uint16_t buttons = d.buttons & MiddleButtonBit;
  if ((first & 0x20) != 0) buttons |= LeftButtonBit;
  if ((first & 0x10) != 0) buttons |= RightButtonBit;
  d.buttons = buttons;
  return SerialReport{buttons, dx, dy};
}

std::optional<SerialReport> threeButtonByte(PacketDecoder& d, std::uint8_t byte) {
  if (d.have == 0) {
    if ((byte & 0xF8) != 0x80) return std::nullopt;  // not a first byte: noise
    d.packet[0] = byte;
    d.have = 1;
    return std::nullopt;
  }
  // Motion bytes may look like a first byte (-128 to -121), so inside a packet
  // every byte is motion; a cut-short packet is dropped by the line's silence.
  d.packet[d.have++] = byte;
  if (d.have < 5) return std::nullopt;
  d.have = 0;
  // Buttons are sent inverted: 0x87 means none pressed, 0x83 gives 0x04, the left one.
  const std::uint8_t pressed = static_cast<std::uint8_t>(~d.packet[0] & 0x07);
  std::uint16_t buttons = 0;
  if ((pressed & 0x04) != 0) buttons |= LeftButtonBit;
  if ((pressed & 0x02) != 0) buttons |= MiddleButtonBit;
  if ((pressed & 0x01) != 0) buttons |= RightButtonBit;
  d.buttons = buttons;
  // The sums are made as int, since two signed bytes can reach -256. Negating dy makes down
  // positive, as in the other protocol.
  const int dx = signedByte(d.packet[1]) + signedByte(d.packet[3]);
  const int dy = -(signedByte(d.packet[2]) + signedByte(d.packet[4]));
  return SerialReport{buttons, dx, dy};
}

}  // namespace

std::optional<SerialReport> decodeSerialByte(PacketDecoder& decoder, std::uint8_t byte) {
  return decoder.protocol == SerialProtocol::Microsoft ? twoButtonByte(decoder, byte)
                                                       : threeButtonByte(decoder, byte);
}

void dropPartialPacket(PacketDecoder& decoder) {
  decoder.have = 0;
  decoder.extensionMayFollow = false;
}

bool partialPacket(const PacketDecoder& decoder) {
  return decoder.have != 0 || decoder.extensionMayFollow;
}

// Motion past an edge is discarded, not stored, so moving back takes effect at once. Buttons are
// replaced, not merged.
void applySerialReport(DriverPosition& position, const SerialReport& report) {
  position.xMickeys =
      std::clamp(position.xMickeys + report.dx, 0, VirtualWidth * MickeysPerUnitX - 1);
  position.yMickeys =
      std::clamp(position.yMickeys + report.dy, 0, VirtualHeight * MickeysPerUnitY - 1);
  position.buttons = report.buttons;
}

// Integer division rounds down to the cell's start: 399 vertical mickeys become unit 199, then
// 192.
MouseState driverState(const DriverPosition& position) {
  const int x = position.xMickeys / MickeysPerUnitX;
  const int y = position.yMickeys / MickeysPerUnitY;
  return MouseState{position.buttons,
                    static_cast<std::uint16_t>(x / UnitsPerTextCell * UnitsPerTextCell),
                    static_cast<std::uint16_t>(y / UnitsPerTextCell * UnitsPerTextCell)};
}

}  // namespace platform::host::serial
