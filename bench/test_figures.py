#!/usr/bin/env python3
"""Checks of the pacing figures that the bench and the soak share (figures.py),
of how the bench combines its rounds, and of how it writes a run into its
results. No display, no timing."""
import math
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leave no __pycache__ in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402
import figures  # noqa: E402
import results  # noqa: E402

MS = 1000000


def parse(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(text)
    try:
        return figures.Trace(f.name)
    finally:
        os.unlink(f.name)


class TraceTest(unittest.TestCase):
    parse = staticmethod(parse)

    def test_swaps_before_the_map_are_hidden(self):
        t = self.parse("swap 10 20\nmap 30\nswap 40 50\nswap 60 70\nmap 80\n")
        self.assertEqual(t.shown, [(40, 50), (60, 70)])
        self.assertEqual(t.hidden, [(10, 20)])
        self.assertEqual(t.mapped, 30)  # the first map counts

    def test_without_a_map_every_swap_is_shown(self):
        t = self.parse("swap 10 20\nswap 40 50\n")
        self.assertEqual(t.shown, [(10, 20), (40, 50)])
        self.assertEqual(t.hidden, [])

    def test_a_torn_last_line_is_ignored(self):
        t = self.parse("map 5\nswap 10 20\nswap 40")
        self.assertEqual(t.shown, [(10, 20)])

    def test_only_swaps_entered_once_the_window_was_mapped_are_shown(self):
        t = self.parse("swap 10 20\nmap 30\nswap 40 50\nmap 45\nswap 60 70\nswap 80\n")
        self.assertEqual(t.mapped, 30)
        self.assertEqual(len(t.shown) + len(t.hidden), 3)  # a cut line is no swap
        self.assertEqual([after for _, after in t.shown], [50, 70])
        self.assertEqual(t.turns(), [50, 70])  # no turns logged: the shown swaps are the turns

    def test_a_missing_log_is_empty(self):
        t = figures.Trace("/nonexistent/swaps.txt")
        self.assertEqual((t.shown, t.hidden, t.mapped), ([], [], None))
        self.assertEqual(t.turns(), [])

    def test_turns_are_the_logged_ones_from_the_first_presented_frame(self):
        cases = [
            # log, turns
            ("turn 5\nswap 10 20\nmap 30\nswap 40 50\nturn 60\nturn 70\nturn 80\n", [60, 70, 80]),
            ("map 5\nswap 10 20\nturn 30\nturn 40\nswap 50 60\nturn 70\n", [30, 40, 70]),  # still turns count
            ("map 5\nswap 10 20\nswap 40 50\n", [20, 50]),  # no turns logged: the presents
            ("turn 5\nmap 8\nswap 10 20\nturn 25\nturn 42\nswap 50 60\nturn 58\n", [25, 42, 58]),
        ]
        for log, turns in cases:
            with self.subTest(log=log):
                self.assertEqual(self.parse(log).turns(), turns)


class OrderStatisticsTest(unittest.TestCase):
    def test_median_and_nearest_rank_percentile(self):
        cases = [
            # values, median, p99, p50
            ([3, 1, 2], 2, 3, 2),
            ([4, 1, 3, 2], 2.5, 4, 2),  # an even count: the mean of the middle two, the nearest rank below
            ([7], 7, 7, 7),
        ]
        for values, median, p99, p50 in cases:
            with self.subTest(values=values):
                self.assertEqual(figures.median(values), median)
                self.assertEqual(figures.percentile(values, 99), p99)
                self.assertEqual(figures.percentile(values, 50), p50)
        self.assertTrue(math.isnan(figures.median([])))
        self.assertTrue(math.isnan(figures.percentile([], 99)))


class FrameFiguresTest(unittest.TestCase):
    def test_table(self):
        cases = [
            # intervals (ms), frames, p50, p99, max, over 25 ms
            ([16.0, 17.0, 16.5], 4, 16.5, 17.0, 17.0, 0),
            ([16.7] * 99 + [30.0], 101, 16.7, 16.7, 30.0, 1),
            ([16.7] * 98 + [26.0, 40.0], 101, 16.7, 26.0, 40.0, 2),
            ([25.0], 2, 25.0, 25.0, 25.0, 0),  # over, not at
        ]
        for intervals, frames, p50, p99, peak, over in cases:
            with self.subTest(intervals=intervals[-3:]):
                f = figures.frame_figures(intervals)
                self.assertEqual(f["frames"], frames)
                self.assertAlmostEqual(f["p50"], p50)
                self.assertAlmostEqual(f["p99"], p99)
                self.assertAlmostEqual(f["max"], peak)
                self.assertEqual(f["over25"], over)

    def test_no_intervals(self):
        f = figures.frame_figures([])
        self.assertEqual((f["frames"], f["over25"]), (0, 0))
        self.assertTrue(math.isnan(f["p99"]))

    def test_intervals_between_keeps_both_ends(self):
        times = [0, 10 * MS, 20 * MS, 30 * MS]
        self.assertEqual(figures.intervals_between(times, 10 * MS, 30 * MS), [10.0, 10.0])
        self.assertEqual(figures.intervals_between(times, 11 * MS, 19 * MS), [])


    def test_drift_from_a_perfect_60_hz(self):
        period = figures.PERIOD_MS * MS
        turns = [int(i * period) for i in range(11)]
        self.assertAlmostEqual(figures.drift_ms(turns, 0, turns[-1]), 0.0, places=3)
        late = turns[:-1] + [turns[-1] + 2 * MS]
        self.assertAlmostEqual(figures.drift_ms(late, 0, late[-1]), 2.0, places=3)
        self.assertTrue(math.isnan(figures.drift_ms(turns, -2, -1)))


class SoakPacingTest(unittest.TestCase):
    def test_the_first_second_is_left_out_and_long_intervals_are_placed(self):
        # Turns every 10 ms for 1.5 s, then three long gaps: one ending in a
        # recording, one after a screenshot's key, one elsewhere.
        turns = list(range(0, 1500 * MS + 1, 10 * MS))
        for gap in (30, 40, 50):
            turns.append(turns[-1] + gap * MS)
        log = "map 0\nswap 0 0\n" + "".join(f"turn {t}\n" for t in turns)
        rec, shot, other = turns[-3], turns[-2], turns[-1]
        f = figures.soak_pacing(parse(log), [(rec - 1, rec + 1)], [(shot - 1, shot + 1), (rec - 1, rec + 1)])
        self.assertEqual(f["frames"], 54)  # 1.0 s to 1.5 s and three more
        self.assertEqual(f["over25"], 3)
        self.assertEqual(f["over25_recording"], 1)
        self.assertEqual(f["over25_screenshot"], 1)  # a span of both counts as the recording's
        self.assertAlmostEqual(f["max"], 50.0)
        self.assertAlmostEqual(f["p50"], 10.0)

    def test_too_short_a_log_has_no_figures(self):
        f = figures.soak_pacing(parse("map 0\nswap 0 0\nturn 5\n"), [], [])
        self.assertEqual((f["frames"], f["over25"], f["over25_recording"]), (0, 0, 0))
        self.assertTrue(math.isnan(f["p50"]))

    def test_the_command_prints_a_figure_a_line(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as log:
            log.write("map 0\nswap 0 0\n" + "".join(f"turn {t * 10 * MS}\n" for t in range(200)))
        try:
            done = subprocess.run([sys.executable, figures.__file__, "soak", log.name, "--recording", "0:1"],
                                  stdout=subprocess.PIPE, text=True, check=True)
        finally:
            os.unlink(log.name)
        lines = dict(line.split() for line in done.stdout.splitlines())
        self.assertEqual(lines["frames"], "100")  # the turns from 1 s on
        self.assertEqual(float(lines["p50"]), 10.0)
        self.assertEqual(lines["over25_screenshot"], "0")


class ClickFiguresTest(unittest.TestCase):
    def test_delay_to_the_first_present_in_frames_and_presents_per_click(self):
        period = figures.PERIOD_MS * MS
        clicks = [0, 700 * MS]
        presents = [10 * MS, 10 * MS + int(period), 700 * MS + int(2 * period)]
        f = figures.click_figures(clicks, presents, 1400 * MS)
        self.assertAlmostEqual(f["p50"], (10 / figures.PERIOD_MS + 2) / 2, places=3)
        self.assertAlmostEqual(f["max"], 2.0, places=3)
        self.assertEqual(f["presents"], 1.5)

    def test_no_present_after_a_click(self):
        f = figures.click_figures([100 * MS], [10 * MS], 800 * MS)
        self.assertTrue(math.isnan(f["max"]))
        self.assertEqual(f["presents"], 0)


class CombineTest(unittest.TestCase):
    runs = [
        {"launch": False, "over25": 1, "p99": 18.0, "startup_ms": 150.0, "rec": {"growth_mib": 4.0}},
        {"launch": False, "over25": 0, "p99": 20.0, "startup_ms": 170.0, "rec": {"growth_mib": 5.0}},
        {"launch": True, "startup_ms": 100.0, "peak_rss_mib": 10.0},
    ]

    def test_counts_add_up_and_the_rest_is_a_median(self):
        self.assertEqual(bench.combine(self.runs, ("over25",)), 1)
        self.assertEqual(bench.combine(self.runs, ("p99",)), 19.0)
        self.assertEqual(bench.combine(self.runs, ("rec", "growth_mib")), 4.5)

    def test_launches_count_for_start_up_only(self):
        self.assertEqual(bench.combine(self.runs, ("startup_ms",)), 150.0)
        self.assertTrue(math.isnan(bench.combine(self.runs, ("peak_rss_mib",))))


class ResultsTest(unittest.TestCase):
    def written(self, old, run):
        with tempfile.TemporaryDirectory() as top:
            path = os.path.join(top, "RESULTS.md")
            if old is not None:
                with open(path, "w") as f:
                    f.write(old)
            results.write(path, "## Bench run, ", run)
            self.assertEqual(os.listdir(top), ["RESULTS.md"])  # no temporary left
            with open(path) as f:
                return f.read()

    def test_the_run_replaces_the_last_one_and_keeps_the_rest(self):
        old = "# Results\n\ntable\n\n## Bench run, 1\n\nold\n\n## Browser build, 2\n\nweb\n"
        self.assertEqual(self.written(old, "## Bench run, 3\n\nnew\n"),
                         "# Results\n\ntable\n\n## Bench run, 3\n\nnew\n\n## Browser build, 2\n\nweb\n")

    def test_a_last_run_at_the_end_is_replaced(self):
        old = "# Results\n\n## Bench run, 1\n\nold\n"
        self.assertEqual(self.written(old, "## Bench run, 3\n"), "# Results\n\n## Bench run, 3\n")

    def test_without_a_run_it_goes_at_the_end(self):
        self.assertEqual(self.written("# Results\n", "## Bench run, 3\n"), "# Results\n\n## Bench run, 3\n")
        self.assertEqual(self.written(None, "## Bench run, 3\n"), "## Bench run, 3\n")

    def test_a_run_at_the_start_is_replaced(self):
        old = "## Bench run, 1\n\nold\n\n# Notes\n"
        self.assertEqual(self.written(old, "## Bench run, 3\n"), "## Bench run, 3\n\n# Notes\n")

    def test_the_command_takes_the_run_on_its_input(self):
        with tempfile.TemporaryDirectory() as top:
            path = os.path.join(top, "RESULTS.md")
            with open(path, "w") as f:
                f.write("# Soak results\n\nHow.\n\n## Soak, 1\n\nold\n")
            subprocess.run([sys.executable, results.__file__, path, "## Soak, "], input="## Soak, 2\n\nnew\n",
                           text=True, check=True)
            with open(path) as f:
                self.assertEqual(f.read(), "# Soak results\n\nHow.\n\n## Soak, 2\n\nnew\n")


if __name__ == "__main__":
    unittest.main()
