#!/usr/bin/env bash
# A search that finds no programmer says why for each port that is there.
# COM34 (/dev/ttyUSB1) is a terminal another program holds open, without a
# lock; COM33 (/dev/ttyUSB0) has a device that answers the identify
# handshake wrongly; no other serial port exists. "Читать" ends with
# "Программатор не найден" and one line for each of the two ports, the
# holder named with its PID, in the step log and on standard error; the held
# line gets no byte.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_hold_in_sight "$@"
e2e_setup search_reasons
: "${ZARMEK_HELD_TERMINAL:?}"

e2e_start_emulator "$E2E_WORK/other-chip.bin" --identify-reply 0x7A

received="$E2E_WORK/held-line-received.bin"
"$ZARMEK_HELD_TERMINAL" "$received" > "$E2E_WORK/held.out" 2>> "$E2E_WORK/held.log" &
holder=$!
e2e_pids+=("$holder")
held_pty=""
deadline=$((SECONDS + 20))
until [[ $held_pty == /dev/pts/* ]]; do
  ((SECONDS < deadline)) || e2e_fail "the held terminal printed no path: $(cat "$E2E_WORK/held.log")"
  sleep 0.05
  held_pty=$(head -n 1 "$E2E_WORK/held.out" 2> /dev/null || true)
done
holder_name=$(cat "/proc/$holder/comm")

e2e_start_app ttyUSB1="$held_pty" ttyUSB0="$EMULATOR_PTY"
e2e_open_programmer_dialog
e2e_run_operation READ_BUTTON 0 30
e2e_screenshot "not-found"
e2e_expect_log_lines 3 "programmer not found, and why for each of the two ports"
e2e_expect_told "COM34 (/dev/ttyUSB1): занят программой $holder_name (PID $holder)" \
  "COM33 (/dev/ttyUSB0): ответил, но это не программатор"
[ ! -s "$received" ] || e2e_fail "the held line received $(wc -c < "$received") bytes"

e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
e2e_exit_app
e2e_log "passed"
