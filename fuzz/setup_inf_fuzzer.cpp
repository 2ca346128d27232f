// Old SETUP.INF bytes through the pointing-device list rewrite, on a scratch
// drive C. The first byte picks the port (which must not matter).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/system_file_check.h"
#include "install/records/manifest.h"
#include "install/records/text.h"
#include "install/sysfiles/windows_files.h"

namespace {

bool contains(std::string_view line, std::string_view part) {
  return line.find(part) != std::string_view::npos;
}

bool marked(std::string_view line) {
  return contains(line, "TALVORN install on COM") || contains(line, "TALVORN install on PS2 Port");
}

// Each header takes the entries after the comment lines right under it; the
// first other line after them is taken as it is (kept unless it is an old
// entry) and opens no second list, even when it is a header itself.
fuzz::Expectation expectSetupInf(const fuzz::Lines& old) {
  fuzz::Expectation e;
  int lists = 0;
  for (std::size_t i = 0; i < old.size(); ++i) {
    const std::string& line = old[i];
    if (!marked(line) || line.starts_with(';')) e.kept.push_back(line);
    if (!contains(line, "[pointing.device]")) continue;
    while (i + 1 < old.size() && old[i + 1].starts_with(';')) e.kept.push_back(old[++i]);
    ++lists;
    if (i + 1 < old.size()) {
      ++i;
      if (!marked(old[i])) e.kept.push_back(old[i]);
    }
  }
  const struct {
    const char* key;
    int slot;
    const char* description;
  } entries[] = {{"TALVDEV1", 0, "TALVORN install on COM1"},
                 {"TALVDEV2", 1, "TALVORN install on COM2"},
                 {"TALVDEVP", 2, "TALVORN install on PS2 Port"}};
  for (const auto& entry : entries) {
    e.added.push_back(
        {std::string(entry.key) +
             " = 1:" + std::string(install::textOf(install::manifest.windowsDriver[entry.slot])) +
             ",  \"" + entry.description + "\",    x:*vmd",
         lists});
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::chooseSettings(data[0]);
  const fuzz::SystemFileCase c{"C:\\WINDOWS\\SYSTEM\\SETUP.INF",
                               "WINDOWS/SYSTEM/SETUP.INF",
                               "WINDOWS/SYSTEM/SETUP.BAK",
                               "WINDOWS/SYSTEM/SETUP.NEW",
                               expectSetupInf,
                               install::rewriteSetupInf};
  fuzz::runSystemFileCase(c, {reinterpret_cast<const char*>(data + 1), size - 1});
  return 0;
}
