#!/usr/bin/env python3
"""Figures of TALVORN.COM (scripts/measure-driver.sh runs this): its size on
disk, what stays resident (DOS's memory block of the loaded driver, as the
probe reads it in Debian's DOSBox 0.74, and the map's resident end), the time
from the probe's request to the pointer moving, in BIOS ticks (the far end of
the null modem answers each "L" with a packet; DOSBox's timer counter and its
tick interrupt are not in step closely enough for a finer measure), and what a stream of packets takes from a
busy program (rounds of the probe's loop in 36 ticks, quiet and streaming).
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
        lines = ["A:\\TALVORN.COM /1", "Y:\\DRVPROBE.EXE STATE", "Y:\\DRVPROBE.EXE LATENCY",
                 "Y:\\DRVPROBE.EXE COST"]
        sent = {"packets": 0}
        with self.run_dos(lines) as run:
            def answer():
                try:
                    stream()
                except OSError:
                    pass  # DOSBox ended

            def stream():
                # One packet an "L"; packets back to back from "C" to "E".
                seen = 0
                while True:
                    data = bytes(run.mouse.received)
                    if data.count(b"L") > seen:
                        seen += 1
                        run.mouse.send(microsoft_packet(8, 0))
                    elif b"C" in data and b"E" not in data:
                        run.mouse.send(microsoft_packet(1, 1))
                        sent["packets"] += 1
                        time.sleep(3 * 10 / 1200)  # three bytes at 1200 baud
                        continue
                    elif b"E" in data:
                        return
                    time.sleep(0.005)
            thread = threading.Thread(target=answer, daemon=True)
            thread.start()
            run.finish()
            thread.join(5)
            state = resident_test.probe_lines(run.output(1))
            latency = [row[0] for row in resident_test.probe_lines(run.output(2))["latency"]]
            quiet, busy = resident_test.probe_lines(run.output(3))["rounds"][0]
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
        packets = sent["packets"]
        taken = 1 - busy / quiet
        print("busy loop in 36 ticks: %d rounds quiet, %d while %d packets came "
              "(%.2f %% of the CPU): %.0f DOSBox cycles a packet"
              % (quiet, busy, packets, 100 * taken,
                 taken * window_ms * CYCLES_PER_MS / max(packets, 1)))


if __name__ == "__main__":
    resident_test.skip_unless_built()
    result = __import__("unittest").TextTestRunner(verbosity=0).run(Figures())
    sys.exit(0 if result.wasSuccessful() else 1)
