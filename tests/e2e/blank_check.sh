#!/usr/bin/env bash
# "Проверка на чистоту" on a programmed chip reports it not erased and leaves
# the chip as it was; the application stays responsive: the dialog closes,
# "Сохранить как" still writes the (still erased) image, and "Выход" ends it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup blank_check

chip="$E2E_WORK/chip.bin"
{ head -c 512 /dev/urandom; e2e_bytes 1536 255; } > "$chip"
cp "$chip" "$E2E_ARTIFACTS/chip-before.bin"
e2e_start_emulator "$chip"
e2e_start_app ttyUSB0="$EMULATOR_PTY"

e2e_open_programmer_dialog
e2e_run_operation BLANK_BUTTON 0 30
e2e_screenshot "blank-check"
# "Программатор пойман", "Микросхема НЕ стерта", the count of bytes not erased and
# the first of them; an erased chip gives 3 lines
e2e_expect_log_lines 4 "a chip that is not erased"
e2e_emulator_chip "$EMULATOR_PID" "$chip" "$E2E_ARTIFACTS/chip-after.bin"
e2e_expect_same_file "$E2E_ARTIFACTS/chip-after.bin" "$E2E_ARTIFACTS/chip-before.bin" \
  "the chip after the blank check"

e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
e2e_choose_save_as
e2e_file_dialog '^Сохранение$' "$E2E_WORK/files/image.bin"
e2e_bytes 2048 255 > "$E2E_WORK/erased.bin"
e2e_wait_file "$E2E_WORK/files/image.bin" 2048 || e2e_fail "the main window did not save the image"
e2e_expect_same_file "$E2E_WORK/files/image.bin" "$E2E_WORK/erased.bin" "the image after the blank check"
e2e_screenshot "saved"

e2e_exit_app
e2e_log "passed"
