// CVxVPLBQFNode: the voice filter node, next to last in every voice's chain. It carries the
// voice's low-pass/high-pass filter state; the filtering itself runs after all voice jobs of the
// frame, in one batch over every voice's filter. In the chain it only passes calls upstream.
// Touched only by the voice's job and, for the batch, the job that follows all voice jobs.
#pragma once

#include "dsp/VxSrcLpHpFilter.h"
#include "voice/VxVPLNode.h"

class CVxVPLBQFNode : public CVxVPLNode {
 public:
  CVxVPLBQFNode() {}
  ~CVxVPLBQFNode() override { m_LpHpFilter.Term(); }

  // Allocates the filter's state block for the configuration (again when an effect changes the
  // voice's channels; the parameter values are kept). VX_Fail when it cannot: the voice then
  // fails its chain and must not hand this filter to a batch. Allocates.
  VXRESULT Init(VxChannelConfig in_config) { return m_LpHpFilter.Init(in_config); }
  void Term() { m_LpHpFilter.Term(); }

  // The voice's low-pass / high-pass values (0 to 100, clamped), set at the start of every frame.
  void SetLPF(VxReal32 in_fValue) { m_LpHpFilter.SetLPFPar(in_fValue); }
  void SetHPF(VxReal32 in_fValue) { m_LpHpFilter.SetHPFPar(in_fValue); }
  VxReal32 GetLPF() const { return m_LpHpFilter.GetLPFPar(); }
  VxReal32 GetHPF() const { return m_LpHpFilter.GetHPFPar(); }

  CVxSrcLpHpFilter& GetFilter() { return m_LpHpFilter; }

  void ReleaseBuffer() override {
    if (m_pInput) m_pInput->ReleaseBuffer();
  }
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override { return m_pInput ? m_pInput->TimeSkip(io_uFrames) : VX_DataReady; }
  // Going virtual: the next values snap and the memories restart from silence.
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override {
    m_LpHpFilter.ResetRamp();
    if (m_pInput) m_pInput->VirtualOn(in_eBehavior);
  }

 private:
  CVxSrcLpHpFilter m_LpHpFilter;
};
