#!/usr/bin/env bash
# What the failed tests of each build folder's last CTest run said, in short: the failed test
# programs, then each failed check (the googletest failure lines with the lines that explain
# them) and any sanitizer report, at most LIMIT lines a folder (default 120). A failing
# program's whole output can be thousands of lines; this gives the lines that tell why.
#
#   tools/test_failures.sh BUILD_DIR...
limit=${LIMIT:-120}
for dir in "$@"; do
  failed="$dir/Testing/Temporary/LastTestsFailed.log"
  log="$dir/Testing/Temporary/LastTest.log"
  [ -s "$failed" ] || continue
  echo "ci: tests that failed in $dir: $(cut -d: -f2 "$failed" | tr '\n' ' ')"
  [ -f "$log" ] || continue
  grep -a -E -A6 ': Failure$|ERROR: [A-Za-z]+Sanitizer|: runtime error: |^\[  FAILED  \] [A-Za-z]' "$log" |
    grep -a -v -E '^no VORN allocator defined$' | head -n "$limit" | sed 's/^/  | /'
done
