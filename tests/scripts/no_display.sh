#!/usr/bin/env bash
# ./run and ./demo without a display say so in one line, with how to get
# one, and end with exit code 1, before they install or build anything.
set -euo pipefail
source "$(dirname "$0")/checks.sh"

for script in run demo; do
  run_captured "$script" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$SOURCE/$script"
  expect_code 1 "./$script without a display"
  expect_lines "$OUT" 0 "./$script's output without a display"
  expect_lines "$ERR" 1 "./$script's error without a display"
  grep -qx "$script: no display is set (neither DISPLAY nor WAYLAND_DISPLAY): start it from a terminal of your desktop session, or over ssh -X.*" "$ERR" ||
    fail "./$script says: $(cat "$ERR")"
  echo "./$script: $(cat "$ERR")"
done
echo "passed"
