#include "install/flow/manifest_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace install {
namespace {

using namespace std::string_literals;

TEST(CutAtControl, StopsAtTheFirstControlCharacter) {
  const struct {
    std::string piece;
    std::string_view kept;
  } cases[] = {
      {"MOUSE.COM\n", "MOUSE.COM"},
      {"MOUSE.COM\tthe driver\n", "MOUSE.COM"},
      {"A\x7f" "B", "A"},
      {"\x80\xfe\xff", "\x80\xfe\xff"},  // the upper half is text, not control
      {"AB\0CD"s, "AB"},
      {"\x1f" "X", ""},
      {"  ", "  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cutAtControl(c.piece), c.kept) << "piece " << c.piece;
  }
}

TEST(SectionOfHeader, KnowsExactlyTheSixLowerCaseHeaders) {
  const struct {
    std::string_view piece;
    std::optional<ManifestSection> section;
  } cases[] = {
      {"[windows.com1]", ManifestSection::WindowsCom1},
      {"[windows.com2]", ManifestSection::WindowsCom2},
      {"[windows.ps2]", ManifestSection::WindowsPs2},
      {"[windows.app]", ManifestSection::WindowsApp},
      {"[dos.drv]", ManifestSection::DosDrv},
      {"[dos.app]", ManifestSection::DosApp},
      {"[DOS.DRV]", std::nullopt},
      {"[Dos.Drv]", std::nullopt},
      {"[dos.drv] ", std::nullopt},
      {" [dos.drv]", std::nullopt},
      {"[dos.sys]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sectionOfHeader(c.piece), c.section) << "piece " << c.piece;
  }
}

TEST(IsBareFileName, RefusesDirectoryDriveAndWildcardParts) {
  const struct {
    std::string_view name;
    bool bare;
  } cases[] = {
      {"TALVORN.COM", true},
      {"  ", true},
      {"[DOS.DRV]", true},
      {"...", true},
      {".", false},
      {"..", false},
      {"..\\AUTOEXEC.BAT", false},
      {"SUB\\FILE", false},
      {"SUB/FILE", false},
      {"C:FILE", false},
      {"*.*", false},
      {"FILE?.COM", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isBareFileName(c.name), c.bare) << "name " << c.name;
  }
}

}  // namespace
}  // namespace install
