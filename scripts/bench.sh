#!/usr/bin/env bash
# Builds an optimised tree in build-bench/ and runs every bench_* executable in it.
# Arguments go to each benchmark (e.g. --benchmark_filter=qr).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DPEERLOOM_BUILD_TESTS=OFF -DPEERLOOM_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2
mapfile -t benches < <(find build-bench -type f -name 'bench_*' ! -name '*.*' -perm -u+x | sort)
if [ ${#benches[@]} -eq 0 ]; then
  echo "No bench_* executables in build-bench" >&2
  exit 1
fi
for bench in "${benches[@]}"; do
  echo "== $bench"
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
