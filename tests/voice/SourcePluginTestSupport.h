// What the test source plug-ins share: a tone into every channel of the buffer, channel after
// channel, its phase running on from buffer to buffer, and the plug-in's answers about itself.
#pragma once

#include <cmath>

#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"

namespace vxtest {

class ToneSourcePlugin : public VX::IVxSourcePlugin {
 public:
  VXRESULT Reset() override {
    m_uFrame = 0;
    return VX_Success;
  }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = VxPluginTypeSource;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    return VX_Success;
  }
  VxReal32 GetDuration() const override { return 0.0f; }

 protected:
  // The whole buffer: in_fAmplitude × sin(2π in_fHz t), ready.
  void Fill(VxAudioBuffer* io_pBuffer, double in_fHz, double in_fAmplitude) {
    const VxUInt32 n = io_pBuffer->MaxFrames();
    for (VxUInt32 c = 0; c < io_pBuffer->NumChannels(); ++c) {
      VxReal32* p = io_pBuffer->GetChannel(c);
      for (VxUInt32 i = 0; i < n; ++i)
        p[i] = (VxReal32)(in_fAmplitude * std::sin(2.0 * M_PI * in_fHz * (double)(m_uFrame + i) / m_uRate));
    }
    m_uFrame += n;
    io_pBuffer->uValidFrames = (VxUInt16)n;
    io_pBuffer->eState = VX_DataReady;
  }
  // Term's end for a plug-in made through the allocator.
  template <class T>
  static VXRESULT Destroy(T* in_pPlugin, VX::IVxPluginMemAlloc* in_pAllocator) {
    in_pPlugin->~T();
    in_pAllocator->Free(in_pPlugin);
    return VX_Success;
  }

  VxUInt32 m_uRate = 48000;
  VxUInt64 m_uFrame = 0;
};

}  // namespace vxtest
