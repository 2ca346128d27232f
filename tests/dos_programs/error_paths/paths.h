// PATHS.EXE of the DOSBox suite: takes what a program of ours takes (the
// timer tick hooked, the cursor hidden, the pointer shown, the speaker on, the
// screen drawn on), then leaves by the way its command line names:
//   fatal           a plain new the heap cannot give: the run-time's fatal end
//   no-room         the heap filled with nothrow new, then a new file asked
//                   for: "stream-none=1" when no stream came, then a
//                   normal end
//   critical-fail   a critical error that allows Fail: answered Fail, then a
//                   normal end
//   critical-abort  one that does not: answered Abort, after which the
//                   program ends at once with INT 21h 4Ch, as DOS ends it
//   return          a normal end; it writes DOS's BREAK setting while the
//                   vector is hooked ("hooked-break=N") and after
//                   ("unhooked-break=N")
// It writes the critical error's answer ("answer=N") to standard output.
#pragma once

namespace error_paths {

int pathsMain();

}  // namespace error_paths
