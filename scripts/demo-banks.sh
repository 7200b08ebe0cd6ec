#!/usr/bin/env bash
# Writes the demo project's banks, Init.bnk and Demo.bnk, and its generated ID script, vx_ids.gd
# (the class VX that demo/godot/main.gd reads), from demo/godot/banks.json: the Demo bank's sound
# (hello.wav: 440 Hz, 0.4 s, 48 kHz, amplitude 0.5) is written first beside a copy of the recipe,
# whose "file" names are relative to it, then vxbank builds the banks into OUT_DIR. The build's
# vexlo_demo_banks target runs this; so does scripts/ios-demo-project.sh on a Mac.
# Usage: scripts/demo-banks.sh TONE_WAV VXBANK OUT_DIR [RECIPE_DIR]
#   TONE_WAV, VXBANK: the built vexlo-tone-wav and vxbank (a build's demo/tone/ and tools/vxbank/)
#   RECIPE_DIR: where the recipe's copy and hello.wav go (default OUT_DIR/recipe)
# VEXLO_RUN, when set, is the command that runs the two programs (a cross build's emulator).
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
tone=$1
vxbank=$2
out=$3
recipe=${4:-$out/recipe}
mkdir -p "$recipe" "$out"
cp "$root/demo/godot/banks.json" "$recipe/banks.json"
# shellcheck disable=SC2206
run=(${VEXLO_RUN:-})
"${run[@]}" "$tone" "$recipe/hello.wav" 440 0.4 48000 0.5
"${run[@]}" "$vxbank" build "$recipe/banks.json" "$out"
