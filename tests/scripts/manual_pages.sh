#!/usr/bin/env bash
# The manual pages read the same in every locale: their source is ASCII
# (the program's Russian texts spelled in Latin letters), so a terminal
# without UTF-8 drops no word, and troff formats them without a warning,
# for an ASCII terminal and a UTF-8 one, as man-db runs it when it is there.
set -euo pipefail
source "$(dirname "$0")/checks.sh"

command -v groff > /dev/null || skip "groff is not installed (tools/setup installs groff-base)"
pages=("$SOURCE"/packaging/man/*.1)
[ -f "${pages[0]}" ] || fail "no manual pages in packaging/man"

for page in "${pages[@]}"; do
  name=$(basename "$page")
  not_ascii=$(LC_ALL=C grep -n '[^[:print:][:space:]]' "$page" || true)
  [ -z "$not_ascii" ] || fail "$name is not ASCII: $not_ascii"
  for device in ascii utf8; do
    run_captured "$name-$device" env LC_ALL=C groff -man -T"$device" -ww -z "$page"
    expect_code 0 "groff -T$device of $name"
    [ ! -s "$ERR" ] || fail "groff -T$device warns of $name: $(cat "$ERR")"
  done
  if command -v man > /dev/null; then
    run_captured "$name-man" env LC_ALL=C MANWIDTH=80 man --warnings -l "$page"
    expect_code 0 "man -l $name"
    [ ! -s "$ERR" ] || fail "man --warnings warns of $name: $(cat "$ERR")"
    grep -q . "$OUT" || fail "man -l $name printed nothing"
  fi
  echo "$name: ASCII, no warnings"
done
echo "passed"
