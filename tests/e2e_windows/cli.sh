#!/usr/bin/env bash
# zarmek-cli.exe, the console program, under Wine against the emulator on
# COM33: find prints the port's name and device path (COM33 \\.\COM33)
# and ends with 0; read writes the chip's 2048 bytes into the file (a
# Cyrillic name) and its CRC32 and SHA-1 on the standard output, and with
# `read -` the bytes unchanged on the standard output; compare with a file that differs (by
# name, and on the standard input) ends with 1; program --repeat answered
# through a pipe programs chip after chip; with no programmer on any
# port, find ends with 2 and says so; the help names Windows' device
# paths; Ctrl+C ends a wait for the standard input. No window, no display.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup_cli windows_cli

files="$E2E_WORK/files"
chip="$E2E_WORK/chip.bin"
{ printf '\n\r\n\x1a\n'; head -c 2043 /dev/urandom; } > "$chip"
cp "$chip" "$E2E_ARTIFACTS/chip.bin"
e2e_start_emulator "$chip"
dev=rfcomm0="$EMULATOR_PTY"

# The name and the device path, as on Linux ("COM33 /dev/ttyUSB0").
e2e_windows_cli "$dev" -- find
e2e_expect_code 0 "find"
[ "$(cat "$CLI_OUT")" = 'COM33 \\.\COM33' ] || e2e_fail "find printed '$(cat "$CLI_OUT")', not COM33 \\\\.\\COM33"
for port in COM33 '\\.\COM33'; do
  e2e_windows_cli "$dev" -- --port "$port" find
  e2e_expect_code 0 "find --port $port"
  [ "$(cat "$CLI_OUT")" = 'COM33 \\.\COM33' ] || e2e_fail "find --port $port printed '$(cat "$CLI_OUT")'"
done

# A Cyrillic name, which main's argv (ANSI code page 1252) would lose.
e2e_windows_cli "$dev" -- read чип.bin
e2e_expect_code 0 "read"
e2e_expect_same_file "$files/чип.bin" "$E2E_ARTIFACTS/chip.bin" "the image read"
mv "$files/чип.bin" "$files/readback.bin"
[ "$(cat "$CLI_OUT")" = "$(e2e_digests "$E2E_ARTIFACTS/chip.bin")" ] ||
  e2e_fail "read printed '$(cat "$CLI_OUT")', not the chip's CRC32 and SHA-1 '$(e2e_digests "$E2E_ARTIFACTS/chip.bin")'"
grep -qx "Чтение завершено!" "$CLI_ERR" || e2e_fail "the read's step log: $(cat "$CLI_ERR")"
# The standard output carries the bytes as they are (no CR before an LF),
# the sums then on the standard error. The chip holds LF, CR and ^Z bytes.
e2e_windows_cli "$dev" -- read -
e2e_expect_code 0 "read to the standard output"
e2e_expect_same_file "$CLI_OUT" "$E2E_ARTIFACTS/chip.bin" "the image on the standard output"
grep -qx "zarmek-cli: $(e2e_digests "$E2E_ARTIFACTS/chip.bin")" "$CLI_ERR" ||
  e2e_fail "with the image on the standard output the sums go to the standard error: $(cat "$CLI_ERR")"

# The same image but for its last byte.
cp "$files/readback.bin" "$files/other.bin"
last=$(od -An -tu1 -j 2047 "$files/other.bin" | tr -d ' ')
printf "\\x$(printf %02x $((last ^ 0xff)))" | dd of="$files/other.bin" bs=1 seek=2047 conv=notrunc status=none
# The chip's sums, then the file's.
compare_sums="$(e2e_digests "$E2E_ARTIFACTS/chip.bin") chip"$'\n'"$(e2e_digests "$files/other.bin") file"
e2e_windows_cli "$dev" -- compare other.bin
e2e_expect_code 1 "compare with an image that differs in its last byte"
grep -qx "Данные НЕ совпадают" "$CLI_ERR" || e2e_fail "compare different: $(cat "$CLI_ERR")"
[ "$(cat "$CLI_OUT")" = "$compare_sums" ] || e2e_fail "compare printed '$(cat "$CLI_OUT")', not the chip's and the file's sums"
# The same through the standard input: read as bytes, it is the whole image.
e2e_windows_cli "$dev" -- compare - < "$files/other.bin"
e2e_expect_code 1 "compare with an image that differs in its last byte"
grep -qx "Данные НЕ совпадают" "$CLI_ERR" || e2e_fail "compare different: $(cat "$CLI_ERR")"
[ "$(cat "$CLI_OUT")" = "$compare_sums" ] || e2e_fail "compare printed '$(cat "$CLI_OUT")', not the chip's and the file's sums"

# Chip after chip, the answers from a pipe (CR LF ends, as a Windows
# program may write them): three runs with the chip's own image, a log
# line each, the lines of the chips and the count.
e2e_windows_cli "$dev" -- --log batch.csv program --repeat readback.bin < <(printf '\r\n\nq\r\n')
e2e_expect_code 0 "program --repeat over three chips"
chip_crc=$(e2e_crc32 "$E2E_ARTIFACTS/chip.bin")
[ "$(tail -n +2 "$files/batch.csv" | cut -d, -f5,6,9)" = "$(printf 'ok,0,%s\n' "$chip_crc" "$chip_crc" "$chip_crc")" ] ||
  e2e_fail "program --repeat logged: $(cat "$files/batch.csv")"
[ "$(tail -n 4 "$CLI_OUT")" = "$(printf '%s\n' "Микросхема 1: ok, CRC32 $chip_crc" "Микросхема 2: ok, CRC32 $chip_crc" \
  "Микросхема 3: ok, CRC32 $chip_crc" "Запрограммировано: 3 из 3")" ] || e2e_fail "program --repeat printed $(cat "$CLI_OUT")"

# The help names the ports as Windows does.
e2e_windows_cli -- --help
e2e_expect_code 0 "--help"
grep -qF '(\\.\COM33)' "$CLI_OUT" || e2e_fail "the help names no Windows device path: $(cat "$CLI_OUT")"
# and what ends a Windows program, not POSIX signals and lock files.
for words in '130  ended by Ctrl+C or Ctrl+Break' '129  ended by closing the console window' \
  '143  ended by logging off or shutting down' 'standard error is a console'; do
  grep -qF "$words" "$CLI_OUT" || e2e_fail "the help does not say '$words': $(cat "$CLI_OUT")"
done
! grep -E 'SIG[A-Z]|lock file|/dev/|terminal' "$CLI_OUT" || e2e_fail "the help names notions Windows has not"

# Told to end while it waits for an image on the standard input, from a
# writer that keeps the pipe open and says nothing: Wine hands a SIGINT to
# the process's console handlers as Ctrl+C, which ends the wait; the
# program ends with 130 and says so in Windows' words. The signal goes once
# the program's own handler is in (Wine's trace of the call, the handler's
# address in the executable's image at 0x140000000); before that, Ctrl+C
# would end it as any console program.
silent="$E2E_WORK/silent"
mkfifo "$silent"
exec {silent_writer}<> "$silent"
(exec {silent_writer}>&- && cd "$E2E_WORK/files" && exec env ZARMEK_WINE_DISPLAY=none WINEDEBUG=trace+console \
  ZARMEK_WINE_PREFIX="$(dirname "$ZARMEK_CLI")/wine-prefix" LC_ALL=C.UTF-8 \
  "$ZARMEK_WINE_RUN" "$ZARMEK_CLI" compare - < "$silent" > "$CLI_OUT" 2> "$CLI_ERR") &
runner=$!
deadline=$((SECONDS + 60))
until grep -q 'SetConsoleCtrlHandler (0000000140[0-9A-Fa-f]*,1)' "$CLI_ERR"; do
  kill -0 "$runner" 2> /dev/null || e2e_fail "compare - ended before it was told to: $(cat "$CLI_ERR")"
  ((SECONDS < deadline)) || e2e_fail "compare - set no console handler of its own in 60 s"
  sleep 0.05
done
program=""
for child in $(e2e_descendants "$runner"); do
  if [[ "$(tr '\0' ' ' < "/proc/$child/cmdline" 2> /dev/null)" == "$ZARMEK_CLI compare - "* ]]; then program=$child; fi
done
[ -n "$program" ] || e2e_fail "no Wine process runs $ZARMEK_CLI"
kill -INT "$program"
deadline=$((SECONDS + 30))
while kill -0 "$program" 2> /dev/null && ((SECONDS < deadline)); do sleep 0.05; done
outlasted=no
kill -0 "$program" 2> /dev/null && outlasted=yes
# The writer's end, which ends a wait that outlasted Ctrl+C.
exec {silent_writer}>&-
CLI_CODE=0
wait "$runner" || CLI_CODE=$?
[ "$outlasted" = no ] || e2e_fail "the wait for the standard input outlasted Ctrl+C by 30 s: $(grep '^zarmek-cli' "$CLI_ERR")"
# The program's own lines, without Wine's.
said=$(grep '^zarmek-cli' "$CLI_ERR" || true)
e2e_log "zarmek-cli.exe compare - from a silent pipe, Ctrl+C -> $CLI_CODE: $said"
e2e_expect_code 130 "Ctrl+C while compare - waits on a silent pipe"
[ "$said" = "zarmek-cli: остановлено: Ctrl+C" ] || e2e_fail "Ctrl+C during the wait said '$said'"

# No device behind COM33: every name from COM255 down fails at once.
e2e_windows_cli -- find
e2e_expect_code 2 "find with no programmer"
[ ! -s "$CLI_OUT" ] || e2e_fail "find with nothing found printed '$(cat "$CLI_OUT")'"
grep -qx "Программатор не найден" "$CLI_ERR" || e2e_fail "find with no programmer: $(cat "$CLI_ERR")"
e2e_log "passed"
