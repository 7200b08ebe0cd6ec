#include "soundengine/VxSoundEnginePlayPosition.h"

#include "gameobjects/VxRegistryMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {

namespace {
// The repository, or null after code 205 naming the call.
CVxPositionRepository* Repository(const char* in_pszCall) {
  if (IsInitialized() && g_pPositionRepository) return g_pPositionRepository;
  Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, in_pszCall);
  return nullptr;
}
}  // namespace

VXRESULT GetSourcePlayPosition(VxPlayingID in_playingID, VxTimeMs* out_puPosition, bool in_bExtrapolate) {
  CVxPositionRepository* pRepo = Repository("GetSourcePlayPosition");
  if (!pRepo) return VX_NotInitialized;
  if (!out_puPosition) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "out_puPosition",
                        "VX::SoundEngine::GetSourcePlayPosition", MsgContext(in_playingID));
    return VX_InvalidParameter;
  }
  return pRepo->GetCurrPosition(in_playingID, in_bExtrapolate, *out_puPosition);
}

VXRESULT GetSourcePlayPositions(VxPlayingID in_playingID, VxSourcePosition* out_puPositions, VxUInt32* io_pcPositions,
                                bool in_bExtrapolate) {
  CVxPositionRepository* pRepo = Repository("GetSourcePlayPositions");
  if (!pRepo) return VX_NotInitialized;
  if (!io_pcPositions || (!out_puPositions && *io_pcPositions != 0)) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, io_pcPositions ? "out_puPositions" : "io_pcPositions",
                        "VX::SoundEngine::GetSourcePlayPositions", MsgContext(in_playingID));
    return VX_InvalidParameter;
  }
  return pRepo->GetCurrPositions(in_playingID, out_puPositions, *io_pcPositions, in_bExtrapolate);
}

VXRESULT GetSourceStreamBuffering(VxPlayingID in_playingID, VxInt32& out_buffering, bool& out_bIsBuffering) {
  CVxPositionRepository* pRepo = Repository("GetSourceStreamBuffering");
  if (!pRepo) return VX_NotInitialized;
  VXRESULT eStatus = VX_Fail;
  const VXRESULT eRes = pRepo->GetBuffering(in_playingID, out_buffering, eStatus);
  out_bIsBuffering = eRes == VX_Success && eStatus == VX_Success;
  if (eRes != VX_Success) {
    out_buffering = 0;
    Report::PostArgs(ErrorCode_SoundEnginePlayingIdNotFound, ErrorLevel_Error, MsgContext(in_playingID),
                     (unsigned int)in_playingID, "VX::SoundEngine::GetSourceStreamBuffering");
  }
  return eRes;
}

}  // namespace SoundEngine
}  // namespace VX
