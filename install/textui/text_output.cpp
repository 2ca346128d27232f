/*
 * Writes text through the platform's video object, whose colours and position persist between
 * calls. printAt and drawTextItem set both before writing, while printCentred sets only the
 * position and prints in the colours an earlier call left.
 */
#include "install/textui/text_output.h"

#include "install/textui/screen.h"
#include "platform/machine.h"

namespace install {

void printAt(std::uint32_t background, std::uint16_t textColour, std::int16_t row,
             std::int16_t column, std::string_view text) {
  platform::Video& video = platform::video();
  video.setTextColour(textColour);
  video.setBackground(background);
  video.setTextPosition(row, column);
  video.writeText(untilNul(text));
}

void printCentred(std::string_view text, std::int16_t row) {
  const std::string_view shown = untilNul(text);
  // Cast to int so that an overlong text cannot wrap an unsigned difference. 20 characters start
  // at column 30, 21 at 29.
  const int column = (platform::ScreenColumns - static_cast<int>(shown.size())) / 2;
  platform::video().setTextPosition(row, column);
  platform::video().writeText(shown);
}

void drawTextItem(const TextItem& item) {
  platform::Video& video = platform::video();
  if (item.highlighted != 0) {
    video.setTextColour(colourScheme.highlightText);
    video.setBackground(colourScheme.highlightBack);
  } else {
    video.setTextColour(colourScheme.dialogText);
    video.setBackground(colourScheme.dialogBack);
  }
  video.setTextPosition(item.row, item.column);
  video.writeText(untilNul(std::string_view(item.text.data(), item.text.size())));
}

}  // namespace install
