// The silence source: silent frames for a duration per loop, lengthened or shortened by a random
// amount drawn once per voice, then the end. Its end follows the duration parameter while it
// plays. Audio thread only; nothing allocates after the factory.
#pragma once

#include "bus/IVxPluginInterfaces.h"

class CVxFxSrcSilenceParams;

class CVxFXSrcSilence : public VX::IVxSourcePlugin {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSourcePluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  VxReal32 GetDuration() const override;
  VXRESULT StopLooping() override;
  VXRESULT Seek(VxUInt32 in_uFrame) override;
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  void Execute(VxAudioBuffer* io_pBuffer) override;

 private:
  // The end, in bytes of one channel, from the duration the parameters hold now.
  VxUInt32 TotalBytes() const;

  VxUInt32 m_uSampleRate = 0;
  VxUInt32 m_uBytesPerSample = 0;
  VxUInt32 m_uPosition = 0;       // bytes of one channel produced so far
  VxReal32 m_fRandomOffset = 0;   // seconds, drawn at Init
  VxInt16 m_sNumLoops = 1;        // 0: infinite
  VxReal32 m_fDuration = 0;       // seconds, fixed at Init (GetDuration only)
  CVxFxSrcSilenceParams* m_pParams = nullptr;            // borrowed
  VX::IVxSourcePluginContext* m_pSourceCtx = nullptr;    // borrowed
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxSilenceSource(VX::IVxPluginMemAlloc* in_pAllocator);
