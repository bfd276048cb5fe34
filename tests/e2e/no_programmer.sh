#!/usr/bin/env bash
# No programmer on any port: COM1 has a device that never answers and COM33
# one that answers the identify handshake wrongly. An operation ends with
# "Программатор не найден" after the silent port's time-out, and a line for
# each of the two ports says why, in the step log and on standard error; the
# dialog stays usable for a second operation, closes, and the application
# ends with code 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup no_programmer

e2e_start_emulator "$E2E_WORK/silent-chip.bin" --silent-after 0
silent_pty=$EMULATOR_PTY
e2e_start_emulator "$E2E_WORK/other-chip.bin" --identify-reply 0x7A
e2e_start_app ttyS0="$silent_pty" ttyUSB0="$EMULATOR_PTY"

e2e_open_programmer_dialog
started=$SECONDS
e2e_run_operation READ_BUTTON 0 30 busy
e2e_log "the first search took about $((SECONDS - started)) s"
e2e_screenshot "not-found"
e2e_expect_log_lines 3 "programmer not found, and why for each of the two ports"
e2e_expect_told "COM33 (/dev/ttyUSB0): ответил, но это не программатор" "COM1 (/dev/ttyS0): не отвечает"

# The search now tries COM1 first and again last: two time-outs.
e2e_run_operation BLANK_BUTTON 0 40 busy
e2e_screenshot "not-found-again"
e2e_expect_log_lines 3 "programmer not found, second operation"

e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
e2e_exit_app
e2e_log "passed"
