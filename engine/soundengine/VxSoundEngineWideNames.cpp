// The wide-name forms of the public calls: each narrows its names into a bounded buffer on the
// stack and continues as the narrow form, so that both forms write the same record and report the
// same texts. No allocation beyond the narrow form's.
#include "base/VxPlatform.h"
#include "soundengine/VxNarrowedName.h"
#include "soundengine/VxSoundEngine.h"

using VX::SoundEngine::NarrowedName;

namespace VX {
namespace SoundEngine {

VXRESULT SetRTPCValue(const wchar_t* in_pszRtpcName, VxReal32 in_value, VxGameObjectID in_gameObjectID,
                      VxTimeMs in_uValueChangeDuration, VxUInt32 in_eFadeCurve,
                      bool in_bBypassInternalValueInterpolation) {
  const NarrowedName name(in_pszRtpcName);
  return SetRTPCValue(name.Get(), in_value, in_gameObjectID, in_uValueChangeDuration, in_eFadeCurve,
                      in_bBypassInternalValueInterpolation);
}

VXRESULT SetRTPCValueByPlayingID(const wchar_t* in_pszRtpcName, VxReal32 in_value, VxPlayingID in_playingID,
                                 VxTimeMs in_uValueChangeDuration, VxUInt32 in_eFadeCurve,
                                 bool in_bBypassInternalValueInterpolation) {
  const NarrowedName name(in_pszRtpcName);
  return SetRTPCValueByPlayingID(name.Get(), in_value, in_playingID, in_uValueChangeDuration, in_eFadeCurve,
                                 in_bBypassInternalValueInterpolation);
}

VXRESULT ResetRTPCValue(const wchar_t* in_pszRtpcName, VxGameObjectID in_gameObjectID,
                        VxTimeMs in_uValueChangeDuration, VxUInt32 in_eFadeCurve,
                        bool in_bBypassInternalValueInterpolation) {
  const NarrowedName name(in_pszRtpcName);
  return ResetRTPCValue(name.Get(), in_gameObjectID, in_uValueChangeDuration, in_eFadeCurve,
                        in_bBypassInternalValueInterpolation);
}

VXRESULT SetSwitch(const wchar_t* in_pszSwitchGroup, const wchar_t* in_pszSwitchState,
                   VxGameObjectID in_gameObjectID) {
  const NarrowedName group(in_pszSwitchGroup);
  const NarrowedName state(in_pszSwitchState);
  return SetSwitch(group.Get(), state.Get(), in_gameObjectID);
}

VXRESULT PostTrigger(const wchar_t* in_pszTrigger, VxGameObjectID in_gameObjectID) {
  const NarrowedName name(in_pszTrigger);
  return PostTrigger(name.Get(), in_gameObjectID);
}

VXRESULT SetState(const wchar_t* in_pszStateGroup, const wchar_t* in_pszState, bool in_bSkipTransition,
                  bool in_bSkipExtension) {
  const NarrowedName group(in_pszStateGroup);
  const NarrowedName state(in_pszState);
  return SetState(group.Get(), state.Get(), in_bSkipTransition, in_bSkipExtension);
}

VXRESULT ExecuteActionOnEvent(const wchar_t* in_pszEventName, VxActionOnEventType in_eActionType,
                              VxGameObjectID in_gameObjectID, VxTimeMs in_uTransitionDuration, VxUInt32 in_eFadeCurve,
                              VxPlayingID in_PlayingID) {
  const NarrowedName name(in_pszEventName);
  return ExecuteActionOnEvent(name.Get(), in_eActionType, in_gameObjectID, in_uTransitionDuration, in_eFadeCurve,
                              in_PlayingID);
}

VXRESULT SeekOnEvent(const wchar_t* in_pszEventName, VxGameObjectID in_gameObjectID, VxTimeMs in_iPosition,
                     bool in_bSeekToNearestMarker, VxPlayingID in_PlayingID) {
  const NarrowedName name(in_pszEventName);
  return SeekOnEvent(name.Get(), in_gameObjectID, in_iPosition, in_bSeekToNearestMarker, in_PlayingID);
}

VXRESULT SeekOnEvent(const wchar_t* in_pszEventName, VxGameObjectID in_gameObjectID, VxReal32 in_fPercent,
                     bool in_bSeekToNearestMarker, VxPlayingID in_PlayingID) {
  const NarrowedName name(in_pszEventName);
  return SeekOnEvent(name.Get(), in_gameObjectID, in_fPercent, in_bSeekToNearestMarker, in_PlayingID);
}

VXRESULT PinEventInStreamCache(const wchar_t* in_pszEventName, VxInt8 in_uActivePriority, VxInt8 in_uInactivePriority) {
  const NarrowedName name(in_pszEventName);
  return PinEventInStreamCache(name.Get(), in_uActivePriority, in_uInactivePriority);
}

VXRESULT UnpinEventInStreamCache(const wchar_t* in_pszEventName) {
  const NarrowedName name(in_pszEventName);
  return UnpinEventInStreamCache(name.Get());
}

VXRESULT GetBufferStatusForPinnedEvent(const wchar_t* in_pszEventName, VxReal32& out_fPercentBuffered,
                                       bool& out_bCachePinnedMemoryFull) {
  const NarrowedName name(in_pszEventName);
  return GetBufferStatusForPinnedEvent(name.Get(), out_fPercentBuffered, out_bCachePinnedMemoryFull);
}

}  // namespace SoundEngine
}  // namespace VX
