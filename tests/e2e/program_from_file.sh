#!/usr/bin/env bash
# A 1000-byte file opened with the open button and programmed into an erased
# chip: the emulator's chip holds the file's bytes followed by 0xFF; then
# "Сравнить с буфером" finds a complete match and the dialog closes. Then an
# Intel HEX file of four bytes is opened in its place: a compare finds the
# chip other than it, and once the dialog closes the hex view marks the
# differing bytes (red shows in it). The application ends with code 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup program_from_file

source_file="$E2E_WORK/files/pattern.bin"
head -c 1000 /dev/urandom > "$source_file"
cp "$source_file" "$E2E_ARTIFACTS/source.bin"
chip="$E2E_WORK/chip.bin"       # absent: an erased chip
e2e_start_emulator "$chip"
e2e_start_app ttyUSB0="$EMULATOR_PTY"

e2e_main_click "${OPEN_BUTTON[@]}"
e2e_file_dialog '^Открыть файл$' "$source_file"
e2e_screenshot "file-loaded"

e2e_open_programmer_dialog
e2e_run_operation PROGRAM_BUTTON 1 60
e2e_screenshot "programmed"
# "Программатор пойман", ready, programmed, check passed, "Микросхема запрограммирована!", "Делов та!"
e2e_expect_log_lines 6 "a successful programming run"

{ cat "$source_file"; e2e_bytes 1048 255; } > "$E2E_WORK/expected-chip.bin"
e2e_emulator_chip "$EMULATOR_PID" "$chip" "$E2E_ARTIFACTS/chip-after-programming.bin"
e2e_expect_same_file "$E2E_ARTIFACTS/chip-after-programming.bin" "$E2E_WORK/expected-chip.bin" \
  "the programmed chip"

e2e_run_operation COMPARE_BUTTON 0 30
e2e_screenshot "compared"
# "Программатор пойман", "Полное совпадение!", "Делов та!"; a mismatch gives 2 lines
e2e_expect_log_lines 3 "a complete match"

e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"

MARKS_HEX_FILE="$E2E_WORK/files/four bytes.hex" MARKS_OPERATION_SECS=30
source "$E2E_DIR/steps/hex_file_marks.sh"
e2e_exit_app
e2e_log "passed"
