// The terminal's input thread: reads the tty's raw bytes, decodes them and
// hands keys to the BIOS keyboard buffer and mouse reports to the mouse
// driver, then wakes the waiting program. A lone Esc is decided after the
// Esc delay. Signals that want the view's attention (a resize, a resume)
// wake the program too.
//
// Owns its thread; stop() (or the destructor) ends it and waits for it.
#pragma once

#include <functional>
#include <thread>

#include "platform/host/host_events.h"
#include "platform/host/self_pipe.h"
#include "platform/host/terminal/host_keyboard.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/host/terminal/screen_fit.h"
#include "platform/host/terminal/terminal_session.h"

namespace platform::host::terminal {

struct InputSinks {
  HostKeyboard* keyboard = nullptr;
  std::function<void(const MouseReport&)> mouse;  // on the input thread
  std::function<void()> ctrlBreak;                // on the input thread
  Waker* waker = nullptr;
  // How the screen fits the terminal now: keys are dropped while the notice
  // hides it, and a mouse report's line is turned into the PC row it shows.
  const ShownFit* fit = nullptr;
  // Under GNU screen with the mouse reported: screen holds a lone Esc until
  // the next input comes, so while the screen is shown the thread asks the
  // terminal screen runs in for its cursor position every EscProbePeriod_ms
  // (through screen, which passes the question on); the answer comes after
  // a held Esc and releases it, and is itself dropped.
  bool probeHeldEsc = false;
};

inline constexpr int EscProbePeriod_ms = 200;

// Takes out of `bytes` each whole cursor position answer (Esc [ row ; column
// R) while `awaited` of them are awaited, counting each down; the rest stays
// in order.
void dropPositionAnswers(std::string& bytes, int& awaited);

class TerminalInput {
 public:
  TerminalInput(TerminalSession& session, InputSinks sinks, int escDelay_ms);
  ~TerminalInput();
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  void start();
  void stop();
  // Why the thread's stop pipe could not be made (an errno value), 0 when it was.
  int setUpError() const { return stop_.error(); }

 private:
  void run();
  void deliver(const std::vector<DecodedInput>& inputs);

  TerminalSession& session_;
  InputSinks sinks_;
  int escDelay_ms_;
  SelfPipe stop_;  // ends the thread
  std::thread thread_;
};

}  // namespace platform::host::terminal
