/*
 * Checks how a host program's arguments are sorted into run, help or version, and what the help
 * and version texts contain. It works on argument lists and returned strings alone, and no program
 * body is started.
 */
#include "platform/host/host_program.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::host {
namespace {

TEST(HostProgram, OnlyHelpAndVersionChangeWhatTheCommandLineAsks) {
  struct Row {
    std::vector<const char*> arguments;  // after the program's name
    CommandLineRequest request;
  };
  // Only whole words count: "--helpme" and "help" still mean Run, and so does an empty argument
  // list.
  const std::vector<Row> rows = {
      {{}, CommandLineRequest::Run},
      {{"--help"}, CommandLineRequest::Help},
      {{"--version"}, CommandLineRequest::Version},
      {{"--version", "--help"}, CommandLineRequest::Help},  // help wins wherever it stands
      {{"A:\\", "--version"}, CommandLineRequest::Version},
      {{"-h"}, CommandLineRequest::Run},  // the DOS programs take no options
      {{"--helpme", "help", "/?"}, CommandLineRequest::Run},
  };
  for (const Row& row : rows) {
    // The first entry stands for the program's name, as in main, so the row without arguments
    // gives a count of 1.
    std::vector<const char*> argv = {"install"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    EXPECT_EQ(commandLineRequest(static_cast<int>(argv.size()), argv.data()), row.request)
        << "arguments: " << row.arguments.size();
  }
}

TEST(HostProgram, HelpSaysWhatTheProgramDoesItsSettingsAndWhereToReadMore) {
  // The entry function may be null here because the text functions are not expected to call it.
  const HostProgram program{"mousetest", "Tests the mouse.", {}, nullptr};
  const std::string usage = usageText(program, "/opt/dd/share/doc/driverdisk");
  // Searching backwards from position 0 can match only at the very start, so 0 means "begins with"
  // and anything else is npos.
  EXPECT_EQ(usage.rfind("Usage: mousetest [--help | --version]\nTests the mouse.\n", 0), 0u)
      << usage;
  for (const char* setting :
       {"DOS_DRIVE_<L>", "DOS_CWD", "DOS_VIDEO", "DOS_MOUSE", "DOS_SPEAKER", "ESCDELAY",
        "driverdisk(1)", "README.md (/opt/dd/share/doc/driverdisk)"}) {
    EXPECT_NE(usage.find(setting), std::string::npos) << setting;
  }
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(versionText(program).rfind("mousetest (driverdisk) ", 0), 0u);
}

}  // namespace
}  // namespace platform::host
