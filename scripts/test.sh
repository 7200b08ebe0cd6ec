#!/usr/bin/env bash
# Builds the project and runs the whole test suite. Usage: scripts/test.sh [build-dir] [extra cmake args...]
# VEXLO_CTEST_ARGS adds arguments to ctest (for example "-L concurrency"); VEXLO_BUILD_TARGETS builds
# only the named targets (for example vexlo_concurrency_tests) instead of everything.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/test.sh [--help] [--version] [build-dir] [extra cmake args...]

Installs what the build needs (scripts/install-deps.sh), configures and builds everything in
build-dir (default: build) and runs the whole test suite with ctest. Extra arguments go to cmake
(for example -DVEXLO_SANITIZE=address). VEXLO_CTEST_ARGS adds arguments to ctest (for example
"-L concurrency"); VEXLO_BUILD_TARGETS builds only the named targets instead of everything. Exits
with ctest's status.
USAGE
}

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/options.sh
source "$root/scripts/options.sh"
vexlo_first_argument test.sh "$root" "${1:-}"
build="${1:-$root/build}"
shift || true

bash "$root/scripts/install-deps.sh"
# shellcheck source=scripts/generator.sh
source "$root/scripts/generator.sh"
vexlo_choose_generator "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
# shellcheck disable=SC2206
if [ -n "${VEXLO_BUILD_TARGETS:-}" ]; then targets=(--target ${VEXLO_BUILD_TARGETS}); fi
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
cd "$build"
# shellcheck disable=SC2086
ctest --output-on-failure -j "$(nproc)" --timeout 600 ${VEXLO_CTEST_ARGS:-}
