#!/usr/bin/env bash
# Without the mouse, under a window manager that gives the keyboard to the
# active window: Space on "Открыть" opens the file dialog, Tab moves on to
# "пуск" and Space opens the programmer dialog (COM33); Tab reaches
# "Читать" and Space reads the chip; the keyboard stays on "Читать", so
# one Tab and Space compare the chip with the buffer just read (a
# complete match); Escape closes the dialog, the keyboard is back on
# "пуск", and Space opens it again; and Tab goes into the hex view and on
# out of it, to "Открыть".
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_keyboard_only
e2e_start_window_manager

chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
image="$E2E_WORK/files/image.bin"
head -c 2048 /dev/zero > "$image"
e2e_start_emulator "$chip"
e2e_start_windows_app rfcomm0="$EMULATOR_PTY"

# The keyboard starts on "Открыть", the first control.
e2e_wait_focus "$MAIN_WINDOW"
xdotool key space
e2e_file_dialog '^Открыть файл$' "$image"
e2e_wait_focus "$MAIN_WINDOW"
e2e_screenshot "file-opened"

xdotool key Tab space
e2e_programmer_dialog_opened
e2e_note "the window manager may leave the X focus on the main window: Wine hands the keys to the dialog, the active window"
# The step log has the keyboard; "Программировать", then "Читать".
e2e_run_operation_by_keys 3 40 Tab Tab space
e2e_screenshot "read"
# "Программатор пойман", "Чтение завершено!", "Делов та!"
e2e_expect_log_lines 3 "a read from the keyboard"
e2e_run_operation_by_keys 3 40 Tab space
e2e_screenshot "compared"
# "Программатор пойман", "Полное совпадение!", "Делов та!": the buffer holds the chip read
e2e_expect_log_lines 3 "a compare from the keyboard, next to the read"

xdotool key Escape
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "Escape did not close the programmer dialog"
e2e_wait_focus "$MAIN_WINDOW"
xdotool key space
e2e_programmer_dialog_opened
e2e_screenshot "opened-again"
xdotool key Escape
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "Escape did not close the programmer dialog again"

e2e_wait_focus "$MAIN_WINDOW"
xdotool key Tab Tab space
e2e_wait_window '^Открыть файл$' 30 > /dev/null || e2e_fail "Tab did not leave the hex view for \"Открыть\""
xdotool key Escape
e2e_wait_window_gone '^Открыть файл$' 20 || e2e_fail "Escape did not close the file dialog"

e2e_exit_app
e2e_log "passed"
