// The game's dynamic-sequence calls: a playlist of audio nodes the game fills at run time and
// plays on one game object (CVxDynamicSequence). A sequence is known by the playing ID Open hands
// out, registered with the playing manager like a posted event's (its callback gets the item ends
// and the end of the event). The commands write one command-queue record each for the audio
// thread; the queries and the playlist lock answer on the caller's thread under the sequence's
// own lock. Any thread; no allocation beyond the record, except Open (the sequence and its
// playing ID's item). Not started: code 205.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "playback/VxDynamicSequence.h"
#include "soundengine/VxPostEvent.h"  // VxCallbackFunc

namespace VX {
namespace SoundEngine {
namespace DynamicSequence {

// A new sequence on the game object (bound when the audio thread runs the open record): its
// playing ID, or 0 when the sequence cannot be made or its playing ID registered (nothing then
// stays behind). Allocates.
VxPlayingID Open(VxGameObjectID in_gameObjectID, VxUInt32 in_uFlags = 0, VxCallbackFunc in_pfnCallback = nullptr,
                 void* in_pCookie = nullptr,
                 DynamicSequenceType in_eDynamicSequenceType = DynamicSequenceType_NormalTransition);

// The commands and queries below refuse a playing ID that names no sequence (code 124) or a
// closed one (code 120), each then with code 131 naming the call, VX_PlayingIDNotFound.
//
// Close takes effect at once for these calls (a later one is refused with code 120), before the
// audio thread runs it: the item playing plays to its end and the sequence then goes.
VXRESULT Close(VxPlayingID in_playingID);
VXRESULT Play(VxPlayingID in_playingID, VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4);
VXRESULT Pause(VxPlayingID in_playingID, VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4);
VXRESULT Resume(VxPlayingID in_playingID, VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4);
VXRESULT Stop(VxPlayingID in_playingID, VxTimeMs in_uTransitionDuration = 0, VxUInt32 in_eFadeCurve = 4);
// The item playing plays to its end and nothing follows it; the playlist keeps its items.
VXRESULT Break(VxPlayingID in_playingID);
// Seeks the item playing to a time in ms, or to a fraction of its duration.
VXRESULT Seek(VxPlayingID in_playingID, VxTimeMs in_iPosition, bool in_bSeekToNearestMarker = false);
VXRESULT Seek(VxPlayingID in_playingID, VxReal32 in_fPercent, bool in_bSeekToNearestMarker = false);
// The buffer tick the current pause began at (0: not paused) and the buffer ticks spent paused
// since the last call, which this call resets to 0.
VXRESULT GetPauseTimes(VxPlayingID in_playingID, VxUInt32& out_uTime, VxUInt32& out_uDuration);
// The item queued now (playing or about to): its node and custom info.
VXRESULT GetPlayingItem(VxPlayingID in_playingID, VxUniqueID& out_audioNodeID, void*& out_pCustomInfo);

// Locks the playlist for editing and hands it out (a closed sequence's too); null, with code
// 124, for a playing ID that names no sequence. Blocks while the audio thread takes an item; the
// lock stays held until UnlockPlaylist.
Playlist* LockPlaylist(VxPlayingID in_playingID);
// Unlocks; a sequence that was waiting for items plays on in the next audio frame.
// VX_PlayingIDNotFound with code 124 for a playing ID that names no sequence.
VXRESULT UnlockPlaylist(VxPlayingID in_playingID);

}  // namespace DynamicSequence
}  // namespace SoundEngine
}  // namespace VX
