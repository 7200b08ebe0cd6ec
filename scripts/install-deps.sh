#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build, test and benchmark the project.
# Idempotent: installs only missing packages, and runs `apt-get update` at most once.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake make ninja-build pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the bank writer's recipes
  nlohmann-json3-dev
  # the media writer's Vorbis encoder, and the Vorbis tests' reference decoders
  libvorbis-dev libstb-dev
  # the bank fuzzer (clang with libFuzzer and the sanitizer runtimes)
  clang libclang-rt-14-dev
  # the Darwin checks (tests/darwin): the iOS bridge compiled for arm64 iOS against libc++'s
  # headers, Mach-O objects read with llvm-nm
  libc++-14-dev llvm
  # codecs the engine calls
  libopus-dev libopusfile-dev libogg-dev
  # STK: the reverbs', modulators' and Quorvel's benchmark references (FreeVerb, SineWave, ADSR, BiQuad)
  libstk-dev
  # references the benchmarks compare against
  libmimalloc-dev libjemalloc-dev libconcurrentqueue-dev libboost-dev libtbb-dev
  # the acoustic geometry's ray reference
  libembree-dev
  libsamplerate0-dev libspeexdsp-dev libebur128-dev libopenal-dev libsndfile1-dev libjack-jackd2-dev
  libvorbis-dev libstb-dev
  # the stomp allocator's benchmark reference (loaded at run time)
  electric-fence
  # the built-in effects' LADSPA references (header, swh and tap plug-ins)
  ladspa-sdk swh-plugins tap-plugins
  # the spectral effects' benchmark references (FFTs, pitch and time shifters)
  libfftw3-dev libkissfft-dev librubberband-dev libsoundtouch-dev
  # the music renderer's benchmark reference (a MIDI sequencer)
  libfluidsynth-dev
  # the MIDI clips' benchmark reference (a standard MIDI file reader)
  libsmf-dev
  # the mesh build's benchmark reference (vertex remap)
  libmeshoptimizer-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
