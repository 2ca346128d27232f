// A serial line's bytes, noise and cut-short packets included, through the
// driver core's decoder and its position. Beyond the sanitizers it checks
// that the position never leaves the virtual screen, the buttons stay the three
// the driver knows, and that after any noise and a quiet line a well-formed
// packet is decoded exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "driver/core/mouse_functions.h"
#include "driver/core/packet_decoder.h"

namespace {

namespace core = driver::core;
using core::Protocol;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkPosition(core::DriverState& state) {
  core::Registers r;
  r.ax = core::StateFunction;
  core::callMouseFunction(state, r);
  check(r.bx <= 7);
  check(r.cx <= 632 && r.cx % 8 == 0);
  check(r.dx <= 192 && r.dx % 8 == 0);
}

// A packet built from its meaning, in the protocol's own layout.
std::vector<std::uint8_t> packetOf(Protocol protocol, int dx, int dy, std::uint16_t buttons) {
  const bool left = (buttons & 1) != 0, right = (buttons & 2) != 0, middle = (buttons & 4) != 0;
  if (protocol == Protocol::Microsoft) {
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
  const Protocol protocol = (data[0] & 1) != 0 ? Protocol::MouseSystems : Protocol::Microsoft;
  const unsigned quietEvery = (data[0] >> 1) % 16;
  const std::uint8_t* probe = data + size - 4;

  core::PacketDecoder decoder;
  decoder.protocol = protocol;
  core::DriverState position;
  core::startDriver(position, core::DriverIdentity{}, 3);
  checkPosition(position);
  for (std::size_t i = 1; i + 4 < size; ++i) {
    if (quietEvery != 0 && i % quietEvery == 0) core::dropPartialPacket(decoder);
    if (core::Report report; core::decodeSerialByte(decoder, data[i], report)) {
      check(report.buttons <= 7);
      check(report.dx >= -256 && report.dx <= 254);
      check(report.dy >= -256 && report.dy <= 256);
      core::applyReport(position, report);
      checkPosition(position);
    }
  }

  // Quiet line, then a packet; the two-button protocol must not need the quiet.
  if (protocol == Protocol::MouseSystems || (probe[3] & 1) != 0) {
    core::dropPartialPacket(decoder);
  }
  check(protocol == Protocol::Microsoft || !core::partialPacket(decoder));
  const int dx = static_cast<std::int8_t>(probe[0]);
  const int dy = static_cast<std::int8_t>(probe[1]);
  const std::uint16_t middleKept = decoder.buttons & 4;
  const auto buttons = static_cast<std::uint16_t>(
      protocol == Protocol::Microsoft ? (probe[2] & 3) | middleKept : probe[2] & 7);
  // -128 up does not fit the three-button line once turned round.
  const int wantDy = protocol == Protocol::MouseSystems && dy == -128 ? 0 : dy;
  std::optional<core::Report> last;
  for (std::uint8_t byte : packetOf(protocol, dx, wantDy, buttons)) {
    check(!last.has_value());
    if (core::Report report; core::decodeSerialByte(decoder, byte, report)) last = report;
  }
  check(last.has_value());
  check(*last == (core::Report{buttons, dx, wantDy}));
  return 0;
}
