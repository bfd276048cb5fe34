#!/bin/sh
# Builds the settings fuzz target with clang's libFuzzer and runs it for a
# bounded time: run_fuzzer.sh <clang++> <source folder> <build folder> <seconds>.
# Ends with 77, which CTest counts as skipped, when clang cannot build it.
set -u
cxx=$1 source=$2 build=$3 seconds=$4
fuzzer=$build/settings_file_fuzzer
sources="$source/settings/settings_file.cpp $source/os/file.cpp $source/os/posix/file.cpp
         $source/tests/settings/fuzz/settings_file_fuzzer.cpp"
headers="$source/settings/settings_file.h $source/os/file.h"
mkdir -p "$build/corpus" || exit 1

stale=no
[ -x "$fuzzer" ] || stale=yes
for input in $sources $headers; do
  [ "$input" -nt "$fuzzer" ] && stale=yes
done
if [ $stale = yes ]; then
  # shellcheck disable=SC2086  # the lists are meant to split
  if ! "$cxx" -std=c++20 -g -O1 -Wall -Wextra \
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
      -D_GLIBCXX_ASSERTIONS \
      -I"$source" $sources -o "$fuzzer"; then
    rm -f "$fuzzer"
    echo "cannot build the fuzz target with $cxx (is libFuzzer installed?)"
    exit 77
  fi
fi

# New inputs go to the first folder, in the build tree; the seeds stay.
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$build/" "$build/corpus" "$source/tests/settings/fuzz/corpus"
