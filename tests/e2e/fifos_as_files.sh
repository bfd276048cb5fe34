#!/usr/bin/env bash
# FIFOs where files are expected: one named ParameterKEMZAR.inf in the
# working folder neither holds up start-up nor "Настройки" (the title shows
# the tagline, as without a settings file), and "Открыть" on a FIFO with no
# writer shows the box "Открытие файла прервано!" instead of waiting for
# one. The application stays responsive: a later "Сохранить как" writes the
# erased image, and "Выход" ends the run with code 0. Both FIFOs are left
# as they were, with nothing created in their place.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup fifos_as_files

settings_fifo="$E2E_WORK/run/ParameterKEMZAR.inf"
image_fifo="$E2E_WORK/files/fifo.bin"
mkfifo "$settings_fifo" "$image_fifo"

e2e_start_app
[ "$(e2e_title "$MAIN_WINDOW")" = "$TAGLINE_TITLE" ] || e2e_fail "first title: $(e2e_title "$MAIN_WINDOW")"

e2e_open_settings_dialog
e2e_screenshot "settings-over-a-fifo"
e2e_close "$SETTINGS_DIALOG"
e2e_wait_window_gone '^ZARMEK-Настройки$' 20 || e2e_fail "the settings dialog did not close"

e2e_choose_open
e2e_file_dialog '^Открыть файл$' "$image_fifo"
box=$(e2e_wait_window '^Открытие файла прервано!$' 20) || e2e_fail "no box for the FIFO"
e2e_wait_painted "$box" "the box for the FIFO"
e2e_screenshot "open-fifo-box"
xdotool windowfocus --sync "$box" 2> /dev/null || true
xdotool key Return
e2e_wait_window_gone '^Открытие файла прервано!$' 20 || e2e_fail "the box did not close"

e2e_choose_save_as
e2e_file_dialog '^Сохранение$' "$E2E_WORK/files/after"
saved="$E2E_WORK/files/after.bin"
e2e_wait_file "$saved" 2048 || e2e_fail "no $saved; the folder holds: $(ls -A "$E2E_WORK/files")"
e2e_bytes 2048 255 > "$E2E_WORK/erased.bin"
e2e_expect_same_file "$saved" "$E2E_WORK/erased.bin" "the image saved after the FIFO"

e2e_exit_app
[ -p "$settings_fifo" ] || e2e_fail "ParameterKEMZAR.inf is no longer a FIFO"
[ -p "$image_fifo" ] || e2e_fail "fifo.bin is no longer a FIFO"
[ "$(ls -A "$E2E_WORK/run")" = "ParameterKEMZAR.inf" ] || e2e_fail "the working folder holds: $(ls -A "$E2E_WORK/run")"
e2e_log "passed"
