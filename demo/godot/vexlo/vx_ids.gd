# Generated: the demo project's authored objects and their IDs (the names' hashes, as the banks
# in GeneratedSoundBanks/ hold them). The editor's browser lists what the "_dict" constants name.
class_name VX
extends Object

class EVENTS:
	const PLAY_HELLO = 2952797154

	const _dict = {
		"Play_Hello": 2952797154,
	}

class BANKS:
	const INIT = 1355168291
	const DEMO = 1842718300

	const _dict = {
		"Init": 1355168291,
		"Demo": 1842718300,
	}

class STATES:

	class MUSIC:
		const GROUP = 3991942870

		class STATE:
			const NONE = 748895195
			const CALM = 3753286132
			const COMBAT = 2764240573

	const _dict = {
		"Music": {
			"GROUP": 3991942870,
			"STATE": {
				"None": 748895195,
				"Calm": 3753286132,
				"Combat": 2764240573,
			}
		}
	}

class SWITCHES:

	class SURFACE:
		const GROUP = 1834394558

		class SWITCH:
			const GRASS = 4248645337
			const WOOD = 2058049674

	const _dict = {
		"Surface": {
			"GROUP": 1834394558,
			"SWITCH": {
				"Grass": 4248645337,
				"Wood": 2058049674,
			}
		}
	}

class GAME_PARAMETERS:
	const _dict = {}

class AUX_BUSSES:
	const ROOM_REVERB = 206373095

	const _dict = {
		"Room_Reverb": 206373095,
	}
