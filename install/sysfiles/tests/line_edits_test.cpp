/*
 * Checks the decisions about single lines of AUTOEXEC.BAT, SYSTEM.INI and SETUP.INF, without any
 * file or disk. The AUTOEXEC.BAT and SYSTEM.INI edits depend on one line at a time, so they are
 * compared as LineEdit values. The SETUP.INF editor remembers where it is between lines, so it is
 * fed whole files in order through a LineOutput and the resulting text is compared. Line ends are
 * a bare LF throughout.
 */
#include "install/sysfiles/line_edits.h"

#include <gtest/gtest.h>

#include <vector>

#include "install/sysfiles/system_file.h"

namespace install {
namespace {

TEST(LineEdits, AutoexecHeadLines) {
  EXPECT_EQ(autoexecHead("C:\\TALVORN", "TMOUSE.COM", " /1"),
            "SET PATH=C:\\TALVORN;%PATH%\nC:\\TALVORN\\TMOUSE.COM /1\n");
  EXPECT_EQ(autoexecHead("C:\\TALVORN", "TMOUSE.COM", ""),
            "SET PATH=C:\\TALVORN;%PATH%\nC:\\TALVORN\\TMOUSE.COM\n");
  // No driver named: the path line alone.
  EXPECT_EQ(autoexecHead("D:\\MICE", "", " /2"), "SET PATH=D:\\MICE;%PATH%\n");
}

TEST(LineEdits, AutoexecKeepsLinesThatNameNeither) {
  struct Case {
    std::string_view line;
    std::string_view driver;
    bool keep;
  };
  const Case cases[] = {
      {"PROMPT $P$G\n", "TMOUSE.COM", true},
      {"SET PATH=C:\\TALVORN;%PATH%\n", "TMOUSE.COM", false},
      {"c:\\talvorn\\tmouse.com /2\n", "TMOUSE.COM", false},  // case does not matter
      {"REM C:\\Talvorn was here\n", "TMOUSE.COM", false},    // a REM line as well
      {"D:\\OLD\\TMOUSE.COM\n", "TMOUSE.COM", false},         // the driver from elsewhere
      {"C:\\TALVOR\\X.COM\n", "TMOUSE.COM", true},
      {"C:\\TALVORN2\\X.COM\n", "TMOUSE.COM", false},  // a substring test
      {"LH C:\\DOS\\MOUSE.COM\n", "TMOUSE.COM", true},
      // Without a driver name only the directory decides.
      {"PROMPT $P$G\n", "", true},
      {"C:\\TALVORN\\TMOUSE.COM\n", "", false},
      {"\x1a", "TMOUSE.COM", true},
  };
  for (const Case& c : cases) {
    // The expected edit carries no new text: a line of the old file is only kept or dropped, and
    // the new lines come from autoexecHead.
    EXPECT_EQ(autoexecLineEdit(c.line, "C:\\TALVORN", c.driver), lineEdit(c.keep))
        << "line " << c.line << " driver " << c.driver;
  }
}

TEST(LineEdits, PortDescriptions) {
  EXPECT_EQ(portDescription(1, "1"), "TALVORN install on COM1");
  EXPECT_EQ(portDescription(2, "2"), "TALVORN install on COM2");
  EXPECT_EQ(portDescription(3, ""), "TALVORN install on PS2 Port");
}

TEST(LineEdits, SystemIniLineEdits) {
  const SystemIniLines lines = systemIniLines("TALV2.DRV", "TALVORN install on COM2");
  // The cases below are built from these two texts, so a wrong one ends the test here. Both start
  // with mouse.drv=, the same text by which old lines are dropped; only the section they are added
  // to tells them apart.
  ASSERT_EQ(lines.driver, "mouse.drv=TALV2.DRV\n");
  ASSERT_EQ(lines.description, "mouse.drv=TALVORN install on COM2\n");
  struct Case {
    std::string_view line;
    LineEdit edit;
  };
  // Dropping a line and adding text are decided separately: "[boot]mouse.drv=x" goes because it
  // holds mouse.drv=, yet its header still brings in the driver line. Only a semicolon in the
  // first column protects an old entry.
  const Case cases[] = {
      {"[boot]\n", lineEdit(true, lines.driver)},
      {"[boot.description]\n", lineEdit(true, lines.description)},
      {"mouse.drv=mouse.drv\n", lineEdit(false)},
      {"mouse.drv=Microsoft or IBM PS/2\n", lineEdit(false)},
      {";mouse.drv=old.drv\n", lineEdit(true)},    // a comment stays
      {" ;mouse.drv=old.drv\n", lineEdit(false)},  // a blank first: no comment
      {"MOUSE.DRV=OLD.DRV\n", lineEdit(true)},     // case-sensitive
      {"shell=progman.exe\n", lineEdit(true)},
      {";[boot]\n", lineEdit(true, lines.driver)},                    // a comment header counts too
      {"[boot] [boot.description]\n", lineEdit(true, lines.driver)},  // only the driver line
      {"[boot]mouse.drv=x\n", lineEdit(false, lines.driver)},
      {"[Boot]\n", lineEdit(true)},
      {"[386Enh]\n", lineEdit(true)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(systemIniLineEdit(c.line, lines), c.edit) << "line " << c.line;
  }
}

TEST(LineEdits, SetupInfEntriesAreExact) {
  // Each entry's description contains a text that isMarkedLine looks for, which is how a later run
  // finds and drops them; changing the wording on one side only would let entries pile up.
  EXPECT_EQ(setupInfEntries({"TALV1.DRV", "TALV2.DRV", "TALVP.DRV"}),
            "TALVDEV1 = 1:TALV1.DRV,  \"TALVORN install on COM1\",    x:*vmd\n"
            "TALVDEV2 = 1:TALV2.DRV,  \"TALVORN install on COM2\",    x:*vmd\n"
            "TALVDEVP = 1:TALVP.DRV,  \"TALVORN install on PS2 Port\",    x:*vmd\n");
}

TEST(LineEdits, MarkedLines) {
  // The mark for the serial ports ends at COM, so any port number matches, while the other needs
  // the full "PS2 Port". The case must match. A commented line is marked as well; keeping it is
  // the editor's decision, not this function's.
  EXPECT_TRUE(isMarkedLine("x = 1:A.DRV, \"TALVORN install on COM1\"\n"));
  EXPECT_TRUE(isMarkedLine("TALVORN install on COM"));
  EXPECT_TRUE(isMarkedLine(";TALVORN install on PS2 Port"));
  EXPECT_FALSE(isMarkedLine("TALVORN install on PS2"));
  EXPECT_FALSE(isMarkedLine("talvorn install on COM1"));
}

// Runs the editor over whole lines the way the file rewrite does.
std::string editedSetupInf(const std::vector<std::string_view>& lines) {
  SetupInfEditor editor("E\n");
  std::string text;
  // Needs a name of its own: LineOutput keeps only a reference to it and would not take a
  // temporary.
  auto write = [&](std::string_view part) -> platform::CodeStatus {
    text += part;
    return {};
  };
  LineOutput output(write);
  // Lines must go in file order, each once, because the editor's answer depends on the headers and
  // comments it has already seen.
  for (std::string_view line : lines) output.edit(editor.line(line), line);
  // Brings in the entries still waiting when the file ends right after the header or its comments.
  // For a last line ";c" without a line end, the output adds one first, giving ";c\nE\n". With no
  // header seen, or the entries already placed, nothing is added.
  output.newText(editor.end());
  return text;
}

TEST(LineEdits, SetupInfEditorPlacesEntriesOnce) {
  struct Case {
    std::string_view what;
    std::vector<std::string_view> lines;
    std::string_view text;
  };
  // The entries go in at the first line under the header that is not a comment, even if that line
  // is itself dropped. In the earlier run's case this is the old TALVDEV1 line: E takes its place,
  // and the commented TALVDEVP line further down ends up below E. Once placed, the entries are not
  // written again, so a second header gets none.
  const Case cases[] = {
      {"entries under the header",
       {"[pointing.device]\n", "ps2 = 1:a.drv\n", "[next]\n"},
       "[pointing.device]\nE\nps2 = 1:a.drv\n[next]\n"},
      {"comments under the header stay above",
       {"[pointing.device]\n", "; one\n", ";two\n", "ps2 = 1:a.drv\n"},
       "[pointing.device]\n; one\n;two\nE\nps2 = 1:a.drv\n"},
      {"an earlier run's entries go, its commented ones stay",
       {"[pointing.device]\n", "TALVDEV1 = TALVORN install on COM1\n",
        "TALVDEV2 = TALVORN install on COM2\n", ";TALVDEVP = TALVORN install on PS2 Port\n",
        "TALVDEVP = TALVORN install on PS2 Port\n", "ps2 = 1:a.drv\n"},
       "[pointing.device]\nE\n;TALVDEVP = TALVORN install on PS2 Port\nps2 = 1:a.drv\n"},
      {"header last", {"[a]\n", "[pointing.device]\n"}, "[a]\n[pointing.device]\nE\n"},
      {"only comments follow", {"[pointing.device]\n", ";c\n"}, "[pointing.device]\n;c\nE\n"},
      {"empty section: the next header follows",
       {"[pointing.device]\n", "[display]\n"},
       "[pointing.device]\nE\n[display]\n"},
      {"no header: no entries, marks still go",
       {"[display]\n", "x TALVORN install on COM2\n", "y\n"},
       "[display]\ny\n"},
      {"other case gets none", {"[Pointing.Device]\n", "y\n"}, "[Pointing.Device]\ny\n"},
      {"the line after the comments is not looked at for a header",
       {"[pointing.device]\n", "[pointing.device]\n", "y\n"},
       "[pointing.device]\nE\n[pointing.device]\ny\n"},
      {"a marked header still takes the entries",
       {"[pointing.device] TALVORN install on COM\n", "y\n"},
       "E\ny\n"},
      {"header last without a line end", {"[pointing.device]"}, "[pointing.device]\nE\n"},
      {"comment last without a line end",
       {"[pointing.device]\n", ";c"},
       "[pointing.device]\n;c\nE\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(editedSetupInf(c.lines), c.text) << c.what;
}

}  // namespace
}  // namespace install
