#!/usr/bin/env bash
# zarmek-cli.exe in a console under Wine, as a user runs it in a console
# window, against the emulator on COM33: once a read has ended, the
# console's screen holds exactly what the same read gives through pipes,
# the step log's Russian lines and the sums, readable (no mojibake of the
# code page, no escape sequence shown as text, no leftovers of the progress
# line), and the exit code is the same. A console that acts on escape
# sequences is written over by them, one that shows them (Wine's) by a
# carriage return and blanks.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup_cli windows_console
: "${ZARMEK_CONSOLE_SCREEN:?}"

chip="$E2E_WORK/chip.bin"
head -c 2048 /dev/urandom > "$chip"
e2e_start_emulator "$chip"

# Through pipes first: the lines to expect.
e2e_windows_cli rfcomm0="$EMULATOR_PTY" -- read чип.bin
e2e_expect_code 0 "read through pipes"
expected=$(cat "$CLI_ERR" "$CLI_OUT")
rm "$E2E_WORK/files/чип.bin"

# The same read in a console of its own, on a display of its own (Wine's
# console is a window).
screen="$E2E_WORK/screen.txt"
(cd "$E2E_WORK/files" && HOME="$E2E_WORK/home" XDG_RUNTIME_DIR="$E2E_WORK/runtime" \
  "$E2E_NAMESPACE" rfcomm0="$EMULATOR_PTY" -- env ZARMEK_WINE_DOSDEVICES="com33=/dev/rfcomm0" \
  ZARMEK_WINE_PREFIX="$(dirname "$ZARMEK_CLI")/wine-prefix" LC_ALL=C.UTF-8 \
  "$ZARMEK_WINE_RUN" "$ZARMEK_CONSOLE_SCREEN" read чип.bin) > "$screen" 2> "$E2E_WORK/screen.err" ||
  e2e_fail "the console could not be made: $(cat "$E2E_WORK/screen.err")"
e2e_log "the console's screen:"
sed 's/^/    | /' "$screen"
grep -qx "exit 0" "$screen" || e2e_fail "the read in a console ended with $(grep '^exit ' "$screen")"
shown=$(grep -v -e '^exit ' -e '^progress seen$' "$screen")
[ "$shown" = "$expected" ] || e2e_fail "the console shows other lines than the pipes carry: $(printf '%s\n' "$expected" | sed 's/^/    /')"
e2e_expect_same_file "$E2E_WORK/files/чип.bin" "$chip" "the image read in the console"
grep -qx "progress seen" "$screen" || e2e_note "the read ended before a progress line was seen on the screen"
e2e_log "passed"
