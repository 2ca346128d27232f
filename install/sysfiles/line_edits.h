// What the rewrites of AUTOEXEC.BAT, SYSTEM.INI and SETUP.INF write: the new
// lines, and for each whole line of the old file whether it stays and what is
// written before and after it. A line is looked at piece by piece, as the text
// stream cuts it, in fixed memory: only what the decisions ask of the whole
// line is kept (LineScan). Pure; the file work is in system_file.h.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace install {

// Line widths of the three files: a line is read in pieces of at most
// width - 1 characters.
inline constexpr int AutoexecLineWidth = 200;
inline constexpr int SystemIniLineWidth = 120;
inline constexpr int SetupInfLineWidth = 124;

// The texts a decision looks for in a line.
inline constexpr std::size_t MostScanTexts = 3;
inline constexpr std::size_t MostScanTextLength = 31;

// What a whole line holds, found piece by piece: whether it begins with ";"
// and which of the texts it contains (a text cut by a piece boundary
// included). An empty text is contained in no line. Texts longer than
// MostScanTextLength are never found. The texts must outlive the scan.
class LineScan {
 public:
  LineScan(std::array<std::string_view, MostScanTexts> texts, bool upperCase);
  // The next line starts.
  void reset();
  void feed(std::string_view piece);
  bool contains(std::size_t text) const { return found_[text]; }
  bool isComment() const { return comment_; }
  bool empty() const { return empty_; }

 private:
  void look(std::string_view window);
  std::array<std::string_view, MostScanTexts> texts_;
  bool upperCase_;
  std::array<char, MostScanTextLength> tail_{};  // the line's last characters so far
  std::size_t tailLength_ = 0;
  std::array<bool, MostScanTexts> found_{};
  bool comment_ = false;
  bool empty_ = true;
};

// The edit of one whole line of an old file.
struct LineEdit {
  std::string before;  // new lines written ahead of the old line
  bool keep = true;    // the old line is written as it was read
  std::string after;   // new lines written under it
  friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

inline LineEdit lineEdit(bool keep, std::string after = {}, std::string before = {}) {
  return LineEdit{std::move(before), keep, std::move(after)};
}

// --- AUTOEXEC.BAT -------------------------------------------------------------

// The two lines that start the new file: the search path, then the driver with
// its port parameter. Without a driver name there is no driver line.
std::string autoexecHead(std::string_view dosDirectory, std::string_view dosDriver,
                         std::string_view portParameter);

// An old line goes when, upper-cased, it names the DOS directory or the driver.
// An empty name names nothing (it would otherwise be found in every line).
LineEdit autoexecLineEdit(std::string_view line, std::string_view dosDirectory,
                          std::string_view dosDriver);

// The scan for it: the DOS directory and the driver, upper-cased, in that
// order, looked for in the upper-cased line.
struct AutoexecScan {
  AutoexecScan(std::string_view dosDirectory, std::string_view dosDriver);
  AutoexecScan(const AutoexecScan&) = delete;
  AutoexecScan& operator=(const AutoexecScan&) = delete;
  std::array<char, MostScanTextLength> directory{};
  std::array<char, MostScanTextLength> driver{};
  LineScan scan;
};
LineEdit autoexecLineEdit(const LineScan& scan);

// --- SYSTEM.INI ---------------------------------------------------------------

struct SystemIniLines {
  std::string driver;       // "mouse.drv=" and the port's driver file, line end
  std::string description;  // "mouse.drv=" and the port's description, line end
};

// The description under which the driver of a port is shown: `portDigit` is
// used for the COM ports. Ports are the PortChoice values 1 to 3.
std::string portDescription(int port, std::string_view portDigit);

SystemIniLines systemIniLines(std::string_view driverFile, std::string_view description);

// Old mouse.drv keys go unless commented out; each boot header gets its line.
LineEdit systemIniLineEdit(std::string_view line, const SystemIniLines& lines);
LineScan systemIniScan();
LineEdit systemIniLineEdit(const LineScan& scan, const SystemIniLines& lines);

// --- SETUP.INF ----------------------------------------------------------------

// The three entries of [pointing.device], COM1, COM2 and PS/2 in that order,
// each with its line end. `driverFiles` is indexed PortChoice - 1.
std::string setupInfEntries(const std::array<std::string_view, 3>& driverFiles);

// A line holding one of the descriptions that the entries carry.
bool isMarkedLine(std::string_view line);
LineScan setupInfScan();

// Walks the old SETUP.INF a whole line at a time: the entries go in under
// [pointing.device] and the comment lines right below it, and entries left from
// an earlier installation go.
class SetupInfEditor {
 public:
  explicit SetupInfEditor(std::string entries) : entries_(std::move(entries)) {}
  LineEdit line(std::string_view line);
  LineEdit line(const LineScan& scan);
  // What is written after the last line.
  std::string end();

 private:
  std::string entries_;
  bool underHeader_ = false;  // between the header and the first non-comment line
};

}  // namespace install
