#!/usr/bin/env bash
# Builds an optimised tree in build-bench/ and runs every bench_* executable in it.
# Arguments go to each benchmark (e.g. --benchmark_filter=qr).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DPEERLOOM_BUILD_TESTS=OFF -DPEERLOOM_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j2
# bench_batch starts the real peerloom-cli for a batch of 1,000 clients and
# sets it against the window's generate button on the same large router.
mapfile -t benches < <(find build-bench -type f -name 'bench_*' ! -name '*.*' -perm -u+x | sort)
if [ ${#benches[@]} -eq 0 ]; then
  echo "No bench_* executables in build-bench" >&2
  exit 1
fi
for bench in "${benches[@]}"; do
  echo "== $bench"
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done

# Time from process start to the window shown (offscreen), and its resident
# memory, over 15 launches with a throw-away home so no settings are read.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
times=() rss=()
for _ in $(seq 15); do
  start=$(date +%s%N)
  read -r shown kib < <(HOME="$home" XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=offscreen \
                        build-bench/bench/startup_probe 2>/dev/null)
  times+=($(( (shown - start) / 1000000 )))
  rss+=("$kib")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
echo "== startup: median $(median "${times[@]}") ms to the window shown, median RSS $(( $(median "${rss[@]}") / 1024 )) MiB (15 launches)"
