#!/usr/bin/env bash
# zarmek-cli when things go wrong: a chip that reads unstable writes no file
# (status 1); no programmer at all, a silent one, one that answers two
# bytes at once, and a port a lock file holds (named) give status 2; a run
# where no lock file can be made goes on and says so; a port another program holds is passed over without
# a byte or a change of its line; files that cannot be taken (66) or
# written (74) are refused before the port is touched, and a write that
# fails leaves what the file held; wrong usage gives 64. A search that finds
# nothing says why for each port, as the programmer dialog does.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_hold_in_sight "$@"
e2e_setup_cli cli_faults
: "${ZARMEK_HELD_TERMINAL:?}"
files="$E2E_WORK/files"

# ---- an unstable chip: no file, and the old one stays
e2e_start_emulator "$E2E_WORK/unstable-chip.bin" --copies-differ-at 2047
unstable=ttyUSB0="$EMULATOR_PTY"
e2e_cli "$unstable" -- read new.bin
e2e_expect_code 1 "read of an unstable chip"
grep -qx "Микросхема памяти испорчена" "$CLI_ERR" || e2e_fail "read of an unstable chip: $(cat "$CLI_ERR")"
[ -z "$(ls -A "$files")" ] || e2e_fail "an unstable read left files: $(ls -A "$files")"
[ ! -s "$CLI_OUT" ] || e2e_fail "an unstable read printed sums: $(cat "$CLI_OUT")"
echo "kept" > "$files/kept.bin"
e2e_cli "$unstable" -- --json read kept.bin
e2e_expect_code 1 "read of an unstable chip over a file"
e2e_expect_json unstable 1 "read --json of an unstable chip"
grep -qF '"chip":null,"differences":null' "$CLI_OUT" || e2e_fail "an unstable chip has no sums: $(cat "$CLI_OUT")"
[ "$(cat "$files/kept.bin")" = "kept" ] || e2e_fail "an unstable read changed the file it was to replace"
[ "$(ls -A "$files")" = "kept.bin" ] || e2e_fail "an unstable read left files: $(ls -A "$files")"

# ---- no programmer: no port at all, then a silent device on COM33
started=$SECONDS
e2e_cli -- --json blank
e2e_expect_code 2 "no port at all"
e2e_expect_json not-found 2 "blank --json with no port at all"
[ "$(cat "$CLI_ERR")" = "$(printf '%s\n' "Программатор не найден" "Последовательных портов нет")" ] ||
  e2e_fail "no port at all: $(cat "$CLI_ERR")"
e2e_start_emulator "$E2E_WORK/silent-chip.bin" --silent-after 0
started=$SECONDS
e2e_cli ttyUSB0="$EMULATOR_PTY" -- read silent.bin
e2e_expect_code 2 "a silent device"
e2e_log "the silent device's time-out took about $((SECONDS - started)) s"
grep -qx "COM33 (/dev/ttyUSB0): не отвечает" "$CLI_ERR" || e2e_fail "a silent device, why: $(cat "$CLI_ERR")"
[ ! -e "$files/silent.bin" ] || e2e_fail "a silent device left an output file"

# ---- a device that answers the identify with two bytes at once answers,
# though out of step with the protocol: said as such, not as silence (status 2
# all the same, as for any search that finds no programmer)
e2e_start_emulator "$E2E_WORK/doubling-chip.bin" --two-bytes
e2e_cli ttyUSB0="$EMULATOR_PTY" -- --json blank
e2e_expect_code 2 "a device that answers two bytes"
e2e_expect_json not-found 2 "blank --json, a device that answers two bytes"
grep -qx "COM33 (/dev/ttyUSB0): отвечает не по протоколу" "$CLI_ERR" ||
  e2e_fail "a device that answers two bytes, why: $(cat "$CLI_ERR")"

# ---- a lock file that names no process, and one of a process that runs
# (the shell that starts zarmek-cli), hold the port (status 2); the reason
# names the file, to be looked at or removed
lock=/run/lock/LCK..ttyUSB0
for planted in ": > $lock" "printf '%10d\n' \$\$ > $lock"; do
  CLI_FIRST=$planted e2e_cli ttyUSB0="$EMULATOR_PTY" -- --json blank
  e2e_expect_code 2 "a port held by a lock file ($planted)"
  e2e_expect_json not-found 2 "blank --json, a lock file ($planted)"
  grep -qxE "COM33 \(/dev/ttyUSB0\): заблокирован файлом блокировки (без номера процесса|программы sh \(PID [0-9]+\)) \($lock\)" "$CLI_ERR" ||
    e2e_fail "a lock file ($planted), why: $(cat "$CLI_ERR")"
done
e2e_start_emulator "$E2E_WORK/quiet-chip.bin" --silent-after 1
e2e_cli ttyUSB0="$EMULATOR_PTY" -- compare --json kept.bin
e2e_expect_code 66 "compare with a file that is no image"
e2e_expect_json input 66 "compare --json with a file that is no image"
e2e_bytes 2048 255 > "$files/erased.bin"
e2e_cli ttyUSB0="$EMULATOR_PTY" -- compare --json erased.bin
e2e_expect_code 2 "a device that stops answering in the dump"
e2e_expect_json silent 2 "compare --json, a device that stops answering in the dump"
[ "$(tail -n 1 "$CLI_ERR")" = "Программатор не отвечает" ] || e2e_fail "a device that stops answering: $(cat "$CLI_ERR")"
e2e_expect_no_locks "after a device that stopped answering"

# ---- a programmer that refuses a byte of an erased chip
e2e_start_emulator "$E2E_WORK/refusing-chip.bin" --refuse-program-answer 5
e2e_cli ttyUSB0="$EMULATOR_PTY" -- program --json erased.bin
e2e_expect_code 1 "a programmer that refuses a byte"
e2e_expect_json refused 1 "program --json, a refused byte"
[ "$(tail -n 1 "$CLI_ERR")" = "Ошибка программирования" ] || e2e_fail "a refused byte: $(cat "$CLI_ERR")"

# ---- a held port is passed over: COM34 is held, the programmer is on COM33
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
e2e_cli ttyUSB1="$held_pty" ttyUSB0="$EMULATOR_PTY" -- read past-held.bin
e2e_expect_code 0 "a read past a held port"
e2e_expect_same_file "$files/past-held.bin" "$E2E_ARTIFACTS/chip.bin" "the image read past the held port"
e2e_cli ttyUSB1="$held_pty" ttyUSB0="$EMULATOR_PTY" -- --port COM34 blank
e2e_expect_code 2 "--port naming a held port"
grep -q "^COM34 (/dev/ttyUSB1): занят программой " "$CLI_ERR" || e2e_fail "a held port, why: $(cat "$CLI_ERR")"
[ ! -s "$received" ] || e2e_fail "the held line received $(wc -c < "$received") bytes"
[ "$(stty -g -F "$held_pty")" = "$line_before" ] || e2e_fail "the held line's settings changed"
dev=ttyUSB0="$EMULATOR_PTY"

# ---- no lock file can be made (the lock folder read-only): the run goes
# on, and says so before the handshake, with what still protects the port
CLI_FIRST="mount -t tmpfs -o ro,size=16k zarmek-lock-read-only /run/lock" e2e_cli "$dev" -- find
e2e_expect_code 0 "a search without a lock file"
grep -qxE "COM33 \(/dev/ttyUSB0\): открыт без своего файла блокировки \(/run/lock/LCK..ttyUSB0 не создать\); (.*; )?от других программ порт защищают только flock и флаг исключительного доступа" "$CLI_NOTICES" ||
  e2e_fail "a run without a lock file, the notice: $(cat "$CLI_NOTICES")"
[ ! -s "$CLI_LOCKS" ] || e2e_fail "a lock file where none could be made: $(cat "$CLI_LOCKS")"

# ---- input files: missing, empty, short, long (taken with --first-2048), a FIFO
: > "$files/empty.bin"
head -c 2047 /dev/urandom > "$files/short.bin"
{ cat "$files/past-held.bin"; head -c 10 /dev/zero; } > "$files/long.bin"
mkfifo "$files/fifo.bin"
for input in missing.bin empty.bin short.bin long.bin fifo.bin; do
  e2e_cli "$dev" -- compare "$input"
  e2e_expect_code 66 "compare with $input"
  grep -q "^zarmek-cli: $input: " "$CLI_ERR" || e2e_fail "compare with $input gave no reason: $(cat "$CLI_ERR")"
  ! grep -q "Программатор" "$CLI_ERR" || e2e_fail "compare with $input went to the device"
done
grep -q "Он пустой" <(e2e_cli "$dev" -- program empty.bin; cat "$CLI_ERR") || e2e_fail "an empty file's reason"
e2e_cli "$dev" -- compare --first-2048 long.bin
e2e_expect_code 0 "compare with the first 2048 bytes of a longer file"

# ---- output files: through a regular file, a device, a full file system
e2e_cli "$dev" -- read past-held.bin/readback.bin
e2e_expect_code 74 "read into a path through a regular file"
! grep -q "Программатор" "$CLI_ERR" || e2e_fail "an output that cannot be written went to the device"
e2e_cli "$dev" -- --json read /dev/full
e2e_expect_code 74 "read into /dev/full"
e2e_expect_json output 74 "read --json into /dev/full"
# A file system with room for the old file and a temporary file's name, not its bytes.
(cd "$files" && "$E2E_NAMESPACE" "$dev" -- sh -c '
  mount -t tmpfs -o size=8k zarmek-full "$PWD" && cd "$PWD" || exit 125
  printf old > old.bin
  head -c 65536 /dev/zero > filler 2> /dev/null
  "$0" read old.bin; code=$?
  echo "code $code"; echo "old.bin: $(cat old.bin)"; echo "files: $(ls -A | tr "\n" " ")"
' "$ZARMEK_CLI") > "$E2E_WORK/full.txt" 2>&1 || true
cat "$E2E_WORK/full.txt"
grep -qx "code 74" "$E2E_WORK/full.txt" || e2e_fail "a read onto a full file system: $(cat "$E2E_WORK/full.txt")"
grep -qx "old.bin: old" "$E2E_WORK/full.txt" || e2e_fail "a failed write lost what the file held"
grep -qx "files: filler old.bin " "$E2E_WORK/full.txt" || e2e_fail "a failed write left files behind"

# ---- usage
for words in "" "read" "read a b" "frobnicate" "--port COM0 blank" "--port ttyUSB0 blank" "--first-2048 read x" "--bogus blank"; do
  # shellcheck disable=SC2086
  e2e_cli "$dev" -- $words
  e2e_expect_code 64 "zarmek-cli $words"
done
e2e_cli -- --help
e2e_expect_code 0 "--help"
grep -q '^  74 ' "$CLI_OUT" || e2e_fail "--help does not give the exit statuses"
e2e_cli -- --version
[ "$(cat "$CLI_OUT")" = "zarmek-cli ${ZARMEK_VERSION:?}" ] || e2e_fail "--version printed $(cat "$CLI_OUT")"
e2e_log "passed"
