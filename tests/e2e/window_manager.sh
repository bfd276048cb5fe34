#!/usr/bin/env bash
# Under a real window manager (openbox): both dialogs are transient for the
# main window (WM_TRANSIENT_FOR), fixed in size, centred and carrying the
# icon; a click on the disabled main window leaves the programmer dialog
# above it; the window manager's Alt+F4 closes a dialog through its close
# event, and, given to the idle main window, ends the run with code 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup window_manager
e2e_start_window_manager

e2e_start_app
e2e_expect_icon "$MAIN_WINDOW" "the main window"
e2e_screenshot "main-window"

# e2e_expect_owned_dialog <window> <what> <inner width> <inner height>
e2e_expect_owned_dialog() {
  local window=$1 what=$2 width=$3 height=$4
  local transient
  transient=$(xprop -id "$window" -notype WM_TRANSIENT_FOR 2> /dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ "$transient" = "$(e2e_hex_id "$MAIN_WINDOW")" ] ||
    e2e_fail "$what is transient for '${transient:-nothing}', not the main window $(e2e_hex_id "$MAIN_WINDOW")"
  local hints
  hints=$(xprop -id "$window" WM_NORMAL_HINTS)
  [[ $hints == *"minimum size: $width by $height"* && $hints == *"maximum size: $width by $height"* ]] ||
    e2e_fail "$what is not fixed at ${width}x$height: $hints"
  xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && e2e_fail "$what may be maximised"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local dx=$((X + WIDTH / 2 - 512)) dy=$((Y + HEIGHT / 2 - 384))
  # Centred on the 1024x768 screen, give or take the frame's title bar.
  ((dx * dx <= 100 && dy * dy <= 900)) || e2e_fail "$what is not centred: ${WIDTH}x$HEIGHT at $X,$Y"
  e2e_expect_icon "$window" "$what"
  e2e_log "$what is a fixed, centred dialog transient for the main window"
}

# The stacking order, bottom first, as the window manager keeps it.
e2e_above() {
  local stacking
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local position=0 lower=-1 upper=-1 window
  for window in $stacking; do
    [ "$window" = "$(e2e_hex_id "$1")" ] && upper=$position
    [ "$window" = "$(e2e_hex_id "$2")" ] && lower=$position
    position=$((position + 1))
  done
  ((upper > lower && lower >= 0))
}

e2e_open_programmer_dialog
e2e_expect_owned_dialog "$DIALOG" "the programmer dialog" 490 300
e2e_above "$DIALOG" "$MAIN_WINDOW" || e2e_fail "the programmer dialog opened below the main window"
e2e_screenshot "programmer-dialog"
# A click on a place of the (disabled) main window that the dialog leaves
# free: the window manager raises the main window, and its dialog with it.
e2e_main_click 40 300
# The window manager has handled the click once it gives the main window the keyboard.
e2e_wait_focus "$MAIN_WINDOW"
e2e_screenshot "after-click-on-main-window"
e2e_above "$DIALOG" "$MAIN_WINDOW" || e2e_fail "the programmer dialog went below the main window"
e2e_window_visible '^ZARMEK$' || e2e_fail "the programmer dialog is gone"
# The window manager has given the keyboard to the main window, but it is
# disabled: its menu bar takes neither F10 nor Alt, so "Открыть" stays out
# of reach.
e2e_wait_focus "$MAIN_WINDOW"
for key in F10 alt; do
  xdotool key "$key" Down Return
  # Nothing is to come: a second for a dialog to show, had the keys reached the menu.
  sleep 1
  e2e_window_visible '^Открыть файл$' && e2e_fail "$key reached the menu of the disabled main window"
done
e2e_click "$DIALOG" "${PARKING_SPOT[@]}"
e2e_wait_focus "$DIALOG"
xdotool key alt+F4
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "Alt+F4 did not close the programmer dialog"
kill -0 "$APP_PID" || e2e_fail "closing the dialog ended the application"

e2e_open_settings_dialog
e2e_expect_owned_dialog "$SETTINGS_DIALOG" "the settings dialog" 450 300
e2e_screenshot "settings-dialog"
e2e_wait_focus "$SETTINGS_DIALOG"
xdotool key alt+F4
e2e_wait_window_gone '^ZARMEK-Настройки$' 20 || e2e_fail "Alt+F4 did not close the settings dialog"

e2e_wait_focus "$MAIN_WINDOW"
e2e_wait_active "$MAIN_WINDOW"
xdotool key alt+F4
e2e_wait_exit 20
[ "$APP_CODE" = 0 ] || e2e_fail "Alt+F4 on the main window ended the application with code $APP_CODE"
e2e_log "passed"
