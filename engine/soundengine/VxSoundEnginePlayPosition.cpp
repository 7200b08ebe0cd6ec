#include "soundengine/VxSoundEnginePlayPosition.h"

#include "gameobjects/VxRegistryMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {

VXRESULT GetSourcePlayPosition(VxPlayingID in_playingID, VxTimeMs* out_puPosition, bool in_bExtrapolate) {
  if (!IsInitialized() || !g_pPositionRepository) {
    Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, "GetSourcePlayPosition");
    return VX_NotInitialized;
  }
  if (!out_puPosition) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "out_puPosition",
                        "VX::SoundEngine::GetSourcePlayPosition", MsgContext(in_playingID));
    return VX_InvalidParameter;
  }
  return g_pPositionRepository->GetCurrPosition(in_playingID, in_bExtrapolate, *out_puPosition);
}

}  // namespace SoundEngine
}  // namespace VX
