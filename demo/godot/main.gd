# The main scene's script: starts the engine (which loads Init.bnk), loads the game's bank,
# registers the player as a game object, posts an event by name and prints the callbacks it
# receives; renders one audio frame per game frame; follows the life of an iOS game: losing focus,
# going to the background and coming back, and shutting the engine down when the scene leaves.
# main.scenario makes the same calls through vexlo-host, which runs no GDScript.
extends Node3D

var event_cookie := CookieWrapper.new()
var bank_cookie := CookieWrapper.new()

func _ready() -> void:
	Vexlo.init()
	print("engine running: ", Vexlo.is_initialized())
	Vexlo.load_bank("Demo")
	Vexlo.register_game_obj($Player, "Player")
	Vexlo.register_listener($Listener)
	event_cookie.cookie = func(data: Dictionary) -> void: print("event callback: ", data)
	bank_cookie.cookie = func(data: Dictionary) -> void: print("bank callback: ", data)
	var playing_id := Vexlo.post_event_callback("Play_Hello", VxUtils.VX_END_OF_EVENT, $Player, event_cookie)
	print("posted Play_Hello: ", playing_id)
	Vexlo.load_bank_async("Demo", bank_cookie)

func _process(_delta: float) -> void:
	Vexlo.render_audio()

# What an iOS game is told. Leaving it: FOCUS_OUT (a call, Control Centre), then PAUSED when it goes
# to the background; coming back: RESUMED, then FOCUS_IN. Without focus the engine keeps rendering
# with its output silent; in the background it stops rendering. iOS sends no close request: the
# game shuts the engine down when its scene leaves the tree (or, failing that, when it is deleted).
func _notification(what: int) -> void:
	match what:
		NOTIFICATION_APPLICATION_FOCUS_OUT:
			Vexlo.suspend(true)
		NOTIFICATION_APPLICATION_PAUSED:
			Vexlo.suspend(false)
		NOTIFICATION_APPLICATION_RESUMED, NOTIFICATION_APPLICATION_FOCUS_IN:
			Vexlo.wakeup_from_suspend()
		NOTIFICATION_PREDELETE:
			_shut_down()

func _exit_tree() -> void:
	_shut_down()

func _shut_down() -> void:
	if not Vexlo.is_initialized():
		return
	Vexlo.unregister_game_obj($Player)
	Vexlo.unload_bank("Demo")
	Vexlo.shutdown()
