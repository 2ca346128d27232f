// DOS path texts: joining a directory and a name, and the error that names a
// file a step could not install. Pure. (Whether two paths name one file is the
// DOS services' file identity.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_or.h"

namespace install {

// A path held in place, for the names the installer builds from its records
// (a directory of at most 38 characters with its SYSTEM directory, a name of
// at most 14, or their temporaries): no allocation, and one copy of the
// joining code. DOS takes at most 79 characters; a text beyond that is cut,
// which no path built from the records reaches.
class PathText {
 public:
  static constexpr std::size_t MostBytes = 79;

  PathText() = default;
  // `directory`, "\", `name`.
  PathText(std::string_view directory, std::string_view name);
  void append(std::string_view text);
  void append(char c) { append(std::string_view(&c, 1)); }
  std::string_view view() const { return {text_.data(), length_}; }
  operator std::string_view() const { return view(); }
  friend bool operator==(const PathText& path, std::string_view text) {
    return path.view() == text;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, MostBytes> text_;
};

// `directory` (no trailing backslash), "\", `name`.
PathText joinedPath(std::string_view directory, std::string_view name);

// A step's failure: `path` is the file it could not install, `code` why, as
// DOS said it (None where no DOS call failed: a journal full, a rule of ours).
inline platform::Error notInstalledError(std::string_view path,
                                         platform::DosError code = platform::DosError::None) {
  return platform::Error(code, path);
}

// The same failure, with the code of the DOS call that made the step fail.
inline platform::Error notInstalledError(std::string_view path, const platform::Error& cause) {
  return platform::Error(cause.code(), path);
}

// Whether an open's error means that no file stands under the name (nor its
// directory), rather than that one could not be opened.
inline bool isAbsence(const platform::Error& error) {
  return error.code() == platform::DosError::FileNotFound ||
         error.code() == platform::DosError::PathNotFound;
}

}  // namespace install
