#!/usr/bin/env bash
# What the builds cost, from Ninja's own log of each build folder.
#
#   tools/build_cost.sh report BUILD_DIR...
#       For each build folder: the job-seconds of its last build (the sum of every job's time, so
#       the wall time on one core), split into the test programs' sources, the libraries'
#       sources, tools, benchmarks, fuzz targets and links, with the count and the longest job.
#       A 2-core machine needs about half the job-seconds of wall time.
#
#   tools/build_cost.sh measure [--cores LIST] [--warm CACHE_DIR] [--keep]
#       Clones the checkout's HEAD into a new folder and times `.ci/run` there, pinned to the
#       cores LIST (default 0,1: CI's two cores), then reports every build folder it made.
#       Without --warm the compiler cache is off (CCACHE_DISABLE=1): a cold run from nothing.
#       With --warm, the run uses (and fills) the compiler cache CACHE_DIR, so a second
#       measurement with the same CACHE_DIR is a warm run on the same machine.
set -euo pipefail

report() {
  local dir
  for dir in "$@"; do
    local log="$dir/.ninja_log"
    if [ ! -f "$log" ]; then
      echo "build_cost: $dir has no Ninja log"
      continue
    fi
    # A log holds every build made in the folder; a job that ran again appears again, and its
    # last entry is the one of the last build.
    awk -v dir="$dir" '
      NR == 1 || /^#/ { next }
      { out = $4; job[out] = ($2 - $1) / 1000.0 }
      END {
        for (out in job) {
          t = job[out]
          if (out ~ /\.(o|obj)$/) {
            tgt = out
            if (match(out, /CMakeFiles\/[^\/]+\.dir\//)) tgt = substr(out, RSTART + 11, RLENGTH - 16)
            else tgt = ""
            if (out ~ /(^|\/)fuzz\//)                   kind = "fuzz targets"
            else if (out ~ /(^|\/)bench\//)            kind = "benchmarks"
            else if (tgt ~ /_tests$/ || tgt ~ /_test_plugin$/) kind = "test sources"
            else if (out ~ /(^|\/)tools\//)            kind = "tools"
            else if (out ~ /\.(gch|pch)/)              kind = "precompiled headers"
            else                                       kind = "library sources"
          } else if (out ~ /\.(gch|pch)$/) {
            kind = "precompiled headers"
          } else if (out ~ /\.(a|so)$/ || out !~ /\./ || out ~ /\.(cxx|hxx)$/) {
            kind = (out ~ /\.(cxx|hxx)$/) ? "generated" : "links and archives"
          } else {
            kind = "other"
          }
          sum[kind] += t; n[kind]++; total += t; jobs++
          if (t > longest[kind]) { longest[kind] = t; longname[kind] = out }
        }
        printf "%s: %.0f job-seconds in %d jobs (about %.1f min of wall time on 2 cores)\n",
               dir, total, jobs, total / 120.0
        for (k in sum)
          printf "  %-20s %8.0f s %6d jobs  longest %.1f s (%s)\n", k, sum[k], n[k], longest[k], longname[k] | "sort -k2 -rn"
        close("sort -k2 -rn")
      }' "$log"
  done
}

measure() {
  local cores=0,1 warm="" keep=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --cores) cores=$2; shift 2 ;;
      --warm) warm=$2; shift 2 ;;
      --keep) keep=1; shift ;;
      *) echo "build_cost: unknown option $1" >&2; exit 2 ;;
    esac
  done
  local root clone start end status=0
  root=$(cd "$(dirname "$0")/.." && pwd)
  clone=$(mktemp -d "${TMPDIR:-/tmp}/nightrun-cost.XXXXXX")
  git clone -q "$root" "$clone/src"
  local cache="compiler cache off"
  [ -n "$warm" ] && cache="compiler cache $warm"
  echo "build_cost: $(git -C "$clone/src" log --format='%h %s' -1 | cut -c1-72) in $clone/src," \
       "cores $cores, $cache"
  start=$(date +%s)
  if [ -n "$warm" ]; then
    mkdir -p "$warm"
    (cd "$clone/src" && CCACHE_DIR="$warm" CI=true taskset -c "$cores" bash .ci/run) \
      >"$clone/ci.log" 2>&1 </dev/null || status=$?
  else
    (cd "$clone/src" && CCACHE_DISABLE=1 CI=true taskset -c "$cores" bash .ci/run) \
      >"$clone/ci.log" 2>&1 </dev/null || status=$?
  fi
  end=$(date +%s)
  echo "build_cost: .ci/run exited $status after $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s" \
       "(log: $clone/ci.log)"
  local dirs=()
  for d in "$clone"/src/build*; do [ -f "$d/.ninja_log" ] && dirs+=("$d"); done
  [ ${#dirs[@]} -gt 0 ] && report "${dirs[@]}"
  if [ "$keep" = 0 ] && [ "$status" = 0 ]; then
    rm -rf "$clone/src"
  fi
  return "$status"
}

case "${1:-}" in
  report) shift; report "$@" ;;
  measure) shift; measure "$@" ;;
  *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
