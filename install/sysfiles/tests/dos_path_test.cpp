/*
 * Checks that joinedPath puts one backslash between directory and name and keeps their letter
 * case.
 */
#include "install/sysfiles/dos_path.h"

#include <gtest/gtest.h>

namespace install {
namespace {

TEST(DosPath, JoinsDirectoryAndName) {
  EXPECT_EQ(joinedPath("C:\\TALVORN", "MOUSE.COM"), "C:\\TALVORN\\MOUSE.COM");
  EXPECT_EQ(joinedPath("C:\\WINDOWS\\system", "TALV.DRV"), "C:\\WINDOWS\\system\\TALV.DRV");
}

}  // namespace
}  // namespace install
