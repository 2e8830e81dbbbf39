#!/usr/bin/env bash
# Installs the Debian 12 packages Peerloom needs, only those that are missing.
# Usage: scripts/deps.sh run|test
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config
          qtbase5-dev libssl-dev libsodium-dev libqrencode-dev qtkeychain-qt5-dev)
if [ "${1:-run}" = test ]; then
  # zxing-cpp reads the QR images back; the keyring gives the tests a real Secret Service.
  packages+=(libzxing-dev libbenchmark-dev gnome-keyring dbus xauth xvfb)
  # clang and its runtime (libFuzzer, the sanitizers) build the fuzz targets.
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
