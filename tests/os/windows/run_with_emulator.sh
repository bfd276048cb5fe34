#!/usr/bin/env bash
# Runs a Windows test program under Wine with programmer-emulator (the
# Linux build's) on a pseudo-terminal that the run's prefix maps to COM33.
#   run_with_emulator.sh EMULATOR WINE_RUN PROGRAM.exe [ARGUMENT...]
# The emulator's chip is blank, so that a test can program any image once.
set -euo pipefail
emulator=$1 wine_run=$2
shift 2
if [ ! -x "$emulator" ]; then
  why="no $emulator: build the Linux build (build/) first"
  [ "${CI:-}" = true ] && { echo "FAIL: $why" >&2; exit 1; }
  echo "SKIP: $why"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zarmek-ports.XXXXXX")
emulator_pid=""
cleanup() {
  local code=$?
  [ -n "$emulator_pid" ] && kill -TERM "$emulator_pid" 2> /dev/null && wait "$emulator_pid" 2> /dev/null
  rm -rf "$work"
  exit $code
}
trap cleanup EXIT
"$emulator" > "$work/pty" 2> "$work/emulator.log" &
emulator_pid=$!
for _ in $(seq 100); do
  pty=$(head -n 1 "$work/pty" 2> /dev/null || true)
  [[ $pty == /dev/pts/* ]] && break
  sleep 0.05
done
[[ ${pty:-} == /dev/pts/* ]] || { cat "$work/emulator.log" >&2; echo "the emulator printed no terminal" >&2; exit 1; }
ZARMEK_WINE_DISPLAY=none ZARMEK_WINE_DOSDEVICES="com33=$pty" "$wine_run" "$@"
