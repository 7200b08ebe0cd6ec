#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them for a bounded time over the writer's seeds and
# the corpus each keeps in fuzz/corpus/<target>. Any crash, leak, time-out or sanitizer report
# fails the run.
#
#   fuzz/run.sh                       the bank target for FUZZ_SECONDS (default 60) seconds
#   fuzz/run.sh --all [--seconds N]   every target for N seconds (default 20), side by side
#   fuzz/run.sh --seconds N media     the named targets, N seconds each
#
# FUZZ_MERGE=1 merges the new interesting inputs into fuzz/corpus/<target>, which ctest replays.
# FUZZ_JOBS=J runs J fuzzing processes per target (libFuzzer -fork), for longer local runs;
# FUZZ_PARALLEL=P runs at most P targets at a time (default: all).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
all_targets=(bank_load media adpcm opus_media vorbis_core vorbis_media text_value scenario manifest recipe scene package comm_records proxy_execute
  midi media_import script_run proxy_engine)

seconds="${FUZZ_SECONDS:-}"
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --all) targets=("${all_targets[@]}") ;;
    --seconds) seconds="${2:?--seconds needs a number}"; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
if [ ${#targets[@]} -eq 0 ]; then
  targets=(bank_load)
  seconds="${seconds:-60}"
fi
seconds="${seconds:-20}"
case "$seconds" in ''|*[!0-9]*) echo "run.sh: --seconds needs a whole number" >&2; exit 2 ;; esac

# shellcheck source=scripts/generator.sh
source "$root/scripts/generator.sh"
vexlo_choose_generator "$build"
CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_targets=(make_seeds)
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j "$(nproc)" --target "${build_targets[@]}" >/dev/null

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
"$build/make_seeds" "$seeds"
# The demo's own recipe, project, scenario, scene and script are seeds too.
cp "$root/demo/godot/banks.json" "$seeds/recipe/"
cp "$root/demo/godot/project.godot" "$seeds/text_value/"
cp "$root/demo/godot/main.scenario" "$seeds/scenario/"
cp "$root/demo/godot/main.tscn" "$root/demo/godot/main.gd" "$seeds/scene/"
# The live edits on a running engine start from the messages kept for the framework alone.
mkdir -p "$seeds/proxy_engine"
cp "$root/fuzz/corpus/proxy_execute/"* "$seeds/proxy_engine/"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs="${FUZZ_JOBS:-1}"
logs="$build/logs"
mkdir -p "$logs"
# One target's run (and merge), its output in its log.
fuzz_one() {
  local t="$1" work="$build/corpus/$1" kept="$root/fuzz/corpus/$1" fork=() own=()
  mkdir -p "$work" "$kept" "$seeds/$1"  # a target whose seeds are only committed has no seeds folder
  if [ "$jobs" -gt 1 ]; then fork=(-fork="$jobs"); fi
  # The extension's engine keeps its objects in its own pools, which LeakSanitizer does not scan: a
  # check between inputs would take what they point to for leaks. Its leaks are checked at exit,
  # once the engine has shut down.
  if [ "$t" = script_run ]; then own=(-detect_leaks=0); fi
  (cd "$build" && "$build/fuzz_$t" "${fork[@]}" "${own[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 "$work" "$seeds/$t" "$kept") || return 1
  if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    (cd "$build" && "$build/fuzz_$t" -merge=1 "$kept" "$work" "$seeds/$t") || return 1
  fi
}
# The targets run side by side (FUZZ_PARALLEL at a time, default all of them), so that the whole
# run takes about N seconds; each one's log is printed when it ends.
parallel="${FUZZ_PARALLEL:-${#targets[@]}}"
failed=()
running=()
finish() {
  local t="$1" pid="$2"
  if wait "$pid"; then echo "== fuzz_$t: clean"; else echo "== fuzz_$t: FAILED"; failed+=("$t"); fi
  tail -n 40 "$logs/$t.log"
}
for t in "${targets[@]}"; do
  echo "== fuzz_$t for ${seconds} s"
  fuzz_one "$t" > "$logs/$t.log" 2>&1 &
  running+=("$t:$!")
  if [ ${#running[@]} -ge "$parallel" ]; then
    finish "${running[0]%%:*}" "${running[0]##*:}"
    running=("${running[@]:1}")
  fi
done
for r in "${running[@]}"; do finish "${r%%:*}" "${r##*:}"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs: $build/crash-*, leak-*, timeout-*; logs: $logs)" >&2
  exit 1
fi
