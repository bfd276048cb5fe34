#!/usr/bin/env bash
# zarmek-cli told to end: SIGINT (Ctrl-C), SIGTERM and SIGHUP during a read,
# SIGTERM during a programming run and SIGHUP during the search on a silent
# port end it in
# order (and SIGHUP, when it was started with it ignored, ends nothing): it exits (is not killed) with 128 plus the signal's number, the
# port's line is as it was found, no lock file is left, and no output file:
# the file named keeps what it held; the last line names the signal by its
# number.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup_cli cli_signals
files="$E2E_WORK/files"
report="$E2E_WORK/exit-report.txt"

# signal_run <signal> <status> <what> <step> [NAME=PTY]... -- [argument...]:
# starts zarmek-cli, sends it the signal once its step log has the line
# <step> (or, with an empty one, once it holds the port open), and checks
# its end.
signal_run() {
  local signal=$1 status=$2 what=$3 step=$4
  shift 4
  local line_before deadline=$((SECONDS + 30))
  line_before=$(stty -g -F "$EMULATOR_PTY")
  e2e_start_cli "$report" "$@"
  until if [ -n "$step" ]; then grep -qxF "$step" "$CLI_ERR"; else
    ls -l "/proc/$CLI_CHILD/fd" 2> /dev/null | grep -qE -- "-> ($EMULATOR_PTY|/dev/ttyUSB0)\$"; fi; do
    kill -0 "$CLI_CHILD" 2> /dev/null || e2e_fail "$what: zarmek-cli ended before the signal: $(cat "$CLI_ERR")"
    ((SECONDS < deadline)) || e2e_fail "$what: zarmek-cli did not come to '${step:-the port}' within 30 s: $(cat "$CLI_ERR")"
    sleep 0.05
  done
  kill -0 "$CLI_CHILD" 2> /dev/null || e2e_fail "$what: zarmek-cli ended before the signal: $(cat "$CLI_ERR")"
  kill "-$signal" "$CLI_CHILD"
  e2e_wait_cli 20
  grep -qx "exited $status" "$report" || e2e_fail "$what: $(tail -n 1 "$report"), not exited $status"
  e2e_expect_code "$status" "$what"
  [ "$(tail -n 1 "$CLI_ERR")" = "zarmek-cli: остановлено по сигналу $((status - 128))" ] ||
    e2e_fail "$what: the last line said '$(tail -n 1 "$CLI_ERR")', not the signal's number"
  [ "$(stty -g -F "$EMULATOR_PTY")" = "$line_before" ] ||
    e2e_fail "$what: the line was left as $(stty -F "$EMULATOR_PTY" speed) baud: $(stty -g -F "$EMULATOR_PTY")"
  e2e_expect_no_locks "$what"
  e2e_log "$what: exited $status, the line as found, no lock file"
}

# The emulator paced at 9600 baud: a dump takes some 9 s, a programming run 4.
chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
cp "$chip" "$E2E_ARTIFACTS/chip.bin"
e2e_start_emulator "$chip" --wire-delay-us 1042
dev=ttyUSB0="$EMULATOR_PTY"
found="Программатор пойман"

echo "old contents" > "$files/kept.bin"
signal_run INT 130 "SIGINT during a read into a new file" "$found" "$dev" -- read new.bin
[ -z "$(ls -A "$files" | grep -v '^kept.bin$')" ] || e2e_fail "the interrupted read left files: $(ls -A "$files")"
signal_run INT 130 "SIGINT during a read over a file" "$found" "$dev" -- read kept.bin
[ "$(cat "$files/kept.bin")" = "old contents" ] || e2e_fail "the interrupted read changed the file it was to replace"
[ "$(ls -A "$files")" = "kept.bin" ] || e2e_fail "the interrupted read left files: $(ls -A "$files")"
[ ! -s "$CLI_OUT" ] || e2e_fail "the interrupted read printed sums: $(cat "$CLI_OUT")"
signal_run TERM 143 "SIGTERM during a read" "$found" "$dev" -- --json read kept.bin
e2e_expect_json signal 143 "read --json ended by SIGTERM"
signal_run HUP 129 "SIGHUP during a read" "$found" "$dev" -- read kept.bin
[ "$(cat "$files/kept.bin")" = "old contents" ] || e2e_fail "a read ended by a signal changed the file"
[ "$(ls -A "$files")" = "kept.bin" ] || e2e_fail "a read ended by a signal left files: $(ls -A "$files")"

# Started with SIGHUP ignored (nohup), zarmek-cli keeps it ignored: a
# hang-up during the read ends nothing, and the read saves the chip.
trap '' HUP
e2e_start_cli "$report" "$dev" -- read hup-ignored.bin
trap - HUP
hup_deadline=$((SECONDS + 30))
until grep -qxF "$found" "$CLI_ERR"; do
  ((SECONDS < hup_deadline)) || e2e_fail "zarmek-cli with SIGHUP ignored did not find the programmer in 30 s"
  kill -0 "$CLI_CHILD" 2> /dev/null || e2e_fail "zarmek-cli with SIGHUP ignored ended early: $(cat "$CLI_ERR")"
  sleep 0.05
done
kill -HUP "$CLI_CHILD"
e2e_wait_cli 60
e2e_expect_code 0 "a read started with SIGHUP ignored, sent SIGHUP"
cmp -s "$files/hup-ignored.bin" "$chip" || e2e_fail "the read started with SIGHUP ignored did not save the chip"
rm "$files/hup-ignored.bin"
e2e_log "started with SIGHUP ignored: a hang-up during the read ended nothing"

# The programmer answers again after the interrupted exchange.
e2e_cli "$dev" -- compare "$E2E_ARTIFACTS/chip.bin"
e2e_expect_code 0 "a compare after the interrupted reads"

e2e_bytes 2048 0 > "$files/zeros.bin"
signal_run TERM 143 "SIGTERM during programming" "Микросхема готова к программированию" "$dev" -- program zeros.bin

# The search waits out a silent port's time-out: SIGHUP ends it at once.
e2e_start_emulator "$E2E_WORK/silent-chip.bin" --silent-after 0
signal_run HUP 129 "SIGHUP during the search on a silent port" "" ttyUSB0="$EMULATOR_PTY" -- blank
e2e_log "passed"
