/*
 * Brings names and paths into the upper-case 8.3 form of DOS and compares names with wildcard
 * patterns. parseDosPath splits a path and passes each real step through dosNameOf, which refuses
 * or shortens it; dosPathText joins the steps again. matchesDosPattern compares exactly, so both
 * its names should have been through dosNameOf first.
 */
#include "platform/host/dos/dos_names.h"

#include <array>

#include "platform/ascii.h"

namespace platform::host {
namespace {

constexpr std::string_view NameSymbols = "!#$%&'()-@^_`{}~";
constexpr std::size_t BaseLength = 8;
constexpr std::size_t ExtensionLength = 3;

bool isNameOrWildcard(char c, bool pattern) {
  return isDosNameCharacter(c) || (pattern && (c == '?' || c == '*'));
}

// The 11-character form DOS compares in: base padded to 8, extension to 3, a
// '*' filling the rest of its field with '?'.
std::array<char, 11> fieldsOf(std::string_view name) {
  std::array<char, 11> out{};
  out.fill(' ');
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  auto fill = [&out](std::string_view part, std::size_t from, std::size_t length) {
    for (std::size_t i = 0; i < length && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < length; ++j) out[from + j] = '?';
        return;
      }
      out[from + i] = part[i];
    }
  };
  fill(base, 0, BaseLength);
  fill(ext, BaseLength, ExtensionLength);
  return out;
}

}  // namespace

bool isDosNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return NameSymbols.find(c) != std::string_view::npos;
}

// Characters are checked before the cut, so a bad one past the eighth place still refuses the
// name. "readme.text" gives "README.TEX", and "A." gives "A".
std::optional<std::string> dosNameOf(std::string_view name, bool pattern) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty()) return std::nullopt;
  if (ext.find('.') != std::string_view::npos) return std::nullopt;
  for (const char c : base) {
    if (!isNameOrWildcard(c, pattern)) return std::nullopt;
  }
  for (const char c : ext) {
    if (!isNameOrWildcard(c, pattern)) return std::nullopt;
  }
  std::string out = upperAscii(base.substr(0, BaseLength));
  if (!ext.empty()) {
    out += '.';
    out += upperAscii(ext.substr(0, ExtensionLength));
  }
  return out;
}

// True if the name fits DOS without being cut; case doesn't matter. "A." is refused because
// dosNameOf would drop its dot.
bool isShortHostName(std::string_view hostName) {
  const std::size_t dot = hostName.find('.');
  const std::string_view base = hostName.substr(0, dot);
  if (base.empty() || base.size() > BaseLength) return false;
  if (dot != std::string_view::npos) {
    const std::string_view ext = hostName.substr(dot + 1);
    if (ext.empty() || ext.size() > ExtensionLength) return false;
  }
  const std::optional<std::string> name = dosNameOf(hostName);
  return name && name->size() == hostName.size();
}

// A '?' also matches the padding, so "A?.TXT" finds "A.TXT". A pattern without an extension wants
// a blank one: "*" doesn't find "A.TXT".
bool matchesDosPattern(std::string_view pattern, std::string_view dosName) {
  const std::array<char, 11> want = fieldsOf(pattern);
  const std::array<char, 11> have = fieldsOf(dosName);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

// With C: current in A, "b\..\c.txt" gives the steps A and C.TXT. A path on another drive starts
// at that drive's root, since currentSteps belongs to the current drive only.
DosPath parseDosPath(std::string_view path, int currentDrive,
                     const std::vector<std::string>& currentSteps, bool lastIsPattern) {
  DosPath out;
  out.drive = currentDrive;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = upperAscii(path[0]);
    if (letter < 'A' || letter > 'Z') {
      out.problem = PathProblem::InvalidDrive;
      return out;
    }
    out.drive = letter - 'A';
    path.remove_prefix(2);
  }
  const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  if (!path.empty() && isSeparator(path.front())) {
    path.remove_prefix(1);
  } else if (out.drive == currentDrive) {
    out.steps = currentSteps;
  }
  // "C:", "\" and an empty path end here, before the loop would take the empty rest for a bad
  // name.
  if (path.empty()) return out;

  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    const bool last = end == path.size();
    if (part == ".") {
      // stays where it is
    } else if (part == "..") {
      // At the root ".." has no effect.
      if (!out.steps.empty()) out.steps.pop_back();
    } else {
      // An empty step ("C:\A\\B", "C:\A\") or "..." is no name.
      std::optional<std::string> name = dosNameOf(part, lastIsPattern && last);
      if (!name) {
        out.problem = PathProblem::BadName;
        return out;
      }
      out.steps.push_back(std::move(*name));
    }
    if (last) break;
    start = end + 1;
  }
  return out;
}

// Drive 0 is A. Drive 2 without steps gives "C:\", and with the steps A and B "C:\A\B", with no
// backslash at the end.
std::string dosPathText(int drive, const std::vector<std::string>& steps) {
  std::string out;
  out += static_cast<char>('A' + drive);
  out += ":\\";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += '\\';
    out += steps[i];
  }
  return out;
}

}  // namespace platform::host
