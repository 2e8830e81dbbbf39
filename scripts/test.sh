#!/usr/bin/env bash
# Installs what is missing, builds Peerloom with its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build-tests -G Ninja -DPEERLOOM_BUILD_TESTS=ON -DPEERLOOM_BUILD_BENCH=ON
cmake --build build-tests
bash scripts/ctest-session.sh build-tests
