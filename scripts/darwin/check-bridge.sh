#!/usr/bin/env bash
# Checks the iOS bridge's Objective-C++ sources with clang's front end, here where there is no
# Apple SDK: each file is compiled for arm64 iOS at the library's deployment target (iOS 12.0)
# against the declaration-only framework interfaces of tests/darwin/bridge-sdk/ (with its
# declaration-only C library under libc/, and clang's own libc++ headers), so every framework
# class, selector, function and constant the bridge names must be one those declare, called with
# the declared argument types, and available on iOS 12 or guarded by `if (@available(iOS N, *))`.
# Warnings are errors: a message to a selector no interface declares, an unguarded iOS 13 call
# and a call iOS lacks are refused, not warned about.
# With --out DIR each file's object is written to DIR/NAME.o (for the symbol check); otherwise
# the files are only checked (-fsyntax-only).
# Usage: check-bridge.sh [--clang CLANGXX] --sdk DIR --root DIR [--out DIR] FILE.mm...
# With --clang empty or not found, or without clang's libc++ headers: prints "skipped: ..." and
# exits 0 (CTest reports a skip).
set -uo pipefail

clang=clang++
sdk=
root=
out=
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --clang) clang="$2"; shift 2 ;;
    --sdk) sdk="$2"; shift 2 ;;
    --root) root="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [ -z "$sdk" ] || [ -z "$root" ] || [ ${#files[@]} -eq 0 ]; then
  echo "usage: check-bridge.sh [--clang CLANGXX] --sdk DIR --root DIR [--out DIR] FILE.mm..." >&2
  exit 2
fi
if [ -z "$clang" ] || ! command -v "$clang" >/dev/null 2>&1; then
  echo "skipped: no clang++ to read Objective-C++ with"
  exit 0
fi

# The C++ library an Apple target compiles against is libc++: clang's own headers of it, beside
# its installation (Debian: libc++-dev), stand in for the SDK's.
libcxx="$(dirname "$(readlink -f "$(command -v "$clang")")")/../include/c++/v1"
if [ ! -f "$libcxx/vector" ]; then
  echo "skipped: no libc++ headers beside $clang (install libc++-dev) to compile for iOS with"
  exit 0
fi

# The iOS slice's target and deployment target, blocks and automatic reference counting as the
# iOS build compiles them; no header of this machine's C library (-nostdlibinc) and no C++
# library but libc++'s. -Wunguarded-availability covers every iOS version (its -new part only
# those from iOS 11 on).
flags=(-target arm64-apple-ios12.0 -x objective-c++ -std=c++17 -fblocks -fobjc-arc -fobjc-arc-exceptions
       -nostdinc++ -nostdlibinc -isystem "$libcxx" -isystem "$sdk/libc"
       -Wall -Wextra -Werror -Werror=objc-method-access -Wundeclared-selector -Wunguarded-availability
       -ferror-limit=0 -I "$sdk" -I "$root")
[ -n "$out" ] && mkdir -p "$out"
status=0
for f in "${files[@]}"; do
  if [ -n "$out" ]; then
    what=(-O2 -c -o "$out/$(basename "$f").o")
  else
    what=(-fsyntax-only)
  fi
  if "$clang" "${flags[@]}" "${what[@]}" "$f"; then
    echo "ok: $f"
  else
    echo "FAIL: $f" >&2
    status=1
  fi
done
exit $status
