#!/usr/bin/env bash
# The instances' unit is rated 2.0 or lower by systemd's own security
# analysis of its sandboxing (offline: nothing is installed or started).
#   unit_security_test.sh PATH/msgserver@.service
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$1" "$scratch/msgserver@8081.service"  # an instance of the template
report=$(systemd-analyze security --offline=true --threshold=20 "$scratch/msgserver@8081.service" 2>&1) && status=0 || status=$?
grep 'Overall exposure level' <<<"$report"
if ((status != 0)); then
  echo "$report" >&2
  echo "unit security: FAILED: the exposure is above 2.0" >&2
  exit 1
fi
