// CVxMultiPlayNode: the base of containers that play several children at once (switch and blend
// containers). Inside a continuous walk each child played becomes a branch with its own
// continuation list; the node counts the uses of the enclosing list so that only the last branch
// to end continues the walk. Reference-counted through the audio-node index.
//
// Audio thread only; the use table is not locked. ContRefList may allocate; the others do not.
#pragma once

#include "base/VxArray.h"
#include "containers/VxParentNode.h"

class CVxContinuationList;
class CVxMultiPlayNode;
class VxContParamsAndPath;
struct VxPBIParams;

// Held for one play call of a multi-play node: when the request continues a walk, one reference
// on its list and one use of it registered with the node (the play call's own), so that no branch
// that ends during the call continues the walk before the others are started. Releases its
// reference when the call returns; the use is the node's to consume.
class SafeContinuationList {
 public:
  SafeContinuationList(const VxPBIParams& in_params, CVxMultiPlayNode* in_pNode);
  ~SafeContinuationList();
  SafeContinuationList(const SafeContinuationList&) = delete;
  SafeContinuationList& operator=(const SafeContinuationList&) = delete;
  CVxContinuationList* Get() const { return m_pList; }

 private:
  CVxContinuationList* m_pList = nullptr;  // one reference
};

class CVxMultiPlayNode : public CVxContainerBase {
 public:
  // A node of the category (switch or blend container) in memory category 2; null when memory
  // fails.
  static CVxMultiPlayNode* Create(VxUniqueID in_uID, VxUInt32 in_eCategory = VxNodeCategory_SwitchCntr);

  VxUInt32 NodeCategory() const override { return m_eCategory; }
  // Plays every child at once (switch and blend containers choose theirs and call PlayBranches).
  VXRESULT PlayInternal(VxPBIParams& io_params) override;

  // Plays the children given, each as a branch of the request's walk when it continues one: one
  // child continues on the walk's own list; several get a list each, headed by a branch item, so
  // that the walk goes on once, after the last branch ends. A branch whose list cannot be built is
  // skipped (VX_InsufficientMemory for it). Nothing played: the walk moves on at once. VX_Success
  // when at least one child played, else the last failure. Audio thread; allocates the lists.
  VXRESULT PlayBranches(VxPBIParams& io_params, CVxParameterNodeBase* const* in_ppChildren, VxUInt32 in_uCount);
  // Heads the branch list of io_rBranch with this node's branch item: its alternate list is the
  // enclosing one (one use registered), its loop the enclosing list's first level's (count 1
  // without one). The request (in_rChild) still carries the enclosing parameters, which get a list
  // when they have none. VX_InsufficientMemory (the branch list dropped) when memory fails.
  VXRESULT AddMultiplayItem(VxContParamsAndPath& io_rBranch, VxPBIParams& in_rChild, SafeContinuationList& in_rEnclosing);

  // One more use of the list; the first use takes a reference on it. VX_Fail when the table
  // cannot grow.
  VXRESULT ContRefList(CVxContinuationList* in_pList);
  // One use less; the last one releases the node's reference. Lists not in the table: nothing.
  VXRESULT ContUnrefList(CVxContinuationList* in_pList);
  // A branch ends: while other uses remain, one use less and out_pList unchanged. At the last
  // use, out_pList receives the list with a reference of its own (unless the node plays in
  // continuous validation, which never hands it back), and the node drops its entry.
  void ContGetList(CVxContinuationList* in_pList, CVxContinuationList*& out_pList);
  // The node played nothing of a continuous request: the request's use of its enclosing list is
  // given back, and when it was the last one the walk goes on with the next item of that list
  // (PlayAndContinueAlternate). VX_Fail while other branches still use the list, or without a
  // list. Audio thread; continuing allocates its delayed action.
  VXRESULT PlayAndContinueAlternateMultiPlay(VxPBIParams& io_params);
  // The uses of the list counted now (0 when not in the table).
  VxUInt32 UseCount(CVxContinuationList* in_pList) const;

  virtual bool IsContinuousPlayback() const { return false; }

  // The playback records of the kind's own (switch items, blend records) hold references on the
  // node, so that nothing but a stop would end them: once the last bank that loaded the node lets
  // it go, EndOwnPlayback ends them, and with them their events.
  void OnBankHold(bool in_bHeld) final;

 protected:
  virtual void EndOwnPlayback() {}
  CVxMultiPlayNode(VxUniqueID in_uID, VxUInt32 in_eCategory) : CVxContainerBase(in_uID), m_eCategory(in_eCategory) {}
  ~CVxMultiPlayNode() override;
  void DestroyIndexable() override;

 private:
  struct Use {
    CVxContinuationList* pList;  // one reference while the entry exists
    VxUInt32 uCount;
  };
  VxUInt32 Find(CVxContinuationList* in_pList) const;
  void Drop(VxUInt32 in_uIndex);

  VxArray<Use, const Use&> m_uses;
  VxUInt32 m_eCategory;
  VxUInt32 m_uBankHolds = 0;  // banks that list the node as loaded
};
