#!/usr/bin/env bash
# Every C++ file of the project, outside third_party/, is formatted as
# .clang-format says: a difference names the file and the first lines that
# would change (clang-format -i <file> mends it).
set -euo pipefail
source "$(dirname "$0")/checks.sh"

command -v clang-format > /dev/null || skip "clang-format is not installed (tools/setup installs it)"
cd "$SOURCE"
files=()
while IFS= read -r -d '' file; do files+=("$file"); done < <(
  find . -path ./third_party -prune -o -path './build*' -prune -o -path ./.git -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
((${#files[@]} > 100)) || fail "only ${#files[@]} C++ files found under $SOURCE"
# One run over every file; the files named in its complaints are those that differ.
if ! clang-format --dry-run --Werror "${files[@]}" > /dev/null 2> "$WORK/format.err"; then
  differing=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' "$WORK/format.err" | sort -u)
  head -n 12 "$WORK/format.err" >&2
  fail "$(grep -c . <<< "$differing") of ${#files[@]} files differ from .clang-format:" $differing
fi
echo "${#files[@]} files as .clang-format has them"
