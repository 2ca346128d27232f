// What the three system-file fuzz targets share: a scratch DOS machine with
// drive C on a host folder of its own, the old file put in place, the rewrite
// run, and the check of the result against the old file's whole lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Whole lines of a text as the DOS text stream reads them, line ends removed.
using Lines = std::vector<std::string>;

// A new line the rewrite writes, and how often the old file says it must stand
// in the result.
struct NewLine {
  std::string text;  // without its line end
  int times = 1;
};

struct Expectation {
  Lines kept;                  // the old lines that stay, in order
  std::vector<NewLine> added;  // the new lines
};

struct SystemFileCase {
  std::string dosPath;   // "C:\WINDOWS\SYSTEM.INI"
  std::string hostPath;  // relative to drive C's folder: "WINDOWS/SYSTEM.INI"
  std::string backupHostPath;
  std::string newHostPath;
  // The old file's lines in, what must come out.
  std::function<Expectation(const Lines&)> expect;
  std::function<void()> rewrite;
};

// Puts `oldBytes` in place, runs the rewrite on a clean DOS and aborts unless:
// the result holds exactly the kept old lines, byte for byte and in order, with
// the new lines among them as often as expected and nothing else; the backup
// holds the old bytes; no ".new" file is left.
void runSystemFileCase(const SystemFileCase& c, std::string_view oldBytes);

// The settings every case starts from; `choice` (a fuzzer byte) picks the port
// and whether the manifest names a DOS driver.
void chooseSettings(std::uint8_t choice);

void check(bool condition);

}  // namespace fuzz
