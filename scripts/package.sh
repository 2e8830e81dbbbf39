#!/usr/bin/env bash
# Builds an optimised Peerloom without tests in build-package/ and makes its
# Debian package there with CPack; prints the .deb's path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DPEERLOOM_BUILD_TESTS=OFF -DPEERLOOM_BUILD_BENCH=OFF >/dev/null
cmake --build build-package -j "$(nproc)"
(cd build-package && cpack -G DEB -B "$PWD") >/dev/null
ls -t "$PWD"/build-package/peerloom_*.deb | head -n 1
