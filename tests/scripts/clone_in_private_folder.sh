#!/usr/bin/env bash
# The clone may be in a folder that only its owner may enter (/root, a home
# of Debian 12): the checks that run the clone's scripts as another user
# pass from such a folder too. The clone's scripts and tests are copied into
# a fresh folder of mode 0700, and those checks run from the copy.
set -euo pipefail
source "$(dirname "$0")/checks.sh"

[ "$(id -u)" -eq 0 ] || skip "the checks as another user run only as root (as anyone else they run as that user)"
checks=(namespace_in_chroot setup_without_sudo)
clone=$WORK/private/zarmek
mkdir -p "$clone"
chmod 700 "$WORK/private"
cp -r "$SOURCE/tests" "$SOURCE/tools" "$SOURCE/demo" "$clone/"
[ "$(stat -c %a "$WORK/private")" = 700 ] || fail "the private folder is $(stat -c %a "$WORK/private"), not 700"
as_user test ! -r "$clone/tools/setup" || fail "another user may read the private folder's files; the check proves nothing"

for check in "${checks[@]}"; do
  run_captured "$check" env ZARMEK_SOURCE_DIR="$clone" bash "$clone/tests/scripts/$check.sh"
  case "$CODE" in
    0) echo "$check from a private folder: $(tail -n 1 "$OUT")" ;;
    77) skip "$check cannot run here: $(sed 's/^SKIP: //' "$OUT")" ;;
    *) fail "$check from a private folder: exit code $CODE; stdout: $(cat "$OUT"); stderr: $(cat "$ERR")" ;;
  esac
done
echo "passed"
