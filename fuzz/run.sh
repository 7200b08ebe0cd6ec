#!/usr/bin/env bash
# Builds the bank fuzz target with clang and runs it for a bounded time (default 60 s) over the
# writer's seeds and the corpus kept in fuzz/corpus/bank. Any crash, leak or sanitizer report
# fails the run. New interesting inputs are merged into fuzz/corpus/bank with FUZZ_MERGE=1.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target fuzz_bank_load make_seeds >/dev/null

seeds="$build/seeds"
work="$build/corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$work"
"$build/make_seeds" "$seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/fuzz_bank_load" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$work" "$seeds" "$root/fuzz/corpus/bank"

if [ "${FUZZ_MERGE:-0}" = 1 ]; then
  "$build/fuzz_bank_load" -merge=1 "$root/fuzz/corpus/bank" "$work" "$seeds"
fi
