// VX::MusicEngine: the music renderer's start and stop. Until music objects are built, Init only
// creates the renderer record that holds the settings and registers its Term callback with the
// sound engine, so that the sound engine's Term also ends the music engine.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "music/VxSegmentInfoRepository.h"

struct VxMusicSettings {
  VxReal32 fStreamingLookAheadRatio;  // share of a streamed track's look-ahead kept buffered
};

namespace VX {
namespace MusicEngine {

// Look-ahead ratio 1.0. No allocation.
void GetDefaultInitSettings(VxMusicSettings& out_settings);
// Creates the renderer from the settings (VX_Fail when it cannot be allocated or when the sound
// engine is not started) and registers its callbacks; a second call keeps the first renderer and
// takes the new settings. Allocates; integration thread.
VXRESULT Init(VxMusicSettings* in_pSettings);
// Unregisters the callbacks and frees the renderer; safe when not started.
void Term();
bool IsInitialized();
// The settings in force; null when not started.
const VxMusicSettings* GetSettings();

// The information the renderer last recorded for the segment the playing ID plays, under the
// repository's lock (see CVxSegmentInfoRepository::GetSegmentInfo). VX_Fail, out_info untouched, when the
// playing ID plays no segment or the music engine is not started. Any thread; no allocation.
VXRESULT GetPlayingSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate = true);
// The renderer's repository (null when not started): the segments record themselves there.
CVxSegmentInfoRepository* GetSegmentInfoRepository();

}  // namespace MusicEngine
}  // namespace VX
