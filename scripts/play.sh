#!/usr/bin/env bash
# Installs what is missing, builds the program (optimised, with debug info) and runs
# it. Extra arguments go to the program; without any, it runs a short headless session.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORBELIN_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target vorbelin

if [ $# -eq 0 ]; then
  set -- --headless --frames 120
fi
exec "$build/vorbelin" "$@"
