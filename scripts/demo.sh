#!/usr/bin/env bash
# Builds the demo and runs it in two parts: the engine walkthrough (memory manager, monitor, stream
# manager over the POSIX sample hook, the sound engine rendering offline with events built in
# code, a tone captured to a WAVE file), then the demo Godot project under demo/godot/ through
# vexlo-host, which loads the built addons/vexlo/vexlo.gdextension as Godot would.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/demo.sh [--help] [--version] [build-dir] [extra cmake args...]

Installs what the build needs (scripts/install-deps.sh), builds the demo, the extension and the
host (one progress line; the full log is kept), then runs:
  1. the engine walkthrough (build-dir/demo/vexlo-demo), and
  2. the demo Godot project (demo/godot/) through vexlo-host.
Files written for you to open are kept under build-dir/demo-output/ and their paths printed.
The default build-dir is build, the one scripts/test.sh uses. Exits 1 when a part fails.
USAGE
}

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/options.sh
source "$root/scripts/options.sh"
vexlo_first_argument demo.sh "$root" "${1:-}"
build="${1:-$root/build}"
shift || true
mkdir -p "$build"
build="$(cd "$build" && pwd)"
out="$build/demo-output"
mkdir -p "$out"

bash "$root/scripts/install-deps.sh"
# shellcheck source=scripts/generator.sh
source "$root/scripts/generator.sh"
vexlo_choose_generator "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$out/configure.log" 2>&1 || {
  echo "configuring failed; see $out/configure.log"; tail -n 20 "$out/configure.log"; exit 1; }

# One progress line instead of pages of compiler output; the whole log stays in build.log.
jobs="$(nproc)"
[[ "$jobs" -gt 8 ]] && jobs=8
set +e
cmake --build "$build" -j "$jobs" --target vexlo-demo vexlo vexlo-host vexlo_demo_banks 2>&1 | tee "$out/build.log" | {
  while IFS= read -r line; do
    # Make prints "[ 45%]", Ninja "[120/960]".
    if [[ "$line" =~ ^\[\ *([0-9]+)%\] ]]; then printf '\rbuilding: %3s%%' "${BASH_REMATCH[1]}"
    elif [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      printf '\rbuilding: %3s%%' "$(( BASH_REMATCH[1] * 100 / BASH_REMATCH[2] ))"
    fi
  done
}
status=${PIPESTATUS[0]}
set -e
printf '\r%-40s\r' ''
if [[ "$status" -ne 0 ]]; then
  echo "build failed; the errors (full log: $out/build.log):"
  grep -E "error|Error" "$out/build.log" | head -n 30
  exit 1
fi
echo "built: demo, libvexlo (the extension) and vexlo-host (full log: $out/build.log)"
echo

failed=0
echo "=== Part 1: the engine walkthrough ==="
"$build/demo/vexlo-demo" "$out/walkthrough" || failed=1
echo

echo "=== Part 2: the demo Godot project through vexlo-host ==="
project="$out/godot-project"
rm -rf "$project"
cp -r "$root/demo/godot" "$project"
mkdir -p "$project/addons"
cp -r "$build/extension/addons/vexlo" "$project/addons/"
mkdir -p "$project/GeneratedSoundBanks/iOS"
cp "$build"/tests/extension/demo-banks/*.bnk "$project/GeneratedSoundBanks/iOS/"
# The ID script the bank build generated, where the project's class list has it.
mkdir -p "$project/vexlo"
cp "$build/tests/extension/demo-banks/vx_ids.gd" "$project/vexlo/"
echo "project: $project (demo/godot/ with the built addons/vexlo/, its banks and vexlo/vx_ids.gd added)"
echo "running main.scenario; Godot's output follows, as the editor's Output panel would show it:"
echo
set +e
(cd "$project" && "$build/tools/vexlo-host/vexlo-host" --extension res://addons/vexlo/vexlo.gdextension \
    --project "$project" --audio-out "$out/godot-demo.wav" "$project/main.scenario") >"$out/godot-demo.log" 2>&1
host_status=$?
set -e
sed 's/^/  /' "$out/godot-demo.log"
echo
# What the game's audio device played: vexlo-host runs the Apple device stand-in (an iOS 17
# device on its speaker, the AVAudioEngine output) and pulls one buffer per game frame after the
# scenario's render_audio (its hook line); its output node's tap is the file below.
heard="$(grep '^audio-out: ' "$out/godot-demo.log" | tail -n 1)"
if [[ -n "$heard" ]]; then
  echo "The scene as the device played it: ${heard#audio-out: }"
else
  echo "The scene as the device played it: no audio file was written (see $out/godot-demo.log)"
  failed=1
fi
echo
[[ "$host_status" -ne 0 ]] && failed=1

cat <<EXPLAIN
What the lines mean (Part 2):
  call Vexlo.<method> -> <result>   each call of the scenario and what it returned: -> null for a
               method that returns nothing, -> true/false for the bank, game-object and suspend
               calls, and post_event's playing ID (-> 1; 0 when the post failed).
  ERROR lines  the scenario's two failures on purpose, each announced by "--" lines before it:
               an event that no bank holds (the post's error at once, then the engine monitor's two
               lines for it a frame later), and a background load of the Demo bank, which is loaded
               already, whose cookie has no Callable (when the load is done: its reason, "Bank
               'Demo' is loaded already.", the words load_bank would print, then the cookie's
               error). No other ERROR line is printed when the demo works.
  src/vexlo_script_api.cpp:N, src/vexlo_callbacks.cpp:N   the extension's file and line that
               reported the failure: the call's own, or the background load's answer.
  3919324918   the ID of the event name "Not_In_Any_Bank" (its hash); the engine monitor's lines
               give both ("Name: Not_In_Any_Bank (ID 3919324918)") for a name the game passed.
  GO: 4112, Game Object: 4112   the game object: the registered Player node's instance ID (the
               host numbers objects as they are made, so another scene gives another number).
  "Vexlo monitor: "  the engine's own messages (engine_logging=true): its errors as ERROR lines, its
               notices (the audio thread suspended while the game is in the background, resumed
               when it is back) as plain lines.
  suspend -> true twice, then wakeup_from_suspend -> true twice   main.gd's answers to what iOS
               tells the game, which main.scenario's notify lines send (the host prints the calls,
               not the notifications): focus lost, suspend(true), keeps rendering silence; sent
               to the background, suspend(false), stops rendering; back: resumed, then focus in.
  scenario passed: 21 checks   every expect_ line of main.scenario held.
  audio-output: AVAudioEngine   the iOS output the engine opened on the host's iOS 17 device.
  audio-out:   what the device played: the Demo bank's 440 Hz tone, amplitude 0.5 panned to the
               centre, so 0.354 peak and -12.0 dBFS RMS on each channel over its 0.40 s.
  No bank ID is printed: with use_soundbank_names=true (project.godot) the banks are opened by
  name, GeneratedSoundBanks/iOS/Init.bnk and Demo.bnk, and by the ID of the name otherwise
  (1355168291.bnk for "Init"). vxbank writes them at build time from demo/godot/banks.json, with
  vexlo/vx_ids.gd, the ID script naming every event, bank, state, switch and aux bus with its ID.
  samples_per_frame=1, sample_rate=4 in project.godot are indices: 512 samples per frame at 48000 Hz.

Files kept for you:
  $out/walkthrough/tone.wav   the walkthrough's captured tone (open it in any audio player)
  $out/godot-demo.log         the Godot project's output above
  $out/godot-demo.wav         what the audio device played during the scene (32-bit float WAVE)
  $out/build.log              the build's full output
EXPLAIN

if [[ "$failed" -ne 0 ]]; then
  echo "demo: a part FAILED"
  exit 1
fi
echo "demo: both parts worked"
