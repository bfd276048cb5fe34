#!/usr/bin/env bash
# tools/test_summary over the JUnit report of a real CTest run of a tiny
# project: the count of what ran, passed and failed and of what did not run,
# why the tests that did not run did not (the scenario's SKIP line, else what
# CTest says), one line per reason with the tests it covers, and the cases a
# GoogleTest program skipped inside a test that passed, each once, grouped
# by reason the same way; over the reports of two build folders, one count.
# With CI=true a test that did not run fails it.
set -euo pipefail
source "$(dirname "$0")/checks.sh"

project=$WORK/project
mkdir -p "$project"
cat > "$project/CMakeLists.txt" << 'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(summary_fixture NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo all well")
add_test(NAME fails COMMAND sh -c "echo broken; exit 1")
add_test(NAME skips_saying_why COMMAND sh -c "echo starting; echo 'SKIP: needs <a> & \"b\"'; exit 77")
add_test(NAME skips_silently COMMAND sh -c "exit 77")
add_test(NAME skips_likewise COMMAND sh -c "echo 'SKIP: needs <a> & \"b\"'; exit 77")
add_test(NAME switched_off COMMAND sh -c "exit 0")
set_tests_properties(skips_saying_why skips_silently skips_likewise PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(switched_off PROPERTIES DISABLED TRUE)
add_test(NAME skips_a_case COMMAND sh -c "printf '%s\\n' \
  '[ RUN      ] Ports.Plain' '[       OK ] Ports.Plain (0 ms)' \
  '[ RUN      ] Ports.AsAnotherUser' 'ports_tests.cpp:138: Skipped' 'needs root to run a process as another user' '' \
  '[  SKIPPED ] Ports.AsAnotherUser (0 ms)' \
  '[ RUN      ] Ports.InANamespace' 'ports_tests.cpp:150: Skipped' 'no private mount namespace' '' \
  '[  SKIPPED ] Ports.InANamespace (0 ms)' \
  '[ RUN      ] Ports.HeldByAnother' 'ports_tests.cpp:160: Skipped' 'needs root to run a process as another user' '' \
  '[  SKIPPED ] Ports.HeldByAnother (1 ms)' \
  '[  SKIPPED ] 3 tests, listed below:' '[  SKIPPED ] Ports.AsAnotherUser' \
  '[  SKIPPED ] Ports.InANamespace' '[  SKIPPED ] Ports.HeldByAnother'")
PROJECT
cmake -S "$project" -B "$project/build" -G Ninja > "$WORK/cmake.log" 2>&1 || fail "cmake: $(cat "$WORK/cmake.log")"
(cd "$project/build" && ctest --output-junit "$WORK/all.xml" --test-output-size-passed 100000 > "$WORK/ctest.log" 2>&1) || true
[ -f "$WORK/all.xml" ] || fail "ctest wrote no report: $(cat "$WORK/ctest.log")"

expected="
Ran 3 of 7 tests: 2 passed, 1 failed; 4 did not run.
Did not run (4), by reason:
  needs <a> & \"b\" (2 tests): skips_saying_why, skips_likewise
  SKIP_RETURN_CODE=77 (1 test): skips_silently
  Disabled (1 test): switched_off
Skipped inside tests that ran (3), by reason:
  needs root to run a process as another user (2 cases): skips_a_case Ports.AsAnotherUser, skips_a_case Ports.HeldByAnother
  no private mount namespace (1 case): skips_a_case Ports.InANamespace"
run_captured all env -u CI "$SOURCE/tools/test_summary" "$WORK/all.xml"
expect_code 0 "the summary outside CI"
[ "$(cat "$OUT")" = "$expected" ] || fail "the summary reads:
$(cat "$OUT")
and not:
$expected"

run_captured all-ci env CI=true "$SOURCE/tools/test_summary" "$WORK/all.xml"
expect_code 1 "the summary under CI with tests that did not run"
[ "$(cat "$OUT")" = "$expected
CI runs every test: 4 did not run." ] || fail "under CI the summary reads: $(cat "$OUT")"

(cd "$project/build" && ctest -R '^passes$' --output-junit "$WORK/one.xml" > "$WORK/ctest.log" 2>&1) ||
  fail "ctest of one passing test: $(cat "$WORK/ctest.log")"
run_captured one env CI=true "$SOURCE/tools/test_summary" "$WORK/one.xml"
expect_code 0 "the summary under CI of a full run"
[ "$(cat "$OUT")" = "
Ran 1 of 1 tests: 1 passed, 0 failed; 0 did not run." ] || fail "a full run's summary reads: $(cat "$OUT")"

# Two build folders' reports: one count, each test named with its folder.
mkdir -p "$WORK/build/Testing" "$WORK/build-other/Testing"
cp "$WORK/all.xml" "$WORK/build/Testing/results.xml"
cp "$WORK/one.xml" "$WORK/build-other/Testing/results.xml"
run_captured two env -u CI "$SOURCE/tools/test_summary" "$WORK/build/Testing/results.xml" "$WORK/build-other/Testing/results.xml"
expect_code 0 "the summary of two reports"
[ "$(cat "$OUT")" = "
Ran 4 of 8 tests: 3 passed, 1 failed; 4 did not run.
Did not run (4), by reason:
  needs <a> & \"b\" (2 tests): build/skips_saying_why, build/skips_likewise
  SKIP_RETURN_CODE=77 (1 test): build/skips_silently
  Disabled (1 test): build/switched_off
Skipped inside tests that ran (3), by reason:
  needs root to run a process as another user (2 cases): build/skips_a_case Ports.AsAnotherUser, build/skips_a_case Ports.HeldByAnother
  no private mount namespace (1 case): build/skips_a_case Ports.InANamespace" ] ||
  fail "the summary of two reports reads: $(cat "$OUT")"
cat "$WORK/all-ci.out"
echo "passed"
