#!/usr/bin/env bash
# A Windows program that crashes, run as every Windows test is run, ends
# with a code that is not 0, each time, and its crash is told.
#   crash_is_a_failure.sh WINE_RUN PROGRAM.exe
set -uo pipefail
wine_run=$1 program=$2
output=$(mktemp)
trap 'rm -f "$output"' EXIT
failed=0
# Wine's debugger ended such a program with 0 about every other time.
for run in 1 2 3; do
  ZARMEK_WINE_DISPLAY=none timeout 120 "$wine_run" "$program" > "$output" 2>&1
  code=$?
  if [ "$code" = 0 ]; then
    echo "FAIL: run $run: the crash ended with code 0"
    failed=1
  elif [ "$code" = 124 ]; then
    echo "FAIL: run $run: the crashed program did not end within 120 s"
    failed=1
  elif ! grep -q "Unhandled page fault" "$output"; then
    echo "FAIL: run $run: ended with code $code without telling the crash"
    failed=1
  else
    echo "run $run: ended with code $code"
  fi
  grep -q "about to crash" "$output" || { echo "FAIL: run $run: the program's own line is missing"; failed=1; }
done
[ "$failed" = 0 ] || { echo "--- the last run's output:"; cat "$output"; }
exit "$failed"
