#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs every test
# (the fuzz targets replay their kept inputs as tests), then runs every fuzz
# target for 15 s (fuzz/run.sh); a finding fails the run.
# Pass --sanitizers to also run the suites under ASan+UBSan and TSan.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci -j2
fuzz/run.sh --seconds 15

if [[ "${1:-}" == "--sanitizers" ]]; then
  for preset in asan tsan; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset" -j2
  done
fi
