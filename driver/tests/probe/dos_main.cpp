// DRVPROBE.EXE: the driver probe on DOS.
#include "driver/tests/probe/probe.h"

int main() { return probe::probeMain(); }
