#!/usr/bin/env bash
# ./run, used and closed, adds nothing to `git status` of the clone: it
# starts the application in build/run/, where the settings file and an
# image saved under a bare name go. Started as a user would, in the clone
# that holds this build folder (./run builds build/); the settings file a
# developer keeps there is put back afterwards.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup run_leaves_clone_clean
: "${ZARMEK_SOURCE_DIR:?}" "${ZARMEK_BUILD_DIR:?}"
command -v git > /dev/null || e2e_skip "git is not installed (tools/setup installs it)"
clone=$ZARMEK_SOURCE_DIR
git -C "$clone" rev-parse --git-dir > /dev/null 2>&1 || e2e_skip "$clone is not a git clone"
[ "$(realpath "$clone/build")" = "$(realpath "$ZARMEK_BUILD_DIR")" ] ||
  e2e_skip "./run uses $clone/build, not this build folder $ZARMEK_BUILD_DIR"

folder="$clone/build/run"
image="e2e-run-image-$$"
settings="$folder/ParameterKEMZAR.inf"
kept=""
if [ -f "$settings" ]; then
  kept="$E2E_WORK/kept.inf"
  cp -p "$settings" "$kept"
fi
put_back() {
  rm -f "$folder/$image.bin" "$clone/$image.bin"
  if [ -n "$kept" ]; then cp -p "$kept" "$settings"; else rm -f "$settings"; fi
}
before=$(git -C "$clone" status --porcelain)

(
  cd "$clone"
  export HOME="$E2E_WORK/home" XDG_RUNTIME_DIR="$E2E_WORK/runtime" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
  exec ./run
) >> "$E2E_WORK/app.log" 2>&1 &
APP_PID=$!
e2e_pids+=("$APP_PID")
# ./run checks the packages and the build before it becomes the application.
MAIN_WINDOW=$(e2e_wait_window '^ZARMEK.*\(' 120) || { put_back; e2e_fail "no main window within 120 s: $(cat "$E2E_WORK/app.log")"; }
MENU_BAR_HEIGHT=$(($(e2e_window_height "$MAIN_WINDOW") - MAIN_INNER_HEIGHT))
MENU_FILE[1]=$((MENU_BAR_HEIGHT / 2))

e2e_choose_save_as
e2e_file_dialog '^Сохранение$' "$image"
e2e_screenshot "saved"
e2e_close "$MAIN_WINDOW"
e2e_wait_exit 20
[ "$APP_CODE" = 0 ] || { put_back; e2e_fail "the application ended with code $APP_CODE"; }

wrote=$(ls -A "$folder" 2> /dev/null || true)
after=$(git -C "$clone" status --porcelain)
put_back
[ "$after" = "$before" ] || e2e_fail "./run changed git status: $(diff <(echo "$before") <(echo "$after"))"
[[ " $(echo $wrote) " == *" ParameterKEMZAR.inf "* && " $(echo $wrote) " == *" $image.bin "* ]] ||
  e2e_fail "the settings file and the image are not in build/run: $wrote"
e2e_log "git status unchanged ($(echo "$before" | grep -c . || true) entries before and after)"
e2e_log "passed"
