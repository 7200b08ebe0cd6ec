// What the dynamics, meter and recorder tests share: an effect of either interface created and
// initialised as the host does, with a RecordingEffectContext; a frame's set of audio objects;
// test signals and their levels computed in double precision.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <vector>

#include "EffectTestSupport.h"
#include "memory/VxTempAlloc.h"
#include "support/ScopedMemoryMgr.h"
#include "RecordingEffectContext.h"
#include "voice/VxAudioObject.h"

namespace dyntest {

using fxtest::OwnedBuffer;
using fxtest::TestAllocator;

// A plug-in (in-place, object or out-of-place: PLUGIN) and its parameters through the contract.
template <class PLUGIN>
class Instance {
 public:
  Instance(VxCreatePluginCallback in_create, VxCreateParamCallback in_createParams, const std::vector<VxUInt8>& in_block,
           VxUInt32 in_uRate, VxChannelConfig in_config, bool in_bInit = true)
      : m_create(in_create) {
    params = in_createParams(&alloc);
    if (!params) return;
    initParamsResult = params->Init(&alloc, in_block.empty() ? nullptr : in_block.data(), (VxUInt32)in_block.size());
    format.uSampleRate = in_uRate;
    format.channelConfig = in_config;
    if (in_bInit) Init();
  }
  VXRESULT Init() {
    fx = static_cast<PLUGIN*>(m_create(&alloc));
    if (!fx) return VX_InsufficientMemory;
    initResult = fx->Init(&alloc, &context, params, format);
    if (initResult == VX_Success) fx->Reset();
    return initResult;
  }
  ~Instance() {
    if (fx) fx->Term(&alloc);
    if (params) params->Term(&alloc);
  }
  template <class T>
  T* Params() {
    return static_cast<T*>(params);
  }
  template <class T>
  VXRESULT Set(VxInt16 in_id, T in_value) {
    return params->SetParam(in_id, &in_value, sizeof in_value);
  }
  TestAllocator alloc;  // destroyed last: checks that nothing is left live
  fxtest::RecordingEffectContext context;
  VX::IVxPluginParam* params = nullptr;
  PLUGIN* fx = nullptr;
  VxAudioFormat format;
  VXRESULT initParamsResult = VX_Fail;
  VXRESULT initResult = VX_Fail;

 private:
  VxCreatePluginCallback m_create;
};

// One frame's audio objects over buffers the caller owns; every object invalid (a plain channel
// buffer) until the caller gives it a key.
struct Objects {
  explicit Objects(const std::vector<VxAudioBuffer*>& in_buffers) : objects(in_buffers.size()), buffers(in_buffers) {
    for (auto& o : objects) pointers.push_back(&o);
    set.uNumObjects = (VxUInt32)buffers.size();
    set.ppObjectBuffers = buffers.data();
    set.ppObjects = pointers.data();
  }
  std::vector<VxAudioObject> objects;
  std::vector<VxAudioBuffer*> buffers;
  std::vector<VxAudioObject*> pointers;
  VxAudioObjects set;
};

// The memory manager and the frame's temporary memory (where effects take scratch whose size
// follows the bus) for a test's scope.
class TempAllocScope {
 public:
  TempAllocScope() {
    VX::TempAlloc::InitSettings settings[VX::TempAlloc::Type_NUM];
    VX::TempAlloc::GetDefaultSettings(settings);
    result = VX::TempAlloc::Init(settings);
  }
  ~TempAllocScope() { VX::TempAlloc::Term(); }
  vxtest::ScopedMemoryMgr mem;  // initialised first
  VXRESULT result;
};

// Runs the call on a thread with a small stack, as a job worker's, which gives back the frame's
// temporary blocks it took. False when the thread cannot be made.
inline bool RunOnSmallStack(std::function<void()> in_call, size_t in_uStackBytes = 64 * 1024) {
  struct Call {
    static void* Run(void* in_p) {
      (*static_cast<std::function<void()>*>(in_p))();
      VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
      return nullptr;
    }
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, in_uStackBytes);
  pthread_t t;
  const bool bMade = pthread_create(&t, &attr, Call::Run, &in_call) == 0;
  if (bMade) pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  return bMade;
}

constexpr double kPi = 3.14159265358979323846;

// A sine of that RMS level (dBFS) from sample index in_uStart on.
inline void FillSine(float* out_p, VxUInt32 in_uCount, double in_fHz, double in_fRmsDb, double in_fRate,
                     VxUInt64 in_uStart) {
  const double fAmp = std::sqrt(2.0) * std::pow(10.0, in_fRmsDb / 20.0);
  for (VxUInt32 k = 0; k < in_uCount; ++k)
    out_p[k] = (float)(fAmp * std::sin(2.0 * kPi * in_fHz * (double)(in_uStart + k) / in_fRate));
}

// Level in dB of the RMS and of the peak of the samples.
inline double RmsDb(const std::vector<double>& in_samples) {
  double s = 0;
  for (double x : in_samples) s += x * x;
  return 10.0 * std::log10(s / (double)in_samples.size());
}
inline double LinToDb(double in_f) { return 20.0 * std::log10(in_f); }

}  // namespace dyntest
