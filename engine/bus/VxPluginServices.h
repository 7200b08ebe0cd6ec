// Plug-in services: engine facilities a plug-in asks its context for by type (mixer, random
// numbers, audio-object attenuation and priority, hash table, markers, 3D audio), and the
// runtime-environment manager that answers questions about the processor. Each service is a
// stateless process-wide object, made on first use (thread-safe) and living until the library
// unloads; what it computes is done by the engine parts it forwards to. The order of the virtual
// functions of every interface here is the plug-ins' binary interface: add at the end, never
// reorder.
#pragma once

#include "base/VxHashTable.h"
#include "base/VxRandom.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "dsp/VxBiquadTypes.h"
#include "lower/VxRamp.h"

struct VxAudioBuffer;
struct VxAudioMarker;
class VxAudioObject;
struct VxAudioObjects;
struct Vx3DAudioSinkCapabilities;
class VxAudioObjectRegistry;

namespace VX {

class IVxPluginMemAlloc;
class IVxMixerPluginContext;

class IVxPluginService {
 public:
  virtual ~IVxPluginService() {}
};

// The engine's block kernels: gains, interleaving, channel mixing and biquad filters. Touch only
// their arguments; any thread.
class IVxPluginServiceMixer : public IVxPluginService {
 public:
  // Every input channel into every output channel through the two matrices, the gain ramping from
  // in_fPrevGain to in_fNextGain over the input's valid frames.
  virtual void MixNinNChannels(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* in_pMixBuffer, VxReal32 in_fPrevGain,
                               VxReal32 in_fNextGain, const VxReal32* in_pPrevVolumes,
                               const VxReal32* in_pNextVolumes) = 0;
  // One channel into every channel of the mix buffer but its LFE, over its maximum frames.
  virtual void Mix1inNChannels(VxReal32* in_pInChannel, VxAudioBuffer* in_pMixBuffer, VxReal32 in_fPrevGain,
                               VxReal32 in_fNextGain, const VxReal32* in_pPrevVolumes,
                               const VxReal32* in_pNextVolumes) = 0;
  // Adds input × gain into the output, the gain moving by (next − prev) / frames each frame; 0
  // frames write nothing.
  virtual void MixChannel(VxReal32* in_pInBuffer, VxReal32* in_pOutBuffer, VxReal32 in_fPrevGain,
                          VxReal32 in_fNextGain, VxUInt16 in_uNumFrames) = 0;
  virtual void ApplyGainAndInterleave(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* in_pOutputBuffer, VxRamp in_gain,
                                      bool in_bOutputInt16) = 0;
  virtual void ApplyGain(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* in_pOutputBuffer, VxRamp in_gain,
                         bool in_bOutputInt16) = 0;
  virtual void ProcessBiquadFilter(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* io_pOutputBuffer,
                                   VxBiquadCoefficients* in_pCoefs, VxBiquadMemories* io_pMemories,
                                   VxUInt32 in_uNumSamples) = 0;
  virtual void ProcessInterpBiquadFilter(VxReal32** in_ppIn, VxReal32** io_ppOut, VxBiquadCoefficients** in_ppCoefs,
                                         VxBiquadMemories** io_ppMemories, VxUInt32* in_pNumSamplesPerInterp,
                                         VxUInt32 in_uNumInterp, VxUInt32 in_uNumChannels) = 0;
  virtual void ProcessPairedBiquadFilter(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* io_pOutputBuffer,
                                         VxBiquadCoefficients* in_pCoefs1, VxBiquadMemories* io_pMemories1,
                                         VxBiquadCoefficients* in_pCoefs2, VxBiquadMemories* io_pMemories2,
                                         VxUInt32 in_uNumSamples) = 0;
  virtual void ProcessPairedInterpBiquadFilter(VxReal32** in_ppIn, VxReal32** io_ppOut,
                                               VxBiquadCoefficients** in_ppCoefs1, VxBiquadMemories** io_ppMemories1,
                                               VxBiquadCoefficients** in_ppCoefs2, VxBiquadMemories** io_ppMemories2,
                                               VxUInt32* in_pNumSamplesPerInterp, VxUInt32 in_uNumInterp,
                                               VxUInt32 in_uNumChannels) = 0;
};

// Random numbers from the engine's generator. Audio thread (the generator is the engine's).
class IVxPluginServiceRNG : public IVxPluginService {
 public:
  // Advances the engine's generator by one draw and returns its 64-bit state.
  virtual VxUInt64 RandomSeed() const = 0;
  // Advances the engine's generator by one draw and returns a generator starting from its state.
  virtual CVxRng CreateRNG() const = 0;
};

// The attenuation curves of the voice that emits an audio object. Handles are opaque; the plug-in
// passes them back and deletes them through the allocator it gave.
class IVxPluginServiceAudioObjectAttenuation : public IVxPluginService {
 public:
  // The ID of the object's attenuation, 0 without one.
  virtual VxUInt32 GetAttenuationID(const VxAudioObject& in_object) const = 0;
  // One handle per set bit of the mask (below 1 << 19), in ascending bit order; null for a curve
  // type without a curve. False when a copy could not be allocated (handles written before stay
  // the plug-in's to delete).
  virtual bool ExtractCurves(IVxPluginMemAlloc* in_pAllocator, const VxAudioObject& in_object,
                             VxUInt32 in_curveTypesMask, void** out_pCurves) const = 0;
  virtual void Delete(IVxPluginMemAlloc* in_pAllocator, void*& io_pCurve) = 0;
  virtual VxReal32 Evaluate(void*& io_pCurve, VxReal32 in_x) = 0;
  virtual void Linearize(void*& io_pCurve) = 0;
  // The index-th authored point (from, to, interpolation), for indexes below GetNumPoints.
  virtual const void* GetPoint(const void* in_pCurve, VxUInt32 in_uIndex) const = 0;
  virtual VxUInt32 GetNumPoints(const void* in_pCurve) const = 0;
};

class IVxPluginServiceAudioObjectPriority : public IVxPluginService {
 public:
  virtual void GetPriorities(VxAudioObject** in_ppObjects, VxUInt32 in_uNumObjects, VxInt8* out_pPriorities) = 0;
  virtual void SetPriorities(VxAudioObject** in_ppObjects, VxUInt32 in_uNumObjects, const VxInt8* in_pPriorities) = 0;
};

// The engine's open-addressing table over 64-bit keys (base/VxHashTable.h).
class IVxPluginServiceHashTable : public IVxPluginService {
 public:
  virtual VXRESULT InitBase(VxHashTableBase<VxUInt64>* io_pTable, IVxPluginMemAlloc* in_pAllocator,
                            VxUInt32 in_uNumEntries, VxUInt32 in_uValueSize, VxUInt32 in_uValueAlign) = 0;
  virtual void Term(VxHashTableBase<VxUInt64>* io_pTable, IVxPluginMemAlloc* in_pAllocator) = 0;
  virtual void Reset(VxHashTableBase<VxUInt64>* io_pTable) = 0;
  virtual void* AddKey(VxHashTableBase<VxUInt64>* io_pTable, IVxPluginMemAlloc* in_pAllocator, VxUInt64 in_key) = 0;
  // True when the slot held an entry, which is then removed.
  virtual bool RemoveSlot(VxHashTableBase<VxUInt64>* io_pTable, VxInt32 in_iSlot) = 0;
  virtual void RemoveKey(VxHashTableBase<VxUInt64>* io_pTable, VxUInt64 in_key) = 0;
};

class IVxSourcePluginContext;

// Marker notifications of source plug-ins: a source plug-in makes one notification object for its
// voice and submits, during its Execute, markers at frame offsets of the buffer it fills; the game
// is told when that buffer is heard (at once when the voice is virtual).
class IVxPluginServiceMarkers : public IVxPluginService {
 public:
  class IVxMarkerNotificationService {
   public:
    // VX_NotInitialized when the voice's instance did not register for markers;
    // VX_InvalidParameter for a null array, a count of 0 or an offset not below the buffer's
    // length (nothing queued then); the queue's VX_InsufficientMemory. The plug-in's thread.
    virtual VXRESULT SubmitMarkerNotifications(const VxAudioMarker* in_pMarkers, const VxUInt32* in_puOffsets,
                                               VxUInt32 in_uCount) = 0;

   protected:
    ~IVxMarkerNotificationService() {}
  };
  // The notification object of the voice behind a source plug-in's context (category 6); null
  // when memory is short or the context runs no voice.
  virtual IVxMarkerNotificationService* CreateMarkerNotificationService(IVxSourcePluginContext* in_pContext) = 0;
  virtual void TerminateMarkerNotificationService(IVxMarkerNotificationService* in_pService) = 0;
};

// The engine's own 3D-audio mixer for mixer plug-ins that place audio objects: a mixer owns an
// audio-object registry (its records persist from frame to frame) and runs one frame of the
// triage and mix over it. Audio thread; allocates in category 6 when made and as the registry grows.
class CVxPluginService3DAudio : public IVxPluginService {
 public:
  class Mixer {
   public:
    explicit Mixer(VxAudioObjectRegistry* in_pRegistry) : m_pRegistry(in_pRegistry) {}
    virtual ~Mixer() {}
    // One frame: the objects in are triaged; mixed ones go into the main or passthrough mix, the
    // system objects are listed for the sink.
    virtual void TriageAndMix(VxAudioBuffer* io_pMainMix, VxAudioBuffer* io_pPassthroughMix,
                              VxAudioObjects* out_pSystemObjects, const Vx3DAudioSinkCapabilities& in_caps,
                              const VxAudioObjects& in_objects, IVxMixerPluginContext* in_pContext);
    // End of frame: records that received nothing go.
    virtual void CollectGarbage();
    VxAudioObjectRegistry* Registry() const { return m_pRegistry; }

   private:
    VxAudioObjectRegistry* m_pRegistry;  // owned
  };
  // A mixer with room for that many system objects (0: none); null when memory fails.
  virtual Mixer* CreateMixer(VxUInt32 in_uMaxSystemObjects);
  virtual void DestroyMixer(Mixer* in_pMixer);
};

// What a plug-in may ask about the processor.
enum VxSIMDProcessorSupport : VxUInt32 {
  VxSIMDProcessorSupport_None = 0,
  VxSIMDProcessorSupport_SSE = 1 << 0,
  VxSIMDProcessorSupport_SSE2 = 1 << 1,
  VxSIMDProcessorSupport_SSE3 = 1 << 2,
  VxSIMDProcessorSupport_SSSE3 = 1 << 3,
  VxSIMDProcessorSupport_SSE41 = 1 << 4,
  VxSIMDProcessorSupport_AVX = 1 << 5,
  VxSIMDProcessorSupport_AVX2 = 1 << 6,
  VxSIMDProcessorSupport_FMA = 1 << 7,
  VxSIMDProcessorSupport_NEON = 1 << 8,
};

class IVxProcessorFeatures {
 public:
  virtual ~IVxProcessorFeatures() {}
  virtual bool GetSIMDSupport(VxSIMDProcessorSupport in_eSupport) = 0;
  virtual VxUInt32 GetCacheSize() = 0;
  virtual VxUInt32 GetCacheLineSize() = 0;
};

struct VxProcessorSupportInfo {
  VxUInt32 uSIMDProcessorSupport = 0;
  VxUInt32 uCacheSize = 0;
  VxUInt32 uCacheLineSize = 0;
};

// The processor as plug-ins see it: a 64-byte cache line and a 4 MiB cache, and no SIMD flag (a
// plug-in then takes its portable road; the engine's own kernels choose theirs at build time).
class VxRuntimeEnvironmentMgr : public IVxProcessorFeatures {
 public:
  static VxRuntimeEnvironmentMgr* Instance();
  bool GetSIMDSupport(VxSIMDProcessorSupport in_eSupport) override {
    return (m_info.uSIMDProcessorSupport & (VxUInt32)in_eSupport) != 0;
  }
  VxUInt32 GetCacheSize() override { return m_info.uCacheSize; }
  VxUInt32 GetCacheLineSize() override { return m_info.uCacheLineSize; }
  void DisableSIMDSupport(VxSIMDProcessorSupport in_eSupport) { m_info.uSIMDProcessorSupport &= ~(VxUInt32)in_eSupport; }

 private:
  VxRuntimeEnvironmentMgr();
  VxProcessorSupportInfo m_info;
};

IVxPluginServiceMixer* GetPluginServiceMixer();
IVxPluginServiceRNG* GetPluginServiceRNG();
IVxPluginServiceAudioObjectAttenuation* GetPluginServiceAudioObjectAttenuation();
IVxPluginServiceAudioObjectPriority* GetPluginServiceAudioObjectPriority();
IVxPluginServiceHashTable* GetPluginServiceHashTable();
IVxPluginServiceMarkers* GetPluginServiceMarkers();
CVxPluginService3DAudio* GetPluginService3DAudio();

}  // namespace VX
