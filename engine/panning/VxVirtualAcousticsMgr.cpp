/*
 * Makes acoustic-texture objects, files them in the index's virtual-acoustics category and edits
 * their values one property at a time. Adding checks the ID, then under two locks creates the
 * object, fills it, gives it its ID and hands it to the index. A lookup returns the indexed object
 * with a reference added. Neither works before g_pIndex is set.
 */
#include "panning/VxVirtualAcousticsMgr.h"

#include "base/VxAssert.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibIndex.h"

const VxReal32 g_VxVirtualAcousticsPropDefault[VxVirtualAcousticsPropID_Count] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

CVxVirtualAcoustics* CVxVirtualAcoustics::Create(VxVirtualAcousticsType in_eType) {
  if (in_eType != VxVirtualAcousticsType_AcousticTexture) {
    VX_ASSERT_MSG("Unknown virtual acoustics type");
    return nullptr;
  }
  CVxAcousticTexture* p = VxNew(VxMemID_SpatialAudio, CVxAcousticTexture());
  if (!p) return nullptr;
  if (p->Init() != VX_Success) {
    p->Release();
    return nullptr;
  }
  return p;
}

void CVxAcousticTexture::DestroyIndexable() {
  // The destructor is called by hand because VxFree only gives back the memory; its category must
  // match the one Create passes to VxNew.
  this->~CVxAcousticTexture();
  VxFree(VxMemID_SpatialAudio, this);
}

void CVxAcousticTexture::SetVxProp(VxVirtualAcousticsPropID in_eProp, VxReal32 in_fValue, VxReal32, VxReal32) {
  // The order of these pointers must follow the property enum, since the ID is the index: ID 3
  // writes fAbsorptionMidHigh.
  VxReal32* aValues[VxVirtualAcousticsPropID_Count] = {&m_texture.fAbsorptionOffset,  &m_texture.fAbsorptionLow,
                                                        &m_texture.fAbsorptionMidLow,  &m_texture.fAbsorptionMidHigh,
                                                        &m_texture.fAbsorptionHigh,    &m_texture.fScattering};
  if (in_eProp >= VxVirtualAcousticsPropID_Count) {
    VX_ASSERT_MSG("Invalid acoustic texture property");
    return;
  }
  *aValues[in_eProp] = in_fValue;
}

void CVxAcousticTexture::SetVxProp(VxVirtualAcousticsPropID, VxInt32, VxInt32, VxInt32) {
  VX_ASSERT_MSG("Acoustic textures have no integer property");
}

CVxAcousticTexture* CVxVirtualAcousticsMgr::GetAcousticTexture(VxUniqueID in_textureID) {
  if (!g_pIndex || in_textureID == VX_INVALID_UNIQUE_ID) return nullptr;
  // The category holds textures only.
  return static_cast<CVxAcousticTexture*>(g_pIndex->GetVirtualAcoustics().AddRefIndexable(in_textureID));
}

VXRESULT CVxVirtualAcousticsMgr::AddAcousticTexture(VxUniqueID in_textureID, const VxAcousticTexture& in_texture) {
  // ID 0 names no object of the index.
  if (!g_pIndex || in_textureID == VX_INVALID_UNIQUE_ID) return VX_InsufficientMemory;
  CVxIndexBase& idx = g_pIndex->GetVirtualAcoustics();
  // Taken before the category's lock and, being declared outside the inner block, held until
  // return, so it also covers the release of a refused texture.
  CVxFunctionCritical globalLock;
  CVxAcousticTexture* pRefused = nullptr;
  {
    VxReadWriteLock::AutoWriteLock lock(idx.Lock());
    // A texture loaded before keeps its values. The index owns every texture until its
    // terminate (no bank gives a reference back), so a later load takes none.
    if (idx.Map().Exists(in_textureID)) return VX_Success;
    CVxAcousticTexture* pTexture =
        static_cast<CVxAcousticTexture*>(CVxVirtualAcoustics::Create(VxVirtualAcousticsType_AcousticTexture));
    if (!pTexture) return VX_InsufficientMemory;
    pTexture->Set(in_texture);
    // The index ID comes from the argument, not from the record's own ID field; the two are not
    // compared here.
    pTexture->SetID(in_textureID);
    bool bExists = false;
    if (!idx.AddUnsafe(pTexture, bExists)) pRefused = pTexture;
  }
  // Released outside the category's lock, which its last release takes.
  if (!pRefused) return VX_Success;
  pRefused->Release();
  return VX_InsufficientMemory;
}
