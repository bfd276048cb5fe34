#!/usr/bin/env bash
# In a chroot, where / is not a mount point, no private mount namespace can
# be made: the device namespace's check says so in one short line that names
# the chroot, for root and for an ordinary user (who may not make a user
# namespace there either); ./demo tells a user to run it as root; and a
# scenario of the end-to-end tests then skips with that line, or fails under
# CI.
#
# The chroot is the machine's own folders bound into an empty folder of a
# private mount namespace of this test, so nothing of it outlives the test.
set -euo pipefail
source "$(dirname "$0")/checks.sh"

[ "$(id -u)" -eq 0 ] || skip "making a chroot needs root"
for tool in unshare chroot setpriv mountpoint; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done
mountpoint -q / || skip "this runs in a chroot already (/ is not a mount point), where it can make no chroot of its own"
unshare --mount --propagation private true 2> /dev/null ||
  skip "root cannot make a private mount namespace here, so it can make no chroot to try either"

# Inside the test's namespace: the chroot at $WORK/root, then the command in it.
cat > "$WORK/enter.sh" << 'ENTER'
#!/usr/bin/env bash
set -euo pipefail
top=$1
shift
mount -t tmpfs zarmek-chroot "$top"
mkdir "$top/root"
for folder in /*; do
  [ -d "$folder" ] || continue
  if [ -L "$folder" ]; then cp -P "$folder" "$top/root$folder"; continue; fi
  mkdir "$top/root$folder"
  mount --rbind "$folder" "$top/root$folder"
done
exec chroot "$top/root" "$@"
ENTER
chmod +x "$WORK/enter.sh"
mkdir "$WORK/top"
in_chroot() { unshare --mount --propagation private "$WORK/enter.sh" "$WORK/top" "$@"; }

run_captured root-mountpoint in_chroot mountpoint /
[ "$CODE" != 0 ] || fail "/ of the chroot is a mount point: $(cat "$OUT")"

# The clone may be in a folder that only its owner may enter (/root, a home
# of Debian 12): the user runs a copy of the check from a folder of its own.
user_copy "$SOURCE/tests/e2e/device_namespace.sh"
namespace=$USER_COPY
words="no private mount namespace in a chroot (/ is not a mount point)"

run_captured root in_chroot "$namespace" --check
expect_code 1 "the check as root in a chroot"
expect_lines "$OUT" 1 "the check's words as root in a chroot"
[ "$(cat "$OUT")" = "$words" ] ||
  fail "as root in a chroot the check says: $(cat "$OUT")"
echo "root: $(cat "$OUT")"

run_captured user in_chroot setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$namespace" --check
expect_code 1 "the check as a user in a chroot"
expect_lines "$OUT" 1 "the check's words as a user in a chroot"
[ "$(cat "$OUT")" = "$words" ] ||
  fail "as a user in a chroot the check says: $(cat "$OUT")"
echo "user: $(cat "$OUT")"

# ./demo as a user there names the chroot and what does work, sudo ./demo.
# Its copy builds nothing: its tools/setup is one that does nothing.
user_copy "$SOURCE/demo"
demo=$USER_COPY
mkdir -p "$SHARED/tools" "$SHARED/tests/e2e"
cp -p "$SOURCE/tests/e2e/device_namespace.sh" "$SHARED/tests/e2e/"
printf '#!/bin/sh\nexit 0\n' > "$SHARED/tools/setup"
chmod -R a+rX "$SHARED"
chmod a+x "$SHARED/tools/setup"
run_captured demo-user in_chroot setpriv --reuid=nobody --regid=nogroup --clear-groups -- env DISPLAY=:99 "$demo"
expect_code 1 "./demo as a user in a chroot"
expect_lines "$ERR" 1 "./demo's words as a user in a chroot"
[ "$(cat "$ERR")" = "demo: $words; as root the demo goes on without one: sudo ./demo" ] ||
  fail "./demo as a user in a chroot says: $(cat "$ERR")"
echo "a user's ./demo: $(cat "$ERR")"

# A scenario stops at its set-up with that line: skipped, or failed under CI.
for ci in "" true; do
  run_captured "scenario-ci-$ci" in_chroot env CI="$ci" ZARMEK_APP=/bin/false ZARMEK_EMULATOR=/bin/false \
    ZARMEK_CLOSE_WINDOW=/bin/false ZARMEK_E2E_ARTIFACTS="$WORK/artifacts" bash "$SOURCE/tests/e2e/startup_and_exit.sh"
  if [ -z "$ci" ]; then
    expect_code 77 "a scenario in a chroot"
    grep -qxF "SKIP: $words" "$OUT" ||
      fail "the scenario's skip says: $(cat "$OUT")"
  else
    expect_code 1 "a scenario in a chroot under CI"
    grep -qxF "FAIL (CI must run the end-to-end scenarios): $words" "$ERR" ||
      fail "the scenario under CI says: $(cat "$ERR")"
  fi
done
echo "passed"
