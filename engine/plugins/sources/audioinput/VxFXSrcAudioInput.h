// The audio input source: audio the game writes into a voice through three process-wide
// callbacks (the format, each buffer, and an optional extra gain), told apart by the voice's
// playing ID, with the source's level ramped over what they wrote.
//
// Threads: SetAudioInputCallbacks runs on any game thread; Init and Execute on the audio thread.
// The three callbacks are one record, published as a whole and read as a whole once per call,
// so a voice never calls a mixture of an old and a new set. Nothing allocates or blocks.
#pragma once

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "plugins/sources/common/VxSourcePluginUtils.h"

class CVxFxSrcAudioInputParams;

typedef void (*VxAudioInputExecCallback)(VxUInt32 in_playingID, VxAudioBuffer* io_pBuffer);
typedef void (*VxAudioInputFormatCallback)(VxUInt32 in_playingID, VxAudioFormat& io_format);
typedef VxReal32 (*VxAudioInputGainCallback)(VxUInt32 in_playingID);

class CVxFXSrcAudioInput : public VX::IVxSourcePlugin {
 public:
  // The three callbacks together; when exec or getFormat is null nothing changes. A null getGain
  // removes the gain callback.
  static void SetAudioInputCallbacks(VxAudioInputExecCallback in_pfnExecCallback,
                                     VxAudioInputFormatCallback in_pfnGetFormatCallback,
                                     VxAudioInputGainCallback in_pfnGetGainCallback = nullptr);

  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSourcePluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  VxReal32 GetDuration() const override { return 0.0f; }
  VXRESULT StopLooping() override { return VX_Fail; }
  void Execute(VxAudioBuffer* io_pBuffer) override;

  struct Callbacks {
    VxAudioInputExecCallback pfnExec;
    VxAudioInputFormatCallback pfnGetFormat;
    VxAudioInputGainCallback pfnGetGain;
  };
  // The record as it stands now, read whole.
  static Callbacks ReadCallbacks();

 private:
  VxReal32 GetGain(const Callbacks& in_callbacks) const;
  VxUInt32 PlayingID() const;
  void ApplyGainFloat(VxAudioBuffer* io_pBuffer, VxUInt32 in_uFrames);
  void ApplyGainInteger(VxAudioBuffer* io_pBuffer, VxUInt32 in_uFrames);

  CVxFxSrcAudioInputParams* m_pParams = nullptr;       // borrowed
  VX::IVxSourcePluginContext* m_pSourceCtx = nullptr;  // borrowed
  VX::SRC::CVxValueRamp m_gainRamp;
  VxAudioFormat m_Format;
};

// The integration's entry point for the callbacks; see CVxFXSrcAudioInput::SetAudioInputCallbacks.
void SetAudioInputCallbacks(VxAudioInputExecCallback in_pfnExecCallback,
                            VxAudioInputFormatCallback in_pfnGetFormatCallback,
                            VxAudioInputGainCallback in_pfnGetGainCallback = nullptr);

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateAudioInputSource(VX::IVxPluginMemAlloc* in_pAllocator);
