/*
 * Runs a bus's chain of effects over its audio objects. Entry 0 of m_aProcessors is the mixing
 * stage and has no processor; each later entry holds one for an effect slot. SetupEffectChain
 * takes an object through the slots and creates plug-in instances, ProcessAllFX executes them in
 * order, and CollectProcessors then removes what has ended. An out-of-place effect that is not
 * bypassed is an active producer: the slots behind it work on its output objects instead of the
 * ones it consumed. uCollectDependency links a producer to the next one, so that an object is kept
 * while a later output at the same index still plays.
 */
#include "lower/VxBusFX.h"

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/VxBus.h"
#include "bus/VxBusFXContext.h"
#include "bus/VxEffectSlots.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxFxBase.h"
#include "dsp/VxApplyGain.h"
#include "lower/VxLEngine.h"
#include "lower/VxMixConnection.h"
#include "memory/VxFXMemAlloc.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "output/VxOutputRecords.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "playback/VxBehavioralCtx.h"
#include "soundengine/VxAudioLibTimer.h"

// ---- Object ----

VXRESULT CVxBusFX::Object::Init(VxUInt64 in_key, VxChannelConfig in_config, VxUInt16 in_uMaxFrames,
                                VxUInt32 in_uInstigatorID) {
  // The buffer gets its layout and frame count but no memory, which AllocateTempAudioBuffer
  // supplies later from these two values. The state starts as VX_NoMoreData, so an object that
  // nobody feeds counts as finished.
  m_key = in_key;
  m_buffer.ClearData();
  m_buffer.channelConfig = in_config;
  m_buffer.uMaxFrames = in_uMaxFrames;
  m_buffer.eState = VX_NoMoreData;
  m_audioObject.ResetState();
  m_audioObject.arrayMetadata.Init(&VX::TempAlloc::MemAlloc::m_instanceAudioRenderCurrent);
  m_audioObject.key = in_key;
  m_audioObject.cumulativeGain = VxRamp();
  m_audioObject.instigatorID = in_uInstigatorID;
  return VX_Success;
}

// The block comes from the current frame's temporary memory, and a second call while the buffer
// has data does nothing. Six channels of 512 frames take 6 × 512 × 4 = 12288 bytes; a size of zero
// is raised to 16. The buffer starts with no valid frames, and its eState is left as it was.
VXRESULT CVxBusFX::Object::AllocateTempAudioBuffer() {
  if (m_buffer.HasData()) return VX_Success;
  const size_t uBytes = (size_t)m_buffer.NumChannels() * m_buffer.uMaxFrames * sizeof(VxReal32);
  void* p = VX::TempAlloc::Malign(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                  uBytes ? uBytes : 16, 16, "CVxBusFX::Object");
  if (!p) return VX_InsufficientMemory;
  m_buffer.AttachContiguousDeinterleavedData(p, m_buffer.uMaxFrames, 0, m_buffer.channelConfig);
  return VX_Success;
}

// Forgets the frame's data but keeps the key, the channel layout and the frame count, so that
// AllocateTempAudioBuffer can give the object a block of the same shape again. The metadata array
// is bound anew to the frame's temporary memory after its reset.
void CVxBusFX::Object::ResetState() {
  m_buffer.ClearData();
  m_buffer.eState = VX_NoMoreData;
  m_audioObject.ResetState();
  m_audioObject.arrayMetadata.Init(&VX::TempAlloc::MemAlloc::m_instanceAudioRenderCurrent);
  m_audioObject.cumulativeGain = VxRamp();
}

void CVxBusFX::Object::CopyAudioObject(const VxAudioObject& in_src) {
  // Storage left from an earlier frame belongs to a released block: dropped, never reused.
  m_audioObject.ResetState();
  m_audioObject.arrayMetadata.Init(&VX::TempAlloc::MemAlloc::m_instanceAudioRenderCurrent);
  m_audioObject.CopyContents(in_src);
}

// Moves the content and leaves the source with an empty buffer and an invalid key, so two objects
// never claim the same block or answer to the same key. This object's own metadata is reset before
// it takes over the other's.
void CVxBusFX::Object::Transfer(Object& io_other) {
  m_buffer = io_other.m_buffer;
  m_key = io_other.m_key;
  m_audioObject.ResetState();
  m_audioObject.Transfer(io_other.m_audioObject);
  m_meter.Transfer(io_other.m_meter);
  io_other.m_buffer = VxAudioBuffer();
  io_other.m_key = (VxUInt64)-1;
}

// Returns Length() when no object has the key, so a caller has to compare the result with the
// length before using it as an index.
VxUInt32 CVxBusFX::ArrayObjects::FindEx(VxUInt64 in_key) const {
  for (VxUInt32 i = 0; i < Length(); ++i)
    if (Data()[i].Key() == in_key) return i;
  return Length();
}

// ---- CVxBusFX ----

CVxBusFX::CVxBusFX() {}

// The processors go first, while the input objects their instances were set up on still exist.
CVxBusFX::~CVxBusFX() {
  DeleteProcessors();
  m_aProfilingTables.Term();
  m_inputObjects.Term();
}

void CVxBusFX::DeleteProcessors() {
  TermAudioObjectProfiling();
  for (VxUInt32 i = 0; i < m_aProcessors.Length(); ++i) {
    if (Processor* p = m_aProcessors[i].pProcessor) VxDelete(VxMemID_Processing, p);
    m_aProcessors[i].pProcessor = nullptr;
  }
  m_aProcessors.Term();
}

// Lays out the entries without creating any plug-in; SetupEffectChain does that per object. With
// two effect slots the array holds three entries: the mixing stage with key 255, then one
// processor for each slot, in slot order.
VXRESULT CVxBusFX::SetupProcessors() {
  DeleteProcessors();
  const VxEffectSlots* pSlots = m_busCtx.GetFXSlots();
  const VxUInt32 n = pSlots ? pSlots->Length() : 0;
  // Room for every entry is reserved up front, which is why the results of AddLast below are used
  // without a check.
  if (m_aProcessors.Reserve(n + 1) != VX_Success) {
    m_aProcessors.Term();
    return VX_InsufficientMemory;
  }
  ProcessorSlot* pMix = m_aProcessors.AddLast();
  pMix->key.uFxSlot = 255;
  pMix->key.bMixingStage = true;
  pMix->uCollectDependency = 0;
  for (VxUInt32 i = 0; i < n; ++i) {
    ProcessorSlot* pSlot = m_aProcessors.AddLast();
    pSlot->key.uFxSlot = pSlots->At(i)->Slot();
    // An entry that names its own index has no dependent. CanCollectProcessorObject follows a link
    // only when it points to a higher index, so this value ends the walk.
    pSlot->uCollectDependency = m_aProcessors.Length() - 1;
    pSlot->pProcessor = VxNew(VxMemID_Processing, Processor());
    if (!pSlot->pProcessor) return VX_InsufficientMemory;
  }
  return VX_Success;
}

// Returns null when the array cannot grow. The lock covers the growth of the array and the
// object's Init, and is released before any plug-in is created for the object.
CVxBusFX::Object* CVxBusFX::CreateInputObject(VxUInt64 in_key, VxChannelConfig in_config) {
  CVxLEngine::m_ParallelProcessingLock.Lock();
  Object* pObj = m_inputObjects.AddLast();
  if (pObj) {
    const CVxBehavioralCtx* pCtx = GetContext();
    pObj->Init(in_key, in_config, (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF),
               pCtx ? pCtx->GetPipelineID() : 0);
  }
  CVxLEngine::m_ParallelProcessingLock.Unlock();
  // The new object gets its instances along the chain (once the chain is built).
  if (pObj && IsEffectChainBuilt() && m_aProcessors.Length() > 1) SetupEffectChain(0, 1, IsObjectsBus(), pObj);
  return pObj;
}

// An input object can go once its own state is VX_NoMoreData and, if a producer depends on it,
// that producer's output at the same index has ended too. A dependency of 0 is the mixing stage's
// own index and means there is none.
bool CVxBusFX::CanCollectBusObject(VxUInt32 in_uIndex) const {
  const VxUInt32 d = m_aProcessors.Length() ? m_aProcessors[0].uCollectDependency : 0;
  if (d == 0) return m_inputObjects.Data()[in_uIndex].Buffer().eState == VX_NoMoreData;
  return m_inputObjects.Data()[in_uIndex].Buffer().eState == VX_NoMoreData && CanCollectProcessorObject(d, in_uIndex);
}

// The value works as a count, so only a change between zero and non-zero matters: going from 0 to
// 1 raises the flag, going from 1 to 2 does not.
void CVxBusFX::SetFxBypassAll(VxInt16 in_iValue) {
  if ((m_iBypassAll == 0) != (in_iValue == 0)) m_uFlags |= Flag_BypassChanged;
  m_iBypassAll = in_iValue;
}

// ---- The plug-ins' view of the bus ----

void CVxBusFX::GetOutputObjects(VxUInt32 in_uFxSlot, VxAudioObjects& io_objects) {
  // Serves both as a query and as a fetch. With five outputs, a count of 0 or 8 on entry becomes
  // 5, while 3 stays 3 and yields the first three. A caller that passes arrays with a count of 0
  // gets every output written, so the arrays must have room for them all. A slot that is not an
  // object processor reports none.
  Processor* p = nullptr;
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i)
    if (m_aProcessors[i].key.uFxSlot == in_uFxSlot) p = m_aProcessors[i].pProcessor;
  if (!p || !p->IsObjectProcessor()) {
    io_objects.uNumObjects = 0;
    return;
  }
  ArrayObjects& outs = p->GetOutputObjects();
  if (io_objects.uNumObjects == 0 || io_objects.uNumObjects > outs.Length()) io_objects.uNumObjects = outs.Length();
  if (io_objects.ppObjectBuffers)
    for (VxUInt32 i = 0; i < io_objects.uNumObjects; ++i) io_objects.ppObjectBuffers[i] = &outs[i].Buffer();
  if (io_objects.ppObjects)
    for (VxUInt32 i = 0; i < io_objects.uNumObjects; ++i) io_objects.ppObjects[i] = &outs[i].AudioObject();
}

namespace {

void PostFxError(VX::Monitor::ErrorCode in_eCode, VxUInt32 in_uFxID, VxUniqueID in_busID) {
  VxMonitor::Monitor_PostCodeWithParam(in_eCode, VX::Monitor::ErrorLevel_Error, in_uFxID, 0, VX_INVALID_GAME_OBJECT,
                                       in_busID, true);
}

// An object's pending gain folded into its samples (all channels); the gain becomes unity.
void FoldGain(CVxBusFX::Object& io_obj) {
  // A constant gain and a ramp take different kernels, and a ramp runs from fPrev to fNext across
  // the valid frames. An object without data has nothing to scale, yet its gain is still set to
  // unity.
  const VxRamp g = io_obj.CumulativeGain();
  if (g.fPrev == 1.0f && g.fNext == 1.0f) return;
  VxAudioBuffer& b = io_obj.Buffer();
  if (b.HasData())
    for (VxUInt32 c = 0; c < b.NumChannels(); ++c) {
      if (g.fPrev == g.fNext)
        VX::DSP::ApplyGain(b.GetChannel(c), g.fPrev, b.uValidFrames);
      else
        VX::DSP::ApplyGainRamp(b.GetChannel(c), g.fPrev, g.fNext, b.uValidFrames);
    }
  io_obj.SetCumulativeGain(VxRamp());
}

}  // namespace

// ---- Processor ----

namespace {
// The instance's clone of the definition's parameters, subscribed under the bus instance's
// game-parameter key (its behavioural context's when it has one, else its game object's) and
// named after the bus and its pipeline in the profiler's records. Null when memory fails.
VX::IVxPluginParam* SubscribeInstance(PluginRTPCSub& io_sub, CVxFxBase* in_pFx, CVxBusFX& io_bus) {
  CVxBehavioralCtx* pCtx = io_bus.GetContext();
  VX::IVxPluginParam* pParams = nullptr;
  if (pCtx) {
    pParams = io_sub.Clone(in_pFx, pCtx);
  } else {
    pParams = io_sub.Clone(in_pFx, VxRTPCKey(io_bus.GetBusContext().GameObject()), true);
  }
  io_sub.UpdateContextID((VxUInt32)io_bus.BusID(), pCtx ? pCtx->GetPipelineID() : 0);
  return pParams;
}
}  // namespace

// The output gets a key of its own rather than its input's. Effects further down the chain record
// this key as their objectKey and find the object by it. Returns null when the array cannot grow.
CVxBusFX::Object* CVxBusFX::Processor::AddObject(VxChannelConfig in_config, VxUInt32 in_uInstigatorID) {
  Object* p = m_aFxObject.AddLast();
  if (!p) return nullptr;
  p->Init(VxConnectedObject::GenerateObjectKey(), in_config, (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF),
          in_uInstigatorID);
  return p;
}

// Prepares this slot for one object and reports in out_pOutput what the next slot should consume.
// An empty slot, or an effect without parameters, succeeds and passes the input through. Once
// m_bFailed is set each call fails at once, so a broken effect is not tried again for every new
// object until ResetFailed is called.
VXRESULT CVxBusFX::Processor::SetEffect(Object* in_pInput, Object*& out_pOutput, bool in_bObjectConfig,
                                        VxUInt32 in_uFxSlot, CVxBusFX& io_bus, bool in_bOutOfPlaceAllowed) {
  if (m_bFailed) return VX_Fail;
  // A single instance of an object processor serves all objects, so later ones create nothing. In
  // place, the object itself goes on down the chain. Out of place there is no output that belongs
  // to this input, and the null stops the caller's walk.
  if (m_bObjectProcessor) {
    out_pOutput = m_bIsInPlace ? in_pInput : nullptr;
    return VX_Success;
  }
  out_pOutput = in_pInput;
  m_bMultiObjects = in_bObjectConfig;
  bool bBypass = false;
  CVxFxBase* pFx = io_bus.GetBusEffect(in_uFxSlot, bBypass);
  if (!pFx) return VX_Success;
  m_uFxID = pFx->GetFXID();
  m_iBypass = bBypass ? 1 : 0;
  if (!pFx->GetFXParam()) {
    pFx->Release();
    return VX_Success;  // no parameters: the slot is skipped
  }

  const VxUniqueID busID = io_bus.BusID();
  FX* pInst = VxNew(VxMemID_Processing, FX());
  // The instance joins the array before it is complete, so that every later failure can leave
  // through the one DropEffect at the end, which copes with a missing plug-in or context.
  if (!pInst || !m_aFX.AddLast(pInst)) {
    if (pInst) VxDelete(VxMemID_Processing, pInst);
    pFx->Release();
    PostFxError(VX::Monitor::ErrorCode_PluginAllocationFailed, m_uFxID, busID);
    m_bFailed = true;
    return VX_InsufficientMemory;
  }
  VXRESULT eRes = VX_Fail;
  VxPluginInfo info;
  // Execute and Collect use this key to tell which input object the instance belongs to.
  pInst->objectKey = in_pInput ? in_pInput->Key() : 0;
  VX::IVxPluginParam* pParams = SubscribeInstance(*pInst, pFx, io_bus);
  pInst->pContext = VxNew(VxMemID_Processing, CVxBusFXContext(&io_bus, in_uFxSlot, io_bus.GetBusContext(), m_uFxID));
  // Media missing now leave the plug-in to refuse in its Init or to run without them.
  if (pInst->pContext) pInst->pContext->FetchMedia(pFx, false);
  pFx->Release();  // the subscription holds its own reference
  VX::IVxPlugin* pPlugin = nullptr;
  if (!pParams || !pInst->pContext || CVxEffectsMgr::Alloc(m_uFxID, pPlugin, info) != VX_Success || !pPlugin) {
    PostFxError(VX::Monitor::ErrorCode_PluginAllocationFailed, m_uFxID, busID);
  } else {
    pInst->pPlugin = pPlugin;
    // The plug-in's description is checked before Init is called, and the first check that fails
    // decides which error is posted.
    const VxUInt32 uCode = CVxEffectsMgr::ValidatePluginInfo(m_uFxID, VxPluginTypeEffect, info);
    if (uCode != 0) {
      PostFxError((VX::Monitor::ErrorCode)uCode, m_uFxID, busID);
    } else if (info.bDeviceOnly) {
      PostFxError(VX::Monitor::ErrorCode_PluginExecutionInvalid, m_uFxID, busID);
    } else if (in_bObjectConfig && !info.bAcceptsObjectConfig) {
      PostFxError(VX::Monitor::ErrorCode_PluginCannotRunOnObjectConfig, m_uFxID, busID);
    } else if (!info.bIsInPlace && !in_bOutOfPlaceAllowed) {
      // This result is a signal and not an error: nothing is posted and m_bFailed stays clear.
      // SetInsertFx answers it by rebuilding the chain from this slot, where out-of-place effects
      // are allowed.
      eRes = VX_NotCompatible;
    } else {
      VxAudioFormat inFormat;
      const VxChannelConfig inCfg = in_pInput ? in_pInput->GetChannelConfig() : io_bus.GetMixConfig();
      // Samples are 32-bit floats in separate channels, and the block size counts one sample of
      // every channel: 4 × 2 = 8 bytes for stereo.
      inFormat.SetAll(VxAudioLibSettings::g_pipelineCoreFrequency, inCfg, 32, 4 * inCfg.uNumChannels, VX_FLOAT,
                      VX_NONINTERLEAVED);
      if (info.bProcessesObjects) {
        m_bObjectProcessor = true;
        m_bUsesGain = info.bAppliesObjectGain;
        if (in_bObjectConfig) {
          VxChannelConfig objects;
          objects.eConfigType = VX_ChannelConfigType_Objects;
          inFormat.channelConfig = objects;
          m_bMultiObjects = true;
        }
      }
      m_bIsInPlace = info.bIsInPlace;
      // Init gets a copy of the format and may change it. The difference from inFormat is examined
      // afterwards: it is an error for an in-place effect, and an out-of-place one gets its output
      // object from it.
      VxAudioFormat outFormat = inFormat;
      VXRESULT eInit = VX_Fail;
      if (info.bIsInPlace) {
        eInit = info.bProcessesObjects
                    ? static_cast<VX::IVxInPlaceObjectEffect*>(pPlugin)->Init(VxFXMemAlloc::GetLower(), pInst->pContext,
                                                                               pParams, outFormat)
                    : static_cast<VX::IVxInPlaceEffect*>(pPlugin)->Init(VxFXMemAlloc::GetLower(), pInst->pContext,
                                                                         pParams, outFormat);
      } else {
        eInit = info.bProcessesObjects
                    ? static_cast<VX::IVxOutOfPlaceObjectEffect*>(pPlugin)->Init(VxFXMemAlloc::GetLower(), pInst->pContext,
                                                                                  pParams, outFormat)
                    : static_cast<VX::IVxOutOfPlaceEffect*>(pPlugin)->Init(VxFXMemAlloc::GetLower(), pInst->pContext,
                                                                            pParams, outFormat);
      }
      if (eInit != VX_Success) {
        PostFxError(eInit == VX_UnsupportedChannelConfig ? VX::Monitor::ErrorCode_PluginUnsupportedChannelConfiguration
                    : eInit == VX_PluginMediaNotAvailable ? VX::Monitor::ErrorCode_PluginMediaUnavailable
                                                          : VX::Monitor::ErrorCode_PluginInitialisationFailed,
                    m_uFxID, busID);
      } else if (info.bIsInPlace && outFormat.channelConfig != inFormat.channelConfig) {
        VX_ASSERT(!"In-place effects cannot change format.");
        PostFxError(VX::Monitor::ErrorCode_PluginExecutionInvalid, m_uFxID, busID);
      } else {
        eRes = VX_Success;
        // An ordinary out-of-place effect has one output per instance, added in step with the
        // instance, so m_aFX[k] and m_aFxObject[k] belong together. Execute and Collect rely on
        // this pairing.
        if (!m_bObjectProcessor) {
          if (!m_bIsInPlace) {
            out_pOutput = AddObject(outFormat.channelConfig, in_pInput ? in_pInput->InstigatorID() : 0);
            if (!out_pOutput) eRes = VX_InsufficientMemory;
          }
        } else if (outFormat.channelConfig.eConfigType != VX_ChannelConfigType_Objects && m_aFxObject.IsEmpty()) {
          // The object processor settled on a plain channel layout, which means that it mixes its
          // inputs into one output. That output is created here, and the slots behind no longer
          // run on an object configuration.
          m_bMultiObjects = false;
          if (!m_bIsInPlace) {
            const CVxBehavioralCtx* pCtx = io_bus.GetContext();
            out_pOutput = AddObject(outFormat.channelConfig, pCtx ? pCtx->GetPipelineID() : 0);
            if (!out_pOutput) eRes = VX_InsufficientMemory;
          }
        } else if (!m_bIsInPlace) {
          // Output objects of this kind are added through CreateOutputObjects, which also sets up
          // the rest of the chain for them.
          out_pOutput = nullptr;
        }
        if (eRes == VX_Success) eRes = pPlugin->Reset();
      }
    }
  }
  // The instance in question is the last one added. The object continues as if the slot were
  // empty, and the failure is remembered unless it was the VX_NotCompatible signal.
  if (eRes != VX_Success) {
    DropEffect(m_aFX.Length() - 1);
    if (eRes != VX_NotCompatible) m_bFailed = true;
    out_pOutput = in_pInput;
  }
  return eRes;
}

// The order of release matters: the plug-in ends first, then its parameters, then the context it
// was given at Init. EraseSwap fills the gap with another element, so loops that drop several
// instances run from the back. Output objects are not touched here; Collect erases the matching
// one itself.
void CVxBusFX::Processor::DropEffect(VxUInt32 in_uIndex) {
  VX_ASSERT(m_aFX.Length() > in_uIndex);
  if (in_uIndex >= m_aFX.Length()) return;
  if (FX* p = m_aFX[in_uIndex]) {
    if (p->pPlugin) p->pPlugin->Term(VxFXMemAlloc::GetLower());
    p->Term();  // the parameters after the plug-in that reads them
    if (p->pContext) VxDelete(VxMemID_Processing, p->pContext);
    VxDelete(VxMemID_Processing, p);
  }
  m_aFX.EraseSwap(in_uIndex);
  m_bObjectProcessor = false;
}

// Puts the processor back into its unused form. It counts as in-place again and so is no active
// producer, which is why callers read that status before they call this. The bypass values and
// m_bFailed are kept, so a failed effect stays skipped.
void CVxBusFX::Processor::Drop() {
  for (VxUInt32 i = m_aFX.Length(); i-- > 0;) DropEffect(i);
  m_aFxObject.Term();
  m_aFX.Term();
  m_uFxID = 0xFFFFFFFFu;
  m_bObjectProcessor = m_bMultiObjects = m_bUsesGain = false;
  m_bIsInPlace = true;
}

// Only out-of-place effects have output objects to clear.
void CVxBusFX::Processor::ResetState() {
  if (m_bIsInPlace) return;
  for (VxUInt32 i = 0; i < m_aFxObject.Length(); ++i) m_aFxObject[i].ResetState();
}

// Reads the slot's own flag again and overwrites the count with 0 or 1, so increments added
// through UpdateBypass are lost. GetBusEffect hands over a reference, which is released at once
// because only the flag is wanted.
bool CVxBusFX::Processor::RefreshBypassFx(VxUInt32 in_uFxSlot, CVxBusFX& io_bus) {
  const bool bWas = m_iBypass != 0;
  bool bBypass = false;
  if (CVxFxBase* pFx = io_bus.GetBusEffect(in_uFxSlot, bBypass)) pFx->Release();
  m_iBypass = bBypass ? 1 : 0;
  if (bBypass) ResetState();
  return bWas != bBypass;
}

// Runs the effect on the objects io_pObjects points to. After an out-of-place effect the pointer
// leads to this processor's outputs, which the next slot then consumes. When the slot is empty or
// bypassed, or when memory runs out, the pointer stays as it was and the audio passes by
// unprocessed.
void CVxBusFX::Processor::Execute(ArrayObjects*& io_pObjects, VxUInt32 in_uFxSlot, CVxBusFX& io_bus) {
  (void)in_uFxSlot;
  if (m_aFX.IsEmpty()) return;
  if (m_iBypass != 0 || io_bus.m_iBypassAll != 0) {
    // Each plug-in starts its bypass from a clean state, once.
    if (m_iPrevBypass == 0 && io_bus.m_iPrevBypassAll == 0)
      for (VxUInt32 k = 0; k < m_aFX.Length(); ++k) m_aFX[k]->pPlugin->Reset();
    m_iPrevBypass = m_iBypass;
    return;
  }
  ArrayObjects& objects = *io_pObjects;
  // Most plug-ins see samples only, so a pending gain has to be applied before they run. One that
  // announced bAppliesObjectGain gets the gain untouched and applies it itself.
  if (!m_bUsesGain)
    for (VxUInt32 i = 0; i < objects.Length(); ++i) FoldGain(objects[i]);
  VX::Instrument::Scope scope(0, "VX Effect Plug-in");
  if (m_bObjectProcessor) {
    VX_ASSERT(m_aFX.Length() == 1);
    VxUInt32 n = objects.Length();
    // The pointer arrays come from the frame's temporary memory and are not freed here. With no
    // objects both stay null, and the plug-in still runs with a count of 0, which lets it go on
    // producing after its inputs have ended.
    VxAudioBuffer** ppIn = n ? VX::TempAlloc::MalignTyped<VxAudioBuffer*>(VX::TempAlloc::Type_AudioRender,
                                                                         VX::TempAlloc::Lifetime_Current, n, 16,
                                                                         "Object processor inputs")
                             : nullptr;
    VxAudioObject** ppInObjs = n ? VX::TempAlloc::MalignTyped<VxAudioObject*>(VX::TempAlloc::Type_AudioRender,
                                                                             VX::TempAlloc::Lifetime_Current, n, 16,
                                                                             "Object processor input objects")
                                 : nullptr;
    if (n && (!ppIn || !ppInObjs)) return;
    for (VxUInt32 i = 0; i < n; ++i) {
      ppIn[i] = &objects[i].Buffer();
      ppInObjs[i] = &objects[i].AudioObject();
    }
    VxAudioObjects ins;
    ins.uNumObjects = n;
    ins.ppObjectBuffers = ppIn;
    ins.ppObjects = ppInObjs;
    if (m_bIsInPlace) {
      static_cast<VX::IVxInPlaceObjectEffect*>(m_aFX[0]->pPlugin)->Execute(ins);
    } else {
      const VxUInt32 m = m_aFxObject.Length();
      VxAudioBuffer** ppOut = m ? VX::TempAlloc::MalignTyped<VxAudioBuffer*>(VX::TempAlloc::Type_AudioRender,
                                                                            VX::TempAlloc::Lifetime_Current, m, 16,
                                                                            "Object processor outputs")
                                : nullptr;
      VxAudioObject** ppOutObjs = m ? VX::TempAlloc::MalignTyped<VxAudioObject*>(VX::TempAlloc::Type_AudioRender,
                                                                                VX::TempAlloc::Lifetime_Current, m,
                                                                                16, "Object processor output objects")
                                    : nullptr;
      if (m && (!ppOut || !ppOutObjs)) return;
      for (VxUInt32 i = 0; i < m; ++i) {
        // Outputs lose their memory between frames through ResetState, so each gets a block before
        // the plug-in may write to it.
        if (m_aFxObject[i].AllocateTempAudioBuffer() != VX_Success) return;
        ppOut[i] = &m_aFxObject[i].Buffer();
        ppOutObjs[i] = &m_aFxObject[i].AudioObject();
      }
      VxAudioObjects outs;
      outs.uNumObjects = m;
      outs.ppObjectBuffers = ppOut;
      outs.ppObjects = ppOutObjs;
      static_cast<VX::IVxOutOfPlaceObjectEffect*>(m_aFX[0]->pPlugin)->Execute(ins, outs);
      io_pObjects = &m_aFxObject;
    }
  } else if (m_bIsInPlace) {
    VX_ASSERT(m_aFX.Length() == objects.Length());
    // Instance k runs on object k without a comparison of keys, so both arrays must keep the same
    // order. The smaller length is a guard for builds in which the assertion above does nothing.
    const VxUInt32 n = m_aFX.Length() < objects.Length() ? m_aFX.Length() : objects.Length();
    for (VxUInt32 k = 0; k < n; ++k) static_cast<VX::IVxInPlaceEffect*>(m_aFX[k]->pPlugin)->Execute(&objects[k].Buffer());
  } else {
    VX_ASSERT(m_aFxObject.Length() == m_aFX.Length());
    for (VxUInt32 k = 0; k < m_aFX.Length() && k < m_aFxObject.Length(); ++k) {
      if (m_aFxObject[k].AllocateTempAudioBuffer() != VX_Success) return;
      // Once the input has gone, the instance is skipped: its output keeps the state it had and
      // receives no new samples or metadata.
      if (k < objects.Length() && objects[k].Key() == m_aFX[k]->objectKey) {
        static_cast<VX::IVxOutOfPlaceEffect*>(m_aFX[k]->pPlugin)->Execute(&objects[k].Buffer(), 0, &m_aFxObject[k].Buffer());
        // The output carries its input's metadata (the key stays the output's own).
        m_aFxObject[k].CopyAudioObject(objects[k].AudioObject());
      }
    }
    io_pObjects = &m_aFxObject;
  }
  m_iPrevBypass = m_iBypass;
}

// Drops instances whose input has gone and outputs that have ended, and returns the objects the
// next slot has to be checked against. It asks for the producer status first because Drop would
// erase it; an emptied producer must still return its own, now empty, array so that the slots
// behind it drop their instances as well.
CVxBusFX::ArrayObjects* CVxBusFX::Processor::Collect(CVxBusFX& io_bus, VxUInt32 in_uIndex, ArrayObjects* in_pObjects,
                                                     bool& out_bDroppedAll) {
  out_bDroppedAll = false;
  const bool bWasProducer = io_bus.IsProcessorActiveProducer(in_uIndex);
  bool bRemoved = false;
  if (m_bObjectProcessor) {
    // While the effect runs, its outputs are removed one by one as they end, and the processor
    // goes when neither inputs nor outputs are left. While it is bypassed, it goes as soon as the
    // inputs are gone.
    if (m_iBypass == 0 && io_bus.m_iBypassAll <= 0) {
      for (VxUInt32 j = m_aFxObject.Length(); j-- > 0;)
        if (io_bus.CanCollectProcessorObject(in_uIndex, j)) m_aFxObject.EraseSwap(j);
      if (in_pObjects->IsEmpty() && m_aFxObject.IsEmpty()) Drop();
    } else if (in_pObjects->IsEmpty()) {
      Drop();
    }
  } else if (m_bIsInPlace) {
    // An in-place instance holds no output of its own, so the loss of its input is enough to drop
    // it.
    for (VxUInt32 k = m_aFX.Length(); k-- > 0;)
      if (!in_pObjects->Exists(m_aFX[k]->objectKey)) {
        DropEffect(k);
        bRemoved = true;
      }
  } else {
    for (VxUInt32 j = m_aFxObject.Length(); j-- > 0;) {
      // Both ends must be finished: the input has been removed, and neither this output nor a
      // dependent one further down still plays. The instance and its output are erased at the same
      // index so that the two arrays stay paired.
      if (j < m_aFX.Length() && io_bus.CanCollectProcessorObject(in_uIndex, j) && !in_pObjects->Exists(m_aFX[j]->objectKey)) {
        DropEffect(j);
        m_aFxObject.EraseSwap(j);
        bRemoved = true;
      }
    }
  }
  if (bRemoved && m_aFX.IsEmpty()) {
    // Read before Drop, which sets m_bIsInPlace to true. Only an out-of-place effect reports this,
    // since only such effects are the target of a collect dependency.
    out_bDroppedAll = !m_bIsInPlace;
    Drop();
  }
  return bWasProducer ? &m_aFxObject : in_pObjects;
}

// ---- The chain ----

CVxFxBase* CVxBusFX::GetBusEffect(VxUInt32 in_uFxSlot, bool& out_bBypass) const {
  // A slot's effect comes with a reference that the caller has to release, as SetEffect and
  // RefreshBypassFx do. The bypass flag is valid even when the result is null, and is false when
  // there is no slot.
  out_bBypass = false;
  if (!m_busCtx.HasBus()) return nullptr;
  // The effect in force for the bus instance's game object (its override, the global one or the bus's).
  const VxEffectSlots* p = m_busCtx.GetFXSlots();
  const VxEffectSlot* pSlot = p ? p->Get((VxUInt8)in_uFxSlot) : nullptr;
  if (!pSlot) return nullptr;
  out_bBypass = pSlot->bBypass;
  return pSlot->ToFXPtr();
}

// True when the slots behind in_uIndex work on this processor's outputs: the effect is out of
// place and neither it nor the whole bus is bypassed. The mixing stage never counts.
bool CVxBusFX::IsProcessorActiveProducer(VxUInt32 in_uIndex) const {
  VX_ASSERT(in_uIndex < m_aProcessors.Length());
  if (in_uIndex == 0 || in_uIndex >= m_aProcessors.Length() || m_iBypassAll != 0) return false;
  const Processor* p = m_aProcessors[in_uIndex].pProcessor;
  return p && !p->IsInPlaceFx() && p->Bypass() == 0;
}

// Follows the links to the last dependent producer and looks at the object of the same index
// there. If entry 1 depends on 3, and 3 on itself, object 2 of entry 1 can go when output 2 of
// entry 3 has ended or does not exist. Each step goes to a higher index, so the walk ends.
bool CVxBusFX::CanCollectProcessorObject(VxUInt32 in_uProcessor, VxUInt32 in_uObject) const {
  VX_ASSERT(in_uProcessor > 0 && in_uProcessor < m_aProcessors.Length());
  const VxUInt32 d = m_aProcessors[in_uProcessor].uCollectDependency;
  if (in_uProcessor < d) return CanCollectProcessorObject(d, in_uObject);
  ArrayObjects& outs = m_aProcessors[in_uProcessor].pProcessor->GetOutputObjects();
  return in_uObject >= outs.Length() || outs[in_uObject].Buffer().eState == VX_NoMoreData;
}

// Takes one object through the slots from in_uStart on. Each active producer replaces the object
// with its output and becomes the new producer, while other slots leave it as it is. A bypassed
// out-of-place effect still gets its instance, so lifting the bypass does not have to create one.
// The walk stops at a null output.
void CVxBusFX::SetupEffectChain(VxUInt32 in_uProducer, VxUInt32 in_uStart, bool in_bObjectConfig, Object* in_pObject) {
  VX_ASSERT(in_uStart > 0);
  Object* pCurrent = in_pObject;
  VxUInt32 uProd = in_uProducer;
  bool bCfg = in_bObjectConfig;
  for (VxUInt32 i = in_uStart; pCurrent && i < m_aProcessors.Length(); ++i) {
    Processor* p = m_aProcessors[i].pProcessor;
    // Asked before SetEffect, which may change it. An unused processor counts as in-place, so a
    // first failure takes the simple path below and just skips the slot.
    const bool bWasInPlace = p->IsInPlaceFx();
    Object* pOut = nullptr;
    const VXRESULT r = p->SetEffect(pCurrent, pOut, bCfg, m_aProcessors[i].key.uFxSlot, *this, true);
    if (r == VX_Success) {
      if (IsProcessorActiveProducer(i)) {
        // An object processor's outputs do not correspond to its inputs by index, so no input may
        // be kept alive on their account.
        if (!p->IsObjectProcessor()) SetCollectDependency(uProd, i);
        pCurrent = pOut;
        uProd = i;
        bCfg = p->OutputAllowsMultipleObjects();
      }
    } else if (bWasInPlace) {
      p->Drop();  // skipped for every object
    } else {
      // An out-of-place effect serving other objects failed for this one: the chain behind it
      // is rebuilt without it.
      p->Drop();
      ClearCollectDependency(i);
      RebuildFxFromIndex(i + 1, uProd);
      return;
    }
  }
}

// Sets up the slots from in_uStart on anew for every object that in_uProducer supplies, with 0
// standing for the bus's input objects. The producer's link is cleared even when no slot follows,
// and SetupEffectChain sets it again if another producer turns up. ResetFailed gives effects that
// failed earlier a new chance.
void CVxBusFX::RebuildFxFromIndex(VxUInt32 in_uStart, VxUInt32 in_uProducer) {
  ClearCollectDependency(in_uProducer);
  if (in_uStart == 0 || in_uStart >= m_aProcessors.Length()) return;
  ArrayObjects* pObjects = &m_inputObjects;
  bool bCfg = IsObjectsBus();
  if (in_uProducer > 0) {
    pObjects = &m_aProcessors[in_uProducer].pProcessor->GetOutputObjects();
    bCfg = m_aProcessors[in_uProducer].pProcessor->OutputAllowsMultipleObjects();
  }
  for (VxUInt32 i = in_uStart; i < m_aProcessors.Length(); ++i) {
    ClearCollectDependency(i);
    m_aProcessors[i].pProcessor->Drop();
    m_aProcessors[i].pProcessor->ResetFailed();
  }
  for (VxUInt32 k = 0; k < pObjects->Length(); ++k) SetupEffectChain(in_uProducer, in_uStart, bCfg, &(*pObjects)[k]);
}

void CVxBusFX::DropFxFromIndex(VxUInt32 in_uStart) {
  VX_ASSERT(in_uStart > 0);
  VxUInt32 uProd = 0;
  for (VxUInt32 i = 1; i < in_uStart && i < m_aProcessors.Length(); ++i)
    if (IsProcessorActiveProducer(i)) uProd = i;
  for (VxUInt32 i = in_uStart; i < m_aProcessors.Length(); ++i) {
    // Noted before Drop, after which the processor would no longer count as a producer and its own
    // link would not be cleared in the next round.
    const bool bProducer = IsProcessorActiveProducer(i);
    ClearCollectDependency(uProd);
    m_aProcessors[i].pProcessor->Drop();
    if (bProducer) uProd = i;
  }
}

void CVxBusFX::DropFx() {
  if (m_aProcessors.Length() > 1) DropFxFromIndex(1);
  m_uFlags &= (VxUInt8)~(Flag_ChainBuilt | Flag_BypassChanged);
}

// Replaces the effect of a single slot and leaves those behind it running, which works because an
// in-place effect hands on the same objects. ResetFailed is needed, or SetEffect would refuse
// because of the previous effect's failure. The first object that fails ends the attempt and
// empties the slot.
VXRESULT CVxBusFX::TrySetInPlaceInsertFx(VxUInt32 in_uIndex, ArrayObjects& io_objects, bool in_bObjectConfig) {
  VX_ASSERT(in_uIndex < m_aProcessors.Length() && m_aProcessors[in_uIndex].pProcessor->IsInPlaceFx());
  Processor* p = m_aProcessors[in_uIndex].pProcessor;
  p->Drop();
  p->ResetFailed();
  VXRESULT r = VX_Success;
  for (VxUInt32 k = 0; k < io_objects.Length() && r == VX_Success; ++k) {
    Object* pOut = nullptr;
    r = p->SetEffect(&io_objects[k], pOut, in_bObjectConfig, m_aProcessors[in_uIndex].key.uFxSlot, *this, false);
  }
  if (r != VX_Success) p->Drop();
  return r;
}

void CVxBusFX::SetInsertFx(VxUInt32 in_uFxSlot) {
  CVxLEngine::m_ParallelProcessingLock.Lock();
  VxUInt32 uIndex = 0;
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i)
    if (m_aProcessors[i].key.uFxSlot == in_uFxSlot) uIndex = i;
  // Index 0 is the mixing stage, so it can stand for a slot that was not found.
  if (uIndex == 0) {
    // A slot that appeared after the node was laid out: the chain is laid out anew.
    CVxLEngine::m_ParallelProcessingLock.Unlock();
    DropFx();
    if (SetupProcessors() == VX_Success) SetAllInsertFx();
    return;
  }
  // The objects this slot consumes: those of the last active producer before it.
  VxUInt32 uProd = 0;
  for (VxUInt32 i = 1; i < uIndex; ++i)
    if (IsProcessorActiveProducer(i)) uProd = i;
  ArrayObjects& objects = uProd ? m_aProcessors[uProd].pProcessor->GetOutputObjects() : m_inputObjects;
  const bool bCfg = uProd ? m_aProcessors[uProd].pProcessor->OutputAllowsMultipleObjects() : IsObjectsBus();
  // If the old effect was out of place, the slots behind may be using its outputs, so they are
  // rebuilt without trying. The test also comes first because TrySetInPlaceInsertFx requires a
  // slot that is in place. Other failures leave just this slot empty.
  if (!m_aProcessors[uIndex].pProcessor->IsInPlaceFx() ||
      TrySetInPlaceInsertFx(uIndex, objects, bCfg) == VX_NotCompatible)
    RebuildFxFromIndex(uIndex, uProd);
  FinishChainUpdate();
  CVxLEngine::m_ParallelProcessingLock.Unlock();
}

void CVxBusFX::SetInsertFxUpdate() {
  CVxLEngine::m_ParallelProcessingLock.Lock();
  UpdateBypassFx();
  if (!IsEffectChainBuilt()) {
    RebuildFxFromIndex(1, 0);
  } else {
    // A bypass that changed on an out-of-place effect changes who produces: the effect keeps its
    // instances, its producer's collect dependency follows, and the slots behind it are rebuilt
    // on the objects they now consume.
    VxUInt32 uProd = 0;
    // Only the change between zero and non-zero counts, as a bypass count that goes from 1 to 2
    // alters no producer.
    const bool bAllChanged = (m_iBypassAll == 0) != (m_iPrevBypassAll == 0);
    for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i) {
      Processor* p = m_aProcessors[i].pProcessor;
      if (!p->IsInPlaceFx() && (bAllChanged || p->BypassChanged())) {
        if (IsProcessorActiveProducer(i)) {
          if (!p->IsObjectProcessor()) SetCollectDependency(uProd, i);
          uProd = i;
        } else {
          if (GetCollectDependency(uProd) == i) ClearCollectDependency(uProd);
          ClearCollectDependency(i);
        }
        RebuildFxFromIndex(i + 1, uProd);
        // The first changed slot is enough, as the rebuild has already set up everything behind it
        // with the current bypass values.
        break;
      }
      if (IsProcessorActiveProducer(i)) uProd = i;
    }
  }
  FinishChainUpdate();
  CVxLEngine::m_ParallelProcessingLock.Unlock();
}

// Adds to the slot's count, so several sources can bypass one effect and it runs again when the
// sum is back at zero.
void CVxBusFX::UpdateBypass(VxUInt32 in_uFxSlot, VxInt16 in_iDelta) {
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i)
    if (m_aProcessors[i].key.uFxSlot == in_uFxSlot) {
      SetFxBypass(in_uFxSlot, (VxInt16)(m_aProcessors[i].pProcessor->Bypass() + in_iDelta));
      return;
    }
}

void CVxBusFX::SetFxBypass(VxUInt32 in_uFxSlot, VxInt16 in_iValue) {
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i) {
    if (m_aProcessors[i].key.uFxSlot != in_uFxSlot) continue;
    Processor* p = m_aProcessors[i].pProcessor;
    if ((p->Bypass() == 0) != (in_iValue == 0)) m_uFlags |= Flag_BypassChanged;
    p->SetBypass(in_iValue);
    // Clears the outputs so that a bypassed effect keeps no buffers or unfinished states from its
    // last run.
    if (in_iValue != 0) p->ResetState();
    return;
  }
}

void CVxBusFX::UpdateBypassFx() {
  const VxEffectSlots* p = m_busCtx.GetFXSlots();
  const VxInt16 iAll = (p && p->GetBypassAll()) ? 1 : 0;
  // The bus's own flag joins the deltas the game syncs add.
  SetFxBypassAll((VxInt16)(iAll + (m_iBypassAll - m_iBusBypassAll)));
  m_iBusBypassAll = iAll;
}

void CVxBusFX::RefreshInsertFxBypass() {
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i)
    if (m_aProcessors[i].pProcessor->RefreshBypassFx(m_aProcessors[i].key.uFxSlot, *this)) m_uFlags |= Flag_BypassChanged;
}

// Searches from the back, since the last active producer determines what leaves the bus. With
// three entries it asks 2, then 1. When there is none, in-place effects have worked on the input
// objects directly, and these are the output.
CVxBusFX::ArrayObjects& CVxBusFX::GetOutputObjects() {
  if (m_iBypassAll == 0)
    for (VxUInt32 i = m_aProcessors.Length(); i-- > 1;)
      if (IsProcessorActiveProducer(i)) return m_aProcessors[i].pProcessor->GetOutputObjects();
  return m_inputObjects;
}

VxChannelConfig CVxBusFX::GetOutputConfig() {
  if (m_iBypassAll != 0) return m_cfg;
  for (VxUInt32 i = m_aProcessors.Length(); i-- > 1;) {
    if (!IsProcessorActiveProducer(i)) continue;
    Processor* p = m_aProcessors[i].pProcessor;
    // Only a single output with a fixed layout can be described by its channels. Several outputs,
    // none, or a number that may change are reported as an object configuration.
    if (p->OutputAllowsMultipleObjects() || p->GetOutputObjects().Length() != 1) {
      VxChannelConfig objects;
      objects.eConfigType = VX_ChannelConfigType_Objects;
      return objects;
    }
    return p->GetOutputObjects()[0].GetChannelConfig();
  }
  return m_cfg;
}

// Adds in_uCount outputs to an out-of-place object processor and sets up the slots behind it for
// them. Any other kind of processor is refused, as is one whose output is a single mix. On failure
// no pointers are handed out.
VXRESULT CVxBusFX::CreateOutputObjects(VxUInt32 in_uFxSlot, VxChannelConfig in_config, VxUInt32 in_uCount,
                                       VxAudioBuffer** out_ppBuffers, VxAudioObject** out_ppObjects) {
  VxUInt32 uIndex = 0;
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i)
    if (m_aProcessors[i].key.uFxSlot == in_uFxSlot) uIndex = i;
  if (uIndex == 0) return VX_Fail;
  Processor* p = m_aProcessors[uIndex].pProcessor;
  if (!p->IsObjectProcessor() || p->IsInPlaceFx() || !p->OutputAllowsMultipleObjects()) return VX_Fail;
  CVxLEngine::m_ParallelProcessingLock.Lock();
  // For the first outputs, the slots behind may still hold instances set up on other objects, so
  // they are emptied before being built on these.
  if (p->GetOutputObjects().IsEmpty()) DropFxFromIndex(uIndex + 1);
  // With two outputs present and three requested, uFirst is 2 and the new ones are 2 to 4. Their
  // addresses are taken only after all have been added, because growing the array can move its
  // elements.
  const VxUInt32 uFirst = p->GetOutputObjects().Length();
  const CVxBehavioralCtx* pCtx = GetContext();
  VXRESULT eRes = VX_Success;
  for (VxUInt32 k = 0; k < in_uCount && eRes == VX_Success; ++k) {
    Object* pObj = p->AddObject(in_config, pCtx ? pCtx->GetPipelineID() : 0);
    if (!pObj) {
      eRes = VX_Fail;
      break;
    }
    eRes = pObj->AllocateTempAudioBuffer();
  }
  if (eRes == VX_Success && uIndex + 1 < m_aProcessors.Length())
    for (VxUInt32 k = uFirst; k < p->GetOutputObjects().Length(); ++k)
      SetupEffectChain(uIndex, uIndex + 1, true, &p->GetOutputObjects()[k]);
  CVxLEngine::m_ParallelProcessingLock.Unlock();
  if (eRes == VX_Success && out_ppBuffers)
    for (VxUInt32 k = 0; k < in_uCount; ++k) out_ppBuffers[k] = &p->GetOutputObjects()[uFirst + k].Buffer();
  if (eRes == VX_Success && out_ppObjects)
    for (VxUInt32 k = 0; k < in_uCount; ++k) out_ppObjects[k] = &p->GetOutputObjects()[uFirst + k].AudioObject();
  return eRes;
}

bool CVxBusFX::Processor::FindFXByContext(const VX::IVxEffectPluginContext* in_pCtx) const {
  for (VxUInt32 i = 0; i < m_aFX.Length(); ++i)
    if (m_aFX[i] && static_cast<const VX::IVxEffectPluginContext*>(m_aFX[i]->pContext) == in_pCtx) return true;
  return false;
}

// Each instance is told, even after one has answered true, so that every context hears of the
// unloading.
bool CVxBusFX::Processor::NotifySlotUnloading(const CVxUsageSlot* in_pSlot) const {
  bool bStops = false;
  for (VxUInt32 i = 0; i < m_aFX.Length(); ++i)
    if (m_aFX[i]->pContext && m_aFX[i]->pContext->NotifySlotUnloading(in_pSlot, m_aFX[i]->pPlugin)) bStops = true;
  return bStops;
}

bool CVxBusFX::Processor::NotifyMediaUnloading(const VxUInt8* in_pMedia, bool in_bTryAlternate) const {
  bool bStops = false;
  for (VxUInt32 i = 0; i < m_aFX.Length(); ++i)
    if (m_aFX[i]->pContext && m_aFX[i]->pContext->NotifyMediaUnloading(in_pMedia, m_aFX[i]->pPlugin, in_bTryAlternate))
      bStops = true;
  return bStops;
}

void CVxBusFX::Processor::RecapParamDelta() const {
  for (VxUInt32 i = 0; i < m_aFX.Length(); ++i) m_aFX[i]->RecapGameSyncs();
}

// Stops at the first processor that answers true, so those behind it are not asked.
bool CVxBusFX::NotifySlotUnloading(const CVxUsageSlot* in_pSlot) const {
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i)
    if (m_aProcessors[i].pProcessor && m_aProcessors[i].pProcessor->NotifySlotUnloading(in_pSlot)) return true;
  return false;
}

bool CVxBusFX::NotifyMediaUnloading(const VxUInt8* in_pMedia, bool in_bTryAlternate) const {
  bool bUses = false;
  // Every processor is asked even after one answered: each relocation that succeeds must happen.
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i)
    if (m_aProcessors[i].pProcessor && m_aProcessors[i].pProcessor->NotifyMediaUnloading(in_pMedia, in_bTryAlternate))
      bUses = true;
  return bUses;
}

// The records of all slots go inside one pair of opening and closing calls. The early return comes
// before the opening call, so the pair stays balanced.
void CVxBusFX::RecapPluginParamDelta() const {
  if (!VxDeltaMonitorEnabled::Enabled()) return;
  const CVxBehavioralCtx* pCtx = GetContext();
  VxDeltaMonitorEnabled::OpenSoundBrace((VxUInt32)BusID(), pCtx ? pCtx->GetPipelineID() : 0);
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i)
    if (m_aProcessors[i].pProcessor) m_aProcessors[i].pProcessor->RecapParamDelta();
  VxDeltaMonitorEnabled::CloseSoundBrace();
}

// The context is expected to belong to this bus. If it does not, the two output values are left
// unwritten.
bool CVxBusFX::FindFXByContext(const VX::IVxEffectPluginContext* in_pCtx, VxUInt32& out_uFxID,
                               VxUInt32& out_uFxSlot) const {
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i) {
    const Processor* p = m_aProcessors[i].pProcessor;
    if (p && p->FindFXByContext(in_pCtx)) {
      out_uFxID = p->FXID();
      out_uFxSlot = m_aProcessors[i].key.uFxSlot;
      return true;
    }
  }
  VX_ASSERT(!"Invalid BusFXContext");
  return false;
}

void CVxBusFX::ProcessAllFX() {
  const bool bProfile = VxMonitor::IsMonitoring(VxMonitorData::MonitorDataAudioObjects);
  // The stages are begun even for a bus that is not active, so the test of the state below cannot
  // leave the profiler with those of an earlier frame.
  if (bProfile) BeginAudioObjectStages();
  if (m_uState != State_Active) return;
  if (bProfile) AddAudioObjectStage(0, m_inputObjects);
  ArrayObjects* pObjects = &m_inputObjects;
  // pObjects passes from slot to slot, and Execute redirects it when an effect produces its own
  // outputs. Stage i therefore records what left slot i, which after a bypassed slot is the same
  // set of objects as before it.
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i) {
    m_aProcessors[i].pProcessor->Execute(pObjects, m_aProcessors[i].key.uFxSlot, *this);
    if (bProfile) AddAudioObjectStage(i, *pObjects);
  }
}

// Goes from front to back because each slot is checked against what the one before it has left; an
// effect that loses its inputs can thus empty those behind it in the same pass.
void CVxBusFX::CollectProcessors() {
  ArrayObjects* pObjects = &m_inputObjects;
  for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i) {
    bool bDroppedAll = false;
    pObjects = m_aProcessors[i].pProcessor->Collect(*this, i, pObjects, bDroppedAll);
    // The effect no longer has outputs to wait for, so earlier entries that pointed to it must
    // drop the link, or their objects would be judged by a processor that is now empty.
    if (bDroppedAll)
      for (VxUInt32 j = 0; j < i; ++j)
        if (m_aProcessors[j].uCollectDependency == i) ClearCollectDependency(j);
  }
  if (m_iBypassAll == 0)
    for (VxUInt32 i = 1; i < m_aProcessors.Length(); ++i) {
      Processor* p = m_aProcessors[i].pProcessor;
      // Outputs that survived the collection keep the bus active, so an effect can play out its
      // tail without any input. ResetState must come after the collection, which reads the states
      // it sets back to VX_NoMoreData; an effect has to mark its output again in the next pass to
      // keep it.
      if (!p->GetOutputObjects().IsEmpty() && p->Bypass() == 0) {
        m_uState = State_Active;
        p->ResetState();
      }
    }
}
