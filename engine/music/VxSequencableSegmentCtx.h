// CVxSequencableSegmentCtx: the context of a segment played by itself (posted directly, or the
// destination of a music switch): a chain of exactly one segment followed by an empty item at
// its exit cue, so that windows, sync points, look-ahead and segment information work for a
// single segment. Holds a reference on the segment; reference-counted like every music context.
//
// Audio thread only; no locking. Building or rebuilding the chain (Init, seeks) allocates.
#pragma once

#include "music/VxChainCtx.h"

class CVxSequencableSegmentCtx : public CVxChainCtx {
 public:
  CVxSequencableSegmentCtx(CVxMusicSegment* in_pSegment, CVxMusicCtx* in_pParent);
  ~CVxSequencableSegmentCtx() override;

  // Registers (top level) or joins the parent, builds the chain from the start of the pre-entry
  // and schedules the context its look-ahead ahead.
  VXRESULT Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly);
  VXRESULT SetupSegmentChain(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, VxInt32 in_iStartPosition,
                             VxInt32& out_iLookAhead, bool in_bPlayDirectly);
  // Restarts the segment from the segment time (samples) after the look-ahead it needs; a
  // failure stops the context at once. VX_Fail on a stopping context.
  VXRESULT Seek(VxInt32 in_iPosition);

  VXRESULT SeekTimeAbsolute(VxInt32& io_iMs, bool in_bSnapToCue) override;
  VXRESULT SeekPercent(VxReal32& io_fPercent, bool in_bSnapToCue) override;
  CVxMusicNode* Node() const override;
  bool IsValid() override { return true; }
  // The segment of the first item (this chain's only segment).
  VXRESULT GetPlayingSegmentInfo(VxSegmentInfo& out_info) override;
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override;

 private:
  CVxMusicSegment* m_pSegment;  // one reference
};
