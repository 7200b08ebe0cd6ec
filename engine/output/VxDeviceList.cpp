/*
 * Lists the output devices behind an audio device share set or a sink plug-in, and sets or clears
 * the device status callback. The share set overload resolves its ID to a company and plug-in
 * number and forwards both to the second overload. That one asks the engine for built-in sinks and
 * a registered plug-in's own enumerator for others. Both overloads set io_uMax to zero when they
 * fail.
 */
#include "output/VxDeviceList.h"

#include "bus/VxAudioDevice.h"
#include "bus/VxEffectsMgr.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {

VXRESULT GetDeviceList(VxUniqueID in_shareSet, VxUInt32& io_uMax, VxDeviceDescription* out_pDesc) {
  if (!IsInitialized()) {
    Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, "GetDeviceList");
    io_uMax = 0;
    return VX_NotInitialized;
  }
  const MsgContext ctx(0, VX_INVALID_GAME_OBJECT, in_shareSet);
  if (in_shareSet == 0) {
    Report::Post(ErrorCode_AudioDeviceShareSetNotFound, ErrorLevel_Error, ctx);
    io_uMax = 0;
    return VX_InvalidID;
  }
  CVxAudioDevice* pShareSet =
      g_pIndex ? static_cast<CVxAudioDevice*>(g_pIndex->GetFxAudioDevice().AddRefIndexable(in_shareSet)) : nullptr;
  if (!pShareSet) {
    Report::Post(ErrorCode_AudioDeviceShareSetNotFound, ErrorLevel_Error, ctx);
    io_uMax = 0;
    return VX_IDNotFound;
  }
  const VxUInt32 uPluginID = pShareSet->GetFXID();
  // The lookup took a reference, so it is given back once the plug-in ID has been read.
  pShareSet->Release();
  // Bits 4 to 15 hold the company and the bits from 16 up the plug-in: 0x00AE0007 gives company 0
  // and plug-in 174, which takes the platform branch.
  return GetDeviceList((uPluginID >> 4) & 0xFFF, uPluginID >> 16, io_uMax, out_pDesc);
}

VXRESULT GetDeviceList(VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID, VxUInt32& io_uMax, VxDeviceDescription* out_pDesc) {
  VXRESULT eRes;
  if (in_ulCompanyID == 0 && in_ulPluginID >= 174 && in_ulPluginID <= 180) {
    eRes = CVxLEngine::GetPlatformDeviceList(in_ulPluginID, io_uMax, out_pDesc);
  } else if (in_ulCompanyID == 0 && in_ulPluginID == 181) {
    eRes = VX_NotImplemented;  // the silent sink has no devices to list
  } else {
    const VxUInt32 uMerged = CVxEffectsMgr::GetMergedID(VxPluginTypeSink, in_ulCompanyID, in_ulPluginID);
    if (CVxEffectsMgr::IsPluginRegistered(uMerged)) {
      eRes = GetSinkPluginDeviceList(uMerged, io_uMax, out_pDesc);
    } else {
      Report::PostU32(ErrorCode_PluginNotRegistered, ErrorLevel_Error, uMerged, MsgContext(0, VX_INVALID_GAME_OBJECT, 0));
      eRes = VX_PluginNotRegistered;
    }
  }
  // An enumerator may have changed the count before failing, so it is reset here for every branch.
  if (eRes != VX_Success) io_uMax = 0;
  return eRes;
}

VXRESULT GetSinkPluginDeviceList(VxUInt32 in_ulMergedPluginID, VxUInt32& io_uMax, VxDeviceDescription* out_pDesc) {
  const CVxEffectsMgr::EffectTypeRecord* pRec = CVxEffectsMgr::GetEffectTypeRecord(in_ulMergedPluginID);
  if (!pRec) return VX_PluginNotRegistered;
  // A registered plug-in without an enumerator is reported differently from an unregistered one.
  if (!pRec->pDeviceEnumerator) return VX_NotImplemented;
  return pRec->pDeviceEnumerator(io_uMax, out_pDesc);
}

VXRESULT GetDeviceSpatialAudioSupport(VxUInt32) { return VX_NotCompatible; }

// Shifts the index by one: player 0 becomes device 1, and -1 becomes 0.
VxUInt32 GetDeviceIDFromPlayerIndex(VxInt32 in_iPlayerIndex) { return (VxUInt32)(in_iPlayerIndex + 1); }

VXRESULT RegisterAudioDeviceStatusCallback(VxDeviceStatusCallbackFunc in_pCallback) {
  CVxOutputMgr::SetSinkCallback(in_pCallback);
  return VX_Success;
}

VXRESULT UnregisterAudioDeviceStatusCallback() {
  CVxOutputMgr::SetSinkCallback(nullptr);
  return VX_Success;
}

}  // namespace SoundEngine
}  // namespace VX
