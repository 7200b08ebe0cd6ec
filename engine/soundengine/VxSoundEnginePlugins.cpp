// The public plug-in registration calls: thin doors onto the plug-in registry. They need no
// initialised engine, so that a game may register its plug-ins before Init. Once the engine runs
// they take the global lock (blocking while the audio thread's frame holds it): the frame searches
// the very tables a registration may grow.
#include "bus/VxEffectsMgr.h"
#include "jobs/VxGlobalLock.h"
#include "soundengine/VxSoundEngine.h"

#include <new>

namespace VX {
namespace SoundEngine {

namespace {
// The global lock while the engine runs; nothing before Init (no frame reads the tables then).
class ScopedRegistryLock {
 public:
  ScopedRegistryLock() : m_bLocked(IsInitialized()) {
    if (m_bLocked) m_pScope = new (m_storage) CVxFunctionCritical();
  }
  ~ScopedRegistryLock() {
    if (m_bLocked) m_pScope->~CVxFunctionCritical();
  }

 private:
  alignas(CVxFunctionCritical) unsigned char m_storage[sizeof(CVxFunctionCritical)];
  CVxFunctionCritical* m_pScope = nullptr;
  bool m_bLocked;
};
}  // namespace

VXRESULT RegisterPlugin(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID,
                        VxCreatePluginCallback in_pCreateFunc, VxCreateParamCallback in_pCreateParamFunc,
                        VxGetDeviceListCallback in_pGetDeviceListFunc) {
  ScopedRegistryLock lock;
  return CVxEffectsMgr::RegisterPlugin(in_eType, in_ulCompanyID, in_ulPluginID, in_pCreateFunc, in_pCreateParamFunc,
                                       in_pGetDeviceListFunc);
}

VXRESULT RegisterCodec(VxUInt32 in_ulCompanyID, VxUInt32 in_ulCodecID, VxCreateFileSourceCallback in_pFileCreateFunc,
                       VxCreateBankSourceCallback in_pBankCreateFunc) {
  const VxCodecDescriptor desc = {in_pFileCreateFunc, in_pBankCreateFunc, nullptr, nullptr};
  ScopedRegistryLock lock;
  return CVxEffectsMgr::RegisterCodec(in_ulCompanyID, in_ulCodecID, desc);
}

bool IsPluginRegistered(VxPluginType in_eType, VxUInt32 in_ulCompanyID, VxUInt32 in_ulPluginID) {
  return CVxEffectsMgr::IsPluginRegistered(CVxEffectsMgr::GetMergedID(in_eType, in_ulCompanyID, in_ulPluginID));
}

VXRESULT RegisterPluginDLL(const char* /*in_DllName*/, const char* /*in_DllPath*/) { return VX_NotImplemented; }

}  // namespace SoundEngine
}  // namespace VX
