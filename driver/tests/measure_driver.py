#!/usr/bin/env python3
"""Figures of TALVORN.COM (scripts/measure-driver.sh runs this): its size on
disk, what stays resident (DOS's memory block of the loaded driver, as the
probe reads it in Debian's DOSBox 0.74, and the map's resident end), the time
from the probe's request to the pointer moving, in BIOS ticks (the far end of
the null modem answers each "L" with a packet; DOSBox's timer counter and its
tick interrupt are not in step closely enough for a finer measure), and what a stream of packets takes from a
busy program (rounds of the probe's loop in 36 ticks, quiet and streaming,
with the pointer hidden, shown in text mode and shown in mode 12h, where each
packet moves it), and the deepest use of the driver's own stack.
DOSBox runs at a fixed 30000 cycles a millisecond (tests/dosbox.py),
so the CPU figure is in DOSBox's cycles.

Usage: measure_driver.py  (DOS_BIN_DIR, SOURCE_DIR)"""

import os
import re
import sys
import threading
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import resident_test  # noqa: E402
from nullmodem_mouse import microsoft_packet  # noqa: E402

TICK_MS = 65536 * 1000 / 1193182
CYCLES_PER_MS = 30000


class Figures(resident_test.ResidentTestCase):
    def runTest(self):
        bin_dir = resident_test.DOS_BIN_DIR
        com = os.path.join(bin_dir, "TALVORN.COM")
        with open(os.path.join(bin_dir, "TALVORN.map")) as f:
            end = int(re.search(r"0x([0-9a-f]+)\s+driver_resident_end", f.read()).group(1), 16)
        costs = ["COST", "COSTTEXT", "COSTVGA"]
        lines = ["A:\\TALVORN.COM /1", "Y:\\PROBE.EXE STATE", "Y:\\PROBE.EXE LATENCY"]
        lines += ["Y:\\PROBE.EXE " + word for word in costs]
        lines += ["Y:\\PROBE.EXE STACK"]
        sent = [0] * len(costs)
        with self.run_dos(lines) as run:
            def answer():
                try:
                    stream()
                except OSError:
                    pass  # DOSBox ended

            def stream():
                # One packet an "L"; packets back to back from each "C"
                # to its "E".
                seen = 0
                while True:
                    data = bytes(run.mouse.received)
                    started, ended = data.count(b"C"), data.count(b"E")
                    if data.count(b"L") > seen:
                        seen += 1
                        run.mouse.send(microsoft_packet(8, 0))
                    elif started > ended:
                        run.mouse.send(microsoft_packet(1, 1))
                        sent[started - 1] += 1
                        time.sleep(3 * 10 / 1200)  # three bytes at 1200 baud
                        continue
                    elif ended == len(costs):
                        return
                    time.sleep(0.005)
            thread = threading.Thread(target=answer, daemon=True)
            thread.start()
            run.box.wait_ended(240)
            thread.join(5)
            state = resident_test.probe_lines(run.output(1))
            latency = [row[0] for row in resident_test.probe_lines(run.output(2))["latency"]]
            rounds = [resident_test.probe_lines(run.output(3 + i))["rounds"][0]
                      for i in range(len(costs))]
            stack = resident_test.probe_lines(run.output(3 + len(costs)))["stack"][0]
        resident = state["resident"][0][0]
        print("TALVORN.COM on disk: %d bytes" % os.path.getsize(com))
        print("resident: %d bytes (DOS's block of the loaded driver, PSP included); "
              "the map's resident end: %d bytes (%d paragraphs)"
              % (resident, end, (end + 15) // 16))
        counts = {t: latency.count(t) for t in sorted(set(latency))}
        print("request to pointer moved, 16 rounds from the start of a tick (the null "
              "modem's round trip included): %s"
              % ", ".join("%d x %d BIOS ticks" % (n, t) for t, n in counts.items()))
        window_ms = 36 * TICK_MS
        # Packets the far end sent while the probe counted (it streams from
        # "C" to "E", a little longer than the 36 ticks).
        for what, (quiet, busy), packets in zip(
                ("the pointer hidden", "the pointer shown in text mode 3",
                 "the pointer shown in mode 12h"), rounds, sent):
            taken = 1 - busy / quiet
            print("busy loop in 36 ticks, %s: %d rounds quiet, %d while %d packets came "
                  "(%.2f %% of the CPU): %.0f DOSBox cycles a packet"
                  % (what, quiet, busy, packets, 100 * taken,
                     taken * window_ms * CYCLES_PER_MS / max(packets, 1)))
        print("the driver's own stack: %d of %d bytes used (the deepest, after the runs above)"
              % (stack[1], stack[0]))


if __name__ == "__main__":
    resident_test.skip_unless_built()
    result = __import__("unittest").TextTestRunner(verbosity=0).run(Figures())
    sys.exit(0 if result.wasSuccessful() else 1)
