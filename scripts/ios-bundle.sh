#!/usr/bin/env bash
# Lays out addons/vexlo/ for an iOS game exactly as extension/vexlo.gdextension names it: the
# manifest, and for each .xcframework its [libraries] ios.* entries name, a static libvexlo.a in a
# device slice (ios-arm64) and a simulator slice (ios-arm64-simulator) with the Info.plist that
# lists them. Entries whose key has the tag "debug" get the debug build, the others the release one.
# The archive carries libopus, opusfile and libogg (built from source by the iOS presets), so their
# licences go beside it: addons/vexlo/licenses/<library>.COPYING.
set -euo pipefail
# Associative arrays need bash 4; the /bin/bash of macOS is 3.2.
if [ "${BASH_VERSINFO[0]}" -lt 4 ]; then
  echo "ios-bundle: needs bash 4 or later (on a Mac: brew install bash, then run it with that bash)" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<'EOF'
usage: scripts/ios-bundle.sh [--help] [--version] [--from-linux-arm64 ARCHIVE] [--linux-library SO] [--manifest FILE] OUT_DIR

Writes OUT_DIR/addons/vexlo/ as the manifest names it (the .xcframeworks of its ios.* entries).

  (default)                    on a Mac with Xcode: builds the presets ios-{device,simulator}-{debug,release}
                               (CMakePresets.json) and joins each pair with xcodebuild -create-xcframework
  --from-linux-arm64 ARCHIVE   without Xcode: the same layout, with the Info.plist written here, around the
                               aarch64 Linux static library ARCHIVE (build-arm64/extension/static/libvexlo.a)
                               in every slice and both builds; a check of the layout, not for Xcode
  --linux-library SO           also copies a Linux libvexlo.so where the manifest's linux.* entries name it
  --manifest FILE              the manifest to follow (default extension/vexlo.gdextension)
  -h, --help                   prints this and exits
  --version                    prints the version and exits
EOF
}
# shellcheck source=scripts/options.sh
source "$root/scripts/options.sh"

from_linux=""
linux_so=""
manifest="$root/extension/vexlo.gdextension"
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --version) vexlo_version ios-bundle.sh "$root"; exit 0 ;;
    --from-linux-arm64) from_linux="${2:?--from-linux-arm64 needs an archive}"; shift 2 ;;
    --linux-library) linux_so="${2:?--linux-library needs a file}"; shift 2 ;;
    --manifest) manifest="${2:?--manifest needs a file}"; shift 2 ;;
    -*) echo "ios-bundle.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    *) if [ -n "$out" ]; then echo "ios-bundle: one output folder only" >&2; exit 2; fi; out="$1"; shift ;;
  esac
done
if [ -z "$out" ]; then usage >&2; exit 2; fi

# The [libraries] entries as "key<TAB>path", the path relative to the project (res:// taken off).
libraries() {
  awk '
    /^[ \t]*\[/ { section = $0; gsub(/[ \t\[\]]/, "", section); next }
    section == "libraries" && /^[ \t]*[^;#].*=/ {
      key = $0; sub(/[ \t]*=.*/, "", key); gsub(/^[ \t]+/, "", key)
      value = $0; sub(/^[^=]*=[ \t]*"/, "", value); sub(/".*/, "", value)
      sub(/^res:\/\//, "", value)
      print key "\t" value
    }' "$manifest"
}
[ -f "$manifest" ] || { echo "ios-bundle: no manifest at $manifest" >&2; exit 1; }
addon="$out/addons/vexlo"
mkdir -p "$addon"
cp "$manifest" "$addon/vexlo.gdextension"

# Each .xcframework once, with the build it holds (debug when any key naming it has "debug").
declare -A frameworks=()
while IFS=$'\t' read -r key path; do
  case "$key" in ios|ios.*) ;; *) continue ;; esac
  case "$path" in
    *.xcframework) ;;
    *) echo "ios-bundle: $key names $path, not an .xcframework" >&2; exit 1 ;;
  esac
  build=release
  case ".$key." in *.debug.*) build=debug ;; esac
  if [ "${frameworks[$path]:-}" != debug ]; then frameworks[$path]=$build; fi
done < <(libraries)
if [ ${#frameworks[@]} -eq 0 ]; then echo "ios-bundle: the manifest names no ios.* library" >&2; exit 1; fi

# Info.plist of an .xcframework holding libvexlo.a in the two slices: the device (ios-arm64) and
# the simulator (ios-arm64-simulator), both arm64. Each slice names its binary (BinaryPath) as
# xcodebuild -create-xcframework writes it: Godot's iOS exporter reads that key to tell a static
# library's slice from a dynamic framework's.
plist_slice() { # identifier [variant]
  printf '\t\t<dict>\n\t\t\t<key>BinaryPath</key>\n\t\t\t<string>libvexlo.a</string>\n'
  printf '\t\t\t<key>LibraryIdentifier</key>\n\t\t\t<string>%s</string>\n' "$1"
  printf '\t\t\t<key>LibraryPath</key>\n\t\t\t<string>libvexlo.a</string>\n'
  printf '\t\t\t<key>SupportedArchitectures</key>\n\t\t\t<array>\n\t\t\t\t<string>arm64</string>\n\t\t\t</array>\n'
  printf '\t\t\t<key>SupportedPlatform</key>\n\t\t\t<string>ios</string>\n'
  if [ $# -gt 1 ]; then printf '\t\t\t<key>SupportedPlatformVariant</key>\n\t\t\t<string>%s</string>\n' "$2"; fi
  printf '\t\t</dict>\n'
}
write_info_plist() {
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n'
    printf '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
    printf '<plist version="1.0">\n<dict>\n\t<key>AvailableLibraries</key>\n\t<array>\n'
    plist_slice ios-arm64
    plist_slice ios-arm64-simulator simulator
    printf '\t</array>\n\t<key>CFBundlePackageType</key>\n\t<string>XFWK</string>\n'
    printf '\t<key>XCFrameworkFormatVersion</key>\n\t<string>1.0</string>\n</dict>\n</plist>\n'
  } > "$1/Info.plist"
}

if [ -n "$from_linux" ]; then
  [ -f "$from_linux" ] || { echo "ios-bundle: no archive at $from_linux" >&2; exit 1; }
  if ! readelf -h "$from_linux" 2>/dev/null | grep -q 'Machine:.*AArch64'; then
    echo "ios-bundle: $from_linux is not an aarch64 static library" >&2
    exit 1
  fi
  echo "ios-bundle: laying out the .xcframeworks around the aarch64 Linux build $from_linux (a check of the layout; the iOS build needs a Mac with Xcode)"
  for path in "${!frameworks[@]}"; do
    fw="$out/$path"
    rm -rf "$fw"
    for slice in ios-arm64 ios-arm64-simulator; do
      mkdir -p "$fw/$slice"
      cp "$from_linux" "$fw/$slice/libvexlo.a"
    done
    write_info_plist "$fw"
    echo "ios-bundle: $path (${frameworks[$path]})"
  done
else
  if ! command -v xcodebuild >/dev/null 2>&1; then
    echo "ios-bundle: the iOS build needs a Mac with Xcode (xcodebuild); without it, --from-linux-arm64 lays out the folder from the aarch64 Linux build" >&2
    exit 1
  fi
  cd "$root"
  for build in debug release; do
    for platform in device simulator; do
      cmake --preset "ios-$platform-$build" >/dev/null
      cmake --build --preset "ios-$platform-$build"
    done
  done
  for path in "${!frameworks[@]}"; do
    build=${frameworks[$path]}
    fw="$out/$path"
    rm -rf "$fw"
    mkdir -p "$(dirname "$fw")"
    xcodebuild -create-xcframework \
      -library "$root/build-ios-device-$build/extension/static/libvexlo.a" \
      -library "$root/build-ios-simulator-$build/extension/static/libvexlo.a" \
      -output "$fw"
    echo "ios-bundle: $path ($build)"
  done
fi

# The licences of the libraries the archive carries (third_party/, the sources the presets build).
mkdir -p "$addon/licenses"
for lib in opus opusfile libogg; do
  cp "$root/third_party/$lib/COPYING" "$addon/licenses/$lib.COPYING"
done

if [ -n "$linux_so" ]; then
  while IFS=$'\t' read -r key path; do
    case "$key" in linux.*) mkdir -p "$out/$(dirname "$path")"; cp "$linux_so" "$out/$path" ;; esac
  done < <(libraries)
fi
echo "ios-bundle: $addon"
