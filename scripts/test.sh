#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all. A sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/test
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DVORBELIN_SANITIZE=ON -DVORBELIN_TESTS=ON
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Each ctest entry is one process running a topic's cases: a failure prints the whole
# output of that process (its head and tail when long), and the failed cases are
# listed again at the end.
if ! ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 \
    --test-output-size-failed 1048576 --test-output-truncation middle; then
  echo "Failed test cases:"
  grep -hE '^\[  FAILED  \] [A-Za-z_]' "$build/Testing/Temporary/LastTest.log" | sort -u || true
  exit 1
fi
