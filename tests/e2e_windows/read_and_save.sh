#!/usr/bin/env bash
# "Читать" takes the emulator's chip (on COM33) into the image; "Сравнить с
# буфером" then finds a complete match and "Проверка на чистоту" reports the
# chip not erased, leaving it as it was; after the dialog is closed,
# "Сохранить как" to a name without extension writes name.bin, equal to the
# chip.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_read_and_save

chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
cp "$chip" "$E2E_ARTIFACTS/chip.bin"
e2e_start_emulator "$chip"
e2e_start_windows_app rfcomm0="$EMULATOR_PTY"
e2e_note "the emulator's terminal has no DTR line; the DTR switching is shown by the ports' own test, not on a wire"

e2e_open_programmer_dialog
e2e_run_operation READ_BUTTON 0 40
e2e_screenshot "read"
e2e_keep_screenshot programmer-dialog-after-read
# "Программатор пойман", "Чтение завершено!", "Делов та!"
e2e_expect_log_lines 3 "a successful read"

e2e_run_operation COMPARE_BUTTON 0 40
e2e_screenshot "compared"
# "Программатор пойман", "Полное совпадение!", "Делов та!"
e2e_expect_log_lines 3 "a complete match"

e2e_run_operation BLANK_BUTTON 0 40
e2e_screenshot "blank-check"
# "Программатор пойман", "Микросхема НЕ стерта", the count of bytes not erased, the first
e2e_expect_log_lines 4 "a chip that is not erased"
e2e_emulator_chip "$EMULATOR_PID" "$chip" "$E2E_ARTIFACTS/chip-after.bin"
e2e_expect_same_file "$E2E_ARTIFACTS/chip-after.bin" "$E2E_ARTIFACTS/chip.bin" "the chip after the checks"

e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
e2e_let_paint
e2e_screenshot "chip-in-hex-view"
e2e_keep_screenshot chip-in-hex-view

e2e_choose_save_as
e2e_file_dialog '^Сохранение$' "$E2E_WORK/files/readback"
saved="$E2E_WORK/files/readback.bin"
e2e_wait_file "$saved" 2048 || e2e_fail "no $saved; the folder holds: $(ls -A "$E2E_WORK/files")"
[ ! -e "$E2E_WORK/files/readback" ] || e2e_fail "a file without the .bin extension was written"
e2e_expect_same_file "$saved" "$E2E_ARTIFACTS/chip.bin" "the saved image"

e2e_exit_app
e2e_log "passed"
