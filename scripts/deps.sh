#!/usr/bin/env bash
# Installs the Debian 12 packages Peerloom needs, only those that are missing.
# As root it installs directly; as a user it asks sudo, and only when something
# is missing, so a second start never asks for a password.
# Usage: scripts/deps.sh run|package|test
set -euo pipefail

kind=${1:-run}
# Qt Linguist's tools build the translations; Qt's own translations are read at run time.
packages=(cmake ninja-build g++ pkg-config
          qtbase5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n
          libssl-dev libsodium-dev libqrencode-dev qtkeychain-qt5-dev)
case "$kind" in
  run) ;;
  # CPack reads the binaries with file and dpkg-shlibdeps to compute the .deb's dependencies.
  package) packages+=(dpkg-dev file) ;;
  test)
    # zxing-cpp reads the QR images back; the keyring gives the tests a real Secret Service.
    packages+=(libzxing-dev libbenchmark-dev gnome-keyring dbus xauth xvfb)
    # The accessibility bus and its registry, for the benchmark with the screen reader's bridge on.
    packages+=(at-spi2-core)
    # clang and its runtime (libFuzzer, the sanitizers) build the fuzz targets.
    packages+=(clang libclang-rt-14-dev)
    # The package check validates the installed files and builds the .deb;
    # lintian and hardening-check (in devscripts) are Debian's own checks of it.
    packages+=(desktop-file-utils appstream dpkg-dev file lintian devscripts)
    # The fleet example's test runs its playbook.
    packages+=(ansible-core) ;;
  *) echo "Usage: $0 run|package|test" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}), or install sudo, then start again." >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
# sudo resets the environment, so the variable goes through env.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
