// A sink plug-in context for tests and benchmarks: the primary device's system sink (plug-in
// 174) on speakers or headphones, with no game object, media, monitor data or positioning.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "soundengine/VxGlobalPluginContext.h"

namespace vxtest {

// The context of the primary device's system sink (plug-in 174), speakers or headphones.
class FakeSinkContext : public VX::IVxSinkPluginContext {
 public:
  VxUInt32 panningRule = 0;
  VxUInt32 pluginID = 0xAE0007;
  VX::IVxGlobalPluginContext* GlobalContext() const override { return VX::SoundEngine::GetGlobalPluginContext(); }
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override { return nullptr; }
  VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const override {
    out_uDeviceID = 0;
    out_uPluginID = pluginID;
    return VX_Success;
  }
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
  VXRESULT GetParentChannelConfig(VxChannelConfig& out_config) const override {
    out_config.Clear();
    return VX_Success;
  }
  VX::IVxProcessorFeatures* GetProcessorFeatures() override { return nullptr; }
  VxUInt32 GetAudioNodeID() const override { return 0; }
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override {
    out_config.Clear();
    out_caps.Clear();
    return VX_Success;
  }
  bool IsPrimary() override { return true; }
  VXRESULT SignalAudioThread() override { return VX_Success; }
  VxUInt16 GetNumRefillsInVoice() override { return 4; }
  VXRESULT ComputePositioning(const VxPositioningData&, VxChannelConfig, VxChannelConfig, VxReal32*) override {
    return VX_NotImplemented;
  }
  VxUInt32 GetPanningRule() const override { return panningRule; }
};

}  // namespace vxtest
