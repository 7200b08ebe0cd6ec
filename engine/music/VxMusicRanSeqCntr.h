// CVxMusicRanSeqCntr: the music node that plays its child segments in the order of a playlist
// tree: groups that play their children in sequence or at random, all of them once per play
// (continuous) or one per play (step), with loop counts and weights. The container owns the tree
// and the step groups' selection states, which outlive one play; the walk of one play is the
// playlist iterator's. Created by the music bank reader (type 13) and held in the audio-node
// index; bank thread under the global lock, read by the audio thread.
#pragma once

#include "base/VxArray.h"
#include "base/VxKeyArray.h"
#include "containers/VxContainerInfo.h"
#include "music/VxMusicTransAware.h"

class CVxSequenceCtx;
class CVxMatrixAwareCtx;

// How a playlist group plays its children.
enum RSType : VxUInt32 {
  RSType_ContinuousSequence = 0,
  RSType_StepSequence = 1,
  RSType_ContinuousRandom = 2,
  RSType_StepRandom = 3
};

// The neutral weight of a playlist item: a group whose children all weigh it draws by count.
constexpr VxUInt32 kRSDefaultWeight = 50000;

// A node of the playlist tree (memory category Structure).
class CVxRSNode {
 public:
  explicit CVxRSNode(CVxRSNode* in_pParent = nullptr) : m_pParent(in_pParent) {}
  virtual ~CVxRSNode() {}
  virtual bool IsSegment() const { return false; }

  CVxRSNode* Parent() const { return m_pParent; }
  VxUInt32 PlaylistItemID() const { return m_uPlaylistItemID; }
  void PlaylistItemID(VxUInt32 in_id) { m_uPlaylistItemID = in_id; }
  VxInt16 GetLoop() const { return m_iLoop; }
  VxInt16 GetLoopMin() const { return m_iLoopMin; }
  VxInt16 GetLoopMax() const { return m_iLoopMax; }
  void SetLoop(VxInt16 in_iLoop, VxInt16 in_iMin, VxInt16 in_iMax) {
    m_iLoop = in_iLoop;
    m_iLoopMin = in_iMin;
    m_iLoopMax = in_iMax;
  }
  VxUInt32 GetWeight() const { return m_uWeight; }
  void SetWeight(VxUInt32 in_uWeight) { m_uWeight = in_uWeight; }

  // The loop count the node starts with each time the walk enters it: the loop (0: infinite)
  // with a random offset between its bounds. The lower end is at least 1; with the upper end
  // below it the count is the lower end. Draws from the engine's generator.
  VxInt16 GetInitialLoopCountLoop() const;

 private:
  CVxRSNode* m_pParent;
  VxUInt32 m_uPlaylistItemID = 0;
  VxInt16 m_iLoop = 1;
  VxInt16 m_iLoopMin = 0;
  VxInt16 m_iLoopMax = 0;
  VxUInt32 m_uWeight = kRSDefaultWeight;
};

class CVxRSSegment : public CVxRSNode {
 public:
  explicit CVxRSSegment(CVxRSNode* in_pParent) : CVxRSNode(in_pParent) {}
  bool IsSegment() const override { return true; }
  VxUniqueID GetSegmentID() const { return m_segmentID; }
  void SetSegmentID(VxUniqueID in_id) { m_segmentID = in_id; }

 private:
  VxUniqueID m_segmentID = 0;
};

class CVxRSSub : public CVxRSNode {
 public:
  typedef VxArray<CVxRSNode*, CVxRSNode*, VxArrayAllocatorNoAlign<VxMemID_Structure>> Children;

  explicit CVxRSSub(CVxRSNode* in_pParent = nullptr) : CVxRSNode(in_pParent) {}
  ~CVxRSSub() override { Flush(); }
  // Deletes every child with its subtree.
  void Flush();

  RSType GetType() const { return m_eType; }
  void SetType(RSType in_eType) { m_eType = in_eType; }
  bool IsContinuous() const { return m_eType == RSType_ContinuousSequence || m_eType == RSType_ContinuousRandom; }
  bool IsSequence() const { return m_eType == RSType_ContinuousSequence || m_eType == RSType_StepSequence; }
  bool IsUsingWeight() const { return m_bIsUsingWeight; }
  void IsUsingWeight(bool in_b) { m_bIsUsingWeight = in_b; }
  bool RandomModeIsShuffle() const { return m_bShuffle; }
  void RandomMode(bool in_bShuffle) { m_bShuffle = in_bShuffle; }
  VxUInt16 AvoidRepeatCount() const { return m_uAvoidRepeatCount; }
  void AvoidRepeatCount(VxUInt16 in_u) { m_uAvoidRepeatCount = in_u; }
  VxUInt32 CalculateTotalWeight() const;
  Children& GetChildren() { return m_children; }
  const Children& GetChildren() const { return m_children; }
  bool HasSegmentLeaves() const { return m_bHasSegmentLeaves; }
  // The child count the group's item gave when the tree was built.
  VxUInt32 NumChildrenGiven() const { return m_uNumChildrenGiven; }
  void NumChildrenGiven(VxUInt32 in_u) { m_uNumChildrenGiven = in_u; }
  // Marks this group, and each ancestor not yet marked, as holding a segment below it.
  void WasSegmentLeafFound();

 private:
  Children m_children;  // owned
  RSType m_eType = RSType_ContinuousSequence;
  bool m_bIsUsingWeight = false;
  bool m_bShuffle = true;
  bool m_bHasSegmentLeaves = false;
  VxUInt16 m_uAvoidRepeatCount = 0;
  VxUInt32 m_uNumChildrenGiven = 0;
};

// One playlist item as the bank record or a live edit gives it; an array of them lists the tree
// in pre-order (each group followed by its children, item 0 the root).
struct VxMusicRanSeqPlaylistItem {
  VxUniqueID m_SegmentID = 0;  // 0: a group
  VxUInt32 m_playlistItemID = 0;
  VxUInt32 m_NumChildren = 0;
  RSType m_eRSType = RSType_ContinuousSequence;
  VxInt16 m_Loop = 1;
  VxInt16 m_LoopMin = 0;
  VxInt16 m_LoopMax = 0;
  VxUInt32 m_Weight = kRSDefaultWeight;
  VxUInt16 m_wAvoidRepeatCount = 0;
  bool m_bIsUsingWeight = false;
  bool m_bIsShuffle = true;
};

class CVxMusicRanSeqCntr : public CVxMusicTransAware {
 public:
  // Bytes of one playlist item in a bank record.
  static constexpr VxUInt32 kPlaylistItemBytes = 30;

  static CVxMusicRanSeqCntr* Create(VxUniqueID in_uID = 0);
  VxUInt32 NodeCategory() const override { return VxNodeCategory_MusicRanSeqCntr; }

  // Reads a bank record: the music node block and the rules, u32 item count M, then M items of
  // 30 bytes (u32 segment, u32 item ID, u32 child count, u32 type, i16 loop, i16 loop minimum,
  // i16 loop maximum, u32 weight, u16 avoid-repeat, u8 uses weight, u8 shuffle). A record cut
  // short, a count it cannot hold, child counts that need more items than it has, or bytes left
  // over: VX_BankReadError (the children attached by the record let go); memory:
  // VX_InsufficientMemory or VX_Fail. Allocates.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  // Replaces the tree by the in_uCount items (pre-order). The child counts must fit inside the
  // items: counts that need more give VX_BankReadError and leave no playlist. VX_Fail when a node
  // cannot be made (the tree stays as built so far).
  VXRESULT SetPlayList(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uCount);
  // The live edit: an unchanged playlist keeps its tree and selection states; a changed one
  // stops all music first (posting ErrorCode_PlaylistStoppedForEditing when something played).
  VXRESULT SetPlayListChecked(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uCount);
  bool CheckPlaylistHasChanged(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uCount) const;
  // Deletes the root's children and the stored selection states; the root's own settings stay.
  void FlushPlaylist();

  CVxRSSub* GetPlaylistRoot() { return &m_playListRoot; }
  const CVxRSSub* GetPlaylistRoot() const { return &m_playListRoot; }
  // The selection state stored for a step group's item, or null.
  CVxContainerBaseInfo* GetGlobalRSInfo(VxUInt32 in_uItemID) const;
  // Stores a clone of the state under the item (replacing the one there); false, nothing
  // changed, when memory fails.
  bool CloneGlobalRSInfo(VxUInt32 in_uItemID, const CVxContainerBaseInfo* in_pInfo, VxUInt16 in_uNumChildren);
  VxUInt32 NumGlobalRSInfos() const { return m_mapGlobalRSInfo.Length(); }

  // Segments only; below 65535 children (ErrorCode_TooManyChildren, VX_MaxReached); not one
  // with a parent, not one already a child, not itself.
  VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) override;
  // Plays the playlist at the top of its own music tree (VX_Fail when its first segment cannot).
  VXRESULT PlayInternal(VxPBIParams& in_rParams) override;
  // A sequence context under the parent (or at the top without one), initialised; null when it
  // cannot play. Its references are the parent's or the renderer's. Allocates.
  CVxSequenceCtx* CreateContext(CVxMatrixAwareCtx* in_pParent, CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams,
                                bool in_bPlayDirectly);
  // The contexts playing the container (not referenced: each removes itself when it goes). A
  // replaced tree ends their walks first, which point into it.
  void AddLiveContext(CVxSequenceCtx* in_pCtx);
  void RemoveLiveContext(CVxSequenceCtx* in_pCtx);

 protected:
  explicit CVxMusicRanSeqCntr(VxUniqueID in_uID) : CVxMusicTransAware(in_uID) {}
  ~CVxMusicRanSeqCntr() override;
  void DestroyIndexable() override;

 private:
  VXRESULT AddPlaylistChildren(CVxRSSub* in_pGroup, const VxMusicRanSeqPlaylistItem*& io_pCursor, VxUInt32 in_uCount);
  bool ChildrenHaveChanged(const CVxRSSub* in_pGroup, const VxMusicRanSeqPlaylistItem*& io_pCursor,
                           const VxMusicRanSeqPlaylistItem* in_pEnd, VxUInt32 in_uCount) const;
  static void ConfigureGroup(CVxRSSub& io_group, const VxMusicRanSeqPlaylistItem& in_item);
  static bool GroupDiffers(const CVxRSSub& in_group, const VxMusicRanSeqPlaylistItem& in_item);

  CVxRSSub m_playListRoot;
  CVxKeyArray<VxUInt32, CVxContainerBaseInfo*> m_mapGlobalRSInfo;  // owned states
  CVxSequenceCtx* m_pLiveContexts = nullptr;                      // borrowed
};

// True when the items describe a whole tree: every child count is covered by the items after it
// (pre-order), item 0 the root (items after the tree are not read). No allocation.
bool VxPlaylistItemsFormATree(const VxMusicRanSeqPlaylistItem* in_pItems, VxUInt32 in_uCount);
