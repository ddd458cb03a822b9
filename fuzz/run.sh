#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a short time. Every library the
# targets link is built with coverage, AddressSanitizer and UBSan (the NR_FUZZ build), and this
# script checks that before it fuzzes: a reader without coverage is invisible to the fuzzer.
# Usage: fuzz/run.sh OUTDIR [SECONDS] [SEED_TOOL]
#   SEED_TOOL, when given, is tools/make_fuzz_seeds of a normal build: each target then starts
#   from valid files of its format. Exits 0 with a note when clang is absent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
seconds=${2:-5}
seeder=${3:-}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not installed; fuzz targets not built"
  exit 0
fi
mkdir -p "$out"
cmake -S "$root" -B "$out" -G Ninja -DNR_FUZZ=ON -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$out.configure.log" 2>&1 \
  || { tail -30 "$out.configure.log"; exit 1; }
cmake --build "$out" --target nr_fuzz_all >"$out.build.log" 2>&1 || { grep -E "error" -A3 "$out.build.log" | head -40; exit 1; }

# Every object file with code in the libraries the targets link must carry coverage counters and
# AddressSanitizer checks.
libs=$(find "$out" -name 'lib*.a' -not -path '*/fuzz/corpus/*' | sort)
if [ -z "$libs" ]; then
  echo "fuzz: no libraries found in $out"; exit 1
fi
bad=0
for lib in $libs; do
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
echo "fuzz: $(echo "$libs" | wc -l) libraries instrumented for coverage and AddressSanitizer"

if [ -n "$seeder" ]; then
  rm -rf "$out/seeds"
  "$seeder" "$out/seeds" >/dev/null || { echo "fuzz: seed writer failed"; exit 1; }
fi
for src in "$root"/fuzz/*.cpp; do
  target=$(basename "$src" .cpp)
  mkdir -p "$out/corpus/$target"
  seeds=()
  [ -d "$out/seeds/$target" ] && seeds=("$out/seeds/$target")
  echo "fuzz: $target for ${seconds}s"
  "$out/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 \
      "$out/corpus/$target" "${seeds[@]}" >"$out/$target.log" 2>&1 || { tail -40 "$out/$target.log"; exit 1; }
  # The last status line: code edges covered (cov), features, corpus size and executions.
  status=$(grep -E "^#[0-9]+" "$out/$target.log" | tail -1 || true)
  echo "fuzz: $target: ${status:-no status line} ($(tail -1 "$out/$target.log"))"
done
