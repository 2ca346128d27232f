/*
 * Answers a host program's command line and shapes the text it prints. The request read from the
 * arguments selects the help or the version text, the help naming the directory where the
 * documentation was found, and the answer goes to standard output with its write checked. Apart
 * from that, messages can be broken to a column width counted in characters, not bytes. The
 * functions share no state and can be called in any order.
 */
#include "platform/host/host_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/exit_status.h"

#ifndef DRIVERDISK_VERSION
#define DRIVERDISK_VERSION "0.0"
#endif
// The documentation directory the build was configured for, and the way to it
// from the installed programs' directory (relative, or absolute when the
// directory was given as one).
#ifndef DRIVERDISK_DOC_DIR
#define DRIVERDISK_DOC_DIR "/usr/local/share/doc/driverdisk"
#endif
#ifndef DRIVERDISK_DOC_FROM_PROGRAM
#define DRIVERDISK_DOC_FROM_PROGRAM "../../share/doc/driverdisk"
#endif

namespace platform::host {

// Help wins wherever it stands: it returns at once, while a version request is only noted, so
// "--version --help" still gives Help. Other arguments change nothing.
CommandLineRequest commandLineRequest(int argc, const char* const* argv) {
  CommandLineRequest request = CommandLineRequest::Run;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--help") return CommandLineRequest::Help;
    if (argument == "--version") request = CommandLineRequest::Version;
  }
  return request;
}

std::string usageText(const HostProgram& program, std::string_view documents) {
  std::string text = "Usage: " + std::string(program.name) + " [--help | --version]\n";
  text += program.purpose;
  text +=
      "\n\n"
      "It runs on a DOS PC made of host directories, set up from the environment:\n"
      "  DOS_DRIVE_<L>=DIR      host directory of DOS drive L (A-Z)\n"
      "  DOS_FREE_<L>=BYTES     the most free bytes drive L reports\n"
      "  DOS_CLUSTER_<L>=BYTES  drive L's cluster size (a power of two)\n"
      "  DOS_CWD=PATH           the DOS current directory, e.g. A:\\\n"
      "  DOS_ENV_<NAME>=TEXT    DOS environment variable NAME (PATH, COMSPEC)\n"
      "  DOS_VIDEO=auto|colour|mono\n"
      "  DOS_MOUSE=terminal|none|serial, DOS_MOUSE_DEVICE=PATH,\n"
      "    DOS_MOUSE_PROTOCOL=microsoft|mousesystems, DOS_MOUSE_MODE=N|unsupported\n"
      "  DOS_SPEAKER=on|off\n"
      "  ESCDELAY=MS            how long a lone Esc waits (1-1000, default 25)\n"
      "Keys are the PC's; Ctrl-C is Ctrl-Break.\n"
      "\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "More in driverdisk(1) and README.md (";
  text += documents;
  text += ").\n";
  return text;
}

std::string versionText(const HostProgram& program) {
  // DRIVERDISK_VERSION has to be a string literal, because it is joined to its neighbours at
  // compile time.
  return std::string(program.name) + " (driverdisk) " DRIVERDISK_VERSION "\n";
}

namespace {

// A byte that continues a UTF-8 character (10xxxxxx) starts no column.
bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Appends `line` (no line end in it) broken to `columns` characters a line.
void appendFitted(std::string& out, std::string_view line, std::size_t columns) {
  // Each pass puts out one row and shortens `line` by it, until the rest fits. With 10 columns,
  // "hello world foo" reaches its limit at the "d"; the blank after "hello" was noted, so the rows
  // are "hello" and "world foo".
  while (true) {
    // Where the line's character number `columns` starts, or its end.
    std::size_t at = 0;
    std::size_t characters = 0;
    std::size_t lastBlank = std::string_view::npos;
    while (at < line.size()) {
      // The limit is tested only where a character starts, so a cut never splits a UTF-8 sequence.
      if (!continuesCharacter(line[at])) {
        if (characters == columns) break;
        ++characters;
        // A blank in the first half of the row is passed over, as breaking there would leave the
        // row mostly empty.
        if (line[at] == ' ' && characters > columns / 2) lastBlank = at;
      }
      ++at;
    }
    // A line of exactly `columns` characters also ends here and is not broken.
    if (at == line.size()) {
      out += line;
      return;
    }
    if (lastBlank != std::string_view::npos) {
      out += line.substr(0, lastBlank);
      // The blank itself is dropped; the line end takes its place.
      line.remove_prefix(lastBlank + 1);
    } else {
      out += line.substr(0, at);
      line.remove_prefix(at);
    }
    out += '\n';
  }
}

}  // namespace

// Line ends already in the text are kept, empty lines included, and none is added after a last
// line that lacks one. `columns` must be at least 1: it is a divisor here, and a row of no
// characters would never use up the line.
std::string fitToColumns(std::string_view text, std::size_t columns) {
  std::string out;
  out.reserve(text.size() + text.size() / columns + 1);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t lineEnd = end == std::string_view::npos ? text.size() : end;
    appendFitted(out, text.substr(0, lineEnd), columns);
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string documentDirectory(std::string_view programFile) {
  namespace fs = std::filesystem;
  if (!programFile.empty()) {
    // The join drops the program's directory when the configured way is absolute, so both forms
    // work. The ".." steps are resolved on the text alone: /opt/d/bin/prog with the default way
    // gives /opt/share/doc/driverdisk.
    const fs::path installed =
        (fs::path(programFile).parent_path() / DRIVERDISK_DOC_FROM_PROGRAM).lexically_normal();
    // With an error code passed in, a path that can't be examined counts as not found instead of
    // throwing.
    std::error_code error;
    // A package keeps the README compressed, as Debian does.
    if (fs::is_regular_file(installed / "README.md", error) ||
        fs::is_regular_file(installed / "README.md.gz", error)) {
      return installed.string();
    }
  }
  return DRIVERDISK_DOC_DIR;
}

// Returns 0 only once the text has left the stdio buffer. Without the flush, a full disk would
// show up no earlier than the exit, too late for the status.
int answerOnStandardOutput(const HostProgram& program, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (written) return 0;
  // Taken before another library call can change it.
  const int error = errno;
  // The precision bounds the name, since a string view need not end in a null byte.
  std::fprintf(stderr, "%.*s: write error: %s\n", static_cast<int>(program.name.size()),
               program.name.data(), std::strerror(error));
  return ExitCannotStart;
}

}  // namespace platform::host
