/*
 * Checks the DOS naming rules with tables of inputs and expected results: turning a given name
 * into an 8.3 name, deciding which host names are visible, matching patterns, and splitting and
 * joining paths. Each loop adds the row's input to the failure message, so a failing row can be
 * found without a debugger.
 */
#include "platform/host/dos/dos_names.h"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

// Excess length and a forbidden character are treated differently: the first is cut to 8 and 3
// characters, the second refuses the whole name and gives no value.
TEST(DosNames, NamesAreCutAndUpperCasedOrRefused) {
  struct Row {
    const char* given;
    std::optional<std::string> name;
  };
  const Row rows[] = {
      {"install.exe", "INSTALL.EXE"},
      {"VeryLongName.Extension", "VERYLONG.EXT"},  // 8 and 3 kept
      {"12345678", "12345678"},
      {"123456789", "12345678"},
      {"readme.", "README"},  // a trailing dot is dropped
      {"a.b", "A.B"},
      {"!#$%&'().-@^",
       "!#$%&'()"
       ".-@^"},
      {"_`{}~", "_`{}~"},
      {"", std::nullopt},
      {".profile", std::nullopt},  // no base
      {"a.b.c", std::nullopt},     // a second dot
      {"a b", std::nullopt},
      {"a+b", std::nullopt},
      {"a,b", std::nullopt},
      {"a;b", std::nullopt},
      {"a=b", std::nullopt},
      {"a[b", std::nullopt},
      {"a]b", std::nullopt},
      {"a|b", std::nullopt},
      {"a<b", std::nullopt},
      {"a>b", std::nullopt},
      {"a\"b", std::nullopt},
      {"a:b", std::nullopt},
      {"a?b", std::nullopt},  // wildcards only in patterns
      {"a*", std::nullopt},
      {"a\x7f", std::nullopt},
      {"a\tb", std::nullopt},
      {"\x84"
       "ber",
       std::nullopt},                   // no CP437 bytes on a UTF-8 host
      {"longname+.txt", std::nullopt},  // a cut-off character still counts
  };
  for (const Row& row : rows) {
    // PrintToString escapes control characters and high bytes, which would otherwise garble the
    // failure message.
    EXPECT_EQ(dosNameOf(row.given), row.name) << ::testing::PrintToString(std::string(row.given));
  }
  // The second argument admits '*' and '?' and keeps them in the result; other forbidden
  // characters, such as the space, are still refused.
  EXPECT_EQ(dosNameOf("inst*.?", true), "INST*.?");
  EXPECT_EQ(dosNameOf("a b", true), std::nullopt);
}

// Stricter than dosNameOf: a host name must already fit, apart from its case. "name.text" is
// hidden rather than cut to "NAME.TEX", and "trail." is hidden although dosNameOf accepts
// "readme." and drops its dot.
TEST(DosNames, OnlyShortHostNamesAreVisible) {
  struct Row {
    const char* host;
    bool visible;
  };
  const Row rows[] = {
      // clang-format off
      {"INSTALL.EXE", true}, {"install.exe", true}, {"Win.Com", true}, {"A", true},
      {"12345678.123", true}, {"NOEXT", true},
      {"123456789", false},  // would need cutting
      {"name.text", false}, {"trail.", false},
      {".hidden", false}, {".", false}, {"..", false},
      {"a.tar.gz", false}, {"Read Me.txt", false}, {"caf\xc3\xa9", false}, {"a+b", false},
      // clang-format on
  };
  for (const Row& row : rows) EXPECT_EQ(isShortHostName(row.host), row.visible) << row.host;
}

TEST(DosNames, PatternsMatchAsDosFillsTheFields) {
  struct Row {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Row rows[] = {
      {"*.*", "INSTALL.INF", true},
      {"*.*", "NOEXT", true},
      {"*", "NOEXT", true},
      {"*", "INSTALL.INF", false},  // '*' alone leaves no extension
      {"*.INF", "INSTALL.INF", true},
      {"*.INF", "INSTALL.EXE", false},
      {"INST*.*", "INSTALL.EXE", true},
      {"INST*.*", "IN.EXE", false},
      {"INST???.EXE", "INSTALL.EXE", true},
      {"INST???.EXE", "INST.EXE", true},  // '?' matches none at the end
      {"INST?.EXE", "INSTALL.EXE", false},
      {"?.*", "A.B", true},
      {"?.*", "AB.C", false},
      {"INSTALL.INF", "INSTALL.INF", true},
      {"INSTALL.INF", "INSTALL.IN", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(matchesDosPattern(row.pattern, row.name), row.match)
        << row.pattern << " " << row.name;
  }
}

// Drives count from 0, so A is 0, C is 2 and Z is 25. Steps come out in capitals with "." and ".."
// already worked out: "C:\A\.\B\..\C" skips the dot, drops B again and leaves A and C.
TEST(DosNames, PathsSplitIntoDriveAndSteps) {
  using Steps = std::vector<std::string>;
  // The current directory belongs to drive 2. "SETUP.INF" is added to both steps, "..\WIN.COM"
  // first takes SYSTEM away, and a path that starts with a backslash ignores them.
  const Steps cwd{"WINDOWS", "SYSTEM"};
  struct Row {
    const char* path;
    int drive;
    Steps steps;
    PathProblem problem;
  };
  const Row rows[] = {
      {"C:\\WINDOWS\\SYSTEM.INI", 2, {"WINDOWS", "SYSTEM.INI"}, PathProblem::None},
      {"a:/install.inf", 0, {"INSTALL.INF"}, PathProblem::None},
      {"C:\\", 2, {}, PathProblem::None},
      {"C:", 2, cwd, PathProblem::None},  // the current directory
      {"", 2, cwd, PathProblem::None},
      {"SETUP.INF", 2, {"WINDOWS", "SYSTEM", "SETUP.INF"}, PathProblem::None},
      {"..\\WIN.COM", 2, {"WINDOWS", "WIN.COM"}, PathProblem::None},
      {"\\AUTOEXEC.BAT", 2, {"AUTOEXEC.BAT"}, PathProblem::None},
      {"D:FILE", 3, {"FILE"}, PathProblem::None},  // other drives start at their root
      {"C:\\..\\..\\..", 2, {}, PathProblem::None},
      {"C:\\A\\.\\B\\..\\C", 2, {"A", "C"}, PathProblem::None},
      {"z:\\x", 25, {"X"}, PathProblem::None},
      {"1:\\X", 0, {}, PathProblem::InvalidDrive},
      {"C:\\A\\\\B", 2, {}, PathProblem::BadName},
      {"C:\\A\\", 2, {}, PathProblem::BadName},
      {"C:\\...", 2, {}, PathProblem::BadName},
      {"C:\\A*\\B", 2, {}, PathProblem::BadName},
  };
  for (const Row& row : rows) {
    const DosPath parsed = parseDosPath(row.path, 2, cwd);
    EXPECT_EQ(parsed.problem, row.problem) << row.path;
    // For a refused path only the problem is compared; the drive and steps in those rows are
    // filler.
    if (row.problem != PathProblem::None) continue;
    EXPECT_EQ(parsed.drive, row.drive) << row.path;
    EXPECT_EQ(parsed.steps, row.steps) << row.path;
  }
  // With the last argument true a wildcard step is kept as it is; without it, "C:\A*\B" above is a
  // BadName.
  EXPECT_EQ(parseDosPath("C:\\*.INF", 2, {}, true).steps, Steps{"*.INF"});
  // The root keeps its closing backslash, while a deeper path ends without one.
  EXPECT_EQ(dosPathText(2, {}), "C:\\");
  EXPECT_EQ(dosPathText(0, {"DRV", "INSTALL.EXE"}), "A:\\DRV\\INSTALL.EXE");
}

}  // namespace
}  // namespace platform::host
