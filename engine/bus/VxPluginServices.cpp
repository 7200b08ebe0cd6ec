/*
 * Gives plug-ins access to engine facilities through service objects, each a function-local static
 * handed out by a getter at the end. The mixer, random-number, priority and hash-table services
 * keep no data of their own: they work on what the caller passes in or on the engine's own
 * modules. Attenuation curves, marker notification objects and 3D mixers are instead created for
 * the caller, who must give each back to the service it came from. Marker notifications go from a
 * source plug-in through its host to the queue of the voice, or straight to the playing manager
 * when the voice is virtual.
 */
#include "bus/VxPluginServices.h"

#include <new>

#include "base/VxAssert.h"
#include "bus/IVxPluginMemAlloc.h"
#include "dsp/VxMixer.h"
#include "gameobjects/VxAttenuation.h"
#include "gamesync/VxConversionTable.h"
#include "lower/VxAudioBuffer.h"
#include "memory/VxMemoryMgr.h"
#include "output/Vx3DAudioMixer.h"
#include "output/VxAudioObjectRegistry.h"
#include "playback/VxBehavioralCtx.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayingMgr.h"
#include "voice/VxAudioObject.h"
#include "voice/VxSrcPhysModel.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace VX {
namespace {

// ---- Mixer ------------------------------------------------------------------------------------

class ServiceMixer : public IVxPluginServiceMixer {
 public:
  void MixNinNChannels(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* in_pMixBuffer, VxReal32 in_fPrevGain,
                       VxReal32 in_fNextGain, const VxReal32* in_pPrevVolumes, const VxReal32* in_pNextVolumes) override {
    const VxUInt32 uFrames = in_pInputBuffer->uValidFrames;
    // An empty input has nothing to mix, and the reciprocal passed below would divide by zero.
    if (uFrames == 0) return;
    VxMixer::MixNinNChannels(in_pInputBuffer, in_pMixBuffer, VxRamp(in_fPrevGain, in_fNextGain), in_pPrevVolumes,
                             in_pNextVolumes, 1.0f / (VxReal32)uFrames, uFrames);
  }
  void Mix1inNChannels(VxReal32* in_pInChannel, VxAudioBuffer* in_pMixBuffer, VxReal32 in_fPrevGain,
                       VxReal32 in_fNextGain, const VxReal32* in_pPrevVolumes,
                       const VxReal32* in_pNextVolumes) override {
    // The input is a bare channel pointer without a length, so the mix buffer's capacity sets the
    // frame count. The input channel must hold at least that many samples.
    const VxUInt32 uFrames = in_pMixBuffer->MaxFrames();
    VX_ASSERT(uFrames > 0 && "in_pMixBuffer->MaxFrames() > 0");
    // Still needed after the assertion: where that does not stop execution, this keeps 1 / uFrames
    // from dividing by zero.
    if (uFrames == 0) return;
    VxMixer::MixOneInNChannels(in_pInChannel, in_pMixBuffer, in_pMixBuffer->GetChannelConfig().RemoveLFE(),
                               VxRamp(in_fPrevGain, in_fNextGain), in_pPrevVolumes, in_pNextVolumes,
                               1.0f / (VxReal32)uFrames, uFrames);
  }
  void MixChannel(VxReal32* in_pInBuffer, VxReal32* in_pOutBuffer, VxReal32 in_fPrevGain, VxReal32 in_fNextGain,
                  VxUInt16 in_uNumFrames) override {
    // The ramp step below divides by the frame count.
    if (in_uNumFrames == 0) return;
    const VxReal32 fStep = (in_fNextGain - in_fPrevGain) / (VxReal32)in_uNumFrames;
    // The kernel takes runs of 8 frames; a plug-in's odd length ends on the same ramp one frame
    // at a time.
    const VxUInt32 uBulk = in_uNumFrames & ~7u;
    // With 20 frames, uBulk is 16 and the kernel mixes the first 16; with 5 frames it is 0 and the
    // kernel is not called at all.
    if (uBulk) VxMixer::MixChannel(in_pInBuffer, in_pOutBuffer, in_fPrevGain, fStep, uBulk);
    // The i + 1 makes the last frame land on the next gain. For 20 frames from gain 0 to 1 the
    // step is 0.05, and the tail frames 16 to 19 get 0.85, 0.90, 0.95 and 1.0. The samples are
    // added to the output, so it must already hold valid audio or silence.
    for (VxUInt32 i = uBulk; i < in_uNumFrames; ++i)
      in_pOutBuffer[i] += in_pInBuffer[i] * (in_fPrevGain + (VxReal32)(i + 1) * fStep);
  }
  void ApplyGainAndInterleave(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* in_pOutputBuffer, VxRamp in_gain,
                              bool in_bOutputInt16) override {
    VxMixer::ApplyGainAndInterleave(in_pInputBuffer, in_pOutputBuffer, in_gain, in_bOutputInt16);
  }
  void ApplyGain(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* in_pOutputBuffer, VxRamp in_gain,
                 bool in_bOutputInt16) override {
    VxMixer::ApplyGain(in_pInputBuffer, in_pOutputBuffer, in_gain, in_bOutputInt16);
  }
  // This method and the three biquad variants below pass their arguments on unchanged.
  // Coefficients and filter memories belong to the caller, which must hand in the same memories
  // for consecutive buffers of a signal, since the service keeps nothing between calls.
  void ProcessBiquadFilter(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* io_pOutputBuffer,
                           VxBiquadCoefficients* in_pCoefs, VxBiquadMemories* io_pMemories,
                           VxUInt32 in_uNumSamples) override {
    VxMixer::ProcessBiquadFilter(in_pInputBuffer, io_pOutputBuffer, in_pCoefs, io_pMemories, in_uNumSamples);
  }
  void ProcessInterpBiquadFilter(VxReal32** in_ppIn, VxReal32** io_ppOut, VxBiquadCoefficients** in_ppCoefs,
                                 VxBiquadMemories** io_ppMemories, VxUInt32* in_pNumSamplesPerInterp,
                                 VxUInt32 in_uNumInterp, VxUInt32 in_uNumChannels) override {
    VxMixer::ProcessInterpBiquadFilter(in_ppIn, io_ppOut, in_ppCoefs, io_ppMemories, in_pNumSamplesPerInterp,
                                       in_uNumInterp, in_uNumChannels);
  }
  void ProcessPairedBiquadFilter(VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* io_pOutputBuffer,
                                 VxBiquadCoefficients* in_pCoefs1, VxBiquadMemories* io_pMemories1,
                                 VxBiquadCoefficients* in_pCoefs2, VxBiquadMemories* io_pMemories2,
                                 VxUInt32 in_uNumSamples) override {
    VxMixer::ProcessPairedBiquadFilter(in_pInputBuffer, io_pOutputBuffer, in_pCoefs1, io_pMemories1, in_pCoefs2,
                                       io_pMemories2, in_uNumSamples);
  }
  void ProcessPairedInterpBiquadFilter(VxReal32** in_ppIn, VxReal32** io_ppOut, VxBiquadCoefficients** in_ppCoefs1,
                                       VxBiquadMemories** io_ppMemories1, VxBiquadCoefficients** in_ppCoefs2,
                                       VxBiquadMemories** io_ppMemories2, VxUInt32* in_pNumSamplesPerInterp,
                                       VxUInt32 in_uNumInterp, VxUInt32 in_uNumChannels) override {
    VxMixer::ProcessPairedInterpBiquadFilter(in_ppIn, io_ppOut, in_ppCoefs1, io_ppMemories1, in_ppCoefs2,
                                             io_ppMemories2, in_pNumSamplesPerInterp, in_uNumInterp, in_uNumChannels);
  }
};

// ---- Random numbers ---------------------------------------------------------------------------

class ServiceRNG : public IVxPluginServiceRNG {
 public:
  VxUInt64 RandomSeed() const override {
    // Called for its effect alone: the result is dropped, and what is returned is the seed that
    // g_VxRng holds afterwards.
    VXRANDOM::VxRandom();
    return VXRANDOM::g_VxRng.Seed();
  }
  // The generator is returned by value, seeded as in RandomSeed, so the plug-in holds its own
  // object and has nothing to give back.
  CVxRng CreateRNG() const override {
    VXRANDOM::VxRandom();
    return CVxRng(VXRANDOM::g_VxRng.Seed());
  }
};

// ---- Audio-object attenuation -----------------------------------------------------------------

CVxAttenuation* AttenuationOf(const VxAudioObject& in_object) {
  const VxAudioObject::ArrayCustomMetadata& md = in_object.arrayMetadata;
  // The attenuation is reached through the object's custom metadata: the entry under this reserved
  // plug-in ID carries a behavioral context as its parameter object. The cast below is unchecked,
  // so nothing but a CVxBehavioralCtx may be stored under that ID.
  const VxAudioObject::ArrayCustomMetadata::Iterator it = md.FindByPluginID(CVxBehavioralCtx::kAttenuationMetadataPluginID);
  if (it == md.End() || !it->pParam) return nullptr;
  return static_cast<CVxBehavioralCtx*>(it->pParam)->GetActiveAttenuation();
}

// A copy of one curve type of the attenuation into a handle of the plug-in's: null (and success)
// when the type has no curve, false when memory fails.
bool CopyCurve(IVxPluginMemAlloc* in_pAllocator, const CVxAttenuation& in_att, VxUInt32 in_uType, void*& out_pCurve) {
  out_pCurve = nullptr;
  // The project's counterpart when the slot asks for it (and the project enables it), else the
  // set's own curve; either may be absent.
  const CVxConversionTable* pSrc = in_att.GetEffectiveCurve(in_uType);
  // A missing curve is not an error: the handle stays null and the result is true. Callers tell it
  // from a failed allocation by the return value, not by the handle.
  if (!pSrc || !pSrc->IsInitialized()) return true;
  // The memory comes from the plug-in's allocator, hence the placement new. It must go back
  // through an explicit destructor call and Free on the same allocator, as here on failure and in
  // Delete.
  void* pMem = in_pAllocator->Malloc(sizeof(CVxConversionTable), __FILE__, __LINE__);
  if (!pMem) return false;
  CVxConversionTable* pCurve = new (pMem) CVxConversionTable();
  // The handle is assigned only after the clone succeeds, so a failed copy is destroyed and freed
  // here and the caller still sees null.
  if (pCurve->Clone(*pSrc) != VX_Success) {
    pCurve->~CVxConversionTable();
    in_pAllocator->Free(pMem);
    return false;
  }
  out_pCurve = pCurve;
  return true;
}

// The void* handles of this interface are CVxConversionTable objects made by CopyCurve.
// ExtractCurves can deliver null handles, and only Delete accepts one: Evaluate, Linearize,
// GetPoint and GetNumPoints use the handle directly, so the caller tests it first.
class ServiceAudioObjectAttenuation : public IVxPluginServiceAudioObjectAttenuation {
 public:
  VxUInt32 GetAttenuationID(const VxAudioObject& in_object) const override {
    const CVxAttenuation* pAtt = AttenuationOf(in_object);
    // 0 stands for an object without an attenuation.
    return pAtt ? pAtt->ID() : 0;
  }
  // Fills out_pCurves with one entry per set bit, packed in ascending order of curve type rather
  // than indexed by type. With the mask 5 (bits 0 and 2), entry 0 is the curve of type 0 and entry
  // 1 that of type 2, so the array needs as many entries as the mask has bits.
  bool ExtractCurves(IVxPluginMemAlloc* in_pAllocator, const VxAudioObject& in_object, VxUInt32 in_curveTypesMask,
                     void** out_pCurves) const override {
    VX_ASSERT(in_curveTypesMask < (1u << AttenuationCurveID_MaxCount) &&
              "in_curveTypesMask < (1 << AttenuationCurveID_MaxCount)");
    const CVxAttenuation* pAtt = AttenuationOf(in_object);
    bool bOk = true;
    VxUInt32 uOut = 0;
    // The second condition ends the loop once the bit exceeds the whole mask: for the mask 5 it
    // stops at t = 3, because 8 > 5. A zero mask ends it at once, with nothing written and true
    // returned.
    for (VxUInt32 t = 0; t < AttenuationCurveID_MaxCount && (1u << t) <= in_curveTypesMask; ++t) {
      if (!(in_curveTypesMask & (1u << t))) continue;
      // Without an attenuation each requested type gets a null handle and the call still succeeds.
      if (!pAtt) {
        out_pCurves[uOut++] = nullptr;
      } else if (bOk) {
        // The index advances even when the type has no curve, so the later entries keep matching
        // the order of the mask's bits.
        bOk = CopyCurve(in_pAllocator, *pAtt, t, out_pCurves[uOut++]);
      }
    }
    return bOk;
  }
  // The allocator must be the one that was given to ExtractCurves. The handle is taken by
  // reference and cleared, so a second call with the same variable does nothing.
  void Delete(IVxPluginMemAlloc* in_pAllocator, void*& io_pCurve) override {
    if (!io_pCurve) return;
    CVxConversionTable* pCurve = static_cast<CVxConversionTable*>(io_pCurve);
    pCurve->~CVxConversionTable();
    in_pAllocator->Free(pCurve);
    io_pCurve = nullptr;
  }
  VxReal32 Evaluate(void*& io_pCurve, VxReal32 in_x) override {
    return static_cast<CVxConversionTable*>(io_pCurve)->Convert(in_x);
  }
  void Linearize(void*& io_pCurve) override { (void)static_cast<CVxConversionTable*>(io_pCurve)->Linearize(); }
  // Points to the curve's own point, not to a copy, so the pointer must not be used after Delete.
  // The index is not checked here; it has to be below GetNumPoints.
  const void* GetPoint(const void* in_pCurve, VxUInt32 in_uIndex) const override {
    return &static_cast<const CVxConversionTable*>(in_pCurve)->Point(in_uIndex);
  }
  VxUInt32 GetNumPoints(const void* in_pCurve) const override {
    return static_cast<const CVxConversionTable*>(in_pCurve)->Size();
  }
};

// ---- Audio-object priority --------------------------------------------------------------------

class ServiceAudioObjectPriority : public IVxPluginServiceAudioObjectPriority {
 public:
  void GetPriorities(VxAudioObject** in_ppObjects, VxUInt32 in_uNumObjects, VxInt8* out_pPriorities) override {
    for (VxUInt32 i = 0; i < in_uNumObjects; ++i) out_pPriorities[i] = (VxInt8)in_ppObjects[i]->priority;
  }
  // The interface's signed priorities are cast to unsigned without a range check. Values from 0 to
  // 127 come back from GetPriorities as they were set.
  void SetPriorities(VxAudioObject** in_ppObjects, VxUInt32 in_uNumObjects, const VxInt8* in_pPriorities) override {
    for (VxUInt32 i = 0; i < in_uNumObjects; ++i) in_ppObjects[i]->priority = (VxUInt8)in_pPriorities[i];
  }
};

// ---- Hash table -------------------------------------------------------------------------------

class ServiceHashTable : public IVxPluginServiceHashTable {
 public:
  // The table and the allocator both belong to the caller. The service stores neither, which is
  // why AddKey and Term are handed the allocator again.
  VXRESULT InitBase(VxHashTableBase<VxUInt64>* io_pTable, IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uNumEntries,
                    VxUInt32 in_uValueSize, VxUInt32 in_uValueAlign) override {
    return HashTable::InitBase(io_pTable, in_pAllocator, in_uNumEntries, in_uValueSize, in_uValueAlign);
  }
  void Term(VxHashTableBase<VxUInt64>* io_pTable, IVxPluginMemAlloc* in_pAllocator) override {
    HashTable::Term(io_pTable, in_pAllocator);
  }
  void Reset(VxHashTableBase<VxUInt64>* io_pTable) override { HashTable::Reset(io_pTable); }
  void* AddKey(VxHashTableBase<VxUInt64>* io_pTable, IVxPluginMemAlloc* in_pAllocator, VxUInt64 in_key) override {
    return HashTable::AddKey(io_pTable, in_pAllocator, in_key);
  }
  bool RemoveSlot(VxHashTableBase<VxUInt64>* io_pTable, VxInt32 in_iSlot) override {
    // The sign is tested before the cast, as -1 would otherwise become slot 4294967295.
    // HashTable::RemoveSlot is reached only for a slot in use; for others the caller gets false
    // and the table is left alone.
    if (in_iSlot < 0 || !HashTable::IsSlotUsed(io_pTable, (VxUInt32)in_iSlot)) return false;
    HashTable::RemoveSlot(io_pTable, in_iSlot);
    return true;
  }
  void RemoveKey(VxHashTableBase<VxUInt64>* io_pTable, VxUInt64 in_key) override {
    HashTable::RemoveKey(io_pTable, in_key);
  }
};

// The notification object of one voice: its playing ID, its pending-markers queue and the source
// plug-in host behind the context.
class MarkerNotificationService : public IVxPluginServiceMarkers::IVxMarkerNotificationService {
 public:
  // The voice may not list the instance yet while its source starts: the ID comes from the instance.
  MarkerNotificationService(CVxSrcPhysModel* in_pHost, CVxPBI* in_pCtx, CVxVPLSrcCbxNode* in_pVoice)
      : m_playingID(in_pCtx->GetPlayingID()), m_queue(in_pVoice->GetPendingMarkersQueue()), m_pHost(in_pHost) {}

  // Queues a batch of markers on the voice and widens the marker range of its pipeline buffer to
  // cover them. A batch is taken whole or refused: all checks, including those of the offsets,
  // come before the queue is touched.
  VXRESULT SubmitMarkerNotifications(const VxAudioMarker* in_pMarkers, const VxUInt32* in_puOffsets,
                                     VxUInt32 in_uCount) override {
    // The context and the voice are looked up again on each call, since the host may have lost
    // either since this object was made.
    CVxPBI* pCtx = m_pHost->GetContext();
    CVxVPLSrcCbxNode* pVoice = pCtx ? pCtx->GetCbx() : nullptr;
    // Comes before the argument checks, so a sound that did not register for marker notifications
    // gets VX_NotInitialized whatever the arguments are.
    if (!pVoice || (pCtx->GetRegisteredNotif() & VX_NOTIF_MARKER) == 0) return VX_NotInitialized;
    if (!in_pMarkers || !in_puOffsets || in_uCount == 0) return VX_InvalidParameter;
    if (pVoice->IsVirtualVoice()) {
      // Nothing of a virtual voice is heard: no buffer will carry the markers.
      if (g_pPlayingMgr)
        for (VxUInt32 i = 0; i < in_uCount; ++i) g_pPlayingMgr->NotifyMarker(m_playingID, &in_pMarkers[i]);
      // Offsets are neither used nor checked on this road, and the markers bypass the queue.
      return VX_Success;
    }
    VxPipelineBuffer& buffer = m_pHost->MarkerBuffer(pVoice);
    // Offsets are frame positions within the buffer, so with a capacity of 512 frames, 511 is
    // accepted and 512 refuses the whole batch.
    const VxUInt16 uMax = buffer.MaxFrames();
    for (VxUInt32 i = 0; i < in_uCount; ++i)
      if (in_puOffsets[i] >= uMax) return VX_InvalidParameter;
    // Read before Enqueue, because the old length is the index at which the first new marker
    // lands.
    const VxUInt32 uPrevLength = m_queue.Length();
    const VXRESULT e = m_queue.Enqueue(in_pMarkers, in_puOffsets, in_uCount, uMax, m_playingID);
    if (e != VX_Success) return e;
    // The buffer describes its markers as one index and one length, so they must be contiguous and
    // end at the queue's tail. With index 3, length 2 and 5 markers queued, a batch of 3 gives
    // index 3 and length 5. Markers of another buffer queued in between would break the range.
    VX_ASSERT((buffer.uPendingMarkerLength == 0 ||
               buffer.uPendingMarkerIndex + buffer.uPendingMarkerLength == uPrevLength) &&
              "io_pipelineBuffer.uPendingMarkerLength == 0 || io_pipelineBuffer.uPendingMarkerIndex + "
              "io_pipelineBuffer.uPendingMarkerLength == prevLength");
    // A buffer without markers yet starts its range at the first one just queued; otherwise the
    // start stays and only the length grows.
    if (buffer.uPendingMarkerLength == 0) buffer.uPendingMarkerIndex = uPrevLength;
    buffer.uPendingMarkerLength += in_uCount;
    return VX_Success;
  }

 private:
  VxPlayingID m_playingID;
  // The queue is the voice's own, held by reference, so this object must not be used once the
  // voice is gone.
  CVxMarkersQueue& m_queue;
  CVxSrcPhysModel* m_pHost;
};

class ServiceMarkers : public IVxPluginServiceMarkers {
 public:
  // Returns null for a null context, for a host without a context or voice, and when memory fails.
  // The object is the caller's to release with TerminateMarkerNotificationService.
  IVxMarkerNotificationService* CreateMarkerNotificationService(IVxSourcePluginContext* in_pContext) override {
    // The source plug-in host is the one implementation of a source plug-in's context.
    CVxSrcPhysModel* pHost =
        in_pContext ? static_cast<CVxSrcPhysModel*>(static_cast<IVxSourcePluginContextEx*>(in_pContext)) : nullptr;
    CVxPBI* pCtx = pHost ? pHost->GetContext() : nullptr;
    CVxVPLSrcCbxNode* pVoice = pCtx ? pCtx->GetCbx() : nullptr;
    if (!pVoice) return nullptr;
    void* p = VxAlloc(VxMemID_ProcessingPlugin, sizeof(MarkerNotificationService));
    return p ? new (p) MarkerNotificationService(pHost, pCtx, pVoice) : nullptr;
  }
  void TerminateMarkerNotificationService(IVxMarkerNotificationService* in_pService) override {
    if (!in_pService) return;
    MarkerNotificationService* p = static_cast<MarkerNotificationService*>(in_pService);
    // Mirrors the placement new of the creation: the destructor is called by hand, then the memory
    // goes back under the same memory ID it was allocated with.
    p->~MarkerNotificationService();
    VxFree(VxMemID_ProcessingPlugin, p);
  }
};

}  // namespace

// ---- 3D audio -------------------------------------------------------------------------------------

void CVxPluginService3DAudio::Mixer::TriageAndMix(VxAudioBuffer* io_pMainMix, VxAudioBuffer* io_pPassthroughMix,
                                                  VxAudioObjects* out_pSystemObjects,
                                                  const Vx3DAudioSinkCapabilities& in_caps,
                                                  const VxAudioObjects& in_objects, IVxMixerPluginContext* in_pContext) {
  // The working mixer lives for this call only. What has to last from one call to the next is in
  // the registry, which the outer Mixer holds.
  Vx3DAudioMixer mixer(m_pRegistry, io_pMainMix, io_pPassthroughMix, out_pSystemObjects, in_caps);
  mixer.TriageAndMix(in_objects, in_pContext);
}

void CVxPluginService3DAudio::Mixer::CollectGarbage() { m_pRegistry->CollectGarbage(); }

// Builds the registry first, then the Mixer that refers to it. The result is either a complete
// pair, to be released with DestroyMixer, or null with nothing left allocated.
CVxPluginService3DAudio::Mixer* CVxPluginService3DAudio::CreateMixer(VxUInt32 in_uMaxSystemObjects) {
  VxAudioObjectRegistry* pRegistry = VxNew(VxMemID_ProcessingPlugin, VxAudioObjectRegistry());
  if (!pRegistry) return nullptr;
  Mixer* pMixer = nullptr;
  if (pRegistry->Init(in_uMaxSystemObjects) == VX_Success) pMixer = VxNew(VxMemID_ProcessingPlugin, Mixer(pRegistry));
  // One test covers both failures: a registry that did not initialize and a Mixer that could not
  // be allocated each leave pMixer null, and the registry has no other owner yet.
  if (!pMixer) VxDelete(VxMemID_ProcessingPlugin, pRegistry);
  return pMixer;
}

void CVxPluginService3DAudio::DestroyMixer(Mixer* in_pMixer) {
  if (!in_pMixer) return;
  // The registry goes first because its pointer is read from the mixer. The Mixer's destructor
  // therefore runs when the registry no longer exists and must not touch it.
  VxDelete(VxMemID_ProcessingPlugin, in_pMixer->Registry());
  VxDelete(VxMemID_ProcessingPlugin, in_pMixer);
}

// ---- Runtime environment --------------------------------------------------------------------------

VxRuntimeEnvironmentMgr::VxRuntimeEnvironmentMgr() {
  // The whole structure is reset before the two cache figures are filled in. They are fixed
  // values, not measured on the machine: 64 for the line and 4194304 (4 * 1024 * 1024) for the
  // cache.
  m_info = VxProcessorSupportInfo();
  m_info.uCacheLineSize = 64;
  m_info.uCacheSize = 4194304;
}

VxRuntimeEnvironmentMgr* VxRuntimeEnvironmentMgr::Instance() {
  // Constructed on the first call; the language makes that initialization thread-safe.
  static VxRuntimeEnvironmentMgr s_instance;
  return &s_instance;
}

// ---- The singletons -------------------------------------------------------------------------------

IVxPluginServiceMixer* GetPluginServiceMixer() {
  // As in the getters below, the service is built on first use and every caller shares the one
  // instance. The pointer refers to a static object, so it must never be deleted.
  static ServiceMixer s_service;
  return &s_service;
}
IVxPluginServiceRNG* GetPluginServiceRNG() {
  static ServiceRNG s_service;
  return &s_service;
}
IVxPluginServiceAudioObjectAttenuation* GetPluginServiceAudioObjectAttenuation() {
  static ServiceAudioObjectAttenuation s_service;
  return &s_service;
}
IVxPluginServiceAudioObjectPriority* GetPluginServiceAudioObjectPriority() {
  static ServiceAudioObjectPriority s_service;
  return &s_service;
}
IVxPluginServiceHashTable* GetPluginServiceHashTable() {
  static ServiceHashTable s_service;
  return &s_service;
}
IVxPluginServiceMarkers* GetPluginServiceMarkers() {
  static ServiceMarkers s_service;
  return &s_service;
}
CVxPluginService3DAudio* GetPluginService3DAudio() {
  static CVxPluginService3DAudio s_service;
  return &s_service;
}

}  // namespace VX
