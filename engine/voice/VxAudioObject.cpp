/*
 * Assigns, moves, copies and frees audio objects, where the plain members are simply assigned and
 * the metadata array and the name carry the ownership rules. Assignment fills a slot from an
 * object without metadata, the transfers hand storage over, and CopyContents duplicates elements.
 * Transfer and assignment also take the key; TransferContents and CopyContents leave it alone.
 */
#include "voice/VxAudioObject.h"

#include "base/VxAssert.h"

const VxAudioObject::Positioning VxAudioObject::s_freshPositioning;

VxAudioObject::~VxAudioObject() {
  arrayMetadata.Term();
  objectName.Term();
}

VxAudioObject& VxAudioObject::operator=(const VxAudioObject& in_other) {
  if (this == &in_other) return *this;
  key = in_other.key;
  positioning = in_other.positioning;
  cumulativeGain = in_other.cumulativeGain;
  instigatorID = in_other.instigatorID;
  priority = in_other.priority;
  // Only a fresh object (without metadata) is placed this way; sharing storage would free it
  // twice, so none is taken, only the allocator.
  VX_ASSERT(in_other.arrayMetadata.IsEmpty());
  // An array that already has storage keeps its allocator, since that storage must go back to
  // where it came from.
  if (arrayMetadata.IsEmpty() && !arrayMetadata.Data()) arrayMetadata.Init(in_other.arrayMetadata.GetAllocator());
  objectName = in_other.objectName;
  return *this;
}

void VxAudioObject::Transfer(VxAudioObject& io_other) {
  key = io_other.key;
  TransferContents(io_other);
}

void VxAudioObject::TransferContents(VxAudioObject& io_other) {
  positioning = io_other.positioning;
  cumulativeGain = io_other.cumulativeGain;
  instigatorID = io_other.instigatorID;
  priority = io_other.priority;
  // This object's old storage is released first, through its own allocator, because Transfer then
  // brings in the other's storage and allocator together.
  arrayMetadata.Term();
  arrayMetadata.Transfer(io_other.arrayMetadata);
  objectName.Transfer(io_other.objectName);
}

void VxAudioObject::CopyContents(const VxAudioObject& in_other) {
  positioning = in_other.positioning;
  cumulativeGain = in_other.cumulativeGain;
  instigatorID = in_other.instigatorID;
  priority = in_other.priority;
  arrayMetadata.RemoveAll();
  // Room for all elements is reserved before the first is added, so a failed allocation leaves the
  // list empty rather than cut short. The copied elements still point to the same pParam objects.
  if (arrayMetadata.Reserve(in_other.arrayMetadata.Length()) == VX_Success) {
    for (ArrayCustomMetadata::Iterator it = in_other.arrayMetadata.Begin(); it != in_other.arrayMetadata.End(); ++it)
      arrayMetadata.AddLast(*it);
  }
  objectName = in_other.objectName;
}

void VxAudioObject::SetCustomMetadata(const CustomMetadata* in_pArray, VxUInt32 in_uCount) {
  // After a successful resize, indices 0 to in_uCount - 1 exist and are overwritten in place. With
  // a count of 0 in_pArray is never read.
  if (!arrayMetadata.Resize(in_uCount)) return;
  for (VxUInt32 i = 0; i < in_uCount; ++i) arrayMetadata[i] = in_pArray[i];
}
