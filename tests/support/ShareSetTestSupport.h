// An audio-device share set put into and taken out of the engine's object index, as a bank's
// would be, for tests that need a device's sink plug-in without a bank.
#pragma once

#include "bus/VxAudioDevice.h"
#include "support/IndexTestSupport.h"

namespace vxtest {

// A share set whose sink is the given plug-in (merged ID); null when it cannot be made or indexed.
inline CVxAudioDevice* LoadShareSet(VxUniqueID in_id, VxUInt32 in_uPluginID) {
  CVxAudioDevice* p = CVxAudioDevice::Create(in_id);
  if (!p) return nullptr;
  p->SetID(in_id);
  if (p->SetFX(in_uPluginID, nullptr, 0) != VX_Success || !AddToIndex(g_pIndex->GetFxAudioDevice(), p)) {
    p->Release();
    return nullptr;
  }
  return p;
}

inline void UnloadShareSet(CVxAudioDevice* in_p) {
  g_pIndex->GetFxAudioDevice().Lock().WriteLock();
  g_pIndex->GetFxAudioDevice().RemoveUnsafe(in_p->ID(), in_p);
  g_pIndex->GetFxAudioDevice().Lock().WriteUnlock();
  in_p->Release();
}

}  // namespace vxtest
