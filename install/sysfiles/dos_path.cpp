#include "install/sysfiles/dos_path.h"

namespace install {

std::string joinedPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += '\\';
  path += name;
  return path;
}

}  // namespace install
