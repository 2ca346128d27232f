#include "install/sysfiles/dos_path.h"

#include <algorithm>
#include <vector>

#include "platform/ascii.h"

namespace install {
namespace {

bool hasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The name DOS takes a path component for: the base cut to 8 characters, the
// extension to 3, a trailing dot dropped.
std::string shortName(std::string_view component) {
  const std::size_t dot = component.find('.');
  std::string name(component.substr(0, std::min<std::size_t>(dot, 8)));
  if (dot != std::string_view::npos && dot + 1 < component.size()) {
    name += '.';
    name += component.substr(dot + 1, 3);
  }
  return name;
}

// Applies the components of `rest` to `components`, DOS fashion.
void walk(std::string_view rest, std::vector<std::string>& components) {
  std::size_t at = 0;
  while (at < rest.size()) {
    if (isSeparator(rest[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string component;
    for (char c : rest.substr(at, end - at)) component += platform::upperAscii(c);
    at = end;
    if (component == ".") continue;
    if (component == "..") {
      if (!components.empty()) components.pop_back();  // ".." at the root stays there
      continue;
    }
    components.push_back(shortName(component));
  }
}

}  // namespace

std::string joinedPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += '\\';
  path += name;
  return path;
}

std::string resolvedDosPath(std::string_view path, std::string_view currentDirectory) {
  const bool currentHasDrive = hasDrive(currentDirectory);
  const char currentDrive = currentHasDrive ? platform::upperAscii(currentDirectory[0]) : 'C';
  char drive = currentDrive;
  if (hasDrive(path)) {
    drive = platform::upperAscii(path[0]);
    path.remove_prefix(2);
  }

  std::vector<std::string> components;
  const bool absolute = !path.empty() && isSeparator(path[0]);
  if (!absolute && drive == currentDrive && currentHasDrive) {
    walk(currentDirectory.substr(2), components);
  }
  walk(path, components);

  std::string resolved{drive, ':'};
  if (components.empty()) resolved += '\\';
  for (const std::string& component : components) {
    resolved += '\\';
    resolved += component;
  }
  return resolved;
}

bool sameDosPath(std::string_view first, std::string_view second,
                 std::string_view currentDirectory) {
  return resolvedDosPath(first, currentDirectory) == resolvedDosPath(second, currentDirectory);
}

}  // namespace install
