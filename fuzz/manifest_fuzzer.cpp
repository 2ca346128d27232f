// A whole INSTALL.INF, as a damaged or hostile disk could hold it, through the
// manifest reader on a scratch drive A. A refused manifest is one outcome among
// others; beyond the sanitizers the target checks the outcome and the record
// against the rules worked out straight from the bytes, and that an accepted
// manifest fits its record: counts within the lists, every name a terminated
// upper-case bare name of 2 to 14 characters taken in file order from the
// input, unused slots empty, driver names that are entries of their own lists.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_dos.h"
#include "install/flow/manifest_reader.h"
#include "install/records/install_settings.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "platform/ascii.h"
#include "platform/fake/results.h"
#include "platform/machine.h"

namespace {

using install::ManifestName;

void check(bool condition) {
  if (!condition) std::abort();
}

// Files on the disk beside the manifest, so that sizes are added up.
constexpr std::uint32_t DriverBytes = 5000;
constexpr std::uint32_t ToolBytes = 1999;

void putFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(static_cast<bool>(out));
}

void prepareDisk(const fuzz::ScratchDos& scratch) {
  static bool done = false;
  if (done) return;
  putFile(scratch.driveA / "TALVMOUS.COM", std::string(DriverBytes, 'M'));
  putFile(scratch.driveA / "MTEST.EXE", std::string(ToolBytes, 'T'));
  done = true;
}

bool isEmpty(const ManifestName& slot) {
  return std::all_of(slot.begin(), slot.end(), [](char c) { return c == '\0'; });
}

void checkName(const ManifestName& slot) {
  check(slot.back() == '\0');
  const std::string_view name = install::textOf(slot);
  check(name.size() >= 2 && name.size() <= static_cast<std::size_t>(install::ManifestNameLength));
  for (std::size_t i = name.size(); i < slot.size(); ++i) check(slot[i] == '\0');
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte >= 0x20 && byte != 0x7F);
    check(!(c >= 'a' && c <= 'z'));
  }
  check(name.front() != ';');
  check(install::isBareFileName(name));
}

// A list's names are pieces of the input, upper-cased, in file order.
void checkList(const std::array<ManifestName, install::ManifestListSize>& list, std::uint16_t count,
               std::string_view input) {
  check(count <= install::ManifestListSize);
  std::size_t from = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i >= count) {
      check(isEmpty(list[i]));
      continue;
    }
    checkName(list[i]);
    const std::size_t at = input.find(install::textOf(list[i]), from);
    check(at != std::string_view::npos);
    from = at + 1;
  }
}

// The manifest as the rules give it, worked out straight from the bytes: the
// text up to Ctrl-Z with CR LF as LF, cut into pieces of at most 79 characters
// that end after a line end, each cut at its first control character.
struct Model {
  std::vector<std::string> dos, windows;
  std::array<std::string, 3> windowsDriver;
  std::string dosDriver;
  std::vector<install::ManifestProblem> problems;  // none: accepted
  int line = 0;  // of the refused entry, counting line ends before it
};

Model modelOf(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  Model model;
  int section = -1;  // the index of its header below
  constexpr std::array<std::string_view, 6> headers = {"[windows.com1]", "[windows.com2]",
                                                       "[windows.ps2]",  "[windows.app]",
                                                       "[dos.drv]",      "[dos.app]"};
  std::size_t at = 0;
  int lineEnds = 0;
  while (at < text.size()) {
    std::size_t length = 0;
    while (at + length < text.size() && length < 79) {
      if (text[at + length++] == '\n') break;
    }
    const int line = lineEnds + 1;
    if (text[at + length - 1] == '\n') ++lineEnds;
    // The first control character ends the entry: the line end, a tab (a
    // comment follows it), a NUL, ...
    std::string piece(std::string_view(text).substr(at, length));
    piece = piece.substr(
        0, static_cast<std::size_t>(std::find_if(piece.begin(), piece.end(),
                                                 [](char c) {
                                                   const auto byte = static_cast<unsigned char>(c);
                                                   return byte < 0x20 || byte == 0x7F;
                                                 }) -
                                    piece.begin()));
    at += length;
    const auto header = std::find(headers.begin(), headers.end(), piece);
    if (header != headers.end()) {
      section = static_cast<int>(header - headers.begin());
      continue;
    }
    piece = platform::upperAscii(piece);
    if (piece.size() < 2 || piece.front() == ';' || section < 0) continue;
    // The first entry that breaks a rule refuses the manifest; when it breaks
    // several, the reader may name any of them.
    std::vector<std::string>& list = section >= 4 ? model.dos : model.windows;
    if (piece.size() > static_cast<std::size_t>(install::ManifestNameLength)) {
      model.problems.push_back(install::ManifestProblem::NameTooLong);
    }
    if (!install::isBareFileName(piece))
      model.problems.push_back(install::ManifestProblem::NotBareName);
    if (std::any_of(piece.begin(), piece.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
      model.problems.push_back(install::ManifestProblem::NotPlainName);
    }
    if (list.size() >= static_cast<std::size_t>(install::ManifestListSize)) {
      model.problems.push_back(install::ManifestProblem::ListFull);
    }
    if (!model.problems.empty()) {
      model.line = line;
      return model;
    }
    list.push_back(piece);
    if (section < 3) model.windowsDriver[static_cast<std::size_t>(section)] = piece;
    if (section == 4) model.dosDriver = piece;
  }
  return model;
}

void checkAgainstModel(const install::Manifest& m, const Model& model) {
  check(m.dosFileCount == model.dos.size());
  for (std::size_t i = 0; i < model.dos.size(); ++i)
    check(install::textOf(m.dosFiles[i]) == model.dos[i]);
  check(m.windowsFileCount == model.windows.size());
  for (std::size_t i = 0; i < model.windows.size(); ++i) {
    check(install::textOf(m.windowsFiles[i]) == model.windows[i]);
  }
  check(install::textOf(m.dosDriver) == model.dosDriver);
  for (std::size_t i = 0; i < 3; ++i)
    check(install::textOf(m.windowsDriver[i]) == model.windowsDriver[i]);
}

bool listHolds(const std::array<ManifestName, install::ManifestListSize>& list, std::uint16_t count,
               const ManifestName& name) {
  return std::find(list.begin(), list.begin() + count, name) != list.begin() + count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchDos& scratch = fuzz::scratchDos();
  prepareDisk(scratch);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  putFile(scratch.driveA / "INSTALL.INF", bytes);

  platform::Machine machine{};
  machine.dos = &scratch.dos();
  const platform::MachineBinding binding(machine);
  install::installSettings = install::InstallSettings{};
  install::storeText(install::installSettings.sourceDirectory, "A:");

  std::unique_ptr<platform::TextReader> reader =
      platform::fake::streamOrNull(scratch.dos().openTextForReading("A:\\INSTALL.INF"));
  check(reader != nullptr);
  const auto read = install::readManifestFrom(*reader);
  const Model model = modelOf(bytes);
  check(read.hasValue() == model.problems.empty());
  if (!read) {
    const install::ManifestRefusal& refusal = read.error();
    check(std::find(model.problems.begin(), model.problems.end(), refusal.problem) !=
          model.problems.end());
    check(refusal.line == model.line);
    check(refusal.line >= 1);
    check(static_cast<std::size_t>(refusal.line) <= size + 1);
    check(!install::refusalMessage(refusal).empty());
    return 0;
  }

  const install::Manifest& m = install::manifest;
  checkAgainstModel(m, model);
  const std::string folded = platform::upperAscii(bytes);
  checkList(m.dosFiles, m.dosFileCount, folded);
  checkList(m.windowsFiles, m.windowsFileCount, folded);
  if (!isEmpty(m.dosDriver)) check(listHolds(m.dosFiles, m.dosFileCount, m.dosDriver));
  for (const ManifestName& driver : m.windowsDriver) {
    if (!isEmpty(driver)) check(listHolds(m.windowsFiles, m.windowsFileCount, driver));
  }
  // Each entry adds at most the largest file on the disk.
  const std::uint64_t largest = std::max<std::uint64_t>({DriverBytes, ToolBytes, size});
  check(m.totalBytes >= 8000);
  check(m.totalBytes <= 8000 + (m.dosFileCount + m.windowsFileCount) * largest);
  return 0;
}
