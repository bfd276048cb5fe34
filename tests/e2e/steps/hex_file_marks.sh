# The hex view's marks, the same on both systems. Sourced by
# tests/e2e/program_from_file.sh and tests/e2e_windows/program_from_file.sh
# with the main window up and the programmer dialog closed; each gives:
#   MARKS_HEX_FILE        where to write the Intel HEX file (its name is the
#                         system's test of file names)
#   MARKS_OPERATION_SECS  how long the compare may take
#
# "Открыть" loads an Intel HEX file of four bytes (the rest 0xFF) and the
# view shows no marks; a compare with the chip, which differs, leaves the
# differing bytes marked once the dialog closes.
: "${MARKS_HEX_FILE:?}" "${MARKS_OPERATION_SECS:?}"
printf ':0400100000112233%s\r\n:00000001FF\r\n' 86 > "$MARKS_HEX_FILE"
e2e_main_click "${OPEN_BUTTON[@]}"
e2e_file_dialog '^Открыть файл$' "$MARKS_HEX_FILE"
e2e_wait_painted "$MAIN_WINDOW" "the main window with the HEX file's bytes"
e2e_screenshot "hex-file-loaded"
[ "$(e2e_marked_pixels)" = 0 ] || e2e_fail "the hex view shows marks before any compare"
e2e_open_programmer_dialog
e2e_run_operation COMPARE_BUTTON 0 "$MARKS_OPERATION_SECS"
e2e_screenshot "compared-with-the-hex-file"
e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
e2e_wait_marked "after a compare that differs"
e2e_screenshot "differences-marked"
