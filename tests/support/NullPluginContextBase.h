// The answers every plug-in context gives when nothing stands around the plug-in: no game object,
// no output, no media or custom data, no monitor, unity gain, no parent or sink configuration.
// The effect and source contexts of the tests derive from it and add their own kind's calls.
#pragma once

#include "bus/IVxPluginInterfaces.h"

namespace vxtest {

template <class Context>
class NullPluginContextBase : public Context {
 public:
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
  bool CanPostMonitorData() override { return false; }
  VXRESULT PostMonitorMessage(const char*, VX::Monitor::ErrorLevel) override { return VX_Success; }
  VxReal32 GetDownstreamGain() override { return 1.0f; }
  VXRESULT GetParentChannelConfig(VxChannelConfig&) const override { return VX_NotImplemented; }
  VX::IVxProcessorFeatures* GetProcessorFeatures() override { return nullptr; }
  VxUInt32 GetAudioNodeID() const override { return 0; }
  VXRESULT GetSinkChannelConfig(VxChannelConfig&, Vx3DAudioSinkCapabilities&) const override {
    return VX_NotImplemented;
  }
};

}  // namespace vxtest
