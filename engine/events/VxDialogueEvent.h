// CVxDialogueEvent: a dialogue event, which turns a list of argument values (switch or state
// values, one per argument) into the audio node to play through its decision tree. Read from
// banks (hierarchy type 15), indexed in the dialogue-event category and shared by reference
// count. Resolution runs on the caller's thread under the category's read lock; live
// replacement of the tree takes its write lock.
#pragma once

#include "base/VxAssert.h"

#include "base/VxResult.h"
#include "events/VxDecisionTree.h"
#include "hierarchy/VxIndexable.h"
#include "hierarchy/VxPropBundle.h"

class CVxDialogueEvent : public CVxIndexable {
 public:
  // Live-edit property IDs: the tree's probability and its resolution mode.
  enum : VxUInt32 { PropID_Probability = 59, PropID_Mode = 60 };
  // Custom property IDs follow the built-in ones in the bundle (modulo 256: the IDs are bytes).
  static constexpr VxUInt32 kFirstCustomPropID = 86;

  // A new object (memory category 1, event); null when memory fails.
  static CVxDialogueEvent* Create(VxUniqueID in_uID);

  VxUInt32 IndexCategoryOf() const override { return INDEX_DIALOGUEEVENT; }

  // Reads the bank record: u32 ID (skipped), u8 probability, u32 argument count, the argument
  // group IDs (u32) and types (u8), u32 tree size, u8 mode, the tree bytes, then the plain and
  // the ranged property bundles; nothing may follow. Counts that claim more than the record
  // holds, and a tree the decision tree refuses, give VX_BankReadError before anything is
  // allocated for them; VX_InsufficientMemory when a copy cannot be made. Allocates.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  // Replaces the tree under the category's write lock (live edits). A malformed tree is
  // refused with VX_InvalidParameter and the current one kept. Allocates; blocks while a
  // resolution runs.
  VXRESULT SetDecisionTree(const void* in_pBytes, VxUInt32 in_uSize, VxUInt32 in_uDepth);
  // Property 59: the tree's probability (low 16 bits); 60: its mode (low 8 bits); others ignored.
  void SetVxProp(VxUInt32 in_propID, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax);
  // The event has no float property: a float edit asserts and changes nothing.
  void SetVxProp(VxUInt32 /*in_propID*/, VxReal32 /*in_fValue*/, VxReal32 /*in_fMin*/, VxReal32 /*in_fMax*/) {
    VX_ASSERT(!"A dialogue event has no float property");
  }
  // Argument definitions from live editing: nothing is kept (the depth is the tree's).
  VXRESULT SetArguments(const VxUInt32* /*in_pArgs*/, const VxUInt8* /*in_pGroupTypes*/, VxUInt32 /*in_uNum*/) {
    return VX_Success;
  }

  // The stored 4-byte value of a custom property, or null. No lock, no allocation.
  const VxPropValue* FindCustomProp(VxUInt32 in_customID) const;

  // The names turned into argument values: "" → 0 (any value), else the name's ID; a name
  // whose ID is 0 gives 0 and posts code 119. A count that is not the tree's depth posts code
  // 202 and returns VX_Fail. Under the category's read lock.
  VXRESULT ResolveArgumentValueNames(const char** in_ppNames, VxUInt32* out_pValues, VxUInt32 in_uCount) const;
  VXRESULT ResolveArgumentValueNames(const wchar_t** in_ppNames, VxUInt32* out_pValues, VxUInt32 in_uCount) const;

  // The audio node the path resolves to (0: none), under the category's read lock.
  VxUniqueID ResolvePath(const VxUInt32* in_pPath, VxUInt32 in_uPathLength, VxPlayingID in_playingID,
                         VxDecisionTree::CandidateCallbackFunc in_pfnCallback = nullptr,
                         void* in_pCookie = nullptr) const;

  const VxDecisionTree& GetDecisionTree() const { return m_decisionTree; }

 protected:
  explicit CVxDialogueEvent(VxUniqueID in_uID) : CVxIndexable(in_uID) {}
  ~CVxDialogueEvent() override {}
  void DestroyIndexable() override;

 private:
  template <class CHAR>
  VXRESULT ResolveNames(const CHAR** in_ppNames, VxUInt32* out_pValues, VxUInt32 in_uCount) const;

  VxDecisionTree m_decisionTree;
  VxPropBundle<VxPropValue, unsigned char, VxMemID_Event> m_props;
  VxPropBundle<RANGED_MODIFIERS<VxPropValue>, unsigned char, VxMemID_Event> m_rangedProps;
};
