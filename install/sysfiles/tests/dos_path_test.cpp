#include "install/sysfiles/dos_path.h"

#include <gtest/gtest.h>

namespace install {
namespace {

struct ResolveCase {
  std::string_view path;
  std::string_view current;
  std::string_view resolved;
};

TEST(DosPath, ResolvesAsDosWould) {
  const ResolveCase cases[] = {
      {"C:\\TALVORN\\MOUSE.COM", "C:\\", "C:\\TALVORN\\MOUSE.COM"},
      {"c:\\talvorn\\mouse.com", "D:\\", "C:\\TALVORN\\MOUSE.COM"},
      {"\\TALVORN\\MOUSE.COM", "C:\\DISK", "C:\\TALVORN\\MOUSE.COM"},  // current drive
      {"\\TALVORN\\MOUSE.COM", "A:\\", "A:\\TALVORN\\MOUSE.COM"},
      {"TALVORN\\MOUSE.COM", "C:\\", "C:\\TALVORN\\MOUSE.COM"},  // relative
      {"MOUSE.COM", "C:\\TALVORN", "C:\\TALVORN\\MOUSE.COM"},
      {"C:MOUSE.COM", "C:\\TALVORN", "C:\\TALVORN\\MOUSE.COM"},  // drive-relative
      {"D:MOUSE.COM", "C:\\TALVORN", "D:\\MOUSE.COM"},           // other drive: its root
      {"C:\\WINDOWS\\..\\TALVORN\\.\\MOUSE.COM", "C:\\", "C:\\TALVORN\\MOUSE.COM"},
      {"C:\\..\\..\\MOUSE.COM", "C:\\", "C:\\MOUSE.COM"},  // ".." stops at the root
      {"..\\TALVORN\\MOUSE.COM", "C:\\WINDOWS", "C:\\TALVORN\\MOUSE.COM"},
      {"C:\\\\TALVORN//MOUSE.COM", "C:\\", "C:\\TALVORN\\MOUSE.COM"},      // doubled and forward
      {"C:\\TALVORNDISK\\MOUSE.COMX", "C:\\", "C:\\TALVORND\\MOUSE.COM"},  // cut to 8.3
      {"C:\\TALVORN.\\MOUSE", "C:\\", "C:\\TALVORN\\MOUSE"},
      {"C:\\", "A:\\", "C:\\"},
      {"C:", "C:\\TALVORN", "C:\\TALVORN"},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(resolvedDosPath(c.path, c.current), c.resolved)
        << "path " << c.path << " from " << c.current;
  }
}

TEST(DosPath, SameFileTellsTheInstallerDirectoryFromAnother) {
  struct Case {
    std::string_view first, second, current;
    bool same;
  };
  const Case cases[] = {
      {"C:\\TALVORN\\MOUSE.COM", "c:\\talvorn\\mouse.com", "A:\\", true},
      {"A:\\MOUSE.COM", "C:\\TALVORN\\MOUSE.COM", "A:\\", false},
      {"C:\\TALVORN\\MOUSE.COM", "\\TALVORN\\MOUSE.COM", "C:\\", true},
      {"C:\\TALVORN\\MOUSE.COM", "\\TALVORN\\MOUSE.COM", "A:\\", false},
      {"C:\\TALVORN\\MOUSE.COM", "MOUSE.COM", "C:\\TALVORN", true},
      {"C:\\TALVORN\\MOUSE.COM", "C:\\TALVORN\\MOUSE.DRV", "C:\\", false},
      {"C:\\TALVORN\\DISK\\..\\MOUSE.COM", "C:\\TALVORN\\MOUSE.COM", "C:\\", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameDosPath(c.first, c.second, c.current), c.same)
        << c.first << " and " << c.second << " from " << c.current;
  }
}

TEST(DosPath, JoinsDirectoryAndName) {
  EXPECT_EQ(joinedPath("C:\\TALVORN", "MOUSE.COM"), "C:\\TALVORN\\MOUSE.COM");
  EXPECT_EQ(joinedPath("C:\\WINDOWS\\system", "TALV.DRV"), "C:\\WINDOWS\\system\\TALV.DRV");
}

}  // namespace
}  // namespace install
