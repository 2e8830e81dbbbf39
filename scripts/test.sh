#!/usr/bin/env bash
# Installs what is missing, builds Peerloom with its tests and runs every test:
# the fuzz targets for a short while, the whole suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, what the shipped build installs and packages,
# then the whole suite as shipped (its summary comes last).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

cmake -S . -B build-tests -G Ninja -DPEERLOOM_BUILD_TESTS=ON -DPEERLOOM_BUILD_BENCH=ON >/dev/null
cmake --build build-tests
cmake -S . -B build-asan -G Ninja -DPEERLOOM_BUILD_TESTS=ON -DPEERLOOM_BUILD_BENCH=OFF \
      -DPEERLOOM_SANITIZE=ON >/dev/null
cmake --build build-asan

bash scripts/fuzz.sh 20

echo "== The test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
# A leak's stack stops at the first frame without a frame pointer (Qt's own):
# for the whole of it, run the test again with ASAN_OPTIONS=fast_unwind_on_malloc=0,
# which takes many times as long.
ASAN_OPTIONS=detect_leaks=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash scripts/ctest-session.sh build-asan -j "$(nproc)"

# The install tree and the .deb of the shipped build.
bash scripts/check-package.sh build-tests

echo "== The test suite"
bash scripts/ctest-session.sh build-tests -j "$(nproc)"
