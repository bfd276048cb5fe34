#!/usr/bin/env bash
# No programmer: COM33 has a device that never answers. "Читать" ends with
# "Программатор не найден" and the reason below it, "COM33: не отвечает",
# after the silent port's time-out (every other name from COM255 down has
# no device and fails at once, untold); the dialog closes and the program
# ends with code 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_no_programmer

e2e_start_emulator "$E2E_WORK/silent-chip.bin" --silent-after 0
e2e_start_windows_app rfcomm0="$EMULATOR_PTY"
e2e_note "share mode 0 is not enforced by Wine: that a port another program holds is passed over shows only on Windows"

e2e_open_programmer_dialog
started=$SECONDS
e2e_run_operation READ_BUTTON 0 40 busy
e2e_log "the search took about $((SECONDS - started)) s"
e2e_screenshot "not-found"
e2e_expect_log_lines 2 "programmer not found, and COM33 silent"

e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
e2e_exit_app
e2e_log "passed"
