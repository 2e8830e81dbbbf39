#!/usr/bin/env bash
# Builds the RouterOS simulator and starts it as a demo router on 127.0.0.1:8728
# (user admin, empty password), so Peerloom can be tried without a router.
# Further arguments go to the simulator, e.g. --tls, --port N, --password TEXT,
# or --fixture FILE in place of the demo content (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build-demo -G Ninja -DPEERLOOM_BUILD_TESTS=ON -DPEERLOOM_BUILD_BENCH=OFF >/dev/null
cmake --build build-demo --target routeros-sim
exec build-demo/tests/sim/routeros-sim --demo "$@"
