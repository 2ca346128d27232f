// Every exit status the two programs end with, and what it tells whoever
// started them. The machine ends a program with 2, 130 and 255 itself; the
// programs choose the others.
#pragma once

namespace platform {

// install: a completed installation, or no INSTALL.INF; mousetest: every end
// of its own, Esc or no driver.
inline constexpr int ExitSuccess = 0;
// install: INSTALL.INF or the installer's directory refused.
inline constexpr int ExitRefused = 1;
// The host set-up can't work (a bad setting, no drive, no usable terminal),
// or the answer to --help or --version can't be written.
inline constexpr int ExitCannotStart = 2;
// install: the user aborted with F3.
inline constexpr int ExitAborted = 3;
// install: an installation ran but some file could not be installed, and the
// run was undone; also a start that found a journal it could not deal with.
inline constexpr int ExitFailed = 4;
// The drive a program works on alone is held by another process; nothing
// changed.
inline constexpr int ExitDriveInUse = 5;
// Ctrl-Break (Ctrl-C on the host) that the program does not take, as DOS ends
// a program on ^C.
inline constexpr int ExitBreak = 130;
// DOS only: the run-time met a fault it cannot go on from (a broken invariant
// of the C++ library, an allocation the heap cannot give).
inline constexpr int ExitFatal = 255;

}  // namespace platform
