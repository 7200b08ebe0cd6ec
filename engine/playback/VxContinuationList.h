// Continuation lists: the chain of continuous random/sequence containers (outermost first,
// innermost last) that a continuous walk still has to play, shared by the voices and delayed
// play-and-continue actions of one sequence. Each level keeps its container, the walk's own
// selection state and its loop state; a branch item marks where a switch or blend container
// played several children inside the walk and points to the list to continue with once every
// branch has ended.
//
// Audio thread only; the reference count is a plain integer and nothing here locks. Create and
// AddItem allocate (memory category 0); Release of the last reference frees.
#pragma once

#include "base/VxArray.h"
#include "base/VxBytes.h"
#include "base/VxResult.h"
#include "base/VxSmartPtr.h"
#include "base/VxTypes.h"
#include "modulators/VxModulatorData.h"

class CVxRanSeqCntr;
class CVxMultiPlayNode;
class CVxContainerBaseInfo;
class CVxContinuationList;
class CVxTransition;
struct VxPathInfo;
class CVxPath;

// Loop state of one continuous container for one walk.
struct VxLoop {
  VxLoop() : lLoopCount(0), bIsEnabled(0), bIsInfinite(0) {}
  // Saved form (kept with a music playlist's state): the count as s16, then one byte with the
  // enabled bit in bit 0 and the infinite bit in bit 1. VX_Fail when the writer or reader fails.
  VXRESULT Serialize(VX::IWriteBytes& io_writer) const;
  VXRESULT Deserialize(VX::IReadBytes& io_reader);
  VxInt16 lLoopCount;       // passes still to play (unless infinite)
  VxUInt8 bIsEnabled : 1;   // the container loops
  VxUInt8 bIsInfinite : 1;  // it loops forever
};

// One enclosing container of a walk. Holds a reference on its container and on its multi-play
// node, and owns its selection state; the alternate list is not counted here (the multi-play
// node counts its uses).
class CVxContinueListItem {
 public:
  CVxContinueListItem()
      : m_pContainer(nullptr), m_pContainerInfo(nullptr), m_Loop(), m_pMultiPlayNode(nullptr),
        m_pAlternateContList(nullptr) {}
  ~CVxContinueListItem();
  // Fills a freshly added item: shares the container and node (one reference each), clones the
  // selection state for the container's playlist, copies the loop. Allocates the clone.
  CVxContinueListItem& operator=(const CVxContinueListItem& in_other);
  CVxContinueListItem(const CVxContinueListItem&) = delete;

  // Takes a reference on the container (releasing the previous one).
  void SetContainer(CVxRanSeqCntr* in_pContainer);
  // Takes a reference on the node (releasing the previous one).
  void SetMultiPlayNode(CVxMultiPlayNode* in_pNode);

  CVxRanSeqCntr* m_pContainer;               // owns one reference
  CVxContainerBaseInfo* m_pContainerInfo;    // owned; null before the walk's first step
  VxLoop m_Loop;
  CVxMultiPlayNode* m_pMultiPlayNode;        // owns one reference; branch items only
  CVxContinuationList* m_pAlternateContList; // branch items: the list to continue with; not counted
};

class CVxContinuationList {
 public:
  typedef VxArray<CVxContinueListItem, const CVxContinueListItem&> ItemArray;

  // An empty list with one reference; null when memory fails.
  static CVxContinuationList* Create();
  void AddRef() { ++m_iRefCount; }
  // The last reference ends the list's branch uses (see Term) and frees it.
  void Release();
  VxInt32 RefCount() const { return m_iRefCount; }

  // Appends an empty item; null when memory fails. Allocates when the array grows.
  CVxContinueListItem* AddItem() { return m_listItems.AddLast(); }
  // Removes the innermost item.
  void RemoveLast() { m_listItems.RemoveLast(); }
  CVxContinueListItem* Last() const { return m_listItems.IsEmpty() ? nullptr : &m_listItems.Data()[Length() - 1]; }
  CVxContinueListItem* At(VxUInt32 in_u) const { return in_u < Length() ? &m_listItems.Data()[in_u] : nullptr; }
  VxUInt32 Length() const { return m_listItems.Length(); }
  bool IsEmpty() const { return m_listItems.IsEmpty(); }

 private:
  CVxContinuationList() : m_iRefCount(1) {}
  ~CVxContinuationList() { Term(); }
  // Every branch item gives its use of the alternate list back to its node, then the items go.
  void Term();

  ItemArray m_listItems;
  VxInt32 m_iRefCount;
};

// What a play request of a continuous walk carries from item to item: the fades in progress on
// the previous item (handed over so that they continue), the walk's 3D path, how many times the
// walk is paused (non-zero: the next item starts paused), the continuation list (one reference
// while set) and the note-scoped modulator contexts of the voices it started (one reference and
// one voice count each), which a delayed hand-over keeps running for the next item. Audio thread
// only; nothing here allocates but the contexts' list.
struct ContParams {
  ContParams() = default;
  ContParams(CVxTransition* in_pPlayStop, CVxTransition* in_pPauseResume, VxPathInfo* in_pPathInfo,
             VxUInt32 in_uPauseCount)
      : pPlayStopTransition(in_pPlayStop), pPauseResumeTransition(in_pPauseResume), pPathInfo(in_pPathInfo),
        uPauseCount(in_uPauseCount) {}
  // The transitions, path and pause count of another request; the list and the modulator
  // contexts start empty.
  explicit ContParams(const ContParams* in_pFrom);
  ContParams(const ContParams&) = delete;
  ContParams& operator=(const ContParams&) = delete;

  CVxTransition* pPlayStopTransition = nullptr;     // borrowed
  CVxTransition* pPauseResumeTransition = nullptr;  // borrowed
  VxPathInfo* pPathInfo = nullptr;                  // borrowed
  CVxSmartPtr<CVxContinuationList> spContList;      // one reference; released with the record
  VxUInt32 uPauseCount = 0;
  CVxModCtxRefContainer modulatorCtxs;  // released first (declared last), then the list
};

// A copy of a request's continuation parameters for one branch of a play (the list starts
// empty). The walk's 3D path counts the copy as a potential user while it lives, so that the
// path outlives a branch's voice that fails and leaves it. No allocation.
class VxContParamsAndPath {
 public:
  explicit VxContParamsAndPath(const ContParams* in_pFrom);
  ~VxContParamsAndPath();
  VxContParamsAndPath(const VxContParamsAndPath&) = delete;
  VxContParamsAndPath& operator=(const VxContParamsAndPath&) = delete;
  ContParams* Get() { return &m_params; }

 private:
  ContParams m_params;
  CVxPath* m_pPath = nullptr;  // borrowed from the path manager, a potential user of it
};

// The list a request continues (null: none, or the request is not continuous).
inline CVxContinuationList* ContListOf(const ContParams* in_pParams) {
  return in_pParams ? (CVxContinuationList*)in_pParams->spContList : nullptr;
}
