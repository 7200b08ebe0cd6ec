// CVxInsertFXContext: what an effect inserted on a voice sees of the engine: its voice (the
// combiner node) and slot, the media fetched before its Init, the voice's downstream gain and
// first direct output. One per effect node of a voice, embedded in it; audio thread, no lock.
#pragma once

#include "bus/VxEffectContextBase.h"

class CVxVPLSrcCbxNode;

class CVxInsertFXContext : public CVxEffectContextBase {
 public:
  CVxInsertFXContext() {}
  void Init(CVxVPLSrcCbxNode* in_pCbx, VxUInt32 in_uSlot) {
    m_pCbx = in_pCbx;
    SetSlotIndex(in_uSlot);
  }
  CVxVPLSrcCbxNode* GetCbx() const { return m_pCbx; }

  // ---- IVxPluginContextBase ----
  using CVxEffectContextBase::GlobalContext;
  // Voices do not describe their game object to plug-ins yet: null.
  // The voice: its game object, pairs, positions and listeners (null before Init).
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override;
  // An insert effect has no output of its own: VX_NotCompatible, the outputs untouched.
  VXRESULT GetOutputID(VxUInt32&, VxUInt32&) const override { return VX_NotCompatible; }
  void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override {
    out_pData = nullptr;
    out_uSize = 0;
  }
  // The block as plug-in data of the effect of this slot on the voice's sound; nothing without a
  // sound. VX_Success.
  VXRESULT PostMonitorData(void* in_pData, VxUInt32 in_uSize) override;
  // A plug-in error attributed to the voice (code 204); nothing without a sound. VX_Success.
  VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) override;
  // The voice's downstream gain, linear.
  VxReal32 GetDownstreamGain() override;
  // The configuration of the voice's first direct connection; VX_Fail (cleared) without one.
  VXRESULT GetParentChannelConfig(VxChannelConfig& out_config) const override;
  VxUInt32 GetAudioNodeID() const override;
  // The device of the voice's first direct connection: its speaker configuration (VX_Fail,
  // cleared, when any step finds nothing).
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override;

  // ---- IVxEffectPluginContext ----
  bool IsSendModeEffect() const override { return false; }
  VX::IVxVoicePluginInfo* GetVoiceInfo() override;
  VX::IVxMixerPluginContext* GetMixerCtx() override { return nullptr; }
  VXRESULT CreateOutputObjects(VxChannelConfig, VxAudioObjects&) override { return VX_NotImplemented; }
  void GetOutputObjects(VxAudioObjects& io_objects) override;

 private:
  CVxVPLSrcCbxNode* m_pCbx = nullptr;  // borrowed: the voice
};
