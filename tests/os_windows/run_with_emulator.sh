#!/usr/bin/env bash
# Runs a Windows test program under Wine with programmer-emulator (the
# Linux build's) on a pseudo-terminal that the run's prefix maps to COM33.
#   run_with_emulator.sh EMULATOR WINE_RUN PROGRAM.exe [ARGUMENT...]
# The emulator's chip holds every byte value (address i holds i mod 256).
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
block=""
for i in $(seq 0 255); do block+="\\$(printf '%03o' "$i")"; done
for _ in 1 2 3 4 5 6 7 8; do printf "$block"; done > "$work/chip.bin"
"$emulator" --chip "$work/chip.bin" > "$work/pty" 2> "$work/emulator.log" &
emulator_pid=$!
for _ in $(seq 100); do
  pty=$(head -n 1 "$work/pty" 2> /dev/null || true)
  [[ $pty == /dev/pts/* ]] && break
  sleep 0.05
done
[[ ${pty:-} == /dev/pts/* ]] || { cat "$work/emulator.log" >&2; echo "the emulator printed no terminal" >&2; exit 1; }
ZARMEK_WINE_DISPLAY=none ZARMEK_WINE_DOSDEVICES="com33=$pty" "$wine_run" "$@"
