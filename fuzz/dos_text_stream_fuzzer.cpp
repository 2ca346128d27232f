// Bytes on a host file through the host DOS's text streams, which every reader
// of INSTALL.INF and of the system files goes through. Reading: pieces of at
// most width-1 characters, a line end only at a piece's end, and all pieces
// together the file up to its Ctrl-Z with each CR LF as one line end. Writing
// the text read and reading it back gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/scratch_dos.h"
#include "platform/fake/results.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string asRead(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

std::string readAll(platform::DosServices& dos, const char* path, int width) {
  std::unique_ptr<platform::TextReader> reader =
      platform::fake::streamOrNull(dos.openTextForReading(path));
  check(reader != nullptr);
  std::string text, piece;
  while (reader->readLine(piece, width)) {
    check(!piece.empty());
    check(piece.size() <= static_cast<std::size_t>(width - 1));
    const std::size_t end = piece.find('\n');
    check(end == std::string::npos || end == piece.size() - 1);
    text += piece;
  }
  check(piece.empty());
  check(!reader->readLine(piece, width));  // the end lasts
  return text;
}

}  // namespace

// Byte 0: the line width (2 to 257). The rest: the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int width = 2 + data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::ScratchDos& scratch = fuzz::scratchDos();
  {
    std::ofstream out(scratch.driveC / "STREAM.TXT", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out));
  }
  platform::DosServices& dos = scratch.dos();
  const std::string text = readAll(dos, "C:\\STREAM.TXT", width);
  check(text == asRead(bytes));

  // Written back, every line end as CR LF; read again, the same text (a CR of
  // the text never meets the LF of a line end: the end's own CR comes first).
  {
    (void)dos.deleteFile("C:\\STREAM.NEW");  // the last input's
    std::unique_ptr<platform::TextWriter> writer =
        platform::fake::streamOrNull(dos.createTextFile("C:\\STREAM.NEW"));
    check(writer != nullptr);
    check(writer->write(text).hasValue());
    check(writer->close().hasValue());
  }
  check(readAll(dos, "C:\\STREAM.NEW", width) == text);
  return 0;
}
