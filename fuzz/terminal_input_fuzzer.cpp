// Terminal input bytes, as a hostile or broken terminal (or a paste) could send
// them, through the key decoder. Beyond the sanitizers it checks that the
// decoder is a stream decoder: however the bytes are split into reads, the
// keys and mouse reports are the same, and every report lies on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/host/terminal/key_decoder.h"

namespace {

using platform::host::terminal::DecodedInput;
using platform::host::terminal::KeyDecoder;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkReports(const std::vector<DecodedInput>& inputs) {
  for (const DecodedInput& input : inputs) {
    if (input.kind != DecodedInput::Kind::Mouse) continue;
    check(input.mouse.buttons <= 7);
    check(input.mouse.column >= 0 && input.mouse.column < 80);
    check(input.mouse.row >= 0 && input.mouse.row < 25);
  }
}

}  // namespace

// The first byte seeds the read sizes; the rest is the terminal's output.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned seed = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<DecodedInput> whole = platform::host::terminal::decodeAll(bytes);
  checkReports(whole);

  KeyDecoder decoder;
  std::vector<DecodedInput> pieces;
  std::size_t at = 0;
  while (at < bytes.size()) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = 1 + (seed >> 16) % 7;
    decoder.feed(bytes.substr(at, length), pieces);
    at += length;
  }
  decoder.timeout(pieces);
  check(!decoder.pending());
  check(decoder.heldButtons() <= 7);
  check(pieces == whole);
  return 0;
}
