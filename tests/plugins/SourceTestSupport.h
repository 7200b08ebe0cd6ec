// Running a built-in source outside the engine: a source context that answers what the sources
// ask (loop count, voice playing ID, MIDI event, the engine's random numbers) and nothing more,
// and a source with its parameter object created and initialised as the host does.
#pragma once

#include <cstring>

#include "EffectTestSupport.h"
#include "base/VxAudioFormat.h"
#include "music/VxMidiDeviceMgr.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "support/NullPluginContextBase.h"

namespace fxtest {

class TestVoiceInfo : public VX::IVxVoicePluginInfo {
 public:
  VxUInt32 GetPlayingID() const override { return uPlayingID; }
  VxReal32 GetPriority() const override { return 50.0f; }
  VxReal32 ComputePriorityWithDistance(VxReal32) const override { return 50.0f; }
  VxUInt32 uPlayingID = 0;
};

class TestSourceContext : public vxtest::NullPluginContextBase<VX::IVxSourcePluginContext> {
 public:
  TestSourceContext() { std::memset(static_cast<void*>(&midi), 0, sizeof midi); }
  VX::IVxGlobalPluginContext* GlobalContext() const override { return const_cast<CVxGlobalPluginContext*>(&global); }
  VXRESULT PostMonitorData(void*, VxUInt32) override { return VX_NotImplemented; }
  VxUInt16 GetNumLoops() const override { return uNumLoops; }
  VX::IVxVoicePluginInfo* GetVoiceInfo() override { return &voice; }
  VxMidiEventEx GetMidiEvent() const override { return midi; }
  void* GetCookie() const override { return nullptr; }

  VxUInt16 uNumLoops = 1;
  TestVoiceInfo voice;
  VxMidiEventEx midi;
  CVxGlobalPluginContext global;
};

// A source and its parameters, made and initialised as the host does (one channel of 32-bit
// float at the rate); both terminated at the end of the scope.
class SourceInstance {
 public:
  SourceInstance(VxCreatePluginCallback in_create, VxCreateParamCallback in_createParams, const void* in_pBlock,
                 VxUInt32 in_uBlockSize, VxUInt32 in_uRate, VxUInt16 in_uLoops = 1, bool in_bInit = true) {
    ctx.uNumLoops = in_uLoops;
    params = in_createParams(&alloc);
    if (!params) return;
    initParamsResult = params->Init(&alloc, in_pBlock, in_uBlockSize);
    src = static_cast<VX::IVxSourcePlugin*>(in_create(&alloc));
    format.SetAll(in_uRate, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER), 32, 4, VX_FLOAT, VX_NONINTERLEAVED);
    if (in_bInit) Init();
  }
  VXRESULT Init() {
    if (!src) return VX_Fail;
    initResult = src->Init(&alloc, &ctx, params, format);
    if (initResult == VX_Success) src->Reset();
    return initResult;
  }
  ~SourceInstance() {
    if (src) src->Term(&alloc);
    if (params) params->Term(&alloc);
  }
  // Runs Execute over a buffer of in_uFrames in the format's channels; appends channel 0's valid
  // frames to out_samples when given. Returns the buffer's state.
  VXRESULT Run(VxUInt16 in_uFrames, std::vector<VxReal32>* out_pSamples = nullptr, VxUInt16* out_pValid = nullptr) {
    OwnedBuffer b(format.GetNumChannels(), format.channelConfig.uChannelMask, in_uFrames);
    // The host does not clear its output buffer: what a source leaves unwritten shows as this.
    for (VxReal32& f : b.Samples()) f = kUnwritten;
    b.buffer.uValidFrames = 0;
    b.buffer.eState = VX_DataNeeded;
    src->Execute(&b.buffer);
    if (out_pSamples) out_pSamples->insert(out_pSamples->end(), b.Channel(0), b.Channel(0) + b.buffer.uValidFrames);
    if (out_pValid) *out_pValid = b.buffer.uValidFrames;
    last = b.Samples();
    return b.buffer.eState;
  }
  // Frames until the source ends (at most in_uLimit), in buffers of in_uFrames.
  VxUInt64 FramesUntilEnd(VxUInt16 in_uFrames, VxUInt64 in_uLimit, std::vector<VxReal32>* out_pSamples = nullptr) {
    VxUInt64 total = 0;
    while (total < in_uLimit) {
      VxUInt16 v = 0;
      const VXRESULT e = Run(in_uFrames, out_pSamples, &v);
      total += v;
      if (e != VX_DataReady) break;
    }
    return total;
  }

  static constexpr VxReal32 kUnwritten = 7.0f;
  TestAllocator alloc;  // destroyed last: checks that nothing is left live
  TestSourceContext ctx;
  std::vector<VxReal32> last;  // every channel of the last buffer run
  VX::IVxPluginParam* params = nullptr;
  VX::IVxSourcePlugin* src = nullptr;
  VxAudioFormat format;
  VXRESULT initParamsResult = VX_Fail;
  VXRESULT initResult = VX_Fail;
};

}  // namespace fxtest
