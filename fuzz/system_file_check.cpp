/*
 * Runs one system-file rewrite against real files on the scratch drive and aborts when the outcome
 * differs from what the target expects. chooseSettings fills the global settings and manifest and
 * has to come first, since the expect callbacks read them. runSystemFileCase then puts the old
 * file in place, gets the expectation, runs the rewrite and compares the files through the host
 * file system.
 */
#include "fuzz/system_file_check.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "fuzz/scratch_dos.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "platform/fake/results.h"
#include "platform/machine.h"

namespace fuzz {
namespace {

std::optional<std::string> readHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeHostFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(static_cast<bool>(out));
}

// The old file's whole lines, read through the same DOS text stream the
// rewrite reads it with, but wide enough that no line is cut.
Lines wholeLines(platform::DosServices& dos, const std::string& dosPath, std::size_t bytes) {
  Lines lines;
  std::unique_ptr<platform::TextReader> reader =
      platform::fake::streamOrNull(dos.openTextForReading(dosPath));
  check(reader != nullptr);
  std::string piece;
  // A piece holds at most width - 1 characters, so a file of 10 bytes gets width 12 and pieces of
  // up to 11: no line can be split.
  while (reader->readLine(piece, static_cast<int>(bytes + 2))) {
    if (!piece.empty() && piece.back() == '\n') piece.pop_back();
    lines.push_back(piece);
  }
  return lines;
}

// The result's lines: CR LF ends a line; a last line may lack it.
Lines resultLines(std::string_view text) {
  Lines lines;
  // Only the pair CR LF splits; a lone CR or LF stays in its line. "a\r\nb" gives a and b, while
  // "a\r\n" gives just a, with no empty line after it.
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace

void check(bool condition) {
  if (!condition) std::abort();
}

void chooseSettings(std::uint8_t choice) {
  using namespace install;
  installSettings = InstallSettings{};
  storeText(installSettings.windowsDirectory, "C:\\WINDOWS");
  storeText(installSettings.sourceDirectory, "A:");
  // Gives 1 to 3. The same byte also decides the driver name below: 0x10 is 16 and 16 % 3 is 1, so
  // it means port 2 without a DOS driver.
  installSettings.port = static_cast<PortChoice>(1 + choice % 3);
  const char digit[2] = {static_cast<char>('0' + installSettings.port), '\0'};
  storeText(installSettings.portDigit, digit);
  storeText(installSettings.portParameter,
            installSettings.port == PortPs2 ? "" : std::string(" /") + digit[0]);
  installSettings.forWindows = 1;

  manifest = Manifest{};
  // Without a DOS driver name the boot file must keep every other line.
  if ((choice & 0x10) == 0) storeText(manifest.dosDriver, "TALVMOUS.COM");
  storeText(manifest.windowsDriver[0], "TALVSER1.DRV");
  storeText(manifest.windowsDriver[1], "TALVSER2.DRV");
  storeText(manifest.windowsDriver[2], "TALVPS2.DRV");
}

void runSystemFileCase(const SystemFileCase& c, std::string_view oldBytes) {
  ScratchDos& scratch = scratchDos();
  const std::filesystem::path file = scratch.driveC / c.hostPath;
  const std::filesystem::path backup = scratch.driveC / c.backupHostPath;
  const std::filesystem::path newText = scratch.driveC / c.newHostPath;
  // The scratch drive outlives each input, so a backup left by an earlier one could pass for this
  // rewrite's.
  std::filesystem::remove(backup);
  std::filesystem::remove(newText);
  writeHostFile(file, oldBytes);

  platform::Machine machine{};
  machine.dos = &scratch.dos();
  const platform::MachineBinding binding(machine);

  // Must come before the rewrite, which changes the file these lines are read from.
  const Expectation expected = c.expect(wholeLines(scratch.dos(), c.dosPath, oldBytes.size()));
  c.rewrite();

  const std::optional<std::string> result = readHostFile(file);
  check(result.has_value());
  std::vector<int> seen(expected.added.size(), 0);
  std::size_t nextKept = 0;
  for (const std::string& line : resultLines(*result)) {
    bool added = false;
    // New lines are matched first, so an old line with the same text would be counted here; the
    // expectations must not list such a line as kept.
    for (std::size_t i = 0; i < expected.added.size(); ++i) {
      if (line == expected.added[i].text) {
        ++seen[i];
        added = true;
        break;
      }
    }
    if (added) continue;
    // Not a new line: it must be the next old line that stays, unchanged.
    check(nextKept < expected.kept.size());
    check(line == expected.kept[nextKept]);
    ++nextKept;
  }
  check(nextKept == expected.kept.size());
  for (std::size_t i = 0; i < expected.added.size(); ++i) {
    check(seen[i] == expected.added[i].times);
  }
  // A missing backup reads as nullopt, which differs from an empty string, so even an empty old
  // file must get one.
  check(readHostFile(backup) == std::optional<std::string>(oldBytes));
  check(!std::filesystem::exists(newText));
}

}  // namespace fuzz
