// Effect plug-ins for the bus-chain tests, registered in the plug-in registry under company 64:
// an in-place gain, an out-of-place upmixer to 5.1 with a tail that outlives its input, an
// in-place object processor, an effect whose Init fails with a scripted code, and a gain read
// from its media (the media's first float, read at every buffer). Each counts
// its instances and resets; parameters carry one float.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxPluginTypes.h"
#include "lower/VxAudioBuffer.h"
#include "output/VxOutputRecords.h"

namespace bustest {

constexpr VxUInt32 kCompany = 64;
enum : VxUInt32 {
  kGainID = 1,
  kUpmixID = 2,
  kObjectGainID = 3,
  kFailingID = 4,
  kBadInfoID = 5,
  kNullID = 6,
  kMediaGainID = 7
};
inline VxUInt32 MergedID(VxUInt32 in_id) { return CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, kCompany, in_id); }

struct Counters {
  std::atomic<int> live{0}, inits{0}, resets{0}, executes{0};
  void Clear() { live = inits = resets = executes = 0; }
};
inline Counters& CountersOf(VxUInt32 in_id) {
  static Counters s_c[8];
  return s_c[in_id];
}

class FloatParam : public VX::IVxPluginParam {
 public:
  explicit FloatParam(float in_f = 1.0f) : value(in_f) {}
  VXRESULT SetParam(VxInt16, const void* in_p, VxUInt32 in_u) override {
    if (in_u == sizeof(float)) std::memcpy(&value, in_p, sizeof(float));
    return VX_Success;
  }
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAlloc) override {
    void* p = in_pAlloc->Malloc(sizeof(FloatParam), __FILE__, __LINE__);
    return p ? new (p) FloatParam(value) : nullptr;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, const void*, VxUInt32) override { return VX_Success; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAlloc) override {
    this->~FloatParam();
    in_pAlloc->Free(this);
    return VX_Success;
  }
  VXRESULT SetParamsBlock(const void*, VxUInt32) override { return VX_Success; }
  float value;
};

template <class T, VxUInt32 ID>
class Counted : public T {
 public:
  Counted() { ++CountersOf(ID).live; }
  ~Counted() override { --CountersOf(ID).live; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAlloc) override {
    this->~Counted();
    in_pAlloc->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override {
    ++CountersOf(ID).resets;
    return VX_Success;
  }
};

// What an in-place effect tells the registry, and a gain over every channel of a buffer.
inline VXRESULT InPlaceEffectInfo(VxPluginInfo& out) {
  out.eType = VxPluginTypeEffect;
  out.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
  out.bIsInPlace = true;
  return VX_Success;
}
inline void ApplyGain(VxAudioBuffer* io_p, float in_fGain) {
  for (VxUInt32 c = 0; c < io_p->NumChannels(); ++c)
    for (VxUInt32 k = 0; k < io_p->uValidFrames; ++k) io_p->GetChannel(c)[k] *= in_fGain;
}

// Multiplies every channel by its parameter.
class GainFx : public Counted<VX::IVxInPlaceEffect, kGainID> {
 public:
  VXRESULT GetPluginInfo(VxPluginInfo& out) override { return InPlaceEffectInfo(out); }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext*, VX::IVxPluginParam* in_pParams, VxAudioFormat&) override {
    ++CountersOf(kGainID).inits;
    m_pParams = static_cast<FloatParam*>(in_pParams);
    return VX_Success;
  }
  void Execute(VxAudioBuffer* io_p) override {
    ++CountersOf(kGainID).executes;
    ApplyGain(io_p, m_pParams->value);
  }
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

 private:
  FloatParam* m_pParams = nullptr;
};

// Multiplies every channel by the first float of its media 0, read from the media at every
// buffer (so that an instance left running on media gone is a read of freed memory); unity
// without media.
class MediaGainFx : public Counted<VX::IVxInPlaceEffect, kMediaGainID> {
 public:
  VXRESULT GetPluginInfo(VxPluginInfo& out) override { return InPlaceEffectInfo(out); }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext* in_pContext, VX::IVxPluginParam*, VxAudioFormat&) override {
    ++CountersOf(kMediaGainID).inits;
    VxUInt32 uSize = 0;
    in_pContext->GetPluginMedia(0, m_pMedia, uSize);
    if (uSize < sizeof(float)) m_pMedia = nullptr;
    return VX_Success;
  }
  void Execute(VxAudioBuffer* io_p) override {
    ++CountersOf(kMediaGainID).executes;
    float fGain = 1.0f;
    if (m_pMedia) std::memcpy(&fGain, m_pMedia, sizeof fGain);
    ApplyGain(io_p, fGain);
  }
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

 private:
  VxUInt8* m_pMedia = nullptr;
};

// Any input to 5.1: its first channel to front left, its last to front right; after the input
// stops (no valid frame) it keeps producing a decaying tail for as many frames as its
// parameter says, then reports no more data.
class UpmixFx : public Counted<VX::IVxOutOfPlaceEffect, kUpmixID> {
 public:
  VXRESULT GetPluginInfo(VxPluginInfo& out) override {
    out.eType = VxPluginTypeEffect;
    out.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    out.bIsInPlace = false;
    return VX_Success;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext*, VX::IVxPluginParam* in_pParams,
                VxAudioFormat& io_format) override {
    ++CountersOf(kUpmixID).inits;
    m_uTail = (VxUInt32)static_cast<FloatParam*>(in_pParams)->value;
    io_format.channelConfig = VxChannelConfig(6, 0x60F);
    return VX_Success;
  }
  void Execute(VxAudioBuffer* in_pIn, VxUInt32, VxAudioBuffer* out_pOut) override {
    ++CountersOf(kUpmixID).executes;
    const VxUInt32 uFrames = out_pOut->uMaxFrames;
    for (VxUInt32 c = 0; c < 6; ++c) std::fill(out_pOut->GetChannel(c), out_pOut->GetChannel(c) + uFrames, 0.0f);
    if (in_pIn->uValidFrames > 0 && in_pIn->HasData()) {
      std::copy(in_pIn->GetChannel(0), in_pIn->GetChannel(0) + in_pIn->uValidFrames, out_pOut->GetChannel(0));
      const VxUInt32 last = in_pIn->NumChannels() - 1;
      std::copy(in_pIn->GetChannel(last), in_pIn->GetChannel(last) + in_pIn->uValidFrames, out_pOut->GetChannel(1));
      m_uLeft = m_uTail;
      out_pOut->eState = VX_DataReady;
    } else if (m_uLeft > 0) {
      --m_uLeft;
      for (VxUInt32 k = 0; k < uFrames; ++k) out_pOut->GetChannel(0)[k] = 0.001f * (float)(m_uLeft + 1);
      out_pOut->eState = m_uLeft ? VX_DataReady : VX_NoMoreData;
    } else {
      out_pOut->eState = VX_NoMoreData;
    }
    out_pOut->uValidFrames = (VxUInt16)uFrames;
  }
  VXRESULT TimeSkip(VxUInt32&) override { return VX_DataReady; }

 private:
  VxUInt32 m_uTail = 0, m_uLeft = 0;
};

// One instance for all objects of the set, in place: each object times its parameter.
class ObjectGainFx : public Counted<VX::IVxInPlaceObjectEffect, kObjectGainID> {
 public:
  VXRESULT GetPluginInfo(VxPluginInfo& out) override {
    out.eType = VxPluginTypeEffect;
    out.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    out.bIsInPlace = true;
    out.bProcessesObjects = true;
    return VX_Success;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext* in_pCtx, VX::IVxPluginParam* in_pParams,
                VxAudioFormat&) override {
    ++CountersOf(kObjectGainID).inits;
    m_pCtx = in_pCtx;
    s_pLastCtx = in_pCtx;
    m_pParams = static_cast<FloatParam*>(in_pParams);
    return VX_Success;
  }
  void Execute(const VxAudioObjects& io_objects) override {
    ++CountersOf(kObjectGainID).executes;
    uLastCount = io_objects.uNumObjects;
    s_lastInstigators.clear();
    if (io_objects.ppObjects)
      for (VxUInt32 i = 0; i < io_objects.uNumObjects; ++i) s_lastInstigators.push_back(io_objects.ppObjects[i]->instigatorID);
    for (VxUInt32 i = 0; i < io_objects.uNumObjects; ++i) {
      VxAudioBuffer* p = io_objects.ppObjectBuffers[i];
      for (VxUInt32 c = 0; c < p->NumChannels(); ++c)
        for (VxUInt32 k = 0; k < p->uValidFrames; ++k) p->GetChannel(c)[k] *= m_pParams->value;
    }
  }
  VX::IVxEffectPluginContext* m_pCtx = nullptr;
  static inline VX::IVxEffectPluginContext* s_pLastCtx = nullptr;  // the last instance's context
  static inline VxUInt32 uLastCount = 0;
  static inline std::vector<VxUInt32> s_lastInstigators;  // the audio objects' instigators seen

 private:
  FloatParam* m_pParams = nullptr;
};

// Init answers the code its parameter holds.
class FailingFx : public Counted<VX::IVxInPlaceEffect, kFailingID> {
 public:
  VXRESULT GetPluginInfo(VxPluginInfo& out) override {
    out.eType = VxPluginTypeEffect;
    out.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    out.bIsInPlace = true;
    return VX_Success;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext*, VX::IVxPluginParam* in_pParams, VxAudioFormat&) override {
    ++CountersOf(kFailingID).inits;
    return (VXRESULT)(int)static_cast<FloatParam*>(in_pParams)->value;
  }
  void Execute(VxAudioBuffer*) override { ++CountersOf(kFailingID).executes; }
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }
};

// Reports what its kind says about itself: 0 an old build, 1 a source instead of an effect, 2 a
// device-only effect, 3 an effect that cannot run on an objects configuration.
class BadInfoFx : public Counted<VX::IVxInPlaceEffect, kBadInfoID> {
 public:
  static inline int s_iKind = 0;
  VXRESULT GetPluginInfo(VxPluginInfo& out) override {
    out.eType = s_iKind == 1 ? VxPluginTypeSource : VxPluginTypeEffect;
    out.uBuildVersion = s_iKind == 0 ? VX_PLUGIN_BUILD_VERSION_MIN - 1 : VX_PLUGIN_BUILD_VERSION;
    out.bDeviceOnly = s_iKind == 2;
    out.bAcceptsObjectConfig = s_iKind != 3;
    return VX_Success;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext*, VX::IVxPluginParam*, VxAudioFormat&) override {
    ++CountersOf(kBadInfoID).inits;
    return VX_Success;
  }
  void Execute(VxAudioBuffer*) override { ++CountersOf(kBadInfoID).executes; }
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }
};
inline VX::IVxPlugin* CreateNullFx(VX::IVxPluginMemAlloc*) { return nullptr; }

template <class T>
VX::IVxPlugin* CreateFx(VX::IVxPluginMemAlloc* in_pAlloc) {
  void* p = in_pAlloc->Malloc(sizeof(T), __FILE__, __LINE__);
  return p ? new (p) T() : nullptr;
}
inline VX::IVxPluginParam* CreateFloatParam(VX::IVxPluginMemAlloc* in_pAlloc) {
  void* p = in_pAlloc->Malloc(sizeof(FloatParam), __FILE__, __LINE__);
  return p ? new (p) FloatParam() : nullptr;
}

inline void RegisterChainTestPlugins() {
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, kGainID, &CreateFx<GainFx>, &CreateFloatParam);
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, kUpmixID, &CreateFx<UpmixFx>, &CreateFloatParam);
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, kObjectGainID, &CreateFx<ObjectGainFx>, &CreateFloatParam);
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, kFailingID, &CreateFx<FailingFx>, &CreateFloatParam);
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, kBadInfoID, &CreateFx<BadInfoFx>, &CreateFloatParam);
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, kNullID, &CreateNullFx, &CreateFloatParam);
  CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, kMediaGainID, &CreateFx<MediaGainFx>, &CreateFloatParam);
  for (VxUInt32 i = 1; i <= 7; ++i) CountersOf(i).Clear();
}

}  // namespace bustest
