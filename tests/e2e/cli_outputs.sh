#!/usr/bin/env bash
# zarmek-cli's texts in the user's locale and its results when an output
# fails. Under ru_RU.KOI8-R the step log and the messages come in KOI8-R,
# and the system's words for an error in Russian; under LANG=C as UTF-8;
# under a Latin-1 locale Cyrillic spelled in Latin letters; the image on the standard output and
# the --json object stay as they are (bytes; UTF-8). A read whose file was
# saved but whose standard output refuses the sums ends with 74 and says
# both; so does a result that a closed standard output loses. The KOI8-R locale is made with localedef in the scenario's folder
# (LOCPATH).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup_cli cli_outputs
files="$E2E_WORK/files"

command -v localedef > /dev/null || e2e_skip "no localedef (the libc-bin package)"
[ -e /usr/share/i18n/locales/ru_RU ] ||
  e2e_skip "no locale sources in /usr/share/i18n (the locales package, which tools/setup installs)"
locales="$E2E_WORK/locales"
mkdir -p "$locales"
localedef -c -i ru_RU -f KOI8-R "$locales/ru_RU.KOI8-R" > /dev/null 2>&1 || true
[ -e "$locales/ru_RU.KOI8-R/LC_CTYPE" ] || e2e_skip "localedef made no ru_RU.KOI8-R"

chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
cp "$chip" "$E2E_ARTIFACTS/chip.bin"
e2e_start_emulator "$chip"
dev=ttyUSB0="$EMULATOR_PTY"
sums=$(e2e_digests "$chip")

koi8() { iconv -f UTF-8 -t KOI8-R; }
# zarmek-cli under the KOI8-R locale (set where the shell does not try it).
koi8_cli="$E2E_WORK/koi8-cli"
printf '#!/bin/sh\nLOCPATH="%s" LC_ALL=ru_RU.KOI8-R exec "%s" "$@"\n' "$locales" "$ZARMEK_CLI" > "$koi8_cli"
chmod +x "$koi8_cli"
# The bytes of the file but for the notice of a port opened with less
# protection (an ordinary user's runs get one), which e2e_cli takes out only
# where it is in UTF-8: here it is in the locale's encoding too.
expect_text() { # <file> <expected bytes> <what>
  [ "$(grep -av '^COM[0-9]* (/dev/[^)]*): ' "$1" | od -An -tx1)" = "$(printf '%s' "$2" | od -An -tx1)" ] ||
    e2e_fail "$3: $(od -c < "$1" | head -n 8)"
}

# ---- KOI8-R: the step log in KOI8-R, the image as it is
ZARMEK_CLI="$koi8_cli" e2e_cli "$dev" -- read -
e2e_expect_code 0 "read - under KOI8-R"
e2e_expect_same_file "$CLI_OUT" "$chip" "the image on the standard output under KOI8-R"
expect_text "$CLI_ERR" "$(printf '%s\n' "Программатор пойман" "Чтение завершено!" "Делов та!" \
  "zarmek-cli: $sums" | koi8)
" "the step log under KOI8-R"

# A message in KOI8-R, the JSON object's in UTF-8.
ZARMEK_CLI="$koi8_cli" e2e_cli "$dev" -- --json compare missing.bin
e2e_expect_code 66 "compare of a missing file under KOI8-R"
expect_text "$CLI_ERR" "$(printf '%s' "zarmek-cli: missing.bin: Не удалось прочитать файл." | koi8)
" "a message under KOI8-R"
grep -qF '"message":"Не удалось прочитать файл."}' "$CLI_OUT" || e2e_fail "the JSON object under KOI8-R: $(cat "$CLI_OUT")"

# The system's words for why a file cannot be saved, in Russian where the
# C library has them, in KOI8-R as the rest.
e2e_bytes 10 1 > "$files/plain.bin"
ZARMEK_CLI="$koi8_cli" e2e_cli "$dev" -- read plain.bin/under.bin
e2e_expect_code 74 "read into a path through a regular file under KOI8-R"
LC_ALL=C.UTF-8 e2e_cli "$dev" -- read plain.bin/under.bin
english=$(cat "$CLI_ERR")
[ "$english" = "zarmek-cli: Не удалось сохранить этот файл: plain.bin/under.bin: Not a directory" ] ||
  e2e_fail "a save that cannot be made, why: $english"
ZARMEK_CLI="$koi8_cli" e2e_cli "$dev" -- read plain.bin/under.bin
prefix=$(printf '%s' "zarmek-cli: Не удалось сохранить этот файл: plain.bin/under.bin: " | koi8)
head -c ${#prefix} "$CLI_ERR" | cmp -s - <(printf '%s' "$prefix") ||
  e2e_fail "a save that cannot be made, under KOI8-R: $(od -c < "$CLI_ERR" | head -n 8)"
if [ -e /usr/share/locale/ru/LC_MESSAGES/libc.mo ]; then
  ! grep -q "Not a directory" "$CLI_ERR" || e2e_fail "the system's words in English under a Russian locale"
else
  e2e_log "the C library has no Russian texts here (libc-l10n): its words stay English"
fi

# ---- LANG=C names no encoding: the texts as they are, UTF-8
LC_ALL=C e2e_cli "$dev" -- read c-locale.bin
e2e_expect_code 0 "read under LANG=C"
expect_text "$CLI_ERR" "$(printf '%s\n' "Программатор пойман" "Чтение завершено!" "Делов та!")
" "the step log under LANG=C"

# ---- a locale whose encoding has no Cyrillic: Cyrillic spelled in Latin letters
# (Set where the shell does not try it; the program takes its name's word.)
latin_cli="$E2E_WORK/latin-cli"
printf '#!/bin/sh\nLC_ALL=en_US.ISO-8859-1 exec "%s" "$@"\n' "$ZARMEK_CLI" > "$latin_cli"
chmod +x "$latin_cli"
ZARMEK_CLI="$latin_cli" e2e_cli "$dev" -- read latin.bin
e2e_expect_code 0 "read under ISO-8859-1"
e2e_expect_same_file "$files/latin.bin" "$chip" "the image read under ISO-8859-1"
expect_text "$CLI_ERR" "$(printf '%s\n' "Programmator poyman" "Chtenie zaversheno!" "Delov ta!")
" "the step log under ISO-8859-1"
[ "$(cat "$CLI_OUT")" = "$sums" ] || e2e_fail "the sums under ISO-8859-1: $(cat "$CLI_OUT")"

# ---- a saved file whose sums the standard output refuses: 74, and both said
for words in "read saved.bin" "--json read saved-json.bin"; do
  name=${words##* }
  code=0
  # shellcheck disable=SC2086
  (cd "$files" && "$E2E_NAMESPACE" "$dev" -- "$ZARMEK_CLI" $words > /dev/full 2> "$E2E_WORK/full.err") || code=$?
  sed 's/^/    /' "$E2E_WORK/full.err"
  [ "$code" = 74 ] || e2e_fail "$words into /dev/full: status $code, not 74"
  e2e_expect_same_file "$files/$name" "$chip" "the file $words saved before the standard output failed"
  grep -qxF "zarmek-cli: не удалось записать стандартный вывод: No space left on device; файл сохранён: $name" \
    "$E2E_WORK/full.err" || e2e_fail "$words into /dev/full, what was said: $(cat "$E2E_WORK/full.err")"
done
# A standard output closed at start takes nothing: the result that was to
# go there is said lost, with the system's reason.
for words in "--version" "find"; do
  code=0
  # shellcheck disable=SC2016,SC2086
  (cd "$files" && "$E2E_NAMESPACE" "$dev" -- sh -c 'exec "$0" "$@" >&-' "$ZARMEK_CLI" $words 2> "$E2E_WORK/closed.err") ||
    code=$?
  sed 's/^/    /' "$E2E_WORK/closed.err"
  [ "$code" = 74 ] || e2e_fail "$words with its standard output closed: status $code, not 74"
  grep -qxF "zarmek-cli: не удалось записать стандартный вывод: Bad file descriptor" "$E2E_WORK/closed.err" ||
    e2e_fail "$words with its standard output closed, what was said: $(cat "$E2E_WORK/closed.err")"
done
e2e_log "passed"
