/*
 * Asks the user for the port and the directories and has the result confirmed. The dialogs redraw
 * the banner, open a window and then wait on keys or on the line editor; they return 1 to go on
 * and 0 for F3 in the port menu, a No or an editor that returns 0. The key and text decisions sit
 * in portMenuKey, yesNoKey and confirmationLines, which touch neither the screen nor the shared
 * record. Directories are edited in place in installSettings, where the checks read them. Events
 * must be running first, since waitForKey sleeps until an interrupt.
 */
#include "install/flow/setup_dialogs.h"

#include <string_view>

#include "install/events/event_ring.h"
#include "install/flow/target_checks.h"
#include "install/records/text.h"
#include "install/textui/line_editor.h"
#include "install/textui/screen.h"
#include "install/textui/text_output.h"
#include "install/textui/text_window.h"
#include "platform/cp437.h"
#include "platform/machine.h"

namespace install {
namespace {

constexpr std::uint16_t DialogFlags = BlockShadow | InstallerWindow;  // nothing saved
constexpr std::int16_t FieldWidth = 30;
constexpr char DoubleLine = platform::cp437::DoubleHorizontal;
constexpr std::string_view BannerTitle = "TALVORN Driver Installation";
// Sized from the title at compile time so the two stay equally long; it has no terminating NUL, so
// it is printed with an explicit length.
constexpr std::array<char, BannerTitle.size()> BannerUnderline = [] {
  std::array<char, BannerTitle.size()> line{};
  line.fill(DoubleLine);
  return line;
}();

using namespace std::string_view_literals;
// Not constexpr like the other items, because drawPortItems rewrites the highlight. The item at
// index i belongs to port i + 1.
constinit std::array<TextItem, 3> portItems{
    makeTextItem(26, 11, " \xFE TALVORN install on COM 1 "sv, 1),
    makeTextItem(26, 12, " \xFE TALVORN install on COM 2 "sv, 0),
    makeTextItem(26, 13, " \xFE TALVORN install on PS2 Port "sv, 0),
};
constexpr TextItem dosDirectoryItem = makeTextItem(25, 12, "C:\\TALVORN", 0);
constexpr TextItem windowsQuestionItem =
    makeTextItem(10, 12, "Do you want to install TALVORN Driver for Windows ? (Y/N)", 0);
constexpr TextItem windowsDirectoryItem = makeTextItem(25, 12, "C:\\WINDOWS", 0);

constexpr std::string_view ContinueHelp =
    "Then press <Enter> to continue, or press <F3> to abort installation.";

void writeHelp(std::string_view first, std::string_view second) {
  printAt(0, 7, 21, 6, first);
  printAt(0, 7, 22, 6, second);
}

// Polls the ring until a key arrives; while it is empty it sleeps until the
// next interrupt, the only thing that can post an event.
std::uint16_t waitForKey() {
  for (;;) {
    const InputEvent event = nextEvent();
    if (event.kind == KeyPress) return event.code;
    // Other kinds of event are dropped and the ring is read again at once; sleeping after them
    // could leave a key waiting.
    if (event.kind == NoEvent) platform::interrupts().waitForInterrupt();
  }
}

// The event after the deciding key is taken and dropped, so a key typed ahead
// does not reach the next dialog.
void dropNextEvent() { static_cast<void>(nextEvent()); }

void drawPortItems(PortChoice port) {
  for (std::size_t i = 0; i < portItems.size(); ++i) {
    portItems[i].highlighted = i + 1 == port ? 1 : 0;
    drawTextItem(portItems[i]);
  }
}

std::uint8_t askYesNo() {
  restoreCursor();
  std::optional<bool> answer;
  while (!answer) answer = yesNoKey(waitForKey());
  dropNextEvent();
  hideCursor();
  return *answer ? 1 : 0;
}

// `check` takes no argument and reads its directory from installSettings, so `directory` must be
// that same field. `item` supplies only the first picture and the place; after a refused check the
// editor starts again on what the field holds by then.
template <std::size_t N>
std::uint8_t askDirectory(std::array<char, N>& directory, const TextItem& item,
                          std::uint8_t (*check)()) {
  drawTextItem(item);
  for (;;) {
    hidePointer();
    restoreCursor();
    const std::uint8_t entered = editLine(directory, FieldWidth, item.column, item.row);
    hideCursor();
    showPointer();
    if (entered == 0) return 0;
    if (check() != 0) return 1;
  }
}

}  // namespace

PortMenuStep portMenuKey(PortChoice port, std::uint16_t code) {
  switch (code) {
    case KeyUp:
      // The menu does not wrap around: Up on PortCom1 leaves PortCom1, and Down on PortPs2 leaves
      // PortPs2, both still asking for a redraw.
      return {port > PortCom1 ? static_cast<PortChoice>(port - 1) : port, false, true};
    case KeyDown:
      return {port < PortPs2 ? static_cast<PortChoice>(port + 1) : port, false, true};
    case KeyEnter:
      return {port, true, false};
    case KeyF3:
      return {PortNone, true, false};
    default:
      return {port, false, false};
  }
}

std::optional<bool> yesNoKey(std::uint16_t code) {
  if (code == KeyY) return true;
  if (code == KeyN) return false;
  return std::nullopt;
}

std::array<std::string, 3> confirmationLines(const InstallSettings& settings) {
  std::string port = "1. ";
  if (settings.port == PortPs2) {
    port += "TALVORN install on PS2 Port";
  } else {
    port += "TALVORN install on COM";
    port += textOf(settings.portDigit);
  }
  std::string dos = "2. DOS Path     : ";
  dos += textOf(settings.dosDirectory);
  std::string windows = "3. Windows Path : ";
  // forWindows decides, not the text: with forWindows at 0 the line shows <NONE> even if
  // windowsDirectory still holds a path.
  windows += settings.forWindows != 0 ? textOf(settings.windowsDirectory) : "<NONE>";
  return {port, dos, windows};
}

void drawBanner() {
  clearDesktop();
  printAt(0, 7, 2, 6, BannerTitle);
  printAt(0, 7, 3, 6, std::string_view(BannerUnderline.data(), BannerUnderline.size()));
}

std::uint8_t askPort() {
  drawBanner();
  writeHelp("Press Up and Down arrow keys to select the item you want.", ContinueHelp);
  static_cast<void>(openWindow(DialogFlags, " Mouse Port Selection ", 16, 8, 9, 50));
  PortChoice& port = installSettings.port;
  // `port` refers to the record itself, so a key changes it at once, and a repeated dialog starts
  // over at COM 1.
  port = PortCom1;
  drawPortItems(port);
  for (;;) {
    const PortMenuStep step = portMenuKey(port, waitForKey());
    port = step.port;
    if (step.redraw) drawPortItems(port);
    if (step.ends) break;
  }
  // Port 2 gives the text "2". After F3 the digit keeps its former value while port is PortNone.
  if (port != PortNone) {
    installSettings.portDigit = {static_cast<char>('0' + port), '\0'};
  }
  dropNextEvent();
  return port != PortNone ? 1 : 0;
}

std::uint8_t askDosDirectory() {
  drawBanner();
  writeHelp("Please input the directory where you want to install the TALVORN driver.",
            ContinueHelp);
  static_cast<void>(openWindow(DialogFlags, " Path to install TALVORN Driver ", 16, 10, 6, 50));
  // Accepting an answer can change the disk: checkDosDirectory creates the directory if it can,
  // and removeCreatedDirectory takes it back while it is empty.
  return askDirectory(installSettings.dosDirectory, dosDirectoryItem, &checkDosDirectory);
}

std::uint8_t askForWindows() {
  drawBanner();
  writeHelp("If you have Microsoft Windows install in your computer.",
            "Please answer 'Y' to install the TALVORN windows driver for you.");
  static_cast<void>(openWindow(DialogFlags, "", 6, 10, 6, 70));
  drawTextItem(windowsQuestionItem);
  // The answer is only returned; installSettings.forWindows is not set here.
  return askYesNo();
}

std::uint8_t askWindowsDirectory() {
  drawBanner();
  writeHelp("Please input your windows directory to install TALVORN windows driver.", ContinueHelp);
  static_cast<void>(openWindow(DialogFlags, " Where is your Windows Directory ", 16, 10, 6, 50));
  return askDirectory(installSettings.windowsDirectory, windowsDirectoryItem,
                      &checkWindowsDirectory);
}

std::uint8_t confirmSettings() {
  drawBanner();
  static_cast<void>(openWindow(DialogFlags, " Make Confirmation ", 11, 10, 10, 60));
  const std::array<std::string, 3> lines = confirmationLines(installSettings);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    printAt(3, 8, static_cast<std::int16_t>(12 + i), 15, lines[i]);
  }
  printAt(3, 4, 16, 20, "Are the above settings correct ? (Y/N)");
  return askYesNo();
}

}  // namespace install
