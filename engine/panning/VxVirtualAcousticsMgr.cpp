#include "panning/VxVirtualAcousticsMgr.h"

#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibIndex.h"

CVxIndexable* CVxVirtualAcousticsMgr::GetAcousticTexture(VxUniqueID in_textureID) {
  if (!g_pIndex || in_textureID == VX_INVALID_UNIQUE_ID) return nullptr;
  return g_pIndex->GetVirtualAcoustics().AddRefIndexable(in_textureID);
}

void CVxAcousticTextureItem::DestroyIndexable() {
  this->~CVxAcousticTextureItem();
  VxFree(VxMemID_SpatialAudio, this);
}

VXRESULT CVxVirtualAcousticsMgr::AddAcousticTexture(VxUniqueID in_textureID, const VxAcousticTexture& in_texture) {
  if (!g_pIndex || in_textureID == VX_INVALID_UNIQUE_ID) return VX_InvalidParameter;
  CVxIndexBase& idx = g_pIndex->GetVirtualAcoustics();
  VxReadWriteLock::AutoWriteLock lock(idx.Lock());
  if (idx.Map().Exists(in_textureID)) return VX_Success;
  CVxAcousticTextureItem* pItem = VxNew(VxMemID_SpatialAudio, CVxAcousticTextureItem(in_texture));
  if (!pItem) return VX_InsufficientMemory;
  pItem->SetID(in_textureID);
  bool bExists = false;
  if (!idx.AddUnsafe(pItem, bExists)) {
    pItem->Release();
    return bExists ? VX_Success : VX_InsufficientMemory;
  }
  return VX_Success;
}
