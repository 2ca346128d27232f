#include "platform/error_or.h"

namespace platform {

Error::Error(DosError code, std::string_view path) : code_(code) {
  length_ = static_cast<std::uint8_t>(std::min(path.size(), MostPathBytes));
  std::copy_n(path.data(), length_, path_.begin());
}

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
  return "DOS error";
}

}  // namespace platform
