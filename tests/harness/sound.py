"""The PC speaker's tones as an emulator records them."""

import array
import wave

PIT_HZ = 1193182  # the timer's input clock


def pit_hz(f):
    """The frequency the timer really plays for `f`: its divisor rounded."""
    return PIT_HZ / round(PIT_HZ / f)


def tones(path):
    """The tones of a wave capture: [(start s, length ms, frequency Hz)].

    DOSBox's speaker is a square wave between two levels, and a quiet speaker
    rests at one of them, so a tone's first or last half cycle cannot be told
    from silence: tones are found by their rising edges (with hysteresis
    about the middle level), a tone being a run of at least three edges at a
    steady interval. Its frequency is exact to the sample over the run; its
    length, the run's span and one period, is known to within a period."""
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))[::channels]
    return tones_in(rate, samples)


def growing_capture(path, rate=0, channels=0):
    """(samples a second, [16-bit samples of the first channel]) of a wave
    capture an emulator is still writing: the samples are what the file
    holds after its 44-byte header, whole frames only. DOSBox fills the
    header in only as it ends the capture: `rate` and `channels` are the
    format it writes in, where the header does not say yet."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 44:
        return None, array.array("h")
    channels = int.from_bytes(data[22:24], "little") or channels
    rate = int.from_bytes(data[24:28], "little") or rate
    if not channels or not rate:
        return None, array.array("h")
    body = data[44:]
    body = body[:len(body) // (2 * channels) * 2 * channels]
    return rate, array.array("h", body)[::channels]


def tones_in(rate, samples, bridge=0.0):
    """tones() of 16-bit samples at `rate` a second. `bridge`: runs at one
    frequency with a silence of up to that many seconds between them are one
    tone, its length the time it sounded: a mixer that fell behind on a
    loaded host leaves such holes in a tone (DOSBox-X)."""
    if not samples:
        return []
    middle = (min(samples) + max(samples)) / 2
    swing = (max(samples) - min(samples)) / 4
    edges, high = [], True
    for i, v in enumerate(samples):
        if high and v < middle - swing:
            high = False
        elif not high and v > middle + swing:
            high = True
            edges.append(i / rate)
    found, run = [], edges[:1]
    for t in edges[1:]:
        interval = t - run[-1]
        steady = len(run) < 2 or abs(interval - (run[1] - run[0])) < 0.04 * (run[1] - run[0])
        if interval < 0.03 and steady:
            run.append(t)
            continue
        found.append(run)
        run = [t]
    found.append(run)
    # An edge that a loaded host's mix moved breaks a run in two: runs at one
    # frequency with no more than a period missing between them are one.
    joined = []
    bridged = set()
    for run in (r for r in found if len(r) >= 3):
        period = (run[-1] - run[0]) / (len(run) - 1)
        if joined:
            last = joined[-1]
            last_period = (last[-1] - last[0]) / (len(last) - 1)
            same = abs(period - last_period) < 0.02 * last_period
            if same and run[0] - last[-1] < 2.5 * last_period:
                last += [t for t in run if t > last[-1]]
                continue
            if same and run[0] - last[-1] < bridge:
                last += [t for t in run if t > last[-1]]
                bridged.add(len(joined) - 1)
                continue
        joined.append(list(run))
    result = []
    for index, run in enumerate(joined):
        # The steady interval of the run: the median edge to edge, so that a
        # moved edge inside it does not count.
        intervals = sorted(b - a for a, b in zip(run, run[1:]))
        median = intervals[len(intervals) // 2]
        if index in bridged:
            # A cycle an edge: the hole does not count.
            result.append((run[0], len(run) * median * 1000, 1 / median))
            continue
        cycles = round((run[-1] - run[0]) / median)
        period = (run[-1] - run[0]) / cycles
        result.append((run[0], (run[-1] - run[0] + period) * 1000, 1 / period))
    return result
