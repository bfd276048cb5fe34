#!/usr/bin/env bash
# The application driven by the keyboard alone (the steps:
# steps/keyboard_only.sh), against the emulator on COM33 (/dev/ttyUSB0).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup keyboard_only

start_app() { e2e_start_app ttyUSB0="$1"; }
dialog_has_keyboard() { e2e_wait_focus "$DIALOG"; }
KEYS_START_APP=start_app KEYS_OPERATION_SECS=30 KEYS_DIALOG_FOCUS=dialog_has_keyboard
source "$E2E_DIR/steps/keyboard_only.sh"
