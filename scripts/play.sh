#!/usr/bin/env bash
# Installs what is missing, builds the program (optimised, with debug info) and runs
# it. Extra arguments go to the program; without any, it opens the demo movie that the
# build writes and runs it headless for 120 frames.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORBELIN_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target vorbelin demo_movies

if [ $# -eq 0 ]; then
  set -- -swf "$build/demos/orbiting-squares.swf" --headless --frames 120
fi
exec "$build/vorbelin" "$@"
