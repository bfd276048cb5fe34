#!/usr/bin/env bash
# "Настройки", chosen by the keyboard (F10, Right, Down, Return): unticking
# the tagline and "Сохранить" changes the main window's title at once and
# writes "no" to the settings file; a restart in the same folder shows the
# plain title, and the close box ends the run with code 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_settings_title

e2e_start_windows_app
[ "$(e2e_title "$MAIN_WINDOW")" = "$TAGLINE_TITLE" ] || e2e_fail "first title: $(e2e_title "$MAIN_WINDOW")"
e2e_open_settings_dialog
e2e_screenshot "settings-ticked"
e2e_keep_screenshot settings-dialog
e2e_crop "$SETTINGS_DIALOG" "$TAGLINE_BOX" "$E2E_WORK/tagline-ticked.png"
e2e_click "$SETTINGS_DIALOG" "${TAGLINE_CHECK_BOX[@]}"
# Off the box, whose picture then shows the tick gone, not the pointer over it.
e2e_point "$SETTINGS_DIALOG" "${SETTINGS_EMPTY_SPOT[@]}"
e2e_wait_changed "$SETTINGS_DIALOG" "$TAGLINE_BOX" "$E2E_WORK/tagline-ticked.png" "the tagline box unticked"
e2e_screenshot "settings-unticked"
e2e_click "$SETTINGS_DIALOG" "${SAVE_BUTTON[@]}"
e2e_wait_window_gone '^ZARMEK-Настройки$' 20 || e2e_fail "the settings dialog did not close"
e2e_wait_title "$MAIN_WINDOW" "$PLAIN_TITLE" || e2e_fail "title after saving: $(e2e_title "$MAIN_WINDOW")"
printf '; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = no\r\n' > "$E2E_WORK/expected.inf"
e2e_wait_file "$E2E_WORK/run/ParameterKEMZAR.inf" "$(stat -c %s "$E2E_WORK/expected.inf")" || true
e2e_expect_same_file "$E2E_WORK/run/ParameterKEMZAR.inf" "$E2E_WORK/expected.inf" "the saved settings file"
e2e_exit_app

e2e_start_windows_app
[ "$(e2e_title "$MAIN_WINDOW")" = "$PLAIN_TITLE" ] || e2e_fail "title after a restart: $(e2e_title "$MAIN_WINDOW")"
e2e_screenshot "restarted"
e2e_close "$MAIN_WINDOW"
e2e_wait_exit 20
[ "$APP_CODE" = 0 ] || e2e_fail "closed by its close box, the program ended with code $APP_CODE"
e2e_log "passed"
