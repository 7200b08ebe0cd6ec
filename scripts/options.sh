# Shared by the scripts under scripts/ that take [build-dir] [extra cmake args...] (test.sh,
# test-arm64.sh, check-release-sockets.sh, test-estimates.sh): the first argument answered
# or refused before the script creates anything (an option is never a build folder to make).
# vexlo_first_argument NAME ROOT [ARG] answers --help and -h with the caller's usage function,
# --version with NAME and the project version of ROOT/CMakeLists.txt, and refuses any other
# option with the usage on standard error (exit 2); anything else returns to the caller.
# vexlo_version NAME ROOT prints "NAME <version>", the project version of ROOT/CMakeLists.txt, for
# the scripts that read their options themselves.
vexlo_version() {
  echo "$1 $(sed -n 's/^project(vexlo VERSION \([0-9.]*\).*/\1/p' "$2/CMakeLists.txt")"
}

vexlo_first_argument() {
  local name="$1" root="$2" arg="${3:-}"
  case "$arg" in
    --help|-h)
      usage
      exit 0 ;;
    --version)
      vexlo_version "$name" "$root"
      exit 0 ;;
    -*)
      echo "$name: unknown option '$arg'" >&2
      usage >&2
      exit 2 ;;
  esac
}
