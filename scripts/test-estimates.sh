#!/usr/bin/env bash
# Runs the tests of the folders whose results pass through the hardware estimates with every
# estimate moved to the edge of its documented precision, once up and once down
# (-DVEXLO_ESTIMATE_WORST_CASE=ON, engine/base/VxEstimate.h). A test that holds only for the
# estimates of the processor it was written on fails here, whatever processor runs it.
# Usage: scripts/test-estimates.sh [build-dir] [extra cmake args...]   (default: build-estimates)
# VEXLO_ESTIMATE_FOLDERS replaces the folders (a space-separated list of test folders).
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/test-estimates.sh [--help] [--version] [build-dir] [extra cmake args...]

Runs the tests of the folders whose results pass through the hardware estimates with every
estimate moved to the edge of its documented precision, once up and once down
(-DVEXLO_ESTIMATE_WORST_CASE=ON), built in build-dir (default: build-estimates). Extra arguments go
to cmake. VEXLO_ESTIMATE_FOLDERS replaces the folders (a space-separated list of test folders).
USAGE
}

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/options.sh
source "$root/scripts/options.sh"
vexlo_first_argument test-estimates.sh "$root" "${1:-}"
build="${1:-$root/build-estimates}"
shift || true

# Every folder whose code reaches a reciprocal or reciprocal-square-root estimate: the math and
# vector layer itself, the panners and what pans through them (voices, busses, game objects,
# attenuation rays, spatial audio, the lower engine's mix), the spectral effects and plug-ins, and
# the end-to-end roads that hear a panned sound.
folders=(${VEXLO_ESTIMATE_FOLDERS:-base dsp panning voice lower bus spatial gameobjects plugins output music containers firstsound modulators})
targets=()
labels=""
for f in "${folders[@]}"; do
  targets+=("vexlo_tests_$f")
  labels="${labels:+$labels|}$f"
done
label_regex="^(${labels})(-concurrency)?\$"

for direction in up down; do
  echo "== estimates moved $direction by their bound"
  if [ "$direction" = up ]; then
    VEXLO_ESTIMATE_DIRECTION=up VEXLO_BUILD_TARGETS="${targets[*]}" VEXLO_CTEST_ARGS="-L $label_regex" \
      bash "$root/scripts/test.sh" "$build" -DVEXLO_ESTIMATE_WORST_CASE=ON -DVEXLO_BUILD_BENCH=OFF "$@"
  else
    (cd "$build" && VEXLO_ESTIMATE_DIRECTION=down ctest --output-on-failure -j "$(nproc)" --timeout 600 -L "$label_regex")
  fi
done
