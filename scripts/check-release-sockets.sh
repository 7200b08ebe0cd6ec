#!/usr/bin/env bash
# A shipped game opens no socket: builds the extension library (shared and static) and the
# connection's tests in Release, as a game ships it, and fails when the Release build asks for the
# authoring connection, when either library references a socket call, or when the connection's
# tests find the connection compiled in.
# Usage: scripts/check-release-sockets.sh [build-dir] [extra cmake args...]   (default: build-release)
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/check-release-sockets.sh [--help] [--version] [build-dir] [extra cmake args...]

A shipped game opens no socket: builds the extension library (shared and static) and the
connection's tests in Release in build-dir (default: build-release), as a game ships it, and fails
when the Release build asks for the authoring connection, when either library references a socket
call, or when the connection's tests find the connection compiled in. Extra arguments go to cmake.
USAGE
}

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/options.sh
source "$root/scripts/options.sh"
vexlo_first_argument check-release-sockets.sh "$root" "${1:-}"
build="${1:-$root/build-release}"
shift || true

bash "$root/scripts/install-deps.sh"
# shellcheck source=scripts/generator.sh
source "$root/scripts/generator.sh"
vexlo_choose_generator "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXLO_BUILD_BENCH=OFF "$@" >/dev/null
if ! grep -q '^VEXLO_AUTHORING_CONNECTION:BOOL=OFF$' "$build/CMakeCache.txt"; then
  echo "check-release-sockets: a Release build asks for the authoring connection (VEXLO_AUTHORING_CONNECTION is not OFF)" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)" --target vexlo vexlo_static vexlo_tests_comm

# The socket calls by their C names; nm prints an undefined dynamic symbol with its version
# (socket@GLIBC_2.2.5), which is cut off before the match.
calls='socket|socketpair|bind|listen|accept|accept4|connect|send|sendto|sendmsg|recv|recvfrom|recvmsg|getaddrinfo'
shared="$build/extension/addons/vexlo/libvexlo.so"
static="$build/extension/static/libvexlo.a"
status=0
for lib in "$shared" "$static"; do
  if [ "$lib" = "$shared" ]; then undefined=$(nm -D --undefined-only "$lib"); else undefined=$(nm --undefined-only "$lib"); fi
  found=$(awk '{print $NF}' <<<"$undefined" | sed 's/@.*//' | grep -Ex "$calls" | sort -u || true)
  if [ -n "$found" ]; then
    echo "check-release-sockets: $(basename "$lib") (Release) references socket calls: $(echo $found)" >&2
    status=1
  else
    echo "check-release-sockets: $(basename "$lib") (Release) references no socket call"
  fi
done

# The connection's own tests: each asks whether the connection is built and must find it left out
# (those of a running connection skip). The replay and the tool's other services ride on the
# connection, so a build without it has none to test.
(cd "$build" && ctest --output-on-failure -R '^(VxCommInit|VxCommStart|VxCommandChannel)' -j "$(nproc)") || status=1
exit $status
