#include "voice/VxStreamCachePinning.h"

#include "base/VxArray.h"
#include "base/VxPlatform.h"
#include "events/VxEvent.h"

namespace {
struct PinnedSet {
  VxUniqueID eventID;
  VxInt8 iActive;
  VxInt8 iInactive;
};
CVxLock& Lock() {
  static CVxLock s_lock;
  return s_lock;
}
VxArray<PinnedSet, const PinnedSet&, VxArrayAllocatorNoAlign<VxMemID_Streaming>> s_sets;

VxInt32 Find(VxUniqueID in_eventID) {
  for (VxUInt32 i = 0; i < s_sets.Length(); ++i)
    if (s_sets[i].eventID == in_eventID) return (VxInt32)i;
  return -1;
}
}  // namespace

VXRESULT PinFilesInStreamCache(CVxEvent* in_pEvent, CVxRegisteredObj*, VxInt8 in_iActivePriority,
                               VxInt8 in_iInactivePriority) {
  if (!in_pEvent) return VX_InvalidParameter;
  VxAutoLock<CVxLock> lock(Lock());
  const VxInt32 i = Find(in_pEvent->ID());
  if (i >= 0) {
    s_sets[(VxUInt32)i].iActive = in_iActivePriority;
    s_sets[(VxUInt32)i].iInactive = in_iInactivePriority;
    return VX_Success;
  }
  return s_sets.AddLast(PinnedSet{in_pEvent->ID(), in_iActivePriority, in_iInactivePriority}) ? VX_Success
                                                                                             : VX_InsufficientMemory;
}

VXRESULT UnpinFilesInStreamCache(CVxEvent* in_pEvent, CVxRegisteredObj*) {
  if (!in_pEvent) return VX_InvalidParameter;
  VxAutoLock<CVxLock> lock(Lock());
  const VxInt32 i = Find(in_pEvent->ID());
  if (i >= 0) s_sets.Erase((VxUInt32)i);
  return VX_Success;
}

namespace VxStreamCachePinning {
bool IsPinned(VxUniqueID in_eventID, VxInt8* out_piActivePriority, VxInt8* out_piInactivePriority) {
  VxAutoLock<CVxLock> lock(Lock());
  const VxInt32 i = Find(in_eventID);
  if (i < 0) return false;
  if (out_piActivePriority) *out_piActivePriority = s_sets[(VxUInt32)i].iActive;
  if (out_piInactivePriority) *out_piInactivePriority = s_sets[(VxUInt32)i].iInactive;
  return true;
}
VxUInt32 NumPinnedEvents() {
  VxAutoLock<CVxLock> lock(Lock());
  return s_sets.Length();
}
void Term() {
  VxAutoLock<CVxLock> lock(Lock());
  s_sets.Term();
}
}  // namespace VxStreamCachePinning
