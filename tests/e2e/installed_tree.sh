#!/usr/bin/env bash
# `cmake --install` into a temporary prefix gives a tree that works on its
# own: the menu entry validates and starts the program by its installed path
# (a prefix off everyone's PATH), its icon is there in every size, and the
# installed executable, moved elsewhere with its tree and started from an
# empty folder, finds its module and shows its main window with the icon.
# Under /usr/local, on everyone's PATH, the menu entry names the program
# plainly.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup installed_tree
e2e_keep_install_manifests "$ZARMEK_BUILD_DIR"

cmake --install "$ZARMEK_BUILD_DIR" --prefix "$E2E_WORK/prefix" > "$E2E_WORK/install.log" 2>&1 ||
  e2e_fail "cmake --install failed: $(cat "$E2E_WORK/install.log")"
e2e_check_installed_files "$E2E_WORK/prefix" "Exec=$E2E_WORK/prefix/bin/zarmek"

DESTDIR="$E2E_WORK/staged" cmake --install "$ZARMEK_BUILD_DIR" --prefix /usr/local > "$E2E_WORK/install.log" 2>&1 ||
  e2e_fail "cmake --install to /usr/local under DESTDIR failed: $(cat "$E2E_WORK/install.log")"
e2e_check_installed_files "$E2E_WORK/staged/usr/local" "Exec=zarmek"

# Moved, the tree still works: the executable finds its module relative to itself.
mv "$E2E_WORK/prefix" "$E2E_WORK/moved"
e2e_start_installed "$E2E_WORK/moved"
e2e_expect_install_manifests_kept
e2e_log "passed"
