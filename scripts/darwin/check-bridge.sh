#!/usr/bin/env bash
# Checks the iOS bridge's Objective-C++ sources with clang's front end, here where there is no
# Apple SDK: each file is parsed and type-checked (-fsyntax-only, nothing is compiled to code)
# against the declaration-only framework interfaces of tests/darwin/bridge-sdk/, so every
# framework class, selector, function and constant the bridge names must be one those declare,
# called with the declared argument types. Warnings are errors: a message to a selector no
# interface declares is refused, not warned about.
# Usage: check-bridge.sh [--clang CLANGXX] --sdk DIR --root DIR FILE.mm...
# With --clang empty or not found: prints "skipped: ..." and exits 0 (CTest reports a skip).
set -uo pipefail

clang=clang++
sdk=
root=
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --clang) clang="$2"; shift 2 ;;
    --sdk) sdk="$2"; shift 2 ;;
    --root) root="$2"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [ -z "$sdk" ] || [ -z "$root" ] || [ ${#files[@]} -eq 0 ]; then
  echo "usage: check-bridge.sh [--clang CLANGXX] --sdk DIR --root DIR FILE.mm..." >&2
  exit 2
fi
if [ -z "$clang" ] || ! command -v "$clang" >/dev/null 2>&1; then
  echo "skipped: no clang++ to read Objective-C++ with"
  exit 0
fi

# The host's triple (an Apple triple would want the SDK's C++ library), the iOS runtime's
# Objective-C dialect, blocks and automatic reference counting as the iOS build compiles them.
flags=(-x objective-c++ -std=c++17 -fsyntax-only -fobjc-runtime=ios-14.0 -fblocks -fobjc-arc -fobjc-arc-exceptions
       -Wall -Wextra -Werror -Werror=objc-method-access -Wundeclared-selector -ferror-limit=0
       -I "$sdk" -I "$root")
status=0
for f in "${files[@]}"; do
  if "$clang" "${flags[@]}" "$f"; then
    echo "ok: $f"
  else
    echo "FAIL: $f" >&2
    status=1
  fi
done
exit $status
