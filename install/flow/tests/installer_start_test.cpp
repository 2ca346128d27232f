#include "install/flow/installer_start.h"

#include <gtest/gtest.h>

#include <string_view>

namespace install {
namespace {

struct DirectoryCase {
  std::string_view path;
  std::string_view directory;
};

TEST(DirectoryOfPath, CutsJustBeforeTheLastBackslash) {
  const DirectoryCase cases[] = {
      {"A:\\INSTALL.EXE", "A:"},
      {"C:\\DRV\\INSTALL.EXE", "C:\\DRV"},
      {"C:\\WINDOWS\\WIN.COM", "C:\\WINDOWS"},
      {"C:\\WIN.COM", "C:"},
      {"INSTALL.EXE", ""},
      {"\\INSTALL.EXE", ""},  // index 0 is never looked at
      {"\\\\INSTALL.EXE", "\\"},
      {"C:\\A\\B\\", "C:\\A\\B"},
      {"C:WIN.COM", ""},
      {"", ""},
  };
  for (const DirectoryCase& c : cases) {
    EXPECT_EQ(directoryOfPath(c.path), c.directory) << "path " << c.path;
  }
}

}  // namespace
}  // namespace install
