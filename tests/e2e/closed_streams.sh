#!/usr/bin/env bash
# Started with its standard error closed and with something for Qt to warn
# about (no XDG_RUNTIME_DIR), the application still shows its main window
# and ends on "Выход" with code 0. Otherwise the display connection would
# take descriptor 2, the warning would be written into it, and the
# application would hang with no window; a settings file or a serial port
# could take the number just as well.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup closed_streams

(
  cd "$E2E_WORK/run"
  export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
  unset XDG_RUNTIME_DIR
  # shellcheck disable=SC2016
  exec "$E2E_NAMESPACE" -- sh -c 'exec "$0" 2>&-' "$ZARMEK_APP"
) >> "$E2E_WORK/app.log" 2>&1 &
APP_PID=$!
e2e_pids+=("$APP_PID")
MAIN_WINDOW=$(e2e_wait_window '^ZARMEK.*\(' 30) || e2e_fail "no main window within 30 s"
MENU_BAR_HEIGHT=$(($(e2e_window_height "$MAIN_WINDOW") - MAIN_INNER_HEIGHT))
MENU_FILE[1]=$((MENU_BAR_HEIGHT / 2))
e2e_wait_painted "$MAIN_WINDOW" "the main window"
e2e_screenshot "main-window"

e2e_exit_app
printf '; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = yes\r\n' > "$E2E_WORK/expected.inf"
e2e_expect_same_file "$E2E_WORK/run/ParameterKEMZAR.inf" "$E2E_WORK/expected.inf" "the settings file"
e2e_log "passed"
