# Shared steps of the end-to-end scenarios of the Windows program: the real
# zarmek.exe under Wine (tools/wine-run, a fresh copy of the build's prefix
# per run) on a private X display, against the Linux build's programmer
# emulator, whose pseudo-terminal the device namespace shows as
# /dev/rfcomm0 and the run's prefix maps to COM33 (a node Wine's device
# manager leaves alone, so that it adds no COM name of its own). The hands
# are xdotool's, the windows are found by the process id of the Wine
# process that runs zarmek.exe. Everything else is the Linux scenarios'
# library (tests/e2e/lib.sh): the display, the emulator, the geometry of
# the windows (the same client areas), pictures, the step log's lines.
#
# Sourced by each scenario after `set -euo pipefail`. CTest passes:
#   ZARMEK_APP          zarmek.exe (Scintilla.dll beside it)
#   ZARMEK_WINE_RUN     tools/wine-run
#   ZARMEK_EMULATOR, ZARMEK_CLOSE_WINDOW   the Linux build's programs
#   ZARMEK_E2E_ARTIFACTS                   where screenshots and logs are kept
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

# What Wine cannot show is said, not asserted.
e2e_note() { echo "NOTE (Wine): $*"; }

# e2e_windows_setup <scenario name>
e2e_windows_setup() {
  : "${ZARMEK_WINE_RUN:?}"
  [ -x "$ZARMEK_EMULATOR" ] || e2e_skip "no $ZARMEK_EMULATOR: build the Linux build (build/) first"
  [ -x "$ZARMEK_CLOSE_WINDOW" ] || e2e_skip "no $ZARMEK_CLOSE_WINDOW: build the Linux build (build/) first"
  command -v wine > /dev/null || e2e_skip "wine is not installed (tools/setup installs it)"
  e2e_setup "$1"
}

# e2e_windows_setup_cli <scenario name>: as e2e_windows_setup, for
# zarmek-cli.exe (ZARMEK_CLI): no display.
e2e_windows_setup_cli() {
  : "${ZARMEK_WINE_RUN:?}" "${ZARMEK_CLI:?}" "${ZARMEK_E2E_ARTIFACTS:?}"
  [ -x "$ZARMEK_EMULATOR" ] || e2e_skip "no $ZARMEK_EMULATOR: build the Linux build (build/) first"
  command -v wine > /dev/null || e2e_skip "wine is not installed (tools/setup installs it)"
  command -v unshare > /dev/null || e2e_skip "unshare is not installed (tools/setup installs it)"
  e2e_setup_work "$1"
}

# e2e_windows_cli [rfcomm0=PTY] -- [argument...]: runs zarmek-cli.exe under
# Wine in the device namespace, in the files folder (its working folder),
# its standard input this function's, with COM33 mapped to /dev/rfcomm0
# when a device is given. Sets CLI_CODE;
# its standard output goes to $CLI_OUT, its standard error to $CLI_ERR
# (copied into the log).
e2e_windows_cli() {
  local devices=() dosdevices=""
  while [ "$1" != "--" ]; do devices+=("$1"); shift; done
  shift
  ((${#devices[@]})) && dosdevices="com33=/dev/rfcomm0"
  CLI_OUT="$E2E_WORK/cli.out" CLI_ERR="$E2E_WORK/cli.err"
  CLI_CODE=0
  (cd "$E2E_WORK/files" && HOME="$E2E_WORK/home" XDG_RUNTIME_DIR="$E2E_WORK/runtime" \
    "$E2E_NAMESPACE" "${devices[@]}" -- env ZARMEK_WINE_DISPLAY=none ZARMEK_WINE_DOSDEVICES="$dosdevices" \
    ZARMEK_WINE_PREFIX="$(dirname "$ZARMEK_CLI")/wine-prefix" LC_ALL=C.UTF-8 \
    "$ZARMEK_WINE_RUN" "$ZARMEK_CLI" "$@") > "$CLI_OUT" 2> "$CLI_ERR" || CLI_CODE=$?
  e2e_log "zarmek-cli.exe $* -> $CLI_CODE"
  sed 's/^/    /' "$CLI_ERR"
}

# The process ids below $1, one a line.
e2e_descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2> /dev/null); do
    echo "$child"
    e2e_descendants "$child"
  done
}

# e2e_wait_pointer_in <window>: until the pointer is over the window.
# Without a window manager the X keyboard goes to the window under the
# pointer (Wine leaves the focus at PointerRoot), and Wine gives it to the
# window it has active there.
e2e_wait_pointer_in() {
  local deadline=$((SECONDS + 20)) box place
  while :; do
    box=$(xwininfo -id "$1" 2> /dev/null | sed -n 's/^ *\(Absolute upper-left [XY]\|Width\|Height\): *//p' | tr '\n' ' ')
    place=$(xdotool getmouselocation --shell 2> /dev/null | sed -n 's/^[XY]=//p' | tr '\n' ' ')
    # shellcheck disable=SC2086
    set -- "$1" $box $place
    (($# == 7 && $6 >= $2 && $6 < $2 + $4 && $7 >= $3 && $7 < $3 + $5)) && return 0
    ((SECONDS < deadline)) || e2e_fail "the pointer did not come over window $1 (it is at ${place:-nowhere})"
    sleep 0.05
    set -- "$1"
  done
}

# e2e_find_wine_pid <seconds>: sets APP_PID to the Wine process of
# zarmek.exe (below RUN_PID), the one whose windows carry its id.
e2e_find_wine_pid() {
  local deadline=$((SECONDS + $1)) pid
  APP_PID=""
  while [ -z "$APP_PID" ]; do
    for pid in $(e2e_descendants "$RUN_PID"); do
      # A process that ends meanwhile has no command line to read.
      if { tr '\0' ' ' < "/proc/$pid/cmdline"; } 2> /dev/null | grep -qi 'zarmek\.exe'; then
        # The Wine loader re-executes itself; the process that stays is the one.
        if [ "$(readlink "/proc/$pid/exe" 2> /dev/null)" != "$(command -v bash)" ]; then
          APP_PID=$pid
          break
        fi
      fi
    done
    [ -n "$APP_PID" ] && break
    ((SECONDS < deadline)) || e2e_fail "no Wine process of zarmek.exe within $1 s"
    sleep 0.1
  done
}

# e2e_start_windows_app [--program EXE] [rfcomm0=PTY]: starts zarmek.exe in
# the work folder's run/ (its working folder) inside the device namespace;
# the prefix maps COM33 to /dev/rfcomm0 when a device is given. Sets
# RUN_PID (wine-run), APP_PID (Wine's process of zarmek.exe) and, unless
# E2E_NO_MAIN_WINDOW is set, MAIN_WINDOW.
e2e_start_windows_app() {
  local program=$ZARMEK_APP
  if [ "${1:-}" = "--program" ]; then
    program=$2
    shift 2
  fi
  local dosdevices=""
  [ $# -gt 0 ] && dosdevices="com33=/dev/rfcomm0"
  (
    cd "$E2E_WORK/run"
    export HOME="$E2E_WORK/home" XDG_RUNTIME_DIR="$E2E_WORK/runtime"
    # The build's prefix, wherever the program lies.
    exec "$E2E_NAMESPACE" "$@" -- env ZARMEK_WINE_DISPLAY=inherit ZARMEK_WINE_DOSDEVICES="$dosdevices" \
      ZARMEK_WINE_PREFIX="$(dirname "$ZARMEK_APP")/wine-prefix" LC_ALL=C.UTF-8 "$ZARMEK_WINE_RUN" "$program"
  ) >> "$E2E_WORK/app.log" 2>&1 &
  RUN_PID=$!
  e2e_pids+=("$RUN_PID")
  e2e_log "wine-run $RUN_PID: $(basename "$program") with devices: ${*:-none}"
  e2e_find_wine_pid 30
  e2e_log "Wine process of zarmek.exe: $APP_PID"
  [ -n "${E2E_NO_MAIN_WINDOW:-}" ] && return 0
  MAIN_WINDOW=$(e2e_wait_window '^ZARMEK.*\(' 30) || e2e_fail "no main window within 30 s"
  local height
  height=$(e2e_window_height "$MAIN_WINDOW")
  MENU_BAR_HEIGHT=$((height - MAIN_INNER_HEIGHT))
  ((MENU_BAR_HEIGHT > 5)) || e2e_fail "the main window has no menu bar (height $height)"
  MENU_FILE[1]=$((MENU_BAR_HEIGHT / 2))
  MENU_PROGRAMMER[1]=$((MENU_BAR_HEIGHT / 2))
  # Without a window manager Wine leaves the keyboard at the pointer's window.
  e2e_point "$MAIN_WINDOW" 300 300
  e2e_wait_pointer_in "$MAIN_WINDOW"
  e2e_wait_painted "$MAIN_WINDOW" "the main window"
}

# e2e_wait_exit <seconds>: waits for wine-run to end; sets APP_CODE (the program's).
e2e_wait_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$RUN_PID" 2> /dev/null && [ "$(ps -o stat= -p "$RUN_PID" | cut -c1)" != "Z" ]; do
    ((SECONDS < deadline)) || e2e_fail "the program did not end within $1 s"
    sleep 0.1
  done
  APP_CODE=0
  wait "$RUN_PID" || APP_CODE=$?
}

# e2e_menu_keys <menu index 0..1> <item 1..n>: the menu bar by the keyboard,
# as Windows has it: F10 takes the bar, Right the next title, Down opens the
# menu on its first item. Each key is given once the program has shown the
# last one: the bar's picture changes, the menu opens as a window of its
# own, a Down moves its mark.
e2e_menu_keys() {
  local menu=$1 item=$2 i bar before menu_window width
  e2e_point "$MAIN_WINDOW" 300 300
  e2e_wait_pointer_in "$MAIN_WINDOW"
  width=$(xdotool getwindowgeometry --shell "$MAIN_WINDOW" | sed -n 's/^WIDTH=//p')
  bar="${width}x$MENU_BAR_HEIGHT+0+0"
  e2e_crop "$MAIN_WINDOW" "$bar" "$E2E_WORK/menu-bar.png"
  xdotool key F10
  e2e_wait_changed "$MAIN_WINDOW" "$bar" "$E2E_WORK/menu-bar.png" "the menu bar taken by F10"
  for ((i = 0; i < menu; i++)); do
    e2e_crop "$MAIN_WINDOW" "$bar" "$E2E_WORK/menu-bar.png"
    xdotool key Right
    e2e_wait_changed "$MAIN_WINDOW" "$bar" "$E2E_WORK/menu-bar.png" "the next menu title marked by Right"
  done
  before=$(xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null | sort)
  xdotool key Down
  local deadline=$((SECONDS + 20))
  until menu_window=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --pid "$APP_PID" 2> /dev/null | sort) |
    grep . | head -n 1); do
    ((SECONDS < deadline)) || e2e_fail "the menu did not open"
    sleep 0.1
  done
  e2e_wait_painted "$menu_window" "the menu"
  local whole
  whole=$(xdotool getwindowgeometry --shell "$menu_window" | sed -n 's/^WIDTH=//p; s/^HEIGHT=//p' | paste -sd x)+0+0
  for ((i = 1; i < item; i++)); do
    e2e_crop "$menu_window" "$whole" "$E2E_WORK/menu.png"
    xdotool key Down
    e2e_wait_changed "$menu_window" "$whole" "$E2E_WORK/menu.png" "the next item marked by Down"
  done
  xdotool key Return
}

e2e_choose_open() { e2e_menu_keys 0 1; }
e2e_choose_save_as() { e2e_menu_keys 0 2; }
e2e_choose_exit() { e2e_menu_keys 0 3; }
e2e_choose_settings() { e2e_menu_keys 1 1; }

# The Windows name of a path of this machine: Wine's Z: drive is /.
e2e_windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# e2e_file_dialog <title pattern> <path>: puts the path (as Z:\...) into
# the common file dialog's name field, checks that the field holds it, and
# confirms it.
e2e_file_dialog() {
  local dialog
  dialog=$(e2e_wait_window "$1" 30) || e2e_fail "no file dialog '$1'"
  e2e_point "$dialog" 200 20
  e2e_wait_pointer_in "$dialog"
  e2e_put_text "the file dialog '$1'" "$(e2e_windows_path "$2")"
  xdotool key Return
  e2e_wait_window_gone "$1" 20 || e2e_fail "the file dialog '$1' did not close"
}

# e2e_keep_screenshot <name>: the last screenshot also under /work/screens
# (ZARMEK_SCREENS), for people to look at.
e2e_keep_screenshot() {
  local last
  last=$(ls -t "$E2E_ARTIFACTS"/*.png 2> /dev/null | head -n 1)
  [ -n "${ZARMEK_SCREENS:-}" ] && [ -n "$last" ] && mkdir -p "$ZARMEK_SCREENS" && cp "$last" "$ZARMEK_SCREENS/windows-$1.png"
  return 0
}
