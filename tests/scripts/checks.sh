# Shared steps of the tests of the clone's own scripts (./run, ./demo,
# ./test, tools/setup and the helpers they call). Sourced after
# `set -euo pipefail`; CTest passes ZARMEK_SOURCE_DIR.

: "${ZARMEK_SOURCE_DIR:?}"
SOURCE=$ZARMEK_SOURCE_DIR
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zarmek-scripts.XXXXXX")
SHARED=""  # the folder of user_copy
trap 'rm -rf "$WORK" ${SHARED:+"$SHARED"}' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A machine that cannot run the test skips it, saying why; CI must run it.
skip() {
  if [ "${CI:-}" = "true" ]; then
    echo "FAIL (CI must run every test): $*" >&2
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# run_captured <name> command...: runs it with stdin from /dev/null; sets
# CODE, and OUT and ERR to the files holding its standard output and error.
run_captured() {
  local name=$1
  shift
  OUT="$WORK/$name.out" ERR="$WORK/$name.err" CODE=0
  "$@" < /dev/null > "$OUT" 2> "$ERR" || CODE=$?
}

# expect_lines <file> <count> <what>
expect_lines() {
  local lines
  lines=$(grep -c '' "$1" || true)
  [ "$lines" = "$2" ] || fail "$3: $lines lines, not $2: $(cat "$1")"
}

expect_code() {
  [ "$CODE" = "$1" ] || fail "$2: exit code $CODE, not $1; stdout: $(cat "$OUT"); stderr: $(cat "$ERR")"
}

# A command line run as an ordinary user: as is when we are not root, else
# as nobody (setpriv); skips when root cannot become nobody.
as_user() {
  if [ "$(id -u)" -ne 0 ]; then
    "$@"
  else
    command -v setpriv > /dev/null || skip "setpriv (util-linux) is not installed"
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  fi
}

# user_copy <file>...: copies the files into a folder that every user may
# read and enter, and sets USER_COPY to the copy of the first. The clone
# may be in a folder that only its owner may enter; a check run as another
# user runs such a copy.
user_copy() {
  if [ -z "$SHARED" ]; then
    SHARED=$(mktemp -d "${TMPDIR:-/tmp}/zarmek-shared.XXXXXX")
    chmod 755 "$SHARED"
  fi
  cp -p "$@" "$SHARED/"
  chmod -R a+rX "$SHARED"
  USER_COPY="$SHARED/$(basename "$1")"
}
