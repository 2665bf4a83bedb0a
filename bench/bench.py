#!/usr/bin/env python3
"""Frame pacing, cost and start-up of the real vossamir binary, against the floor.

Starts a private Xvfb, runs the floor and the game alternately (floor, game,
floor, game, ...), each with the swap-timestamp preload library, drives them
with XTest (a screenshot, a recording, Escape) and prints the game's figures
beside the floor's. A full run appends them to bench/RESULTS.md.
"""
import argparse
import datetime
import math
import os
import select
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # leave no __pycache__ in the tree
import results  # noqa: E402
from figures import PERIOD_MS, Trace, click_figures, drift_ms, frame_figures, intervals_between, median  # noqa: E402

CLICK_EVERY_S = 0.7
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TICK = os.sysconf("SC_CLK_TCK")


def now_ns():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC)


def sleep_until(ns):
    while True:
        left = ns - now_ns()
        if left <= 0:
            return
        time.sleep(left / 1e9)


# ---------------------------------------------------------------------------
# The display and the programs on it
# ---------------------------------------------------------------------------

class Xvfb:
    """A private X server, started by the tests' xvfb_launcher (their XServer,
    with -displayfd); it stops the server when its standard input ends."""

    def __init__(self, helper, log_path):
        self.proc = subprocess.Popen([helper, log_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        out = self.proc.stdout.fileno()
        line = b""
        deadline = time.monotonic() + 40  # beyond the helper's own bound
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            chunk = os.read(out, 64) if left > 0 and select.select([out], [], [], left)[0] else b""
            if not chunk:  # no display in time, or the helper ended
                self.stop()
                raise SystemExit("bench: Xvfb did not start")
            line += chunk
        self.display = line.decode().strip()

    def stop(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def proc_cpu(pid):
    """utime + stime of the whole process (every thread, living or ended), s."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError, ValueError):
        return math.nan


def proc_threads(pid):
    """CPU seconds per thread name (llvmpipe-0, llvmpipe-1, ... are Mesa's)."""
    threads = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return threads
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        threads[name] = threads.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / TICK
    return threads


def proc_cpu_ns(pid):
    """CPU time of the living threads, ns: finer than the ticks of /proc/PID/stat."""
    total = 0
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return math.nan
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass
    return total


def proc_memory_kib(pid):
    """VmRSS and VmHWM (the peak so far), KiB."""
    found = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(("VmRSS:", "VmHWM:")):
                    found[line[:5]] = int(line.split()[1])
    except OSError:
        pass
    return found.get("VmRSS", math.nan), found.get("VmHWM", math.nan)


class Run:
    """One program run through the script: play, screenshot, recording, Escape.
    A launch only waits for the first frame and a few more, for start-up."""

    def __init__(self, name, binary, args, display, workdir, launch=False):
        self.name, self.binary, self.args, self.launch = name, binary, args, launch
        self.display, self.dir = display, workdir
        self.startup_cpu_ns = math.nan
        self.marks = {}      # what happened when, ns
        self.clicks = []     # when the server had each click's press, ns
        self.samples = {}    # /proc readings at those moments
        self.error = None

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["VOSSAMIR_SWAP_LOG"] = self.swap_log
        env["LD_PRELOAD"] = ":".join(p for p in [os.path.abspath(self.args.preload), env.get("LD_PRELOAD")] if p)
        # A sanitised build wants its runtime first, and the preload comes
        # before it. Leak checks are the tests' job: Mesa's driver, unloaded
        # at exit, leaves a few blocks behind. The caller's options still win.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0" + (":" + asan if asan else "")
        return env

    def key(self, chord):
        done = subprocess.run([self.args.keys, chord], env=dict(os.environ, DISPLAY=self.display))
        if done.returncode != 0 and not self.error:
            self.error = f"could not press {chord}"

    def click(self):
        done = subprocess.run([self.args.keys, "click"], env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.PIPE, text=True)
        try:
            self.clicks.append(int(done.stdout.split()[0]))
        except (IndexError, ValueError):
            if not self.error:
                self.error = "could not click"

    def sample(self, label):
        self.marks[label] = now_ns()
        self.samples[label] = (proc_cpu(self.pid), proc_threads(self.pid)) + proc_memory_kib(self.pid)

    def ended(self):
        """Whether the program has ended, leaving it for finish() to reap."""
        return os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None

    def wait_first_frame(self, bound_s):
        deadline = now_ns() + int(bound_s * 1e9)
        while now_ns() < deadline:
            if self.ended():
                return False
            swaps = Trace(self.swap_log).shown
            if swaps:
                self.first = swaps[0][1]
                self.startup_cpu_ns = proc_cpu_ns(self.pid)
                return True
            time.sleep(0.005)
        return False

    def wait_turns(self, count, bound_s):
        deadline = now_ns() + int(bound_s * 1e9)
        while len(Trace(self.swap_log).turns()) < count:
            if self.ended() or now_ns() >= deadline:
                return False
            time.sleep(0.005)
        return True

    def execute(self):
        a = self.args
        self.swap_log = os.path.join(self.dir, "swaps.txt")
        self.out_path = os.path.join(self.dir, "stdout.txt")
        with open(self.out_path, "wb") as out:
            self.marks["exec"] = now_ns()
            self.proc = subprocess.Popen([os.path.abspath(self.binary)], cwd=self.dir, env=self.env(),
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid
        try:
            self.script(a)
        except BaseException:
            os.kill(self.pid, signal.SIGKILL)  # interrupted: leave nothing running
            os.waitpid(self.pid, 0)
            raise
        self.finish()

    def script(self, a):
        if not self.wait_first_frame(a.first_frame_bound):
            self.error = "no frame was presented"
            return
        t0 = self.first
        self.sample("first")
        if self.launch:
            sleep_until(t0 + int(0.5e9))
            # The first interval is a launch's figure: a loaded server can hold
            # the first turn up well past half a second.
            if not self.wait_turns(2, a.first_frame_bound):
                self.error = "the loop did not turn after its first frame"
                return
            self.key("Escape")
            return
        sleep_until(t0 + int(a.seconds * 1e9))
        self.sample("play_end")

        if a.clicks > 0:
            self.sample("clicks_start")
            start, end = self.marks["clicks_start"], self.marks["clicks_start"] + int(a.clicks * 1e9)
            at = start + int(CLICK_EVERY_S / 2 * 1e9)
            while at < end:
                sleep_until(at)
                self.click()
                at += int(CLICK_EVERY_S * 1e9)
            sleep_until(end)
            self.sample("clicks_end")

        self.marks["shot"] = now_ns()
        self.key("F12")
        sleep_until(self.marks["shot"] + int(a.shot_window * 1e9))

        if a.record > 0:
            self.sample("rec_start")
            self.key("Control_L+F12")
            # A few seconds in the working set is there; later growth is per frame.
            sleep_until(self.marks["rec_start"] + int(min(5.0, a.record / 2) * 1e9))
            self.sample("rec_settled")
            sleep_until(self.marks["rec_start"] + int(a.record * 1e9))
            self.sample("rec_stop")
            self.key("Control_L+F12")
            time.sleep(1.0)  # let the recording be finished and written
            self.sample("rec_done")

        self.marks["escape"] = now_ns()
        self.key("Escape")

    def finish(self):
        status = None
        deadline = time.monotonic() + self.args.exit_bound
        while time.monotonic() < deadline:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid:
                break
            time.sleep(0.02)
        else:
            if not self.error:
                self.error = "did not exit after Escape"
            os.kill(self.pid, signal.SIGKILL)
            pid, status, usage = os.wait4(self.pid, 0)
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        self.marks["exit"] = now_ns()
        self.usage = usage
        self.trace = Trace(self.swap_log)
        self.swaps = self.trace.shown
        with open(self.out_path, errors="replace") as f:
            self.log = f.read()
        self.captures = sorted(n for n in os.listdir(self.dir)
                               if n.startswith(("screenshot", "screenrec")))
        if not self.error and self.proc.returncode != 0:
            self.error = f"exit status {self.proc.returncode}"


# ---------------------------------------------------------------------------
# Figures
# ---------------------------------------------------------------------------

def cpu_between(run, a, b):
    if a not in run.samples or b not in run.samples:
        return math.nan, {}
    wall = (run.marks[b] - run.marks[a]) / 1e9
    cpu = (run.samples[b][0] - run.samples[a][0]) / wall
    threads_a, threads_b = run.samples[a][1], run.samples[b][1]
    per_thread = {n: (threads_b[n] - threads_a.get(n, 0.0)) / wall for n in threads_b}
    return cpu, per_thread


def figures(run, a):
    f = {"error": run.error, "exit": run.proc.returncode, "captures": run.captures}
    times = [after for _, after in run.swaps]
    turns = run.trace.turns()
    f["swaps"] = len(times)
    f["turns"] = len(turns)
    f["hidden_swaps"] = len(run.trace.hidden)
    f["swap_ms"] = median([(af - bf) / 1e6 for bf, af in run.swaps])
    f["peak_rss_mib"] = run.usage.ru_maxrss / 1024.0
    f["cpu_total_s"] = run.usage.ru_utime + run.usage.ru_stime
    if not times or len(turns) < 2:
        return f
    t0 = times[0]
    f["startup_ms"] = (t0 - run.marks["exec"]) / 1e6
    f["startup_cpu_ms"] = run.startup_cpu_ns / 1e6
    if run.trace.hidden:
        f["context_ms"] = (run.trace.hidden[0][1] - run.marks["exec"]) / 1e6
    if run.trace.mapped is not None:
        f["mapped_ms"] = (run.trace.mapped - run.marks["exec"]) / 1e6
    f["first_ms"] = (turns[1] - turns[0]) / 1e6
    if run.launch:
        return f
    # Pacing is the loop's: its turns, timed at each event processing, counted
    # from the first after the first presented frame.
    u0 = turns[0]
    end = u0 + int(a.seconds * 1e9)
    play = intervals_between(turns, u0, end)
    f["frames_window"] = len([t for t in turns if u0 <= t <= end])
    steady = intervals_between(turns, u0 + int(1e9), end)
    f["fps"] = frame_figures(steady)["fps"]
    body = frame_figures(play[1:])
    for k in ("p50", "p99", "max", "over25"):
        f[k] = body[k]
    f["drift_ms"] = drift_ms(turns, u0, end)
    f["presents_play"] = len([t for t in times if t0 <= t <= end])
    f["presents_per_s"] = len([t for t in times if t0 + int(1e9) < t <= end]) / max(a.seconds - 1, 1e-9)
    f["cpu"], f["threads"] = cpu_between(run, "first", "play_end")
    f["play_rss_mib"] = run.samples["play_end"][3] / 1024.0 if "play_end" in run.samples else math.nan
    if "clicks_start" in run.marks and "clicks_end" in run.marks:
        f["clicks"] = click_figures(run.clicks, times, run.marks["clicks_end"])
        f["clicks"]["cpu"], _ = cpu_between(run, "clicks_start", "clicks_end")
    if "shot" in run.marks:
        shot = run.marks["shot"]
        f["shot"] = frame_figures(intervals_between(turns, shot - int(PERIOD_MS * 1e6 * 2),
                                                    shot + int(a.shot_window * 1e9)))
    if "rec_start" in run.marks and "rec_stop" in run.marks:
        rec = frame_figures(intervals_between(turns, run.marks["rec_start"], run.marks["rec_stop"] + int(0.2e9)))
        rec["cpu"], _ = cpu_between(run, "rec_start", "rec_stop")
        rss = {k: run.samples[k][2] for k in ("rec_start", "rec_settled", "rec_stop", "rec_done")}
        rec["growth_mib"] = (rss["rec_stop"] - rss["rec_start"]) / 1024.0
        rec["growth_later_mib"] = (rss["rec_stop"] - rss["rec_settled"]) / 1024.0
        rec["growth_done_mib"] = (rss["rec_done"] - rss["rec_start"]) / 1024.0
        f["rec"] = rec
    return f


# ---------------------------------------------------------------------------
# The report
# ---------------------------------------------------------------------------

def values_of(runs, path):
    values = []
    for f in runs:
        v = f
        for k in path:
            v = v.get(k) if isinstance(v, dict) else None
        if isinstance(v, (int, float)) and not math.isnan(v):
            values.append(float(v))
    return values


# Figures that the short launches give too; the rest come from the rounds alone.
LAUNCH_FIGURES = {"startup_ms", "startup_cpu_ms", "context_ms", "mapped_ms", "first_ms"}


def combine(runs, path):
    """Counts of long intervals add up over the rounds; every other figure is the median."""
    if path[0] not in LAUNCH_FIGURES:
        runs = [f for f in runs if not f.get("launch")]
    values = values_of(runs, path)
    if not values:
        return math.nan
    return sum(values) if path[-1] == "over25" else median(values)


def fmt(v, digits=1):
    if isinstance(v, float) and math.isnan(v):
        return "-"
    if isinstance(v, float):
        return f"{v:.{digits}f}"
    return str(v)


# (label, path, digits, how the game compares: "ratio", "diff" or None, target test on (game, floor))
ROWS = [
    ("loop turns in the first {s:g} s", ("frames_window",), 1, "diff", lambda g, f, s: abs(g - (60 * s + 1)) <= 1),
    ("steady turns per s", ("fps",), 2, "ratio", None),
    ("turn interval p50 (ms)", ("p50",), 2, "ratio", None),
    ("turn interval p99 (ms)", ("p99",), 2, "ratio", lambda g, f, s: g <= 16.9),
    ("turn interval max (ms)", ("max",), 2, "ratio", None),
    ("first turn interval (ms)", ("first_ms",), 1, "ratio", lambda g, f, s: g <= 20.0),
    ("drift over the window (ms)", ("drift_ms",), 2, "diff", None),
    ("intervals > 25 ms after the first (all rounds)", ("over25",), 0, "diff", lambda g, f, s: g == 0),
    ("presents in plain play, the first frame too", ("presents_play",), 0, "diff", None),
    ("presents per s in plain play, after its first second", ("presents_per_s",), 2, "diff",
     lambda g, f, s: g == 0),
    ("CPU s per s of play, nobody playing", ("cpu",), 3, "ratio", lambda g, f, s: g <= 0.15 * f),
    ("clicks: CPU s per s, a click every 0.7 s", ("clicks", "cpu"), 3, "ratio", lambda g, f, s: g <= 0.3 * f),
    ("clicks: click to first present, p50 (frames)", ("clicks", "p50"), 2, "diff", None),
    ("clicks: click to first present, max (frames)", ("clicks", "max"), 2, "diff", lambda g, f, s: g <= 2.0),
    ("clicks: presents per click", ("clicks", "presents"), 1, "diff", None),
    ("peak RSS in plain play (MiB)", ("play_rss_mib",), 1, "ratio", lambda g, f, s: g <= 1.0 * f),
    ("peak RSS of the whole run, captures too (MiB)", ("peak_rss_mib",), 1, "ratio", None),
    ("start-up, exec to first frame (ms)", ("startup_ms",), 1, "diff", lambda g, f, s: g <= f + 15.0),
    ("start-up: CPU time of all threads by the first frame (ms)", ("startup_cpu_ms",), 1, "diff", None),
    ("start-up: exec to GL context, GLFW's hidden swap (ms)", ("context_ms",), 1, "diff", None),
    ("start-up: exec to window mapped (ms)", ("mapped_ms",), 1, "diff", None),
    ("glXSwapBuffers time, p50 (ms)", ("swap_ms",), 2, "ratio", None),
    ("screenshot: loop turns in the window", ("shot", "frames"), 0, "diff", None),
    ("screenshot: interval p50 (ms)", ("shot", "p50"), 2, "ratio", None),
    ("screenshot: interval max (ms)", ("shot", "max"), 2, "ratio", None),
    ("screenshot: intervals > 25 ms (all rounds)", ("shot", "over25"), 0, "diff", lambda g, f, s: g == 0),
    ("recording: steady turns per s", ("rec", "fps"), 2, "ratio", None),
    ("recording: interval p50 (ms)", ("rec", "p50"), 2, "ratio", None),
    ("recording: interval p99 (ms)", ("rec", "p99"), 2, "ratio", None),
    ("recording: interval max (ms)", ("rec", "max"), 2, "ratio", None),
    ("recording: intervals > 25 ms (all rounds)", ("rec", "over25"), 0, "diff", lambda g, f, s: g == 0),
    ("recording: CPU s per s", ("rec", "cpu"), 3, "ratio", None),
    ("recording: RSS growth (MiB)", ("rec", "growth_mib"), 2, "diff", lambda g, f, s: g <= 2.0),
    ("recording: RSS growth after the first {r:g} s (MiB)", ("rec", "growth_later_mib"), 2, "diff", None),
    ("recording: RSS growth, start to 1 s after the stop (MiB)", ("rec", "growth_done_mib"), 2, "diff", None),
]


def report(floors, games, a):
    lines = ["| figure | floor | game | game vs floor | target met |", "|---|---|---|---|---|"]
    for label, path, digits, compare, target in ROWS:
        if path[0] == "rec" and a.record <= 0 or path[0] == "clicks" and a.clicks <= 0:
            continue
        f, g = combine(floors, path), combine(games, path)
        if compare == "ratio" and f and not math.isnan(f) and not math.isnan(g):
            rel = f"{g / f:.2f} x"
        elif compare == "diff" and not math.isnan(f) and not math.isnan(g):
            rel = f"{g - f:+.{digits}f}"
        else:
            rel = "-"
        met = "-"
        if target and not math.isnan(g) and not math.isnan(f):
            met = "yes" if target(g, f, a.seconds) else "NO"
        lines.append(f"| {label.format(s=a.seconds, r=min(5.0, a.record / 2))} | {fmt(f, digits)} | {fmt(g, digits)} | {rel} | {met} |")
    return lines


def thread_lines(runs, name):
    """Each thread group's CPU s per s of play: the main thread, Mesa's llvmpipe-N, others."""
    groups = {}
    for f in runs:
        per_run = {}
        for t, v in f.get("threads", {}).items():
            key = "llvmpipe-*" if t.startswith("llvmpipe") else t
            per_run[key] = per_run.get(key, 0.0) + v
        for k, v in per_run.items():
            groups.setdefault(k, []).append(v)
    means = sorted(((statistics.mean(v), k) for k, v in groups.items()), reverse=True)
    parts = [f"{k} {m:.3f}" for m, k in means if m >= 0.0005]
    return f"- {name} CPU s per s of play by thread (mean over rounds): " + (", ".join(parts) or "-")


def run_lines(all_runs):
    lines = []
    for name, f in all_runs:
        if f.get("launch"):
            lines.append(f"- {name}: start-up {fmt(f.get('startup_ms', math.nan), 1)} ms (GL context at "
                         f"{fmt(f.get('context_ms', math.nan), 1)}, mapped at {fmt(f.get('mapped_ms', math.nan), 1)}, "
                         f"{fmt(f.get('startup_cpu_ms', math.nan), 1)} ms of CPU), first interval "
                         f"{fmt(f.get('first_ms', math.nan), 1)} ms, exit {f['exit']}"
                         + (f", ERROR: {f['error']}" if f["error"] else ""))
            continue
        lines.append(f"- {name}: {f['swaps']} frames presented (+{f['hidden_swaps']} before the window showed) "
                     f"in {f['turns']} loop turns, turns in the window {fmt(f.get('frames_window', math.nan), 0)}, "
                     f"p99 {fmt(f.get('p99', math.nan), 2)} ms, max {fmt(f.get('max', math.nan), 2)} ms, "
                     f"first {fmt(f.get('first_ms', math.nan), 1)} ms, start-up {fmt(f.get('startup_ms', math.nan), 1)} ms, "
                     f"CPU {fmt(f.get('cpu', math.nan), 3)}, peak RSS {fmt(f['peak_rss_mib'], 1)} MiB, "
                     f"exit {f['exit']}, captures {', '.join(f['captures']) or 'none'}"
                     + (f", ERROR: {f['error']}" if f["error"] else ""))
    return lines


def renderer(log):
    for line in log.splitlines():
        if "GL: OpenGL" in line:
            return line.split("GL: ", 1)[1]
    return "-"


# ---------------------------------------------------------------------------

def parse(argv):
    tools = os.path.join(ROOT, "build", "tools")
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--game", default=os.path.join(tools, "vossamir"))
    p.add_argument("--floor", default=os.path.join(tools, "bench", "vossamir_floor"))
    p.add_argument("--preload", default=os.path.join(tools, "bench", "libvossamir_swaptrace.so"))
    p.add_argument("--keys", default=os.path.join(tools, "bench", "bench_keys"))
    p.add_argument("--xvfb", default=os.path.join(tools, "tests", "support", "xvfb_launcher"))
    p.add_argument("--seconds", type=float, default=10.0, help="plain play after the first frame")
    p.add_argument("--rounds", type=int, default=2, help="floor-then-game pairs")
    p.add_argument("--launches", type=int, default=10, help="more floor-then-game pairs for start-up only")
    p.add_argument("--no-warm-up", dest="warm_up", action="store_false", help="measure from the first launch on")
    p.add_argument("--clicks", type=float, default=10.0, help="seconds of a click on the target every 0.7 s, 0 for none")
    p.add_argument("--record", type=float, default=60.0, help="seconds of recording, 0 for none")
    p.add_argument("--shot-window", type=float, default=1.0, help="seconds watched after F12")
    p.add_argument("--results", default=os.path.join(HERE, "RESULTS.md"),
                   help="file whose bench run this one replaces, '' for none")
    p.add_argument("--quick", action="store_true", help="2 s, one round, a 1 s recording, nothing written")
    p.add_argument("--keep", action="store_true", help="keep the working directories")
    a = p.parse_args(argv)
    if a.quick:
        a.seconds, a.rounds, a.launches, a.clicks, a.record, a.results, a.warm_up = 2.0, 1, 1, 2.0, 1.0, "", False
    a.first_frame_bound = 60.0
    a.exit_bound = 30.0
    for path in (a.game, a.floor, a.preload, a.keys, a.xvfb):
        if not os.path.exists(path):
            raise SystemExit(f"bench: {path} is missing; build it first (make bench)")
    return a


def on_term(signum, frame):
    raise SystemExit(f"bench: stopped by signal {signum}")  # so that Xvfb and the program are ended


def main(argv):
    a = parse(argv)
    signal.signal(signal.SIGTERM, on_term)
    load_before = os.getloadavg()
    top = tempfile.mkdtemp(prefix="vossamir-bench-")
    floors, games, all_runs, logs = [], [], [], {}
    try:
        xvfb = Xvfb(a.xvfb, os.path.join(top, "xvfb.log"))
        try:
            # The first program on a fresh server can start faster than
            # later ones: one unrecorded launch of each comes first, so that
            # no measured run is favoured. Start-up varies most from launch to launch:
            # short launches add samples.
            schedule = [("warm-up", True)] if a.warm_up else []
            schedule += [(f"round {r + 1}", False) for r in range(a.rounds)]
            schedule += [(f"launch {i + 1}", True) for i in range(a.launches)]
            for label, launch in schedule:
                for name, binary, kept in (("floor", a.floor, floors), ("game", a.game, games)):
                    workdir = os.path.join(top, f"{name} {label}".replace(" ", "-"))
                    os.mkdir(workdir)
                    run = Run(name, binary, a, xvfb.display, workdir, launch)
                    run.execute()
                    f = figures(run, a)
                    f["launch"] = launch
                    if label != "warm-up":
                        kept.append(f)
                    all_runs.append((f"{name} {label}", f))
                    logs[name] = run.log
                    print(run_lines([all_runs[-1]])[0], flush=True)
        finally:
            xvfb.stop()
    finally:
        if a.keep:
            print(f"bench: working directories kept in {top}")
        else:
            shutil.rmtree(top, ignore_errors=True)
    load_after = os.getloadavg()

    command = " ".join(shlex.quote(x) for x in [os.path.relpath(sys.argv[0])] + argv)
    head = [
        f"## Bench run, {datetime.datetime.now().astimezone().isoformat(timespec='seconds')}",
        "",
        f"`{command}`",
        "",
        f"- {a.rounds} round(s) of {a.seconds:g} s of play, {a.clicks:g} s of a click every {CLICK_EVERY_S:g} s, a screenshot, "
        + (f"a {a.record:g} s recording" if a.record > 0 else "no recording")
        + f"; start-up also from {a.launches} short launch(es) of each",
        f"- load average {load_before[0]:.2f} before, {load_after[0]:.2f} after; {os.cpu_count()} CPUs; "
        f"LP_NUM_THREADS={os.environ.get('LP_NUM_THREADS', 'unset')}",
        f"- game's renderer: {renderer(logs.get('game', ''))}",
        "",
    ]
    body = report(floors, games, a)
    tail = ["", thread_lines(floors, "floor"), thread_lines(games, "game")] + run_lines(all_runs)
    text = "\n".join(head + body + tail) + "\n"
    print()
    print(text)
    if a.results:
        results.write(a.results, "## Bench run, ", text)
        print(f"bench: written to {os.path.relpath(a.results)}")

    failed = [f"{name}: {f['error']}" for name, f in all_runs if f["error"]]
    missing = [name for name, f in all_runs if "startup_ms" not in f or not f["launch"] and
               ("p99" not in f or "cpu" not in f or math.isnan(f["cpu"]))]
    for m in failed:
        print(f"bench: {m}", file=sys.stderr)
    for m in missing:
        print(f"bench: {m}: figures missing", file=sys.stderr)
    return 1 if failed or missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
