// NESTING.EXE of the DOSBox suite: hooks INT 61h and INT 60h onto our
// entries and raises INT 60h from a stack in another segment; the test build
// of the entries raises INT 61h in the outer entry's restore window. Writes
// "outer=1 nested=1 stack=kept" when both handlers ran once and the outer
// stack came back whole; status 0.
#pragma once

namespace nesting_test {

int nestingMain();

}  // namespace nesting_test
