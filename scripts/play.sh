#!/usr/bin/env bash
# Installs what is missing, builds the player (optimised, with debug info) and the demo
# movie, and plays it: in a window when there is a display, otherwise headless for 120
# frames, saving the last picture as build/release/screenshot.png. Extra arguments go to
# the player instead, e.g. `bash scripts/play.sh -swf movie.swf`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORBELIN_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target vorbelin vorbelin-host demo_movies

if [ $# -eq 0 ]; then
  demo="$build/demos/orbiting-squares.swf"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    set -- -swf "$demo"
  else
    set -- -swf "$demo" --headless --frames 120 --screenshot "$build/screenshot.png" --state-dir "$build/state"
    echo "play: no display; playing headless, the last frame goes to $build/screenshot.png"
  fi
fi
exec "$build/vorbelin-host" "$@"
