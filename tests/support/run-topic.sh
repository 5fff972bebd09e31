#!/usr/bin/env bash
# Runs one test process for ctest. LeakSanitizer's thread tracer sometimes crashes
# while it suspends the GL driver's threads at exit ("Tracer caught signal"): the
# leak check never ran, which says nothing about the tests. Such a run is repeated
# with the software rasteriser on the main thread alone (no driver threads to
# suspend), and should the tracer crash again, once more without the leak check,
# saying so. Every other failure stands as it is.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
tracer_crashed() { [ "$1" -ne 0 ] && grep -q '^Tracer caught signal' "$log"; }

"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if tracer_crashed "$status"; then
  echo "The leak checker's tracer crashed; running the process again without GL driver threads."
  LP_NUM_THREADS=0 "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
fi
if tracer_crashed "$status"; then
  echo "The leak checker's tracer crashed twice; running the process once more without the leak check."
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
  status=$?
fi
exit "$status"
