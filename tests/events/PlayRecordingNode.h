// A node that records the play requests its Play gets (copies of the fields a request carries),
// and that can list fixed children for object queries.
#pragma once

#include <vector>

#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxPendingAction.h"

namespace vxtest {

struct PlayRequest {
  VxUInt32 eType;
  CVxPBIAware* pInstigator;
  CVxRegisteredObj* pGameObj;
  VxPlayingID playingID;
  VxUInt64 customValue;
  VxInt32 fadeMs;
  VxUInt32 fadeCurve;
  VxUInt32 playbackState;
  VxUInt32 frameOffset;
  bool hasContinuation;
  VxUInt32 sequenceID;
  VxUniqueID playTargetID;
  bool isFirst;
  bool playDirectly;
  VxUInt32 historySize;
  VxUInt32 tick;  // buffer tick of the pending lists when Play ran
};

class PlayRecordingNode : public CVxParameterNodeBase {
 public:
  static PlayRecordingNode* Create(VxUniqueID in_id) { return VxNew(VxMemID_Structure, PlayRecordingNode(in_id)); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT Play(VxPBIParams& in_r) override {
    m_plays.push_back(PlayRequest{in_r.ePlaybackType, in_r.pInstigator, in_r.pGameObj, in_r.userParams.PlayingID(),
                                  in_r.userParams.CustomParam().customParam, in_r.transParams.TransitionTime,
                                  (VxUInt32)in_r.transParams.eFadeCurve, in_r.ePlaybackState, in_r.uFrameOffset,
                                  in_r.pContinuousParams != nullptr, in_r.sequenceID, in_r.playTargetID, in_r.bIsFirst,
                                  in_r.bPlayDirectly, in_r.playHistory.Size(),
                                  g_pPendingActionMgr ? g_pPendingActionMgr->GetBufferTick() : 0});
    return m_eResult;
  }
  // Children listed at depth in_iDepth, each with this node as parent.
  void GetChildren(VxUInt32 in_uCapacity, VxObjectInfo* out_pInfos, VxUInt32& io_uIndex, VxInt32 in_iDepth) override {
    for (VxUniqueID child : m_children) {
      if (in_uCapacity && io_uIndex >= in_uCapacity) return;
      if (in_uCapacity) out_pInfos[io_uIndex] = VxObjectInfo{child, ID(), in_iDepth};
      ++io_uIndex;
    }
  }
  std::vector<PlayRequest> m_plays;
  std::vector<VxUniqueID> m_children;
  VXRESULT m_eResult = VX_Success;

 private:
  explicit PlayRecordingNode(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  void DestroyIndexable() override { VxDelete(VxMemID_Structure, this); }
};

}  // namespace vxtest
