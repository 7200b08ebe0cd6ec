#!/usr/bin/env bash
# Builds the demo and runs it: a console walkthrough of what the engine does today (memory
# manager, monitor, stream manager over the POSIX sample hook, the sound engine rendering offline
# with events built in code). Usage: scripts/demo.sh [build-dir] [extra cmake args...]
# (default build dir: build, the one scripts/test.sh uses). Exits with the demo's status.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" --target vexlo-demo
exec "$build/demo/vexlo-demo"
