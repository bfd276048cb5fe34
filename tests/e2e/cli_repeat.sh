#!/usr/bin/env bash
# zarmek-cli program --repeat over three emulated chips, the answers coming
# through a pipe as the operator would type them: each chip is programmed
# and verified and gets its --log line, the emulator puts a fresh erased
# chip in (SIGUSR2) before each answer, and the end has a line per chip and
# the count. SIGTERM while it waits for an answer ends the batch in order
# with the chips done so far; an input at its end at once programs one
# chip, the answers all given in advance three; "-" as the image is wrong
# usage; --help tells of it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup_cli cli_repeat
files="$E2E_WORK/files"
report="$E2E_WORK/exit-report.txt"
prompt="Enter - следующая микросхема, q - закончить:"

head -c 2048 /dev/urandom > "$files/image.bin"
read -r image_crc image_sha < <(e2e_digests "$files/image.bin")
e2e_start_emulator "$E2E_WORK/chip.bin"
dev=ttyUSB0="$EMULATOR_PTY"

# answer_when_asked <times asked> <line> [new-chip]: waits for the prompt's
# <times>th line, puts a fresh chip in when asked to, then answers.
answer_when_asked() {
  local times=$1 line=$2 deadline=$((SECONDS + 60))
  until [ "$(grep -cxF "$prompt" "$CLI_ERR")" -ge "$times" ]; do
    kill -0 "$CLI_CHILD" 2> /dev/null || e2e_fail "zarmek-cli ended before asking $times times: $(cat "$CLI_ERR")"
    ((SECONDS < deadline)) || e2e_fail "zarmek-cli did not ask $times times within 60 s: $(cat "$CLI_ERR")"
    sleep 0.05
  done
  if [ "${3:-}" = new-chip ]; then kill -USR2 "$EMULATOR_PID"; fi
  printf '%s\n' "$line" >&"$answers"
}

# log_rows <file>: outcome, status and the chip's CRC32 of each logged chip.
log_rows() { tail -n +2 "$1" | cut -d, -f5,6,9; }

# ---- three chips
mkfifo "$E2E_WORK/answers"
# Held open for writing here, so that the pipe ends only when closed.
exec {answers}<> "$E2E_WORK/answers"
CLI_INPUT="$E2E_WORK/answers"
e2e_start_cli "$report" "$dev" -- --log batch.csv program --repeat image.bin
answer_when_asked 1 "" new-chip
answer_when_asked 2 "" new-chip
answer_when_asked 3 q
e2e_wait_cli 120
e2e_expect_code 0 "three chips"
e2e_expect_no_locks "three chips"
[ "$(head -n 1 "$files/batch.csv")" = "time,operation,port,file,outcome,status,image_crc32,image_sha1,chip_crc32,chip_sha1" ] ||
  e2e_fail "the log's header: $(head -n 1 "$files/batch.csv")"
[ "$(log_rows "$files/batch.csv")" = "$(printf 'ok,0,%s\n' "$image_crc" "$image_crc" "$image_crc")" ] ||
  e2e_fail "not three chips logged ok with the image's CRC32: $(cat "$files/batch.csv")"
[ "$(tail -n 4 "$CLI_OUT")" = "$(printf '%s\n' "Микросхема 1: ok, CRC32 $image_crc" "Микросхема 2: ok, CRC32 $image_crc" \
  "Микросхема 3: ok, CRC32 $image_crc" "Запрограммировано: 3 из 3")" ] || e2e_fail "the summary: $(cat "$CLI_OUT")"
[ "$(grep -cxF "$image_crc $image_sha chip" "$CLI_OUT")" = 3 ] || e2e_fail "not three chips' sums: $(cat "$CLI_OUT")"
for chip in 1 2 3; do
  grep -qx "Микросхема $chip" "$CLI_ERR" || e2e_fail "no heading for chip $chip: $(cat "$CLI_ERR")"
done
[ "$(grep -cx "Микросхема запрограммирована!" "$CLI_ERR")" = 3 ] || e2e_fail "not three chips programmed: $(cat "$CLI_ERR")"
e2e_emulator_chip "$EMULATOR_PID" "$E2E_WORK/chip.bin" "$E2E_WORK/third-chip.bin"
e2e_expect_same_file "$E2E_WORK/third-chip.bin" "$files/image.bin" "the third chip"
e2e_log "three chips programmed, logged and summed up"

# ---- SIGTERM while it waits for the next chip's answer
e2e_start_cli "$report" "$dev" -- --log batch.csv program --repeat image.bin
asked_deadline=$((SECONDS + 60))
until grep -qxF "$prompt" "$CLI_ERR"; do
  kill -0 "$CLI_CHILD" 2> /dev/null || e2e_fail "zarmek-cli ended before asking: $(cat "$CLI_ERR")"
  ((SECONDS < asked_deadline)) || e2e_fail "zarmek-cli did not ask within 60 s: $(cat "$CLI_ERR")"
  sleep 0.05
done
kill -TERM "$CLI_CHILD"
e2e_wait_cli 20
grep -qx "exited 143" "$report" || e2e_fail "SIGTERM at the prompt: $(tail -n 1 "$report"), not exited 143"
e2e_expect_code 143 "SIGTERM at the prompt"
e2e_expect_no_locks "SIGTERM at the prompt"
[ "$(tail -n 2 "$CLI_OUT")" = "$(printf '%s\n' "Микросхема 1: ok, CRC32 $image_crc" "Запрограммировано: 1 из 1")" ] ||
  e2e_fail "the summary after SIGTERM: $(cat "$CLI_OUT")"
[ "$(log_rows "$files/batch.csv" | wc -l)" = 4 ] || e2e_fail "SIGTERM at the prompt logged: $(cat "$files/batch.csv")"
exec {answers}>&-
CLI_INPUT=""

# ---- no answers at all: the one chip the command itself asked for; all
# the answers given in advance (a pipe's are not dropped as typed-ahead
# keys are): three chips
e2e_cli "$dev" -- program --repeat image.bin < /dev/null
e2e_expect_code 0 "an input at its end at once"
[ "$(tail -n 1 "$CLI_OUT")" = "Запрограммировано: 1 из 1" ] || e2e_fail "an input at its end at once: $(cat "$CLI_OUT")"
e2e_cli "$dev" -- program --repeat image.bin < <(printf '\n\nq\n')
e2e_expect_code 0 "the answers in advance"
[ "$(tail -n 1 "$CLI_OUT")" = "Запрограммировано: 3 из 3" ] || e2e_fail "the answers in advance: $(cat "$CLI_OUT")"

# ---- the standard input is for the answers
e2e_cli "$dev" -- program --repeat - < "$files/image.bin"
e2e_expect_code 64 "program --repeat -"
e2e_cli -- --help
grep -qF "program --repeat FILE" "$CLI_OUT" && grep -qF "$prompt" "$CLI_OUT" ||
  e2e_fail "--help does not tell of program --repeat: $(cat "$CLI_OUT")"
e2e_log "passed"
