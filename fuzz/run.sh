#!/usr/bin/env bash
# Builds the fuzz targets with clang (preset "fuzz") and runs each for a
# bounded time, starting from its kept seeds and regression inputs.
#
# usage: fuzz/run.sh [--seconds N] [target...]     (default: 15 s, every target)
#
# Inputs that reach new code are kept in build/fuzz/corpus/<target>/ (so a
# later run goes on from there); a crash leaves its input in
# build/fuzz/artifacts/<target>/ and makes the script fail. Each run's output
# is in build/fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=15
if [[ "${1:-}" == "--seconds" ]]; then
  seconds="$2"
  shift 2
fi
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=($(ls fuzz/corpus))
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The platform library links the shared sanitizer runtime, which the loader
# does not place first; the check is only about that order.
export ASAN_OPTIONS="${ASAN_OPTIONS:-intercept_tls_get_addr=0:verify_asan_link_order=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# -print_funcs=0: naming each newly reached function starts the symbolizer,
# which takes most of a short run.
# Every path is absolute: a target may change its working folder, and
# libFuzzer reads and writes the corpus folders while it runs.
root="$PWD"
failed=()
for target in "${targets[@]}"; do
  program="$root/build/fuzz/fuzz/fuzz_$target"
  corpus="$root/build/fuzz/corpus/$target"
  artifacts="$root/build/fuzz/artifacts/$target/"
  log="$root/build/fuzz/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  inputs=("$root/fuzz/corpus/$target")
  [[ -d "$root/fuzz/regressions/$target" ]] && inputs+=("$root/fuzz/regressions/$target")
  echo "fuzz: $target for ${seconds}s"
  if "$program" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -print_funcs=0 \
       -artifact_prefix="$artifacts" "$corpus" "${inputs[@]}" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" | sed 's/^/  /' || true
  else
    echo "fuzz: $target FAILED; its input is in $artifacts, the run's output in $log:"
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
