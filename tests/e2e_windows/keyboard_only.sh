#!/usr/bin/env bash
# zarmek.exe driven by the keyboard alone (the steps:
# ../e2e/steps/keyboard_only.sh), against the emulator on COM33.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_windows_setup windows_keyboard_only

start_app() { e2e_start_windows_app rfcomm0="$1"; }
dialog_has_keyboard() {
  e2e_note "the window manager may leave the X focus on the main window: Wine hands the keys to the dialog, the active window"
}
KEYS_START_APP=start_app KEYS_OPERATION_SECS=40 KEYS_DIALOG_FOCUS=dialog_has_keyboard
source "$E2E_DIR/steps/keyboard_only.sh"
