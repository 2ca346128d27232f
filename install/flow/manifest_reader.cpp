/*
 * Turns INSTALL.INF into the shared `manifest` record. readManifest opens the file in the
 * installer's directory and hands the reader to readManifestFrom, which remembers the section last
 * opened and passes the names below it to storeEntry. That checks a name, files it in the DOS or
 * Windows list and adds its size to the total. The first refused name stops the reading and comes
 * back with its line number, and the program ends with a message. installSettings.sourceDirectory
 * must be filled beforehand, since the manifest and the listed files are looked up there.
 */
#include "install/flow/manifest_reader.h"

#include <array>
#include <string>

#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "platform/ascii.h"
#include "platform/exit_status.h"
#include "platform/machine.h"

namespace install {
namespace {

constexpr int PieceWidth = 80;  // pieces of at most 79 characters
constexpr std::uint32_t SpareBytes = 8000;

struct Header {
  std::string_view text;
  ManifestSection section;
};

constexpr std::array<Header, 6> Headers{{
    {"[windows.com1]", ManifestSection::WindowsCom1},
    {"[windows.com2]", ManifestSection::WindowsCom2},
    {"[windows.ps2]", ManifestSection::WindowsPs2},
    {"[windows.app]", ManifestSection::WindowsApp},
    {"[dos.drv]", ManifestSection::DosDrv},
    {"[dos.app]", ManifestSection::DosApp},
}};

bool isDosSection(ManifestSection section) {
  return section == ManifestSection::DosDrv || section == ManifestSection::DosApp;
}

ManifestName* driverSlot(ManifestSection section) {
  switch (section) {
    case ManifestSection::WindowsCom1:
      return &manifest.windowsDriver[0];
    case ManifestSection::WindowsCom2:
      return &manifest.windowsDriver[1];
    case ManifestSection::WindowsPs2:
      return &manifest.windowsDriver[2];
    case ManifestSection::DosDrv:
      return &manifest.dosDriver;
    case ManifestSection::WindowsApp:
    case ManifestSection::DosApp:
      break;
  }
  return nullptr;
}

// Totals stop at the largest count rather than wrap: a wrapped total would
// let a free-space check pass that must fail.
std::uint32_t addedBytes(std::uint32_t total, std::uint32_t more) {
  constexpr std::uint32_t Most = 0xFFFFFFFFu;
  // Compares with the room left instead of the sum, which could already have wrapped: for a total
  // of 0xFFFFFFF0 and 0x20 more the room is 0x0F, so the result is Most.
  return more > Most - total ? Most : total + more;
}

std::string sourcePath(std::string_view name) {
  std::string path(textOf(installSettings.sourceDirectory));
  path += '\\';
  path += name;
  return path;
}

// Stores one entry, or tells why it can't be.
std::optional<ManifestProblem> storeEntry(ManifestSection section, std::string_view name) {
  // The refusals come before the first write, so a refused entry changes nothing. Their order
  // decides which problem is told: "A:\MY FILE" is reported as no bare name, though it holds a
  // blank too.
  if (!isBareFileName(name)) return ManifestProblem::NotBareName;
  if (!isPlainFileName(name)) return ManifestProblem::NotPlainName;
  if (name.size() > ManifestNameLength) return ManifestProblem::NameTooLong;
  const bool dos = isDosSection(section);
  std::uint16_t& count = dos ? manifest.dosFileCount : manifest.windowsFileCount;
  auto& list = dos ? manifest.dosFiles : manifest.windowsFiles;
  if (count >= ManifestListSize) return ManifestProblem::ListFull;

  storeText(list[count], name);
  // A second name in the same driver section replaces the first in the slot, while both stay in
  // the list.
  if (ManifestName* slot = driverSlot(section)) storeText(*slot, name);
  const std::uint32_t size = manifestFileSize(name);
  // One array holds the sizes of both lists: DOS files from index 0, Windows files from
  // ManifestListSize on. bytesNeeded later walks it to round each file up to whole clusters.
  manifest.fileBytes[dos ? count : ManifestListSize + count] = size;
  manifest.totalBytes = addedBytes(manifest.totalBytes, size);
  ++count;
  return std::nullopt;
}

// The digits of `value` at the end of `text`, as std::to_string writes them,
// without its table of digit pairs.
void appendDecimal(std::string& text, int value) {
  if (value < 0) text += '-';
  auto magnitude = static_cast<unsigned>(value);
  // Negated as unsigned, so the lowest int works too: -5 becomes 4294967291, and 0 minus that
  // wraps to 5.
  if (value < 0) magnitude = 0u - magnitude;
  std::array<char, 10> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) text += digits[--count];
}

}  // namespace

std::string_view cutAtLineEnd(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    // Unsigned, because where char is signed a byte from 0x80 up would be negative and cut the
    // name.
    const auto byte = static_cast<unsigned char>(piece[i]);
    if (byte < 0x20 || byte == 0x7F) return piece.substr(0, i);
  }
  return piece;
}

bool isPlainFileName(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::optional<ManifestSection> sectionOfHeader(std::string_view piece) {
  for (const Header& header : Headers) {
    if (piece == header.text) return header.section;
  }
  return std::nullopt;
}

bool isBareFileName(std::string_view name) {
  if (name == "." || name == "..") return false;
  return name.find_first_of("\\/:*?") == std::string_view::npos;
}

std::uint32_t manifestFileSize(std::string_view name) {
  const std::optional<platform::FoundFile> found =
      platform::dosServices().findFirstNormalFile(sourcePath(name));
  // A listed file that is not found is no refusal: it stays listed and adds nothing to the total.
  return found ? found->sizeBytes : 0;
}

platform::ErrorOr<void, ManifestRefusal> readManifestFrom(platform::TextReader& input) {
  manifest = Manifest{};
  std::optional<ManifestSection> section;
  std::string piece;
  int line = 1;
  while (input.readLine(piece, PieceWidth)) {
    // Kept from before the increment, so a refusal names the line the piece belongs to. A line of
    // 100 characters, newline included, arrives as pieces of 79 and 21; the count rises only at
    // the piece with the newline, so both carry the same number.
    const int pieceLine = line;
    if (!piece.empty() && piece.back() == '\n') ++line;
    std::string text(cutAtLineEnd(piece));
    // Headers are compared before the upper-casing below, since their texts are in lower case and
    // must match exactly.
    if (const std::optional<ManifestSection> header = sectionOfHeader(text)) {
      section = header;
      continue;
    }
    platform::makeUpperAscii(text);
    if (text.size() < 2 || text.front() == ';' || !section) continue;
    if (const std::optional<ManifestProblem> problem = storeEntry(*section, text))
      return ManifestRefusal{*problem, pieceLine};
  }
  manifest.totalBytes = addedBytes(manifest.totalBytes, SpareBytes);
  return {};
}

std::string refusalMessage(const ManifestRefusal& refusal) {
  std::string message = "INSTALL.INF line ";
  appendDecimal(message, refusal.line);
  message += ": ";
  switch (refusal.problem) {
    case ManifestProblem::ListFull:
      message += "more than 10 files for DOS or for Windows.";
      break;
    case ManifestProblem::NameTooLong:
      message += "a file name longer than 14 characters.";
      break;
    case ManifestProblem::NotBareName:
      message += "a file outside the installer's directory.";
      break;
    case ManifestProblem::NotPlainName:
      message += "a file name with a blank or a control character.";
      break;
  }
  // Its own line: with the line number the whole would not fit 80 columns.
  message += "\nRun INSTALL from original disk.\n";
  return message;
}

void readManifest() {
  platform::DosServices& dos = platform::dosServices();
  manifest = Manifest{};
  platform::ErrorOr<std::unique_ptr<platform::TextReader>> opened =
      dos.openTextForReading(sourcePath("INSTALL.INF"));
  // Nothing after this block may run on a failed open, as `opened` then holds no reader: both ways
  // out rely on exitProgram not returning.
  if (!opened) {
    const platform::DosError code = opened.error().code();
    if (code == platform::DosError::FileNotFound || code == platform::DosError::PathNotFound) {
      dos.writeStandardOutput(MissingManifestLine);
      dos.exitProgram(platform::ExitSuccess);
    }
    // A manifest that is there but could not be opened (no handle free, an
    // I/O error) is no missing one: that failure is told as it is.
    std::string message = "INSTALL.INF could not be opened: ";
    message += platform::dosErrorWords(code);
    message += ".\n";
    dos.writeStandardOutput(message);
    dos.exitProgram(platform::ExitFailed);
  }
  std::unique_ptr<platform::TextReader> input = std::move(opened).value();
  dos.writeStandardOutput(ReadingManifestLine);
  const platform::ErrorOr<void, ManifestRefusal> read = readManifestFrom(*input);
  // Closed before a refusal is told, because exitProgram need not unwind this function and run the
  // reader's destructor.
  input.reset();
  if (!read) {
    dos.writeStandardOutput(refusalMessage(read.error()));
    dos.exitProgram(platform::ExitRefused);
  }
}

}  // namespace install
