// CVxEvent: the unit a game posts: an indexed, reference-counted object holding its actions in
// execution order (the bank's order). The event does nothing itself: event execution walks the
// list and runs or delays each action. The event holds one reference on every action it lists.
#pragma once

#include "base/VxListBareLight.h"
#include "base/VxResult.h"
#include "events/VxAction.h"
#include "hierarchy/VxIndexable.h"
#include "hierarchy/VxParameterNodeBase.h"

class CVxEvent : public CVxIndexable {
 public:
  typedef VxListBareLight<CVxAction> ActionList;

  // Allocates an empty event in the event category; null when memory fails. The caller sets its
  // ID by adding it to the index.
  static CVxEvent* Create(VxUniqueID in_uID = 0);

  // Links the action after in_pPrev (at the head when null) and takes over one reference, which
  // the caller gives (AddRef before the call when it keeps its own). Sets io_pPrev to the action.
  // VX_InvalidParameter for a null action or one already in a list. No allocation.
  VXRESULT AddAfter(CVxAction* in_pAction, CVxAction*& io_pPrev);
  // The same, appended at the end.
  VXRESULT Add(CVxAction* in_pAction);
  // Looks the action up in the action category (with a reference, which the event keeps) and
  // appends it. VX_InvalidID for 0, VX_IDNotFound when not loaded.
  VXRESULT Add(VxUniqueID in_actionID);
  // Unlinks the action and releases the event's reference; nothing when it is not listed.
  void Remove(CVxAction* in_pAction);
  // Releases every action.
  void Clear();

  CVxAction* First() const { return m_actions.First(); }
  const ActionList& Actions() const { return m_actions; }

  VxUInt32 IndexCategoryOf() const override { return INDEX_EVENT; }

  // Looks the action up (with a reference) and, when this event lists it, unlinks it and releases
  // the event's reference. An ID not loaded or not listed changes nothing.
  void Remove(VxUniqueID in_actionID);

  // Every game-object play (type 0x0403) gathers its target's streamed sounds as active (see
  // VxSoundGathering). Always VX_Success. Takes the node index's read lock per lookup; allocates
  // list entries.
  VXRESULT GatherSounds(VxSoundGathering& io_gathering);

  // Sets the play-directly flag of every action listed.
  void SetPlayDirectly(bool in_bDirect);

  // The nodes the event's game-object plays (type 0x0403) can reach, their descendants included.
  // io_uCount: the capacity of out_pInfos on entry (0: count only), the number found on return.
  // VX_PartialSuccess for a count-only query, else VX_Success. Takes the node index's read lock
  // per lookup; no allocation.
  VXRESULT QueryAudioObjectIDs(VxUInt32& io_uCount, VxObjectInfo* out_pInfos);

  VxInt32 GetPreparationCount() const { return m_iPreparationCount; }
  bool IsPrepared() const { return m_iPreparationCount != 0; }
  void IncrementPreparedCount() { ++m_iPreparationCount; }
  void DecrementPreparedCount() { --m_iPreparationCount; }
  void FlushPreparationCount() { m_iPreparationCount = 0; }

  // Reads a bank record: u32 ID, variable-size action count, the action IDs in order. The first
  // ID that is 0 (VX_InvalidID) or not loaded (VX_IDNotFound) stops the read; the actions appended
  // before stay. VX_BankReadError when the record is shorter or longer than its fields.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

 protected:
  explicit CVxEvent(VxUniqueID in_uID) : CVxIndexable(in_uID), m_iPreparationCount(0) {}
  // Unpins the files the stream cache keeps for the event, then releases every action.
  ~CVxEvent() override;
  void DestroyIndexable() override;

 private:
  ActionList m_actions;
  VxInt32 m_iPreparationCount;
};
