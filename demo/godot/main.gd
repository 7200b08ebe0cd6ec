# The main scene's script: starts the engine when the scene enters the tree (Init.bnk loads with
# it), loads the game's bank, registers the player and the listener, posts an event by name,
# renders one audio frame per game frame, and shuts the engine down when the scene leaves.
# vexlo-host runs these functions itself (its lines are calls), as `--quit-after` shows; the
# scene nodes (VxBank, VxEvent3D) will take over the bank and the event.
extends Node3D

func _enter_tree() -> void:
	Vexlo.init()

func _ready() -> void:
	print("engine running: ", Vexlo.is_initialized())
	Vexlo.load_bank("Demo")
	Vexlo.register_game_obj($Player, "Player")
	Vexlo.register_listener($Listener)
	print("posted Play_Hello: ", Vexlo.post_event("Play_Hello", $Player))

func _process(_delta: float) -> void:
	Vexlo.render_audio()

# The scene leaves the tree when the game quits: its children have left, the engine goes last.
func _exit_tree() -> void:
	Vexlo.unregister_game_obj($Player)
	Vexlo.unload_bank("Demo")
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
