// What the built-in effect benchmarks need to run a plug-in outside the engine: an allocator over
// the C heap that counts its calls (so a run can show that Execute allocates nothing), and an
// effect context that answers with the engine's global plug-in context (whose services work
// without an engine) and nothing else.
#pragma once

#include <cstdlib>

#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "voice/VxAudioObject.h"

namespace vxbench {

class CountingPluginAlloc : public VX::IVxPluginMemAlloc {
 public:
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return Malign(in_uSize, 16, nullptr, 0); }
  void Free(void* in_p) override { std::free(in_p); }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    ++m_uAllocations;
    return std::aligned_alloc(in_uAlign, (in_uSize + in_uAlign - 1) / in_uAlign * in_uAlign);
  }
  void* Realloc(void*, size_t, const char*, VxUInt32) override { return nullptr; }
  void* ReallocAligned(void*, size_t, VxUInt32, const char*, VxUInt32) override { return nullptr; }
  unsigned long Allocations() const { return m_uAllocations; }

 private:
  unsigned long m_uAllocations = 0;
};

class BenchEffectContext : public VX::IVxEffectPluginContext {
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

}  // namespace vxbench
