/*
 * Decides, line by line, what becomes of three old setup files, and builds the new text that goes
 * into them. A LineScan is fed a line in pieces and remembers which of up to three texts it met;
 * the edit functions turn those flags into a LineEdit. The flags go by index, so each scan's text
 * order and the function that reads it must change together. A caller feeding pieces resets the
 * scan before each further line and asks for the edit only after the last piece. SetupInfEditor
 * also carries state between lines, so it needs them in file order, then end().
 */
#include "install/sysfiles/line_edits.h"

#include "platform/ascii.h"

namespace install {
namespace {

constexpr std::string_view MouseDriverKey = "mouse.drv";
constexpr std::string_view BootHeader = "[boot]";
constexpr std::string_view BootDescriptionHeader = "[boot.description]";
constexpr std::string_view PointingDeviceHeader = "[pointing.device]";
constexpr std::string_view ComDescription = "TALVORN install on COM";
constexpr std::string_view Ps2Description = "TALVORN install on PS2 Port";

// Indexes 0 and 1 are the two descriptions only in a scan from setupInfScan. The COM text has no
// digit, so one text matches the entries of COM1 and COM2 alike.
bool isMarked(const LineScan& scan) { return scan.contains(0) || scan.contains(1); }

LineScan wholeLineScan(LineScan scan, std::string_view line) {
  scan.reset();
  scan.feed(line);
  return scan;
}

}  // namespace

LineScan::LineScan(std::array<std::string_view, MostScanTexts> texts, bool upperCase)
    : texts_(texts), upperCase_(upperCase) {}

// The old characters in tail_ may stay, since tailLength_ bounds every read of them.
void LineScan::reset() {
  tailLength_ = 0;
  found_.fill(false);
  comment_ = false;
  empty_ = true;
}

// An empty text must be skipped: find would report it at position 0 of any window.
void LineScan::look(std::string_view window) {
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    const std::string_view text = texts_[i];
    if (!found_[i] && !text.empty() && text.size() <= MostScanTextLength &&
        window.find(text) != std::string_view::npos)
      found_[i] = true;
  }
}

void LineScan::feed(std::string_view piece) {
  if (piece.empty()) return;
  // Only the line's very first character counts, so a blank ahead of the ";" makes it no comment.
  if (empty_) comment_ = piece.front() == ';';
  empty_ = false;
  // The window is what is left of the line before (enough for a text that
  // starts there) and a chunk of the piece, so no text is missed at a boundary.
  constexpr std::size_t Chunk = 128;
  std::array<char, MostScanTextLength + Chunk> window{};
  while (!piece.empty()) {
    const std::size_t take = piece.size() < Chunk ? piece.size() : Chunk;
    std::size_t length = tailLength_;
    for (std::size_t i = 0; i < tailLength_; ++i) window[i] = tail_[i];
    for (std::size_t i = 0; i < take; ++i) {
      const char c = piece[i];
      window[length++] = upperCase_ ? platform::upperAscii(c) : c;
    }
    piece.remove_prefix(take);
    look(std::string_view(window.data(), length));
    // 30 characters are enough: a text of 31 cut by a boundary has at most 30 before it. A piece
    // of 200 is searched as 128, then as 30 + 72 = 102.
    tailLength_ = length < MostScanTextLength - 1 ? length : MostScanTextLength - 1;
    // Taken from the window, not the piece, so short pieces add up: after 10 and then 5 characters
    // the tail holds 15.
    for (std::size_t i = 0; i < tailLength_; ++i) tail_[i] = window[length - tailLength_ + i];
  }
}

std::string autoexecHead(std::string_view dosDirectory, std::string_view dosDriver,
                         std::string_view portParameter) {
  std::string head = "SET PATH=";
  head += dosDirectory;
  head += ";%PATH%\n";
  if (!dosDriver.empty()) {
    head += dosDirectory;
    head += '\\';
    head += dosDriver;
    // Joined without a blank, so the parameter must bring its own separator.
    head += portParameter;
    head += '\n';
  }
  return head;
}

AutoexecScan::AutoexecScan(std::string_view dosDirectory, std::string_view dosDriver)
    : scan({}, true) {
  const auto store = [](std::array<char, MostScanTextLength>& slot, std::string_view name) {
    // The records hold at most 30 characters, which the scan takes whole.
    const std::size_t length = name.size() < slot.size() ? name.size() : slot.size();
    for (std::size_t i = 0; i < length; ++i) slot[i] = platform::upperAscii(name[i]);
    return std::string_view(slot.data(), length);
  };
  // The scan views this object's own arrays, so they are filled first; a copied object's scan
  // would still point into the original.
  scan = LineScan({store(directory, dosDirectory), store(driver, dosDriver), {}}, true);
}

LineEdit autoexecLineEdit(const LineScan& scan) {
  return lineEdit(!scan.contains(0) && !scan.contains(1));
}

LineEdit autoexecLineEdit(std::string_view line, std::string_view dosDirectory,
                          std::string_view dosDriver) {
  AutoexecScan autoexec(dosDirectory, dosDriver);
  autoexec.scan.feed(line);
  return autoexecLineEdit(autoexec.scan);
}

std::string portDescription(int port, std::string_view portDigit) {
  if (port == 3) return std::string(Ps2Description);
  std::string description(ComDescription);
  description += portDigit;
  return description;
}

SystemIniLines systemIniLines(std::string_view driverFile, std::string_view description) {
  const auto key = [](std::string_view value) {
    std::string line = "mouse.drv=";
    line += value;
    line += '\n';
    return line;
  };
  return {key(driverFile), key(description)};
}

LineScan systemIniScan() {
  return LineScan({MouseDriverKey, BootHeader, BootDescriptionHeader}, false);
}

LineEdit systemIniLineEdit(const LineScan& scan, const SystemIniLines& lines) {
  // Index 0 is the key, and a commented-out key stays.
  LineEdit edit = lineEdit(!scan.contains(0) || scan.isComment());
  // "[boot]" is not found in "[boot.description]", because its bracket closes right after "boot".
  if (scan.contains(1)) {
    edit.after = lines.driver;
  } else if (scan.contains(2)) {
    edit.after = lines.description;
  }
  return edit;
}

LineEdit systemIniLineEdit(std::string_view line, const SystemIniLines& lines) {
  return systemIniLineEdit(wholeLineScan(systemIniScan(), line), lines);
}

std::string setupInfEntries(const std::array<std::string_view, 3>& driverFiles) {
  constexpr std::array<std::string_view, 3> keys{"TALVDEV1", "TALVDEV2", "TALVDEVP"};
  std::string entries;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    entries += keys[i];
    entries += " = 1:";
    entries += driverFiles[i];
    entries += ",  \"";
    // i = 0 gives port 1 and digit "1"; for i = 2, port 3, the digit is ignored.
    entries += portDescription(static_cast<int>(i + 1), std::string(1, static_cast<char>('1' + i)));
    entries += "\",    x:*vmd\n";
  }
  return entries;
}

bool isMarkedLine(std::string_view line) { return isMarked(wholeLineScan(setupInfScan(), line)); }

LineScan setupInfScan() {
  return LineScan({ComDescription, Ps2Description, PointingDeviceHeader}, false);
}

LineEdit SetupInfEditor::line(std::string_view line) {
  return this->line(wholeLineScan(setupInfScan(), line));
}

LineEdit SetupInfEditor::line(const LineScan& scan) {
  if (underHeader_) {
    if (scan.isComment()) return {};
    // The first other line below the header: the entries go in ahead of it, and
    // it is looked at for nothing but a mark.
    underHeader_ = false;
    return lineEdit(!isMarked(scan), {}, entries_);
  }
  underHeader_ = scan.contains(2);
  return lineEdit(!isMarked(scan) || scan.isComment());
}

std::string SetupInfEditor::end() {
  // Still set when nothing but comments followed the header, so the entries have not been written
  // yet. Clearing it makes a second call return nothing.
  if (!underHeader_) return {};
  underHeader_ = false;
  return entries_;
}

}  // namespace install
