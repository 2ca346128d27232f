#include "install/sysfiles/system_file.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace install {
namespace {

// Hands out pieces as a text stream would for the widths the test uses.
class PieceReader final : public platform::TextReader {
 public:
  explicit PieceReader(std::string_view text) : text_(text) {}
  bool readLine(std::string& piece, int width) override {
    piece.clear();
    widths.push_back(width);
    while (at_ < text_.size() && piece.size() + 1 < static_cast<std::size_t>(width)) {
      piece += text_[at_++];
      if (piece.back() == '\n') break;
    }
    return !piece.empty();
  }
  bool failed() const override { return false; }
  std::vector<int> widths;

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The edit of whole lines, found with plain substring tests on each whole
// line: what the piece-by-piece edit must give byte for byte.
std::string wholeLineEdit(std::string_view text,
                          const std::function<LineEdit(std::string_view)>& edit) {
  std::string out;
  auto write = [&](std::string_view part) -> platform::CodeStatus {
    out += part;
    return {};
  };
  LineOutput output(write);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    output.edit(edit(text.substr(0, length)), text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

std::string pieceEdit(std::string_view text, int width, LineScan scan,
                      const std::function<LineEdit(const LineScan&)>& edit) {
  std::string out;
  auto write = [&](std::string_view part) -> platform::CodeStatus {
    out += part;
    return {};
  };
  LineOutput output(write);
  PieceReader ahead(text);
  PieceReader behind(text);
  editLines(ahead, behind, width, output, scan, edit, [] { return std::string(); });
  EXPECT_TRUE(output.whole());
  return out;
}

bool has(std::string_view line, std::string_view part) {
  return line.find(part) != std::string_view::npos;
}

// Long lines, texts cut by a piece boundary at every offset, NULs, a last line
// without its line end: the same keep-or-drop and the same bytes as an edit
// of whole lines, at the files' own widths and at a narrow one.
TEST(SystemFile, PieceByPieceEditIsTheWholeLineEdit) {
  const SystemIniLines lines = systemIniLines("TALVSER1.DRV", "TALVORN install on COM1");
  const auto systemIni = [&](std::string_view line) {
    LineEdit edit = lineEdit(!has(line, "mouse.drv") || (!line.empty() && line[0] == ';'));
    if (has(line, "[boot]")) {
      edit.after = lines.driver;
    } else if (has(line, "[boot.description]")) {
      edit.after = lines.description;
    }
    return edit;
  };
  const auto autoexec = [](std::string_view line) {
    std::string upper(line);
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return lineEdit(!has(upper, "C:\\TALVORN") && !has(upper, "TALVMOUS.COM"));
  };
  std::vector<std::string> texts = {
      "REM " + std::string(4500, 'x') + "\nPROMPT $P$G\n",
      "[boot]\nshell=progman.exe\nmouse.drv=mouse.drv\n" + std::string(4096, '\0'),
      ";mouse.drv=kept\n[boot.description]\nmouse.drv=Plain\n[boot]",
      "no line end at all " + std::string(300, 'y'),
  };
  // Every text the decisions look for, at every offset in a long line.
  for (const std::string_view part : {"mouse.drv", "[boot]", "c:\\talvorn", "TALVMOUS.COM"}) {
    for (std::size_t offset = 0; offset < 12; ++offset) {
      texts.push_back(std::string(offset + 190, 'z') + std::string(part) + "\nnext\n");
    }
  }
  for (const std::string& text : texts) {
    for (const int width : {7, SystemIniLineWidth, AutoexecLineWidth}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", text of " + std::to_string(text.size()) +
                   " bytes: " + text.substr(0, 40));
      EXPECT_EQ(pieceEdit(text, width, systemIniScan(),
                          [&](const LineScan& scan) { return systemIniLineEdit(scan, lines); }),
                wholeLineEdit(text, systemIni));
      AutoexecScan scan("C:\\TALVORN", "TALVMOUS.COM");
      EXPECT_EQ(pieceEdit(text, width, scan.scan,
                          [](const LineScan& found) { return autoexecLineEdit(found); }),
                wholeLineEdit(text, autoexec));
    }
  }
}

// A second stream that reads less than the first (an error on the way) never
// passes for the whole file.
TEST(SystemFile, PieceEditOfAShortReadIsNotWhole) {
  std::string out;
  auto write = [&](std::string_view part) -> platform::CodeStatus {
    out += part;
    return {};
  };
  LineOutput output(write);
  PieceReader ahead("a\nb\nc\n");
  PieceReader behind("a\nb\n");
  LineScan scan = systemIniScan();
  editLines(
      ahead, behind, 10, output, scan, [](const LineScan&) { return lineEdit(true); },
      [] { return std::string(); });
  EXPECT_FALSE(output.whole());
}

std::string written(const std::function<void(LineOutput&)>& steps) {
  std::string text;
  auto write = [&](std::string_view part) -> platform::CodeStatus {
    text += part;
    return {};
  };
  LineOutput output(write);
  steps(output);
  EXPECT_TRUE(output.whole());
  return text;
}

TEST(SystemFile, NewTextStartsOnALineOfItsOwn) {
  EXPECT_EQ(written([](LineOutput& out) {
              out.oldLine("[boot]");
              out.newText("mouse.drv=A\n");
            }),
            "[boot]\nmouse.drv=A\n");
  EXPECT_EQ(written([](LineOutput& out) {
              out.oldLine("[boot]\n");
              out.newText("mouse.drv=A\n");
            }),
            "[boot]\nmouse.drv=A\n");
  // A last line without its line end and nothing written under it stays as it was.
  EXPECT_EQ(written([](LineOutput& out) {
              out.newText("HEAD\n");
              out.oldLine("PROMPT $P$G");
              out.newText("");
            }),
            "HEAD\nPROMPT $P$G");
  // A dropped line leaves nothing to end.
  EXPECT_EQ(written([](LineOutput& out) {
              out.oldLine("a\n");
              out.edit(lineEdit(false, "N\n"), "gone");
            }),
            "a\nN\n");
}

TEST(SystemFile, OutputRemembersAFailedWrite) {
  std::deque<platform::DosError> answers{platform::DosError::None, platform::DosError::DiskFull,
                                         platform::DosError::WriteFault};
  auto write = [&](std::string_view) -> platform::CodeStatus {
    const platform::DosError answer = answers.front();
    answers.pop_front();
    if (answer == platform::DosError::None) return {};
    return answer;
  };
  LineOutput output(write);
  output.oldLine("a\n");
  EXPECT_TRUE(output.whole());
  EXPECT_TRUE(output.result());
  output.oldLine("b\n");
  output.oldLine("c\n");
  EXPECT_FALSE(output.whole());
  // The first failure is the one told.
  const platform::CodeStatus result = output.result();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), platform::DosError::DiskFull);
}

}  // namespace
}  // namespace install
