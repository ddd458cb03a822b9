#!/usr/bin/env python3
"""Tests of the benchmark table: which figures are times and which rates, the ratio's direction,
the refusal of mixed kinds and the check against a program's own ratio counter."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_table  # noqa: E402


def pair_line(program, ours, peer, note=""):
    return "\t".join((program, ours, peer, note))


def read_pairs_text(*lines):
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False, encoding="utf-8") as f:
        f.write("# program ours peer note\n" + "\n".join(lines) + "\n")
        path = f.name
    try:
        return bench_table.read_pairs(path)
    finally:
        os.unlink(path)


def versus_entry(name, **counters):
    entry = {"name": name, "run_name": name, "run_type": "aggregate", "aggregate_name": "median",
             "real_time": 1000.0, "cpu_time": 1000.0, "time_unit": "us"}
    entry.update(counters)
    return entry


def table(pairs, *entries):
    warnings = []
    runs = bench_table.medians(list(entries))
    rows = bench_table.table_for("P", runs, pairs, warnings)
    return rows, warnings


class CounterKindTest(unittest.TestCase):
    def test_unit_suffixes_name_times_and_everything_else_a_rate(self):
        cases = [
            ("ours_us", "time"), ("bullet_noaccel_us", "time"), ("ours_step_ms", "time"),
            ("ours_ns", "time"), ("run_seconds", "time"), ("run_sec", "time"), ("real_time", "time"),
            ("ours_steps_per_s", "rate"), ("ours_rays_per_s", "rate"), ("bullet_steps_per_s", "rate"),
            ("realtime_x", "rate"), ("objects_per_s", "rate"), ("ours_hits", "rate"),
        ]
        for counter, kind in cases:
            with self.subTest(counter=counter):
                self.assertEqual(bench_table.counter_kind(counter), kind)


class RatioDirectionTest(unittest.TestCase):
    def test_times_and_rates_both_read_above_one_when_ours_is_faster(self):
        # Ours takes half the peer's time, and does twice the peer's steps a second.
        pairs = read_pairs_text(pair_line("P", "BM_T@ours_us", "BM_T@bullet_us"),
                                pair_line("P", "BM_R@ours_steps_per_s", "BM_R@bullet_steps_per_s"))
        rows, warnings = table(pairs,
                               versus_entry("BM_T", ours_us=50.0, bullet_us=100.0),
                               versus_entry("BM_R", ours_steps_per_s=200.0, bullet_steps_per_s=100.0))
        self.assertEqual(warnings, [])
        self.assertEqual([row[3] for row in rows], ["2.00", "2.00"])

    def test_a_time_against_a_rate_is_refused(self):
        pairs = read_pairs_text(pair_line("P", "BM_X@ours_us", "BM_X@bullet_steps_per_s"))
        rows, warnings = table(pairs, versus_entry("BM_X", ours_us=50.0, bullet_steps_per_s=100.0))
        self.assertTrue(any("not compared" in w for w in warnings), warnings)
        self.assertFalse(any(row[3] for row in rows))

    def test_real_time_compares_the_time_of_sides_that_count_different_bytes(self):
        # The text side reads five times the bytes in four times the time: per byte it is faster,
        # per load (the same objects) it takes four times as long.
        text = versus_entry("BM_Text", bytes_per_second=5e6 / 4e-3)
        text["real_time"] = 4000.0
        binary = versus_entry("BM_Binary", bytes_per_second=1e6 / 1e-3)
        pairs = read_pairs_text(pair_line("P", "BM_Text@real_time", "BM_Binary@real_time"))
        rows, warnings = table(pairs, text, binary)
        self.assertEqual(warnings, [])
        self.assertEqual(rows[0][3], "0.25")
        self.assertEqual(rows[0][1], "4 ms")


class OwnRatioTest(unittest.TestCase):
    def check(self, ours, peer, warned, **counters):
        pairs = read_pairs_text(pair_line("P", f"BM_V@{ours}", f"BM_V@{peer}"))
        _, warnings = table(pairs, versus_entry("BM_V", **counters))
        self.assertEqual(bool(warnings), warned, warnings)
        return warnings

    def test_agreeing_ratios_pass(self):
        cases = [
            # peer/ours of two times, within noise of the table's 2.00
            ("ours_us", "bullet_us", {"ours_us": 50.0, "bullet_us": 100.0, "bullet/ours": 2.1}),
            # ours/peer of two rates
            ("ours_steps_per_s", "bullet_steps_per_s",
             {"ours_steps_per_s": 200.0, "bullet_steps_per_s": 100.0, "ours/bullet": 1.9}),
            # the longer side name wins over its prefix
            ("ours_us", "bullet_noaccel_us",
             {"ours_us": 50.0, "bullet_noaccel_us": 150.0, "bullet_noaccel/ours": 3.0, "bullet/ours": 9.0}),
            ("ours_us", "boost_us", {"ours_us": 40.0, "boost_us": 10.0, "boost/ours": 0.25}),
        ]
        for ours, peer, counters in cases:
            with self.subTest(peer=peer):
                self.check(ours, peer, False, **counters)

    def test_a_ratio_the_other_way_round_or_off_is_reported(self):
        cases = [
            # the program divides ours by the peer's time under the name bullet/ours
            ("ours_us", "bullet_us", {"ours_us": 50.0, "bullet_us": 100.0, "bullet/ours": 0.5}),
            # a rate counter misread as a time would give the table 0.5 where the program says 2
            ("ours_rays_per_s", "bullet_rays_per_s",
             {"ours_rays_per_s": 100.0, "bullet_rays_per_s": 200.0, "ours/bullet": 2.0}),
            # ours/bullet over two times reads above 1 when ours is slower
            ("ours_us", "bullet_us", {"ours_us": 50.0, "bullet_us": 100.0, "ours/bullet": 2.0}),
            # the table's figure is off beyond the noise
            ("ours_us", "bullet_us", {"ours_us": 50.0, "bullet_us": 100.0, "bullet/ours": 3.0}),
        ]
        for ours, peer, counters in cases:
            with self.subTest(counters=counters):
                warnings = self.check(ours, peer, True, **counters)
                self.assertIn("its own", warnings[0])

    def test_pairs_of_two_benchmarks_are_not_checked_against_either_ones_counter(self):
        pairs = read_pairs_text(pair_line("P", "BM_A@ours_us", "BM_B@bullet_us"))
        _, warnings = table(pairs, versus_entry("BM_A", ours_us=50.0, **{"bullet/ours": 7.0}),
                            versus_entry("BM_B", bullet_us=100.0))
        self.assertEqual(warnings, [])


class HeaderTest(unittest.TestCase):
    def test_header_names_the_direction_and_the_time_units(self):
        text = "\n".join(bench_table.header_lines())
        self.assertIn("above 1 means ours is faster", text)
        self.assertIn("ours/peer for rates, peer/ours for times", text)
        for unit in bench_table.COUNTER_TIME_UNITS:
            self.assertIn("_" + unit, text)


if __name__ == "__main__":
    unittest.main()
