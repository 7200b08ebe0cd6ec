// An effect context with nothing around it but the engine's global plug-in context (whose
// services work without an engine): for running a plug-in outside the engine, in tests and
// benchmarks. Answers everything else with nothing.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "voice/VxAudioObject.h"

namespace vxtest {

class NullEffectContext : public VX::IVxEffectPluginContext {
 public:
  VX::IVxGlobalPluginContext* GlobalContext() const override { return VX::SoundEngine::GetGlobalPluginContext(); }
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override { return nullptr; }
  VXRESULT GetOutputID(VxUInt32&, VxUInt32&) const override { return VX_NotImplemented; }
  void GetPluginMedia(VxUInt32, VxUInt8*& out_pData, VxUInt32& out_uSize) override {
    out_pData = nullptr;
    out_uSize = 0;
  }
  void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override {
    out_pData = nullptr;
    out_uSize = 0;
  }
  VXRESULT PostMonitorData(void*, VxUInt32) override { return VX_Success; }
  bool CanPostMonitorData() override { return false; }
  VXRESULT PostMonitorMessage(const char*, VX::Monitor::ErrorLevel) override { return VX_Success; }
  VxReal32 GetDownstreamGain() override { return 1.0f; }
  VXRESULT GetParentChannelConfig(VxChannelConfig&) const override { return VX_NotImplemented; }
  VX::IVxProcessorFeatures* GetProcessorFeatures() override { return nullptr; }
  VxUInt32 GetAudioNodeID() const override { return 0; }
  VXRESULT GetSinkChannelConfig(VxChannelConfig&, Vx3DAudioSinkCapabilities&) const override {
    return VX_NotImplemented;
  }
  bool IsSendModeEffect() const override { return false; }
  VX::IVxVoicePluginInfo* GetVoiceInfo() override { return nullptr; }
  VX::IVxMixerPluginContext* GetMixerCtx() override { return nullptr; }
  VXRESULT CreateOutputObjects(VxChannelConfig, VxAudioObjects&) override { return VX_NotImplemented; }
  void GetOutputObjects(VxAudioObjects& io_objects) override { io_objects.uNumObjects = 0; }
  VX::IVxStreamMgr* GetStreamMgr() const override { return nullptr; }
  bool IsRenderingOffline() const override { return true; }
};

}  // namespace vxtest
