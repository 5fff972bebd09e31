#!/usr/bin/env bash
# Runs one test process for ctest. LeakSanitizer's thread tracer sometimes crashes
# while it suspends the GL driver's threads at exit ("Tracer caught signal"): the
# leak check never ran, which says nothing about the tests, so such a run is
# repeated once. Every other failure stands as it is.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && grep -q '^Tracer caught signal' "$log"; then
  echo "The leak checker's tracer crashed; running the process once more."
  "$@"
  status=$?
fi
exit "$status"
