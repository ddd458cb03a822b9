#!/usr/bin/env bash
# Runs every fuzz target (clang's libFuzzer) for a short time. The targets live in the instrumented
# build (NR_SANITIZE, clang): every library they link is built with coverage, AddressSanitizer and
# UBSan, and this script checks that before it fuzzes: a reader without coverage is invisible to the
# fuzzer. Targets run side by side, as many at a time as there are processors.
# Usage:
#   fuzz/run.sh --built BUILD_DIR [SECONDS] [SEED_TOOL]   fuzz the targets of a built instrumented tree
#   fuzz/run.sh OUTDIR [SECONDS] [SEED_TOOL]              configure and build one in OUTDIR first
#   SEED_TOOL, when given, is tools/make_fuzz_seeds of any build: each target then starts from
#   valid files of its format. Exits 0 with a note when clang is absent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
built=0
if [ "${1:-}" = "--built" ]; then
  built=1
  shift
fi
out=${1:-$root/build/fuzz}
seconds=${2:-5}
seeder=${3:-}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not installed; fuzz targets not built"
  exit 0
fi
if [ "$built" = 0 ]; then
  mkdir -p "$out"
  cmake -S "$root" -B "$out" -G Ninja -DNR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$out.configure.log" 2>&1 \
    || { tail -30 "$out.configure.log"; exit 1; }
  cmake --build "$out" --target nr_fuzz_all >"$out.build.log" 2>&1 \
    || { grep -E "error" -A3 "$out.build.log" | head -40; exit 1; }
fi
[ -d "$out/fuzz" ] || { echo "fuzz: $out holds no fuzz targets (not an instrumented build?)"; exit 1; }

# Every object file with code in the libraries the targets link must carry coverage counters and
# AddressSanitizer checks, but for the libraries the build names as left uninstrumented on purpose
# (the content writers and the game logic above the readers: uninstrumented-libraries.txt).
libs=$(find "$out" -name 'lib*.a' -not -path '*/fuzz-run/*' | sort)
if [ -z "$libs" ]; then
  echo "fuzz: no libraries found in $out"; exit 1
fi
skipped=""
[ -f "$out/uninstrumented-libraries.txt" ] && skipped=$(cat "$out/uninstrumented-libraries.txt")
bad=0
for lib in $libs; do
  if printf '%s\n' $skipped | grep -qx "$(basename "$lib")"; then
    continue
  fi
  report=$(nm -A "$lib" 2>/dev/null | awk '
    { split($1, p, ":"); m = p[2]; sym = $NF; kind = $(NF-1) }
    kind ~ /^[TtW]$/ && sym !~ /^(asan|sancov)\./ { code[m] = 1 }
    sym == "__sanitizer_cov_8bit_counters_init" { cov[m] = 1 }
    sym ~ /^__asan_/ { asan[m] = 1 }
    END { for (m in code) if (!(m in cov) || !(m in asan)) print m }')
  if [ -n "$report" ]; then
    echo "fuzz: not instrumented in $(basename "$lib"):" $report
    bad=1
  fi
done
[ "$bad" = 0 ] || { echo "fuzz: the libraries are not instrumented; the fuzzers would not see the readers"; exit 1; }
echo "fuzz: $(echo "$libs" | wc -l) libraries, all instrumented for coverage and AddressSanitizer" \
     "but ${skipped:-none} (left so on purpose)" | tr '\n' ' '
echo

work="$out/fuzz-run"
mkdir -p "$work"
if [ -n "$seeder" ]; then
  rm -rf "$work/seeds"
  "$seeder" "$work/seeds" >/dev/null || { echo "fuzz: seed writer failed"; exit 1; }
  # The damage image reader starts from the demo car's image, which the demo damage writer of the
  # same build makes by the damage system's own source path.
  damager=$(dirname "$seeder")/make_demo_damage
  if [ -x "$damager" ]; then
    rm -rf "$work/demo-damage"
    "$damager" "$work/demo-damage" >/dev/null || { echo "fuzz: demo damage writer failed"; exit 1; }
    mkdir -p "$work/seeds/FuzzDamageImage"
    cp "$work/demo-damage"/CARS/Damage/*.damage "$work/seeds/FuzzDamageImage/"
  fi
fi

# One target: fuzz it, then print its last status line (code edges covered, features, corpus size
# and executions), or its log's end when it found something.
# A target's input length cap is 8192 bytes unless its source names another in a line
# "// fuzz max_len: N" (a reader whose valid files are larger needs room above its seeds).
fuzz_one() {
  local target=$1 seeds=() cap
  mkdir -p "$work/corpus/$target"
  [ -d "$work/seeds/$target" ] && seeds=("$work/seeds/$target")
  cap=$(sed -n 's|^// fuzz max_len: \([0-9][0-9]*\)$|\1|p' "$root/fuzz/$target.cpp" | head -1)
  cap=${cap:-8192}
  # libFuzzer cuts every input to the cap, seeds too: a seed longer than the cap would never reach
  # the parts of the reader behind its first cap bytes.
  local count=0 largest=0 size f
  if [ ${#seeds[@]} -gt 0 ]; then
    for f in "${seeds[0]}"/*; do
      [ -f "$f" ] || continue
      size=$(stat -c %s "$f")
      count=$((count + 1))
      [ "$size" -gt "$largest" ] && largest=$size
    done
  fi
  if [ "$largest" -gt "$cap" ]; then
    echo "fuzz: $target FAILED: a seed of $largest bytes is longer than its input cap of $cap bytes" \
         "(name a larger one in a line \"// fuzz max_len: N\" of fuzz/$target.cpp)"
    return 1
  fi
  # An input that runs for 60 s is a hang, reported as one.
  if ! "$out/fuzz/$target" -max_total_time="$seconds" -max_len="$cap" -rss_limit_mb=2048 -timeout=60 \
        "$work/corpus/$target" "${seeds[@]}" >"$work/$target.log" 2>&1; then
    echo "fuzz: $target FAILED:"
    tail -40 "$work/$target.log"
    return 1
  fi
  local status start least
  status=$(grep -E "^#[0-9]+" "$work/$target.log" | tail -1 || true)
  # The edges the seeds reach by themselves (the INITED line) show whether they reach the reader:
  # each target names the least its seeds must reach in a line "// fuzz least_cov: N" (seeds that
  # stop at the first check of a format cover a small part of what valid files reach).
  start=$(sed -n 's/^#[0-9]*[[:space:]]*INITED cov: \([0-9]*\).*/\1/p' "$work/$target.log" | head -1)
  least=$(sed -n 's|^// fuzz least_cov: \([0-9][0-9]*\)$|\1|p' "$root/fuzz/$target.cpp" | head -1)
  echo "fuzz: $target for ${seconds}s from $count seed(s) (largest $largest bytes, cap $cap," \
       "${start:-?} edges from the seeds, least ${least:-unstated}): ${status:-no status line}" \
       "($(tail -1 "$work/$target.log"))"
  if [ -z "$least" ]; then
    echo "fuzz: $target FAILED: its source names no least coverage (a line \"// fuzz least_cov: N\")"
    return 1
  fi
  if [ -z "$start" ] || [ "$start" -lt "$least" ]; then
    echo "fuzz: $target FAILED: its seeds reach ${start:-no} edges, fewer than the $least it must reach"
    return 1
  fi
}

slots=$(nproc)
pids=()
names=()
failed=0
for src in "$root"/fuzz/*.cpp; do
  target=$(basename "$src" .cpp)
  [ -x "$out/fuzz/$target" ] || { echo "fuzz: $target was not built"; failed=1; continue; }
  # Wait for a free slot: the oldest running target.
  if [ ${#pids[@]} -ge "$slots" ]; then
    wait "${pids[0]}" || failed=1
    cat "$work/${names[0]}.line"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
  fuzz_one "$target" >"$work/$target.line" 2>&1 &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
  cat "$work/${names[$i]}.line"
done
[ "$failed" = 0 ] || { echo "fuzz: a target failed"; exit 1; }
