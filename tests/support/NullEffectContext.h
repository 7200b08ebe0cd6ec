// An effect context with nothing around it but the engine's global plug-in context (whose
// services work without an engine): for running a plug-in outside the engine, in tests and
// benchmarks. Answers everything else with nothing.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "NullPluginContextBase.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "voice/VxAudioObject.h"

namespace vxtest {

class NullEffectContext : public NullPluginContextBase<VX::IVxEffectPluginContext> {
 public:
  VX::IVxGlobalPluginContext* GlobalContext() const override { return VX::SoundEngine::GetGlobalPluginContext(); }
  VXRESULT PostMonitorData(void*, VxUInt32) override { return VX_Success; }
  bool IsSendModeEffect() const override { return false; }
  VX::IVxVoicePluginInfo* GetVoiceInfo() override { return nullptr; }
  VX::IVxMixerPluginContext* GetMixerCtx() override { return nullptr; }
  VXRESULT CreateOutputObjects(VxChannelConfig, VxAudioObjects&) override { return VX_NotImplemented; }
  void GetOutputObjects(VxAudioObjects& io_objects) override { io_objects.uNumObjects = 0; }
  VX::IVxStreamMgr* GetStreamMgr() const override { return nullptr; }
  bool IsRenderingOffline() const override { return true; }
};

}  // namespace vxtest
