/*
 * Runs the setup dialogs on a simulated PC and checks their result codes, the settings they store
 * and the exact contents of the screen. A test builds a DialogFixture, queues key presses and
 * screen captures on its machine, and then calls a dialog; the queue plays out while the dialog
 * waits for input, so the script has to be in place before the call. Dialogs and tests share the
 * global installSettings, which is prepared before a run and read back after it. The key functions
 * and confirmationLines are tested without a machine. Expected screens are text pictures, some
 * with a parallel picture of the colours.
 */
#include "install/flow/setup_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "install/events/event_ring.h"
#include "install/flow/tests/flow_machine.h"
#include "install/records/text.h"

namespace install {
namespace {

using platform::fake::HeadlessMachine;
using testing::EventsRunning;
using testing::FlowDrives;
using testing::FlowMachine;

// Whole screens as the user sees them, and their colours by the legend of
// colourLegend(): '.' desktop, 'd' dialog panel, 'f' frame, 's' block shadow,
// 't' title, 'h' highlighted item, 'r' the confirmation question.
constexpr std::string_view PortMenuScreen =
    R"(                                                                                
     TALVORN Driver Installation                                                
     ═══════════════════════════                                                
                                                                                
                                                                                
                                                                                
                                                                                
                ╔══ Mouse Port Selection ▄════════════════════╗ ▄               
                ║   ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀                    ║ █               
                ║                                             ║ █               
                ║         ■ TALVORN install on COM 1          ║ █               
                ║         ■ TALVORN install on COM 2          ║ █               
                ║         ■ TALVORN install on PS2 Port       ║ █               
                ║                                             ║ █               
                ╚═════════════════════════════════════════════╝ █               
                ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀               
                                                                                
                                                                                
                                                                                
                                                                                
     Press Up and Down arrow keys to select the item you want.                  
     Then press <Enter> to continue, or press <F3> to abort installation.       
                                                                                
                                                                                
                                                                                
)";

// Matches the picture above cell for cell. Row 11 is highlighted from column 26 to 53: the square,
// the 24 characters of the COM 1 text and the blanks around them make 28 cells. The title's own
// half-block shadow reads as 'd', like the panel, while the shadow of the window reads as 's'.
constexpr std::string_view PortMenuColours =
    R"(................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
...............dfffttttttttttttttttttttttdfffffffffffffffffffffds...............
...............dfdddddddddddddddddddddddddddddddddddddddddddddfds...............
...............dfdddddddddddddddddddddddddddddddddddddddddddddfds...............
...............dfddddddddhhhhhhhhhhhhhhhhhhhhhhhhhhhhdddddddddfds...............
...............dfdddddddddddddddddddddddddddddddddddddddddddddfds...............
...............dfdddddddddddddddddddddddddddddddddddddddddddddfds...............
...............dfdddddddddddddddddddddddddddddddddddddddddddddfds...............
...............dfffffffffffffffffffffffffffffffffffffffffffffffds...............
...............ssssssssssssssssssssssssssssssssssssssssssssssssss...............
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
)";

// The field on row 12 is 30 cells wide and shows its unused part as dots, so the ten characters of
// C:\TALVORN leave 20 of them. A default directory of another length changes the number of dots,
// not the position of the frame.
constexpr std::string_view DosDirectoryScreen =
    R"(                                                                                
     TALVORN Driver Installation                                                
     ═══════════════════════════                                                
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
                ╔══ Path to install TALVORN Driver ▄══════════╗ ▄               
                ║   ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀          ║ █               
                ║       C:\TALVORN....................        ║ █               
                ║                                             ║ █               
                ╚═════════════════════════════════════════════╝ █               
                ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀               
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
     Please input the directory where you want to install the TALVORN driver.   
     Then press <Enter> to continue, or press <F3> to abort installation.       
                                                                                
                                                                                
                                                                                
)";

// This window has neither a title nor an input field, and its help lines do not offer F3, because
// the question ends on Y or N alone.
constexpr std::string_view WindowsQuestionScreen =
    R"(                                                                                
     TALVORN Driver Installation                                                
     ═══════════════════════════                                                
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
      ╔═════════════════════════════════════════════════════════════════╗ ▄     
      ║                                                                 ║ █     
      ║  Do you want to install TALVORN Driver for Windows ? (Y/N)      ║ █     
      ║                                                                 ║ █     
      ╚═════════════════════════════════════════════════════════════════╝ █     
      ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀     
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
     If you have Microsoft Windows install in your computer.                    
     Please answer 'Y' to install the TALVORN windows driver for you.           
                                                                                
                                                                                
                                                                                
)";

// The question itself is plain panel colour here, so no 'r' appears; that colour belongs to the
// question in the confirmation window. The panel starts at column 6, one cell to the left of the
// frame.
constexpr std::string_view WindowsQuestionColours =
    R"(................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
.....dfffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffds.....
.....dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddfds.....
.....dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddfds.....
.....dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddfds.....
.....dfffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffds.....
.....ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss.....
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
)";

// Same window position and 30-cell field as the DOS directory dialog; just the title, the text in
// the field and the first help line differ. C:\WINDOWS also has ten characters, hence the same 20
// dots.
constexpr std::string_view WindowsDirectoryScreen =
    R"(                                                                                
     TALVORN Driver Installation                                                
     ═══════════════════════════                                                
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
                ╔══ Where is your Windows Directory ▄═════════╗ ▄               
                ║   ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀         ║ █               
                ║       C:\WINDOWS....................        ║ █               
                ║                                             ║ █               
                ╚═════════════════════════════════════════════╝ █               
                ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀               
                                                                                
                                                                                
                                                                                
                                                                                
                                                                                
     Please input your windows directory to install TALVORN windows driver.     
     Then press <Enter> to continue, or press <F3> to abort installation.       
                                                                                
                                                                                
                                                                                
)";

// Covers the window alone, so the string begins with screen row 10 and the settings stand on rows
// 12 to 14. The port is written COM2 here, without the space that the port menu puts in "COM 2";
// the two texts must not be unified by accident.
constexpr std::string_view ConfirmationRows10To19 =
    R"(           ╔══ Make Confirmation ▄═════════════════════════════════╗ ▄          
           ║   ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀                                 ║ █          
           ║  1. TALVORN install on COM2                           ║ █          
           ║  2. DOS Path     : C:\TALVORN                         ║ █          
           ║  3. Windows Path : C:\WINDOWS                         ║ █          
           ║                                                       ║ █          
           ║       Are the above settings correct ? (Y/N)          ║ █          
           ║                                                       ║ █          
           ╚═══════════════════════════════════════════════════════╝ █          
           ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀          
)";

// Row 16 holds the 'r' run, which covers just the words of the question and not the full width of
// the panel. No setting is highlighted.
constexpr std::string_view ConfirmationColours10To19 =
    R"(..........dffftttttttttttttttttttdffffffffffffffffffffffffffffffffffds..........
..........dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddfds..........
..........dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddfds..........
..........dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddfds..........
..........dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddfds..........
..........dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddfds..........
..........dfdddddddrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrddddddddddfds..........
..........dfdddddddddddddddddddddddddddddddddddddddddddddddddddddddfds..........
..........dfffffffffffffffffffffffffffffffffffffffffffffffffffffffffds..........
..........ssssssssssssssssssssssssssssssssssssssssssssssssssssssssssss..........
)";

// Rows count from 1 and both ends are included, so the defaults take the whole 25-row screen. Each
// row comes back as its 80 cells followed by a newline, also the last one, which is why the raw
// strings above close on a line of their own.
std::string picture(HeadlessMachine& pc, int first = 1, int last = 25) {
  return testing::screenPicture(pc.video(), first, last);
}
// Takes the same row range as picture(), but gives one legend letter for each cell, so a position
// in one result can be looked up in the other as long as the text is plain ASCII.
std::string colours(HeadlessMachine& pc, int first = 1, int last = 25) {
  return testing::attributePicture(pc.video(), testing::colourLegend(), first, last);
}

// A machine with drive A (the installer's), C with a Windows directory, and
// the interface up.
struct DialogFixture {
  // The order of these three members matters: they are destroyed from the last to the first, so
  // the events stop while the machine still exists, and the machine goes before the drives it was
  // built from.
  FlowDrives drives;
  // Optional because the drives must be filled in the constructor body before the machine is built
  // from them.
  std::optional<FlowMachine> machine;
  std::optional<EventsRunning> events;

  DialogFixture() {
    drives.drive('A');
    // Writing the file also brings drive C and its WINDOWS directory into being. SYSTEM.INI is
    // what the Windows directory check looks for, so the preset C:\WINDOWS is accepted as it
    // stands.
    drives.write('C', "WINDOWS/SYSTEM.INI", "[boot]\r\n");
    machine.emplace(drives);
    events.emplace();
    // The settings are global, so they are stored for each fixture anew. dosDirectory is not set
    // here: the tests rely on a fresh fixture offering C:\TALVORN, even after an earlier case
    // stored something else.
    storeText(installSettings.sourceDirectory, "A:");
    storeText(installSettings.windowsDirectory, "C:\\WINDOWS");
    // The directory check compares this size with the free space on the target drive, so it has to
    // be small enough for the simulated drive C.
    manifest.totalBytes = 8000;
  }
  HeadlessMachine& pc() { return machine->pc(); }
  // Captures the screen at the next tick, before the next scripted key.
  void snap(std::string& into, int first = 1, int last = 25) {
    // The action runs later, inside the dialog call. It keeps a reference to the caller's string,
    // which must therefore live until the dialog has returned, whereas the row numbers are copied.
    pc().thenAction([this, &into, first, last] { into = picture(pc(), first, last); });
  }
};

// Tests the menu's decision for one key without drawing anything. The three values of a step are
// the new port, whether the menu ends, and whether the items must be redrawn. The selection stops
// at both ends instead of wrapping: Down on PortPs2 and Up on PortCom1 keep the port. F3 ends with
// PortNone whatever was selected, and an unknown key leaves the port alone with both flags false.
TEST(PortMenuKey, MovesWithinTheThreePortsAndEndsOnEnterOrF3) {
  const struct {
    PortChoice port;
    std::uint16_t code;
    PortMenuStep step;
  } cases[] = {
      {PortCom1, KeyDown, {PortCom2, false, true}},  {PortCom2, KeyDown, {PortPs2, false, true}},
      {PortPs2, KeyDown, {PortPs2, false, true}},  // stays, redrawn all the same
      {PortPs2, KeyUp, {PortCom2, false, true}},     {PortCom1, KeyUp, {PortCom1, false, true}},
      {PortCom2, KeyEnter, {PortCom2, true, false}}, {PortPs2, KeyF3, {PortNone, true, false}},
      {PortCom1, KeyY, {PortCom1, false, false}},    {PortCom2, KeyEsc, {PortCom2, false, false}},
      {PortCom1, 0, {PortCom1, false, false}},  // keys without a code
  };
  for (const auto& c : cases) {
    const PortMenuStep step = portMenuKey(c.port, c.code);
    EXPECT_EQ(step.port, c.step.port) << c.port << " key " << c.code;
    EXPECT_EQ(step.ends, c.step.ends) << c.port << " key " << c.code;
    EXPECT_EQ(step.redraw, c.step.redraw) << c.port << " key " << c.code;
  }
}

// The result has three states: true, false and no answer. A caller has to test for a value first,
// because "no" and "not an answer" would both look false otherwise.
TEST(YesNoKey, AnswersOnlyYAndN) {
  EXPECT_EQ(yesNoKey(KeyY), true);
  EXPECT_EQ(yesNoKey(KeyN), false);
  // The bare characters 'y' and 'n' are no answers, although typing those letters is: the
  // AskForWindows test below gets its answers through letterKey('y') and letterKey('n'). Key codes
  // and character values must not be mixed up.
  for (const std::uint16_t code : {KeyF3, KeyEsc, KeyEnter, std::uint16_t{'y'}, std::uint16_t{'n'},
                                   std::uint16_t{'X'}, KeyCtrlBreak}) {
    EXPECT_EQ(yesNoKey(code), std::nullopt) << code;
  }
}

// Works on a local InstallSettings, since confirmationLines takes its settings as an argument. The
// Windows path is filled in for each case, so the <NONE> row shows that forWindows decides the
// third line and not an empty path.
TEST(ConfirmationLines, ShowThePortThePathsAndNoneWithoutWindows) {
  const struct {
    PortChoice port;
    std::uint8_t forWindows;
    std::array<std::string, 3> lines;
  } cases[] = {
      {PortCom1,
       1,
       {"1. TALVORN install on COM1", "2. DOS Path     : C:\\DRV", "3. Windows Path : C:\\WIN"}},
      {PortCom2,
       0,
       {"1. TALVORN install on COM2", "2. DOS Path     : C:\\DRV", "3. Windows Path : <NONE>"}},
      {PortPs2,
       1,
       {"1. TALVORN install on PS2 Port", "2. DOS Path     : C:\\DRV",
        "3. Windows Path : C:\\WIN"}},
  };
  for (const auto& c : cases) {
    InstallSettings settings;
    settings.port = c.port;
    // The port's number becomes its digit, so PortCom2 gives '2' and the line ends in COM2. The
    // second element ends the text. For PortPs2 the digit does not show in the line.
    settings.portDigit = {static_cast<char>('0' + c.port), '\0'};
    settings.forWindows = c.forWindows;
    storeText(settings.dosDirectory, "C:\\DRV");
    storeText(settings.windowsDirectory, "C:\\WIN");
    EXPECT_EQ(confirmationLines(settings), c.lines) << "port " << c.port;
  }
}

// Both pictures are taken in one action, so text and colours belong to the same moment.
TEST(AskPort, DrawsTheMenuExactly) {
  DialogFixture fixture;
  std::string screen, attributes;
  // Queued ahead of the Enter key because Enter ends the menu; the other way round the capture
  // would come too late to show it waiting.
  fixture.pc().thenAction([&] {
    screen = picture(fixture.pc());
    attributes = colours(fixture.pc());
  });
  fixture.pc().thenKey(testing::EnterKey);
  EXPECT_EQ(askPort(), 1);
  EXPECT_EQ(screen, PortMenuScreen);
  EXPECT_EQ(attributes, PortMenuColours);
}

// Runs whole key sequences through the real menu and checks the return value together with the two
// settings it writes. Four Downs from COM 1 still give PS2, as the selection stops at the last
// item. F3 returns 0 and leaves PortNone with an empty digit, also after the selection has been
// moved.
TEST(AskPort, KeysChooseAPortOrAbort) {
  using namespace testing;
  const struct {
    std::vector<std::uint16_t> keys;
    std::uint8_t result;
    PortChoice port;
    std::string_view digit;
  } cases[] = {
      {{EnterKey}, 1, PortCom1, "1"},
      {{DownKey, EnterKey}, 1, PortCom2, "2"},
      {{DownKey, DownKey, DownKey, DownKey, EnterKey}, 1, PortPs2, "3"},
      {{UpKey, UpKey, EnterKey}, 1, PortCom1, "1"},
      {{DownKey, DownKey, UpKey, EnterKey}, 1, PortCom2, "2"},
      {{letterKey('y'), EscKey, BackspaceKey, DownKey, EnterKey},
       1,
       PortCom2,
       "2"},  // ignored keys
      {{F3Key}, 0, PortNone, ""},
      {{DownKey, F3Key}, 0, PortNone, ""},
  };
  for (const auto& c : cases) {
    // A new fixture for each case gives the key script a fresh queue and the menu a fresh screen.
    DialogFixture fixture;
    for (const std::uint16_t key : c.keys) fixture.pc().thenKey(key);
    EXPECT_EQ(askPort(), c.result);
    EXPECT_EQ(installSettings.port, c.port);
    EXPECT_EQ(textOf(installSettings.portDigit), c.digit);
  }
}

// Alternates captures and Down presses, so each picture shows the menu as it stands after the key
// before it. The third Down has nowhere to go, which is why the PS2 picture is expected twice.
TEST(AskPort, HighlightFollowsTheSelection) {
  DialogFixture fixture;
  std::vector<std::string> itemRows;
  const auto snapItems = [&] {
    fixture.pc().thenAction([&] {
      // Rows 11 to 13 are the three items. Columns 26 to 56 make 31 cells, just enough for the
      // longest highlight.
      itemRows.push_back(
          testing::attributePicture(fixture.pc().video(), testing::colourLegend(), 11, 13, 26, 56));
    });
  };
  snapItems();
  fixture.pc().thenKey(testing::DownKey);
  snapItems();
  fixture.pc().thenKey(testing::DownKey);
  snapItems();
  fixture.pc().thenKey(testing::DownKey);
  snapItems();
  fixture.pc().thenKey(testing::EnterKey);
  askPort();
  // The highlight is as wide as the item's own text with its square and blanks. A COM item takes
  // 28 cells and leaves "ddd" at the end, while the PS2 item with its 27 letters and blanks of
  // text fills all 31.
  const std::string com1 =
      std::string(28, 'h') + "ddd\n" + std::string(31, 'd') + "\n" + std::string(31, 'd') + "\n";
  const std::string com2 =
      std::string(31, 'd') + "\n" + std::string(28, 'h') + "ddd\n" + std::string(31, 'd') + "\n";
  const std::string ps2 =
      std::string(31, 'd') + "\n" + std::string(31, 'd') + "\n" + std::string(31, 'h') + "\n";
  EXPECT_EQ(itemRows, (std::vector<std::string>{com1, com2, ps2, ps2}));
}

// Calls the menu twice on one machine. The second run must open on COM 1 even though
// installSettings still holds PortPs2, so the menu does not start from the stored choice.
TEST(AskPort, StartsAtComOneAfterAnEarlierChoice) {
  DialogFixture fixture;
  fixture.pc().thenKeys({testing::DownKey, testing::DownKey, testing::EnterKey});
  askPort();
  ASSERT_EQ(installSettings.port, PortPs2);
  std::string items;
  fixture.pc().thenAction([&] { items = colours(fixture.pc(), 11, 13); });
  // This Enter is queued after the first askPort has returned, so it can only serve the second
  // menu. With no arrow key before it, it takes whatever item the menu opened on.
  fixture.pc().thenKey(testing::EnterKey);
  askPort();
  EXPECT_EQ(installSettings.port, PortCom1);
  // Offset 25 in the first captured row is screen column 26, where the highlight of the first item
  // begins. The 28 cells from there are the full COM 1 highlight.
  EXPECT_EQ(items.substr(25, 28), std::string(28, 'h'));
}

// Keys already waiting in the ring: the one after the deciding key is taken
// by the dialog that ends.
TEST(Dialogs, TakeTheKeyTypedAheadOfTheNextDialog) {
  // The dialogs share one signature, so they can be called through a plain function pointer. The
  // rows cover the keys that end the menu both ways, a yes and a no.
  const struct {
    const char* what;
    std::uint8_t (*dialog)();
    std::uint16_t deciding;
  } cases[] = {
      {"port menu", &askPort, KeyEnter},
      {"port menu abort", &askPort, KeyF3},
      {"Windows question", &askForWindows, KeyY},
      {"confirmation", &confirmSettings, KeyN},
  };
  for (const auto& c : cases) {
    DialogFixture fixture;
    // The confirmation window prints the port, so it needs one to be set. For the port menu these
    // values are overwritten by the result.
    installSettings.port = PortCom1;
    installSettings.portDigit = {'1', '\0'};
    // Posts straight into the event ring instead of scripting keys, so that all three are waiting
    // before the dialog starts. The first decides, KeyDown goes with the ending dialog, and KeyUp
    // has to survive for the next reader.
    ASSERT_TRUE(postEvent(KeyPress, 0, 0, c.deciding));
    ASSERT_TRUE(postEvent(KeyPress, 0, 0, KeyDown));
    ASSERT_TRUE(postEvent(KeyPress, 0, 0, KeyUp));
    c.dialog();
    const InputEvent left = nextEvent();
    EXPECT_EQ(left.kind, KeyPress) << c.what;
    EXPECT_EQ(left.code, KeyUp) << c.what;
    // An empty ring proves that KeyUp was the one event left, so the dialog took two events, no
    // more and no fewer.
    EXPECT_EQ(nextEvent().kind, NoEvent) << c.what;
  }
}

// Enter on the untouched field accepts the offered C:\TALVORN. The fixture laid out just WINDOWS
// on drive C, so a TALVORN directory there afterwards was made by the dialog's own check, before
// any file is installed.
TEST(AskDosDirectory, DrawsTheFieldExactly) {
  DialogFixture fixture;
  std::string screen;
  fixture.snap(screen);
  fixture.pc().thenKey(testing::EnterKey);
  EXPECT_EQ(askDosDirectory(), 1);
  EXPECT_EQ(screen, DosDirectoryScreen);
  EXPECT_TRUE(fixture.drives.exists('C', "TALVORN"));
}

// Each row is a small script: plain characters are typed, "\n" is Enter, "\x03" is F3, and "\x01"
// marks a place where a warning should be standing. The loop turns it into queued keys and
// actions, and nothing is typed until askDosDirectory runs.
TEST(AskDosDirectory, TakesACheckedDirectoryOrAbortsWithF3) {
  using namespace testing;
  const struct {
    const char* what;
    // The floppy row splits its literal after "\x01" because a hex escape takes in every hex digit
    // that follows: written together, "\x01C" would be a single character and the C of the drive
    // would be lost.
    std::string typed;  // after emptying the field; "\n" marks Enter
    std::uint8_t result;
    std::string_view directory;
    int warnings;
  } cases[] = {
      {"accepted, trailing backslash dropped", "C:\\DRV\\\n", 1, "C:\\DRV", 0},
      {"lower case is stored upper", "c:\\drv\n", 1, "C:\\DRV", 0},
      {"floppy, then a good one",
       "A:\\DRV\n\x01"
       "C:\\DRV\n",
       1, "C:\\DRV", 1},
      {"F3 after typing keeps the old text", "C:\\OTHER\x03", 0, "C:\\TALVORN", 0},
      // The refused text less its backslash stays in the field; F3 keeps it.
      {"refused, then F3", "C:\\123456789\\\n\x01\x03", 0, "C:\\123456789", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DialogFixture fixture;
    HeadlessMachine& pc = fixture.pc();
    int warnings = 0;
    // The field opens with C:\TALVORN in it, so it is emptied before the first typed character.
    clearField(pc);
    std::string pending;
    // Plain characters are collected and queued as one text as soon as a control mark follows,
    // which keeps them ahead of that mark's key.
    const auto flush = [&] {
      typeText(pc, pending);
      pending.clear();
    };
    for (const char ch : c.typed) {
      if (ch == '\n') {
        flush();
        pc.thenKey(EnterKey);
      } else if (ch == '\x03') {
        flush();
        pc.thenKey(F3Key);
      } else if (ch == '\x01') {  // a warning stands: count it, dismiss it
        flush();
        // The count goes up while the dialog runs, so a missing warning shows as a wrong total at
        // the end. Enter then closes the box, and the field needs emptying because the refused
        // text is offered again. For "C:\123456789\" that leaves an empty field for F3, yet the
        // setting keeps C:\123456789, which the check stored when it refused.
        pc.thenAction([&] {
          if (picture(pc).find(" Warning ") != std::string::npos) ++warnings;
        });
        pc.thenKey(EnterKey);
        clearField(pc);
      } else {
        pending += ch;
      }
    }
    // Queues text that no control mark follows. The present rows all end in Enter or F3, so
    // nothing is left over for them.
    flush();
    EXPECT_EQ(askDosDirectory(), c.result);
    EXPECT_EQ(textOf(installSettings.dosDirectory), c.directory);
    EXPECT_EQ(warnings, c.warnings);
  }
}

// Follows one refusal step by step: the first capture sees the warning, Enter closes it, and the
// second capture sees row 12 with the field open again. F3 then ends the dialog with the shortened
// text still in the setting.
TEST(AskDosDirectory, OffersARefusedDirectoryAgainWithoutItsBackslash) {
  DialogFixture fixture;
  HeadlessMachine& pc = fixture.pc();
  testing::clearField(pc);
  testing::typeText(pc, "B:\\X\\");
  pc.thenKey(testing::EnterKey);
  std::string warning, again;
  fixture.snap(warning, 9, 16);
  pc.thenKey(testing::EnterKey);  // dismisses the warning
  fixture.snap(again, 12, 12);
  pc.thenKey(testing::F3Key);
  EXPECT_EQ(askDosDirectory(), 0);
  EXPECT_NE(warning.find("Cannot install to floppy disk!"), std::string::npos) << warning;
  // The frame stands in column 17 and the field starts in column 25. The four characters of B:\X
  // and 26 dots fill its 30 cells.
  const std::string field =
      std::string(16, ' ') + "\u2551" + std::string(7, ' ') + "B:\\X" + std::string(26, '.');
  // The cut is measured in bytes of the expected text, since the frame character takes more than
  // one byte in UTF-8; a count of columns would end too early.
  EXPECT_EQ(again.substr(0, field.size()), field);
  EXPECT_EQ(textOf(installSettings.dosDirectory), "B:\\X");
}

// The return value is the answer itself, so 0 means no Windows driver and not an abort. In the
// last row F3, Esc, Enter and X are passed over and the N after them decides.
TEST(AskForWindows, DrawsTheQuestionAndWaitsForYOrN) {
  using namespace testing;
  const struct {
    std::vector<std::uint16_t> keys;
    std::uint8_t answer;
  } cases[] = {
      {{letterKey('y')}, 1},
      {{letterKey('Y')}, 1},
      {{letterKey('n')}, 0},
      {{F3Key, EscKey, EnterKey, letterKey('x'), letterKey('N')}, 0},
  };
  for (const auto& c : cases) {
    DialogFixture fixture;
    std::string screen, attributes;
    bool cursorShown = false;
    fixture.pc().thenAction([&] {
      screen = picture(fixture.pc());
      attributes = colours(fixture.pc());
      // The cursor is on while the question waits and must be off again once it is answered, so it
      // is read once inside the action and once after the return.
      cursorShown = fixture.pc().video().cursorVisible();
    });
    for (const std::uint16_t key : c.keys) fixture.pc().thenKey(key);
    EXPECT_EQ(askForWindows(), c.answer);
    EXPECT_EQ(screen, WindowsQuestionScreen);
    EXPECT_EQ(attributes, WindowsQuestionColours);
    EXPECT_TRUE(cursorShown);
    EXPECT_FALSE(fixture.pc().video().cursorVisible());
  }
}

TEST(AskWindowsDirectory, DrawsTheFieldAndWantsASystemIni) {
  DialogFixture fixture;
  HeadlessMachine& pc = fixture.pc();
  std::string screen, warning;
  fixture.snap(screen);
  testing::clearField(pc);
  testing::typeText(pc, "C:\\WIN31\\");
  pc.thenKey(testing::EnterKey);
  fixture.snap(warning, 9, 16);
  pc.thenKey(testing::EnterKey);
  // The refused text is back in the field after the warning, so without emptying it again the
  // second path would be typed onto the first.
  testing::clearField(pc);
  testing::typeText(pc, "c:\\windows\\");
  pc.thenKey(testing::EnterKey);
  EXPECT_EQ(askWindowsDirectory(), 1);
  EXPECT_EQ(screen, WindowsDirectoryScreen);
  EXPECT_NE(warning.find("The specified windows directory does not exist !"), std::string::npos);
  EXPECT_EQ(textOf(installSettings.windowsDirectory), "C:\\WINDOWS");
}

// The preset directory would pass the check, so the 0 comes from F3 alone, and the setting stays
// as it was.
TEST(AskWindowsDirectory, F3Aborts) {
  DialogFixture fixture;
  fixture.pc().thenKey(testing::F3Key);
  EXPECT_EQ(askWindowsDirectory(), 0);
  EXPECT_EQ(textOf(installSettings.windowsDirectory), "C:\\WINDOWS");
}

// F3 and Enter come before the N and must be ignored, which makes the capture and the single
// answer one run. Unlike in the directory dialogs, F3 does not end this window.
TEST(ConfirmSettings, DrawsTheSettingsAndWaitsForYOrN) {
  DialogFixture fixture;
  installSettings.port = PortCom2;
  installSettings.portDigit = {'2', '\0'};
  installSettings.forWindows = 1;
  std::string screen, attributes, banner;
  bool cursorShown = false;
  fixture.pc().thenAction([&] {
    screen = picture(fixture.pc(), 10, 19);
    attributes = colours(fixture.pc(), 10, 19);
    // Joins the rows above and below the window, so that help lines left on the screen by another
    // dialog would show up in the comparison.
    banner = picture(fixture.pc(), 1, 9) + picture(fixture.pc(), 20, 25);
    cursorShown = fixture.pc().video().cursorVisible();
  });
  fixture.pc().thenKeys({testing::F3Key, testing::EnterKey, testing::letterKey('n')});
  EXPECT_EQ(confirmSettings(), 0);
  EXPECT_EQ(screen, ConfirmationRows10To19);
  EXPECT_EQ(attributes, ConfirmationColours10To19);
  // No help lines: only the banner stands outside the window.
  const std::string blank = std::string(80, ' ') + "\n";
  // Builds the 15 rows outside the window: a blank row, the title, its underline and six blank
  // rows on either side of the window. Title and underline are 27 cells long, so 5 blanks before
  // and 48 after them fill the 80 columns.
  std::string expected =
      blank + "     TALVORN Driver Installation" + std::string(48, ' ') + "\n" + "     ";
  for (int i = 0; i < 27; ++i) expected += "\u2550";
  expected += std::string(48, ' ') + "\n";
  for (int row = 4; row <= 9; ++row) expected += blank;
  for (int row = 20; row <= 25; ++row) expected += blank;
  EXPECT_EQ(banner, expected);
  EXPECT_TRUE(cursorShown);
}

// Checks the lines on the screen itself, where the ConfirmationLines test above looks at the texts
// alone. The fixture keeps C:\WINDOWS stored in all cases, so <NONE> again comes from forWindows
// being 0.
TEST(ConfirmSettings, ShowsEachPortAndNoneWithoutWindows) {
  const struct {
    PortChoice port;
    std::uint8_t forWindows;
    std::string_view row12, row14;
  } cases[] = {
      {PortCom1, 1, "1. TALVORN install on COM1", "3. Windows Path : C:\\WINDOWS"},
      {PortCom2, 0, "1. TALVORN install on COM2", "3. Windows Path : <NONE>"},
      {PortPs2, 0, "1. TALVORN install on PS2 Port", "3. Windows Path : <NONE>"},
  };
  for (const auto& c : cases) {
    DialogFixture fixture;
    installSettings.port = c.port;
    installSettings.portDigit = {static_cast<char>('0' + c.port), '\0'};
    installSettings.forWindows = c.forWindows;
    std::string row12, row13, row14;
    fixture.pc().thenAction([&] {
      // The text starts in column 15 and the last column is included, hence the minus one. Row 13
      // needs 28 cells: 18 up to the path and ten for C:\TALVORN.
      row12 = fixture.pc().rowText(12, 15, 15 + static_cast<int>(c.row12.size()) - 1);
      row13 = fixture.pc().rowText(13, 15, 15 + 28 - 1);
      row14 = fixture.pc().rowText(14, 15, 15 + static_cast<int>(c.row14.size()) - 1);
    });
    fixture.pc().thenKey(testing::letterKey('Y'));
    EXPECT_EQ(confirmSettings(), 1);
    EXPECT_EQ(row12, c.row12);
    EXPECT_EQ(row13, "2. DOS Path     : C:\\TALVORN");
    EXPECT_EQ(row14, c.row14);
  }
}

}  // namespace
}  // namespace install
