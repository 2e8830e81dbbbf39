#!/usr/bin/env bash
# Installs what is missing (through sudo when not root), builds Peerloom in
# build/ as the user who runs this and starts it as that user. Arguments go to
# the program. When nothing changed it only starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run

# A build/ left by an earlier start as root cannot be written by a user.
if [ -e build ] && [ ! -w build ]; then
  echo "$PWD/build belongs to $(stat -c %U build); remove it (sudo rm -rf build) and start again." >&2
  exit 1
fi
# Configured once; later changes to CMakeLists.txt reconfigure through the build itself.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DPEERLOOM_BUILD_TESTS=OFF -DPEERLOOM_BUILD_BENCH=OFF >/dev/null
fi
# Ninja would print "no work to do" on every start; ask first, build only when needed.
if ! ninja -C build -n peerloom | grep -qx 'ninja: no work to do.'; then
  cmake --build build --target peerloom -j "$(nproc)"
fi
exec build/src/app/peerloom "$@"
