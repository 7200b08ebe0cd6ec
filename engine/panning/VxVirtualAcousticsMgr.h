// Virtual-acoustics objects: the acoustic textures (six values that say how a surface treats
// sound) that the initialisation bank brings and the authoring tool edits live. They live as
// reference-counted objects in the virtual-acoustics category of the object index;
// CVxVirtualAcousticsMgr adds and finds them. The engine stores the values; plug-ins give them
// their meaning.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "hierarchy/VxIndexable.h"

// The plain record of a texture: its ID, then the values of properties 0 to 5 in order.
struct VxAcousticTexture {
  VxAcousticTexture() : ID(0), fAbsorptionOffset(0), fAbsorptionLow(0), fAbsorptionMidLow(0), fAbsorptionMidHigh(0),
                        fAbsorptionHigh(0), fScattering(0) {}
  VxAcousticTexture(VxUniqueID in_id, VxReal32 a, VxReal32 b, VxReal32 c, VxReal32 d, VxReal32 e, VxReal32 f)
      : ID(in_id), fAbsorptionOffset(a), fAbsorptionLow(b), fAbsorptionMidLow(c), fAbsorptionMidHigh(d),
        fAbsorptionHigh(e), fScattering(f) {}
  VxUniqueID ID;
  VxReal32 fAbsorptionOffset, fAbsorptionLow, fAbsorptionMidLow, fAbsorptionMidHigh, fAbsorptionHigh, fScattering;
};
static_assert(sizeof(VxAcousticTexture) == 28, "acoustic texture record layout");

enum VxVirtualAcousticsType : VxUInt32 {
  VxVirtualAcousticsType_AcousticTexture = 0
};

// The six values of a texture, in record order.
enum VxVirtualAcousticsPropID : VxUInt32 {
  VxVirtualAcousticsPropID_AbsorptionOffset = 0,
  VxVirtualAcousticsPropID_AbsorptionLow = 1,
  VxVirtualAcousticsPropID_AbsorptionMidLow = 2,
  VxVirtualAcousticsPropID_AbsorptionMidHigh = 3,
  VxVirtualAcousticsPropID_AbsorptionHigh = 4,
  VxVirtualAcousticsPropID_Scattering = 5,
  VxVirtualAcousticsPropID_Count = 6
};

// The defaults of the six properties (all 0).
extern const VxReal32 g_VxVirtualAcousticsPropDefault[VxVirtualAcousticsPropID_Count];

// Base of the virtual-acoustics objects: an indexable of category 12, reference-counted (the
// last release takes it out of the index and frees it).
class CVxVirtualAcoustics : public CVxIndexable {
 public:
  // A new object of the type with one reference, or null (memory short, Init failed, or an
  // unknown type: the latter also asserts). Allocates in the spatial-audio category: textures
  // stay in the index after their bank goes, so they are not counted as bank content.
  static CVxVirtualAcoustics* Create(VxVirtualAcousticsType in_eType);
  // The same for the index's binding (which sets the ID itself).
  static CVxVirtualAcoustics* Create(VxUniqueID /*in_uID*/, VxVirtualAcousticsType in_eType) { return Create(in_eType); }

  VxUInt32 IndexCategoryOf() const override { return INDEX_VIRTUALACOUSTICS; }
  virtual VXRESULT Init() { return VX_Success; }
  // Live edits of one property; minimum and maximum are the editor's range, not applied here.
  virtual void SetVxProp(VxVirtualAcousticsPropID in_eProp, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) = 0;
  virtual void SetVxProp(VxVirtualAcousticsPropID in_eProp, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax) = 0;

 protected:
  CVxVirtualAcoustics() = default;
};

class CVxAcousticTexture : public CVxVirtualAcoustics {
 public:
  const VxAcousticTexture* Get() const { return &m_texture; }
  // The whole record, ID included.
  void Set(const VxAcousticTexture& in_texture) { m_texture = in_texture; }
  // Properties 0 to 5 set the values after the ID; any other ID asserts and changes nothing.
  void SetVxProp(VxVirtualAcousticsPropID in_eProp, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) override;
  // Textures have no integer property: asserts and changes nothing.
  void SetVxProp(VxVirtualAcousticsPropID in_eProp, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax) override;

 protected:
  void DestroyIndexable() override;

 private:
  friend class CVxVirtualAcoustics;
  CVxAcousticTexture() = default;
  VxAcousticTexture m_texture;
};

class CVxVirtualAcousticsMgr {
 public:
  // The texture of that ID with one reference taken (the caller releases it), or null. Its
  // record is Get(). Takes the category's read lock; no allocation.
  static CVxAcousticTexture* GetAcousticTexture(VxUniqueID in_textureID);
  // Registers a texture with the record's values; a texture of that ID that exists keeps its
  // values (VX_Success). VX_InsufficientMemory when nothing could be made, which includes ID 0.
  // The index owns the texture until its terminate. Takes the global lock and the category's
  // write lock; allocates. Bank thread.
  static VXRESULT AddAcousticTexture(VxUniqueID in_textureID, const VxAcousticTexture& in_texture);
};
