#!/usr/bin/env python3
"""The pacing figures, for the bench and the soak alike: the swap timer's log
read back, the loop's turns, and the order statistics of their intervals.

bench.py imports it; the soak runs it as

    figures.py soak SWAPLOG [--recording FROM:TO]... [--screenshot FROM:TO]...

and reads back one "name value" line a figure (times in CLOCK_MONOTONIC ns).
"""
import argparse
import math
import statistics
import sys

PERIOD_MS = 1000.0 / 60.0
LONG_MS = 25.0


class Trace:
    """What the preload library logged: the presented swaps, (before, after) in
    ns, and the ones before the window was first mapped, with the map's time;
    and the turns of the loop that the program itself logged beside them.

    GLFW swaps once inside glfwCreateWindow, before the window is mapped; a
    swap is presented only once the window has been mapped.
    """

    def __init__(self, path):
        swaps, self.mapped, self.marks = [], None, []
        try:
            with open(path) as f:
                for line in f:
                    parts = line.split()
                    if len(parts) == 3 and parts[0] == "swap":
                        swaps.append((int(parts[1]), int(parts[2])))
                    elif len(parts) == 2 and parts[0] == "map" and self.mapped is None:
                        self.mapped = int(parts[1])
                    elif len(parts) == 2 and parts[0] == "turn":
                        self.marks.append(int(parts[1]))
        except OSError:
            pass
        # A program that maps its window some other way: take every swap as shown.
        start = self.mapped if self.mapped is not None else 0
        self.shown = [s for s in swaps if s[0] >= start]
        self.hidden = [s for s in swaps if s[0] < start]

    def turns(self):
        """The loop's turns from the first presented frame on, ns: the ones the
        program logged, or its presents for a program that logs none (the game
        built on another raylib)."""
        if not self.shown:
            return []
        first = self.shown[0][1]
        marks = [t for t in self.marks if t >= first]
        return marks if marks else [after for _, after in self.shown]


def median(values):
    """The mean of the middle two for an even count; NaN when empty."""
    return statistics.median(values) if values else math.nan


def percentile(values, p):
    """The nearest rank, p in 0..100; NaN when empty."""
    if not values:
        return math.nan
    ordered = sorted(values)
    rank = max(0, math.ceil(p / 100.0 * len(ordered)) - 1)
    return ordered[rank]


def intervals_between(times, start, end):
    """Intervals (ms) between the times in [start, end], both ends kept."""
    inside = [t for t in times if start <= t <= end]
    return [(b - a) / 1e6 for a, b in zip(inside, inside[1:])]


def frame_figures(intervals):
    if not intervals:
        return {"frames": 0, "p50": math.nan, "p99": math.nan, "max": math.nan, "over25": 0, "fps": math.nan}
    return {
        "frames": len(intervals) + 1,
        "p50": median(intervals),
        "p99": percentile(intervals, 99),
        "max": max(intervals),
        "over25": sum(1 for i in intervals if i > LONG_MS),
        "fps": len(intervals) / (sum(intervals) / 1000.0),
    }


def drift_ms(turns, start, end):
    """How far the last turn in [start, end] lies from where a perfect 60 Hz
    from the first one would put it (negative: ahead)."""
    inside = [t for t in turns if start <= t <= end]
    if not inside:
        return math.nan
    return (inside[-1] - inside[0]) / 1e6 - (len(inside) - 1) * PERIOD_MS


def click_figures(clicks, presents, end):
    """For each click, the time to the first present after it (ms), and the
    presents within the 0.7 s that follow it."""
    delays, counts = [], []
    for i, c in enumerate(clicks):
        following = [t for t in presents if t > c]
        if following:
            delays.append((following[0] - c) / 1e6)
        until = clicks[i + 1] if i + 1 < len(clicks) else end
        counts.append(len([t for t in presents if c < t <= until]))
    return {
        "p50": median(delays) / PERIOD_MS,
        "max": max(delays) / PERIOD_MS if delays else math.nan,
        "presents": statistics.mean(counts) if counts else math.nan,
    }


def soak_pacing(trace, recordings, screenshots):
    """The soak's figures: the turns' intervals after the first second, and
    where each interval over 25 ms ended: in a recording, in the half second
    after a screenshot's key, or elsewhere. Spans are (from, to) in ns."""
    turns = trace.turns()
    if len(turns) < 3:
        return frame_figures([]) | {"over25_recording": 0, "over25_screenshot": 0}
    start = turns[0] + int(1e9)
    intervals = intervals_between(turns, start, math.inf)
    f = frame_figures(intervals)
    within = lambda spans, t: any(a <= t <= b for a, b in spans)  # noqa: E731
    inside = [t for t in turns if t >= start]
    ends = [t for t, i in zip(inside[1:], intervals) if i > LONG_MS]
    f["over25_recording"] = sum(1 for t in ends if within(recordings, t))
    f["over25_screenshot"] = sum(1 for t in ends if not within(recordings, t) and within(screenshots, t))
    return f


def span(text):
    a, b = text.split(":")
    return int(a), int(b)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("what", choices=["soak"])
    p.add_argument("log", help="the swap timer's log")
    p.add_argument("--recording", type=span, action="append", default=[], help="FROM:TO, ns")
    p.add_argument("--screenshot", type=span, action="append", default=[], help="FROM:TO, ns")
    a = p.parse_args(argv)
    for name, value in soak_pacing(Trace(a.log), a.recording, a.screenshot).items():
        print(name, value)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
