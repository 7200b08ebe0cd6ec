#include "lower/VxVPLMixBusNode.h"

#include "dsp/VxSimd.h"

#include "bus/VxBus.h"
#include "bus/VxBusCallbackMgr.h"
#include "bus/VxMixBusCtx.h"
#include "lower/VxBusMixShares.h"
#include "lower/VxLEngine.h"
#include "lower/VxMixConnection.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

using VX::JobMgr::Job;

namespace {

VxUInt32 s_uRunStamp = 0;

// Working array of the frame: temporary-allocator memory, valid until the next tick. Null for a
// count of 0 or when the allocator has none.
template <class T>
T* FrameArray(VxUInt32 in_uCount, const char* in_pszName) {
  if (in_uCount == 0) return nullptr;
  return VX::TempAlloc::MalignTyped<T>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, in_uCount,
                                       alignof(T) < 16 ? 16 : (VxUInt32)alignof(T), in_pszName);
}

VxUInt32 CountBits(VxUInt32 in_u) { return (VxUInt32)__builtin_popcount(in_u); }

constexpr VxUInt32 kSpeakerLFE = 0x8;
// Channels an audio-objects bus may take a subset of: front left, front right, centre, LFE, back
// left, back right, side left, side right.
constexpr VxUInt32 kSubsetMask = 0x63F;
// The standard layout of c channels without LFE.
constexpr VxUInt32 kLayoutOfCount[8] = {0, 0x4, 0x3, 0x7, 0x603, 0x607, 0x633, 0x637};

bool OutOfRangeCheck() { return g_settings.bDebugOutOfRangeCheckEnabled; }
// "Vexlo audio out of range: <where>, bus ID <bus>", with no message context.
void PostOutOfRange(const char* in_pszWhere, VxUInt32 in_uBusID) {
  VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_AudioOutOfRangeOnBus, VX::Monitor::ErrorLevel_Error,
                                     VX::Monitor::MsgContext(), in_pszWhere, in_uBusID);
}

}  // namespace

CVxVPLMixBusNode::~CVxVPLMixBusNode() {
  // The connections refer to the node's context: they go first.
  while (m_pFirstOutput) RemoveOutputBus(m_pFirstOutput);
  DisconnectAllInputs();
  m_inputObjects.Term();
  m_pCtx = nullptr;
  if (m_pMixBusCtx) {
    // The bus gets its activity back and stops notifying the context before it goes.
    m_pMixBusCtx->Term(false);
    VxDelete(VxMemID_Processing, m_pMixBusCtx);
  }
  m_pMixBusCtx = nullptr;
  // Last: everything above, and the effect chain's processors, still read the bus. This may be
  // its last reference (its bank went while the node lived on), and the bus is destroyed here.
  if (m_pBusRef) {
    DeleteProcessors();
    CVxBus* pBus = m_pBusRef;
    m_pBusRef = nullptr;
    pBus->Release();
  }
}

VXRESULT CVxVPLMixBusNode::Init(VxChannelConfig in_config, VxUInt16 in_uMaxFrames, const VX::CVxBusCtx& in_busCtx) {
  m_uMaxFrames = in_uMaxFrames;
  m_busCtx = in_busCtx;
  // The node and its context point at the bus for as long as the node lives, longer than the
  // bank that holds the bus may keep it (an unload while the bus mixes, the banks cleared
  // before the shut-down): the node holds a reference.
  if (in_busCtx.HasBus() && !m_pBusRef) {
    m_pBusRef = in_busCtx.GetBus();
    m_pBusRef->AddRef();
  }
  // A node without a bus has no chain to build.
  m_uFlags = in_busCtx.HasBus() ? 0 : Flag_ChainBuilt;
  ResetMixingVoiceCount();
  if (in_busCtx.HasBus()) {
    if (!in_busCtx.GameObject()) return VX_Fail;
    m_pMixBusCtx = VxNew(VxMemID_Processing, CVxMixBusCtx(in_busCtx.GameObject(), in_busCtx.GetBus()));
    if (!m_pMixBusCtx) return VX_InsufficientMemory;
    m_pCtx = m_pMixBusCtx;
    if (g_pBusCallbackMgr) {
      SetVolumeCallback(g_pBusCallbackMgr->IsVolumeCallbackEnabled(BusID()));
      SetMeteringCallbackTypes((VxUInt8)g_pBusCallbackMgr->IsMeteringCallbackEnabled(BusID()));
    }
    m_pMixBusCtx->SetMixBusNode(this);
    // The context starts as a voice's does: evaluated once (a bus instance is never refused for
    // being quiet), then registered with its bus; its modulators start with it.
    VxUInt32 eReason = 0;
    bool bUnder = false;
    VXRESULT eCtx = m_pMixBusCtx->PreInit(-1.0f, nullptr, true, eReason, nullptr, bUnder);
    if (eCtx == VX_Success) eCtx = m_pMixBusCtx->Init();
    if (eCtx != VX_Success) return eCtx;
    VxModulatorTriggerParams params;
    m_pMixBusCtx->GetModulatorTriggerParams(params, true);
    in_busCtx.GetBus()->TriggerModulators(params, const_cast<CVxModulatorData*>(&m_pMixBusCtx->GetModulatorData()),
                                          nullptr, true);
    // A bus positioned by an automation path follows it from its instance's start (nothing
    // without one).
    m_pMixBusCtx->StartPath();
  }
  const VXRESULT eRes = SetupProcessors();
  if (eRes != VX_Success) return eRes;
  m_cfg = in_config;
  m_uState = State_Idle;
  return VX_Success;
}

CVxBusFX::Object* CVxVPLMixBusNode::GetMixdownObject() {
  VX_ASSERT(m_cfg.eConfigType != VX_ChannelConfigType_Objects);
  if (m_inputObjects.IsEmpty()) return CreateInputObject(VxConnectedObject::GenerateObjectKey(), m_cfg);
  return &m_inputObjects[0];
}

Job CVxVPLMixBusNode::ConsumeInputConnectionsWithNoFeedbackAsync() {
  const VxUInt32 uInputs = Inputs();
  // Every input mixed early (each one connection of one object, audible, no feedback): what the
  // walk below would find is their count and their highest state; the mix holds their sum.
  if (uInputs != 0 && m_uEarlyTick == CVxLEngine::GetBuffersRendered() && m_uEarlyInputs == uInputs && !IsObjectsBus()) {
    AddMixingVoiceCount((VxInt32)uInputs);
    if (m_uState == State_Idle) m_uState = State_Active;
    VxAudioBuffer* pMixBuf = PrepareMixdownBuffer();
    if (!pMixBuf) return Job();
    if (m_uEarlyMaxState > (VxUInt32)pMixBuf->eState) pMixBuf->eState = (VXRESULT)m_uEarlyMaxState;
    CheckMix(*pMixBuf);
    return Job();
  }
  VxMixConnection** ppKept = FrameArray<VxMixConnection*>(uInputs, "ConsumeInputConnections");
  if (!ppKept) return Job();
  VxUInt32 uKept = 0, uObjects = 0;
  for (VxMixConnection* p = FirstInput(); p && uKept < uInputs; p = p->pNextInput) {
    if (!p->IsAudible() || p->GetFeedback()) continue;
    ppKept[uKept++] = p;
    uObjects += p->Objects().Length();
  }
  return ConsumeInputConnectionsAsync(uObjects, uKept, ppKept, true);
}

Job CVxVPLMixBusNode::ConsumeInputConnectionsAsync(VxUInt32 in_uNumObjects, VxUInt32 in_uNumConnections,
                                                   VxMixConnection* const* in_ppConnections, bool in_bAsync) {
  if (in_uNumObjects == 0) return Job();
  // A mixed bus walks its connections once; below, an audio-objects bus.
  if (!IsObjectsBus()) return ConsumeInputConnectionsForMix(in_uNumObjects, in_uNumConnections, in_ppConnections, in_bAsync);
  VxConnectedObject** ppObjects = FrameArray<VxConnectedObject*>(in_uNumObjects, "ConsumeInputConnections objects");
  VxRamp* pRamps = FrameArray<VxRamp>(in_uNumObjects, "ConsumeInputConnections ramps");
  bool* pMayTake = FrameArray<bool>(in_uNumObjects, "ConsumeInputConnections flags");
  if (!ppObjects || !pRamps || !pMayTake) return Job();

  VxUInt32 uCount = 0;
  for (VxUInt32 c = 0; c < in_uNumConnections; ++c) {
    VxMixConnection* pConn = in_ppConnections[c];
    const VxRamp ramp = pConn->MixVolume() * pConn->RayVolume();
    const VxReal32 fLPF = pConn->GetLPF();
    const VxReal32 fHPF = pConn->GetHPF();
    CVxVPL3dMixable* pOwner = pConn->Owner();
    VX_ASSERT(pOwner && pOwner->BeginConnection());
    const bool bSole = pOwner && pOwner->BeginConnection() && !pOwner->BeginConnection()->pNextItem;
    VxArrayConnectedObjects& objects = pConn->Objects();
    for (VxArrayConnectedObjects::Iterator it = objects.Begin(); it != objects.End() && uCount < in_uNumObjects; ++it) {
      VxConnectedObject& obj = *it;
      VxAudioBuffer* pBuf = obj.GetInputBuffer();
      if (!pBuf || !obj.Mix().IsAllocated()) continue;
      obj.UpdateBQF(fLPF, fHPF);
      if (pBuf->uValidFrames == 0 || (pBuf->eState != VX_DataReady && pBuf->eState != VX_NoMoreData)) continue;
      ppObjects[uCount] = &obj;
      pRamps[uCount] = ramp;
      // A filtered signal in its last buffer fades to silence instead of stopping short.
      if (pBuf->eState == VX_NoMoreData && fLPF > 0.0f) pRamps[uCount].fNext = 0.0f;
      pMayTake[uCount] = bSole && !obj.IsPerRay();
      ++uCount;
      IncrementMixingVoiceCount();
    }
  }
  if (uCount == 0) return Job();
  if (m_uState == State_Idle) m_uState = State_Active;
  // Objects are processed in the call: there is no job to hand back.
  ConsumeConnectedObjectsForObjectProcessing(uCount, ppObjects, pRamps, pMayTake);
  return Job();
}

bool CVxVPLMixBusNode::MixInputs::Allocate(VxUInt32 in_uCount) {
  // The five arrays share one block of the frame's memory, each 16-byte aligned.
  ppFilters = nullptr;
  ppIn = nullptr;
  ppPrev = ppNext = nullptr;
  pRamps = nullptr;
  if (in_uCount == 0) return false;
  auto Room = [in_uCount](size_t in_uItemSize) { return ((size_t)in_uCount * in_uItemSize + 15u) & ~(size_t)15u; };
  const size_t uPtrs = Room(sizeof(void*));
  const size_t uRamps = Room(sizeof(VxRamp));
  VxUInt8* p = static_cast<VxUInt8*>(VX::TempAlloc::Malign(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                           4 * uPtrs + uRamps, 16, "Mix inputs"));
  if (!p) return false;
  ppFilters = reinterpret_cast<CVxSrcLpHpFilter**>(p);
  ppIn = reinterpret_cast<const VxAudioBuffer**>(p + uPtrs);
  ppPrev = reinterpret_cast<const VxReal32**>(p + 2 * uPtrs);
  ppNext = reinterpret_cast<const VxReal32**>(p + 3 * uPtrs);
  pRamps = reinterpret_cast<VxRamp*>(p + 4 * uPtrs);
  return true;
}

VxAudioBuffer* CVxVPLMixBusNode::TakeMixdownBuffer() {
  Object* pMix = GetMixdownObject();
  if (!pMix) return nullptr;
  pMix->SetCumulativeGain(VxRamp());
  // Memory attached earlier (the feedback pass) stays: this frame's mix adds onto it.
  if (pMix->AllocateTempAudioBuffer() != VX_Success) return nullptr;
  VxAudioBuffer& mixBuf = pMix->Buffer();
  VX_ASSERT(mixBuf.MaxFrames() == m_uMaxFrames);
  return &mixBuf;
}

VxAudioBuffer* CVxVPLMixBusNode::PrepareMixdownBuffer() {
  VxAudioBuffer* pMixBuf = TakeMixdownBuffer();
  if (pMixBuf) pMixBuf->ZeroPadToMaxFrames();
  return pMixBuf;
}

void CVxVPLMixBusNode::CheckMix(const VxAudioBuffer& in_mix) const {
  if (OutOfRangeCheck() && !in_mix.CheckValidSamples(g_settings.fDebugOutOfRangeLimit))
    PostOutOfRange("After Filter and Mix to Bus", (VxUInt32)BusID());
}

Job CVxVPLMixBusNode::FilterAndMix(VxUInt32 in_uCount, const MixInputs& in_inputs, VxAudioBuffer& io_mix,
                                   bool in_bAsync) {
  const VxBusMixShares::Inputs inputs = {in_uCount,          in_inputs.ppFilters, in_inputs.ppIn,
                                         in_inputs.pRamps,   in_inputs.ppPrev,    in_inputs.ppNext};
  // Shares of a big mix go to the lent workers; with one worker they are mixed here, in order.
  Job job = VxBusMixShares::Mix(inputs, io_mix, in_bAsync && CVxLEngine::IsParallelProcessingAvailable(),
                                VxJobType_External1);
  if (!job.HasJob()) {
    CheckMix(io_mix);
    return job;
  }
  if (!OutOfRangeCheck()) return job;
  VxAudioBuffer* pMix = &io_mix;
  Job checked = job.Then([this, pMix]() { CheckMix(*pMix); }, "Bus mix check", VxJobType_External1);
  return checked.HasJob() ? std::move(checked) : std::move(job);
}

Job CVxVPLMixBusNode::ConsumeInputConnectionsForMix(VxUInt32 in_uNumObjects, VxUInt32 in_uNumConnections,
                                                     VxMixConnection* const* in_ppConnections, bool in_bAsync) {
  // What ConsumeInputConnectionsAsync and ConsumeConnectedObjectsForMixAsync do one after the
  // other, in one walk: each accepted object's filter pair, buffer, ramp and matrices are taken
  // while the object is at hand. The objects, their order and every value are the same.
  MixInputs in;
  if (!in.Allocate(in_uNumObjects)) return Job();

  VxUInt32 uAccepted = 0, n = 0;
  VxUInt32 eMaxState = 0;
  const VxUInt32 uTick = CVxLEngine::GetBuffersRendered();
  for (VxUInt32 c = 0; c < in_uNumConnections; ++c) {
    VxMixConnection* pConn = in_ppConnections[c];
    const VxRamp ramp = pConn->MixVolume() * pConn->RayVolume();
    const VxReal32 fLPF = pConn->GetLPF();
    const VxReal32 fHPF = pConn->GetHPF();
    VX_ASSERT(pConn->Owner() && pConn->Owner()->BeginConnection());
    VxArrayConnectedObjects& objects = pConn->Objects();
    for (VxArrayConnectedObjects::Iterator it = objects.Begin(); it != objects.End() && uAccepted < in_uNumObjects; ++it) {
      VxConnectedObject& obj = *it;
      VxAudioBuffer* pBuf = obj.GetInputBuffer();
      // (A voice mixed early may be ended already: its buffer's state is still its own.)
      if (!pBuf && obj.WasMixedEarly(uTick)) pBuf = CVxLEngine::EndedVoiceBuffer(pConn);
      if (!pBuf || !obj.Mix().IsAllocated()) continue;
      obj.UpdateBQF(fLPF, fHPF);
      if (pBuf->uValidFrames == 0 || (pBuf->eState != VX_DataReady && pBuf->eState != VX_NoMoreData)) continue;
      ++uAccepted;
      IncrementMixingVoiceCount();
      if (obj.WasMixedEarly(uTick)) {
        // Already in the mix (MixInputEarlyInto, zero-padded there): only its state counts here.
        if ((VxUInt32)pBuf->eState > eMaxState) eMaxState = (VxUInt32)pBuf->eState;
        continue;
      }
      if (obj.EnsureFilterFits(pBuf->channelConfig) != VX_Success) continue;  // no filter state: skipped
      VxRamp r = ramp;
      // A filtered signal in its last buffer fades to silence instead of stopping short.
      if (pBuf->eState == VX_NoMoreData && fLPF > 0.0f) r.fNext = 0.0f;
      pBuf->ZeroPadToMaxFrames();
      if ((VxUInt32)pBuf->eState > eMaxState) eMaxState = (VxUInt32)pBuf->eState;
      in.ppFilters[n] = &obj.GetFilterContext();
      in.ppIn[n] = pBuf;
      in.pRamps[n] = r * obj.CumulativeGain();
      in.ppPrev[n] = obj.Mix().Prev();
      in.ppNext[n] = obj.Mix().Next();
      ++n;
    }
  }
  if (uAccepted == 0) return Job();
  if (m_uState == State_Idle) m_uState = State_Active;

  VxAudioBuffer* pMixBuf = PrepareMixdownBuffer();
  if (!pMixBuf) return Job();
  VxAudioBuffer& mixBuf = *pMixBuf;
  // One ready input makes the mix ready (45 above 17).
  if (eMaxState > (VxUInt32)mixBuf.eState) mixBuf.eState = (VXRESULT)eMaxState;
  Job job = FilterAndMix(n, in, mixBuf, in_bAsync);
  VX_ASSERT(in_bAsync || !job.HasJob());
  return job;
}

bool CVxVPLMixBusNode::MixInputEarlyInto(EarlyPartial& io_partial, VxMixConnection& in_conn, VxConnectedObject& io_obj,
                                         VxAudioBuffer& io_buf, CVxVPL3dMixable** out_ppMixed, VxUInt32& out_uMixed,
                                         CVxSrcLpHpFilter* in_pAlsoFollowing) const {
  out_uMixed = 0;
  VX_ASSERT(io_partial.pBus == this);
  // What the bus job's walk would do with this object (see ConsumeInputConnectionsForMix), in
  // the same order: filters updated, the buffer zero-padded, the ramp, then the mix through the
  // object's filter pair. Only a pair that passes the signal unchanged is taken, so that the
  // order of the additions is the only thing that moves (see CVxLEngine::MixVoiceEarly).
  // (A buffer of no frames the walk would not take either.)
  if (IsObjectsBus() || m_inputObjects.IsEmpty() || !io_obj.Mix().IsAllocated() || !io_buf.HasData() ||
      io_buf.uValidFrames == 0)
    return false;
  io_obj.UpdateBQF(in_conn.GetLPF(), in_conn.GetHPF());
  CVxSrcLpHpFilter& filter = io_obj.GetFilterContext();
  if (!filter.IsSteadyBypassed() || !filter.HasState() || filter.GetChannelConfig().uNumChannels != io_buf.NumChannels()) {
    // A new object's filter state is made here as the walk makes it (after the update), and its
    // first update, when it leaves the pair bypassed, too: a voice's first buffer mixes early.
    if (io_obj.EnsureFilterFits(io_buf.channelConfig) != VX_Success || !filter.SettleSteadyBypassed()) return false;
  }
  VxAudioBuffer& part = io_partial.buffer;
  const VxChannelConfig config = m_inputObjects[0].GetChannelConfig();
  // A buffer kept from another bus's run serves when its layout fits (its first group of this run
  // writes it over).
  if (part.HasData() && (!(part.channelConfig == config) || part.uMaxFrames != m_uMaxFrames)) {
    part.ClearData();
    io_partial.bWritten = false;
  }
  if (!part.HasData()) {
    const size_t uBytes = (size_t)config.uNumChannels * m_uMaxFrames * sizeof(VxReal32);
    void* p = VX::TempAlloc::Malign(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, uBytes ? uBytes : 16,
                                    16, "Early partial mix");
    if (!p) return false;
    part.AttachContiguousDeinterleavedData(p, m_uMaxFrames, 0, config);
    part.eState = VX_DataReady;
    io_partial.bWritten = false;
  }
  io_buf.ZeroPadToMaxFrames();
  const VxUInt32 k = io_partial.uHeld;
  io_partial.apOwners[k] = in_conn.Owner();
  io_partial.apFilters[k] = &filter;
  // A second filter of another layout than the object's follows the buffer on its own now.
  if (in_pAlsoFollowing && in_pAlsoFollowing->GetChannelConfig().uNumChannels != filter.GetChannelConfig().uNumChannels) {
    in_pAlsoFollowing->FollowSteadilyBypassed(io_buf);
    in_pAlsoFollowing = nullptr;
  }
  io_partial.apFollowers[k] = in_pAlsoFollowing && in_pAlsoFollowing->HasState() ? in_pAlsoFollowing : nullptr;
  io_partial.apIn[k] = &io_buf;
  io_partial.aRamps[k] = (in_conn.MixVolume() * in_conn.RayVolume()) * io_obj.CumulativeGain();
  io_partial.apPrev[k] = io_obj.Mix().Prev();
  io_partial.apNext[k] = io_obj.Mix().Next();
  io_obj.MarkMixedEarly(CVxLEngine::GetBuffersRendered());
  ++io_partial.uInputs;
  if (++io_partial.uHeld == kEarlyGroup) out_uMixed = FlushEarlyPartial(io_partial, out_ppMixed);
  return true;
}

VxUInt32 CVxVPLMixBusNode::FlushEarlyPartial(EarlyPartial& io_partial, CVxVPL3dMixable** out_ppMixed) {
  const VxUInt32 uCount = io_partial.uHeld;
  if (uCount == 0) return 0;
  io_partial.uHeld = 0;
  CVxSrcLpHpFilter::MixSteadilyBypassed(uCount, io_partial.apFilters, io_partial.apIn, &io_partial.buffer,
                                        io_partial.aRamps, io_partial.apPrev, io_partial.apNext, !io_partial.bWritten,
                                        io_partial.apFollowers);
  io_partial.bWritten = true;
  if (out_ppMixed)
    for (VxUInt32 i = 0; i < uCount; ++i) out_ppMixed[i] = io_partial.apOwners[i];
  return uCount;
}

void CVxVPLMixBusNode::CountEarlyInputs(const EarlyPartial& in_partial) {
  const VxUInt32 uTick = CVxLEngine::GetBuffersRendered();
  if (m_uEarlyTick != uTick) {
    m_uEarlyTick = uTick;
    m_uEarlyInputs = 0;
    m_uEarlyMaxState = 0;
  }
  m_uEarlyInputs += in_partial.uInputs;
  if (in_partial.uMaxState > m_uEarlyMaxState) m_uEarlyMaxState = in_partial.uMaxState;
}

bool CVxVPLMixBusNode::PrepareForEarlyPartials() {
  const VxUInt32 uTick = CVxLEngine::GetBuffersRendered();
  if (m_uMixPreparedTick == uTick) return true;
  if (!PrepareMixdownBuffer()) return false;
  m_uMixPreparedTick = uTick;
  return true;
}

void CVxVPLMixBusNode::AddEarlyPartial(const EarlyPartial& in_early) {
  const VxUInt32 uTick = CVxLEngine::GetBuffersRendered();
  if (m_uMixPreparedTick != uTick) {
    VxAudioBuffer* pMix = TakeMixdownBuffer();
    if (!pMix) return;
    m_uMixPreparedTick = uTick;
    VxAudioBuffer& mix = *pMix;
    const VxAudioBuffer& part = in_early.buffer;
    const size_t uSamples = (size_t)mix.NumChannels() * mix.uMaxFrames;
    if (mix.uValidFrames == 0 && in_early.Holds() && mix.NumChannels() == part.NumChannels() &&
        mix.uMaxFrames == part.uMaxFrames && uSamples % 16 == 0) {
      // Blank (just taken, no feedback pass added into it): written, as 0 + sample would be (the
      // channels lie one after the other in both, a frame count apart).
      VxReal32* __restrict pOut = static_cast<VxReal32*>(mix.pData);
      const VxReal32* __restrict pIn = static_cast<const VxReal32*>(part.pData);
      const VXSIMD::V4F32 vZero = VXSIMD::Zero();
      for (size_t i = 0; i < uSamples; i += 16) {
        const VXSIMD::V4F32 a0 = VXSIMD::Add(VXSIMD::Load(pIn + i), vZero);
        const VXSIMD::V4F32 a1 = VXSIMD::Add(VXSIMD::Load(pIn + i + 4), vZero);
        const VXSIMD::V4F32 a2 = VXSIMD::Add(VXSIMD::Load(pIn + i + 8), vZero);
        const VXSIMD::V4F32 a3 = VXSIMD::Add(VXSIMD::Load(pIn + i + 12), vZero);
        VXSIMD::Store(pOut + i, a0);
        VXSIMD::Store(pOut + i + 4, a1);
        VXSIMD::Store(pOut + i + 8, a2);
        VXSIMD::Store(pOut + i + 12, a3);
      }
      mix.uValidFrames = mix.uMaxFrames;
      return;
    }
    mix.ZeroPadToMaxFrames();
  }
  AddEarlyPartialFrames(in_early, 0, VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
}

void CVxVPLMixBusNode::AddEarlyPartialFrames(const EarlyPartial& in_early, VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
  if (m_inputObjects.IsEmpty() || !in_early.Holds()) return;
  const VxAudioBuffer& in_partial = in_early.buffer;
  VxAudioBuffer& mix = m_inputObjects[0].Buffer();
  if (!mix.HasData() || mix.NumChannels() != in_partial.NumChannels() || mix.uMaxFrames != in_partial.uMaxFrames) return;
  const VxUInt32 uStride = mix.uMaxFrames;
  if (in_uEnd > uStride) in_uEnd = uStride;
  VxReal32* __restrict pOut = static_cast<VxReal32*>(mix.pData);
  const VxReal32* __restrict pIn = static_cast<const VxReal32*>(in_partial.pData);
  for (VxUInt32 c = 0; c < mix.NumChannels(); ++c) {
    VxReal32* __restrict pO = pOut + (size_t)c * uStride;
    const VxReal32* __restrict pI = pIn + (size_t)c * uStride;
    VxUInt32 f = in_uBegin;
    // Sixteen frames a step: the loop's own instructions are a quarter of the pass's otherwise.
    for (; f + 16 <= in_uEnd; f += 16) {
      const VXSIMD::V4F32 a0 = VXSIMD::Add(VXSIMD::Load(pO + f), VXSIMD::Load(pI + f));
      const VXSIMD::V4F32 a1 = VXSIMD::Add(VXSIMD::Load(pO + f + 4), VXSIMD::Load(pI + f + 4));
      const VXSIMD::V4F32 a2 = VXSIMD::Add(VXSIMD::Load(pO + f + 8), VXSIMD::Load(pI + f + 8));
      const VXSIMD::V4F32 a3 = VXSIMD::Add(VXSIMD::Load(pO + f + 12), VXSIMD::Load(pI + f + 12));
      VXSIMD::Store(pO + f, a0);
      VXSIMD::Store(pO + f + 4, a1);
      VXSIMD::Store(pO + f + 8, a2);
      VXSIMD::Store(pO + f + 12, a3);
    }
    for (; f + 4 <= in_uEnd; f += 4) VXSIMD::Store(pO + f, VXSIMD::Add(VXSIMD::Load(pO + f), VXSIMD::Load(pI + f)));
    for (; f < in_uEnd; ++f) pO[f] += pI[f];
  }
}

Job CVxVPLMixBusNode::ConsumeConnectedObjectsForMixAsync(VxUInt32 in_uCount, VxConnectedObject* const* in_ppObjects,
                                                         const VxRamp* in_pRamps, bool in_bAsync) {
  VxAudioBuffer* pMixBuf = PrepareMixdownBuffer();
  if (!pMixBuf) return Job();
  VxAudioBuffer& mixBuf = *pMixBuf;

  MixInputs in;
  if (!in.Allocate(in_uCount)) return Job();

  VxUInt32 n = 0;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    VxConnectedObject* pObj = in_ppObjects[i];
    VxAudioBuffer* pBuf = pObj->GetInputBuffer();
    if (pObj->EnsureFilterFits(pBuf->channelConfig) != VX_Success) continue;  // no filter state: skipped
    pBuf->ZeroPadToMaxFrames();
    VX_ASSERT(pBuf->eState == VX_DataReady || pBuf->eState == VX_NoMoreData);
    // One ready input makes the mix ready (45 above 17).
    if (pBuf->eState > mixBuf.eState) mixBuf.eState = pBuf->eState;
    in.ppFilters[n] = &pObj->GetFilterContext();
    in.ppIn[n] = pBuf;
    in.pRamps[n] = in_pRamps[i] * pObj->CumulativeGain();
    in.ppPrev[n] = pObj->Mix().Prev();
    in.ppNext[n] = pObj->Mix().Next();
    ++n;
  }
  Job job = FilterAndMix(n, in, mixBuf, in_bAsync);
  return job;
}

void CVxVPLMixBusNode::ConsumeConnectedObjectsForObjectProcessing(VxUInt32 in_uCount,
                                                                  VxConnectedObject* const* in_ppObjects,
                                                                  const VxRamp* in_pRamps, const bool* in_pMayTakeBuffer) {
  CVxSrcLpHpFilter** ppFilters = FrameArray<CVxSrcLpHpFilter*>(in_uCount, "Object filters");
  const VxAudioBuffer** ppSrc = FrameArray<const VxAudioBuffer*>(in_uCount, "Object sources");
  VxAudioBuffer** ppDst = FrameArray<VxAudioBuffer*>(in_uCount, "Object destinations");
  if (!ppFilters || !ppSrc || !ppDst) return;
  if (m_inputObjects.ReserveExtra(in_uCount) != VX_Success) return;
  const VxUInt16 uFrames = (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);

  VxUInt32 n = 0;
  bool bStop = false;
  for (VxUInt32 i = 0; i < in_uCount && !bStop; ++i) {
    VxConnectedObject* pConnected = in_ppObjects[i];
    VxAudioBuffer* pSrc = pConnected->GetInputBuffer();
    pSrc->ZeroPadToMaxFrames();
    const VxUInt32 uInMask = pSrc->channelConfig.uChannelMask;
    const VxUInt32 uEmitterMask = pConnected->EmitterChannelMask();
    const bool bSubset = uInMask != 0 && (uInMask & ~kSubsetMask) == 0 && (uInMask & ~uEmitterMask) != 0;
    const VxUInt64 key = pConnected->ObjectKey();
    VxUInt32 uIdx = m_inputObjects.FindEx(key);
    Object* pObj = uIdx < m_inputObjects.Length() ? &m_inputObjects[uIdx] : nullptr;

    VxChannelConfig config = pSrc->channelConfig;
    VxUInt32 uSel = 0;
    if (bSubset) {
      uSel = uInMask & uEmitterMask;
      const VxUInt32 c = CountBits(uSel & ~kSpeakerLFE);
      const VxUInt32 uOutMask = kLayoutOfCount[c < 8 ? c : 7] | (uSel & kSpeakerLFE);
      if (uOutMask == 0) continue;
      config.SetStandard(uOutMask);
    }
    if (!pObj) {
      pObj = CreateInputObject(key, config);
      if (!pObj) break;  // what was gathered so far stays unfiltered
    }
    if (pObj->GetChannelConfig() != config) {
      // The sender changed its layout: one frame without the object, then a new one.
      pConnected->GetFilterContext().ResetRamp();
      pObj->Buffer().eState = VX_NoMoreData;
      continue;
    }
    if (pConnected->EnsureFilterFits(config) != VX_Success) continue;
    const VxAudioBuffer* pFilterSrc = pSrc;
    if (bSubset) {
      if (pObj->AllocateTempAudioBuffer() != VX_Success) break;
      // Source channels in pipeline order: the selected bits among the source's non-LFE
      // channels, lowest first, then the LFE, which the pipeline keeps last.
      const VxUInt32 uSrcNoLfe = uInMask & ~kSpeakerLFE;
      VxUInt32 uDstChannel = 0;
      for (VxUInt32 bit = 1; bit && bit <= uSrcNoLfe; bit <<= 1) {
        if (!(uSel & bit) || (bit & kSpeakerLFE)) continue;
        const VxUInt32 uSrcChannel = CountBits(uSrcNoLfe & (bit - 1));
        std::memcpy(pObj->Buffer().GetChannel(uDstChannel++), pSrc->GetChannel(uSrcChannel), uFrames * sizeof(VxReal32));
      }
      if (uSel & kSpeakerLFE)
        std::memcpy(pObj->Buffer().GetChannel(pObj->Buffer().NumChannels() - 1),
                    pSrc->GetChannel(pSrc->NumChannels() - 1), uFrames * sizeof(VxReal32));
      pFilterSrc = &pObj->Buffer();
    } else if (in_pMayTakeBuffer[i] && pSrc->HasData()) {
      // The sender's only output: its memory becomes the object's, without a copy.
      pObj->Buffer().AttachInterleavedData(pSrc->pData, uFrames, uFrames, pObj->GetChannelConfig());
    } else if (pObj->AllocateTempAudioBuffer() != VX_Success) {
      break;
    }
    pObj->Buffer().uValidFrames = uFrames;
    VX_ASSERT(pSrc->eState == VX_DataReady || pSrc->eState == VX_NoMoreData);
    if (pSrc->eState > pObj->Buffer().eState) pObj->Buffer().eState = pSrc->eState;
    // The object keeps its gain to itself: mixing it into speakers is left downstream. Its
    // metadata (positioning, instigator, priority, custom metadata, name) comes with it.
    VxRamp g = pConnected->CumulativeGain() * in_pRamps[i];
    pObj->CopyAudioObject(pConnected->AudioObject());
    const VxReal32* pPrev = pConnected->Mix().Prev();
    const VxReal32* pNext = pConnected->Mix().Next();
    if (pPrev) g.fPrev *= pPrev[0];
    if (pNext) g.fNext *= pNext[0];
    pObj->SetCumulativeGain(g);
    ppFilters[n] = &pConnected->GetFilterContext();
    ppSrc[n] = pFilterSrc;
    ppDst[n] = &pObj->Buffer();
    ++n;
  }
  CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(n, ppFilters, ppSrc, ppDst);
  if (OutOfRangeCheck()) {
    for (VxUInt32 i = 0; i < n; ++i)
      if (!ppDst[i]->CheckValidSamples(g_settings.fDebugOutOfRangeLimit))
        PostOutOfRange("After Filter and Mix of Objects to Bus", (VxUInt32)BusID());
  }
}

void CVxVPLMixBusNode::ConsumeInputConnectionsWithFeedback() {
  VxUInt32 uKept = 0, uObjects = 0;
  for (VxMixConnection* p = FirstInput(); p; p = p->pNextInput) {
    if (!p->IsAudible() || !p->GetFeedback()) continue;
    ++uKept;
    uObjects += p->Objects().Length();
  }
  if (uKept == 0) return;
  if (IsObjectsBus()) {
    // Feedback into an audio-objects bus has no mix to arrive in: dropped.
    VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_FeedbackOnAudioObjectsBus, VX::Monitor::ErrorLevel_Error,
                                         (VxUInt32)BusID(), 0, VX_INVALID_GAME_OBJECT, BusID(), true);
    return;
  }
  VxMixConnection** ppKept = FrameArray<VxMixConnection*>(uKept, "ConsumeInputConnectionsWithFeedback");
  if (!ppKept) return;
  uKept = 0;
  for (VxMixConnection* p = FirstInput(); p; p = p->pNextInput)
    if (p->IsAudible() && p->GetFeedback()) ppKept[uKept++] = p;
  Object* pMix = GetMixdownObject();
  if (!pMix) return;
  VxAudioBuffer& mixBuf = pMix->Buffer();
  if (!mixBuf.HasData()) {
    // Read in the next frame: memory that survives the next tick.
    void* p = VX::TempAlloc::Malign(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Double,
                                    (size_t)m_uMaxFrames * m_cfg.uNumChannels * sizeof(VxReal32), 16,
                                    "ConsumeInputConnectionsWithFeedback");
    if (!p) return;
    mixBuf.AttachContiguousDeinterleavedData(p, m_uMaxFrames, 0, m_cfg);
  }
  Job nullJob = ConsumeInputConnectionsAsync(uObjects, uKept, ppKept, false);
  VX_ASSERT(!nullJob.HasJob());
}

VXRESULT CVxVPLMixBusNode::ProcessInputAndPushToConnections() {
  RefreshFx();
  for (VxUInt32 i = 0; i < m_inputObjects.Length(); ++i)
    if (m_inputObjects[i].AllocateTempAudioBuffer() != VX_Success) return VX_InsufficientMemory;
  // An object that received nothing this frame keeps 0 valid frames: the effects fed by it see
  // that its input stopped (and play their tails).
  ProcessAllFX();
  ArrayObjects& outputs = GetOutputObjects();
  PostProcessFx(outputs);
  RunMeters(outputs);
  return VX_Success;
}

namespace {
// The context's custom metadata entries, appended to every output object's (an object whose
// array cannot grow keeps what it had), and last, with an active attenuation, the attenuation's
// entry (any earlier one of the same plug-in taken out first, so that an object carries one). No
// heap allocation: the arrays draw on the frame's render allocator.
void AppendContextMetadata(CVxBehavioralCtx& in_ctx, CVxBusFX::ArrayObjects& io_outputs) {
  const VxUInt32 n = in_ctx.GetCustomMetadata().Length();
  const bool bAttenuation = in_ctx._GetActiveAttenuation() != nullptr;
  const VxUInt32 uTotal = n + (bAttenuation ? 1 : 0);
  if (uTotal == 0) return;
  const VxUInt32 uAttID = in_ctx.GetAttenuationMetadataPluginID();
  for (VxUInt32 i = 0; i < io_outputs.Length(); ++i) {
    VxAudioObject::ArrayCustomMetadata& meta = io_outputs[i].AudioObject().arrayMetadata;
    if (bAttenuation) {
      for (VxUInt32 k = 0; k < meta.Length(); ++k) {
        if (meta[k].pluginID != uAttID) continue;
        meta[k] = meta[meta.Length() - 1];
        meta.Resize(meta.Length() - 1);
        break;
      }
    }
    const VxUInt32 uLen = meta.Length();
    if (!meta.Resize(uLen + uTotal)) continue;
    if (n) in_ctx.FetchCustomMetadata(&meta[uLen], n);
    if (bAttenuation) {
      VxAudioObject::CustomMetadata& e = meta[uLen + n];
      in_ctx.GetAttenuationMetadata(e.pluginID, e.pParam);
      e.contextID = in_ctx.GetPipelineID();
    }
  }
}
}  // namespace

void CVxVPLMixBusNode::PostProcessFx(ArrayObjects& io_outputs) {
  if (m_uState == State_Active) m_iPrevBypassAll = m_iBypassAll;
  if (m_pCtx) AppendContextMetadata(*m_pCtx, io_outputs);
  for (VxMixConnection* pConn = m_pFirstOutput; pConn; pConn = pConn->pNextItem) {
    pConn->InvalidateObjects();
    for (VxUInt32 i = 0; i < io_outputs.Length(); ++i) {
      Object& obj = io_outputs[i];
      VxConnectedObject* pConnected = pConn->EnsureObjectExists(obj.Key(), 0);
      if (!pConnected) continue;
      pConnected->Validate(obj.GetChannelConfig());
      pConnected->SetInputBuffer(&obj.Buffer());
      // The object's metadata goes to the parent. With several parents, the last takes the
      // storage and the earlier ones copy it.
      if (pConn->pNextItem)
        pConnected->CopyAudioObject(obj.AudioObject());
      else
        pConnected->TakeAudioObject(obj.AudioObject());
      pConnected->SetNewObject(true);
    }
    pConn->CollectObjects(m_cfg);
  }
  // The speaker matrices that downmix the bus into each parent, and the connections' volumes.
  // A bus whose volume callback is on shows the game each connection's matrix (playing ID 0). An
  // entry of no bus (a game object's voices straight to the device) has no context, yet once the
  // device's own mix exists it feeds it: its matrix is the plain downmix, else it is never heard.
  if (m_pFirstOutput) {
    const SpeakerVolumeMatrixCallback busCallback(0);
    GetVolumes(m_pCtx, 1.0f, false, CVxLEngine::IsVolumeCallbackEnabled(_GetAudioNodeID()) ? &busCallback : nullptr);
  }
  // The device push and the meters ramp from the last frame's bus volume to this one's.
  UpdateBaseVolume(m_pMixBusCtx && m_pMixBusCtx->IsMonitoringMute() ? 0.0f : GetBehavioralVolume());
}

void CVxVPLMixBusNode::RunMeters(ArrayObjects& io_outputs) {
  SetMeteringCallbackTypes(m_busCtx.HasBus() ? (VxUInt8)CVxLEngine::MeteringCallbackFlags(BusID()) : 0);
  const VxUInt32 uCallback = MeteringCallbackTypes();
  const VxUInt32 uTypes = uCallback | PluginMeteringTypes() | WatchedMeterTypes();
  if (uTypes == 0) return;
  const VxGameObjectID goID = GetGameObjectID();
  VxReal32 fKPower = 0.0f;
  for (VxUInt32 i = 0; i < io_outputs.Length(); ++i) {
    Object& obj = io_outputs[i];
    obj.Meter().SetParameters(obj.GetChannelConfig(), (VxMeteringFlags)uTypes);
    VxMeterCtx* pCtx = obj.Meter().CreateMeterContext();
    if (!pCtx) continue;
    if (obj.Buffer().HasData() && obj.Buffer().uValidFrames > 0)
      pCtx->Meter(obj.Buffer(), GetBaseVolume().fNext * obj.CumulativeGain().fNext);
    else
      pCtx->MeterSilence();
    if (uCallback && g_pBusCallbackMgr) g_pBusCallbackMgr->DoMeteringCallback(BusID(), goID, pCtx, obj.GetChannelConfig());
    fKPower += pCtx->GetMeanPowerLoudness();
  }
  // The bus-level meter carries the loudness of all its objects together.
  VxChannelConfig one;
  one.SetAnonymous(1);
  m_busMeter.SetParameters(one, (VxMeteringFlags)(uTypes & VxMeteringFlags_KPower));
  VxMeterCtx* pBusCtx = m_busMeter.CreateMeterContext();
  if (!pBusCtx) return;
  pBusCtx->SetKPower(fKPower);
  if (uCallback && g_pBusCallbackMgr) g_pBusCallbackMgr->DoMeteringCallback(BusID(), goID, pBusCtx, one);
}

void CVxVPLMixBusNode::ReleaseBuffer() {
  for (VxUInt32 i = m_inputObjects.Length(); i-- > 0;)
    if (CanCollectBusObject(i)) m_inputObjects.EraseSwap(i);
  m_uState = State_Idle;
  for (VxUInt32 i = 0; i < m_inputObjects.Length(); ++i) {
    m_inputObjects[i].ResetState();
    m_uState = State_Active;
  }
  // Effect instances and outputs whose objects are gone; un-bypassed outputs keep the node active.
  if (m_aProcessors.Length() > 1) CollectProcessors();
  for (VxMixConnection* pConn = m_pFirstOutput; pConn; pConn = pConn->pNextItem) {
    VxArrayConnectedObjects& objects = pConn->Objects();
    for (VxArrayConnectedObjects::Iterator it = objects.Begin(); it != objects.End(); ++it) {
      it->ResetAudioObject();
      it->SetInputBuffer(nullptr);
    }
  }
}

void CVxVPLMixBusNode::StampRunStart() {
  __atomic_store_n(&m_uRunStart, __atomic_add_fetch(&s_uRunStamp, 1u, __ATOMIC_ACQ_REL), __ATOMIC_RELEASE);
}
void CVxVPLMixBusNode::StampRunEnd() {
  __atomic_store_n(&m_uRunEnd, __atomic_add_fetch(&s_uRunStamp, 1u, __ATOMIC_ACQ_REL), __ATOMIC_RELEASE);
}
