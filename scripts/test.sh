#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs every test
# (the fuzz targets replay their kept inputs as tests), runs every fuzz
# target for 15 s (fuzz/run.sh; a finding fails the run), then builds the
# Debian package and checks it by installing it (scripts/package-test.sh).
# Pass --sanitizers to also run the suites under ASan+UBSan and TSan.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs a preset's whole suite. A test that skips itself (a tool or a right
# missing) counts as failed here: the test command runs every test.
run_suite() {
  local log
  log=$(mktemp)
  local status=0
  ctest --preset "$1" -j2 2>&1 | tee "$log" || status=$?
  if grep -q '(Skipped)$' "$log"; then
    echo "test: these tests skipped themselves; the test command runs every test:" >&2
    grep '(Skipped)$' "$log" >&2
    status=1
  fi
  rm -f "$log"
  return "$status"
}

scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
run_suite ci
fuzz/run.sh --seconds 15

# The Debian package: built, installed, upgraded and purged on this machine,
# which needs root (as CI runs).
if [[ $(id -u) == 0 ]]; then
  scripts/package-test.sh
else
  echo "test: the package test needs root; skipped (run scripts/package-test.sh as root)"
fi

if [[ "${1:-}" == "--sanitizers" ]]; then
  for preset in asan tsan; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    run_suite "$preset"
  done
fi
