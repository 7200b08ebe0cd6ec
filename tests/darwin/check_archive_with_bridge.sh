#!/usr/bin/env bash
# The symbol check over what the iOS archive holds: this machine's libvexlo.a (engine, extension,
# binding layer, ELF) and the iOS bridge's objects, which the iOS archive carries in place of the
# Linux stand-in, compiled here for arm64 iOS (Mach-O). Read together, every call the engine makes
# into the bridge must be one the bridge defines, and every call the bridge makes must be on the
# lists of what iOS provides. A skip of the bridge's compile (no clang++) is passed on as a skip.
# Usage: check_archive_with_bridge.sh OUT_DIR CHECK-BRIDGE-COMMAND... -- CHECK-SYMBOLS-COMMAND...
# (the bridge's objects are written to OUT_DIR and given to the symbol check after --mach-o).
set -uo pipefail
out=$1
shift
bridge=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do bridge+=("$1"); shift; done
shift
rm -rf "$out"
compiled=$("${bridge[@]}" --out "$out" 2>&1)
status=$?
echo "$compiled"
if grep -q "^skipped:" <<<"$compiled"; then exit 0; fi
[ $status -eq 0 ] || { echo "FAIL: the bridge did not compile for iOS" >&2; exit 1; }
objects=("$out"/*.o)
"$@" --mach-o "${objects[@]}"
