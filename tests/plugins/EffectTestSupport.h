// What the built-in effects' tests share: an allocator on the C heap that counts what is live
// and can be told to fail, a deinterleaved float buffer that owns its samples, and driving an
// effect through the plug-in contract (factories, parameter Init, plug-in Init and Reset).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/VxAudioFormat.h"
#include "base/VxChannelConfig.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"
#include "lower/VxAudioBuffer.h"
#include "support/NullEffectContext.h"
#include "voice/VxAudioObject.h"

namespace fxtest {

constexpr VxUInt32 kSpeaker51 = VX_SPEAKER_SETUP_5 | VX_SPEAKER_LOW_FREQUENCY;

class TestAllocator : public VX::IVxPluginMemAlloc {
 public:
  ~TestAllocator() override { EXPECT_EQ(0, m_live) << "allocations left live"; }
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return Malign(in_uSize, 16, nullptr, 0); }
  void Free(void* in_p) override {
    if (!in_p) return;
    --m_live;
    std::free(in_p);
  }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    if (m_failAfter == 0) return nullptr;
    if (m_failAfter > 0) --m_failAfter;
    void* p = std::aligned_alloc(in_uAlign, (in_uSize + in_uAlign - 1) / in_uAlign * in_uAlign);
    if (p) ++m_live;
    return p;
  }
  void* Realloc(void*, size_t, const char*, VxUInt32) override { return nullptr; }
  void* ReallocAligned(void*, size_t, VxUInt32, const char*, VxUInt32) override { return nullptr; }
  // The next in_n allocations succeed, every later one fails (−1: none fails).
  void FailAfter(int in_n) { m_failAfter = in_n; }
  int Live() const { return m_live; }

 private:
  int m_live = 0;
  int m_failAfter = -1;
};

// A deinterleaved float buffer of in_uChannels over in_uMask, every frame valid.
class OwnedBuffer {
 public:
  OwnedBuffer(VxUInt32 in_uChannels, VxUInt32 in_uMask, VxUInt16 in_uFrames)
      : m_samples((size_t)in_uChannels * in_uFrames, 0.0f) {
    buffer.AttachContiguousDeinterleavedData(m_samples.data(), in_uFrames, in_uFrames,
                                             VxChannelConfig(in_uChannels, in_uMask));
    buffer.eState = VX_DataReady;
  }
  VxReal32* Channel(VxUInt32 in_c) { return buffer.GetChannel(in_c); }
  std::vector<VxReal32>& Samples() { return m_samples; }
  VxAudioBuffer buffer;

 private:
  std::vector<VxReal32> m_samples;
};

// An in-place effect and its parameter object, created and initialised as the host does; both
// terminated at the end of the scope.
class EffectInstance {
 public:
  EffectInstance(VxCreatePluginCallback in_create, VxCreateParamCallback in_createParams, const void* in_pBlock,
                 VxUInt32 in_uBlockSize, VxUInt32 in_uRate, VxChannelConfig in_config) {
    params = in_createParams(&alloc);
    if (!params) return;
    initParamsResult = params->Init(&alloc, in_pBlock, in_uBlockSize);
    fx = static_cast<VX::IVxInPlaceEffect*>(in_create(&alloc));
    if (!fx) return;
    format.uSampleRate = in_uRate;
    format.channelConfig = in_config;
    initResult = fx->Init(&alloc, nullptr, params, format);
    if (initResult == VX_Success) fx->Reset();
  }
  ~EffectInstance() {
    if (fx) fx->Term(&alloc);
    if (params) params->Term(&alloc);
  }
  TestAllocator alloc;  // destroyed last: checks that nothing is left live
  VX::IVxPluginParam* params = nullptr;
  VX::IVxInPlaceEffect* fx = nullptr;
  VxAudioFormat format;
  VXRESULT initParamsResult = VX_Fail;
  VXRESULT initResult = VX_Fail;
};

// An object effect and its parameter object, created and initialised as the host does (with a
// NullEffectContext); both terminated at the end of the scope.
class ObjectEffectInstance {
 public:
  ObjectEffectInstance(VxCreatePluginCallback in_create, VxCreateParamCallback in_createParams, const void* in_pBlock,
                       VxUInt32 in_uBlockSize, VxUInt32 in_uRate, VxChannelConfig in_config) {
    params = in_createParams(&alloc);
    if (!params) return;
    initParamsResult = params->Init(&alloc, in_pBlock, in_uBlockSize);
    fx = static_cast<VX::IVxInPlaceObjectEffect*>(in_create(&alloc));
    if (!fx) return;
    format.uSampleRate = in_uRate;
    format.channelConfig = in_config;
    initResult = fx->Init(&alloc, &context, params, format);
    if (initResult == VX_Success) fx->Reset();
  }
  ~ObjectEffectInstance() {
    if (fx) fx->Term(&alloc);
    if (params) params->Term(&alloc);
  }
  TestAllocator alloc;  // destroyed last: checks that nothing is left live
  vxtest::NullEffectContext context;
  VX::IVxPluginParam* params = nullptr;
  VX::IVxInPlaceObjectEffect* fx = nullptr;
  VxAudioFormat format;
  VXRESULT initParamsResult = VX_Fail;
  VXRESULT initResult = VX_Fail;
};

// The objects of one frame: buffers and metadata side by side (the metadata's keys set by the
// caller).
struct ObjectSet {
  explicit ObjectSet(std::vector<OwnedBuffer*> in_buffers) : objects(in_buffers.size()) {
    for (size_t i = 0; i < in_buffers.size(); ++i) {
      bufferPtrs.push_back(&in_buffers[i]->buffer);
      objectPtrs.push_back(&objects[i]);
    }
    set.uNumObjects = (VxUInt32)in_buffers.size();
    set.ppObjectBuffers = bufferPtrs.data();
    set.ppObjects = objectPtrs.data();
  }
  std::vector<VxAudioObject> objects;
  std::vector<VxAudioBuffer*> bufferPtrs;
  std::vector<VxAudioObject*> objectPtrs;
  VxAudioObjects set;
};

// A packed little-endian block of f32 fields.
inline std::vector<VxUInt8> PackF32(std::initializer_list<float> in_values) {
  std::vector<VxUInt8> out;
  for (float f : in_values) {
    VxUInt8 b[4];
    std::memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

// Feeds a mono source through an out-of-place stretch in blocks of 1024, as an effect's Execute
// does, until in_uWanted output frames or the end of the source, and returns the output.
// in_call(in, inOffset, out, first) runs one call; the input's unconsumed frames stay for the next.
template <class CALL>
std::vector<float> FeedInBlocks(const std::vector<float>& in_src, size_t in_uWanted, int in_iMaxCalls, CALL in_call) {
  std::vector<float> rendered;
  OwnedBuffer in(1, 0, 1024), out(1, 0, 1024);
  in.buffer.uValidFrames = 0;
  size_t pos = 0;
  VxUInt32 uInOffset = 0;
  for (int call = 0; call < in_iMaxCalls && rendered.size() < in_uWanted; ++call) {
    if (in.buffer.uValidFrames == 0) {
      if (pos + 1024 > in_src.size()) break;
      std::copy(in_src.begin() + pos, in_src.begin() + pos + 1024, in.Channel(0));
      pos += 1024;
      in.buffer.uValidFrames = 1024;
      uInOffset = 0;
    }
    in.buffer.eState = VX_DataReady;
    out.buffer.uValidFrames = 0;
    const VxUInt32 uBefore = in.buffer.uValidFrames;
    in_call(&in.buffer, uInOffset, &out.buffer, call == 0);
    uInOffset += uBefore - in.buffer.uValidFrames;
    rendered.insert(rendered.end(), out.Channel(0), out.Channel(0) + out.buffer.uValidFrames);
  }
  return rendered;
}

}  // namespace fxtest
