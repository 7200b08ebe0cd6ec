// The walk of one play through a music playlist container's tree: which segment plays next, by
// each group's type (sequence or random, continuous or step), loop counts, weights, avoid-repeat
// window and shuffle mode, with the game's playlist callback able to override each choice, and
// jumps to a given item. The whole state packs into a shared byte buffer so that a later play can
// resume it; the step groups' states are written back to the container when the segment whose
// choice they record starts to play. Audio thread only; choices, packing and entering groups
// allocate (category Object), nothing locks but the playlist callback (the playing manager's).
#pragma once

#include "base/VxArray.h"
#include "base/VxKeyArray.h"
#include "containers/VxContainerInfo.h"
#include "music/VxMusicRanSeqCntr.h"

// A handle on a shared, reference-counted byte buffer: the first four bytes of the buffer are its
// count. Copies share the buffer; the last handle let go frees it in its memory category.
class CVxMusicPackedHistory {
 public:
  CVxMusicPackedHistory() = default;
  CVxMusicPackedHistory(const CVxMusicPackedHistory& in_other) { Copy(in_other); }
  CVxMusicPackedHistory& operator=(const CVxMusicPackedHistory& in_other) {
    if (this != &in_other) {
      Release();
      Copy(in_other);
    }
    return *this;
  }
  ~CVxMusicPackedHistory() { Release(); }

  // Takes over a buffer whose count is already 1.
  void Attach(VxUInt8* in_pData, VxUInt32 in_uSize, VxInt32 in_iMemCategory);
  // Shares the other's buffer (this handle is empty).
  void Copy(const CVxMusicPackedHistory& in_other);
  void AddRef();
  // Lets go of the buffer (freed when no handle holds it) and empties the handle.
  void Release();

  const VxUInt8* Data() const { return m_pData; }
  VxUInt32 Size() const { return m_uSize; }
  bool IsEmpty() const { return m_pData == nullptr || m_uSize == 0; }
  VxUInt32 RefCount() const;

 private:
  VxUInt8* m_pData = nullptr;
  VxUInt32 m_uSize = 0;
  VxInt32 m_iMemCategory = -1;
};

// Where a child node was left, so that it can resume: the position in the segment that played,
// the playlist item of that segment, and the packed playlist walk.
class CVxMusicPlaybackHistory {
 public:
  void SetPlaylistHistory(const CVxMusicPackedHistory& in_history) { m_playlistHistory = in_history; }
  const CVxMusicPackedHistory& PlaylistHistory() const { return m_playlistHistory; }
  CVxMusicPackedHistory& PlaylistHistory() { return m_playlistHistory; }

  VxInt32 m_iSegmentPosition = 0;
  VxUInt32 m_uPlaylistItemID = 0;

 private:
  CVxMusicPackedHistory m_playlistHistory;
};

class VxRSIterator {
 public:
  struct VxLoop {
    VxInt16 lLoopCount = 1;
    bool bIsEnabled = true;
    bool bIsInfinite = false;
  };
  struct RSStackItem {
    CVxRSSub* pRSNode = nullptr;
    VxLoop loop;
    CVxContainerBaseInfo* pLocalRSInfo = nullptr;  // owned only for a continuous group
  };
  struct GlobalRSInfoItem {
    CVxContainerBaseInfo* pRSInfo = nullptr;  // owned
    VxUInt16 uNumChildren = 0;
  };

  VxRSIterator() = default;
  ~VxRSIterator();
  VxRSIterator(const VxRSIterator&) = delete;
  VxRSIterator& operator=(const VxRSIterator&) = delete;

  // The first walk, to the first segment (the step groups' states taken from the history first
  // when it holds bytes). VX_Fail when no segment can be reached or a group cannot be entered
  // (the iterator is then terminated).
  VXRESULT Init(CVxMusicRanSeqCntr* in_pCntr, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                const CVxMusicPlaybackHistory* in_pHistory = nullptr);
  void EndInit() {}
  void Term();

  // The next segment: the same one while its loop lasts, else the walk goes on; past the end the
  // iterator is no longer valid.
  void JumpNext();
  void SkipToNextSegment() { JumpNext(); }
  // Remembers the state of the segment now chosen (until it starts), then JumpNext.
  void MoveToNextSegment();
  // Restarts the walk at the item (a group: its first choice downward). VX_Fail when the item is
  // not in the tree, or a group on the way cannot be entered (a group without children).
  VXRESULT JumpTo(VxUInt32 in_uPlaylistItemID, const CVxMusicPlaybackHistory* in_pHistory = nullptr);

  // The oldest remembered state: its step groups' states go to the container. Empty when none.
  CVxMusicPackedHistory NotifySegmentPlay();
  CVxMusicPackedHistory PackIterator() const;
  bool UnpackIterator(const CVxMusicPackedHistory& in_history);
  bool UnpackGlobalRSInfo(const CVxMusicPackedHistory& in_history);
  bool PushGlobalRSInfoToCntr() const;

  bool IsValid() const { return m_bIsValid; }
  void SetAsInvalid() { m_bIsValid = false; }
  VxUniqueID GetCurrentSegment() const { return m_uCurrentSegment; }
  VxUInt32 GetPlaylistItem() const { return m_uCurrentPlaylistItem; }
  void SetRanSeqCntr(CVxMusicRanSeqCntr* in_pCntr) { m_pRanSeqCntr = in_pCntr; }
  VxUInt32 StackDepth() const { return m_stack.Length(); }
  VxUInt32 NumPendingHistories() const { return m_pendingHistories.Length(); }

 private:
  typedef CVxKeyArray<VxUInt32, GlobalRSInfoItem> GlobalMap;

  VXRESULT StackItem(CVxRSSub* in_pGroup);
  void PopItem();
  void ClearStack();
  void ClearGlobalInfos();
  CVxContainerBaseInfo* GetGlobalRSInfo(CVxRSSub* in_pGroup);
  static CVxContainerBaseInfo* CreateRSInfo(const CVxRSSub& in_group);
  static CVxContainerBaseInfo* CreateRSInfoOfType(bool in_bSequence, VxUInt16 in_uNumChildren);

  VxUInt16 Select(RSStackItem& io_item, bool& out_bDone);
  static VxUInt16 SelectSequentially(RSStackItem& io_item, bool& out_bDone);
  static VxUInt16 SelectRandomly(RSStackItem& io_item, bool& out_bDone);
  static bool CanContinueAfterCompleteLoop(VxLoop& io_loop);
  static bool CanPlayPosition(const CVxRSSub& in_group, const CVxRandomInfo& in_info, VxUInt32 in_uIndex);
  static void UpdateRandomItem(const CVxRSSub& in_group, VxUInt32 in_uIndex, CVxRandomInfo& io_info);
  static void StartNewCycle(const CVxRSSub& in_group, CVxRandomInfo& io_info);
  static void ForceSelect(RSStackItem& io_item, VxUInt32 in_uIndex);

  // Selects in the last stack item, popping the groups that are done (and the step groups whose
  // loop ends with them); the child chosen, or null when the root is done.
  CVxRSNode* SelectFromStack();
  void PopObsoleteStackedItems();
  // From the chosen node down to a segment: groups are entered (those without segments skipped
  // when in_bSkipEmpty, else they fail) and their choices followed.
  VXRESULT WalkDown(CVxRSNode* in_pNode, bool in_bSkipEmpty);
  VXRESULT SetCurrentSegmentToNode(CVxRSNode* in_pNode);
  bool FindPath(VxUInt32 in_uItemID, VxArray<CVxRSNode*, CVxRSNode*>& out_path) const;

  bool WriteState(VX::IWriteBytes& io_w) const;
  bool ReadGlobalInfos(VX::IReadBytes& io_r);
  bool ReadStack(VX::IReadBytes& io_r);

  CVxMusicRanSeqCntr* m_pRanSeqCntr = nullptr;  // not referenced
  VxPlayingID m_playingID = 0;
  VxGameObjectID m_gameObjID = VX_INVALID_GAME_OBJECT;
  VxArray<RSStackItem> m_stack;
  VxUniqueID m_uCurrentSegment = 0;
  VxUInt32 m_uCurrentPlaylistItem = 0;
  bool m_bIsValid = false;
  VxInt16 m_iSegmentLoopCount = 0;
  GlobalMap m_globalRSInfo;
  VxArray<CVxMusicPackedHistory> m_pendingHistories;
};
