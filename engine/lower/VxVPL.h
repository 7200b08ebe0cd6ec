// VxVPL: one entry of the lower engine's bus graph: the mix-bus node of a bus context (a bus on a
// game object, or a device's own mix), with its depth from a top-level entry and its flags.
// Created on demand by the graph building, ordered by the analysis, owned by CVxLEngine's
// entry array. Audio thread under the global lock.
#pragma once

#include "lower/VxVPLMixBusNode.h"

class VxHdrBus;

class VxVPL : public CVxVPLMixBusNode {
 public:
  enum : VxUInt8 {
    Flag_InDepthSearch = 1u << 0,
    Flag_KeepAlive = 1u << 1,
    Flag_IsHdr = 1u << 2,
    Flag_HdrBallistics = 1u << 3,
    Flag_Reevaluate = 1u << 4,
  };

  VxVPL() {}
  // A top-level entry with a bus or a device ID tells its device that its top node is gone.
  ~VxVPL() override;

  // Chooses the mix configuration (the bus's own, else by its type: the device's main mix, the
  // parent's mix, or the device's speakers), initialises the node and connects it to the parent.
  // VX_Fail without a device for the context.
  VXRESULT Init(const VX::CVxBusCtx& in_busCtx, VxVPL* in_pParent);

  // No output connection, and no bus or a bus without parent bus.
  bool IsTopLevelNode() const;
  // Inactive, no input and not kept alive.
  bool CanDestroy() const { return !IsActive() && Inputs() == 0 && !(m_uFlags & Flag_KeepAlive); }
  void OnFrameEnd() { m_uFlags &= (VxUInt8)~Flag_KeepAlive; }
  void KeepAlive() { m_uFlags |= Flag_KeepAlive; }
  void SetKeepAlive(bool in_b) { SetFlag(Flag_KeepAlive, in_b); }
  bool IsKeptAlive() const { return (m_uFlags & Flag_KeepAlive) != 0; }
  bool IsHDR() const { return (m_uFlags & Flag_IsHdr) != 0; }
  void SetHDR() { m_uFlags |= Flag_IsHdr; }
  // An HDR bus's release smooths dB values (set) or linear amplitudes (clear).
  bool IsHdrBallisticsMode() const { return (m_uFlags & Flag_HdrBallistics) != 0; }
  void SetHdrBallisticsMode(bool in_b) { SetFlag(Flag_HdrBallistics, in_b); }
  // The entry when it is an HDR bus; else the HDR bus of its direct output connections (the one
  // toward its own game object first, else the last direct one).
  VxHdrBus* GetHdrBus() const;

  VxInt32 GetDepth() const { return m_iDepth; }
  void SetDepth(VxInt32 in_i) { m_iDepth = in_i; }
  bool IsInDepthSearch() const { return (m_uFlags & Flag_InDepthSearch) != 0; }
  void SetInDepthSearch(bool in_b) { SetFlag(Flag_InDepthSearch, in_b); }
  bool IsReevaluate() const { return (m_uFlags & Flag_Reevaluate) != 0; }
  void SetReevaluate(bool in_b) { SetFlag(Flag_Reevaluate, in_b); }

  // The frames in a row this entry ended with nothing to do (CanDestroy) while it was kept; back
  // to 0 at a frame it starts with inputs (its voices may all end within the frame) or ends with
  // work left.
  VxUInt32 IdleFrames() const { return m_uIdleFrames; }
  void CountIdleFrame(bool in_bIdle) { m_uIdleFrames = in_bIdle ? m_uIdleFrames + 1 : 0; }

 private:
  void SetFlag(VxUInt8 in_f, bool in_b) { m_uFlags = in_b ? (VxUInt8)(m_uFlags | in_f) : (VxUInt8)(m_uFlags & ~in_f); }
  VxInt32 m_iDepth = -1;
  VxUInt32 m_uIdleFrames = 0;
  VxUInt8 m_uFlags = 0;
};
