// CVxVPLMixBusNode: the mix-bus node of one bus instance: its bus context, its mix channel
// configuration and its mixable side (inputs from voices and child busses, outputs to its
// parent). This is the node's graph side; mixing belongs to the frame's bus jobs. Audio thread.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/VxBusCtx.h"
#include "voice/VxVPL3dMixable.h"

class CVxMixBusCtx;

class CVxVPLMixBusNode : public CVxVPL3dMixable {
 public:
  CVxVPLMixBusNode() : CVxVPL3dMixable(true) {}
  // Frees its mix-bus context; the connections go with the mixable.
  ~CVxVPLMixBusNode() override;

  // Takes the configuration, frame count and context; a bus context gets its behavioural context
  // (category 5). VX_InsufficientMemory when that cannot be allocated.
  VXRESULT Init(VxChannelConfig in_config, VxUInt16 in_uMaxFrames, const VX::CVxBusCtx& in_busCtx);

  const VX::CVxBusCtx& GetBusContext() const { return m_busCtx; }
  CVxMixBusCtx* GetMixBusCtx() const { return m_pMixBusCtx; }
  VxChannelConfig GetMixConfig() const { return m_mixConfig; }
  VxChannelConfig GetOutputConfig() const { return m_mixConfig; }
  VxUInt16 MaxFrames() const { return m_uMaxFrames; }
  VxGameObjectID GetGameObjectID() const override { return m_busCtx.GameObjectID(); }

  // Active while it still has signal to output (effect tails); set by the mixing.
  bool IsActive() const { return m_bActive; }
  void SetActive(bool in_b) { m_bActive = in_b; }
  void RefreshFx() {}
  // The node's bus job of the frame. The stamps order the jobs of a frame: an input bus's end
  // stamp is below its parent's start stamp whenever the job graph ordered them. Any worker.
  void RunFrame();
  VxUInt32 RunStartStamp() const { return __atomic_load_n(&m_uRunStart, __ATOMIC_ACQUIRE); }
  VxUInt32 RunEndStamp() const { return __atomic_load_n(&m_uRunEnd, __ATOMIC_ACQUIRE); }
  void ResetMixingVoiceCount() { m_uMixingVoices = 0; }
  VxUInt32 GetMixingVoiceCount() const { return m_uMixingVoices; }

 private:
  VX::CVxBusCtx m_busCtx;
  CVxMixBusCtx* m_pMixBusCtx = nullptr;  // owns
  VxChannelConfig m_mixConfig;
  VxUInt16 m_uMaxFrames = 0;
  VxUInt32 m_uMixingVoices = 0;
  bool m_bActive = false;
  VxUInt32 m_uRunStart = 0;
  VxUInt32 m_uRunEnd = 0;
};
