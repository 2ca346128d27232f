#include "install/flow/installer_start.h"

#include "install/flow/manifest_reader.h"
#include "install/records/install_settings.h"
#include "install/records/text.h"
#include "platform/exit_status.h"
#include "platform/machine.h"

namespace install {
namespace {

constexpr std::string_view WinCom = "WIN.COM";

std::string joinedCandidate(std::string_view directory, bool needsBackslash) {
  std::string candidate(directory);
  if (needsBackslash) candidate += '\\';
  candidate += WinCom;
  return candidate;
}

}  // namespace

std::string_view directoryOfPath(std::string_view path) {
  for (std::size_t i = path.size(); i-- > 1;) {
    if (path[i] == '\\') return path.substr(0, i);
  }
  return {};
}

std::string findWinCom() {
  platform::DosServices& dos = platform::dosServices();
  const std::string current = dos.currentDirectory();
  const bool root = !current.empty() && current.back() == '\\';
  std::string candidate = joinedCandidate(current, !root);
  if (dos.isRegularFile(candidate)) return candidate;

  const std::optional<std::string> searchPath = dos.environmentVariable("PATH");
  if (!searchPath) return {};
  std::string_view rest = *searchPath;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (entry.empty()) continue;
    const char last = entry.back();
    candidate = joinedCandidate(entry, last != '\\' && last != '/' && last != ':');
    if (dos.isRegularFile(candidate)) return candidate;
  }
  return {};
}

void startInstaller() {
  platform::DosServices& dos = platform::dosServices();
  const std::string programPath = dos.programPath();
  // A directory that does not fit would cut the manifest's and every copy's
  // source path, so the installer refuses to run from there.
  if (!storeText(installSettings.sourceDirectory, directoryOfPath(programPath))) {
    dos.writeStandardOutput(LongSourceLine);
    dos.exitProgram(platform::ExitRefused);
  }

  // A Windows directory too long for the field falls back to the default; the
  // user can correct it in the Windows directory dialog.
  const std::string winCom = findWinCom();
  if (winCom.empty() || !storeText(installSettings.windowsDirectory, directoryOfPath(winCom))) {
    storeText(installSettings.windowsDirectory, DefaultWindowsDirectory);
  }

  readManifest();
}

}  // namespace install
