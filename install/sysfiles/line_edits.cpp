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

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool isComment(std::string_view line) { return !line.empty() && line[0] == ';'; }

}  // namespace

std::string autoexecHead(std::string_view dosDirectory, std::string_view dosDriver,
                         std::string_view portParameter) {
  std::string head = "SET PATH=";
  head += dosDirectory;
  head += ";%PATH%\n";
  if (!dosDriver.empty()) {
    head += dosDirectory;
    head += '\\';
    head += dosDriver;
    head += portParameter;
    head += '\n';
  }
  return head;
}

LineEdit autoexecLineEdit(std::string_view line, std::string_view dosDirectory,
                          std::string_view dosDriver) {
  const std::string upper = platform::upperAscii(line);
  const auto names = [&](std::string_view name) {
    return !name.empty() && contains(upper, platform::upperAscii(name));
  };
  return lineEdit(!names(dosDirectory) && !names(dosDriver));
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

LineEdit systemIniLineEdit(std::string_view line, const SystemIniLines& lines) {
  LineEdit edit = lineEdit(!contains(line, MouseDriverKey) || isComment(line));
  if (contains(line, BootHeader)) {
    edit.after = lines.driver;
  } else if (contains(line, BootDescriptionHeader)) {
    edit.after = lines.description;
  }
  return edit;
}

std::string setupInfEntries(const std::array<std::string_view, 3>& driverFiles) {
  constexpr std::array<std::string_view, 3> keys{"TALVDEV1", "TALVDEV2", "TALVDEVP"};
  std::string entries;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    entries += keys[i];
    entries += " = 1:";
    entries += driverFiles[i];
    entries += ",  \"";
    entries += portDescription(static_cast<int>(i + 1), std::string(1, static_cast<char>('1' + i)));
    entries += "\",    x:*vmd\n";
  }
  return entries;
}

bool isMarkedLine(std::string_view line) {
  return contains(line, ComDescription) || contains(line, Ps2Description);
}

LineEdit SetupInfEditor::line(std::string_view line) {
  if (underHeader_) {
    if (isComment(line)) return {};
    // The first other line below the header: the entries go in ahead of it, and
    // it is looked at for nothing but a mark.
    underHeader_ = false;
    return lineEdit(!isMarkedLine(line), {}, entries_);
  }
  underHeader_ = contains(line, PointingDeviceHeader);
  return lineEdit(!isMarkedLine(line) || isComment(line));
}

std::string SetupInfEditor::end() {
  if (!underHeader_) return {};
  underHeader_ = false;
  return entries_;
}

}  // namespace install
