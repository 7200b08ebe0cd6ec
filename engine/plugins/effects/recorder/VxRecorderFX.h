// The recorder effect: writes the signal through it to a 16-bit PCM file (standard WAVE or the
// engine's media form) under the I/O hook's base path, optionally downmixed to stereo and scaled
// by the downstream volume; the audio passes unchanged. The frames go to the recorder manager,
// which writes them behind the audio. Audio thread; Execute allocates nothing (its 16-bit buffer
// is made at Init) and never touches a file itself.
#pragma once

#include "base/VxChannelConfig.h"
#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"

class CVxRecorderFXParams;
class CVxRecorderManager;
namespace VX {
class IVxStdStream;
}

class CVxRecorderFX : public VX::IVxInPlaceEffect {
 public:
  ~CVxRecorderFX() override;
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(VxAudioBuffer* io_pBuffer) override;
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

  static bool SupportsDownMix(VxChannelConfig in_config);
  VxChannelConfig OutputConfig() const { return m_outputConfig; }

 private:
  bool InitializeStream();
  void ProcessDownMix(VxAudioBuffer* in_pBuffer, VxReal32 in_fGain, VxReal32 in_fStep);
  void ReportError(const char* in_pszMessage);

  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;     // borrowed
  CVxRecorderFXParams* m_pParams = nullptr;          // borrowed from the host
  VX::IVxEffectPluginContext* m_pContext = nullptr;  // borrowed
  CVxRecorderManager* m_pManager = nullptr;          // the process-wide manager; counts this effect
  VX::IVxStdStream* m_pStream = nullptr;             // handed to the manager once added
  VxInt16* m_pOutput = nullptr;                      // owned: output channels × buffer length
  VxUInt32 m_uOutputCapacity = 0;                    // frames
  VxUInt32 m_uOutputChannels = 0;
  VxChannelConfig m_inputConfig;
  VxChannelConfig m_outputConfig;
  VxUInt32 m_uSampleRate = 0;
  VxReal32 m_fPrevDownstreamGain = 1.0f;
  bool m_bFirstFrame = true;
  bool m_bErrorReported = false;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxRecorderFX(VX::IVxPluginMemAlloc* in_pAllocator);
// The record's global-callback hook: registers the manager's frame callback.
void VxRecorderFXRegisterCallback(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation,
                                  void* in_pCookie);
