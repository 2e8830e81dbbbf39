#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ and runs each for the given number of seconds on a copy of its
# seed corpus, so the repository is never written. Exits non-zero on any crash,
# leak, time-out or sanitizer report; the input that did it is kept in
# build-fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds-per-target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

bash scripts/deps.sh test
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DPEERLOOM_FUZZ=ON \
      -DPEERLOOM_BUILD_TESTS=OFF -DPEERLOOM_BUILD_BENCH=OFF >/dev/null

# Each target with the longest input worth trying: a few replies, a pasted key,
# a comment, an address with a used set, an IPv6 prefix with its routes.
declare -A max_len=([fuzz_wire_reply]=8192 [fuzz_private_key]=512 [fuzz_comment]=2048
                    [fuzz_address]=4096 [fuzz_ipv6_address]=4096)
targets=(fuzz_wire_reply fuzz_private_key fuzz_comment fuzz_address fuzz_ipv6_address)
cmake --build build-fuzz -j2 --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$PWD/build-fuzz/artifacts
mkdir -p "$artifacts"
# One target on each core at a time; each still runs for its full time.
run_target() {
  local target=$1
  cp -r "fuzz/corpus/$target" "$work/$target"
  if UBSAN_OPTIONS=print_stacktrace=1 "build-fuzz/fuzz/$target" \
       -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len="${max_len[$target]}" -print_final_stats=1 \
       -artifact_prefix="$artifacts/$target-" "$work/$target" 2>"$work/$target.log"; then
    echo ok >"$work/$target.status"
  else
    echo failed >"$work/$target.status"
  fi
}
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n; done
  run_target "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  echo "== $target: ${seconds} s"
  if [ "$(cat "$work/$target.status")" != ok ]; then
    failed+=("$target")
    tail -n 60 "$work/$target.log"
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$work/$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "All fuzz targets ran clean."
