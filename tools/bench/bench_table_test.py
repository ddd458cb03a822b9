#!/usr/bin/env python3
"""Tests of the benchmark table: which figures are times and which rates, the ratio's direction,
the refusal of mixed kinds, the check against a program's own ratio counter, the pairs' kinds
(peer or floor) and the summary that counts them."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_table  # noqa: E402


def pair_line(program, ours, peer, note="", kind="peer"):
    return "\t".join((program, ours, peer, kind, note))


def read_pairs_text(*lines):
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False, encoding="utf-8") as f:
        f.write("# program ours peer kind note\n" + "\n".join(lines) + "\n")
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


class MissingPairTest(unittest.TestCase):
    def test_a_pair_whose_names_the_program_does_not_print_is_a_warning(self):
        cases = [
            ("BM_Gone", "BM_Peer", "BM_Gone is not in the output"),
            ("BM_Ours", "BM_Gone", "peer BM_Gone of BM_Ours is not in the output"),
        ]
        for ours, peer, expected in cases:
            with self.subTest(ours=ours, peer=peer):
                pairs = read_pairs_text(pair_line("P", ours, peer))
                rows, warnings = table(pairs, versus_entry("BM_Ours"), versus_entry("BM_Peer"))
                self.assertEqual(len(warnings), 1, warnings)
                self.assertIn(expected, warnings[0])
                self.assertFalse(any(row[3] for row in rows))


class KindTest(unittest.TestCase):
    def test_every_pair_reads_its_kind_and_its_note_after_it(self):
        pairs = read_pairs_text(pair_line("P", "BM_A", "BM_B", kind="peer"),
                                pair_line("P", "BM_C", "BM_D", "a copy of the bytes", kind="floor"))
        self.assertEqual([(p.kind, p.note) for p in pairs], [("peer", ""), ("floor", "a copy of the bytes")])

    def test_a_pair_without_a_known_kind_is_refused_naming_its_line(self):
        cases = [
            ("P\tBM_A\tBM_B", "no kind"),
            ("P\tBM_A\tBM_B\t", "no kind"),
            # the old layout, a note where the kind belongs
            ("P\tBM_A\tBM_B\tthe peer copies the bytes", "unknown kind 'the peer copies the bytes'"),
            ("P\tBM_A\tBM_B\tFloor\tcase matters", "unknown kind 'Floor'"),
            ("P\tBM_A\tBM_B\tbaseline", "unknown kind 'baseline'"),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                with self.assertRaises(SystemExit) as caught:
                    read_pairs_text(pair_line("P", "BM_X", "BM_Y"), line)
                message = str(caught.exception)
                self.assertIn(":3: " + expected, message)
                self.assertIn("peer, floor", message)

    def test_the_pairs_file_of_the_tree_gives_every_pair_a_kind(self):
        pairs = bench_table.read_pairs(str(bench_table.ROOT / "bench" / "pairs.tsv"))
        self.assertTrue(pairs)
        self.assertEqual({p.kind for p in pairs}, set(bench_table.PAIR_KINDS))


class SummaryTest(unittest.TestCase):
    def sections(self):
        pairs = read_pairs_text(
            pair_line("P", "BM_Behind@ours_us", "BM_Behind@bullet_us"),             # 0.50
            pair_line("P", "BM_Ahead@ours_us", "BM_Ahead@bullet_us"),               # 2.00
            pair_line("P", "BM_Even@ours_us", "BM_Even@bullet_us"),                 # 1.00
            pair_line("P", "BM_FarBehind@ours_us", "BM_FarBehind@bullet_us", "not equal work: x"),  # 0.20
            pair_line("P", "BM_Copy@ours_us", "BM_Copy@copy_us", kind="floor"))     # 0.01
        rows, warnings = table(pairs,
                               versus_entry("BM_Behind", ours_us=200.0, bullet_us=100.0),
                               versus_entry("BM_Ahead", ours_us=50.0, bullet_us=100.0),
                               versus_entry("BM_Even", ours_us=100.0, bullet_us=100.0),
                               versus_entry("BM_FarBehind", ours_us=500.0, bullet_us=100.0),
                               versus_entry("BM_Copy", ours_us=100.0, copy_us=1.0),
                               versus_entry("BM_Alone"))
        self.assertEqual(warnings, [])
        return [("P", rows)]

    def test_rows_show_their_kind_and_unpaired_benchmarks_none(self):
        rows = self.sections()[0][1]
        self.assertEqual([(row[0].split(" ")[0], row[4]) for row in rows],
                         [("BM_Behind", "peer"), ("BM_Ahead", "peer"), ("BM_Even", "peer"),
                          ("BM_FarBehind", "peer"), ("BM_Copy", "floor"), ("BM_Alone", "")])
        text = "\n".join(bench_table.render(self.sections(), ["benchmark", "ours", "peer", "ratio", "kind",
                                                               "peer benchmark"]))
        copy_line = next(line for line in text.splitlines() if "BM_Copy [ours_us]" in line)
        self.assertRegex(copy_line, r"0\.01\s+floor\s+BM_Copy \[copy_us\]$")

    def test_the_summary_counts_peers_behind_and_ahead_and_floors_and_lists_the_peers_behind(self):
        lines = bench_table.summary(self.sections())
        self.assertEqual(lines[0], "Summary: 2 peer row(s) behind (ratio < 1.0), 2 at or ahead, 1 floor row(s).")
        self.assertEqual(lines[1], "Peers behind, slowest first:")
        # A floor far below 1 is not listed, 1.00 counts as level, not behind, and a pair whose
        # note says its work is not equal is marked.
        self.assertEqual(lines[2:], ["    0.20  P: BM_FarBehind [ours_us] against BM_FarBehind [bullet_us] (not equal work)",
                                     "    0.50  P: BM_Behind [ours_us] against BM_Behind [bullet_us]"])

    def test_rows_without_a_ratio_are_counted_apart(self):
        pairs = read_pairs_text(pair_line("P", "BM_E", "BM_F"))
        stopped = {"name": "BM_E", "run_name": "BM_E", "error_occurred": True, "error_message": "no"}
        rows, _ = table(pairs, stopped, versus_entry("BM_F"))
        self.assertEqual(bench_table.summary([("P", rows)]),
                         ["Summary: 0 peer row(s) behind (ratio < 1.0), 0 at or ahead, 0 floor row(s), "
                          "1 row(s) without a ratio."])


class HeaderTest(unittest.TestCase):
    def test_header_names_the_direction_and_the_time_units(self):
        text = "\n".join(bench_table.header_lines())
        self.assertIn("above 1 means ours is faster", text)
        self.assertIn("ours/peer for rates, peer/ours for times", text)
        for unit in bench_table.COUNTER_TIME_UNITS:
            self.assertIn("_" + unit, text)


if __name__ == "__main__":
    unittest.main()
