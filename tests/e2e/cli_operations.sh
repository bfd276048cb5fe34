#!/usr/bin/env bash
# zarmek-cli against the programmer emulator on COM33 (/dev/ttyUSB0): read
# gives the chip with its CRC32 and SHA-1; compare equal and different;
# blank on a written and an erased chip; program an erased chip, which then
# holds the file; program over a chip that would need erasing, which stays
# as it was, with status 1; --port in both spellings and find; "-" for the
# standard streams; an Intel HEX image, a bad record, --offset of a larger
# image; the step log in plain lines, with no escape or carriage
# return, when standard error is a pipe or a file; a closed pipe on the
# standard output ends it in order. No window, no display.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup_cli cli_operations

files="$E2E_WORK/files"
chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
cp "$chip" "$E2E_ARTIFACTS/chip.bin"
e2e_start_emulator "$chip"
dev=ttyUSB0="$EMULATOR_PTY"

# ---- read
e2e_cli "$dev" -- read readback.bin
e2e_expect_code 0 "read"
e2e_expect_same_file "$files/readback.bin" "$E2E_ARTIFACTS/chip.bin" "the image read"
[ "$(cat "$CLI_OUT")" = "$(e2e_digests "$E2E_ARTIFACTS/chip.bin")" ] ||
  e2e_fail "read printed '$(cat "$CLI_OUT")', not the chip's CRC32 and SHA-1 '$(e2e_digests "$E2E_ARTIFACTS/chip.bin")'"
[ "$(cat "$CLI_ERR")" = "$(printf '%s\n' "Программатор пойман" "Чтение завершено!" "Делов та!")" ] ||
  e2e_fail "the read's step log: $(cat "$CLI_ERR")"
e2e_expect_notices "read"
[ -z "$(ls -A "$files" | grep -v '^readback.bin$')" ] || e2e_fail "read left more files: $(ls -A "$files")"

# An existing file is replaced with exactly the 2048 bytes; "-" is the standard output.
head -c 5000 /dev/zero > "$files/old.bin"
e2e_cli "$dev" -- read old.bin
e2e_expect_code 0 "read over a longer file"
e2e_expect_same_file "$files/old.bin" "$E2E_ARTIFACTS/chip.bin" "the image read over a longer file"
e2e_cli "$dev" -- read -
e2e_expect_code 0 "read to the standard output"
e2e_expect_same_file "$CLI_OUT" "$E2E_ARTIFACTS/chip.bin" "the image on the standard output"
grep -qx "zarmek-cli: $(e2e_digests "$E2E_ARTIFACTS/chip.bin")" "$CLI_ERR" ||
  e2e_fail "with the image on the standard output the sums go to the standard error: $(cat "$CLI_ERR")"

# A pipe whose reader is gone (it ends before the read does): the write
# fails and zarmek-cli still ends in order, killed by no SIGPIPE.
line_before=$(stty -g -F "$EMULATOR_PTY")
(cd "$files" && "$E2E_NAMESPACE" "$dev" -- sh -c \
  '"$0" read -; echo "status $?" >&2; ls -A /run/lock >&2' "$ZARMEK_CLI" | true) 2> "$E2E_WORK/broken-pipe.txt"
# The status is the last line: a lock file left would follow it.
[ "$(tail -n 1 "$E2E_WORK/broken-pipe.txt")" = "status 74" ] ||
  e2e_fail "read into a closed pipe (status 74, then no lock file): $(cat "$E2E_WORK/broken-pipe.txt")"
[ "$(stty -g -F "$EMULATOR_PTY")" = "$line_before" ] || e2e_fail "read into a closed pipe left the line changed"

# ---- the step log in a pipe: plain lines
(cd "$files" && "$E2E_NAMESPACE" "$dev" -- "$ZARMEK_CLI" compare readback.bin 2>&1 | cat > "$E2E_WORK/piped.txt")
if LC_ALL=C grep -q $'[\r\033]' "$E2E_WORK/piped.txt"; then
  e2e_fail "the output in a pipe holds escapes or carriage returns: $(od -c "$E2E_WORK/piped.txt" | head)"
fi
grep -qx "Полное совпадение!" "$E2E_WORK/piped.txt" || e2e_fail "the piped compare: $(cat "$E2E_WORK/piped.txt")"

# ---- compare, equal and different, the file from the standard input too
e2e_cli "$dev" -- compare readback.bin
e2e_expect_code 0 "compare with the chip's own image"
grep -qx "Полное совпадение!" "$CLI_ERR" || e2e_fail "compare equal: $(cat "$CLI_ERR")"
chip_sums=$(e2e_digests "$E2E_ARTIFACTS/chip.bin")
[ "$(cat "$CLI_OUT")" = "$chip_sums chip"$'\n'"$chip_sums file" ] || e2e_fail "compare printed $(cat "$CLI_OUT")"
e2e_cli "$dev" -- --json compare readback.bin
e2e_expect_code 0 "compare --json with the chip's own image"
e2e_expect_json ok 0 "compare --json equal"
sums_json() { read -r crc sha < <(e2e_digests "$1"); echo "{\"crc32\":\"$crc\",\"sha1\":\"$sha\"}"; }
grep -qF "\"image\":$(sums_json "$E2E_ARTIFACTS/chip.bin"),\"chip\":$(sums_json "$E2E_ARTIFACTS/chip.bin"),\"differences\":{\"judgement\":\"equal\",\"count\":0,\"bytes\":[]}" "$CLI_OUT" ||
  e2e_fail "compare --json equal: $(cat "$CLI_OUT")"
cp "$files/readback.bin" "$files/other.bin"
printf '\x5a' | dd of="$files/other.bin" bs=1 seek=2047 conv=notrunc status=none
cmp -s "$files/other.bin" "$files/readback.bin" && printf '\xa5' | dd of="$files/other.bin" bs=1 seek=2047 conv=notrunc status=none
e2e_cli "$dev" -- compare - < "$files/other.bin"
e2e_expect_code 1 "compare with an image that differs in its last byte"
grep -qx "Данные НЕ совпадают" "$CLI_ERR" || e2e_fail "compare different: $(cat "$CLI_ERR")"
# Where: the one byte, after the outcome's line.
grep -A 2 -x "Данные НЕ совпадают" "$CLI_ERR" | sed -n '2p' | grep -qx "Несовпадающих байтов: 1" ||
  e2e_fail "compare different, the count: $(cat "$CLI_ERR")"
grep -q "^Адрес 07FF: буфер [0-9A-F][0-9A-F], микросхема [0-9A-F][0-9A-F], биты [01]\{8\}$" "$CLI_ERR" ||
  e2e_fail "compare different, the address: $(cat "$CLI_ERR")"
[ "$(cat "$CLI_OUT")" = "$chip_sums chip"$'\n'"$(e2e_digests "$files/other.bin") file" ] ||
  e2e_fail "compare printed $(cat "$CLI_OUT"), not the chip's sums and the file's"
e2e_cli "$dev" -- compare --json other.bin
e2e_expect_code 1 "compare --json with an image that differs in its last byte"
e2e_expect_json differs 1 "compare --json different"
grep -qF "\"file\":\"other.bin\"" "$CLI_OUT" || e2e_fail "compare --json names no file: $(cat "$CLI_OUT")"
grep -q "\"differences\":{\"judgement\":\"equal\",\"count\":1,\"bytes\":\[{\"address\":2047,\"image\":[0-9]*,\"chip\":[0-9]*,\"bits\":[0-9]*}\]}" "$CLI_OUT" ||
  e2e_fail "compare --json different, the difference: $(cat "$CLI_OUT")"
grep -qF "\"port\":\"COM33\",\"device\":\"/dev/ttyUSB0\"" "$CLI_OUT" || e2e_fail "compare --json, the port: $(cat "$CLI_OUT")"

# ---- blank on a written chip
e2e_cli "$dev" -- blank
e2e_expect_code 1 "blank on a written chip"
grep -qx "Микросхема НЕ стерта" "$CLI_ERR" || e2e_fail "blank on a written chip: $(cat "$CLI_ERR")"

# ---- program over a chip that needs erasing: refused, chip unchanged
e2e_cli "$dev" -- program - < <(head -c 2048 /dev/urandom | tee "$E2E_WORK/new-image.bin")
e2e_expect_code 1 "program over a written chip"
grep -A 1 -x "Требуется стереть микросхему памяти" "$CLI_ERR" | tail -n 1 | grep -qx "Байтов, требующих стирания: [1-9][0-9]*" ||
  e2e_fail "program over a written chip: $(cat "$CLI_ERR")"
[ "$(cat "$CLI_OUT")" = "$chip_sums chip"$'\n'"$(e2e_digests "$E2E_WORK/new-image.bin") file" ] ||
  e2e_fail "program over a written chip printed $(cat "$CLI_OUT"), not the chip's sums and the file's"
e2e_cli "$dev" -- --json program - < "$E2E_WORK/new-image.bin"
e2e_expect_code 1 "program --json over a written chip"
e2e_expect_json needs-erase 1 "program --json over a written chip"
grep -q "\"differences\":{\"judgement\":\"programmable\",\"count\":[1-9]" "$CLI_OUT" ||
  e2e_fail "program --json over a written chip, the bytes: $(cat "$CLI_OUT")"
e2e_emulator_chip "$EMULATOR_PID" "$chip" "$E2E_WORK/chip-after-refusal.bin"
e2e_expect_same_file "$E2E_WORK/chip-after-refusal.bin" "$E2E_ARTIFACTS/chip.bin" "the chip after a refused programming"
stop_pid() { kill -TERM "$1"; e2e_wait_pid "$1" 20 || e2e_fail "process $1 did not stop"; }
stop_pid "$EMULATOR_PID"

# ---- an erased chip: blank, program, then it holds the file (port by device path)
rm -f "$chip"
e2e_start_emulator "$chip"
dev=ttyUSB0="$EMULATOR_PTY"
e2e_cli "$dev" -- --port /dev/ttyUSB0 blank
e2e_expect_code 0 "blank on an erased chip"
[ "$(tail -n 2 "$CLI_ERR" | head -n 1)" = "Микросхема полностью стерта!" ] || e2e_fail "blank on an erased chip: $(cat "$CLI_ERR")"
head -c 2048 /dev/urandom > "$files/image.bin"
e2e_cli "$dev" -- program --port COM33 image.bin
e2e_expect_code 0 "program an erased chip"
[ "$(cat "$CLI_ERR")" = "$(printf '%s\n' "Программатор пойман" "Микросхема готова к программированию" \
  "Микросхема запрограммирована" "Проверка прошла успешно" "Микросхема запрограммирована!" "Делов та!")" ] ||
  e2e_fail "the programming's step log: $(cat "$CLI_ERR")"
image_sums=$(e2e_digests "$files/image.bin")
[ "$(cat "$CLI_OUT")" = "$image_sums chip"$'\n'"$image_sums file" ] || e2e_fail "program printed $(cat "$CLI_OUT")"
e2e_emulator_chip "$EMULATOR_PID" "$chip" "$E2E_WORK/chip-programmed.bin"
e2e_expect_same_file "$E2E_WORK/chip-programmed.bin" "$files/image.bin" "the chip programmed"

# ---- the image as Intel HEX records, as an assembler writes them: the same chip
od -An -v -tu1 -w16 "$files/image.bin" | awk '{
    a = (NR - 1) * 16; s = 16 + int(a / 256) + a % 256; l = sprintf(":10%04X00", a)
    for (i = 1; i <= NF; i++) { l = l sprintf("%02X", $i); s += $i }
    printf "%s%02X\r\n", l, (256 - s % 256) % 256
  } END { print ":00000001FF" }' > "$files/image.hex"
e2e_cli "$dev" -- compare image.hex
e2e_expect_code 0 "compare with the image as Intel HEX"
[ "$(sed -n 2p "$CLI_OUT")" = "$image_sums file" ] || e2e_fail "the HEX file's image sums: $(cat "$CLI_OUT")"
# read --format writes the chip as records, which compare as the chip; the sums stay the chip's.
for format in ihex srec; do
  e2e_cli "$dev" -- read --format "$format" "chip.$format"
  e2e_expect_code 0 "read --format $format"
  [ "$(cat "$CLI_OUT")" = "$image_sums" ] || e2e_fail "read --format $format printed $(cat "$CLI_OUT")"
  e2e_cli "$dev" -- compare "chip.$format"
  e2e_expect_code 0 "compare with the chip read as $format"
done
head -n 1 "$files/chip.ihex" | grep -q "^:10000000[0-9A-F]*"$'\r'"\$" || e2e_fail "read --format ihex: $(head -n 2 "$files/chip.ihex")"
head -n 1 "$files/chip.srec" | grep -q "^S0" || e2e_fail "read --format srec: $(head -n 2 "$files/chip.srec")"
# --log: a header, then a line for each run, the chip's sums where it was read.
e2e_cli "$dev" -- --log bench.csv compare image.bin
e2e_expect_code 0 "compare --log"
e2e_cli "$dev" -- blank --log bench.csv
e2e_expect_code 1 "blank --log on a written chip"
[ "$(wc -l < "$files/bench.csv")" = 3 ] || e2e_fail "--log after two runs: $(cat "$files/bench.csv")"
[ "$(head -n 1 "$files/bench.csv")" = "time,operation,port,file,outcome,status,image_crc32,image_sha1,chip_crc32,chip_sha1" ] ||
  e2e_fail "--log's header: $(head -n 1 "$files/bench.csv")"
image_fields=$(echo "$image_sums" | tr ' ' ',')
sed -n 2p "$files/bench.csv" | grep -qx "[0-9T:Z-]*,compare,COM33,image.bin,ok,0,$image_fields,$image_fields" ||
  e2e_fail "--log's compare line: $(sed -n 2p "$files/bench.csv")"
sed -n 3p "$files/bench.csv" | grep -qx "[0-9T:Z-]*,blank,COM33,,differs,1,,,$image_fields" ||
  e2e_fail "--log's blank line: $(sed -n 3p "$files/bench.csv")"
# A wrong checksum on line 3: refused with its line, before the port is touched.
awk 'NR == 3 { c = substr($0, length($0) - 2, 2); $0 = substr($0, 1, length($0) - 3) (c == "00" ? "01" : "00") "\r" } 1' \
  "$files/image.hex" > "$files/bad.hex"
e2e_cli "$dev" -- compare bad.hex
e2e_expect_code 66 "compare with a bad record"
grep -qx "zarmek-cli: bad.hex: строка 3: неверная контрольная сумма" "$CLI_ERR" || e2e_fail "a bad record: $(cat "$CLI_ERR")"
! grep -q "Программатор" "$CLI_ERR" || e2e_fail "a bad record went to the device"
# ---- --port in both spellings, and find
for port in COM33 /dev/ttyUSB0; do
  e2e_cli "$dev" -- find --port "$port"
  e2e_expect_code 0 "find --port $port"
  [ "$(cat "$CLI_OUT")" = "COM33 /dev/ttyUSB0" ] || e2e_fail "find --port $port printed '$(cat "$CLI_OUT")'"
done
e2e_cli "$dev" -- find
e2e_expect_code 0 "find"
[ "$(cat "$CLI_OUT")" = "COM33 /dev/ttyUSB0" ] || e2e_fail "find printed '$(cat "$CLI_OUT")'"
e2e_cli "$dev" -- --port COM34 find
e2e_expect_code 2 "find on a port with no device"
[ ! -s "$CLI_OUT" ] || e2e_fail "find with nothing found printed $(cat "$CLI_OUT")"
grep -qx "Программатор не найден" "$CLI_ERR" || e2e_fail "find on a port with no device: $(cat "$CLI_ERR")"
e2e_cli "$dev" -- --port COM34 --json find
e2e_expect_code 2 "find --json on a port with no device"
e2e_expect_json not-found 2 "find --json on a port with no device"
e2e_cli "$dev" -- --json find
e2e_expect_code 0 "find --json"
e2e_expect_json ok 0 "find --json"
grep -qF '"port":"COM33","device":"/dev/ttyUSB0"' "$CLI_OUT" || e2e_fail "find --json: $(cat "$CLI_OUT")"
# The image and the object cannot both be the standard output.
e2e_cli "$dev" -- --json read -
e2e_expect_code 64 "read - --json"
e2e_expect_json usage 64 "read - --json"

# ---- --quiet: nothing on success, the failing line on failure
e2e_cli "$dev" -- --quiet compare image.bin
e2e_expect_code 0 "a quiet compare"
[ ! -s "$CLI_ERR" ] || e2e_fail "a quiet success wrote: $(cat "$CLI_ERR")"
e2e_cli "$dev" -- -q blank
e2e_expect_code 1 "a quiet blank check of a written chip"
# The outcome, the count of bytes not erased, the first of them.
[ "$(head -n 1 "$CLI_ERR")" = "Микросхема НЕ стерта" ] && [ "$(wc -l < "$CLI_ERR")" = 3 ] &&
  grep -qx "Нестертых байтов: [1-9][0-9]*" "$CLI_ERR" || e2e_fail "a quiet failure wrote: $(cat "$CLI_ERR")"
stop_pid "$EMULATOR_PID"

# ---- --offset 0x800 of a 16 KB image programs its second part into an erased chip
rm -f "$chip"
e2e_start_emulator "$chip"
dev=ttyUSB0="$EMULATOR_PTY"
head -c 16384 /dev/urandom > "$files/rom.bin"
# The second 2 KB. (tail into head would fail now and then: head may end
# before tail has written all, and tail's SIGPIPE fails the pipe.)
head -c 4096 "$files/rom.bin" | tail -c 2048 > "$E2E_WORK/second-part.bin"
e2e_cli "$dev" -- program --offset 0x800 rom.bin
e2e_expect_code 0 "program --offset 0x800 of a 16 KB image"
e2e_emulator_chip "$EMULATOR_PID" "$chip" "$E2E_WORK/chip-second-part.bin"
e2e_expect_same_file "$E2E_WORK/chip-second-part.bin" "$E2E_WORK/second-part.bin" "the chip programmed with the second part"
e2e_expect_no_locks "after the operations"
e2e_log "passed"
