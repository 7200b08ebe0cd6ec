#!/usr/bin/env bash
# The bridge's syntax check run over planted faults: passes only when the check refuses every
# file given after "--", each with a diagnostic that contains its expected text. A skip of the
# check (no clang++) is passed through as a skip.
# Usage: expect_bridge_refused.sh CHECK-COMMAND... -- FILE=TEXT...
set -uo pipefail
args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
shift
fail=0
for pair in "$@"; do
  file="${pair%%=*}"
  text="${pair#*=}"
  out=$("${args[@]}" "$file" 2>&1)
  status=$?
  if grep -q "^skipped:" <<<"$out"; then echo "$out"; exit 0; fi
  if [ $status -eq 0 ]; then
    echo "FAIL: the check passed over the planted fault of $file" >&2
    fail=1
  elif ! grep -qF -- "$text" <<<"$out"; then
    echo "$out"
    echo "FAIL: the check refused $file without saying: $text" >&2
    fail=1
  else
    echo "refused as expected: $(basename "$file"): $(grep -m1 -F -- "$text" <<<"$out")"
  fi
done
exit $fail
