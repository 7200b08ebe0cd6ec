/*
 * Connects a voice to the modulator contexts that drive its properties. Each source in
 * CVxModulatorPBIData holds a reference and a voice count on its context, plus one buffer use once
 * it has transforms, and Term gives these back. The readers walk the transforms that match a
 * property mask through ForEachXfrm and return buffers, gain ramps or a product of factors.
 * CVxModulatorData creates this record at the first source, and CVxModCtxRefContainer keeps
 * contexts counted in the same way outside it.
 */
#include "modulators/VxModulatorData.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulatorCtx.h"
#include "monitor/VxDeltaMonitor.h"

// ---- Per-owner data -------------------------------------------------------------------------------

void CVxModulatorPBIData::Term() {
  m_arProviderIDs.Term();
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) {
    VxModCtxParams& s = m_sources[i];
    // ClearModulationSources may already have returned the buffer use; the flag prevents a second
    // return.
    if (s.uNumXfrms && s.bBufferUser) s.pCtx->RemoveBufferUser(1);
    // The count goes down first, because Release may destroy the context.
    s.pCtx->DecrVoiceCount();
    s.pCtx->Release();
  }
  m_sources.Term();
}

void CVxModulatorPBIData::Release() {
  VX_ASSERT(m_uRef > 0);
  if (--m_uRef == 0) VxDelete(VxMemID_Object, this);
}

VXRESULT CVxModulatorPBIData::AddModulationSource(CVxModulatorCtx* in_pCtx, const VxModulatorTriggerParams&,
                                                  const VxModulatorProviderInfo& in_provider) {
  VX_ASSERT(in_pCtx != nullptr);
  if (!in_pCtx) return VX_InvalidParameter;
  VxModCtxParams* pSource = nullptr;
  // A context is listed once, however many providers refer to it, so it gets one reference and one
  // voice count from this voice.
  for (VxUInt32 i = 0; i < m_sources.Length() && !pSource; ++i)
    if (m_sources[i].pCtx == in_pCtx) pSource = &m_sources[i];
  if (!pSource) {
    pSource = m_sources.AddLast();
    // Nothing has been counted yet, so a failed append leaves the context untouched.
    if (!pSource) return VX_Fail;
    pSource->pCtx = in_pCtx;
    in_pCtx->AddRef();
    in_pCtx->IncrVoiceCount();
  }
  // Without a provider the source still holds the context and passes on release, pause and resume,
  // but contributes no factor.
  if (in_provider.pXfrmProvider) {
    VxModulatorParamXfrmArray added;
    in_provider.pXfrmProvider->GetModulatorParamXfrms(added, in_pCtx->GetModulatorID());
    const VxUInt32 uBefore = pSource->uNumXfrms;
    for (VxUInt32 i = 0; i < added.Length(); ++i) {
      VX_ASSERT(pSource->uNumXfrms < VxModCtxParams::kMaxXfrms);
      // Transforms of a further provider go behind those already there; what exceeds kMaxXfrms is
      // left out.
      if (pSource->uNumXfrms < VxModCtxParams::kMaxXfrms) pSource->xfrms[pSource->uNumXfrms++] = added[i];
    }
    added.Term();
    // One buffer use per source, not per transform: two providers that both add transforms count
    // once, matching the single return in Term.
    if (!pSource->bBufferUser && pSource->uNumXfrms > uBefore) {
      in_pCtx->AddBufferUser();
      pSource->bBufferUser = true;
    }
    m_arProviderIDs.AddLast(in_provider.pXfrmProvider->GetModulatorXfrmsProviderID());  // profiling only
  }
  return VX_Success;
}

bool CVxModulatorPBIData::HasModulationSource(const CVxModulatorCtx* in_pCtx) const {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i)
    if (m_sources[i].pCtx == in_pCtx) return true;
  return false;
}

void CVxModulatorPBIData::TriggerRelease(VxUInt32 in_uOffset) {
  // A context that already has a release frame keeps it.
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) m_sources[i].pCtx->TriggerRelease(in_uOffset);
}
// Adds one pause per context. A context shared with other voices stands still once the pauses
// reach its voice count, so each call needs its matching Resume.
void CVxModulatorPBIData::Pause() {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) m_sources[i].pCtx->Pause();
}
void CVxModulatorPBIData::Resume() {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) m_sources[i].pCtx->Resume();
}
void CVxModulatorPBIData::RemovePbiRefs() {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) m_sources[i].pCtx->RemovePbiRef();
}

// Removes the effect on the voice but keeps the sources, their references and voice counts;
// AddModulationSource can fill them again.
void CVxModulatorPBIData::ClearModulationSources() {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) {
    VxModCtxParams& s = m_sources[i];
    if (s.uNumXfrms && s.bBufferUser) {
      s.pCtx->RemoveBufferUser(1);
      // Cleared so that new transforms register as a buffer user again.
      s.bBufferUser = false;
    }
    // Comes after the test above, which still needs the old count.
    s.uNumXfrms = 0;
  }
}

void CVxModulatorPBIData::GetModulatorCtxs(VxModulatorScope in_eScope, CVxModCtxRefContainer& io_container) const {
  // The container takes its own reference and voice count, so it does not depend on this record's
  // lifetime.
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i)
    if (m_sources[i].pCtx->GetScope() == in_eScope) io_container.AddModulatorCtx(m_sources[i].pCtx);
}

// Visits sources and their transforms in stored order, so two calls with the same mask meet them
// in the same sequence. IDs of 64 and above are sorted out before the mask is asked.
template <class F>
void CVxModulatorPBIData::ForEachXfrm(const VxModulatorPropertyMask& in_mask, F in_f) const {
  for (VxUInt32 i = 0; i < m_sources.Length(); ++i) {
    const VxModCtxParams& s = m_sources[i];
    for (VxUInt32 x = 0; x < s.uNumXfrms; ++x)
      if (s.xfrms[x].rtpcParamID < 64 && in_mask.IsSet(s.xfrms[x].rtpcParamID)) in_f(*s.pCtx, s.xfrms[x]);
  }
}

void CVxModulatorPBIData::GetNumAutomatedModulators(const VxModulatorPropertyMask& in_mask, VxUInt32& out_uNumBuffers,
                                                    VxUInt32& out_uNumGains) const {
  out_uNumBuffers = 0;
  out_uNumGains = 0;
  // Counts transforms, not contexts: one buffered context with three matching transforms adds 3 to
  // the buffers. The numbers suit GetBufferList for the same mask while the contexts keep their
  // slots.
  ForEachXfrm(in_mask, [&](const CVxModulatorCtx& c, const VxModulatorParamXfrm&) { ++(c.GetOutputBuffer() ? out_uNumBuffers : out_uNumGains); });
}

void CVxModulatorPBIData::GetBufferList(const VxModulatorPropertyMask& in_mask, VxModulatorXfrm* out_pXfrms,
                                        VxModulatorGain* out_pGains, const VxReal32** out_ppBuffers,
                                        VxUInt32& io_uNumBuffers, VxUInt32& io_uNumGains) const {
  // The io counts arrive as capacities and leave as the numbers written; entries beyond a capacity
  // are skipped.
  VxUInt32 b = 0, g = 0;
  ForEachXfrm(in_mask, [&](const CVxModulatorCtx& c, const VxModulatorParamXfrm& px) {
    const VxModulatorXfrm& x = px.xfrm;
    // The samples are handed out untransformed, with the transform beside them. The pointer leads
    // into the context's current slot, so it must not be kept beyond it.
    if (const VxReal32* p = c.GetOutputBuffer()) {
      if (b < io_uNumBuffers) {
        out_ppBuffers[b] = p;
        // The index moves on after both arrays are written, which keeps buffer and transform at
        // the same position.
        out_pXfrms[b++] = x;
      }
    } else if (g < io_uNumGains) {
      // Without a buffer the frame becomes a ramp whose two ends are transformed separately.
      out_pGains[g++] = VxModulatorGain(x.Apply(c.GetPreviousValue()), x.Apply(c.GetCurrentValue()));
    }
  });
  io_uNumBuffers = b;
  io_uNumGains = g;
}

VxReal32 CVxModulatorPBIData::GetCtrlRateOutput(const VxModulatorPropertyMask& in_mask) const {
  // Starts at the neutral factor, so a mask without a match returns 1. Factors 0.5 and 0.8 give
  // 0.4.
  VxReal32 f = 1.0f;
  ForEachXfrm(in_mask, [&](const CVxModulatorCtx& c, const VxModulatorParamXfrm& x) { f *= x.xfrm.Apply(c.GetPreviousValue()); });
  return f;
}

VxReal32 CVxModulatorPBIData::GetPeakOutput(const VxModulatorPropertyMask& in_mask) const {
  VxReal32 f = 1.0f;
  // Inside a voice's brace the profiler learns each factor once per provider that contributed it.
  const bool bLog = VxDeltaMonitorEnabled::Enabled() && VxDeltaMonitorEnabled::SoundOfBrace() != 0;
  ForEachXfrm(in_mask, [&](const CVxModulatorCtx& c, const VxModulatorParamXfrm& x) {
    // The peak comes from the slot, or is the last value when there is none.
    const VxReal32 fFactor = x.xfrm.Apply(c.GetPeakValue());
    f *= fFactor;
    // Follows the multiplication, so profiling does not change the result.
    if (!bLog) return;
    for (VxUInt32 p = 0; p < m_arProviderIDs.Length(); ++p)
      VxDeltaMonitorEnabled::LogModulator(c.GetModulatorID(), x.rtpcParamID, m_arProviderIDs[p], fFactor, c.GetCurrentOutput());
  });
  return f;
}

// ---- Owner's face ---------------------------------------------------------------------------------

VXRESULT CVxModulatorData::AllocData() {
  // Overwriting an existing record would lose its references.
  VX_ASSERT(m_pData == nullptr);
  m_pData = VxNew(VxMemID_Object, CVxModulatorPBIData());
  if (!m_pData) return VX_Fail;
  m_pData->Init();  // the reserve is a hint: sources still grow one by one
  UpdatePresenceMark();
  return VX_Success;
}

void CVxModulatorData::ReleaseData() {
  if (!m_pData) return;
  // Must precede Release, which may delete the record and with it the list of contexts to tell. If
  // another holder keeps the record, its contexts still stop following the PBI.
  m_pData->RemovePbiRefs();
  m_pData->Release();
  m_pData = nullptr;
  UpdatePresenceMark();
}

VXRESULT CVxModulatorData::AddModulationSource(CVxModulatorCtx* in_pCtx, const VxModulatorTriggerParams& in_params,
                                               const VxModulatorProviderInfo& in_provider) {
  // The record is made on demand, so an owner without modulation does not pay for one.
  if (!m_pData && AllocData() != VX_Success) return VX_Fail;
  return m_pData->AddModulationSource(in_pCtx, in_params, in_provider);
}

void CVxModulatorData::ReleaseOnTrigger() {
  // Passes a stored release offset on to the sources; kNoRelease marks that none is stored.
  if (m_uPendingRelease != kNoRelease) TriggerRelease(m_uPendingRelease);
}

// ---- Container ------------------------------------------------------------------------------------

VXRESULT CVxModCtxRefContainer::AddModulatorCtx(CVxModulatorCtx* in_pCtx) {
  // Duplicates are accepted: each entry takes its own reference and voice count, and Release
  // returns one of each per entry.
  if (!m_ctxs.AddLast(in_pCtx)) return VX_InsufficientMemory;
  in_pCtx->AddRef();
  // The voice count keeps a voice or note context from counting as finished while the container
  // holds it.
  in_pCtx->IncrVoiceCount();
  return VX_Success;
}

void CVxModCtxRefContainer::Release() {
  for (VxUInt32 i = 0; i < m_ctxs.Length(); ++i) {
    // Counted down before the reference goes, since that may have been the last one.
    m_ctxs[i]->DecrVoiceCount();
    m_ctxs[i]->Release();
  }
  m_ctxs.RemoveAll();
}

VXRESULT CVxModCtxRefContainer::DoCopy(const CVxModCtxRefContainer& in_other) {
  // Appends to what is already held: 2 entries plus 3 to copy ask for 5. Reserving first means a
  // shortage is noticed before a single context has been added.
  if (m_ctxs.Reserve(m_ctxs.Length() + in_other.m_ctxs.Length()) != VX_Success) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < in_other.m_ctxs.Length(); ++i) AddModulatorCtx(in_other.m_ctxs[i]);
  return VX_Success;
}

bool CVxModCtxRefContainer::HasModulatorCtx(const CVxModulatorCtx* in_pCtx) const {
  for (VxUInt32 i = 0; i < m_ctxs.Length(); ++i)
    if (m_ctxs[i] == in_pCtx) return true;
  return false;
}
