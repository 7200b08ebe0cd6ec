// The public plug-in registration calls: thin doors onto the plug-in registry. They need no
// initialised engine, so that a game may register its plug-ins before Init.
#include "bus/VxEffectsMgr.h"
#include "soundengine/VxSoundEngine.h"

namespace VX {
namespace SoundEngine {

VXRESULT RegisterPlugin(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                        VxCreatePluginCallback in_pCreateFunc, VxCreateParamCallback in_pCreateParamFunc,
                        VxGetDeviceListCallback in_pGetDeviceListFunc) {
  return CVxEffectsMgr::RegisterPlugin(in_eType, in_ulCompanyID, in_ulPluginID, in_pCreateFunc, in_pCreateParamFunc,
                                       in_pGetDeviceListFunc);
}

VXRESULT RegisterCodec(VxUInt32 in_ulCompanyID, VxUInt32 in_ulCodecID, VxCreateFileSourceCallback in_pFileCreateFunc,
                       VxCreateBankSourceCallback in_pBankCreateFunc) {
  const VxCodecDescriptor desc = {in_pFileCreateFunc, in_pBankCreateFunc, nullptr, nullptr};
  return CVxEffectsMgr::RegisterCodec(in_ulCompanyID, in_ulCodecID, desc);
}

bool IsPluginRegistered(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID) {
  return CVxEffectsMgr::IsPluginRegistered(CVxEffectsMgr::GetMergedID(in_eType, in_ulCompanyID, in_ulPluginID));
}

VXRESULT RegisterPluginDLL(const char* /*in_DllName*/, const char* /*in_DllPath*/) { return VX_NotImplemented; }

}  // namespace SoundEngine
}  // namespace VX
