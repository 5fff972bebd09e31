#!/usr/bin/env bash
# Installs the Debian packages that Vorbelin needs to build, test and run, and only
# those that are missing. apt-get update runs only when something must be installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3
  # Test oracles and benchmark baselines only: the program never links these.
  zlib1g-dev liblzma-dev libjpeg62-turbo-dev libpng-dev libglu1-mesa-dev
  libpcre2-dev libgmp-dev libmpg123-dev libfreetype-dev
  # ffmpeg's Nellymoser encoder and decoder: the oracle of our Nellymoser decoder.
  libavcodec-dev
  # Test inputs: an MP3 encoder for the decoder's oracle tests, and fonts to read.
  lame fonts-dejavu-core
  # The IANA zone database: local time and the zone tests read it.
  tzdata
  # An independent SVG rasteriser: the golden-image tests compare our pictures with it.
  librsvg2-bin
  # OpenGL through SDL2; the Mesa drivers give the headless (offscreen) GL context the tests use.
  libsdl2-dev libgl1-mesa-dri libgl-dev libegl-mesa0
  # The system's font list (the font files themselves are read by our own code).
  libfontconfig-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
