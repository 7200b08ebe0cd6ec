# The main scene's script: the engine starts when the scene enters the tree (Init.bnk loads with
# it), one audio frame renders per game frame, and the engine shuts down when the scene leaves.
# The scene's nodes do the rest: VxBank loads the Demo bank on entering the tree and unloads it on
# leaving, the camera's VxListener3D hears, VxState and VxSwitch set the music state and the
# surface switch when ready, and VxEvent3D posts Play_Hello when ready, sensing the Room
# environment its Area3D stands in. VX is the ID script the bank build writes (vexlo/vx_ids.gd).
# vexlo-host runs these functions itself (their lines are calls), as `--quit-after` shows.
extends Node3D

func _enter_tree() -> void:
	Vexlo.init()

func _ready() -> void:
	print("engine running: ", Vexlo.is_initialized(), "; its event Play_Hello has ID ", VX.EVENTS.PLAY_HELLO)

func _process(_delta: float) -> void:
	Vexlo.render_audio()

func _on_music_state_set(group, value) -> void:
	print("state set: ", group, " ", value)

func _on_surface_switch_set(target, group, value) -> void:
	print("switch set: ", group, " ", value)

# The scene leaves the tree when the game quits: its children have left (VxBank unloaded the
# bank), the engine goes last.
func _exit_tree() -> void:
	Vexlo.shutdown()

# What an iOS game is told. Leaving it: FOCUS_OUT (a call, Control Centre), then PAUSED when it goes
# to the background; coming back: RESUMED, then FOCUS_IN. Without focus the engine keeps rendering
# with its output silent; in the background it stops rendering. iOS sends no close request: the
# game shuts the engine down when its scene leaves the tree (or, failing that, when it is deleted).
# (vexlo-host sends no such notifications to scripts; main.scenario shows the same calls.)
func _notification(what: int) -> void:
	match what:
		NOTIFICATION_APPLICATION_FOCUS_OUT:
			Vexlo.suspend(true)
		NOTIFICATION_APPLICATION_PAUSED:
			Vexlo.suspend(false)
		NOTIFICATION_APPLICATION_RESUMED, NOTIFICATION_APPLICATION_FOCUS_IN:
			Vexlo.wakeup_from_suspend()
		NOTIFICATION_PREDELETE:
			if Vexlo.is_initialized():
				Vexlo.shutdown()
