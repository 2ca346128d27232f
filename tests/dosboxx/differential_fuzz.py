#!/usr/bin/env python3
"""Differential fuzzing: inputs of the fuzzers' corpora (fuzz/corpus) put on
a machine as the file their fuzzer feeds, then a full installation through
the host build and through INSTALL.EXE in DOSBox-X (differential.py); every
input must end the same on both, no input may end the DOS program with "Not
enough memory".

What each corpus becomes, as its fuzzer reads it:
  autoexec_fuzzer, system_ini_fuzzer, setup_inf_fuzzer: the first byte
      picks the port (1 + byte % 3), the rest is the old AUTOEXEC.BAT,
      SYSTEM.INI or SETUP.INF
  manifest_fuzzer: the whole input is INSTALL.INF (COM1)
  dos_text_stream_fuzzer: the input is each of the three boot files (COM1)

Usage: differential_fuzz.py [--shard K/N] [--count N] [--seed S]
                            [--corpus DIR[:FUZZER]]... [--jobs J] [--keep DIR]
                            [--dos dosboxx|freedos]
  --shard K/N  only every Nth input, from the Kth (CI splits the corpora so)
  --count N    N inputs: the corpora's first, then mutations of them
               (byte flips, runs of one byte, cut and doubled pieces, lines
               of thousands of characters), the same for the same seed
  --corpus     another folder of inputs, fed as FUZZER's (default
               dos_text_stream_fuzzer), e.g. a long fuzz run's findings
  --keep DIR   every input that differs is written there, named by its case
  --dos        the DOS machine: DOSBox-X (the default) or FreeDOS in QEMU
Prints one line an input and closes with "N passed, N failed"; exits 1 when
any input differed, 77 (CTest's skip) without the DOS executables or the
DOS machine (DOSBox-X, or FreeDOS and QEMU).
"""

import argparse
import concurrent.futures
import os
import random
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import differential  # noqa: E402
from harness import dos_build  # noqa: E402
from harness import dosboxx  # noqa: E402
from harness.steps import installation  # noqa: E402

CORPUS = os.path.join(differential.SOURCE_DIR, "fuzz", "corpus")
BOOT_FILES = ("AUTOEXEC.BAT", "WINDOWS/SYSTEM.INI", "WINDOWS/SYSTEM/SETUP.INF")
FUZZERS = {
    "autoexec_fuzzer": ("c", ["AUTOEXEC.BAT"], True),
    "system_ini_fuzzer": ("c", ["WINDOWS/SYSTEM.INI"], True),
    "setup_inf_fuzzer": ("c", ["WINDOWS/SYSTEM/SETUP.INF"], True),
    "manifest_fuzzer": ("a", ["INSTALL.INF"], False),
    "dos_text_stream_fuzzer": ("c", list(BOOT_FILES), False),
}


def corpus_inputs(folders):
    """[(case name, fuzzer, bytes)] of every file in the corpora, in a fixed
    order."""
    inputs = []
    for folder, fuzzer in folders:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    inputs.append(("%s/%s" % (fuzzer, name), fuzzer, f.read()))
    return inputs


def mutate(data, rng):
    """One input made from `data` by a few random changes."""
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(5)
        at = rng.randint(0, len(data))
        if kind == 0 and data:
            data[min(at, len(data) - 1)] = rng.randrange(256)
        elif kind == 1:
            data[at:at] = bytes([rng.choice([0, 0x1A, 0x0D, 0x0A, 0x20, 0xFF, 0x41])]) \
                * rng.choice([1, 2, 79, 80, 300, 4096])
        elif kind == 2 and data:
            end = rng.randint(at, len(data))
            data[at:at] = data[at:end]
        elif kind == 3 and data:
            del data[at:rng.randint(at, len(data))]
        else:
            data[at:at] = b"REM " + bytes(0x41 + i % 26 for i in range(rng.randint(80, 6000))) \
                + b"\r\n"
    return bytes(data[:70000])


def inputs_for(args):
    folders = [(os.path.join(CORPUS, f), f) for f in FUZZERS]
    for extra in args.corpus:
        folder, _, fuzzer = extra.partition(":")
        folders.append((folder, fuzzer or "dos_text_stream_fuzzer"))
    inputs = corpus_inputs(folders)
    if args.count is not None:
        rng = random.Random(args.seed)
        base = list(inputs)
        while len(inputs) < args.count:
            name, fuzzer, data = rng.choice(base)
            inputs.append(("%s+mutation%d" % (name, len(inputs)), fuzzer, mutate(data, rng)))
        inputs = inputs[:args.count]
    k, n = args.shard
    return inputs[k - 1::n]


DOS_MACHINE = "dosboxx"  # --dos


def machine_for(fuzzer, data):
    """The machine and the port an input of `fuzzer` makes."""
    drive, paths, first_byte_is_choice = FUZZERS[fuzzer]
    port = "1"
    if first_byte_is_choice:
        if not data:
            return None, None
        port, data = str(1 + data[0] % 3), data[1:]
    machine = differential.Machine(DOS_MACHINE)
    for path in paths:
        machine.write(drive, path, data)
    return machine, port


WINDOWS_DRIVER_HEADERS = (b"[windows.com1]", b"[windows.com2]", b"[windows.ps2]")
HEADERS = WINDOWS_DRIVER_HEADERS + (b"[windows.app]", b"[dos.drv]", b"[dos.app]")


def names_windows_driver(inf):
    """Whether the INSTALL.INF bytes `inf` name a Windows driver for some
    port, read as the installer reads them (pieces of at most 79 characters
    to a line end, each cut at its first control character, up to a Ctrl-Z):
    only then does the installer ask the Windows question."""
    section = None
    for line in inf.split(b"\x1a")[0].splitlines(keepends=True):
        for at in range(0, len(line), 79):
            piece = line[at:at + 79]
            for i, byte in enumerate(piece):
                if byte < 0x20 or byte == 0x7F:
                    piece = piece[:i]
                    break
            if piece in HEADERS:
                section = piece
            elif len(piece) >= 2 and not piece.startswith(b";") and \
                    section in WINDOWS_DRIVER_HEADERS:
                return True
    return False


def run_input(case):
    name, fuzzer, data = case
    machine, port = machine_for(fuzzer, data)
    if machine is None:
        return name, None
    try:
        with open(os.path.join(machine.a, "INSTALL.INF"), "rb") as f:
            windows = True if names_windows_driver(f.read()) else None
        host, dos = differential.run_both(machine, "install", installation(port, windows),
                                          dos_again_on_trap="input " + name)
        differential.record(name, host, dos)
        return name, differential.compare(host, dos)
    except (AssertionError, dosboxx.Failure, differential.qemu.Failure) as e:
        return name, ["no result: %s" % str(e)]
    finally:
        machine.remove()


def shard(text):
    k, _, n = text.partition("/")
    k, n = int(k), int(n)
    if not 1 <= k <= n:
        raise argparse.ArgumentTypeError("K/N with 1 <= K <= N")
    return k, n


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shard", type=shard, default=(1, 1))
    parser.add_argument("--count", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--corpus", action="append", default=[])
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--keep")
    parser.add_argument("--dos", choices=("dosboxx", "freedos"), default="dosboxx")
    args = parser.parse_args()
    global DOS_MACHINE
    DOS_MACHINE = args.dos
    why = (differential.qemu.available() if args.dos == "freedos" else dosboxx.available())
    if why or not os.path.isfile(dos_build.program(differential.DOS_BIN_DIR, "INSTALL.EXE")):
        print("skipped: %s" % (why or "the DOS executables were not built"))
        return 77
    cases = inputs_for(args)
    by_name = {name: data for name, _, data in cases}
    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        for name, differences in pool.map(run_input, cases):
            if differences is None:
                print("%s: empty, nothing to feed" % name)
                continue
            if differences:
                failed += 1
                print("%s: DIFFERS\n  %s" % (name, "\n  ".join(differences)))
                if args.keep:
                    os.makedirs(args.keep, exist_ok=True)
                    with open(os.path.join(args.keep, name.replace("/", "__")), "wb") as f:
                        f.write(by_name[name])
            else:
                passed += 1
                print("%s: same" % name)
            sys.stdout.flush()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
