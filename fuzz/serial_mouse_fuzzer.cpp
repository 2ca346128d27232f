// A serial line's bytes, noise and cut-short packets included, through the
// serial mouse decoder and the driver position. Beyond the sanitizers it checks
// that the position never leaves the virtual screen, the buttons stay the three
// the driver knows, and that after any noise and a quiet line a well-formed
// packet is decoded exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/host/serial/serial_decoder.h"

namespace {

namespace serial = platform::host::serial;
using platform::host::SerialProtocol;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkPosition(const serial::DriverPosition& position) {
  const platform::MouseState state = serial::driverState(position);
  check(state.buttons <= 7);
  check(state.x <= 632 && state.x % 8 == 0);
  check(state.y <= 192 && state.y % 8 == 0);
}

// A packet built from its meaning, in the protocol's own layout.
std::vector<std::uint8_t> packetOf(SerialProtocol protocol, int dx, int dy, std::uint16_t buttons) {
  const bool left = (buttons & 1) != 0, right = (buttons & 2) != 0, middle = (buttons & 4) != 0;
  if (protocol == SerialProtocol::Microsoft) {
    const auto x = static_cast<std::uint8_t>(dx), y = static_cast<std::uint8_t>(dy);
    return {static_cast<std::uint8_t>(0x40 | (left ? 0x20 : 0) | (right ? 0x10 : 0) |
                                      ((y >> 4) & 0x0C) | (x >> 6)),
            static_cast<std::uint8_t>(x & 0x3F), static_cast<std::uint8_t>(y & 0x3F)};
  }
  // Up is positive on this line; the report grows downwards.
  return {static_cast<std::uint8_t>(0x80 | (left ? 0 : 4) | (middle ? 0 : 2) | (right ? 0 : 1)),
          static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(-dy), 0, 0};
}

}  // namespace

// Byte 0: the protocol and how often the line goes quiet. The last four bytes:
// the packet that must come through exactly. The rest: the line's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const SerialProtocol protocol =
      (data[0] & 1) != 0 ? SerialProtocol::MouseSystems : SerialProtocol::Microsoft;
  const unsigned quietEvery = (data[0] >> 1) % 16;
  const std::uint8_t* probe = data + size - 4;

  serial::PacketDecoder decoder;
  decoder.protocol = protocol;
  serial::DriverPosition position;
  checkPosition(position);
  for (std::size_t i = 1; i + 4 < size; ++i) {
    if (quietEvery != 0 && i % quietEvery == 0) serial::dropPartialPacket(decoder);
    if (const std::optional<serial::SerialReport> report =
            serial::decodeSerialByte(decoder, data[i])) {
      check(report->buttons <= 7);
      check(report->dx >= -256 && report->dx <= 254);
      check(report->dy >= -256 && report->dy <= 256);
      serial::applySerialReport(position, *report);
      checkPosition(position);
    }
  }

  // Quiet line, then a packet; the two-button protocol must not need the quiet.
  if (protocol == SerialProtocol::MouseSystems || (probe[3] & 1) != 0) {
    serial::dropPartialPacket(decoder);
  }
  check(protocol == SerialProtocol::Microsoft || !serial::partialPacket(decoder));
  const int dx = static_cast<std::int8_t>(probe[0]);
  const int dy = static_cast<std::int8_t>(probe[1]);
  const std::uint16_t middleKept = decoder.buttons & 4;
  const auto buttons = static_cast<std::uint16_t>(
      protocol == SerialProtocol::Microsoft ? (probe[2] & 3) | middleKept : probe[2] & 7);
  // -128 up does not fit the three-button line once turned round.
  const int wantDy = protocol == SerialProtocol::MouseSystems && dy == -128 ? 0 : dy;
  std::optional<serial::SerialReport> last;
  for (std::uint8_t byte : packetOf(protocol, dx, wantDy, buttons)) {
    const std::optional<serial::SerialReport> report = serial::decodeSerialByte(decoder, byte);
    check(!last.has_value());
    last = report;
  }
  check(last.has_value());
  check(*last == (serial::SerialReport{buttons, dx, wantDy}));
  return 0;
}
