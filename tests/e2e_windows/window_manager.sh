#!/usr/bin/env bash
# Under a window manager (openbox): the programmer dialog opens above the
# main window; Alt+F4 closes it through its close event, and, given to the
# idle main window, ends the run with code 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_window_manager
e2e_start_window_manager

e2e_start_windows_app
e2e_screenshot "main-window-managed"
e2e_keep_screenshot main-window-under-openbox
e2e_open_programmer_dialog
e2e_screenshot "programmer-dialog"
# Wine gives the X focus to a window of its own: a click on the dialog
# makes it the active one, which the window manager's Alt+F4 goes to.
e2e_click "$DIALOG" "${PARKING_SPOT[@]}"
e2e_wait_active "$DIALOG"
xdotool key alt+F4
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "Alt+F4 did not close the programmer dialog"
kill -0 "$APP_PID" || e2e_fail "closing the dialog ended the program"

e2e_main_click 660 400
e2e_wait_active "$MAIN_WINDOW"
xdotool key alt+F4
e2e_wait_exit 20
[ "$APP_CODE" = 0 ] || e2e_fail "Alt+F4 on the main window ended the program with code $APP_CODE"
e2e_log "passed"
