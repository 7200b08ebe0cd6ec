#!/usr/bin/env bash
# The symbol check run over a file of planted Linux-only calls: passes only when the check fails
# and names every symbol given after "--".
# Usage: expect_refused.sh CHECK [check arguments...] -- SYMBOL...
set -uo pipefail
args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
shift
out=$(bash "${args[@]}" 2>&1)
status=$?
echo "$out"
if [ $status -eq 0 ]; then echo "FAIL: the check passed over planted Linux-only calls" >&2; exit 1; fi
for sym in "$@"; do
  grep -Eq "^  $sym( |\$)" <<<"$out" || { echo "FAIL: the check did not name $sym" >&2; exit 1; }
done
echo "the check refused every planted call: $*"
