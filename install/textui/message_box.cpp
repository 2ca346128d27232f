#include "install/textui/message_box.h"

#include <algorithm>

#include "install/events/event_ring.h"
#include "install/textui/screen.h"
#include "install/textui/text_output.h"
#include "install/textui/text_window.h"
#include "platform/machine.h"

namespace install {

void messageBox(std::string_view title, std::string_view message) {
  // A longer message would push the box off the screen, so it is cut to fit.
  const std::string_view shown = message.substr(0, std::min(message.find('\0'), MessageBoxLongest));
  const int width = static_cast<int>(std::max(shown.size(), MessageBoxPrompt.size())) + 10;
  const int column = (platform::ScreenColumns - width) / 2 + 1;
  constexpr std::int16_t Row = 9;
  constexpr std::int16_t Height = 8;
  TextWindow window =
      openWindow(SaveBackground | InstallerWindow, title, static_cast<std::int16_t>(column), Row,
                 Height, static_cast<std::int16_t>(width));
  hidePointer();
  printAt(colourScheme.highlightBack, colourScheme.highlightText, Row + 2,
          static_cast<std::int16_t>(column + 4), shown);
  platform::video().setTextColour(static_cast<std::uint16_t>(colourScheme.highlightText + 16));
  platform::video().setBackground(colourScheme.highlightBack);
  printCentred(MessageBoxPrompt, Row + 4);
  showPointer();
  // Keys alone end the box: the installer registers no hot zone to click.
  for (;;) {
    const InputEvent event = nextEvent();
    if (event.kind == KeyPress) break;
    if (event.kind == NoEvent) platform::interrupts().waitForInterrupt();
  }
  closeWindow(std::move(window));
}

}  // namespace install
