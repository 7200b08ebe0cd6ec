#!/usr/bin/env bash
# Cross-builds the engine and its tests for Linux arm64 and runs them through qemu user mode, to
# keep the code portable to the arm64 targets we ship on.
# Usage: scripts/test-arm64.sh [build-dir] [extra cmake args...]   (default build dir: build-arm64)
# VEXLO_CTEST_ARGS adds arguments to ctest (for example "-L memory"); VEXLO_JOBS sets the build jobs
# (default: the number of cores); VEXLO_ARM64_EXEC_TESTS replaces the regex of tests left out without binfmt_misc;
# VEXLO_ARM64_VMEM_KB the address-space cap of each test (default 16 GiB).
# Installs what it needs on Debian 12 (idempotent: only missing packages, one `apt-get update`).
# --install-only installs those packages and stops (CI installs everything before its stages run
# side by side).
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/test-arm64.sh [--help] [--version] [--install-only] [build-dir] [extra cmake args...]

Cross-builds the engine and its tests for Linux arm64 in build-dir (default: build-arm64) and runs
them through qemu user mode, installing what it needs first (Debian 12, only missing packages).
Extra arguments go to cmake. --install-only installs those packages and stops. VEXLO_CTEST_ARGS
adds arguments to ctest (for example "-L memory"); VEXLO_JOBS sets the build jobs (default: the
number of cores); VEXLO_ARM64_EXEC_TESTS replaces the regex of tests left out without binfmt_misc;
VEXLO_ARM64_VMEM_KB the address-space cap of each test (default 16 GiB).
USAGE
}

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/options.sh
source "$root/scripts/options.sh"
install_only=0
if [ "${1:-}" = "--install-only" ]; then install_only=1; shift; fi
vexlo_first_argument test-arm64.sh "$root" "${1:-}"
build="${1:-$root/build-arm64}"
shift || true
jobs="${VEXLO_JOBS:-$(nproc)}"
start=$(date +%s)

packages=(
  cmake make ninja-build
  g++-aarch64-linux-gnu   # cross compiler and the arm64 libc/libstdc++ in /usr/aarch64-linux-gnu
  qemu-user               # qemu-aarch64 runs the test binaries
  googletest              # GoogleTest sources, built with the cross compiler inside the build
  # The Opus glue's libraries for arm64 (Debian multiarch: beside the host's, same headers), found
  # by the cross linker in /usr/lib/aarch64-linux-gnu and by qemu's loader at run time.
  libopus-dev:arm64 libopusfile-dev:arm64 libogg-dev:arm64
  # The Vorbis media writer's encoder and the Vorbis tests' reference decoders, for arm64 too.
  libvorbis-dev:arm64 libstb-dev:arm64
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "test-arm64: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then $SUDO dpkg --add-architecture arm64; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ $install_only -eq 1 ]; then exit 0; fi

# Parts left out of the cross build, and why.
echo "test-arm64: skipping the benchmarks (Google Benchmark and the reference libraries are only installed for the host)"

# shellcheck source=scripts/generator.sh
source "$root/scripts/generator.sh"
vexlo_choose_generator "$build"
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXLO_BUILD_BENCH=OFF \
  -DVEXLO_BUILD_TESTS=ON \
  "$@" >/dev/null
# Everything in one build, going on past a target that fails, so that the tests of the others still
# run; a test binary that did not build shows up in ctest as <target>_NOT_BUILT, and the script
# fails at the end. (One build, not the engine first: the tests' sources compile beside the
# engine's.)
keep_going=(-k)
if grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then keep_going=(-k 0); fi
build_status=0
cmake --build "$build" -j "$jobs" -- "${keep_going[@]}" || build_status=$?
# An engine that does not build for arm64 leaves no test to run: say so plainly (asking for the
# engine again costs nothing when it is built).
if [ $build_status -ne 0 ] && ! cmake --build "$build" -j "$jobs" --target vexlo_engine >/dev/null 2>&1; then
  echo "test-arm64: the engine does not build for arm64 (errors above)" >&2
  exit 1
fi
built=$(date +%s)
echo "test-arm64: build took $((built - start)) s"
if [ $build_status -ne 0 ]; then
  echo "test-arm64: some targets did not build for arm64 (errors above); running the tests of the others"
fi

cd "$build"
# Tests that start a second arm64 process (a death test in the "threadsafe" style re-executes
# the test binary; the host executable run through the shell) need the kernel to hand arm64
# binaries to qemu (binfmt_misc). Without that registration they cannot pass: the ones that say
# so ("Exec format error") are counted as skipped after the run, the ones that cannot say so
# are left out by name.
#
# The test of 70,000 real voices on one media (a count past 16 bits, not a processor question)
# renders its voices for about 11 s natively, several minutes under qemu: it runs on x86-64 in the
# plain and sanitizer builds and is left out here.
emulated_skip='^MediaVoices\.SeventyThousandRealVoices'
no_binfmt=0
exclude=(-E "$emulated_skip")
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  no_binfmt=1
  skip="${VEXLO_ARM64_EXEC_TESTS:-^ScenarioExecutable\.}"
  echo "test-arm64: no binfmt_misc entry for qemu-aarch64: tests that exec an arm64 child process are skipped ($skip, and those failing with 'Exec format error')"
  exclude=(-E "$skip|$emulated_skip")
fi
# qemu user mode grants mappings the kernel would refuse (a test asks for a 64 TiB thread stack
# to see thread creation fail) and then spends host memory on bookkeeping for them, until the
# OOM killer steps in. A cap on each test's address space gives those requests their native
# failure again.
vmem_kb="${VEXLO_ARM64_VMEM_KB:-16777216}"
echo "test-arm64: limiting each test's address space to ${vmem_kb} KiB (ulimit -v)"
ulimit -v "$vmem_kb"

# Under qemu a test runs 20 to 30 times slower than natively, and the slowest take a few seconds
# there: one still running after 120 s hangs (VEXLO_ARM64_TEST_TIMEOUT changes it for a look).
arm64_timeout="${VEXLO_ARM64_TEST_TIMEOUT:-120}"
log="$build/Testing/arm64-ctest.log"
mkdir -p "$build/Testing"
status=0
# shellcheck disable=SC2086
ctest --output-on-failure -j "$jobs" --timeout "$arm64_timeout" "${exclude[@]}" ${VEXLO_CTEST_ARGS:-} 2>&1 | tee "$log" || status=$?

# Failures that are only the missing binfmt_misc registration become skips.
exec_skipped=()
if [ $status -ne 0 ] && [ $no_binfmt -eq 1 ] && [ -f Testing/Temporary/LastTestsFailed.log ]; then
  mapfile -t failed < <(cut -d: -f2- Testing/Temporary/LastTestsFailed.log)
  for name in "${failed[@]}"; do
    # A parameterised test's name carries its parameter ("  # GetParam() = ..."): matched as it
    # stands, not as a pattern.
    pattern=$(printf '%s' "$name" | sed 's/[][\.*^$()+?{}|]/\\&/g')
    out=$(ctest -R "^${pattern}\$" --output-on-failure --timeout "$arm64_timeout" 2>&1 || true)
    if grep -q "Exec format error" <<<"$out"; then
      exec_skipped+=("$name")
    fi
  done
fi
if [ ${#exec_skipped[@]} -ne 0 ]; then
  echo "test-arm64: skipped, since they exec an arm64 child process (needs binfmt_misc):"
  printf '  %s\n' "${exec_skipped[@]}"
fi

echo "test-arm64: tests took $(( $(date +%s) - built )) s, $(( $(date +%s) - start )) s in all"
summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
if [ -n "$summary" ]; then
  nfailed=$(echo "$summary" | cut -d' ' -f1)
  ntotal=$(echo "$summary" | awk '{print $NF}')
  nskipped=$(grep -c '(Skipped)$' "$log" || true)
  nfailed=$((nfailed - ${#exec_skipped[@]}))
  nskipped=$((nskipped + ${#exec_skipped[@]}))
  if [ ${#exclude[@]} -ne 0 ]; then
    nexcluded=$(ctest -N -R "$skip" | grep -Eo 'Total Tests: [0-9]+' | grep -Eo '[0-9]+' || echo 0)
    ntotal=$((ntotal + nexcluded))
    nskipped=$((nskipped + nexcluded))
  fi
  if [ $nfailed -eq 0 ] && [ $status -ne 0 ]; then status=0; fi
  echo "arm64: $((ntotal - nfailed - nskipped)) passed, $nfailed failed, $nskipped skipped"
fi
if [ $status -eq 0 ]; then status=$build_status; fi
exit $status
