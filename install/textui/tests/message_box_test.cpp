/*
 * Runs messageBox on a headless machine and compares the screen cell by cell with pictures built
 * from literal coordinates. The call returns only once the box has ended, so each test queues its
 * mouse events, keys and screen-reading actions on the machine first. A queued action captures the
 * screen while the box waits, and the checks run after messageBox has returned. The tests cover
 * geometry and colours, what ends the wait, the cut of a long message, and the cells put back
 * underneath.
 */
#include "install/textui/message_box.h"

#include <gtest/gtest.h>

#include <string>

#include "install/events/event_ring.h"
#include "platform/keyboard.h"
#include "toolkit_fixture.h"

namespace install {
namespace {

using testing_support::paintPattern;
using testing_support::sameScreen;
using testing_support::ScreenPicture;
using testing_support::Toolkit;

constexpr std::uint16_t Enter = platform::EnterKey;
const std::string Prompt = "<<< Press any key to continue >>>";

struct Colours {
  const char* adapter;
  platform::fake::HeadlessOptions options;
  testing_support::NoticeColours window;
  // The prompt's attribute is the message's with bit 7, the blink bit, set: 0x47 becomes 0xC7 and
  // 0x07 becomes 0x87.
  std::uint8_t message, prompt;
};

const Colours Adapters[] = {
    {"colour", {}, {0x4E, 0x20, 0x48}, 0x47, 0xC7},
    {"monochrome", testing_support::monochrome(), {0x07, 0x70, 0x00}, 0x07, 0x87},
};

// The width is the longer of message and prompt plus ten. The prompt has 33 characters, so lengths
// 13 and 33 both give 43 columns (19 to 61), while 70 gives the full 80.
struct BoxCase {
  std::size_t length;
  int left, right;  // the window's columns
};

// 35 / 2 truncates, so the 35-character box starts a column further left.
const BoxCase Boxes[] = {{13, 19, 61}, {33, 19, 61}, {34, 19, 62}, {35, 18, 62}, {70, 1, 80}};

// The letters cycle through the alphabet, so a message that is shifted or cut at the wrong place
// shows different letters.
std::string messageOf(std::size_t length) {
  std::string message;
  for (std::size_t i = 0; i < length; ++i) message += static_cast<char>('a' + i % 26);
  return message;
}

TEST(MessageBox, GeometryAndColoursThenTheScreenComesBack) {
  for (const Colours& adapter : Adapters) {
    for (const BoxCase& box : Boxes) {
      Toolkit toolkit(adapter.options);
      paintPattern(toolkit.video());
      const ScreenPicture before = ScreenPicture::of(toolkit.video());
      ScreenPicture expected = before;
      testing_support::noticeWindow(expected, box.left, 9, box.right, 16, " Warning ",
                                    adapter.window);
      const std::string message = messageOf(box.length);
      expected.text(11, box.left + 4, message, adapter.message);
      expected.text(13, 23, Prompt, adapter.prompt);

      ScreenPicture shown;
      // Queued ahead of the key, so that the picture is taken with the box still open.
      toolkit.machine.thenAction([&] { shown = ScreenPicture::of(toolkit.video()); });
      toolkit.machine.thenKey(Enter);
      messageBox(" Warning ", message);

      // Compare the picture taken while the box waited.
      platform::Video view;
      // sameScreen reads its second side from a Video, so the stored picture is copied into a
      // separate one. By now the toolkit's own screen no longer shows the box.
      for (int row = 1; row <= platform::ScreenRows; ++row) {
        for (int column = 1; column <= platform::ScreenColumns; ++column) {
          const platform::Cell cell = shown.at(row, column);
          view.setTextAttribute(cell.attribute);
          view.setTextPosition(row, column);
          view.writeText(std::string_view(reinterpret_cast<const char*>(&cell.character), 1));
        }
      }
      EXPECT_TRUE(sameScreen(expected, view)) << adapter.adapter << ", " << box.length;
      EXPECT_TRUE(sameScreen(before, toolkit.video()))
          << adapter.adapter << ", " << box.length << ", after the key";
    }
  }
}

TEST(MessageBox, OnlyAKeyEndsItAndTheKeyIsConsumed) {
  Toolkit toolkit;
  auto& machine = toolkit.machine;
  bool openAfterMouse = false;
  machine.thenMouse({0, 100, 50});
  machine.thenMouse({platform::LeftButtonBit, 100, 50});  // a left press does not end it
  machine.thenMouse({0, 100, 50});
  // Columns 23 to 55 are the prompt's 33 characters; they still hold it only if none of the mouse
  // events closed the box.
  machine.thenAction([&] { openAfterMouse = machine.rowText(13, 23, 55) == Prompt; }, 40);
  machine.thenKey('y');
  messageBox(" Warning ", "Cannot install to floppy disk!");
  EXPECT_TRUE(openAfterMouse);
  EXPECT_EQ(machine.rowText(13, 23, 55), std::string(33, ' '));
  machine.runTicks(2);
  // A 'y' left in the queue would surface here as a different kind of event and fail the check.
  // Idle and pointer-move events are skipped because they say nothing about the key.
  InputEvent next = nextEvent();
  while (next.kind == Idle || next.kind == PointerMove) next = nextEvent();
  EXPECT_EQ(next.kind, NoEvent);
}

TEST(MessageBox, ALongerMessageIsCutToTheWidestBox) {
  Toolkit toolkit;
  paintPattern(toolkit.video());
  const ScreenPicture before = ScreenPicture::of(toolkit.video());
  std::string row11, row9;
  toolkit.machine.thenAction([&] {
    row11 = toolkit.machine.rowText(11, 1, 80);
    row9 = toolkit.machine.rowText(9, 1, 80);
  });
  toolkit.machine.thenKey(Enter);
  // 75 characters would need 85 columns. Cut to 70 they need exactly 80, and the text starts at
  // column 5, which is index 4 of the row read above.
  const std::string message = messageOf(75);
  messageBox(" Warning ", message);
  EXPECT_EQ(row11.substr(4, 70), message.substr(0, 70));
  EXPECT_EQ(row9.substr(1, 1), "\xC9");   // the frame starts at column 2
  EXPECT_EQ(row9.substr(76, 1), "\xBB");  // and ends at column 77
  EXPECT_TRUE(sameScreen(before, toolkit.video()));
}

}  // namespace
}  // namespace install
