// PROBE.EXE: the suites' probe on DOS.
#include "tests/dos_programs/probe/probe.h"

int main() { return probe::probeMain(); }
