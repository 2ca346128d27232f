// What the host needs to know of a program besides its routine: its name and
// purpose for --help, and whether it can work without a DOS drive. The two
// programs' entries describe themselves with one of these.
#pragma once

#include <string>
#include <string_view>

namespace platform::host {

struct HostProgram {
  std::string_view name;     // as the user starts it: "install"
  std::string_view purpose;  // a sentence or two for --help
  // What to set when no DOS drive is mapped, said after "no DOS drive is
  // mapped; "; empty for a program that needs none.
  std::string_view withoutDrives;
  int (*routine)() = nullptr;
  // Its file name on DOS ("INSTALL.EXE"): its DOS path where the program file
  // lies on no mapped drive is the current directory's and this.
  std::string_view dosFileName = {};
  // A drive the program works on alone (a letter), or none; and what the one
  // line on standard error says while another process holds it, after
  // "NAME: drive L: (HOST DIRECTORY) ".
  char exclusiveDrive = '\0';
  std::string_view driveInUse = {};
};

// What the command line asks for. The DOS programs take no arguments, so
// anything but --help and --version is ignored; --help wins over --version.
enum class CommandLineRequest { Run, Help, Version };
CommandLineRequest commandLineRequest(int argc, const char* const* argv);

// The texts of --help and --version, each ending in a line end; --help names
// `documents`, the directory that holds the README.
std::string usageText(const HostProgram& program, std::string_view documents);
std::string versionText(const HostProgram& program);

// The host's own lines hold what the user gave (host paths, device names), of
// any length: each line of `text` longer than `columns` characters (UTF-8,
// counted by character) is broken into lines that fit, after the last blank
// that leaves a line of at least half the width, else at exactly `columns`
// characters, never inside a character. Line ends stay as they are.
std::string fitToColumns(std::string_view text, std::size_t columns = 80);

// Where the README is for the program file at `programFile`: for an
// installed program, the documentation directory under the prefix it was
// installed to (a tree installed with --prefix P names P), found from the
// program's own place; for one that is not installed (a build tree), the
// directory the build was configured to install it to.
std::string documentDirectory(std::string_view programFile);

// Writes an answer (--help, --version) to standard output: 0, or when it can't
// be written whole (a full disk, a closed pipe) "NAME: write error: REASON" on
// standard error and 2, as a Linux program fails then.
int answerOnStandardOutput(const HostProgram& program, std::string_view text);

}  // namespace platform::host
