#!/usr/bin/env bash
# tools/setup, for an ordinary user with packages missing: without sudo it
# prints the one apt-get line for root (su -) and ends with exit code 1;
# with a sudo that refuses (not in the sudoers file) the same. The line names
# every package of the lists joined, each once. Never a shell error.
# A stand-in dpkg-query reports every package missing; the PATH holds only
# what tools/setup needs before it installs.
set -euo pipefail
source "$(dirname "$0")/checks.sh"

mkdir -p "$WORK/clone/tools" "$WORK/bin" "$WORK/refusing"
cp "$SOURCE/tools/setup" "$WORK/clone/tools/setup"
for tool in bash dirname grep id; do
  ln -s "$(command -v "$tool")" "$WORK/bin/$tool"
done
printf '#!/bin/sh\nexit 1\n' > "$WORK/bin/dpkg-query"
printf '#!/bin/sh\necho "$(id -un) is not in the sudoers file." >&2\nexit 1\n' > "$WORK/refusing/sudo"
chmod -R a+rX "$WORK"
chmod a+x "$WORK/bin/dpkg-query" "$WORK/refusing/sudo"
bash=$(command -v bash)

# The packages of ./run: tools/setup names them all, in its own order.
packages=$(sed -n '/^run_packages=(/,/^)/p' "$SOURCE/tools/setup" | sed '1d;$d' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ -n "$packages" ] || fail "no run_packages in tools/setup"
by_hand="  apt-get update && apt-get install --no-install-recommends $packages"

run_captured no-sudo as_user env PATH="$WORK/bin" "$bash" "$WORK/clone/tools/setup" run
expect_code 1 "tools/setup without sudo"
expect_lines "$ERR" 2 "tools/setup's error without sudo"
[ "$(sed -n 1p "$ERR")" = "tools/setup: Debian packages are missing and there is no sudo to install them; as root (su -), run:" ] ||
  fail "tools/setup without sudo says: $(cat "$ERR")"
[ "$(sed -n 2p "$ERR")" = "$by_hand" ] || fail "the line for root: $(sed -n 2p "$ERR"), not $by_hand"
echo "without sudo: $(cat "$ERR")"

run_captured refused as_user env PATH="$WORK/refusing:$WORK/bin" "$bash" "$WORK/clone/tools/setup" run
expect_code 1 "tools/setup with a sudo that refuses"
grep -q "is not in the sudoers file" "$ERR" || fail "sudo's own words are not shown: $(cat "$ERR")"
[ "$(tail -n 2 "$ERR")" = "tools/setup: installing the packages failed; as root (su -), run:
$by_hand" ] || fail "tools/setup with a refusing sudo says: $(cat "$ERR")"
grep -q "it may ask for your password" "$OUT" || fail "tools/setup did not say that sudo may ask for a password: $(cat "$OUT")"
! grep -q "command not found" "$ERR" || fail "a shell error: $(cat "$ERR")"
echo "with a refusing sudo: $(tail -n 2 "$ERR" | tr '\n' ' ')"

# ./test's packages: the run's, the tests' and the Windows build's lists
# share some; the line names each package of them all once.
lists=$(sed -n '/^\(run\|test\|windows\)_packages=(/,/^)/p' "$SOURCE/tools/setup" | grep -v '^[a-z_]*=(\|^)' |
  tr -s ' \n' '\n' | grep . | sort -u)
[ -n "$lists" ] || fail "no package lists in tools/setup"
run_captured test-no-sudo as_user env PATH="$WORK/bin" "$bash" "$WORK/clone/tools/setup" test
expect_code 1 "tools/setup test without sudo"
line=$(sed -n 2p "$ERR")
[[ $line == "  apt-get update && apt-get install --no-install-recommends "* ]] || fail "no line for root: $(cat "$ERR")"
named=$(echo "${line#*--no-install-recommends }" | tr ' ' '\n')
repeated=$(printf '%s\n' "$named" | sort | uniq -d | tr '\n' ' ')
[ -z "$repeated" ] || fail "the line names more than once: $repeated"
[ "$(printf '%s\n' "$named" | sort)" = "$lists" ] ||
  fail "the line names: $(echo $named); the lists hold: $(echo $lists)"
echo "./test's packages, each once: $(printf '%s\n' "$named" | grep -c .)"
echo "passed"
