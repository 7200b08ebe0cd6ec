# The main scene's script: starts the engine (which loads Init.bnk), loads the game's bank,
# registers the player as a game object, posts an event by name and prints the callbacks it
# receives; renders one audio frame per game frame and stops the engine when the game quits.
# main.scenario does the same steps through vexlo-host.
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

func _notification(what: int) -> void:
	if what == NOTIFICATION_APPLICATION_FOCUS_OUT:
		Vexlo.suspend(false)
	elif what == NOTIFICATION_APPLICATION_FOCUS_IN:
		Vexlo.wakeup_from_suspend()
	elif what == NOTIFICATION_WM_CLOSE_REQUEST:
		Vexlo.unregister_game_obj($Player)
		Vexlo.shutdown()
