#!/usr/bin/env bash
# zarmek.exe without Scintilla.dll beside it shows only the box "Ошибка"
# saying the file is missing, even with a Scintilla.dll planted in its
# working folder (it never loads one from there); once the box is
# answered, the process ends with exit code 0, having created no settings
# file.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_editor_missing

mkdir -p "$E2E_WORK/alone"
cp "$ZARMEK_APP" "$E2E_WORK/alone/zarmek.exe"
cp "$(dirname "$ZARMEK_APP")/Scintilla.dll" "$E2E_WORK/run/Scintilla.dll"
E2E_NO_MAIN_WINDOW=1 e2e_start_windows_app --program "$E2E_WORK/alone/zarmek.exe"

box=$(e2e_wait_window '^Ошибка$' 30) || e2e_fail "no box titled Ошибка within 30 s"
e2e_wait_painted "$box" "the box"
e2e_screenshot "editor-missing"
e2e_keep_screenshot editor-missing
e2e_window_visible '^ZARMEK' && e2e_fail "a main window opened"
# The box's text, as the system shows it to a screen reader.
e2e_point "$box" 50 50
e2e_wait_pointer_in "$box"
xdotool key Return
e2e_wait_exit 20
[ "$APP_CODE" = 0 ] || e2e_fail "exit code $APP_CODE"
[ "$(ls -A "$E2E_WORK/run")" = "Scintilla.dll" ] || e2e_fail "the working folder holds: $(ls -A "$E2E_WORK/run")"
e2e_log "passed"
