# The keyboard-only scenario's steps, the same on both systems. Sourced by
# tests/e2e/keyboard_only.sh and tests/e2e_windows/keyboard_only.sh once the
# system's own library is sourced and the scenario is set up; each gives its
# start function and its time-outs:
#   KEYS_START_APP        starts the application with the emulator's line
#   KEYS_OPERATION_SECS   how long an operation may take
#   KEYS_DIALOG_FOCUS     checks that the programmer dialog has the keyboard
#
# Without the mouse: Space on "Открыть" opens the file dialog, Tab moves on
# to "пуск" and Space opens the programmer dialog; Tab reaches "Читать" and
# Space reads the chip; the keyboard stays on "Читать", so one Tab and Space
# compare the chip with the buffer just read (a complete match); Escape
# closes the dialog, the keyboard is back on "пуск", and Space opens it
# again; and Tab goes into the hex view and on out of it, to "Открыть".
# Shift+Tab goes back through the same controls: from "Сравнить с буфером"
# to "Читать" (Space reads again, Tab and Space compare), from "Открыть" through the hex view to
# "пуск", and from "пуск" to "Открыть".
# Under a window manager, which gives the keyboard to the active window.
: "${KEYS_START_APP:?}" "${KEYS_OPERATION_SECS:?}" "${KEYS_DIALOG_FOCUS:?}"
e2e_start_window_manager

chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
image="$E2E_WORK/files/image.bin"
head -c 2048 /dev/zero > "$image"
e2e_start_emulator "$chip"
"$KEYS_START_APP" "$EMULATOR_PTY"

# The keyboard starts on "Открыть", the first control.
e2e_wait_focus "$MAIN_WINDOW"
xdotool key space
e2e_file_dialog '^Открыть файл$' "$image"
e2e_wait_focus "$MAIN_WINDOW"
e2e_screenshot "file-opened"

xdotool key Tab space
e2e_programmer_dialog_opened
"$KEYS_DIALOG_FOCUS"
# The step log has the keyboard; "Программировать", then "Читать".
e2e_run_operation_by_keys 3 "$KEYS_OPERATION_SECS" Tab Tab space
e2e_screenshot "read"
# "Программатор пойман", "Чтение завершено!", "Делов та!"
e2e_expect_log_lines 3 "a read from the keyboard"
e2e_run_operation_by_keys 3 "$KEYS_OPERATION_SECS" Tab space
e2e_screenshot "compared"
# "Программатор пойман", "Полное совпадение!", "Делов та!": the buffer holds the chip read
e2e_expect_log_lines 3 "a compare from the keyboard, next to the read"
# Shift+Tab goes back from "Сравнить с буфером" to "Читать", and Space reads again.
e2e_run_operation_by_keys 3 "$KEYS_OPERATION_SECS" shift+Tab space
e2e_screenshot "read-again"
e2e_expect_log_lines 3 "a read from the keyboard, Shift+Tab back from the compare"
# The keyboard was on "Читать": Tab and Space compare (a Shift+Tab that did
# nothing would have left it on "Сравнить с буфером", and Tab would have run the blank check).
e2e_run_operation_by_keys 3 "$KEYS_OPERATION_SECS" Tab space
e2e_expect_log_lines 3 "a compare from the keyboard, next to the read that Shift+Tab reached"

xdotool key Escape
e2e_wait_window_gone '^ZARMEK$' 30 || e2e_fail "Escape did not close the programmer dialog"
e2e_wait_focus "$MAIN_WINDOW"
xdotool key space
e2e_programmer_dialog_opened
e2e_screenshot "opened-again"
xdotool key Escape
e2e_wait_window_gone '^ZARMEK$' 30 || e2e_fail "Escape did not close the programmer dialog again"

# From "пуск" Tab goes into the hex view and on out of it, to "Открыть".
e2e_wait_focus "$MAIN_WINDOW"
xdotool key Tab Tab space
e2e_wait_window '^Открыть файл$' 30 > /dev/null || e2e_fail "Tab did not leave the hex view for \"Открыть\""
xdotool key Escape
e2e_wait_window_gone '^Открыть файл$' 30 || e2e_fail "Escape did not close the file dialog"

# Shift+Tab goes the same way back: from "Открыть" into the hex view and on
# out of it, to "пуск"; and from "пуск" to "Открыть".
e2e_wait_focus "$MAIN_WINDOW"
xdotool key shift+Tab shift+Tab space
e2e_programmer_dialog_opened
xdotool key Escape
e2e_wait_window_gone '^ZARMEK$' 30 || e2e_fail "Escape did not close the programmer dialog opened by Shift+Tab"
e2e_wait_focus "$MAIN_WINDOW"
xdotool key shift+Tab space
e2e_wait_window '^Открыть файл$' 30 > /dev/null || e2e_fail "Shift+Tab did not go back from \"пуск\" to \"Открыть\""
xdotool key Escape
e2e_wait_window_gone '^Открыть файл$' 30 || e2e_fail "Escape did not close the file dialog"

e2e_exit_app
e2e_log "passed"
