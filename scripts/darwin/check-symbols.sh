#!/usr/bin/env bash
# Reads the undefined symbols of archives and objects and fails on any that is not on the lists
# of what the target provides: for iOS, ios-system-symbols.txt (what iOS's system library,
# libc++ and the compiler's runtime provide and support) and, for objects built here, the ELF
# and glibc spellings of the same things (elf-spellings.txt).
#
# A symbol defined by one of the files read, or by a --defined-by file (the rest of the engine,
# for objects read apart from it), is not undefined: the engine's own cross references.
# With --linux-road LIST --members ARCHIVE...: a symbol the list names is accepted when every
# member of those archives that calls it is one the list names beside it (the platform layer's
# Linux road, whose Darwin road a separate run of this check reads compiled); it is reported
# as such. Anything else is a failure, with the members that call it.
#
# The files after --mach-o are Mach-O (an iOS slice's libvexlo.a, read on the Mac with Xcode's nm,
# or llvm-nm; the iOS bridge's objects compiled here): each symbol's leading underscore, the C
# names' Mach-O spelling, is taken off before it is compared with the lists, which hold the C
# names. Files before it are ELF, so one run can read this machine's archive and the bridge's
# Mach-O objects together: a C++ name one of them calls and the other defines is matched by its
# demangled form, with the two C++ libraries' spellings of std (std::__1, std::__cxx11, the
# [abi:cxx11] tag) and of 64-bit integers (long long on Darwin, long on Linux) made one.
#
# Usage: check-symbols.sh [--nm NM] --allow LIST [--allow LIST]... [--defined-by FILE]...
#                         [--linux-road LIST --members ARCHIVE [--members ARCHIVE]...] [FILE...]
#                         [--mach-o FILE...]
# A list holds one symbol or shell pattern (_ZNSt3__1*) a line; '#' starts a comment.
set -euo pipefail
# Associative arrays need bash 4; the /bin/bash of macOS is 3.2.
if [ "${BASH_VERSINFO[0]}" -lt 4 ]; then
  echo "check-symbols: needs bash 4 or later (on a Mac: brew install bash, then run it with that bash)" >&2
  exit 2
fi
nm=nm
allow=()
linux_road=""
members=()
defined_by=()
files=()
formats=()  # each file's symbol prefix: "" for ELF, "_" for Mach-O
member_prefix=""
prefix=""
while [ $# -gt 0 ]; do
  case "$1" in
    --nm) nm=$2; shift 2 ;;
    --mach-o) prefix="_"; shift ;;
    --allow) allow+=("$2"); shift 2 ;;
    --linux-road) linux_road=$2; shift 2 ;;
    --members) members+=("$2"); member_prefix=$prefix; shift 2 ;;
    --defined-by) defined_by+=("$2"); shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "check-symbols: unknown option $1" >&2; exit 2 ;;
    *) files+=("$1"); formats+=("$prefix"); shift ;;
  esac
done
if [ ${#allow[@]} -eq 0 ] || [ ${#files[@]} -eq 0 ]; then
  echo "check-symbols: give at least one --allow list and one file (--help)" >&2
  exit 2
fi

for f in "${allow[@]}" "${files[@]}" "${members[@]}" "${defined_by[@]}" ${linux_road:+"$linux_road"}; do
  [ -f "$f" ] || { echo "check-symbols: no such file: $f" >&2; exit 2; }
done

# A list's entries: comments and blanks dropped, the first word of each line.
entries() { sed -e 's/#.*//' "$@" | awk 'NF { print $1 }'; }

declare -A exact=()
patterns=()
while read -r e; do
  if [[ "$e" == *[\*\?\[]* ]]; then patterns+=("$e"); else exact["$e"]=1; fi
done < <(entries "${allow[@]}")

# Undefined (U, weak w/v) and defined symbols of the files, POSIX format ("name type ..."), each
# file's prefix taken off. Archive member headers ("lib.a[x.o]:") have one field and are dropped.
symbols() { # "undefined" or "defined": the files of each format in turn
  local want=$1 p f group
  for p in "" "_"; do
    group=()
    for i in "${!files[@]}"; do [ "${formats[$i]}" = "$p" ] && group+=("${files[$i]}"); done
    if [ "$want" = defined ] && [ "$p" = "" ]; then group+=("${defined_by[@]}"); fi
    [ ${#group[@]} -eq 0 ] && continue
    if [ "$want" = undefined ]; then
      "$nm" -P "${group[@]}" | awk '$2 ~ /^[Uwv]$/ { print $1 }'
    else
      "$nm" -P --defined-only "${group[@]}" | awk 'NF >= 2 && $2 !~ /^[Uwv]$/ { print $1 }'
    fi | sed "s/^$p//"
  done | sort -u
}
# A name as the two C++ libraries' builds of one declaration agree on it: C names as they are,
# C++ names demangled with each library's own spellings made one. Prints "key<TAB>name".
keyed() {
  local names
  names=$(cat)
  [ -z "$names" ] && return 0
  paste <(echo "$names" | c++filt | sed -e 's/std::__1::/std::/g' -e 's/std::__cxx11::/std::/g' \
                                        -e 's/\[abi:[^]]*\]//g' -e 's/long long/long/g') <(echo "$names")
}
undefined=$(symbols undefined)
defined=$(symbols defined)
undefined=$(comm -23 <(echo "$undefined") <(echo "$defined") | sed '/^$/d')
# Cross-format references: what one format calls and the other defines under its own spelling.
if [ -n "$undefined" ] && printf '%s\n' "${formats[@]}" | sort -u | awk 'END { exit NR < 2 }'; then
  undefined=$(awk -F'\t' 'NR == FNR { have[$1] = 1; next } !($1 in have) { print $2 }' \
                <(echo "$defined" | keyed) <(echo "$undefined" | keyed) | sort -u)
fi

allowed() {
  [ -n "${exact[$1]+x}" ] && return 0
  local p
  for p in "${patterns[@]}"; do
    # shellcheck disable=SC2053
    [[ "$1" == $p ]] && return 0
  done
  return 1
}

# The Linux road: symbol -> the members allowed to call it.
declare -A road=()
if [ -n "$linux_road" ]; then
  while read -r sym objs; do
    [ -n "$sym" ] && road["$sym"]="$objs"
  done < <(sed -e 's/#.*//' "$linux_road" | awk 'NF >= 2')
fi
# The members of the given archives that call a symbol, one a line.
callers() {
  [ ${#members[@]} -eq 0 ] && return 0
  "$nm" -A -P -u "${members[@]}" 2>/dev/null | awk -v s="$member_prefix$1" '$2 == s { print $1 }' |
    sed -e 's/:$//' -e 's/.*\[\(.*\)\]$/\1/' -e 's/.*://' | sort -u
}

failures=()
road_seen=()
while read -r sym; do
  [ -z "$sym" ] && continue
  allowed "$sym" && continue
  if [ -n "${road[$sym]+x}" ]; then
    bad=()
    found=0
    while read -r m; do
      [ -z "$m" ] && continue
      found=1
      ok=0
      for o in ${road[$sym]}; do [ "$m" = "$o" ] && ok=1; done
      [ $ok -eq 1 ] || bad+=("$m")
    done < <(callers "$sym")
    if [ $found -eq 1 ] && [ ${#bad[@]} -eq 0 ]; then
      road_seen+=("$sym")
      continue
    fi
    if [ $found -eq 0 ]; then
      failures+=("$sym (on the Linux road's list, but called from no member of the archives given)")
    else
      failures+=("$sym (called outside the Linux road, from ${bad[*]})")
    fi
    continue
  fi
  where=$(callers "$sym" | tr '\n' ' ')
  failures+=("$sym${where:+ (called from $where)}")
done <<<"$undefined"

count=$(echo "$undefined" | sed '/^$/d' | wc -l)
if [ ${#files[@]} -eq 1 ]; then what=${files[0]}; else what="the ${#files[@]} files read"; fi
if [ ${#road_seen[@]} -ne 0 ]; then
  echo "check-symbols: the Linux road of the platform layer only (its Darwin road calls none of them): ${road_seen[*]}"
fi
if [ ${#failures[@]} -ne 0 ]; then
  echo "check-symbols: FAIL: ${#failures[@]} of the $count undefined symbols of $what are not provided on the target:" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "check-symbols: all $count undefined symbols of $what are on the lists"
