// CVxVirtualAcousticsMgr: finds the acoustic textures (surface absorption sets) that banks load
// into the virtual-acoustics category of the object index. Only the lookup exists so far.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "hierarchy/VxIndexable.h"

// An acoustic texture: the absorption of a surface, six values.
struct VxAcousticTexture {
  VxAcousticTexture() : ID(0), fAbsorptionOffset(0), fAbsorptionLow(0), fAbsorptionMidLow(0), fAbsorptionMidHigh(0),
                        fAbsorptionHigh(0), fScattering(0) {}
  VxAcousticTexture(VxUniqueID in_id, VxReal32 a, VxReal32 b, VxReal32 c, VxReal32 d, VxReal32 e, VxReal32 f)
      : ID(in_id), fAbsorptionOffset(a), fAbsorptionLow(b), fAbsorptionMidLow(c), fAbsorptionMidHigh(d),
        fAbsorptionHigh(e), fScattering(f) {}
  VxUniqueID ID;
  VxReal32 fAbsorptionOffset, fAbsorptionLow, fAbsorptionMidLow, fAbsorptionMidHigh, fAbsorptionHigh, fScattering;
};

// A texture as the virtual-acoustics category of the index holds it.
class CVxAcousticTextureItem : public CVxIndexable {
 public:
  explicit CVxAcousticTextureItem(const VxAcousticTexture& in_texture) : CVxIndexable(0), texture(in_texture) {}
  VxUInt32 IndexCategoryOf() const override { return INDEX_VIRTUALACOUSTICS; }
  VxAcousticTexture texture;

 protected:
  void DestroyIndexable() override;
};

class CVxVirtualAcousticsMgr {
 public:
  // The texture of that ID with one reference (the caller releases it), or null. Takes the
  // category's read lock for the lookup; no allocation.
  static CVxIndexable* GetAcousticTexture(VxUniqueID in_textureID);
  // Registers a texture unless one with that ID exists (VX_Success then too); the index holds it
  // until its terminate. VX_InsufficientMemory when memory fails. Takes the category's write lock.
  static VXRESULT AddAcousticTexture(VxUniqueID in_textureID, const VxAcousticTexture& in_texture);
};
