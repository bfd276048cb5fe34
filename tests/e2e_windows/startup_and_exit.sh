#!/usr/bin/env bash
# zarmek.exe started in an empty folder writes its settings file of 33 bytes
# with the tagline on, shows the tagline title and the hex view of the
# erased image; "Выход", chosen by the keyboard (F10, Down, Return), ends it
# with exit code 0, leaving nothing else behind.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_startup_and_exit

e2e_start_windows_app
e2e_screenshot "main-window"
e2e_keep_screenshot main-window
settings="$E2E_WORK/run/ParameterKEMZAR.inf"
[ -f "$settings" ] || e2e_fail "no settings file in the working folder: $(ls -A "$E2E_WORK/run")"
printf '; KEMZAR\r\n[NTEXT]\r\nNTEXT1 = yes\r\n' > "$E2E_WORK/expected.inf"
e2e_expect_same_file "$settings" "$E2E_WORK/expected.inf" "the settings file"
[ "$(e2e_title "$MAIN_WINDOW")" = "$TAGLINE_TITLE" ] || e2e_fail "title: $(e2e_title "$MAIN_WINDOW")"

e2e_exit_app
left=$(ls -A "$E2E_WORK/run")
[ "$left" = "ParameterKEMZAR.inf" ] || e2e_fail "the working folder holds: $left"
e2e_log "passed"
