#!/usr/bin/env python3
"""Runs every benchmark program once and prints one table: our figure, the peer's, the ratio.

Every bench/<library>/<Name>.cpp in the source tree is a program <build>/bench/bench_<Name>.
Each runs once with three repetitions and only the aggregates reported; the table reads the
medians. Which benchmark is whose peer comes from bench/pairs.tsv (its header explains the
columns). A figure is items per second, else bytes per second, else real time per iteration,
or the user counter a pair names (a time when its name ends in a time unit, else a rate); the
ratio is oriented so that above 1 means ours is faster, and a pair of a time and a rate is
refused. Where a program prints its own ratio counter for a pair ('bullet/ours' over two times,
'ours/bullet' over two rates), a table ratio that disagrees with it is reported as a warning.
Benchmarks without a peer are listed with their figure alone.

Every pair says what its peer is: "peer", another implementation of the same work that ours can
match or beat, or "floor", a yardstick (a copy of the same bytes, a plain loop, a frame budget)
that measures our overhead. Each row shows its kind, and a summary at the end counts the peers
behind (ratio below 1.0), the peers at or ahead and the floors, and lists the peers behind.

A pair whose names are missing from a program's output is reported as a warning. The exit
status is non-zero only when a program is missing or fails to run.

Usage: bench_table.py [--build DIR] [--only PROGRAM ...] [--benchmark_... arguments for every program]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RUN_ARGS = ["--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"]
TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# The suffixes that make a counter a time: a counter named "..._per_s" or "..._steps_s" counts a
# rate, and only these name the unit of a time.
COUNTER_TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "sec": 1.0, "seconds": 1.0}


# The kinds a pair's peer may be (the pairs file's header explains them).
PAIR_KINDS = ("peer", "floor")


class Pair:
    def __init__(self, program, ours, peer, kind, note, where):
        self.program = program
        self.kind = kind
        self.ours, self.ours_counter = split_counter(ours)
        self.peer, self.peer_counter = split_counter(peer)
        self.note = note
        self.where = where
        self.matched = False


def split_counter(name):
    """'BM_X@ours_us' -> ('BM_X', 'ours_us'); 'BM_X' -> ('BM_X', None)."""
    if "@" in name:
        base, counter = name.split("@", 1)
        return base, counter
    return name, None


def read_pairs(path):
    pairs = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) < 3 or not all(x.strip() for x in fields[:3]):
                raise SystemExit(f"{path}:{number}: expected program, ours, peer, kind[, note] separated by tabs")
            kind = fields[3].strip() if len(fields) > 3 else ""
            if kind not in PAIR_KINDS:
                what = f"unknown kind '{kind}'" if kind else "no kind"
                raise SystemExit(f"{path}:{number}: {what}: the fourth column says what the peer is, "
                                 f"one of {', '.join(PAIR_KINDS)}")
            note = fields[4].strip() if len(fields) > 4 else ""
            pairs.append(Pair(fields[0].strip(), fields[1].strip(), fields[2].strip(), kind, note,
                              f"{os.path.basename(path)} line {number}"))
    return pairs


def programs_in_tree(source):
    names = sorted({p.stem for p in (source / "bench").glob("*/*.cpp")})
    return names


def run_program(binary, extra):
    """Returns (the program's JSON results, error text or None)."""
    if not binary.is_file():
        return None, f"{binary} is missing (was it built?)"
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        out_path = out.name
    try:
        proc = subprocess.run(
            [str(binary), f"--benchmark_out={out_path}", "--benchmark_out_format=json", *RUN_ARGS, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        if proc.returncode != 0:
            tail = "\n".join(proc.stdout.strip().splitlines()[-5:])
            return None, f"{binary.name} exited with status {proc.returncode}\n{tail}"
        try:
            with open(out_path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            return None, f"{binary.name} wrote no readable results ({e})"
        return data, None
    finally:
        os.unlink(out_path)


def medians(entries):
    """Run name -> entry holding the median (or the error of a benchmark that stopped), in order."""
    runs = {}
    for e in entries:
        name = e.get("run_name", e.get("name", ""))
        if e.get("error_occurred"):
            runs.setdefault(name, e)
        elif e.get("run_type") == "aggregate" and e.get("aggregate_name") == "median":
            runs[name] = e
        elif e.get("run_type") == "iteration" and name not in runs:
            runs[name] = e  # a single repetition (a program that sets its own count)
    return runs


# name@real_time reads the benchmark's real time per iteration even where it reports items or
# bytes per second: for two sides that do the same work over inputs of different sizes.
REAL_TIME = "real_time"


def real_time(entry):
    return float(entry["real_time"]) * TIME_UNITS.get(entry.get("time_unit", "ns"), 1e-9)


def figures(entry, counter):
    """The figures a benchmark entry offers, keyed by kind; rates per second, times in seconds."""
    if counter == REAL_TIME:
        return {"time": real_time(entry)}
    if counter is not None:
        if counter not in entry:
            return None
        value = float(entry[counter])
        scale = counter_scale(counter)
        return {"rate": value} if scale is None else {"time": value * scale}
    found = {}
    for kind in ("items_per_second", "bytes_per_second"):
        if kind in entry:
            found[kind] = float(entry[kind])
    found["time"] = real_time(entry)
    return found


def counter_scale(counter):
    """Seconds per unit of a counter whose name ends in a time unit (ours_us, step_ms,
    run_seconds); None for a rate (ours_steps_per_s, ours_rays_per_s, realtime_x)."""
    return next((scale for unit, scale in COUNTER_TIME_UNITS.items() if counter.endswith("_" + unit)), None)


def counter_kind(counter):
    if counter == REAL_TIME:
        return "time"
    return "rate" if counter_scale(counter) is None else "time"


# How far the table's ratio may lie from the ratio the program prints itself before the row is
# reported: the table divides medians of the two sides, the program gives the median of each
# repetition's quotient, and on a loaded machine these differ by several percent.
OWN_RATIO_TOLERANCE = 1.2


def side_names(counter):
    """The names a counter's side may go by in a ratio counter, longest first:
    'bullet_noaccel_us' -> ['bullet_noaccel_us', 'bullet_noaccel', 'bullet']."""
    parts = counter.split("_")
    return ["_".join(parts[:i]) for i in range(len(parts), 0, -1)]


def own_ratio(entry, ours_counter, peer_counter):
    """The ratio counter a benchmark prints for the pair of its two counters, as (name, value,
    above-1-means-ours-faster), or None. A quotient of the peer over ours ('bullet/ours') reads
    the table's way when the counters are times, one of ours over the peer ('ours/bullet') when
    they are rates."""
    if ours_counter is None or peer_counter is None:
        return None
    time = counter_kind(ours_counter) == "time"
    for peer in side_names(peer_counter):
        for ours in side_names(ours_counter):
            for name, upright in ((f"{peer}/{ours}", time), (f"{ours}/{peer}", not time)):
                if name in entry:
                    return name, float(entry[name]), upright
    return None


def check_own_ratio(entry, pair, table_ratio):
    """A warning when the program's own ratio counter for this pair disagrees with the table's
    ratio (read the other way round, or off beyond the noise), else None."""
    own = own_ratio(entry, pair.ours_counter, pair.peer_counter)
    if own is None or table_ratio is None:
        return None
    name, value, upright = own
    if value <= 0:
        return f"its own {name} is {value:g}, the table's ratio {show_ratio(table_ratio)}"
    read = value if upright else 1.0 / value
    if max(read / table_ratio, table_ratio / read) <= OWN_RATIO_TOLERANCE:
        return None
    way = "" if upright else f" (above 1 when ours is slower: {show_ratio(read)} the table's way)"
    return f"its own {name} reads {value:.3g}{way}, the table's ratio {show_ratio(table_ratio)}"


KIND_ORDER = ("items_per_second", "bytes_per_second", "rate", "time")


def first_kind(figs):
    return next(k for k in KIND_ORDER if k in figs)


def common_kind(a, b):
    return next((k for k in KIND_ORDER if k in a and k in b), None)


def show(kind, value):
    if kind == "time":
        for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
            if value >= scale:
                return f"{value / scale:.3g} {unit}"
        return f"{value / 1e-9:.3g} ns"
    if kind == "bytes_per_second":
        for unit, scale in (("GiB/s", 1 << 30), ("MiB/s", 1 << 20), ("KiB/s", 1 << 10)):
            if value >= scale:
                return f"{value / scale:.3g} {unit}"
        return f"{value:.3g} B/s"
    if kind == "items_per_second":
        for unit, scale in (("G/s", 1e9), ("M/s", 1e6), ("k/s", 1e3)):
            if value >= scale:
                return f"{value / scale:.3g} {unit}"
        return f"{value:.3g} /s"
    for unit, scale in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if value >= scale:
            return f"{value / scale:.3g}{unit}"
    return f"{value:.3g}"


def ratio(kind, ours, peer):
    if ours <= 0 or peer <= 0:
        return None
    return peer / ours if kind == "time" else ours / peer


def show_ratio(r):
    if r is None:
        return "-"
    if r >= 100:
        return f"{r:.3g}"
    return f"{r:.2f}" if r >= 0.1 else f"{r:.2g}"


def matches(run, base):
    """The argument suffix when `run` is `base` or `base` with arguments, else None."""
    if run == base:
        return ""
    if run.startswith(base + "/"):
        return run[len(base):]
    return None


def table_for(program, runs, pairs, warnings):
    """Rows for one program: (benchmark, ours, peer, ratio, kind, peer name, note, ratio value or
    None), in output order."""
    rows = []
    used = set()
    for run, entry in runs.items():
        if entry.get("error_occurred"):
            warnings.append(f"{program}: {run} stopped: {entry.get('error_message', '')}")
    placed = {}  # run name -> rows of the pairs it leads, kept in the program's order
    for pair in pairs:
        for run, entry in runs.items():
            suffix = matches(run, pair.ours)
            if suffix is None:
                continue
            pair.matched = True
            peer_run = pair.peer + suffix
            label = run + (f" [{pair.ours_counter}]" if pair.ours_counter else "")
            peer_label = peer_run + (f" [{pair.peer_counter}]" if pair.peer_counter else "")
            peer_entry = runs.get(peer_run)
            if peer_entry is None:
                warnings.append(f"{program}: peer {peer_run} of {run} is not in the output ({pair.where})")
                continue  # listed below with its figure alone
            if entry.get("error_occurred") or peer_entry.get("error_occurred"):
                used.update((run, peer_run))
                placed.setdefault(run, []).append(
                    (label, "error" if entry.get("error_occurred") else "",
                     "error" if peer_entry.get("error_occurred") else "", "", pair.kind, peer_label,
                     pair.note, None))
                continue
            if pair.ours_counter and pair.peer_counter and \
                    counter_kind(pair.ours_counter) != counter_kind(pair.peer_counter):
                warnings.append(f"{program}: {pair.ours_counter} is a {counter_kind(pair.ours_counter)} but "
                                f"{pair.peer_counter} a {counter_kind(pair.peer_counter)}: not compared ({pair.where})")
                continue
            a = figures(entry, pair.ours_counter)
            b = figures(peer_entry, pair.peer_counter)
            if a is None or b is None:
                missing = pair.ours_counter if a is None else pair.peer_counter
                warnings.append(f"{program}: counter {missing} is not reported ({pair.where})")
                continue
            kind = common_kind(a, b)
            if kind is None:
                warnings.append(f"{program}: {run} and {peer_run} share no figure to compare ({pair.where})")
                continue
            used.update((run, peer_run))
            r = ratio(kind, a[kind], b[kind])
            if peer_entry is entry:
                disagreement = check_own_ratio(entry, pair, r)
                if disagreement:
                    warnings.append(f"{program}: {label} against {peer_label}: {disagreement} ({pair.where})")
            placed.setdefault(run, []).append(
                (label, show(kind, a[kind]), show(kind, b[kind]), show_ratio(r), pair.kind, peer_label,
                 pair.note, r))
        if not pair.matched:
            warnings.append(f"{program}: {pair.ours} is not in the output ({pair.where})")
    for run, entry in runs.items():
        if run in placed:
            rows.extend(placed[run])
        elif run not in used:
            if entry.get("error_occurred"):
                rows.append((run, "error", "", "", "", "", "", None))
            else:
                f = figures(entry, None)
                kind = first_kind(f)
                rows.append((run, show(kind, f[kind]), "", "", "", "", "", None))
    return rows


def render(sections, header):
    widths = [len(h) for h in header[:6]]
    for _, rows in sections:
        for row in rows:
            for i in range(6):
                widths[i] = max(widths[i], len(row[i]))
    widths[0] = max(widths[0], max((len(p) for p, _ in sections), default=0) - 2)

    def line(cells):
        left = cells[0].ljust(widths[0] + 2)
        nums = "  ".join(c.rjust(w) for c, w in zip(cells[1:4], widths[1:4]))
        return (left + "  " + nums + "  " + cells[4].ljust(widths[4]) + "  " + cells[5]).rstrip()

    out = [line(header), line(["-" * w for w in widths])]
    for program, rows in sections:
        out.append(program)
        # A pair's note follows the last row that carries it.
        last = {row[6]: i for i, row in enumerate(rows) if row[6]}
        for i, row in enumerate(rows):
            out.append(line(["  " + row[0], *row[1:6]]))
            if row[6] and last[row[6]] == i:
                out.append(" " * 6 + "differs: " + row[6])
    return out


def summary(sections):
    """The lines that end the table: how many rows compare against a peer and are behind it, how
    many are at or ahead of one, how many compare against a floor, and which peers are behind."""
    behind, ahead, floors, unrated = [], 0, 0, 0
    for program, rows in sections:
        for row in rows:
            kind, r = row[4], row[7]
            if not kind:
                continue
            if r is None:
                unrated += 1
            elif kind == "floor":
                floors += 1
            elif r < 1.0:
                unequal = row[6].startswith("not equal work")
                behind.append((r, program, row[0], row[5] + (" (not equal work)" if unequal else "")))
            else:
                ahead += 1
    out = [f"Summary: {len(behind)} peer row(s) behind (ratio < 1.0), {ahead} at or ahead, "
           f"{floors} floor row(s)" + (f", {unrated} row(s) without a ratio." if unrated else ".")]
    if behind:
        out.append("Peers behind, slowest first:")
        for r, program, label, peer_label in sorted(behind, key=lambda b: b[0]):
            out.append(f"  {show_ratio(r):>6}  {program}: {label} against {peer_label}")
    return out


def header_lines():
    """What the table's figures and ratios mean, as printed above it."""
    units = ", ".join("_" + u for u in COUNTER_TIME_UNITS)
    return [
        "Medians of 3 repetitions. ratio = ours/peer for rates, peer/ours for times: above 1 means ours "
        "is faster, below 1 slower.",
        "Figures: a benchmark's figure is its items per second (k/s, M/s), else bytes per second (MiB/s), "
        "else its real time per iteration (ns, us, ms, s).",
        f"A [counter] is a time when its name ends in {units} (shown in ns, us, ms, s), else a rate "
        "(shown as it stands, k, M, G for thousands and up); [real_time] is the real time per iteration.",
        "Both sides of a row are of one kind; a pair of a time and a rate is refused. Where the program "
        "prints its own ratio for a row (bullet/ours, ours/bullet), a table ratio that disagrees is a warning.",
        "A row's kind says what its peer is: peer, another implementation of the same work (below 1 is a "
        "row to close), or floor, a yardstick such as a copy of the same bytes, a plain loop or a frame "
        "budget (the ratio is our overhead over it).",
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build", help="build folder (default: build)")
    parser.add_argument("--pairs", default=str(ROOT / "bench" / "pairs.tsv"))
    parser.add_argument("--only", action="append", default=[], help="run only this program (repeatable)")
    # Any other argument (--benchmark_min_time=0.2, --benchmark_filter=...) goes to every program.
    args, extra = parser.parse_known_args()

    build = Path(args.build)
    if not build.is_absolute():
        build = Path.cwd() / build
    pairs = read_pairs(args.pairs)
    programs = programs_in_tree(ROOT)
    sections, warnings, failures, context = [], [], [], None
    known = set(programs)
    warnings += [f"no program {p.program} in bench/ ({p.where})" for p in pairs if p.program not in known]
    if args.only:
        programs = [p for p in programs if p in set(args.only)]
    for program in programs:
        binary = build / "bench" / f"bench_{program}"
        print(f"running {binary.name} ...", file=sys.stderr, flush=True)
        data, error = run_program(binary, extra)
        if error:
            failures.append(error)
            sections.append((program, [("(did not run)", "", "", "", "", "", "", None)]))
            continue
        mine = [p for p in pairs if p.program == program]
        sections.append((program, table_for(program, medians(data.get("benchmarks", [])), mine, warnings)))
        context = context or data.get("context")

    header = ["benchmark", "ours", "peer", "ratio", "kind", "peer benchmark"]
    lines = header_lines()
    if context:
        load = context.get("load_avg") or []
        lines.append(f"Host {context.get('host_name', '?')}: {context.get('num_cpus', '?')} CPUs"
                     + (f", load average {load[0]:.1f} at the start" if load else "") + ".")
    lines.append("")
    lines += render(sections, header)
    lines.append("")
    lines += summary(sections)
    if warnings or failures:
        lines.append("")
    lines += [f"warning: {w}" for w in warnings]
    lines += [f"error: {f}" for f in failures]
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    out = build / "bench" / "ratios.txt"
    try:
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_text(text, encoding="utf-8")
        print(f"table written to {out}", file=sys.stderr)
    except OSError as e:
        print(f"error: cannot write {out}: {e}", file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
