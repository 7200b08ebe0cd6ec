// Where a posted event's sounds are: the play positions of the sources of a playing ID and how
// much of their streams is buffered, read from the position repository that the audio frame
// updates. Sources report positions only when the event was posted with the play-position
// callback flag (0x100000), buffering with the stream-buffering flag (0x400000). Any thread; no
// allocation; takes the repository's own lock, never the global lock.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

struct VxSourcePosition;

namespace VX {
namespace SoundEngine {

// Writes the position in ms (0 when none is known). With in_bExtrapolate the position is advanced
// by the time since the frame that recorded it. Not started: code 205, VX_NotInitialized; a null
// output: code 195, VX_InvalidParameter; no source position for the playing ID:
// VX_PlayingIDNotFound, without a report.
VXRESULT GetSourcePlayPosition(VxPlayingID in_playingID, VxTimeMs* out_puPosition, bool in_bExtrapolate = true);

// Every source of the playing ID that reported a position, in the order they started: at most
// *io_pcPositions records are written (a count of 0 only counts them, the array may then be
// null), and the count becomes the number found. With in_bExtrapolate each position advances by
// the time since its report at its source's rate, never past its media's end, and not while
// paused. Not started: code 205, VX_NotInitialized; a null count, or a null array with a count:
// code 195, VX_InvalidParameter; none found: VX_PlayingIDNotFound (count 0), without a report.
VXRESULT GetSourcePlayPositions(VxPlayingID in_playingID, VxSourcePosition* out_puPositions, VxUInt32* io_pcPositions,
                                bool in_bExtrapolate = true);

// How much of the playing ID's streams is buffered, in ms (its least-buffered stream's), and
// whether one of them is still filling up to its nominal buffering. Not started: code 205,
// VX_NotInitialized; a playing ID whose streams never reported: code 131, 0 and false,
// VX_PlayingIDNotFound.
VXRESULT GetSourceStreamBuffering(VxPlayingID in_playingID, VxInt32& out_buffering, bool& out_bIsBuffering);

}  // namespace SoundEngine
}  // namespace VX
