// CVxRanSeqCntr: a random/sequence container: it plays one child of its playlist per play, or, in
// continuous mode, walks the playlist child after child. Reference-counted through the audio-node
// index. What exists so far is the sequence walk that continuous playback and the play-and-continue
// action use to find the next child, and the play of a continuous container (its first child, or,
// when none can start, the next item of the walk). Step plays and random selection come with the
// container's own selection states.
#pragma once

#include "base/VxArray.h"
#include "containers/VxParentNode.h"

class CVxContainerBaseInfo;
class CVxRegisteredObj;
struct VxLoop;

class CVxRanSeqCntr : public CVxContainerBase {
 public:
  // An empty container (memory category 2, structure); null when memory fails.
  static CVxRanSeqCntr* Create(VxUniqueID in_uID);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_RanSeqCntr; }
  void ExecuteAction(ActionParams& /*in_rParams*/) override {}
  // Continuous mode: the play starts a walk (a plain request becomes a continuous one with a new
  // continuation list, owned by this call) or joins the walk it belongs to; the container's level
  // is appended to the list and its first child played. When no child can start, code 47 is
  // posted, the level leaves the list and the walk goes on with its next item
  // (PlayAndContinueAlternate). In trigger-rate mode each child plays as a one-shot and the
  // container comes back after the transition time for the next one. VX_NotImplemented in step
  // mode, which is not built yet. Audio thread; allocates the list, its level and the delayed
  // re-entry.
  VXRESULT PlayInternal(VxPBIParams& io_params) override;

  bool IsContinuous() const { return m_bIsContinuous; }
  void SetContinuous(bool in_b) { m_bIsContinuous = in_b; }
  // Not enabled: one pass (base 1, no offsets); infinite: base 0; otherwise base in_count with
  // the random offsets in_min..in_max added per walk.
  void Loop(bool in_bEnabled, bool in_bInfinite, VxInt16 in_count, VxInt16 in_min, VxInt16 in_max);
  VxInt16 LoopCount() const { return m_loop.base; }

  // Appends a child ID to the playlist. Allocates.
  VXRESULT AddToPlaylist(VxUniqueID in_childID);
  VxUInt16 PlaylistLength() const { return (VxUInt16)m_playlist.Length(); }
  // Reads a bank record: u32 ID, u16 playlist length, the child IDs. VX_BankReadError when short.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);
  // Going back from the end of the playlist instead of restarting at its start.
  void SetRestartBackward(bool in_b) { m_bRestartBackward = in_b; }

  // The next child of a continuous walk, with one reference, or null when the walk is over.
  // io_pInfo is the walk's selection state (null before its first step: one is created here and
  // handed back, owned by the caller); io_loop the walk's loop record. out_uPosition and
  // out_nodeID tell the position chosen and its child. Audio thread; allocates the first state.
  CVxParameterNodeBase* GetNextToPlayContinuous(CVxRegisteredObj* in_pGameObj, VxUInt16& out_uPosition,
                                                VxUniqueID& out_nodeID, CVxContainerBaseInfo*& io_pInfo,
                                                VxLoop& io_loop);
  // Whether a walk that ran past the end of the playlist may start another pass; uses one pass.
  static bool CanContinueAfterCompleteLoop(VxLoop* io_pLoop);

  // How one item of a continuous walk follows the previous one.
  enum TransitionModeType : VxUInt32 { Transition_Disabled = 0, Transition_Delay = 3, Transition_TriggerRate = 5 };
  VxUInt32 TransitionMode() const { return m_eTransitionMode; }
  void SetTransitionMode(VxUInt32 in_eMode) { m_eTransitionMode = in_eMode; }
  // The authored transition time (milliseconds) plus what RTPCs and states add on property 55.
  VxReal32 TransitionTime(const VxRTPCKey& in_key) const;
  void SetTransitionTime(VxReal32 in_fMs) { m_fTransitionTimeMs = in_fMs; }

 protected:
  explicit CVxRanSeqCntr(VxUniqueID in_uID) : CVxContainerBase(in_uID), m_bRestartBackward(false) {}
  ~CVxRanSeqCntr() override { m_playlist.Term(); }
  void DestroyIndexable() override;

 private:
  // A walk's loop state drawn from the loop setting.
  VxLoop NewLoop() const;
  // The container's level of a walk whose request carries a continuation list.
  VXRESULT PlayContinuous(VxPBIParams& io_params);
  VXRESULT PlayTriggerRate(VxPBIParams& io_params);

  struct LoopSetting {
    VxInt16 base = 1;  // 0 infinite, 1 once, n passes
    VxInt16 min = 0;
    VxInt16 max = 0;
  };
  VxArray<VxUniqueID, VxUniqueID> m_playlist;
  LoopSetting m_loop;
  VxReal32 m_fTransitionTimeMs = 0.0f;
  VxUInt32 m_eTransitionMode = Transition_Disabled;
  bool m_bRestartBackward;
  bool m_bIsContinuous = false;
};
