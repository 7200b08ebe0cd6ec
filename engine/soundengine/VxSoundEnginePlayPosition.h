// Where a posted event's sound is: the play position of the first source of a playing ID, read
// from the position repository that the audio frame updates. Sources report positions only when
// the event was posted with the play-position callback flag (0x100000). Any thread; no
// allocation; takes the repository's own lock, never the global lock.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace SoundEngine {

// Writes the position in ms (0 when none is known). With in_bExtrapolate the position is advanced
// by the time since the frame that recorded it. Not started: code 205, VX_NotInitialized; a null
// output: code 195, VX_InvalidParameter; no source position for the playing ID:
// VX_PlayingIDNotFound, without a report.
VXRESULT GetSourcePlayPosition(VxPlayingID in_playingID, VxTimeMs* out_puPosition, bool in_bExtrapolate = true);

}  // namespace SoundEngine
}  // namespace VX
