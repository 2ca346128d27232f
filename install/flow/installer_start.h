// The installer's start-up on the plain console: where it lives, where Windows
// is, and the manifest.
#pragma once

#include <string>
#include <string_view>

namespace install {

inline constexpr std::string_view DefaultWindowsDirectory = "C:\\WINDOWS";
// The start's refusal of a directory too long for the installer's records.
inline constexpr std::string_view LongSourceLine =
    "INSTALL cannot run from a directory with a path longer than 29 characters.\n";

// The program path cut just before its last backslash; a backslash at index 0
// is never looked at, so "\INSTALL.EXE" and "INSTALL.EXE" give "".
std::string_view directoryOfPath(std::string_view path);

// The DOS path of the first WIN.COM: in the current directory, then along the
// DOS "PATH"; empty when there is none.
std::string findWinCom();

// Fills sourceDirectory and windowsDirectory, then reads the manifest. Ends the
// program when the manifest is missing or refused, or when the installer's own
// directory is too long for its slot.
void startInstaller();

}  // namespace install
