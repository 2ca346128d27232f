/*
 * Feeds small in-memory environments to the settings parser and checks the settings or the error
 * text that comes back. The real process environment is not read, so results do not depend on the
 * machine that runs the tests. Tests of good input look at single fields, and the table of bad
 * input compares the start of each message.
 */
#include "platform/host/host_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace platform::host {
namespace {

// The parser gets a lookup and the list of names, so it can also meet names whose ending is free,
// such as DOS_ENV_path. An unset name gives nullopt, which keeps it apart from one set to an empty
// string. The lookup refers to env, so it is good only during this call.
ErrorOr<HostSettings, std::string> parse(const std::map<std::string, std::string>& env) {
  std::vector<std::string> names;
  for (const auto& [name, value] : env) names.push_back(name);
  return parseHostSettings(
      [&env](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(std::string(name));
        if (it == env.end()) return std::nullopt;
        return it->second;
      },
      names);
}

// The settings of an environment that must be usable.
HostSettings usable(const std::map<std::string, std::string>& env) {
  // An error is recorded as a test failure and default settings are returned, so value() is not
  // called on a failed result.
  auto r = parse(env);
  EXPECT_TRUE(r) << r.error();
  return r ? std::move(r).value() : HostSettings{};
}

TEST(HostSettings, DefaultsGiveTheDosPathAndATerminalMouse) {
  const auto r = parse({});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r.value().dosEnvironment.at("PATH"), "C:\\WINDOWS;C:\\DOS");
  EXPECT_EQ(r.value().mouse, MouseSetting::Terminal);
  EXPECT_EQ(r.value().protocolMode, 3);
  EXPECT_TRUE(r.value().speaker);
}

TEST(HostSettings, DrivesCapsAndDosVariables) {
  const auto r = parse({{"DOS_DRIVE_A", "/tmp/a"},
                        {"DOS_FREE_C", "1000"},
                        {"DOS_CLUSTER_C", "2048"},
                        {"DOS_ENV_path", "C:\\BIN"},
                        {"PATH", "/usr/bin"}});
  ASSERT_TRUE(r) << r.error();
  // Drives are indexed by letter from A = 0, so C is 2 and D is 3.
  EXPECT_EQ(r.value().drives[0].hostDirectory, "/tmp/a");
  EXPECT_EQ(r.value().drives[2].freeBytesCap, 1000u);
  EXPECT_EQ(r.value().drives[2].clusterBytes, 2048u);
  EXPECT_EQ(r.value().drives[3].clusterBytes, std::nullopt);  // the file system's
  // The host's PATH never becomes the DOS one.
  EXPECT_EQ(r.value().dosEnvironment.at("PATH"), "C:\\BIN");
}

TEST(HostSettings, BadValuesGiveOneClearError) {
  struct Row {
    const char* name;
    const char* value;
    const char* starts;
  };
  // The cluster rows cover more than one rule: 3000 is not a power of two, but 33554432 is (2 to
  // the 25th) and is still refused, so the size has an upper limit too.
  const Row rows[] = {
      {"DOS_FREE_C", "lots", "DOS_FREE_C must be a count"},
      {"DOS_CLUSTER_C", "3000", "DOS_CLUSTER_C must be a power of two"},
      {"DOS_CLUSTER_C", "0", "DOS_CLUSTER_C must be a power of two"},
      {"DOS_CLUSTER_D", "33554432", "DOS_CLUSTER_D must be a power of two"},
      {"DOS_CLUSTER_C", "2k", "DOS_CLUSTER_C must be a power of two"},
      {"DOS_VIDEO", "vga", "DOS_VIDEO must be"},
      {"DOS_MOUSE", "serial", "DOS_MOUSE=serial needs DOS_MOUSE_DEVICE"},
      {"DOS_MOUSE_MODE", "70000", "DOS_MOUSE_MODE must be"},
      {"DOS_SPEAKER", "loud", "DOS_SPEAKER must be"},
  };
  for (const Row& row : rows) {
    // Each row sets a single variable, so the error can come from nothing else. The serial mouse
    // row fails just because no device is named beside it.
    const auto r = parse({{row.name, row.value}});
    ASSERT_FALSE(r) << row.name << "=" << row.value;
    EXPECT_TRUE(r.error().starts_with(row.starts))
        << row.name << "=" << row.value << ": " << r.error();
  }
}

TEST(HostSettings, SerialMouseReportsTheModeOfItsProtocol) {
  // Without DOS_MOUSE_PROTOCOL a serial mouse reports mode 2; naming mousesystems changes that to
  // 3.
  EXPECT_EQ(usable({{"DOS_MOUSE", "serial"}, {"DOS_MOUSE_DEVICE", "/dev/ttyS0"}}).protocolMode, 2);
  EXPECT_EQ(usable({{"DOS_MOUSE", "serial"},
                    {"DOS_MOUSE_DEVICE", "/dev/ttyS0"},
                    {"DOS_MOUSE_PROTOCOL", "mousesystems"}})
                .protocolMode,
            3);
  EXPECT_FALSE(usable({{"DOS_MOUSE_MODE", "unsupported"}}).protocolMode);
}

}  // namespace
}  // namespace platform::host
