// The pull protocol of a voice's chain: CVxVPLNode, the base of every node (it holds the link to
// its upstream node and forwards the chain-wide operations toward the source), and VxVPLState,
// the pipeline buffer passed from node to node within one frame with the result of the last step
// (VX_DataNeeded, VX_NoDataNeeded, VX_DataReady, VX_NoDataReady, VX_NoMoreData, VX_Fail,
// VX_FormatNotReady). A voice's nodes are touched only by the thread that runs the voice: no locks.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "lower/VxPipelineBuffer.h"

// What a virtual voice does when it becomes audible again.
enum VxVirtualQueueBehavior : VxUInt32 {
  VxVirtualQueueBehavior_FromBeginning = 0,
  VxVirtualQueueBehavior_FromElapsedTime = 1,
  VxVirtualQueueBehavior_Resume = 2,
};

// Why a playback instance's source goes away (handed to CVxPBI::Destroy).
typedef VxUInt32 VxCtxDestroyReason;
constexpr VxCtxDestroyReason VxCtxDestroyReason_Finished = 0;
constexpr VxCtxDestroyReason VxCtxDestroyReason_PlayFailed = 1;

struct VxVPLState : public VxPipelineBuffer {
  VXRESULT result = VX_NoDataNeeded;
};

class CVxVPLNode {
 public:
  CVxVPLNode() : m_pInput(nullptr) {}
  virtual ~CVxVPLNode() {}
  CVxVPLNode(const CVxVPLNode&) = delete;
  CVxVPLNode& operator=(const CVxVPLNode&) = delete;

  virtual void ProcessDone(VxVPLState& /*io_state*/) {}
  virtual void ReleaseBuffer() = 0;
  virtual VXRESULT TimeSkip(VxUInt32& io_uFrames) = 0;
  virtual void VirtualOn(VxVirtualQueueBehavior in_eBehavior) {
    if (m_pInput) m_pInput->VirtualOn(in_eBehavior);
  }
  // in_bUseSourceOffset: use the source offset the playback instance set.
  virtual VXRESULT VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) {
    return m_pInput ? m_pInput->VirtualOff(in_eBehavior, in_bUseSourceOffset) : VX_Success;
  }
  virtual VXRESULT Seek() { return m_pInput ? m_pInput->Seek() : VX_Fail; }
  // Cents.
  virtual VxReal32 GetPitch() const { return m_pInput ? m_pInput->GetPitch() : 0.0f; }
  virtual void PopMarkers(VxUInt32 in_uNumMarkers) {
    if (m_pInput) m_pInput->PopMarkers(in_uNumMarkers);
  }
  // True when the frames a source's GetBuffer hands out lie in media that stays put and unchanged
  // until the end of the frame (media held in memory), so that they may be read after ReleaseBuffer.
  virtual bool BuffersStayUntilFrameEnd() const { return false; }
  // True when the pitch node should ask a source that decodes into buffers of its own for just
  // the frames the rest of the frame reads (the source decoding whole blocks that cover them), so
  // that little is held into the next frame.
  virtual bool DecodesWhatIsAsked() const { return false; }
  // The pitch node calls it when a frame ends with frames of the source's last buffer held for
  // the next (in_uOffset: the first of them): a source that hands out frames from memory its
  // thread reuses for other voices moves them to memory of its own and repoints io_held.
  virtual void KeepHeldFrames(VxPipelineBuffer& /*io_held*/, VxUInt32 /*in_uOffset*/) {}
  virtual VxChannelMappingFunc GetChannelMappingFunc() { return m_pInput ? m_pInput->GetChannelMappingFunc() : nullptr; }
  virtual void Connect(CVxVPLNode* in_pInput) {
    VX_ASSERT(in_pInput != NULL);
    m_pInput = in_pInput;
  }
  void Disconnect() { m_pInput = nullptr; }
  CVxVPLNode* GetInput() const { return m_pInput; }

 protected:
  CVxVPLNode* m_pInput;  // upstream node; null for a source
};
