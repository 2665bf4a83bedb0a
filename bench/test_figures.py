#!/usr/bin/env python3
"""Checks of the bench driver's arithmetic: the swap log, the frame figures and
how rounds are combined. No display, no timing."""
import math
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # leave no __pycache__ in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402

MS = 1000000


class TraceTest(unittest.TestCase):
    def parse(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text)
        try:
            return bench.Trace(f.name)
        finally:
            os.unlink(f.name)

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

    def test_a_missing_log_is_empty(self):
        t = bench.Trace("/nonexistent/swaps.txt")
        self.assertEqual((t.shown, t.hidden, t.mapped), ([], [], None))
        self.assertEqual(t.turns(), [])

    def test_turns_are_the_polls_from_the_first_presented_frame(self):
        cases = [
            # log, turns
            ("poll 5\nswap 10 20\nmap 30\nswap 40 50\npoll 60\npoll 70\npoll 80\n", [60, 70, 80]),
            ("map 5\nswap 10 20\npoll 30\npoll 40\nswap 50 60\npoll 70\n", [30, 40, 70]),  # still turns count
            ("map 5\nswap 10 20\nswap 40 50\n", [20, 50]),  # no polls logged: the presents
        ]
        for log, turns in cases:
            with self.subTest(log=log):
                self.assertEqual(self.parse(log).turns(), turns)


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
                f = bench.frame_figures(intervals)
                self.assertEqual(f["frames"], frames)
                self.assertAlmostEqual(f["p50"], p50)
                self.assertAlmostEqual(f["p99"], p99)
                self.assertAlmostEqual(f["max"], peak)
                self.assertEqual(f["over25"], over)

    def test_no_intervals(self):
        f = bench.frame_figures([])
        self.assertEqual((f["frames"], f["over25"]), (0, 0))
        self.assertTrue(math.isnan(f["p99"]))

    def test_intervals_between_keeps_both_ends(self):
        times = [0, 10 * MS, 20 * MS, 30 * MS]
        self.assertEqual(bench.intervals_between(times, 10 * MS, 30 * MS), [10.0, 10.0])
        self.assertEqual(bench.intervals_between(times, 11 * MS, 19 * MS), [])


class ClickFiguresTest(unittest.TestCase):
    def test_delay_to_the_first_present_in_frames_and_presents_per_click(self):
        period = bench.PERIOD_MS * MS
        clicks = [0, 700 * MS]
        presents = [10 * MS, 10 * MS + int(period), 700 * MS + int(2 * period)]
        f = bench.click_figures(clicks, presents, 1400 * MS)
        self.assertAlmostEqual(f["p50"], (10 / bench.PERIOD_MS + 2) / 2, places=3)
        self.assertAlmostEqual(f["max"], 2.0, places=3)
        self.assertEqual(f["presents"], 1.5)

    def test_no_present_after_a_click(self):
        f = bench.click_figures([100 * MS], [10 * MS], 800 * MS)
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


if __name__ == "__main__":
    unittest.main()
