// VxAudioObject: one buffer's worth of metadata for object-based processing: identity,
// positioning, the gain still to be applied, the instigating voice, priority, the custom metadata
// plug-ins attached to it and a name. Its metadata and name draw their storage from the plug-in
// allocator they were given (a voice gives the frame's render allocator). Moving objects between
// owners: Transfer/TransferContents move storage with its allocator (exactly one owner frees it);
// CopyContents copies the metadata elements and only refers to the name. No lock.
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxString.h"
#include "base/VxTypes.h"
#include "lower/VxRamp.h"
#include "panning/VxPositioningData.h"

namespace VX {
class IVxPluginMemAlloc;
class IVxPluginParam;
}

constexpr VxUInt64 VX_INVALID_AUDIO_OBJECT_ID = ~0ULL;


class VxAudioObject {
 public:
  struct CustomMetadata {
    VxUInt32 pluginID = 0;
    VxUInt32 contextID = 0;
    VX::IVxPluginParam* pParam = nullptr;  // borrowed
  };
  class ArrayCustomMetadata : public VxArray<CustomMetadata, const CustomMetadata&, VxPluginArrayAllocator,
                                             VxGrowByPolicy_Proportional, VxAssignmentMovePolicy<CustomMetadata>> {
   public:
    // The first element of that plug-in, or End().
    Iterator FindByPluginID(VxUInt32 in_pluginID) const {
      Iterator it = Begin();
      for (; it != End(); ++it)
        if (it->pluginID == in_pluginID) break;
      return it;
    }
  };

  static constexpr VxUInt64 kInvalidKey = VX_INVALID_AUDIO_OBJECT_ID;

  VxAudioObject() {}
  ~VxAudioObject();
  VxAudioObject(const VxAudioObject&) = delete;
  // Copies the plain members and the metadata allocator, for placing a freshly made object (one
  // without metadata, asserted) into a slot. The name becomes a reference.
  VxAudioObject& operator=(const VxAudioObject& in_other);

  // The other's key, then its contents.
  void Transfer(VxAudioObject& io_other);
  // Plain members copied; metadata and name moved (the other is left empty). The key stays.
  void TransferContents(VxAudioObject& io_other);
  // Plain members copied; metadata copied element by element into this object's storage (empty
  // when it cannot grow; allocates through its allocator); the name refers to the other's.
  void CopyContents(const VxAudioObject& in_other);
  // Frees the metadata storage and forgets a name it does not own (end of a frame). Inline: every
  // connected object of every voice is reset each frame.
  void ResetState() {
    arrayMetadata.Term();
    objectName.ClearReference();
  }
  // Becomes a fresh object of one frame in place: default positioning and gain, that instigator
  // and priority, no metadata (its array drawing from in_pMetadataAlloc from now on) and no name;
  // the key stays. The same as ResetState, the allocator set, then CopyContents of a fresh object,
  // without building one. No allocation.
  void ResetContents(VxUInt32 in_instigatorID, VxUInt8 in_priority, VX::IVxPluginMemAlloc* in_pMetadataAlloc) {
    arrayMetadata.Term();
    arrayMetadata.Init(in_pMetadataAlloc);
    positioning = s_freshPositioning;
    cumulativeGain = VxRamp();
    instigatorID = in_instigatorID;
    priority = in_priority;
    objectName.Term();
    objectName.Init(nullptr);
  }
  // count elements copied in; when the array cannot be resized it keeps its content.
  void SetCustomMetadata(const CustomMetadata* in_pArray, VxUInt32 in_uCount);

  VxUInt64 key = kInvalidKey;  // a split channel carries its index in bits 56..63
  // Where the object sounds: its 3D position in game units with spread and focus (as the 3D-audio
  // sinks read it) and its behavioural positioning.
  struct Positioning {
    struct ThreeD {
      VxWorldTransform xform;
      VxReal32 spread = 0.0f;
      VxReal32 focus = 0.0f;
    } threeD;
    VxBehavioralPositioningData behavioral;
  } positioning;
  VxRamp cumulativeGain;
  VxUInt32 instigatorID = 0;
  VxUInt8 priority = 50;
  ArrayCustomMetadata arrayMetadata;
  VxString<VxPluginArrayAllocator, char> objectName;

 private:
  static const Positioning s_freshPositioning;  // a default-made object's, copied in one go
};

// The view an object processor or a 3D-audio sink gets for one frame: uNumObjects entries of two
// parallel arrays, buffers and objects. Owns nothing.
struct VxAudioBuffer;
struct VxAudioObjects {
  VxUInt32 uNumObjects = 0;
  VxAudioBuffer** ppObjectBuffers = nullptr;
  VxAudioObject** ppObjects = nullptr;
};
