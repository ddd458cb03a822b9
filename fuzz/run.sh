#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and runs each for a short time.
# Usage: fuzz/run.sh OUTDIR [SECONDS]. Exits 0 with a note when clang is not installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
seconds=${2:-5}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not installed; fuzz targets not built"
  exit 0
fi
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root/src")
launcher=""
command -v ccache >/dev/null 2>&1 && launcher=ccache
common=("$root/src/host/Fatal.cpp")
declare -A sources=(
  [FuzzRefpack]="$root/src/packages/zt/codec/Refpack.cpp"
  [FuzzCompressedBlock]="$root/src/game/core/compress/bCompression.cpp $root/src/game/core/compress/Jdlz.cpp $root/src/game/core/compress/Huff.cpp $root/src/packages/zt/codec/Refpack.cpp"
  [FuzzChunkStream]="$root/src/game/core/chunk/bChunk.cpp $root/src/game/core/string/bStringHash.cpp"
  [FuzzBigArchive]="$root/src/packages/zt/filesys/BigView.cpp"
  [FuzzCommandScript]="$root/src/game/core/commandscript/CommandScript.cpp $root/src/game/core/string/bString.cpp"
  [FuzzDiscDirectory]="$root/src/game/core/file/DiscDirectory.cpp $root/src/game/core/string/bStringHash.cpp"
)
for target in "${!sources[@]}"; do
  # shellcheck disable=SC2086
  $launcher clang++ "${flags[@]}" "$root/fuzz/$target.cpp" ${sources[$target]} "${common[@]}" -o "$out/$target"
done
for target in $(printf '%s\n' "${!sources[@]}" | sort); do
  mkdir -p "$out/corpus/$target"
  echo "fuzz: $target for ${seconds}s"
  "$out/$target" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 "$out/corpus/$target" \
      >"$out/$target.log" 2>&1 || { tail -40 "$out/$target.log"; exit 1; }
  tail -1 "$out/$target.log"
done
