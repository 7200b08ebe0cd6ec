// CVxNothingCtx: the empty destination of a music switch: a chain of one empty item that plays
// silence for as long as it stays the destination (no child resolved, or the child could not
// make a context). It holds a reference on itself from its Init until it stops, so that it lives
// while the switch's transitions point at it. Audio thread only; Init allocates.
#pragma once

#include "music/VxChainCtx.h"

class CVxNothingCtx : public CVxChainCtx {
 public:
  explicit CVxNothingCtx(CVxMusicCtx* in_pParent) : CVxChainCtx(in_pParent) {}

  // Joins the parent (or the renderer) and lays one empty item at time 0. VX_Fail when either
  // fails (no reference of its own is then taken).
  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);
  // The chain's stop, then the context's reference on itself goes (once).
  void OnStopped() override;
  CVxMusicNode* Node() const override { return nullptr; }
  bool IsValid() override { return true; }
  // Nothing of its own plays: the parent's answer, or the ID itself at the top.
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override {
    return Parent() ? Parent()->GetPlayTargetID(in_id) : in_id;
  }
  bool HoldsItself() const { return m_bWasReferenced; }

 private:
  bool m_bWasReferenced = false;
};
