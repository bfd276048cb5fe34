#!/usr/bin/env bash
# Without its editor module beside it, the application shows only the box
# "Ошибка" saying Scintilla.dll is missing; once it is answered, the process
# ends with exit code 0, having opened no window and neither read nor
# created the settings file.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup editor_missing

mkdir -p "$E2E_WORK/alone"
cp "$ZARMEK_APP" "$E2E_WORK/alone/zarmek"   # the executable without its module
(
  cd "$E2E_WORK/run"
  export HOME="$E2E_WORK/home" XDG_RUNTIME_DIR="$E2E_WORK/runtime"
  exec "$E2E_WORK/alone/zarmek"
) >> "$E2E_WORK/app.log" 2>&1 &
APP_PID=$!
e2e_pids+=("$APP_PID")

box=$(e2e_wait_window '^Ошибка$' 30) || e2e_fail "no box titled Ошибка within 30 s"
e2e_wait_painted "$box" "the box"
e2e_screenshot "editor-missing"
e2e_window_visible '^ZARMEK' && e2e_fail "a main window opened"
# The box is the only window and has the keyboard: Return presses its OK.
xdotool windowfocus --sync "$box" 2> /dev/null || true
xdotool key Return
e2e_wait_exit 20
[ "$APP_CODE" = 0 ] || e2e_fail "exit code $APP_CODE"
[ -z "$(ls -A "$E2E_WORK/run")" ] || e2e_fail "the working folder holds: $(ls -A "$E2E_WORK/run")"
e2e_log "passed"
