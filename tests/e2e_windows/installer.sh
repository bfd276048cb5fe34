#!/usr/bin/env bash
# What a Windows user downloads, made by CPack from the build: the portable
# zip holds exactly the program, zarmek-cli.exe, Scintilla.dll, the two
# licences and the read-me, with no folder around them, as the README lists
# them, and neither program needs a DLL that Windows does not have
# (zarmek-cli.exe is a console program); the installer, run silently
# (/S /D=...) under Wine, puts the same files and nothing more but its
# uninstaller in the chosen folder, with a Start-menu entry whose working folder
# is the all-users Documents' ZARMEK folder, which it makes; started from
# that entry, the program writes its settings file there; the silent
# uninstall removes the program, its folder and the entry, and leaves the
# settings.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_installer
: "${ZARMEK_BUILD_DIR:?}"

e2e_keep_install_manifests "$ZARMEK_BUILD_DIR"
package="$E2E_WORK/package"
cpack --config "$ZARMEK_BUILD_DIR/CPackConfig.cmake" -B "$package" > "$E2E_WORK/cpack.log" 2>&1 ||
  e2e_fail "cpack failed: $(tail -n 20 "$E2E_WORK/cpack.log")"
zip=$(ls "$package"/zarmek-*-win64.zip) installer=$(ls "$package"/zarmek-*-win64.exe)
e2e_log "made $(basename "$zip") ($(stat -c %s "$zip") bytes) and $(basename "$installer") ($(stat -c %s "$installer") bytes)"

wanted="LICENSE.txt README.txt Scintilla-License.txt Scintilla.dll zarmek-cli.exe zarmek.exe"
listed=$(cmake -E tar tf "$zip" | LC_ALL=C sort | xargs)
[ "$listed" = "$wanted" ] || e2e_fail "the zip holds: $listed"
# The README's sentence "The folder holds `zarmek.exe`, ..." names the same.
readme=$(dirname "$0")/../../README.md
documented=$(sed -n '/^- `zarmek-[0-9.]*-win64.zip`/,/^- /p' "$readme" | tr '\n' ' ' |
  sed -n 's/.*The *folder *holds \([^(]*\).*/\1/p' | grep -o '`[^`]*`' | tr -d '`' | LC_ALL=C sort | xargs)
[ "$documented" = "$wanted" ] || e2e_fail "the README says the zip's folder holds: $documented"
top=unpacked
mkdir "$E2E_WORK/$top"
(cd "$E2E_WORK/$top" && cmake -E tar xf "$zip")
for binary in zarmek.exe zarmek-cli.exe Scintilla.dll; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$E2E_WORK/$top/$binary" | sed -n 's/^\s*DLL Name: //p'); do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | advapi32.dll | shell32.dll | \
        ole32.dll | oleaut32.dll | imm32.dll | msimg32.dll | winmm.dll | msvcrt.dll | uxtheme.dll | \
        api-ms-win-*.dll) ;;
      *) e2e_fail "$binary needs $dll, which Windows does not have" ;;
    esac
  done
done
subsystem() { x86_64-w64-mingw32-objdump -p "$E2E_WORK/$top/$1" | sed -n 's/^Subsystem\s*\([0-9a-f]*\).*/\1/p'; }
[ "$(subsystem zarmek.exe)" = 00000002 ] || e2e_fail "zarmek.exe is not a window program: $(subsystem zarmek.exe)"
[ "$(subsystem zarmek-cli.exe)" = 00000003 ] || e2e_fail "zarmek-cli.exe is not a console program: $(subsystem zarmek-cli.exe)"
grep -q 'zarmek-cli.exe' "$E2E_WORK/$top/README.txt" || e2e_fail "the read-me does not tell of zarmek-cli.exe"
head -c 3 "$E2E_WORK/$top/README.txt" | cmp -s - <(printf '\xef\xbb\xbf') || e2e_fail "the read-me is not UTF-8 with a BOM"
grep -q 'Диспетчере устройств' "$E2E_WORK/$top/README.txt" || e2e_fail "the read-me has no Russian part"
grep -q 'Device Manager' "$E2E_WORK/$top/README.txt" || e2e_fail "the read-me has no English part"
e2e_log "the zip's files and the DLLs they need checked"

# One prefix for the whole scenario: install, start, uninstall.
tools=$(cd "$(dirname "$ZARMEK_WINE_RUN")" && pwd)
"$tools/wine-prefix" create "$ZARMEK_BUILD_DIR/wine-prefix"
eval "$("$tools/wine-prefix" env)"
export WINEPREFIX="$E2E_WORK/prefix"
"$tools/wine-prefix" copy "$ZARMEK_BUILD_DIR/wine-prefix" "$WINEPREFIX"
mkdir -p "$E2E_WORK/wine-tmp"
export TMPDIR="$E2E_WORK/wine-tmp"
installer_cleanup() {
  local code=$?
  # The server may have ended already, with the last of its programs.
  wineserver -k 2> /dev/null || true
  wineserver -w 2> /dev/null || true
  (exit "$code")
  e2e_cleanup
}
trap installer_cleanup EXIT
drive=$WINEPREFIX/drive_c

wine "$installer" /S '/D=C:\ZARMEK-test' > "$E2E_WORK/install.log" 2>&1 || e2e_fail "the installer ended with code $?"
# Every file and folder under the installed folder, against the zip's.
installed=$(cd "$drive/ZARMEK-test" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | xargs)
expected=$(printf '%s\n' $wanted Uninstall.exe | LC_ALL=C sort | xargs)
[ "$installed" = "$expected" ] || e2e_fail "the installer installed: $installed"
for file in $wanted; do
  cmp -s "$drive/ZARMEK-test/$file" "$E2E_WORK/$top/$file" || e2e_fail "the installed $file is not the zip's"
done
e2e_log "the installed files are the zip's, and the uninstaller"
shortcut=$(find "$drive" -name ZARMEK.lnk -path '*Start Menu*' | head -n 1)
[ -n "$shortcut" ] || e2e_fail "no Start-menu entry ZARMEK.lnk"
e2e_log "Start-menu entry: ${shortcut#"$drive"/}"
start_in=$(strings -e l "$shortcut" | grep -io '[A-Z]:\\.*Documents\\ZARMEK$' | head -n 1)
[ -n "$start_in" ] || e2e_fail "the entry's working folder is not Documents\\ZARMEK: $(strings -e l "$shortcut" | tr '\n' '|')"
work_folder=$(winepath -u "$start_in" 2> /dev/null)
[ -d "$work_folder" ] || e2e_fail "the installer did not make the working folder $start_in"
e2e_log "the entry starts the program in $start_in"

# Started as the Start menu starts it: the shell follows the link.
APP_PID=""
wine start "$(winepath -w "$shortcut")" >> "$E2E_WORK/app.log" 2>&1
MAIN_WINDOW=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZARMEK.*\(' 2> /dev/null | head -n 1) ||
  e2e_fail "no main window from the Start-menu entry"
APP_PID=$(xprop -id "$MAIN_WINDOW" -notype _NET_WM_PID | sed -n 's/.* = //p')
MENU_BAR_HEIGHT=$(($(e2e_window_height "$MAIN_WINDOW") - MAIN_INNER_HEIGHT))
e2e_point "$MAIN_WINDOW" 300 300
e2e_wait_pointer_in "$MAIN_WINDOW"
e2e_wait_painted "$MAIN_WINDOW" "the installed program's main window"
e2e_screenshot "installed-program"
[ -f "$work_folder/ParameterKEMZAR.inf" ] || e2e_fail "no settings file in $start_in: $(ls -A "$work_folder")"
e2e_choose_exit
deadline=$((SECONDS + 20))
while kill -0 "$APP_PID" 2> /dev/null; do
  ((SECONDS < deadline)) || e2e_fail "the installed program did not end"
  sleep 0.1
done

# The uninstaller copies itself away and runs from there, as
# "...\Temp\~nsu1.tmp\Un.exe /S _?=C:\ZARMEK-test\", and removes the
# Start-menu entry after the folder: the scenario waits for that copy (in
# this prefix) to end.
uninstaller_copies() {
  local file
  for file in $(grep -alF '_?=C:\ZARMEK-test\' /proc/[0-9]*/cmdline 2> /dev/null); do
    { tr '\0' '\n' < "${file%/cmdline}/environ"; } 2> /dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      echo "${file%/cmdline}" | tr -dc 0-9 && echo
  done
  return 0
}
wine 'C:\ZARMEK-test\Uninstall.exe' /S > "$E2E_WORK/uninstall.log" 2>&1 || e2e_fail "the uninstaller ended with code $?"
copies=$(uninstaller_copies)
e2e_log "the uninstaller's copy: ${copies:-ended already}"
deadline=$((SECONDS + 60))
while [ -n "$copies" ]; do
  ((SECONDS < deadline)) || e2e_fail "the uninstaller's copy did not end within 60 s: $copies"
  sleep 0.2
  copies=$(uninstaller_copies)
done
deadline=$((SECONDS + 60))
while [ -e "$drive/ZARMEK-test" ]; do
  ((SECONDS < deadline)) || e2e_fail "the uninstaller left: $(ls -A "$drive/ZARMEK-test")"
  sleep 0.2
done
[ ! -e "$shortcut" ] || e2e_fail "the uninstaller left the Start-menu entry"
[ -f "$work_folder/ParameterKEMZAR.inf" ] || e2e_fail "the uninstaller removed the user's settings"
e2e_expect_install_manifests_kept
e2e_log "passed"
