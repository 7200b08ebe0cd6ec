// Stingers: segments a trigger plays over the music, on a musical sync point. CVxStinger is one,
// laid out as banks store it; CVxStingers is a node's set of them, and the set in force at a node
// (its ancestors' with its own replacing those of the same trigger).
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

class CVxStinger {
 public:
  VxUniqueID TriggerID() const { return m_triggerID; }
  VxUniqueID SegmentID() const { return m_segmentID; }
  VxUInt32 SyncPlayAt() const { return m_uSyncPlayAt; }
  VxUniqueID CueFilter() const { return m_cueFilter; }
  // The don't-repeat time in samples at in_uSampleRate (ms as stored; a negative time is none).
  VxInt32 DontRepeatTime(VxUInt32 in_uSampleRate) const;
  VxUInt32 SegmentLookAhead() const { return m_uSegmentLookAhead; }

  VxUniqueID m_triggerID = 0;
  VxUniqueID m_segmentID = 0;
  VxUInt32 m_uSyncPlayAt = 0;
  VxUniqueID m_cueFilter = 0;
  VxInt32 m_iDontRepeatTime = 0;  // ms
  VxUInt32 m_uSegmentLookAhead = 0;
};

// A set of stingers in order. The owner calls Term before it goes. Growing allocates (memory
// manager, category Structure); game or bank thread under the global lock, or the audio thread.
class CVxStingers {
 public:
  ~CVxStingers() { Term(); }
  void Term() { m_stingers.Term(); }

  // Replaces the set by in_count stingers from in_pStingers. VX_Fail when room cannot be made or
  // an append fails (those appended stay).
  VXRESULT Set(const CVxStinger* in_pStingers, VxUInt32 in_uCount);
  // Adds a deeper node's stingers: each removes every stinger of its trigger already in the set
  // (the last one moving into the freed place), then is appended. VX_Fail when an append fails.
  VXRESULT AddOverriding(const CVxStingers& in_own);

  VxUInt32 Length() const { return m_stingers.Length(); }
  const CVxStinger& operator[](VxUInt32 in_uIndex) const { return m_stingers[in_uIndex]; }

 private:
  VxArray<CVxStinger, const CVxStinger&, VxArrayAllocatorNoAlign<VxMemID_Structure>> m_stingers;
};
