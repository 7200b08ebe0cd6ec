// An effect context for running an effect outside the engine that keeps what the effect tells
// it (monitor records and messages) and answers what the test sets (monitoring allowed, the
// downstream gain, the game object, the node ID). Its global context is the engine's, whose
// services work without an engine.
#pragma once

#include <string>
#include <vector>

#include "bus/IVxPluginInterfaces.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "voice/VxAudioObject.h"

namespace VX {
class IVxStreamMgr;
}

namespace fxtest {

class RecordingEffectContext : public VX::IVxEffectPluginContext {
 public:
  VX::IVxGlobalPluginContext* GlobalContext() const override {
    return pGlobal ? pGlobal : VX::SoundEngine::GetGlobalPluginContext();
  }
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override { return pGameObject; }
  VXRESULT GetOutputID(VxUInt32&, VxUInt32&) const override { return VX_NotImplemented; }
  void GetPluginMedia(VxUInt32, VxUInt8*& out_pData, VxUInt32& out_uSize) override {
    out_pData = nullptr;
    out_uSize = 0;
  }
  void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override {
    out_pData = nullptr;
    out_uSize = 0;
  }
  VXRESULT PostMonitorData(void* in_pData, VxUInt32 in_uSize) override {
    const VxUInt8* p = static_cast<const VxUInt8*>(in_pData);
    records.emplace_back(p, p + in_uSize);
    return VX_Success;
  }
  bool CanPostMonitorData() override { return bCanPost; }
  VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel) override {
    messages.emplace_back(in_pszMessage);
    return VX_Success;
  }
  VxReal32 GetDownstreamGain() override { return fDownstreamGain; }
  VXRESULT GetParentChannelConfig(VxChannelConfig&) const override { return VX_NotImplemented; }
  VX::IVxProcessorFeatures* GetProcessorFeatures() override { return nullptr; }
  VxUInt32 GetAudioNodeID() const override { return uNodeID; }
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override;
  bool IsSendModeEffect() const override { return false; }
  VX::IVxVoicePluginInfo* GetVoiceInfo() override { return nullptr; }
  VX::IVxMixerPluginContext* GetMixerCtx() override { return nullptr; }
  VXRESULT CreateOutputObjects(VxChannelConfig, VxAudioObjects&) override { return VX_NotImplemented; }
  void GetOutputObjects(VxAudioObjects& io_objects) override { io_objects.uNumObjects = 0; }
  // Overrides where the interface has them; plain members otherwise.
  VX::IVxStreamMgr* GetStreamMgr() const { return nullptr; }
  bool IsRenderingOffline() const { return true; }

  VX::IVxGlobalPluginContext* pGlobal = nullptr;  // null: the engine's
  VX::IVxGameObjectPluginInfo* pGameObject = nullptr;
  bool bCanPost = false;
  VxReal32 fDownstreamGain = 1.0f;
  VxUInt32 uNodeID = 0;
  std::vector<std::vector<VxUInt8>> records;
  std::vector<std::string> messages;
};

inline VXRESULT RecordingEffectContext::GetSinkChannelConfig(VxChannelConfig&, Vx3DAudioSinkCapabilities&) const {
  return VX_NotImplemented;
}

}  // namespace fxtest
