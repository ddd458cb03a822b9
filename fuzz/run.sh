#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UBSan on) and runs each
# for a short time. Usage: fuzz/run.sh OUTDIR [SECONDS]. Exits 0 with a note when clang is absent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
seconds=${2:-5}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not installed; fuzz targets not built"
  exit 0
fi
flags="-O1 -g -fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$out" -G Ninja -DNR_FUZZ=ON -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS_RELEASE="$flags" -DCMAKE_CXX_FLAGS_RELEASE="$flags" >"$out.configure.log" 2>&1 \
  || { tail -30 "$out.configure.log"; exit 1; }
cmake --build "$out" --target nr_fuzz_all >"$out.build.log" 2>&1 || { grep -E "error" -A3 "$out.build.log" | head -40; exit 1; }
for src in "$root"/fuzz/*.cpp; do
  target=$(basename "$src" .cpp)
  mkdir -p "$out/corpus/$target"
  echo "fuzz: $target for ${seconds}s"
  "$out/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 "$out/corpus/$target" \
      >"$out/$target.log" 2>&1 || { tail -40 "$out/$target.log"; exit 1; }
  tail -1 "$out/$target.log"
done
