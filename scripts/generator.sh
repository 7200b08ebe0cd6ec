# Sourced by the build scripts before they configure a build folder: a new folder is configured
# for Ninja when it is installed (scripts/install-deps.sh installs it). Ninja compiles a target's
# sources while the libraries it links are still being built, where Make waits for each library
# first, so one long source file of the engine does not hold up every test's compiles. A folder
# already configured keeps its generator (CMake would refuse another), and CMAKE_GENERATOR set by
# the caller wins.
vexlo_choose_generator() {
  if [ -z "${CMAKE_GENERATOR:-}" ] && [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    export CMAKE_GENERATOR=Ninja
  fi
}
