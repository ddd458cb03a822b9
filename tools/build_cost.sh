#!/usr/bin/env bash
# What the builds cost, from Ninja's own log of each build folder.
#
#   tools/build_cost.sh report BUILD_DIR...
#       For each build folder: the job-seconds of its last build (the sum of every job's time, so
#       the wall time on one core), split into the test programs' sources, the libraries'
#       sources, tools, benchmarks, fuzz targets and links, with the count and the longest job.
#       A 2-core machine needs about half the job-seconds of wall time.
#
#   tools/build_cost.sh cpu LOG...
#       The same split of the CPU seconds (user + system) that each job of a build used, from
#       the log its job launcher wrote (below). Ninja's times grow with the other work that shares
#       the machine's cores; these grow far less (a core shared with a second hardware thread still
#       runs a job slower, so compare figures measured at similar loads).
#
#   tools/build_cost.sh job COMMAND...
#       The job launcher: runs COMMAND (a compile or a link) and appends its CPU seconds, its
#       wall seconds and its output file to the log named by NR_JOB_LOG (cold-cpu sets it up).
#
#   tools/build_cost.sh cold-cpu BUILD_DIR [--sanitize] [--jobs N] [-DVAR=VALUE...] [TARGET...]
#       Configures a new build folder BUILD_DIR from this checkout (the plain build, or with
#       --sanitize the instrumented one; -D options go to CMake, e.g. -DNR_LIBRARY_UNITY_BATCH=1
#       to compile every library source alone) with the compiler cache bypassed and every compile and
#       link run by the job launcher, builds TARGET... (default: what `make build` or
#       `make sanitize-build` builds) with N jobs (default 3), and prints `cpu` of its log.
#       The build's CPU seconds are close to what a quiet machine's cores would spend on it cold.
#
#   tools/build_cost.sh measure [--cores LIST] [--warm CACHE_DIR] [--keep]
#       Clones the checkout's HEAD into a new folder and times `.ci/run` there, pinned to the
#       cores LIST (default 0,1: CI's two cores), then reports every build folder it made.
#       Without --warm the compiler cache is off (CCACHE_DISABLE=1): a cold run from nothing.
#       With --warm, the run uses (and fills) the compiler cache CACHE_DIR, so a second
#       measurement with the same CACHE_DIR is a warm run on the same machine.
set -euo pipefail

# summarize TITLE UNIT: reads "seconds output" lines (one job each) and prints their sum, split by
# the kind of output, with each kind's count and its longest job.
summarize() {
  awk -v title="$1" -v unit="$2" '
    {
      t = $1; out = $2
      if (out ~ /\.(o|obj)$/) {
        tgt = ""
        if (match(out, /CMakeFiles\/[^\/]+\.dir\//)) tgt = substr(out, RSTART + 11, RLENGTH - 16)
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
    END {
      printf "%s: %.0f %s in %d jobs (about %.1f min of wall time on 2 cores)\n",
             title, total, unit, jobs, total / 120.0
      for (k in sum)
        printf "  %-20s %8.0f s %6d jobs  longest %.1f s (%s)\n", k, sum[k], n[k], longest[k], longname[k] | "sort -k2 -rn"
      close("sort -k2 -rn")
    }'
}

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
    awk 'NR == 1 || /^#/ { next }
         { job[$4] = ($2 - $1) / 1000.0 }
         END { for (out in job) print job[out], out }' "$log" | summarize "$dir" job-seconds
  done
}

cpu() {
  local log
  for log in "$@"; do
    # A job that ran again (a second build in the same folder) counts its last run.
    awk '{ job[$3] = $1 } END { for (out in job) print job[out], out }' "$log" |
      summarize "$log" "CPU seconds"
  done
}

# The job launcher. Ninja runs every job from the build folder, so the output named after -o is
# the same path as in Ninja's log. `times` gives the CPU time of this shell's children: the one job.
job() {
  local out="" prev="" a status=0 start end
  for a in "$@"; do
    [ "$prev" = "-o" ] && out=$a
    prev=$a
  done
  start=$(date +%s%N)
  "$@" || status=$?
  end=$(date +%s%N)
  if [ -n "${NR_JOB_LOG:-}" ]; then
    # (times in a pipe or a substitution would run in a new shell, which has no children)
    times > "$NR_JOB_LOG.$$"
    awk -v out="$out" -v wall="$(( (end - start) / 1000000 ))" '
      function s(v) { split(v, p, "m"); sub("s", "", p[2]); return p[1] * 60 + p[2] }
      NR == 2 { printf "%.3f %.3f %s\n", s($1) + s($2), wall / 1000.0, out }' "$NR_JOB_LOG.$$" >> "$NR_JOB_LOG"
    rm -f "$NR_JOB_LOG.$$"
  fi
  return "$status"
}

cold_cpu() {
  local dir=$1 sanitize=0 jobs=3 targets=() extra=()
  shift
  while [ $# -gt 0 ]; do
    case "$1" in
      --sanitize) sanitize=1; shift ;;
      --jobs) jobs=$2; shift 2 ;;
      -D*) extra+=("$1"); shift ;;
      *) targets+=("$1"); shift ;;
    esac
  done
  local root launcher args=()
  root=$(cd "$(dirname "$0")/.." && pwd)
  launcher="$root/tools/build_cost.sh;job"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ "$sanitize" = 1 ]; then
    args=(-DNR_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    [ ${#targets[@]} -gt 0 ] || targets=(nr_sanitize_suite)
  fi
  [ ${#targets[@]} -gt 0 ] || targets=(all)
  rm -f "$dir/jobs.log"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${args[@]}" "${extra[@]}" \
    "-DCCACHE_PROGRAM=$launcher" "-DCMAKE_CXX_LINKER_LAUNCHER=$launcher" \
    "-DCMAKE_C_LINKER_LAUNCHER=$launcher" >/dev/null
  CCACHE_DISABLE=1 NR_JOB_LOG="$dir/jobs.log" cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  cpu "$dir/jobs.log"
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
  cpu) shift; cpu "$@" ;;
  job) shift; job "$@" ;;
  cold-cpu) shift; cold_cpu "$@" ;;
  measure) shift; measure "$@" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
