# Shared by the scripts that take [build-dir] [extra cmake args...]: the first argument answered
# or refused before the script creates anything (an option is never a build folder to make).
# vexlo_first_argument NAME ROOT [ARG] answers --help and -h with the caller's usage function,
# --version with NAME and the project version of ROOT/CMakeLists.txt, and refuses any other
# option with the usage on standard error (exit 2); anything else returns to the caller.
vexlo_first_argument() {
  local name="$1" root="$2" arg="${3:-}"
  case "$arg" in
    --help|-h)
      usage
      exit 0 ;;
    --version)
      echo "$name $(sed -n 's/^project(vexlo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
      exit 0 ;;
    -*)
      echo "$name: unknown option '$arg'" >&2
      usage >&2
      exit 2 ;;
  esac
}
