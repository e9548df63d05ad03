#!/usr/bin/env bash
# Installs every Debian package the project needs, then configures and builds the release preset.
# Usage: ./setup.sh            (install + build)
#        ./setup.sh --deps     (install only)
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  cmake ninja-build g++ pkg-config python3
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libexpat1-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-dejavu-core fonts-wine fonts-liberation2
  7zip xvfb xauth locales
  libx11-dev libxtst-dev openbox x11-xserver-utils
  emf2svg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A Russian locale (decimal comma), so tests can prove that number texts ignore the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  $sudo_cmd locale-gen
fi

[ "${1:-}" = "--deps" ] && exit 0

cmake --preset release
cmake --build --preset release

# The map control and the engine library of the archive program folder, registered for the user
# who runs this script (one registration serves both program folders; `comreg -u <lib>` undoes it).
for lib in libVTX.so libVTXAX.so; do
  build/release/bin/comreg "$(pwd)/build/city/qelvarru/$lib"
done
