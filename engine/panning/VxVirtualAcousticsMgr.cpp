#include "panning/VxVirtualAcousticsMgr.h"

#include "soundengine/VxAudioLibIndex.h"

CVxIndexable* CVxVirtualAcousticsMgr::GetAcousticTexture(VxUniqueID in_textureID) {
  if (!g_pIndex || in_textureID == VX_INVALID_UNIQUE_ID) return nullptr;
  return g_pIndex->GetVirtualAcoustics().AddRefIndexable(in_textureID);
}
