#!/usr/bin/env bash
# Builds the project and runs the whole test suite. Usage: scripts/test.sh [build-dir] [extra cmake args...]
# VEXLO_CTEST_ARGS adds arguments to ctest (for example "-L concurrency").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
# shellcheck disable=SC2086
ctest --output-on-failure -j "$(nproc)" --timeout 600 ${VEXLO_CTEST_ARGS:-}
