#!/usr/bin/env bash
# Installs what is missing, builds Peerloom and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build -G Ninja -DPEERLOOM_BUILD_TESTS=OFF -DPEERLOOM_BUILD_BENCH=OFF >/dev/null
cmake --build build --target peerloom
exec build/src/app/peerloom "$@"
