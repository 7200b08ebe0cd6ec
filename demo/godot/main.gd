# The main scene's script: starts the engine, renders one audio frame per game frame and stops it
# when the game quits. main.scenario does the same steps through vexlo-host.
extends Node3D

func _ready() -> void:
	Vexlo.init()
	print("engine running: ", Vexlo.is_initialized())

func _process(_delta: float) -> void:
	Vexlo.render_audio()

func _notification(what: int) -> void:
	if what == NOTIFICATION_APPLICATION_FOCUS_OUT:
		Vexlo.suspend(false)
	elif what == NOTIFICATION_APPLICATION_FOCUS_IN:
		Vexlo.wakeup_from_suspend()
	elif what == NOTIFICATION_WM_CLOSE_REQUEST:
		Vexlo.shutdown()
