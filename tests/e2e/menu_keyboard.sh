#!/usr/bin/env bash
# The menu bar from the keyboard: F10, as a lone Alt, activates it; Down
# opens the menu, Return chooses (F10 Down Return and Alt Down Return open
# "Открыть файл"); Right moves to the next menu ("Настройки"); Escape, or
# F10 again, leaves, so that the next F10 or Alt activates the bar anew.
# Under a window manager, which gives the keyboard back to the main window
# when a dialog closes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup menu_keyboard
e2e_start_window_manager

e2e_start_app

# e2e_keys <key>...: each key once the application has the previous one,
# waiting for a menu to open after Down. F10, Alt and Escape out of the bar
# show nothing on the screen (the bar draws no mark for a title taken from
# the keyboard): for them a moment is all there is to wait.
e2e_keys() {
  local key before deadline
  for key in "$@"; do
    before=$(e2e_visible_windows)
    xdotool key "$key"
    if [ "$key" = Down ]; then
      deadline=$((SECONDS + 20))
      until (($(e2e_visible_windows) > before)); do
        ((SECONDS < deadline)) || e2e_fail "no menu opened after $*"
        sleep 0.1
      done
    fi
    sleep 0.2
  done
}

# e2e_keys_open <window title pattern> <name> <key>...
e2e_keys_open() {
  local pattern=$1 name=$2
  shift 2
  e2e_wait_focus "$MAIN_WINDOW"
  e2e_keys "$@"
  local window
  window=$(e2e_wait_window "$pattern" 20) || e2e_fail "$* did not open $pattern"
  e2e_wait_painted "$window" "$pattern"
  e2e_screenshot "$name"
  e2e_log "$* opened $(e2e_title "$window")"
  LAST_WINDOW=$window
}

e2e_keys_open '^Открыть файл$' "f10-open" F10 Down Return
xdotool key Escape
e2e_wait_window_gone '^Открыть файл$' 20 || e2e_fail "Escape did not close the file dialog"

e2e_keys_open '^Открыть файл$' "alt-open" alt Down Return
xdotool key Escape
e2e_wait_window_gone '^Открыть файл$' 20 || e2e_fail "Escape did not close the file dialog"

e2e_keys_open '^ZARMEK-Настройки$' "f10-settings" F10 Right Down Return
e2e_close "$LAST_WINDOW"
e2e_wait_window_gone '^ZARMEK-Настройки$' 20 || e2e_fail "the settings dialog did not close"

# Escape twice: out of the open menu, then out of the bar.
e2e_wait_focus "$MAIN_WINDOW"
e2e_keys F10 Down Escape Escape
e2e_keys_open '^Открыть файл$' "f10-after-escape" F10 Down Return
xdotool key Escape
e2e_wait_window_gone '^Открыть файл$' 20 || e2e_fail "Escape did not close the file dialog"

# F10 again leaves the bar too: Alt then activates it anew.
e2e_wait_focus "$MAIN_WINDOW"
e2e_keys F10 F10
e2e_keys_open '^Открыть файл$' "alt-after-f10-f10" alt Down Return
xdotool key Escape
e2e_wait_window_gone '^Открыть файл$' 20 || e2e_fail "Escape did not close the file dialog"

e2e_exit_app
e2e_log "passed"
