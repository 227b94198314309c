#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Fast when everything is present: it asks dpkg only, and apt only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev googletest
  qt6-base-dev libgl-dev
  libjack-jackd2-dev jackd2
  # PipeWire's JACK, the second MIDI service the tests and the bench run against.
  pipewire pipewire-jack pipewire-bin
  zlib1g-dev
  jalv x42-plugins fluidsynth timgm6mb-soundfont
  xvfb xauth attr xdg-utils shared-mime-info desktop-file-utils
  xdotool libxcb1-dev
  fonts-ipafont-gothic
  # The install test and make deb: the desktop opener's type lookup (mimetype), manual pages,
  # the package's tools and its checker.
  libfile-mimeinfo-perl groff-base dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to allow real-time scheduling; the answer does not matter for the tests.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
