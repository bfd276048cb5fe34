# Shared steps of the end-to-end scenarios: a private X display (Xvfb, no
# window manager), the programmer emulator on a pseudo-terminal that the
# application sees as /dev/ttyUSB0 (COM33) in a private mount namespace, and
# the operator's hands (xdotool; text goes in through the clipboard, xclip).
# Every wait ends on a window, a file, a picture or a log line, bounded with
# room for a busy machine; everything started here is stopped by its own
# process id when the scenario ends, however it ends.
#
# Sourced by each scenario after `set -euo pipefail`. CTest passes:
#   ZARMEK_APP, ZARMEK_EMULATOR, ZARMEK_CLOSE_WINDOW  the programs
#   ZARMEK_E2E_ARTIFACTS                              where screenshots and logs are kept

E2E_SKIP=77
# The window titles the scenarios look for are Russian: xdotool matches them
# only under a UTF-8 locale, which a bare CI shell may not have.
export LC_ALL=C.UTF-8
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_NAMESPACE="$E2E_DIR/device_namespace.sh"

# Geometry of the application's windows, in pixels of their inner areas.
MAIN_INNER_HEIGHT=600
OPEN_BUTTON=(658 95)         # 610,80 97x30: its centre
START_BUTTON=(658 165)       # 610,150 97x30
MENU_FILE=(25 0)             # menu titles; y is filled in from the menu bar's height
MENU_PROGRAMMER=(100 0)
PROGRAM_BUTTON=(400 30)      # programmer dialog, 160x40 buttons at x 320
READ_BUTTON=(400 80)
COMPARE_BUTTON=(400 130)
BLANK_BUTTON=(400 180)
BUTTON_BOXES=("160x40+320+10" "160x40+320+60" "160x40+320+110" "160x40+320+160")
STEP_LOG_BOX="294x194+13+13"  # the list at 10,10 300x200, inside its frame
# Where its lines of text are: without the bottom strip, where a horizontal
# scroll bar shows when a line is wider than the list (room for 12 lines).
STEP_LOG_TEXT_BOX="294x172+13+13"
PARKING_SPOT=(245 288)       # an empty place of the dialog, below its progress bar
TAGLINE_CHECK_BOX=(30 60)    # settings dialog: 20,50 400x20
TAGLINE_BOX="400x20+20+50"
SETTINGS_EMPTY_SPOT=(225 170) # a place of the settings dialog with no control
SAVE_BUTTON=(100 262)        # 50,250 100x25
TAGLINE_TITLE="ZARMEK-Сделано в деревне! (Программатор для К573РФ5/К573РФ2/М2716)"
PLAIN_TITLE="ZARMEK (Программатор для К573РФ5/К573РФ2/М2716)"

# A line the program says before a port's handshake when it opened the port
# with less protection from other programs than usual: without a lock file
# of its own, or past processes outside its user namespace whose descriptors
# it cannot read, any of which may hold the port unseen.
E2E_NOTICE_LINE='^COM[0-9]+( \([^)]*\))?: (открыт без своего файла блокировки|не видно, не держат ли его процессы вне этого пространства имён пользователей)'
# Which notices each run that opens a port gets here. An ordinary user's
# scenario runs the program in a user namespace it makes (device_namespace.sh,
# e2e_hold_in_sight), with the scenario's own processes outside it: always
# the one that says so ("unseen"). Root in the machine's own user namespace,
# with a /run/lock for the device namespace to lay its own over: none. Any
# other (root in a container's user namespace): either.
if [ -z "${E2E_NOTICES:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    E2E_NOTICES=unseen
  elif [ "$(tr -s ' ' < /proc/self/uid_map)" = " 0 0 4294967295" ] && [ -d /run/lock ]; then
    E2E_NOTICES=none
  else
    E2E_NOTICES=either
  fi
  export E2E_NOTICES
fi

e2e_pids=()        # everything to stop at the end, newest last
e2e_shot_number=0

e2e_log() { echo "[$(date +%T.%3N)] $*"; }

e2e_fail() {
  echo "FAIL: $*" >&2
  e2e_screenshot "failure" || true
  exit 1
}

# A machine that cannot run the scenarios skips them, saying why; CI must run them.
e2e_skip() {
  if [ "${CI:-}" = "true" ]; then
    echo "FAIL (CI must run the end-to-end scenarios): $*" >&2
    exit 1
  fi
  echo "SKIP: $*"
  exit $E2E_SKIP
}

e2e_cleanup() {
  local code=$?
  set +e
  local i
  for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${e2e_pids[i]}" 2> /dev/null
  done
  for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do
    e2e_wait_pid "${e2e_pids[i]}" 5 || kill -KILL "${e2e_pids[i]}" 2> /dev/null
  done
  e2e_put_back_install_manifests
  if [ -n "${E2E_WORK:-}" ] && [ -d "$E2E_WORK" ]; then
    cp -f "$E2E_WORK"/*.log "$E2E_ARTIFACTS/" 2> /dev/null
    rm -rf "$E2E_WORK"
  fi
  exit $code
}

# True when process $1 has ended within $2 seconds.
e2e_wait_pid() {
  local pid=$1 deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2> /dev/null; do
    # A child that ended but was not reaped yet counts as ended.
    [ "$(ps -o stat= -p "$pid" 2> /dev/null | cut -c1)" = "Z" ] && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# e2e_setup <scenario name>: checks the machine, makes the work folders and the display.
e2e_setup() {
  : "${ZARMEK_APP:?}" "${ZARMEK_EMULATOR:?}" "${ZARMEK_CLOSE_WINDOW:?}" "${ZARMEK_E2E_ARTIFACTS:?}"
  local tool
  for tool in Xvfb xdotool xclip import convert compare unshare; do
    command -v "$tool" > /dev/null || e2e_skip "$tool is not installed (tools/setup installs it)"
  done
  e2e_setup_work "$1"
  e2e_start_display
}

# e2e_setup_cli <scenario name>: as e2e_setup, for the command line: no display.
e2e_setup_cli() {
  : "${ZARMEK_CLI:?}" "${ZARMEK_EMULATOR:?}" "${ZARMEK_EXIT_REPORT:?}" "${ZARMEK_E2E_ARTIFACTS:?}"
  command -v unshare > /dev/null || e2e_skip "unshare is not installed (tools/setup installs it)"
  e2e_setup_work "$1"
}

# e2e_hold_in_sight "$@": for the scenarios in which another program holds a
# line. The program names a holder only among the processes it may look
# into, those of its own user namespace. Root makes every namespace in the
# machine's own; an ordinary user's device namespace is a user namespace of
# its own, so for a user the scenario runs whole in one user namespace (in
# which it is root), and the holder it starts and the program then share it.
e2e_hold_in_sight() {
  [ "$(id -u)" -ne 0 ] || return 0
  local why
  why=$("$E2E_NAMESPACE" --check) || e2e_skip "$why"
  exec unshare --map-root-user -- bash "$0" "$@"
}

# e2e_keep_install_manifests <build folder>: cmake --install and cpack
# write the build folder's install_manifest*.txt, and a user removes a home
# install with that list (xargs rm < build/install_manifest.txt). The
# scenario keeps the manifests the folder holds and puts them back as they
# were when it ends (files it made are removed); e2e_expect_install_manifests_kept
# puts them back at once and checks that names, contents and times are as found.
e2e_keep_install_manifests() {
  E2E_MANIFEST_FOLDER=$1
  E2E_MANIFEST_KEPT="$E2E_WORK/kept-manifests"
  mkdir -p "$E2E_MANIFEST_KEPT"
  local file
  for file in "$E2E_MANIFEST_FOLDER"/install_manifest*.txt; do
    [ -f "$file" ] && cp -p "$file" "$E2E_MANIFEST_KEPT/"
  done
  E2E_MANIFESTS_FOUND=$(e2e_install_manifests_state)
}
e2e_install_manifests_state() {
  local file
  for file in "$E2E_MANIFEST_FOLDER"/install_manifest*.txt; do
    [ -f "$file" ] && echo "$(basename "$file") $(stat -c %Y.%s "$file") $(sha256sum < "$file")"
  done
  return 0
}
e2e_put_back_install_manifests() {
  [ -n "${E2E_MANIFEST_FOLDER:-}" ] || return 0
  local file
  for file in "$E2E_MANIFEST_FOLDER"/install_manifest*.txt; do
    [ -f "$file" ] && [ ! -f "$E2E_MANIFEST_KEPT/$(basename "$file")" ] && rm -f "$file"
  done
  for file in "$E2E_MANIFEST_KEPT"/install_manifest*.txt; do
    [ -f "$file" ] && cp -p "$file" "$E2E_MANIFEST_FOLDER/"
  done
  return 0
}
e2e_expect_install_manifests_kept() {
  e2e_put_back_install_manifests
  local now
  now=$(e2e_install_manifests_state)
  [ "$now" = "$E2E_MANIFESTS_FOUND" ] ||
    e2e_fail "the build folder's install manifests are not as found: $(diff <(echo "$E2E_MANIFESTS_FOUND") <(echo "$now") | tr '\n' ' ')"
  e2e_log "the build folder's install manifests as found: $(echo "$now" | cut -d' ' -f1 | tr '\n' ' ')"
}

e2e_setup_work() {
  E2E_NAME=$1
  local why
  why=$("$E2E_NAMESPACE" --check) || e2e_skip "$why"
  E2E_ARTIFACTS="$ZARMEK_E2E_ARTIFACTS/$E2E_NAME"
  rm -rf "$E2E_ARTIFACTS"
  mkdir -p "$E2E_ARTIFACTS"
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/zarmek-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  # A step of the scenario itself that fails ends it (set -e): say which.
  trap 'echo "FAIL: line $LINENO of the scenario: $BASH_COMMAND (status $?)" >&2' ERR
  trap 'exit 143' TERM INT
  mkdir -p "$E2E_WORK/run" "$E2E_WORK/home" "$E2E_WORK/runtime" "$E2E_WORK/files"
  chmod 700 "$E2E_WORK/runtime"
}

e2e_start_display() {
  local fifo="$E2E_WORK/display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$fifo" > "$E2E_WORK/xvfb.log" 2>&1 &
  e2e_pids+=($!)
  local number=""
  read -r -t 15 number < "$fifo" || true
  [[ $number =~ ^[0-9]+$ ]] || e2e_fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
  export DISPLAY=":$number"
  e2e_log "display $DISPLAY"
}

# e2e_start_emulator <chip file> [option...]: sets EMULATOR_PID and EMULATOR_PTY.
e2e_start_emulator() {
  local chip=$1
  shift
  local out="$E2E_WORK/emulator-$((${#e2e_pids[@]})).out"
  "$ZARMEK_EMULATOR" --chip "$chip" "$@" > "$out" 2>> "$E2E_WORK/emulator.log" &
  EMULATOR_PID=$!
  e2e_pids+=("$EMULATOR_PID")
  local deadline=$((SECONDS + 20))
  EMULATOR_PTY=""
  while [ -z "$EMULATOR_PTY" ]; do
    EMULATOR_PTY=$(head -n 1 "$out" 2> /dev/null || true)
    [[ $EMULATOR_PTY == /dev/pts/* ]] && break
    EMULATOR_PTY=""
    kill -0 "$EMULATOR_PID" 2> /dev/null || e2e_fail "the emulator ended: $(cat "$E2E_WORK/emulator.log")"
    ((SECONDS < deadline)) || e2e_fail "the emulator printed no terminal path"
    sleep 0.05
  done
  e2e_log "emulator $EMULATOR_PID on $EMULATOR_PTY ($*)"
}

# e2e_emulator_chip <emulator pid> <chip file> <copy>: has the emulator write
# its chip (SIGUSR1) and copies what it wrote.
e2e_emulator_chip() {
  local pid=$1 chip=$2 copy=$3
  rm -f "$chip"
  kill -USR1 "$pid"
  local deadline=$((SECONDS + 20))
  until [ -f "$chip" ]; do
    ((SECONDS < deadline)) || e2e_fail "the emulator did not write its chip to $chip"
    sleep 0.05
  done
  cp "$chip" "$copy"
}

# e2e_start_app [NAME=PTY]...: starts the application in the work folder's
# run/ (its working directory) inside the device namespace; sets APP_PID and
# MAIN_WINDOW once the main window shows.
e2e_start_app() {
  (
    cd "$E2E_WORK/run"
    export HOME="$E2E_WORK/home" XDG_RUNTIME_DIR="$E2E_WORK/runtime" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
    exec "$E2E_NAMESPACE" "$@" -- "$ZARMEK_APP"
  ) >> "$E2E_WORK/app.log" 2>&1 &
  APP_PID=$!
  e2e_pids+=("$APP_PID")
  e2e_log "application $APP_PID with devices: ${*:-none}"
  e2e_app_started
}

# e2e_start_app_reported <report file> [NAME=PTY]...: as e2e_start_app,
# with the application under e2e-exit-report, which tells how it ended;
# the lock files left in the namespace's /run/lock go to $APP_LOCKS. Sets
# APP_JOB (the background job) and APP_PID (the application itself).
e2e_start_app_reported() {
  local report=$1
  shift
  : "${ZARMEK_EXIT_REPORT:?}"
  APP_LOCKS="$E2E_WORK/app.locks"
  rm -f "$report" "$APP_LOCKS"
  (
    cd "$E2E_WORK/run"
    export HOME="$E2E_WORK/home" XDG_RUNTIME_DIR="$E2E_WORK/runtime" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
    exec "$E2E_NAMESPACE" "$@" -- sh -c '"$@"; code=$?; ls -A /run/lock > "$0" 2> /dev/null; exit $code' \
      "$APP_LOCKS" "$ZARMEK_EXIT_REPORT" "$report" "$ZARMEK_APP"
  ) >> "$E2E_WORK/app.log" 2>&1 &
  APP_JOB=$!
  e2e_pids+=("$APP_JOB")
  local deadline=$((SECONDS + 20))
  APP_PID=""
  until [ -n "$APP_PID" ]; do
    APP_PID=$(sed -n 's/^pid //p' "$report" 2> /dev/null || true)
    ((SECONDS < deadline)) || e2e_fail "the application did not start"
    [ -n "$APP_PID" ] || sleep 0.05
  done
  e2e_log "application $APP_PID with devices: ${*:-none}"
  e2e_app_started
}

# Once the application runs: sets MAIN_WINDOW when its main window shows.
e2e_app_started() {
  MAIN_WINDOW=$(e2e_wait_window '^ZARMEK.*\(' 30) || e2e_fail "no main window within 30 s"
  local height
  height=$(e2e_window_height "$MAIN_WINDOW")
  MENU_BAR_HEIGHT=$((height - MAIN_INNER_HEIGHT))
  ((MENU_BAR_HEIGHT > 5)) || e2e_fail "the main window has no menu bar (height $height)"
  MENU_FILE[1]=$((MENU_BAR_HEIGHT / 2))
  MENU_PROGRAMMER[1]=$((MENU_BAR_HEIGHT / 2))
  e2e_wait_painted "$MAIN_WINDOW" "the main window"
}

# Gives the id of the first visible window of the application whose title
# matches the regular expression, within the time-out in seconds.
e2e_wait_window() {
  local pattern=$1 seconds=${2:-20} found="" deadline
  deadline=$((SECONDS + seconds))
  # A search that meets a window being destroyed (the file dialog that just
  # closed) ends at once with an X error and no result: it is asked again
  # until the time is up.
  while [ -z "$found" ] && ((SECONDS < deadline)); do
    found=$(timeout "$((deadline - SECONDS + 1))" xdotool search --all --sync --onlyvisible --pid "$APP_PID" \
      --name "$pattern" 2> /dev/null | head -n 1) || true
    [ -n "$found" ] || sleep 0.1
  done
  [ -n "$found" ] || return 1
  echo "$found"
}

# The number of the application's visible windows. A search that meets a
# window being destroyed fails; it is asked again, and a count that cannot
# be had is 0.
e2e_visible_windows() {
  local tries found
  for ((tries = 0; tries < 5; tries++)); do
    if found=$(xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null); then
      printf '%s\n' "$found" | grep -c .
      return 0
    fi
    sleep 0.05
  done
  echo 0
}

e2e_window_visible() {
  xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" > /dev/null 2>&1
}

# Waits until no visible window of the application has a title matching the pattern.
e2e_wait_window_gone() {
  local pattern=$1 seconds=${2:-20}
  local deadline=$((SECONDS + seconds))
  while e2e_window_visible "$pattern"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

e2e_window_height() {
  xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p'
}

e2e_title() { xdotool getwindowname "$1"; }

# e2e_wait_title <window> <title>: true once the window has that title.
e2e_wait_title() {
  local deadline=$((SECONDS + 20))
  until [ "$(e2e_title "$1" 2> /dev/null)" = "$2" ]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# e2e_wait_file <file> <bytes>: true once the file is there with that many bytes.
e2e_wait_file() {
  local deadline=$((SECONDS + 20))
  until [ -f "$1" ] && [ "$(stat -c %s "$1")" = "$2" ]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# e2e_let_paint: a moment for the program to paint what the last step
# changed, before a picture that only people look at. Nothing on the
# display tells that a paint is done; what the scenarios check waits on
# its own picture (e2e_wait_painted, e2e_wait_changed).
e2e_let_paint() { sleep 0.3; }

# e2e_wait_painted <window> <what>: until two looks at the window's top
# left corner, a moment apart, show the same picture, and it has more
# colours than the screen's two-coloured background that an unpainted
# window shows (each window has text or a frame there).
e2e_wait_painted() {
  local deadline=$((SECONDS + 20)) now="$E2E_WORK/painted-now.png" last="$E2E_WORK/painted-last.png"
  rm -f "$last"
  while :; do
    if e2e_crop "$1" "64x64+0+0" "$now" && (($(identify -format %k "$now" 2> /dev/null || echo 0) > 2)) &&
      [ -f "$last" ] && e2e_same_picture "$now" "$last"; then
      return 0
    fi
    [ -f "$now" ] && mv -f "$now" "$last"
    ((SECONDS < deadline)) || e2e_fail "$2 did not paint within 20 s"
    sleep 0.1
  done
}

# e2e_wait_changed <window> <geometry WxH+X+Y> <picture before> <what>:
# until the window shows something else there than the picture.
e2e_wait_changed() {
  local deadline=$((SECONDS + 20)) now="$E2E_WORK/changed-now.png"
  until e2e_crop "$1" "$2" "$now" && ! e2e_same_picture "$now" "$3"; do
    ((SECONDS < deadline)) || e2e_fail "$4 did not show within 20 s"
    sleep 0.1
  done
}

# e2e_click <window> <x> <y>: a left click at a point of the window's inner
# area; the display has the pointer there before the press. What the click
# does is waited for by the caller.
e2e_click() {
  e2e_point "$@"
  xdotool click 1
}

# e2e_point <window> <x> <y>: moves the pointer there, and waits until the
# display has it there. (xdotool's own --sync waits for a motion, which
# never comes when the pointer is already there.)
e2e_point() {
  xdotool mousemove --window "$1" "$2" "$3"
  local origin want deadline=$((SECONDS + 20)) place
  # The window's origin on the screen, inside any frame a window manager adds.
  origin=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left [XY]: *//p' | tr '\n' ' ')
  read -r -a origin <<< "$origin"
  want="$((origin[0] + $2)) $((origin[1] + $3))"
  until place=$(xdotool getmouselocation --shell 2> /dev/null | sed -n 's/^[XY]=//p' | tr '\n' ' ') &&
    [ "$place" = "$want " ]; do
    ((SECONDS < deadline)) || e2e_fail "the pointer is at ${place:-nowhere}, not $want"
    sleep 0.05
  done
}

# e2e_main_click <x> <y>: a click on the main window's inner area, below its menu bar.
e2e_main_click() { e2e_click "$MAIN_WINDOW" "$1" $(($2 + MENU_BAR_HEIGHT)); }

# e2e_menu <title point name> <downs>: opens a menu of the main window and
# takes its n-th item with the keyboard (separators are skipped by the menu).
e2e_menu() {
  local -n title=$1
  local downs=$2 before after deadline=$((SECONDS + 20))
  before=$(e2e_visible_windows)
  e2e_click "$MAIN_WINDOW" "${title[0]}" "${title[1]}"
  # The open menu is a window of its own; keys go to it once it is there.
  while :; do
    after=$(e2e_visible_windows)
    ((after > before)) && break
    ((SECONDS < deadline)) || e2e_fail "the menu did not open"
    sleep 0.1
  done
  # The open menu takes the keys (Qt gives them to its open popup);
  # what the item opens is waited for by the caller.
  local i
  for ((i = 0; i < downs; i++)); do xdotool key Down; done
  xdotool key Return
}

e2e_choose_open() { e2e_menu MENU_FILE 1; }
e2e_choose_save_as() { e2e_menu MENU_FILE 2; }
e2e_choose_exit() { e2e_menu MENU_FILE 3; }
e2e_choose_settings() { e2e_menu MENU_PROGRAMMER 1; }

# ---- text through the clipboard
#
# Text reaches a window by the X clipboard and Ctrl+V, not as typed keys:
# xdotool types a letter that is not on the keyboard map by re-mapping a
# spare key for a moment, and a program that reads the map on its own
# schedule (Wine) takes other letters. Ctrl+A, Ctrl+V and Ctrl+C are on
# every map. What the field then holds is copied back and compared.

e2e_clipboard_number=0

# e2e_clipboard_offer <text>: xclip holds the text as the display's
# clipboard until another client takes the clipboard (it then ends);
# sets CLIPBOARD_PID and CLIPBOARD_LOG, where it counts the requests it serves.
e2e_clipboard_offer() {
  e2e_clipboard_number=$((e2e_clipboard_number + 1))
  CLIPBOARD_LOG="$E2E_WORK/clipboard-$e2e_clipboard_number.log"
  printf '%s' "$1" | xclip -selection clipboard -quiet -verbose -i > "$CLIPBOARD_LOG" 2>&1 &
  CLIPBOARD_PID=$!
  e2e_pids+=("$CLIPBOARD_PID")
  local deadline=$((SECONDS + 20))
  # It says so once it owns the clipboard.
  until grep -q 'request number 1$' "$CLIPBOARD_LOG" 2> /dev/null; do
    kill -0 "$CLIPBOARD_PID" 2> /dev/null || e2e_fail "xclip ended: $(cat "$CLIPBOARD_LOG")"
    ((SECONDS < deadline)) || e2e_fail "xclip did not take the clipboard: $(cat "$CLIPBOARD_LOG")"
    sleep 0.05
  done
}

# The number of requests for the offered text that xclip has served.
e2e_clipboard_served() {
  echo $(($(grep -c 'request number' "$CLIPBOARD_LOG") - 1))
}

# e2e_clipboard_wait_served <count> <seconds>: true once xclip has served that many requests.
e2e_clipboard_wait_served() {
  local deadline=$((SECONDS + $2))
  until (($(e2e_clipboard_served) >= $1)); do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# Stops the xclip of the last offer, if it still runs, and forgets it.
e2e_clipboard_withdraw() {
  kill -TERM "$CLIPBOARD_PID" 2> /dev/null || true
  e2e_wait_pid "$CLIPBOARD_PID" 10 || kill -KILL "$CLIPBOARD_PID" 2> /dev/null || true
  wait "$CLIPBOARD_PID" 2> /dev/null || true
  local kept=() pid
  for pid in "${e2e_pids[@]}"; do [ "$pid" = "$CLIPBOARD_PID" ] || kept+=("$pid"); done
  e2e_pids=("${kept[@]}")
}

# e2e_field_text <seconds>: selects all of the focused field and copies
# it; once the program has taken the clipboard (the offer's xclip ends),
# sets FIELD_TEXT to what the clipboard holds. It is empty when no copy
# lands within the time, as with an empty field, which Ctrl+C leaves uncopied.
e2e_field_text() {
  FIELD_TEXT=""
  xdotool key ctrl+a ctrl+c
  if e2e_wait_pid "$CLIPBOARD_PID" "$1"; then
    e2e_clipboard_withdraw
    FIELD_TEXT=$(timeout 20 xclip -selection clipboard -o -t UTF8_STRING 2> /dev/null | tr -d '\0' || true)
  else
    e2e_clipboard_withdraw
  fi
}

# e2e_put_text <what> <text>: the text into the focused field, in place
# of what it held, through the clipboard; then reads the field back and
# fails unless it holds the text. The paste asks xclip for the text (Qt
# at once; Wine, which copies the X clipboard into its own, when its
# clipboard is opened or the owner changes); the copy back comes after
# it. A paste that took what the program's clipboard held before shows
# as a wrong field and is done again.
e2e_put_text() {
  local what=$1 text=$2 held="" attempt
  for attempt in 1 2 3; do
    e2e_clipboard_offer "$text"
    xdotool key ctrl+a ctrl+v
    if e2e_clipboard_wait_served 1 20; then
      e2e_field_text 20
    else
      e2e_field_text 5
    fi
    held=$FIELD_TEXT
    [ "$held" = "$text" ] && break
    e2e_log "$what: pasted $text, the field holds '$held' (attempt $attempt)"
  done
  [ "$held" = "$text" ] || e2e_fail "$what: typed $text, the dialog holds '$held'"
  e2e_log "$what holds $held"
}

# e2e_file_dialog <title pattern> <path>: puts a path into Qt's file
# dialog, checks that its name field holds it, and confirms it.
e2e_file_dialog() {
  local dialog
  dialog=$(e2e_wait_window "$1" 20) || e2e_fail "no file dialog '$1'"
  e2e_wait_focus "$dialog"
  e2e_put_text "the file dialog '$1'" "$2"
  xdotool key Return
  e2e_wait_window_gone "$1" 20 || e2e_fail "the file dialog '$1' did not close"
}

# e2e_close <window>: the close box, as a window manager delivers it.
e2e_close() { "$ZARMEK_CLOSE_WINDOW" "$1"; }

# A picture of the whole screen, with the titles of the application's windows
# written above it: without a window manager no title bar shows them.
e2e_screenshot() {
  e2e_shot_number=$((e2e_shot_number + 1))
  local file titles="" window
  file=$(printf '%s/%02d-%s.png' "$E2E_ARTIFACTS" "$e2e_shot_number" "$1")
  import -window root "$file" 2> /dev/null || return 0
  if [ -n "${APP_PID:-}" ]; then
    for window in $(xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null); do
      titles+="${titles:+   |   }$(xdotool getwindowname "$window" 2> /dev/null)"
    done
  fi
  local font
  font=$(fc-match -f '%{file}' sans 2> /dev/null || true)
  if [ -n "$titles" ] && [ -f "$font" ]; then
    convert "$file" -background white -gravity north -splice 0x26 -font "$font" -pointsize 14 \
      -fill black -annotate +0+5 "windows: $titles" "$file" 2> /dev/null || true
  fi
  e2e_log "screenshot $(basename "$file")"
}

# e2e_crop <window> <geometry WxH+X+Y> <file>: what the window shows there.
e2e_crop() {
  import -window "$1" -crop "$2" +repage "$3" 2> /dev/null
}

e2e_same_picture() {
  [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = "0" ]
}

# e2e_marked_pixels: how many of the hex view's pixels the marks of
# differing bytes tint: red well above green.
e2e_marked_pixels() {
  e2e_crop "$MAIN_WINDOW" "590x520+10+$((20 + MENU_BAR_HEIGHT))" "$E2E_WORK/view.png"
  convert "$E2E_WORK/view.png" -fx 'r - g > 0.15 ? 1 : 0' -format '%[fx:round(mean * w * h)]' info:
}

# e2e_wait_marked <what>: until the hex view shows marks.
e2e_wait_marked() {
  local deadline=$((SECONDS + 20))
  until (($(e2e_marked_pixels) > 0)); do
    ((SECONDS < deadline)) || e2e_fail "the hex view marks no byte within 20 s ($1)"
    sleep 0.1
  done
}

# The number of text lines in the programmer dialog's step log: runs of
# pixel rows with dark pixels in them, at least 4 rows high (the tail of a
# "y" or "р" can stand one row apart from its line).
e2e_step_log_lines() {
  local crop="$E2E_WORK/steplog.png"
  e2e_crop "$DIALOG" "$STEP_LOG_TEXT_BOX" "$crop"
  convert "$crop" -colorspace Gray -threshold 50% -negate -scale "1x$(identify -format %h "$crop")!" \
      -depth 8 txt:- | awk -F'[(),]' '
    NR > 1 { if (($4 + 0) > 0) { run++ } else { if (run >= 4) lines++; run = 0 } }
    END { if (run >= 4) lines++; print lines + 0 }'
}

# Opens the programmer dialog with the start button; sets DIALOG and keeps
# pictures of its four buttons idle, and of the empty step log.
e2e_open_programmer_dialog() {
  e2e_main_click "${START_BUTTON[@]}"
  e2e_programmer_dialog_opened
}

# What e2e_open_programmer_dialog does once the start button was pressed.
e2e_programmer_dialog_opened() {
  DIALOG=$(e2e_wait_window '^ZARMEK$' 20) || e2e_fail "the programmer dialog did not open"
  e2e_point "$DIALOG" "${PARKING_SPOT[@]}"
  e2e_wait_painted "$DIALOG" "the programmer dialog"
  # The pictures are kept once two looks in a row agree: a button the
  # pointer has just left may still be drawn as hovered.
  local i same="" deadline=$((SECONDS + 20))
  until [ -n "$same" ]; do
    same=yes
    for i in 0 1 2 3; do
      e2e_crop "$DIALOG" "${BUTTON_BOXES[i]}" "$E2E_WORK/button-now.png"
      e2e_same_picture "$E2E_WORK/button-now.png" "$E2E_WORK/idle-button-$i.png" 2> /dev/null || same=""
      mv -f "$E2E_WORK/button-now.png" "$E2E_WORK/idle-button-$i.png"
    done
    ((SECONDS < deadline)) || e2e_fail "the programmer dialog's buttons did not settle within 20 s"
    [ -n "$same" ] || sleep 0.1
  done
  e2e_crop "$DIALOG" "$STEP_LOG_BOX" "$E2E_WORK/step-log-before.png"
}

# Opens the settings dialog through "Настройки"; sets SETTINGS_DIALOG.
e2e_open_settings_dialog() {
  e2e_choose_settings
  SETTINGS_DIALOG=$(e2e_wait_window '^ZARMEK-Настройки$' 20) || e2e_fail "the settings dialog did not open"
  e2e_wait_painted "$SETTINGS_DIALOG" "the settings dialog"
}

# True while the button (0..3) looks as it did idle; the pointer is kept off it.
e2e_button_idle() {
  e2e_crop "$DIALOG" "${BUTTON_BOXES[$1]}" "$E2E_WORK/button-now.png"
  e2e_same_picture "$E2E_WORK/button-now.png" "$E2E_WORK/idle-button-$1.png"
}

# e2e_run_operation <button point name> <watched button 0..3> <seconds> [busy]:
# presses an operation button and waits until the operation is over: the
# watched (not pressed) button looks idle again and the step log has changed.
# With "busy" the busy state must also be seen first (for operations that
# take seconds, whose log may end as the previous one did).
E2E_APP_LOG_MARK=0  # the application's standard error, in lines, when the last operation began
e2e_mark_app_log() { E2E_APP_LOG_MARK=$(wc -l < "$E2E_WORK/app.log" 2> /dev/null || echo 0); }

e2e_run_operation() {
  local -n point=$1
  e2e_mark_app_log
  e2e_click "$DIALOG" "${point[@]}"
  e2e_point "$DIALOG" "${PARKING_SPOT[@]}"
  e2e_wait_operation_over "$2" "$3" "${4:-}"
}

# e2e_run_operation_by_keys <watched button 0..3> <seconds> <key>...: as
# e2e_run_operation, with the keys (xdotool's names) that start the operation.
e2e_run_operation_by_keys() {
  local watched=$1 seconds=$2
  shift 2
  e2e_mark_app_log
  xdotool key "$@"
  e2e_wait_operation_over "$watched" "$seconds" ""
}

# e2e_wait_operation_over <watched button 0..3> <seconds> [busy]: the wait
# of e2e_run_operation, once the operation's button was pressed.
e2e_wait_operation_over() {
  local watched=$1 seconds=$2 need_busy=${3:-}
  local deadline=$((SECONDS + seconds)) seen_busy=""
  while :; do
    if e2e_button_idle "$watched"; then
      if [ -n "$seen_busy" ] || [ -z "$need_busy" ]; then
        e2e_crop "$DIALOG" "$STEP_LOG_BOX" "$E2E_WORK/step-log-now.png"
        if ! e2e_same_picture "$E2E_WORK/step-log-now.png" "$E2E_WORK/step-log-before.png" || [ -n "$seen_busy" ]; then
          sleep 0.3
          # Still idle a moment later: not the instant between two stages.
          if e2e_button_idle "$watched"; then
            cp "$E2E_WORK/step-log-now.png" "$E2E_WORK/step-log-before.png"
            return 0
          fi
        fi
      fi
    elif [ -z "$seen_busy" ]; then
      seen_busy=yes
      e2e_screenshot "busy"
    fi
    ((SECONDS < deadline)) || e2e_fail "the operation did not end within $seconds s"
    sleep 0.1
  done
}

# e2e_expect_log_lines <n> <what>: n lines, and one more for each notice
# (E2E_NOTICE_LINE) the application said on standard error since the
# operation began, as it says each in the step log too.
e2e_expect_log_lines() {
  local lines notices
  lines=$(e2e_step_log_lines)
  notices=$(tail -n +"$((E2E_APP_LOG_MARK + 1))" "$E2E_WORK/app.log" 2> /dev/null | grep -cE "$E2E_NOTICE_LINE" || true)
  [ "$lines" = "$(($1 + notices))" ] ||
    e2e_fail "the step log shows $lines lines, not $1 and $notices notices ($2)"
  e2e_log "step log: $lines lines, $notices of them notices ($2)"
}

# e2e_expect_told <line>...: the application's standard error has these
# lines, one after the other, below a "Программатор не найден".
e2e_expect_told() {
  local expected="Программатор не найден" line
  for line in "$@"; do expected+=$'\n'"$line"; done
  [[ $(< "$E2E_WORK/app.log") == *"$expected"* ]] ||
    e2e_fail "standard error does not tell: $expected"$'\n'"it has: $(cat "$E2E_WORK/app.log")"
  e2e_log "told on standard error: ${*}"
}

# e2e_wait_exit <seconds>: waits for the application to end; sets APP_CODE.
e2e_wait_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$APP_PID" 2> /dev/null && [ "$(ps -o stat= -p "$APP_PID" | cut -c1)" != "Z" ]; do
    ((SECONDS < deadline)) || e2e_fail "the application did not end within $1 s"
    sleep 0.1
  done
  APP_CODE=0
  wait "$APP_PID" || APP_CODE=$?
}

# e2e_exit_app: "Выход" from the "Файл" menu; the application must end with code 0.
e2e_exit_app() {
  e2e_choose_exit
  e2e_wait_exit 20
  [ "$APP_CODE" = "0" ] || e2e_fail "the application ended with code $APP_CODE"
  e2e_log "application ended with code 0"
}

# e2e_bytes <count> <value>: count bytes of one value (0..255) on stdout.
e2e_bytes() {
  head -c "$1" /dev/zero | LC_ALL=C tr '\0' "\\$(printf '%03o' "$2")"
}

e2e_expect_same_file() {
  cmp "$1" "$2" > /dev/null || e2e_fail "$3: $(cmp "$1" "$2" 2>&1 | head -n 1)"
}

# ---- a real desktop: window manager, window properties, installed trees

# Starts openbox on the display and waits until it manages the screen.
e2e_start_window_manager() {
  command -v openbox > /dev/null || e2e_skip "openbox is not installed (tools/setup installs it)"
  openbox --sm-disable > "$E2E_WORK/openbox.log" 2>&1 &
  e2e_pids+=($!)
  local deadline=$((SECONDS + 30))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; do
    ((SECONDS < deadline)) || e2e_fail "openbox did not start: $(cat "$E2E_WORK/openbox.log")"
    sleep 0.1
  done
  e2e_log "window manager openbox"
}

# The window's id as X properties print it (xdotool gives it in decimal).
e2e_hex_id() { printf '0x%x' "$1"; }

# The sizes of the icons a window carries (_NET_WM_ICON), one "WxH" a line.
e2e_icon_sizes() {
  xprop -id "$1" -notype _NET_WM_ICON 2> /dev/null | sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)).*/\1x\2/p'
}

# e2e_expect_icon <window> <what>: the application icon in the sizes of a window icon.
e2e_expect_icon() {
  local sizes size
  sizes=$(e2e_icon_sizes "$1" | tr '\n' ' ')
  for size in 16x16 32x32 48x48 64x64 128x128; do
    [[ " $sizes" == *" $size "* ]] || e2e_fail "$2 carries no $size icon (_NET_WM_ICON: ${sizes:-none})"
  done
  e2e_log "$2 carries the icon: $sizes"
}

e2e_expect_class() {
  local class
  class=$(xprop -id "$1" -notype WM_CLASS 2> /dev/null)
  [[ $class == *'"zarmek", "zarmek"'* ]] || e2e_fail "$2 has the window class: $class"
}

# e2e_wait_active <window>: until the window manager has made the window the active one.
e2e_wait_active() {
  local deadline=$((SECONDS + 20)) active
  until active=$(xprop -root -notype _NET_ACTIVE_WINDOW 2> /dev/null | sed -n 's/.*window id # //p') &&
    [ "$((active))" = "$1" ]; do
    ((SECONDS < deadline)) || e2e_fail "window $1 did not become the active one (it is ${active:-none})"
    sleep 0.1
  done
}

# e2e_wait_focus <window>: until the window has the keyboard.
e2e_wait_focus() {
  local deadline=$((SECONDS + 20))
  until [ "$(xdotool getwindowfocus 2> /dev/null)" = "$1" ]; do
    ((SECONDS < deadline)) || e2e_fail "window $1 did not get the keyboard"
    sleep 0.1
  done
}

# e2e_start_installed <folder with bin/>: the installed executable, started
# from an empty folder with no library path, shows its main window with
# the icon and its class; "Выход" ends it with code 0.
e2e_start_installed() {
  local tree=$1
  [ -x "$tree/bin/zarmek" ] || e2e_fail "no executable $tree/bin/zarmek"
  ZARMEK_APP="$tree/bin/zarmek"
  unset LD_LIBRARY_PATH
  e2e_start_app
  e2e_screenshot "installed-main-window"
  e2e_expect_icon "$MAIN_WINDOW" "the main window"
  e2e_expect_class "$MAIN_WINDOW" "the main window"
  # The module it loaded is the tree's own, not the build folder's.
  local pid loaded
  pid=$(xprop -id "$MAIN_WINDOW" -notype _NET_WM_PID | sed -n 's/.* = //p')
  # Told by the inode that the mapping names (its path may be written from
  # outside a chroot the tests run in).
  loaded=$(awk '$6 ~ /\/libzarmek-scintilla\.so$/ { print $5 " " $6 }' "/proc/$pid/maps" | sort -u)
  [ "${loaded%% *}" = "$(stat -c %i "$tree/${E2E_MODULE_FOUND:?}")" ] && [ "$(echo "$loaded" | wc -l)" = 1 ] ||
    e2e_fail "the installed executable loaded the module '${loaded:-none}', not $tree/$E2E_MODULE_FOUND"
  e2e_log "loaded ${loaded#* }"
  e2e_exit_app
}

# e2e_check_installed_files <folder with bin/ and share/> <Exec line>: the
# module in the private library folder, the menu entry valid and starting
# the program as given, its icon in every size, every manual page of
# packaging/man/ compressed, the licence and the changelog.
e2e_check_installed_files() {
  local tree=$1 exec_line=$2 size found
  command -v desktop-file-validate > /dev/null ||
    e2e_skip "desktop-file-validate is not installed (tools/setup installs it)"
  found=$(cd "$tree" && find lib* -path '*/zarmek/libzarmek-scintilla.so' 2> /dev/null | head -n 1)
  [ -n "$found" ] || e2e_fail "no lib/.../zarmek/libzarmek-scintilla.so in $tree: $(cd "$tree" && find . | sort)"
  [ ! -e "$tree/bin/libzarmek-scintilla.so" ] || e2e_fail "the module lies beside the installed executable"
  e2e_log "module: $found"
  E2E_MODULE_FOUND=$found
  local entry="$tree/share/applications/zarmek.desktop"
  [ -f "$entry" ] || e2e_fail "no menu entry $entry"
  desktop-file-validate "$entry" > "$E2E_WORK/validate.log" 2>&1 ||
    e2e_fail "the menu entry does not validate: $(cat "$E2E_WORK/validate.log")"
  local key
  for key in "$exec_line" Icon=zarmek Terminal=false Categories=Development\;Electronics\; StartupWMClass=zarmek; do
    grep -qxF "$key" "$entry" || e2e_fail "the menu entry lacks $key: $(grep '^Exec=' "$entry")"
  done
  for size in 16 22 24 32 48 64 128 256; do
    local icon="$tree/share/icons/hicolor/${size}x${size}/apps/zarmek.png"
    [ -f "$icon" ] || e2e_fail "no icon $icon"
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] ||
      e2e_fail "$icon is $(identify -format '%m %wx%h' "$icon")"
  done
  local page name
  for page in "${ZARMEK_SOURCE_DIR:?}"/packaging/man/*.1; do
    name=$(basename "$page")
    local installed="$tree/share/man/man1/$name.gz"
    [ -f "$installed" ] || e2e_fail "no manual page $installed"
    gzip -dc "$installed" | cmp -s - "$page" || e2e_fail "$installed is not $page compressed"
  done
  grep -q '^MIT License' "$tree/share/doc/zarmek/copyright" 2> /dev/null ||
    e2e_fail "no MIT licence in $tree/share/doc/zarmek/copyright"
  gzip -dc "$tree/share/doc/zarmek/changelog.gz" 2> /dev/null | head -n 1 | grep -q "^zarmek (${ZARMEK_VERSION:?})" ||
    e2e_fail "the changelog's first entry is not version $ZARMEK_VERSION"
  # The command line beside the window program: it runs with no display and links no Qt.
  [ -x "$tree/bin/zarmek-cli" ] || e2e_fail "no executable $tree/bin/zarmek-cli"
  [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$tree/bin/zarmek-cli" --version)" = "zarmek-cli ${ZARMEK_VERSION:?}" ] ||
    e2e_fail "the installed zarmek-cli does not run without a display"
  ! ldd "$tree/bin/zarmek-cli" | grep -qi 'libQt' || e2e_fail "zarmek-cli links Qt: $(ldd "$tree/bin/zarmek-cli" | grep -i qt)"
  e2e_log "installed files checked in $tree"
}

# ---- the command line

# e2e_cli [NAME=PTY]... -- [argument...]: runs zarmek-cli in the device
# namespace, in the files folder, its standard input this function's, after
# the shell command CLI_FIRST (when set) in the same namespace. Sets
# CLI_CODE; its standard output goes to $CLI_OUT, its standard error to
# $CLI_ERR (copied into the log), and the lock files left in the
# namespace's /run/lock when it ended to $CLI_LOCKS.
CLI_OUT=""
CLI_ERR=""
CLI_LOCKS=""
e2e_cli() {
  local devices=()
  while [ "$1" != "--" ]; do devices+=("$1"); shift; done
  shift
  CLI_OUT="$E2E_WORK/cli.out" CLI_ERR="$E2E_WORK/cli.err" CLI_LOCKS="$E2E_WORK/cli.locks"
  CLI_CODE=0
  (cd "$E2E_WORK/files" && CLI_FIRST="${CLI_FIRST:-}" "$E2E_NAMESPACE" "${devices[@]}" -- sh -c \
    'eval "$CLI_FIRST"; "$@"; code=$?; ls -A /run/lock > "$0" 2> /dev/null; exit $code' "$CLI_LOCKS" \
    "$ZARMEK_CLI" "$@") > "$CLI_OUT" 2> "$CLI_ERR" || CLI_CODE=$?
  e2e_log "zarmek-cli $* -> $CLI_CODE"
  sed 's/^/    /' "$CLI_ERR"
  e2e_take_notices
}

# Moves the notices of the run from $CLI_ERR to $CLI_NOTICES, so that the
# step log's lines stay as they are checked; a notice comes before the
# search's outcome, since it is said before the port's handshake.
CLI_NOTICES=""
e2e_take_notices() {
  CLI_NOTICES="$E2E_WORK/cli.notices"
  grep -E "$E2E_NOTICE_LINE" "$CLI_ERR" > "$CLI_NOTICES" || true
  [ -s "$CLI_NOTICES" ] || return 0
  local last_notice first_outcome
  last_notice=$(grep -nE "$E2E_NOTICE_LINE" "$CLI_ERR" | tail -n 1 | cut -d: -f1)
  first_outcome=$(grep -nxE "Программатор (пойман|не найден)" "$CLI_ERR" | head -n 1 | cut -d: -f1 || true)
  [ -z "$first_outcome" ] || [ "$last_notice" -lt "$first_outcome" ] ||
    e2e_fail "a notice came after the search's outcome: $(cat "$CLI_ERR")"
  grep -Ev "$E2E_NOTICE_LINE" "$CLI_ERR" > "$CLI_ERR.steps" || true
  mv "$CLI_ERR.steps" "$CLI_ERR"
}

# e2e_expect_notices <what>: the last e2e_cli run, which opened the port,
# got the notices this machine gives (E2E_NOTICES): one that says the
# processes outside the user namespace are unseen, or none.
e2e_expect_notices() {
  local count
  count=$(wc -l < "$CLI_NOTICES")
  case "$E2E_NOTICES" in
    unseen)
      [ "$count" = 1 ] && grep -q "не видно, не держат ли его процессы вне этого пространства имён пользователей (процессов: [1-9][0-9]*); от других программ порт защищают только файлы блокировки, flock и флаг исключительного доступа$" "$CLI_NOTICES" ||
        e2e_fail "$1: not the one notice of processes unseen: $(cat "$CLI_NOTICES")" ;;
    none) [ "$count" = 0 ] || e2e_fail "$1: notices where none is due: $(cat "$CLI_NOTICES")" ;;
  esac
  e2e_log "$1: $count notices, as due here ($E2E_NOTICES)"
}

# e2e_start_cli <report file> [NAME=PTY]... -- [argument...]: as e2e_cli, in
# the background, under e2e-exit-report; sets CLI_PID (the background job)
# and CLI_CHILD (zarmek-cli itself) once it runs. Its standard input is
# CLI_INPUT (a pipe that answers it) when set, else /dev/null, as a
# background job's is.
e2e_start_cli() {
  local report=$1
  shift
  local devices=()
  while [ "$1" != "--" ]; do devices+=("$1"); shift; done
  shift
  CLI_OUT="$E2E_WORK/cli.out" CLI_ERR="$E2E_WORK/cli.err" CLI_LOCKS="$E2E_WORK/cli.locks"
  rm -f "$report" "$CLI_LOCKS"
  (cd "$E2E_WORK/files" && exec "$E2E_NAMESPACE" "${devices[@]}" -- sh -c \
    '"$@"; code=$?; ls -A /run/lock > "$0" 2> /dev/null; exit $code' "$CLI_LOCKS" \
    "$ZARMEK_EXIT_REPORT" "$report" "$ZARMEK_CLI" "$@") < "${CLI_INPUT:-/dev/null}" > "$CLI_OUT" 2> "$CLI_ERR" &
  CLI_PID=$!
  e2e_pids+=("$CLI_PID")
  local deadline=$((SECONDS + 20))
  CLI_CHILD=""
  until [ -n "$CLI_CHILD" ]; do
    CLI_CHILD=$(sed -n 's/^pid //p' "$report" 2> /dev/null || true)
    ((SECONDS < deadline)) || e2e_fail "zarmek-cli did not start: $(cat "$CLI_ERR")"
    [ -n "$CLI_CHILD" ] || sleep 0.05
  done
  e2e_log "zarmek-cli $* started (process $CLI_CHILD)"
}

# e2e_wait_cli <seconds>: waits for the background zarmek-cli; sets CLI_CODE.
e2e_wait_cli() {
  e2e_wait_pid "$CLI_PID" "$1" || e2e_fail "zarmek-cli did not end within $1 s"
  CLI_CODE=0
  wait "$CLI_PID" || CLI_CODE=$?
  sed 's/^/    /' "$CLI_ERR"
}

# e2e_expect_code <code> <what>
e2e_expect_code() {
  [ "$CLI_CODE" = "$1" ] || e2e_fail "$2: exit status $CLI_CODE, not $1: $(cat "$CLI_ERR")"
}

# e2e_expect_no_locks <what>: no lock file was left in the namespace.
e2e_expect_no_locks() {
  [ -f "$CLI_LOCKS" ] || e2e_fail "$1: the lock folder was not listed"
  [ ! -s "$CLI_LOCKS" ] || e2e_fail "$1: lock files left: $(cat "$CLI_LOCKS")"
}

# The CRC32 of a file as zlib computes it, in hex: gzip's trailer holds it.
e2e_crc32() {
  gzip -c < "$1" | tail -c 8 | head -c 4 | od -An -tx1 | awk '{ print $4 $3 $2 $1 }'
}

# e2e_digests <file>: "CRC32 SHA-1" as zarmek-cli prints them.
# e2e_expect_json <outcome> <status> <what>: zarmek-cli --json wrote one
# line, one object, with this outcome word and exit status.
e2e_expect_json() {
  [ "$(wc -l < "$CLI_OUT")" = 1 ] || e2e_fail "$3: --json wrote not one line: $(cat "$CLI_OUT")"
  grep -q "^{\"operation\":.*,\"outcome\":\"$1\",\"status\":$2,\"image\":.*}\$" "$CLI_OUT" ||
    e2e_fail "$3: not outcome $1 with status $2: $(head -c 600 "$CLI_OUT")"
}

e2e_digests() { echo "$(e2e_crc32 "$1") $(sha1sum < "$1" | cut -d' ' -f1)"; }
