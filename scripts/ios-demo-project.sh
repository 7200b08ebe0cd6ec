#!/usr/bin/env bash
# Lays out the demo Godot project for an iOS export (docs/ios.md, step 3): demo/godot/ copied to
# PROJECT_DIR, with the iOS addons/vexlo/ that scripts/ios-bundle.sh wrote into BUNDLE_DIR, the
# banks under GeneratedSoundBanks/iOS/ (where project.godot's base path and bank names lead) and
# the generated ID script at vexlo/vx_ids.gd (the class VX that main.gd reads, where the
# project's class list has it). The banks and the ID script come from a folder the bank build
# wrote (--banks: a Linux build's build/tests/extension/demo-banks/) or are written here by the
# host programs of a build on this machine (--tools: a Mac's build-host-tools/, the host-tools
# preset of CMakePresets.json).
# Usage: scripts/ios-demo-project.sh (--banks DIR | --tools BUILD_DIR) BUNDLE_DIR PROJECT_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
usage() { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
banks=""
tools=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --banks) banks="${2:?--banks needs a folder}"; shift 2 ;;
    --tools) tools="${2:?--tools needs a build folder}"; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "ios-demo-project: unknown option $1" >&2; usage ;;
    *) args+=("$1"); shift ;;
  esac
done
[ ${#args[@]} -eq 2 ] || usage
if [ -n "$banks" ] && [ -n "$tools" ] || [ -z "$banks$tools" ]; then
  echo "ios-demo-project: give one of --banks and --tools" >&2
  exit 2
fi
bundle=${args[0]}
project=${args[1]}
[ -f "$bundle/addons/vexlo/vexlo.gdextension" ] || {
  echo "ios-demo-project: $bundle holds no addons/vexlo/ (write it with scripts/ios-bundle.sh)" >&2; exit 1; }

if [ -n "$tools" ]; then
  banks="$project.banks"
  bash "$root/scripts/demo-banks.sh" "$tools/demo/tone/vexlo-tone-wav" "$tools/tools/vxbank/vxbank" "$banks"
fi
for f in Init.bnk Demo.bnk vx_ids.gd; do
  [ -f "$banks/$f" ] || { echo "ios-demo-project: no $f in $banks" >&2; exit 1; }
done

rm -rf "$project"
cp -r "$root/demo/godot" "$project"
cp -r "$bundle/addons" "$project/"
mkdir -p "$project/GeneratedSoundBanks/iOS" "$project/vexlo"
cp "$banks"/*.bnk "$project/GeneratedSoundBanks/iOS/"
cp "$banks/vx_ids.gd" "$project/vexlo/vx_ids.gd"
echo "ios-demo-project: $project (open its project.godot in the Godot editor once, then export)"
