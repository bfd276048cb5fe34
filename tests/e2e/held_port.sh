#!/usr/bin/env bash
# A port that another program holds open without taking a lock is passed
# over at once. COM34 (/dev/ttyUSB1) is a terminal that a terminal program
# holds: cooked, 38400 baud, echo on, its descriptor open, no lock file; the
# programmer is on COM33, which the search tries after COM34. "Читать" finds
# the programmer and reads the chip, and the held line got no byte and keeps
# its settings: had the search opened it, it would have written the identify
# byte there, left the line raw at 9600, and waited out a silent port's
# 3-4 s time-out.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_hold_in_sight "$@"
e2e_setup held_port
: "${ZARMEK_HELD_TERMINAL:?}"

chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
cp "$chip" "$E2E_ARTIFACTS/chip.bin"
e2e_start_emulator "$chip"

received="$E2E_WORK/held-line-received.bin"
"$ZARMEK_HELD_TERMINAL" "$received" > "$E2E_WORK/held.out" 2>> "$E2E_WORK/held.log" &
e2e_pids+=($!)
held_pty=""
deadline=$((SECONDS + 20))
until [[ $held_pty == /dev/pts/* ]]; do
  ((SECONDS < deadline)) || e2e_fail "the held terminal printed no path: $(cat "$E2E_WORK/held.log")"
  sleep 0.05
  held_pty=$(head -n 1 "$E2E_WORK/held.out" 2> /dev/null || true)
done
line_before=$(stty -g -F "$held_pty")
e2e_log "held terminal on $held_pty: $(stty -F "$held_pty" speed) baud, $(stty -a -F "$held_pty" | grep -o -- '-\?icanon') $(stty -a -F "$held_pty" | grep -o -- ' -\?echo ')"

e2e_start_app ttyUSB1="$held_pty" ttyUSB0="$EMULATOR_PTY"
e2e_open_programmer_dialog
started=$SECONDS
e2e_run_operation READ_BUTTON 0 30
e2e_log "the search and the read took about $((SECONDS - started)) s"
e2e_screenshot "read"
# "Программатор пойман", "Чтение завершено!", "Делов та!"
e2e_expect_log_lines 3 "a successful read past the held port"

[ ! -s "$received" ] || e2e_fail "the held line received $(wc -c < "$received") bytes: $(od -An -tx1 "$received" | head -n 2)"
[ "$(stty -g -F "$held_pty")" = "$line_before" ] ||
  e2e_fail "the held line's settings changed: $(stty -a -F "$held_pty" | head -n 1)"
e2e_log "the held line got no byte and kept its settings"

e2e_close "$DIALOG"
e2e_wait_window_gone '^ZARMEK$' 20 || e2e_fail "the dialog did not close"
e2e_choose_save_as
e2e_file_dialog '^Сохранение$' "$E2E_WORK/files/readback.bin"
e2e_wait_file "$E2E_WORK/files/readback.bin" 2048 || e2e_fail "the main window did not save the image"
e2e_expect_same_file "$E2E_WORK/files/readback.bin" "$E2E_ARTIFACTS/chip.bin" "the image read past the held port"
[ ! -s "$received" ] || e2e_fail "the held line received bytes after the read"
e2e_exit_app
e2e_log "passed"
