#include "install/sysfiles/system_file.h"

#include <gtest/gtest.h>

#include <deque>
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

std::vector<std::string> wholeLines(std::string_view text, int width) {
  PieceReader reader(text);
  std::vector<std::string> lines;
  std::string line;
  while (readWholeLine(reader, width, line)) lines.push_back(line);
  return lines;
}

TEST(SystemFile, ReadsLongLinesWhole) {
  const std::string longLine = std::string(250, 'x') + "\n";
  EXPECT_EQ(wholeLines(longLine + "y\n", 10), (std::vector<std::string>{longLine, "y\n"}));
  // A line of exactly width - 1 characters and its line end.
  EXPECT_EQ(wholeLines("123456789\nz", 10), (std::vector<std::string>{"123456789\n", "z"}));
  EXPECT_EQ(wholeLines("12345678901234567890", 10),
            (std::vector<std::string>{"12345678901234567890"}));
  EXPECT_TRUE(wholeLines("", 10).empty());

  PieceReader reader("ab\n");
  std::string line;
  ASSERT_TRUE(readWholeLine(reader, 124, line));
  EXPECT_EQ(reader.widths, std::vector<int>{124});
}

std::string written(const std::function<void(LineOutput&)>& steps) {
  std::string text;
  LineOutput output([&](std::string_view part) {
    text += part;
    return true;
  });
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
  std::deque<bool> answers{true, false, true};
  LineOutput output([&](std::string_view) {
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  });
  output.oldLine("a\n");
  EXPECT_TRUE(output.whole());
  output.oldLine("b\n");
  output.oldLine("c\n");
  EXPECT_FALSE(output.whole());
}

TEST(SystemFile, NamesBesideTheFile) {
  const SystemFileNames names = systemFileNames("C:\\WINDOWS\\system", "setup", ".inf");
  EXPECT_EQ(names.file, "C:\\WINDOWS\\system\\setup.inf");
  EXPECT_EQ(names.newText, "C:\\WINDOWS\\system\\setup.new");
  EXPECT_EQ(names.backup, "C:\\WINDOWS\\system\\setup.bak");
}

}  // namespace
}  // namespace install
