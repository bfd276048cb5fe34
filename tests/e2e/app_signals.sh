#!/usr/bin/env bash
# The window program told to end by SIGTERM, SIGINT or SIGHUP, idle with the
# programmer's port held (the dialog open, or closed, or a file dialog
# open) and during a read and
# a programming run: it ends in order, by exit (not killed) with 128 plus
# the signal's number, no window or box on the way; the port's line is as it
# was found, and no lock file is left.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup app_signals
report="$E2E_WORK/exit-report.txt"

# app_signal <signal> <what>: sends the signal and checks the end.
app_signal() {
  local signal=$1 what=$2 status
  status=$((128 + $(kill -l "$signal")))
  kill -0 "$APP_PID" 2> /dev/null || e2e_fail "$what: the application ended before the signal"
  kill "-$signal" "$APP_PID"
  e2e_wait_pid "$APP_JOB" 20 || e2e_fail "$what: the application did not end within 20 s"
  local code=0
  wait "$APP_JOB" || code=$?
  grep -qx "exited $status" "$report" || e2e_fail "$what: $(tail -n 1 "$report"), not exited $status"
  [ "$code" = "$status" ] || e2e_fail "$what: exit code $code"
  [ "$(stty -g -F "$EMULATOR_PTY")" = "$line_before" ] ||
    e2e_fail "$what: the line was left as $(stty -F "$EMULATOR_PTY" speed) baud: $(stty -g -F "$EMULATOR_PTY")"
  [ -f "$APP_LOCKS" ] || e2e_fail "$what: the lock folder was not listed"
  [ ! -s "$APP_LOCKS" ] || e2e_fail "$what: lock files left: $(cat "$APP_LOCKS")"
  e2e_log "$what: exited $status, the line as found, no lock file"
}

# start_with_port_held: the application with the port held after a read.
start_with_port_held() {
  line_before=$(stty -g -F "$EMULATOR_PTY")
  e2e_start_app_reported "$report" ttyUSB0="$EMULATOR_PTY"
  e2e_open_programmer_dialog
  e2e_run_operation READ_BUTTON 0 30
  e2e_expect_log_lines 3 "a read before the signal"
}

# wait_step_log <lines> <what>: until the step log shows that many lines.
wait_step_log() {
  local deadline=$((SECONDS + 30))
  e2e_point "$DIALOG" "${PARKING_SPOT[@]}"
  until (($(e2e_step_log_lines) >= $1)); do
    kill -0 "$APP_PID" 2> /dev/null || e2e_fail "$2: the application ended"
    ((SECONDS < deadline)) || e2e_fail "$2: the step log did not show $1 lines within 30 s"
    sleep 0.1
  done
}

chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
e2e_start_emulator "$chip"

start_with_port_held
app_signal TERM "SIGTERM, idle in the dialog with the port held"
start_with_port_held
e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
app_signal INT "SIGINT, idle in the main window with the port held"
start_with_port_held
app_signal HUP "SIGHUP, idle in the dialog with the port held"
# A file dialog open (a nested loop of the toolkit's own) is dismissed on the way out.
start_with_port_held
e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
e2e_choose_open
e2e_wait_window '^Открыть файл$' 20 > /dev/null || e2e_fail "no file dialog"
app_signal TERM "SIGTERM with the file dialog open and the port held"

# During a read, paced at 9600 baud (a dump of some 9 s).
e2e_start_emulator "$E2E_WORK/paced-chip.bin" --wire-delay-us 1042
line_before=$(stty -g -F "$EMULATOR_PTY")
e2e_start_app_reported "$report" ttyUSB0="$EMULATOR_PTY"
e2e_open_programmer_dialog
e2e_click "$DIALOG" "${READ_BUTTON[@]}"
# "Программатор пойман": the dump is under way.
wait_step_log 1 "a read"
e2e_screenshot "reading"
app_signal INT "SIGINT during a read"

# During programming: fast dumps, a 3 ms pulse per image byte (some 6 s).
e2e_start_emulator "$E2E_WORK/pulsed-chip.bin" --program-pulse-us 3000
line_before=$(stty -g -F "$EMULATOR_PTY")
e2e_start_app_reported "$report" ttyUSB0="$EMULATOR_PTY"
e2e_open_programmer_dialog
e2e_click "$DIALOG" "${PROGRAM_BUTTON[@]}"
# "Микросхема готова к программированию": the pulses are under way.
wait_step_log 2 "programming"
e2e_screenshot "programming"
app_signal TERM "SIGTERM during programming"
e2e_log "passed"
