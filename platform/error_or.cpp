/*
 * Keeps the path of the latest failure in one static slot, which each Error built with a path
 * overwrites and latestErrorPath() shows as a view, and turns DOS codes into words.
 */
#include "platform/error_or.h"

namespace platform {

namespace {

// One slot for the whole program: bounded, and never copied.
struct LatestPath {
  std::uint8_t length = 0;
  std::array<char, Error::MostPathBytes> text{};
};
constinit LatestPath latestPath;

}  // namespace

// The length is cut first, since the copy goes by it: of a 100-byte path the first 79 are kept,
// with no terminator.
Error::Error(DosError code, std::string_view path) : code_(code) {
  latestPath.length = static_cast<std::uint8_t>(std::min(path.size(), MostPathBytes));
  std::copy_n(path.data(), latestPath.length, latestPath.text.begin());
}

// The view points into the slot: copy the text before another Error with a path is made.
std::string_view latestErrorPath() { return {latestPath.text.data(), latestPath.length}; }

std::string_view dosErrorWords(DosError code) {
  switch (code) {
    case DosError::None:
      return {};
    case DosError::FileNotFound:
      return "file not found";
    case DosError::PathNotFound:
      return "path not found";
    case DosError::TooManyOpenFiles:
      return "too many open files";
    case DosError::AccessDenied:
      return "access denied";
    case DosError::InvalidDrive:
      return "invalid drive";
    case DosError::NoMoreFiles:
      return "no more files";
    case DosError::WriteFault:
      return "write fault";
    case DosError::ReadFault:
      return "read fault";
    case DosError::GeneralFailure:
      return "general failure";
    case DosError::DiskFull:
      return "disk full";
    case DosError::FileExists:
      return "file exists";
  }
  // Reached by a code with no case above, such as 32 or DoneMark.
  return "DOS error";
}

}  // namespace platform
