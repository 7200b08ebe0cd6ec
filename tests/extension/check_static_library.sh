#!/usr/bin/env bash
# The static libvexlo.a as an iOS game links it, beside other extensions in one binary: it defines
# the entry symbol, and no other symbol of it is global, weak or unique, so nothing of it (engine,
# binding layer, inline and template code) can meet a symbol of the same name in another extension.
# The other extension here is a second copy of the library under another entry name (the case of
# two extensions built over the same binding layer): the partial link of both must see no clash.
# Usage: check_static_library.sh NM LINKER OBJCOPY ARCHIVE WORK_DIR
set -euo pipefail
nm=$1 ld=$2 objcopy=$3 archive="$(cd "$(dirname "$4")" && pwd)/$(basename "$4")" work=$5
fail() { echo "FAIL: $*" >&2; exit 1; }

# Every defined global, weak or unique symbol, as "<type> <name>".
defined=$("$nm" -g --defined-only "$archive" | awk 'NF == 3 { print $2 " " $3 }')
[ "$defined" = "T vexlo_library_init" ] ||
  fail "$archive should define vexlo_library_init (T) and no other global symbol; it defines:
$(echo "$defined" | head -20) ($(echo "$defined" | wc -l) in all)"

rm -rf "$work"
mkdir -p "$work"
(cd "$work" && ar x "$archive")
members=("$work"/*.o)
[ ${#members[@]} -eq 1 ] || fail "$archive should hold one object, not ${#members[@]}"
cp "${members[0]}" "$work/other.o"
"$objcopy" --redefine-sym vexlo_library_init=other_library_init "$work/other.o"
"$ld" -r "${members[0]}" "$work/other.o" -o "$work/both.o" 2>"$work/ld.log" ||
  fail "linking libvexlo.a with another extension clashes: $(head -5 "$work/ld.log")"
entries=$("$nm" -g --defined-only "$work/both.o" | awk 'NF == 3 { print $3 }' | sort | tr '\n' ' ')
[ "$entries" = "other_library_init vexlo_library_init " ] || fail "both entries should stay: $entries"
echo "libvexlo.a: only vexlo_library_init is global; no clash beside another extension"
