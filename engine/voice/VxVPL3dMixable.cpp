#include "voice/VxVPL3dMixable.h"

#include <cmath>
#include <new>

#include "bus/VxBus.h"
#include "bus/VxBusCallbackMgr.h"
#include "bus/VxBusCtx.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxHdrBus.h"
#include "lower/VxLEngine.h"
#include "lower/VxSpeakerVolumes.h"
#include "base/VxIntrusiveList.h"
#include "lower/VxVPL.h"
#include "lower/VxVolumeThreshold.h"
#include "memory/VxBlockRecycler.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "base/VxMath.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "panning/VxPositioningData.h"
#include "panning/VxSpeakerPan.h"
#include "playback/VxBehavioralCtx.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// Every voice makes at least one connection and ends it with itself: their blocks are recycled.
VxBlockRecycler s_connections(sizeof(VxMixConnection), VxMemID_Processing, 16);

// dB of a linear gain; silence for 0 and below.
VxReal32 VxMath_LinToDB(VxReal32 in_fLin) {
  if (in_fLin == 1.0f) return 0.0f;  // the common unity gain, without the logarithm
  return in_fLin > 0.0f ? 20.0f * std::log10(in_fLin) : VX_SILENCE_DB;
}
}  // namespace

CVxVPL3dMixable::~CVxVPL3dMixable() {
  while (m_pFirstOutput) RemoveOutputBus(m_pFirstOutput);
  m_peaksPerHdrBus.Term();
}

VxUniqueID CVxVPL3dMixable::_GetAudioNodeID() const { return m_pCtx ? m_pCtx->GetSoundID() : 0; }

VxUInt32 CVxVPL3dMixable::NumDirectConnections() const {
  VxUInt32 n = 0;
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem)
    if (p->IsTypeDirect()) ++n;
  return n;
}

VxUInt32 CVxVPL3dMixable::GetNumForwardConnectionsToDepth(VxInt32 in_iDepth) const {
  VxUInt32 n = 0;
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem)
    if (!p->GetFeedback() && p->GetOutputBus()->GetDepth() == in_iDepth) ++n;
  return n;
}

VXRESULT CVxVPL3dMixable::AddOutputBus(VxVPL* in_pEntry, VxConnectionType in_eType, bool in_bStartSilent) {
  if (m_pCtx) m_pCtx->InvalidatePrevPosParams();
  // Only the connections made before an audible mixable's first frame start at full level; any
  // later one fades in on its first audible frame.
  const bool bStartSilent = in_bStartSilent || !m_bAudible || m_bHasProcessedFrame;
  void* pMem = s_connections.Take(__FILE__, __LINE__);
  if (!pMem) {
    if (VxMixConnection* pOld = FindConnectionTo(in_pEntry)) RemoveOutputBus(pOld);
    return VX_InsufficientMemory;
  }
  VxMixConnection* pConn = new (pMem) VxMixConnection(this, in_pEntry, in_pEntry->GetHdrBus(), in_eType, bStartSilent);
  pConn->pNextItem = m_pFirstOutput;
  m_pFirstOutput = pConn;
  VxDevice* pDevice = CVxOutputMgr::FindDevice(in_pEntry->GetBusContext());
  VXRESULT eRes = VX_Fail;
  if (pDevice) {
    CVxSpeakerPan::SpeakerInfo* pInfo = pDevice->GetSpeakerInfo();
    eRes = pInfo ? pInfo->EnsurePanCacheExists(pConn->GetOutputConfig()) : VX_Fail;
  }
  if (eRes != VX_Success) {
    RemoveOutputBus(pConn);
    return eRes;
  }
  // The busses' order follows only connections between busses: a voice's leaves it as it is.
  if (IsABus()) CVxLEngine::SetVPLsDirty();
  return VX_Success;
}

void CVxVPL3dMixable::OpenConnectionPool() { s_connections.Open(); }

void CVxVPL3dMixable::CloseConnectionPool() { s_connections.Close(); }

VxMixConnection* CVxVPL3dMixable::FindConnectionTo(const VxVPL* in_pEntry) const {
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem)
    if (p->GetOutputBus() == in_pEntry) return p;
  return nullptr;
}

void CVxVPL3dMixable::RemoveOutputBus(VxMixConnection* in_pConnection) {
  VxMixConnection** pp = &m_pFirstOutput;
  while (*pp && *pp != in_pConnection) pp = &(*pp)->pNextItem;
  VX_ASSERT(*pp);
  if (!*pp) return;
  if (m_pCtx) m_pCtx->InvalidatePrevPosParams();
  *pp = in_pConnection->pNextItem;
  in_pConnection->~VxMixConnection();
  s_connections.Give(in_pConnection);
  if (IsABus()) CVxLEngine::SetVPLsDirty();
}

VxMixConnection* CVxVPL3dMixable::FindConnection(const VX::CVxBusCtx& in_busCtx) const {
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem)
    if (p->GetOutputBusCtx() == in_busCtx) return p;
  return nullptr;
}

VxMixConnection* CVxVPL3dMixable::FindConnection(const CVxBus* in_pBus, VxGameObjectID in_listenerID) const {
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem)
    if (p->GetOutputBusCtx().GetBus() == in_pBus && p->GetListenerID() == in_listenerID) return p;
  return nullptr;
}

void CVxVPL3dMixable::DestroyObsoleteConnections(const VxListenerSet& in_listeners) {
  VxMixConnection* p = m_pFirstOutput;
  while (p) {
    VxMixConnection* pNext = p->pNextItem;
    if (p->IsTypeDirect() && !in_listeners.Exists(p->GetListenerID())) RemoveOutputBus(p);
    p = pNext;
  }
}

void CVxVPL3dMixable::DestroyObsoleteConnections(VxGameObjectID in_gameObjectID) {
  VxMixConnection* p = m_pFirstOutput;
  while (p) {
    VxMixConnection* pNext = p->pNextItem;
    if (p->IsTypeDirect() && p->GetListenerID() != in_gameObjectID) RemoveOutputBus(p);
    p = pNext;
  }
}

namespace {
typedef VxIntrusiveList<VxMixConnection, &VxMixConnection::pNextInput, &VxMixConnection::pPrevInput> InputList;
}  // namespace

void CVxVPL3dMixable::Connect(VxMixConnection* in_pInput) {
  InputList::Append(in_pInput, m_pFirstInput, m_pLastInput);
  ++m_uNumInputs;
}

void CVxVPL3dMixable::Disconnect(VxMixConnection* in_pInput) {
  // Not one of ours (never connected, or gone already): nothing to unlink.
  if (!InputList::IsListed(in_pInput, m_pFirstInput)) return;
  InputList::Unlink(in_pInput, m_pFirstInput, m_pLastInput);
  --m_uNumInputs;
}

void CVxVPL3dMixable::DisconnectAllInputs() {
  while (m_pFirstInput) m_pFirstInput->Owner()->RemoveOutputBus(m_pFirstInput);
}

void CVxVPL3dMixable::InitializeDownstreamGainDB() { m_fDownstreamGainDB = VxMath_LinToDB(m_fBehavioralVolume); }

void CVxVPL3dMixable::ManageAuxSends() {
  if (!m_pCtx) return;
  VxUInt32 uNum = 0;
  const VxAuxSendValueEx* pSends = m_pCtx->GetAuxSends(uNum);
  ManageAuxSends(pSends, uNum);
}

void CVxVPL3dMixable::ManageAuxSends(const VxAuxSendValueEx* in_pSends, VxUInt32 in_uNumSends) {
  for (VxUInt32 i = 0; i < in_uNumSends; ++i)
    if (in_pSends[i].pAuxBus) CVxLEngine::CreateOrUpdateAuxConnection(in_pSends[i].pAuxBus, in_pSends[i], this);
}

bool CVxVPL3dMixable::FindSendValue(const VX::CVxBusCtx& in_busCtx, const VxAuxSendValueEx* in_pSends, VxUInt32 in_uNumSends,
                                    VxReal32& out_fVolume, VxReal32& out_fLPF, VxReal32& out_fHPF) {
  out_fVolume = out_fLPF = out_fHPF = 0.0f;
  bool bFound = false;
  const VxGameObjectID busObj = in_busCtx.GameObjectID();
  for (VxUInt32 i = 0; i < in_uNumSends; ++i) {
    const VxAuxSendValueEx& send = in_pSends[i];
    const bool bBus = send.pAuxBus ? send.pAuxBus == in_busCtx.GetBus() : send.auxBusID == in_busCtx.ID();
    // A send that names no game object goes to the bus on the sender's own.
    const bool bObj = send.listenerID == VX_INVALID_GAME_OBJECT || send.listenerID == busObj;
    if (!bBus || !bObj) continue;
    out_fVolume += send.fControlValue;
    out_fLPF += send.fLPFValue;
    out_fHPF += send.fHPFValue;
    bFound = true;
  }
  return bFound;
}

VxReal32 CVxVPL3dMixable::ModulatorPeak(const CVxBehavioralCtx* in_pCtx, VxUInt64 in_uPropMask) {
  if (!in_pCtx) return 1.0f;
  const CVxModulatorData& data = in_pCtx->GetModulatorData();
  if (data.IsEmpty()) return 1.0f;
  return data.GetPeakOutput(VxModulatorPropertyMask(in_uPropMask));
}

void CVxVPL3dMixable::UpdateConnections(bool in_bIsVoice) {
  // The context's sends, read in place: they create the missing send connections, then set the
  // levels of all of them.
  if (in_bIsVoice && m_pCtx) m_pCtx->CollectAuxSends();
  VxUInt32 uNumSends = 0;
  const VxAuxSendValueEx* aSends = m_pCtx ? m_pCtx->GetAuxSends(uNumSends) : nullptr;
  if (in_bIsVoice && uNumSends) ManageAuxSends(aSends, uNumSends);
  m_fDownstreamGainDB = VX_SILENCE_DB;
  m_peaksPerHdrBus.RemoveAll();
  // HDR: the envelope lifts or lowers the level a voice reports (when the context asks for it),
  // and a voice far enough below its envelope's peak reports nothing.
  const bool bHdr = m_pCtx && m_pCtx->IsHDR();
  m_fEnvelope = bHdr && m_pCtx->GetEffectiveParams().HdrEnvelope() ? GetAnalyzedEnvelope() : 0.0f;
  const VxReal32 fActiveRange = bHdr ? m_pCtx->GetEffectiveParams().HDRActiveRange() : 0.0f;
  // A modulator on the volume can lift or lower this frame's level: the estimate takes its peak.
  const VxReal32 fBehavioral = m_fBehavioralVolume * ModulatorPeak(m_pCtx, kVolumeModMask);
  // Room busses hear every listener alike: no ray decides their level.
  const bool bRelative = m_pCtx && m_pCtx->HasListenerRelativeRouting() && !m_pCtx->IsRoomBus();
  const bool bFilters = m_pCtx && !m_pCtx->IsReflectBus();
  VxUInt32 uNumRays = 0;
  if (m_pCtx) m_pCtx->GetRays(uNumRays);
  VxMixConnection* p = m_pFirstOutput;
  while (p) {
    VxMixConnection* pNext = p->pNextItem;
    VxReal32 fVolume = 0.0f, fRay = 0.0f;
    const VxConnectionType eType = p->GetType();
    if (p->IsTypeDirect()) {
      if (m_pCtx) {
        const VxSoundParams& params = m_pCtx->GetEffectiveParams();
        fVolume = VxMath::dBToLin(params.OutputBusVolume());
        p->SetBehavioralLPF(params.OutputBusLPF());
        p->SetBehavioralHPF(params.OutputBusHPF());
      } else {
        fVolume = 1.0f;
      }
      // Relative to listeners, the direct path is as loud as the loudest ray toward the
      // connection's listener; no ray, no sound.
      if (bRelative) {
        if (!m_pCtx->GetMaxRayGain(p->GetListenerID(), eType, fRay)) fRay = 0.0f;
        fVolume *= m_pCtx->GetDryLevelValue(p->GetListenerID());
      } else {
        fRay = 1.0f;
      }
    } else {
      VxReal32 fLPF = 0.0f, fHPF = 0.0f;
      const bool bFound = FindSendValue(p->GetOutputBusCtx(), aSends, uNumSends, fVolume, fLPF, fHPF);
      if (bFound) {
        // The send's volume and filters.
      } else if (!in_bIsVoice) {
        // A bus's send connections are made by the graph from its own settings, which do not
        // give their levels here yet: they carry the bus at unity.
        fVolume = 1.0f;
      } else if (p->IsNextSilent()) {
        // Gone last frame and faded out: removed now.
        RemoveOutputBus(p);
        p = pNext;
        continue;
      } else {
        fVolume = 0.0f;
      }
      p->SetBehavioralLPF(fLPF);
      p->SetBehavioralHPF(fHPF);
      if (!bRelative || eType == ConnectionType_ReflectionsSend) {
        fRay = 1.0f;
      } else if (!m_pCtx->GetMaxRayGain(p->GetListenerID(), eType, fRay)) {
        fRay = 0.0f;
      }
    }
    const VxReal32 fLinear = fBehavioral * fVolume * fRay;
    if (fLinear > 0.0f) {
      const VxReal32 fDB = VxMath_LinToDB(fLinear) + p->GetOutputBus()->DownstreamGainDB();
      p->UpdateVolumes(fRay, fVolume, fDB, in_bIsVoice);
      if (fDB > m_fDownstreamGainDB) m_fDownstreamGainDB = fDB;
      if (bHdr && p->IsInHdr()) TrackHdrPeak(*p, fDB, fActiveRange, fRay);
    } else {
      p->UpdateVolumes(fRay, fVolume, VX_SILENCE_DB, true);
    }
    // The mix volume of this frame until the volume computation refines it: silence fades in
    // from 0; a sender's first frame starts flat.
    VxRamp& mix = p->MixVolume();
    mix.fNext = p->IsNextSilent() ? 0.0f : m_fBehavioralVolume * p->GetVolume();
    if (p->IsPrevSilent())
      mix.fPrev = 0.0f;
    else if (!m_bHasProcessedFrame)
      p->CopyNextToPrevMixVolumes();
    if (p->IsMonitoringMute()) p->Mute();
    // Position-dependent filters from the rays toward the connection's listener.
    if (bFilters && uNumRays > 0 && eType != ConnectionType_ReflectionsSend && !(p->IsPrevSilent() && p->IsNextSilent()))
      m_pCtx->ComputeFiltering3D(*p);
    p = pNext;
  }
}

void CVxVPL3dMixable::TrackHdrPeak(VxMixConnection& io_conn, VxReal32 in_fDB, VxReal32 in_fActiveRange, VxReal32 in_fRay) {
  VxHdrBus* pHdr = io_conn.GetHdrBus();
  if (-m_fEnvelope < in_fActiveRange) pHdr->PushEffectiveVoiceVolume(in_fDB + m_fEnvelope);
  bool bFound = false;
  PeakPerHDRBus* pEntry = m_peaksPerHdrBus.Set(pHdr, bFound);
  if (!pEntry) {
    // Unaccounted in the bus's window, the connection could play above it: silent this frame.
    io_conn.UpdateVolumes(in_fRay, 0.0f, VX_SILENCE_DB, true);
    return;
  }
  const VxReal32 fTop = pHdr->GetMaxVoiceWindowTop(io_conn.GetCumulativeDownstreamVolumeDB());
  if (!bFound || fTop > pEntry->fPeakDB) pEntry->fPeakDB = fTop;
}

void CVxVPL3dMixable::UpdateHDR() {
  for (VxUInt32 i = 0; i < m_peaksPerHdrBus.Length(); ++i) {
    const PeakPerHDRBus& e = m_peaksPerHdrBus[i];
    VxReal32 fTop = e.pHdrBus->GetHdrWindowTop();
    if (fTop < e.fPeakDB) fTop = e.fPeakDB;
    const VxReal32 fGainDB = e.pHdrBus->DownstreamGainDB() - fTop;
    const VxReal32 fGain = VxMath::dBToLin(fGainDB);
    for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem) {
      if (p->GetHdrBus() != e.pHdrBus) continue;
      p->SetVolume(p->GetVolume() * fGain);
      p->SetCumulativeDownstreamVolumeDB(p->GetCumulativeDownstreamVolumeDB() + fGainDB, true);
      p->SetWindowTopDB(-fGainDB);
      // The frame's mix volume was taken from the connection volume before the correction.
      p->MixVolume().fNext = p->IsNextSilent() ? 0.0f : p->MixVolume().fNext * fGain;
    }
  }
}

VxMixConnection* CVxVPL3dMixable::GetFirstDirectConnection() const {
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem)
    if (p->IsTypeDirect()) return p;
  return nullptr;
}

void CVxVPL3dMixable::SetPreviousSilentOnAllConnections(bool in_b) {
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem) p->SetPrevSilent(in_b);
}

namespace {
constexpr VxUInt32 kMaxAnonymousObjects = 64;

// The objects' channels one after another onto the anonymous outputs, in ascending object ID, each
// at unity; a later object with the same ID takes the place and the earlier one stays silent.
void GetVolumesForAnonymousMix(const CVxVPL3dMixable& in_owner, VxMixConnection& io_conn,
                               const SpeakerVolumeMatrixCallback* in_pCallback) {
  const VxUInt32 uOutputs = io_conn.GetOutputConfig().uNumChannels;
  VxArrayConnectedObjects& objs = io_conn.Objects();
  VxConnectedObject* apObjects[kMaxAnonymousObjects];
  bool abReset[kMaxAnonymousObjects];
  VxUInt32 uNum = 0, uTotal = 0;
  for (VxUInt32 i = 0; i < objs.Length() && uNum < kMaxAnonymousObjects; ++i) {
    VxConnectedObject& o = objs[i];
    bool bReset = false;
    if (o.ResetMatrixAndFilters(bReset) != VX_Success) continue;
    o.ClearNextSpatialization();
    uTotal += o.GetInputConfig().uNumChannels;
    // A later object under an ID already entered takes its entry.
    VxUInt32 j = 0;
    while (j < uNum && apObjects[j]->InputKey() != o.InputKey()) ++j;
    apObjects[j] = &o;
    abReset[j] = bReset;
    if (j == uNum) ++uNum;
  }
  // Ascending ID (a few objects: insertion sort).
  for (VxUInt32 i = 1; i < uNum; ++i) {
    for (VxUInt32 j = i; j > 0 && apObjects[j - 1]->InputKey() > apObjects[j]->InputKey(); --j) {
      VxConnectedObject* p = apObjects[j];
      apObjects[j] = apObjects[j - 1];
      apObjects[j - 1] = p;
      const bool b = abReset[j];
      abReset[j] = abReset[j - 1];
      abReset[j - 1] = b;
    }
  }
  const VxUInt32 uLimit = uOutputs < uTotal ? uOutputs : uTotal;
  VxUInt32 uOffset = 0;
  for (VxUInt32 e = 0; e < uNum && uOffset < uLimit; ++e) {
    VxConnectedObject& o = *apObjects[e];
    const VxUInt32 uIn = o.GetInputConfig().uNumChannels;
    const VxUInt32 uLeft = uOutputs - uOffset;
    const VxUInt32 k = uIn < uLeft ? uIn : uLeft;
    const VxUInt32 uStride = VX::SpeakerVolumes::Vector::GetNumElements(uOutputs);
    for (VxUInt32 j = 0; j < k; ++j) o.Mix().Next()[j * uStride + uOffset + j] = 1.0f;
    uOffset += uIn;
  }
  if (in_pCallback) (*in_pCallback)(in_owner, io_conn);
  for (VxUInt32 e = 0; e < uNum; ++e)
    if (abReset[e] && apObjects[e]->IsNewObject()) apObjects[e]->CopyNextToPrevSpatialization();
}

// An object's own positioning as the panners read it.
Vx3dData ObjectThreeD(const VxConnectedObject& in_obj) {
  const VxAudioObject::Positioning& pos = in_obj.AudioObject().positioning;
  Vx3dData d;
  const VxVector64& p = pos.threeD.xform.Position();
  d.xform.position = VxVector{(VxReal32)p.X, (VxReal32)p.Y, (VxReal32)p.Z};
  d.xform.front = pos.threeD.xform.OrientationFront();
  d.xform.top = pos.threeD.xform.OrientationTop();
  d.spread = pos.threeD.spread;
  d.focus = pos.threeD.focus;
  d.uEmitterChannelMask = in_obj.EmitterChannelMask();
  return d;
}

// What every mix function of one GetVolumes call reads: the context's 2D positioning as the
// panners take it, whether it changed since the last computation, and the attenuation's spread
// and focus curves (null without an active attenuation or outside listener-relative routing).
struct VolumesHelper {
  VxBehavioralPositioningData posData;
  bool bPosChanged = true;
  const CVxConversionTable* pCurve5 = nullptr;
  const CVxConversionTable* pCurve6 = nullptr;
};

// The record of a context: percentages become fractions; the spatialisation mode counts only for
// listener-relative routing.
VolumesHelper MakeVolumesHelper(const CVxBehavioralCtx* in_pCtx) {
  VolumesHelper h;
  if (!in_pCtx) return h;
  const BaseGenParams& base = in_pCtx->BasePosParams();
  h.bPosChanged = in_pCtx->PosParamsChanged();
  h.posData.center = base.fCenterPct * 0.01f;
  h.posData.panX = base.fPanX * 0.01f;
  h.posData.panY = base.fPanY * 0.01f;
  h.posData.panZ = base.fPanZ * 0.01f;
  h.posData.spatMix = in_pCtx->GetPositioningTypeBlend();
  h.posData.panType = (VxSpeakerPanningType)base.uPannerType;
  if (base.bListenerRelativeRouting) {
    h.posData.spatMode = (Vx3DSpatializationMode)in_pCtx->GetSpatializationMode();
    h.pCurve5 = in_pCtx->ActiveAttenuationCurve(AttenuationCurveID_Spread);
    h.pCurve6 = in_pCtx->ActiveAttenuationCurve(AttenuationCurveID_Focus);
    if (const CVxAttenuation* pAtt = in_pCtx->_GetActiveAttenuation()) h.posData.bHeightSpread = pAtt->IsHeightSpreadEnabled();
  }
  return h;
}

// The rays of the connection's listener (weighted for its type, corrected for their filtering
// when spatial audio pans), in the frame's memory; 0 when there are none or no memory.
VxUInt32 GatherConnectionRays(const CVxBehavioralCtx& in_ctx, const VxMixConnection& in_conn,
                              const VxRayVolumeData**& out_ppRays, VxReal32*& out_pWeights) {
  VxUInt32 uNum = 0;
  const VxRayVolumeData* pRays = in_ctx.GetRays(uNum);
  if (uNum == 0 || !pRays) return 0;
  out_ppRays = VX::TempAlloc::MalignTyped<const VxRayVolumeData*>(VX::TempAlloc::Type_AudioRender,
                                                                  VX::TempAlloc::Lifetime_Current, uNum, 16, "Rays");
  out_pWeights = VX::TempAlloc::MalignTyped<VxReal32>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current,
                                                      uNum, 16, "Ray weights");
  if (!out_ppRays || !out_pWeights) return 0;
  const VxUInt32 n =
      CVxListener::GatherRays(pRays, uNum, in_conn.GetListenerID(), in_conn.GetType(), out_ppRays, out_pWeights);
  if (n > 1 && in_ctx.UseSpatialAudioPanningMode())
    CVxListener::ComputeRayWeightsCorrection(n, in_conn.GetPositionDependentLPF(), in_conn.GetPositionDependentHPF(),
                                             out_ppRays, out_pWeights);
  return n;
}

// Listener-relative panning into speakers or an ambisonic field: every connected object is heard
// along all the rays of the connection's listener, panned ray by ray and combined. Without a ray
// or a listener nothing is touched and no callback is made.
void GetVolumesForStandardMix(const CVxVPL3dMixable& in_owner, VxMixConnection& io_conn, const CVxBehavioralCtx& in_ctx,
                              const VolumesHelper& in_h, const VX::Monitor::MsgContext& in_msg,
                              const SpeakerVolumeMatrixCallback* in_pCallback) {
  const VxRayVolumeData** ppRays = nullptr;
  VxReal32* pWeights = nullptr;
  const VxUInt32 n = GatherConnectionRays(in_ctx, io_conn, ppRays, pWeights);
  const CVxListener* pListener = CVxListener::GetListenerData(io_conn.GetListenerID());
  if (n == 0 || !pListener) return;
  Vx3dData* pData = VX::TempAlloc::MalignTyped<Vx3dData>(VX::TempAlloc::Type_AudioRender,
                                                         VX::TempAlloc::Lifetime_Current, n, 16, "Ray 3D data");
  if (!pData) return;
  const VxUInt8 eCtxMode = (VxUInt8)in_h.posData.spatMode;
  VxArrayConnectedObjects& objs = io_conn.Objects();
  for (VxArrayConnectedObjects::Iterator it = objs.Begin(); it != objs.End(); ++it) {
    bool bReset = false;
    if (it->ResetMatrixAndFilters(bReset) != VX_Success) continue;
    it->CombinePositioningData(in_h.posData);
    VxBehavioralPositioningData& pos = it->AudioObject().positioning.behavioral;
    CVxListener::Apply3dTransforms(ObjectThreeD(*it), n, ppRays, (VxUInt8)pos.spatMode, eCtxMode, *pListener, in_h.pCurve5,
                                   in_h.pCurve6, pData);
    if (eCtxMode > (VxUInt8)pos.spatMode) pos.spatMode = (Vx3DSpatializationMode)eCtxMode;
    CVxListener::ComputeSpeakerMatrixWithRays(*pListener, n, ppRays, pWeights, pData, in_h.bPosChanged || bReset,
                                              it->GetInputConfig(), io_conn, *it, in_ctx.MultiPositionType(), pos,
                                              in_msg);
    if (in_pCallback) (*in_pCallback)(in_owner, io_conn);
    if (bReset && it->IsNewObject()) it->CopyNextToPrevSpatialization();
  }
}

// Listener-relative panning into an audio-objects bus: each connected object stands for one ray
// (its ray ID) and is positioned along it; an object whose ray is gone gets a silent matrix.
void GetVolumesForObjectMix(const CVxVPL3dMixable& in_owner, VxMixConnection& io_conn, const CVxBehavioralCtx& in_ctx,
                            const VolumesHelper& in_h, const SpeakerVolumeMatrixCallback* in_pCallback) {
  VX_ASSERT(io_conn.GetOutputConfig().eConfigType == VX_ChannelConfigType_Objects);
  const VxRayVolumeData** ppRays = nullptr;
  VxReal32* pWeights = nullptr;
  const VxUInt32 n = GatherConnectionRays(in_ctx, io_conn, ppRays, pWeights);
  const CVxListener* pListener = CVxListener::GetListenerData(io_conn.GetListenerID());
  VxArrayConnectedObjects& objs = io_conn.Objects();
  const VxUInt32 uObjs = objs.Length();
  if (uObjs == 0) return;
  bool* pReset = VX::TempAlloc::MalignTyped<bool>(VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, uObjs,
                                                  16, "Object resets");
  Vx3dData* pObjData = VX::TempAlloc::MalignTyped<Vx3dData>(VX::TempAlloc::Type_AudioRender,
                                                            VX::TempAlloc::Lifetime_Current, uObjs, 16, "Object 3D data");
  const Vx3dData** ppObjData = VX::TempAlloc::MalignTyped<const Vx3dData*>(
      VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, uObjs, 16, "Object 3D data pointers");
  VxUInt8* pModes = VX::TempAlloc::MalignTyped<VxUInt8>(VX::TempAlloc::Type_AudioRender,
                                                        VX::TempAlloc::Lifetime_Current, uObjs, 16, "Object modes");
  VxConnectedObject** ppObjs = VX::TempAlloc::MalignTyped<VxConnectedObject*>(
      VX::TempAlloc::Type_AudioRender, VX::TempAlloc::Lifetime_Current, uObjs, 16, "Objects");
  if (!pReset || !pObjData || !ppObjData || !pModes || !ppObjs) return;
  const VxUInt8 eCtxMode = (VxUInt8)in_h.posData.spatMode;
  for (VxUInt32 i = 0; i < uObjs; ++i) {
    VxConnectedObject& o = objs[i];
    ppObjs[i] = &o;
    pObjData[i] = Vx3dData();
    ppObjData[i] = &pObjData[i];
    pReset[i] = false;
    VxBehavioralPositioningData& pos = o.AudioObject().positioning.behavioral;
    pModes[i] = (VxUInt8)pos.spatMode;
    if (o.ResetMatrixAndFilters(pReset[i]) != VX_Success) continue;
    VxUInt32 r = 0;
    while (r < n && ppRays[r]->ID() != o.RayID()) ++r;
    if (r < n && pListener) {
      o.CombinePositioningData(in_h.posData);
      Vx3dData d;
      CVxListener::Apply3dTransforms(ObjectThreeD(o), 1, &ppRays[r], (VxUInt8)pos.spatMode, eCtxMode, *pListener,
                                     in_h.pCurve5, in_h.pCurve6, &d);
      if (eCtxMode > (VxUInt8)pos.spatMode) pos.spatMode = (Vx3DSpatializationMode)eCtxMode;
      pModes[i] = (VxUInt8)pos.spatMode;
      CVxListener::ComputeSpeakerMatrixForObject(pWeights[r], d, o.GetInputConfig(), o, pObjData[i]);
    } else {
      o.ClearNextSpatialization();
    }
  }
  if (n > 1 && in_ctx.MultiPositionType() != 1)
    CVxListener::MultiDirectionGainCorrectionForObjects(n, ppRays, pWeights, ppObjs, ppObjData, pModes, uObjs);
  if (in_pCallback) (*in_pCallback)(in_owner, io_conn);
  for (VxUInt32 i = 0; i < uObjs; ++i)
    if (pReset[i] && objs[i].IsNewObject()) objs[i].CopyNextToPrevSpatialization();
}

// Panned from the 2D positioning of each object (the sender's folded into its own).
void GetVolumesForNonRelativePanning(const CVxVPL3dMixable& in_owner, VxMixConnection& io_conn, const VolumesHelper& in_h,
                                     const VX::Monitor::MsgContext& in_ctx, const SpeakerVolumeMatrixCallback* in_pCallback) {
  VxArrayConnectedObjects& objs = io_conn.Objects();
  for (VxArrayConnectedObjects::Iterator it = objs.Begin(); it != objs.End(); ++it) {
    bool bReset = false;
    if (it->ResetMatrixAndFilters(bReset) != VX_Success) continue;
    it->CombinePositioningData(in_h.posData);
    const VxBehavioralPositioningData& behavioral = it->AudioObject().positioning.behavioral;
    const bool bRecompute = in_h.bPosChanged || bReset;
    const VxChannelConfig out = it->GetMxOutputConfig();
    // The steady state keeps last frame's matrix: copied here without the panning call, and
    // without gathering the positioning that only the panning reads.
    if (CVxListener::KeepsSpeakerMatrix(bRecompute, out, io_conn.IsPrevSilent(), behavioral.spatMode)) {
      VxAudioMix& mix = it->Mix();
      if (mix.Next()) mix.CopyPrevToNext(it->GetInputConfig().uNumChannels, out.uNumChannels);
    } else {
      VxPositioningData posData;
      posData.threeD = ObjectThreeD(*it);
      posData.behavioral = behavioral;
      CVxListener::ComputeSpeakerMatrix(bRecompute, it->GetInputConfig(), io_conn, *it, posData, in_ctx);
    }
    if (in_pCallback) (*in_pCallback)(in_owner, io_conn);
    if (bReset && it->IsNewObject()) it->CopyNextToPrevSpatialization();
  }
}
}  // namespace

void SpeakerVolumeMatrixCallback::operator()(const CVxVPL3dMixable& in_owner, VxMixConnection& io_conn) const {
  VxSpeakerVolumeMatrixCallbackInfo info;
  VxArrayConnectedObjects& objs = io_conn.Objects();
  if (objs.Length() == 1) {
    VxConnectedObject& o = objs[0];
    info.pVolumes = o.Mix().Next();
    info.inputConfig = o.GetInputConfig();
    if (io_conn.GetOutputConfig().eConfigType == VX_ChannelConfigType_Objects)
      info.outputConfig = o.GetInputConfig();
    else
      info.outputConfig = o.GetMxOutputConfig();
  } else {
    info.inputConfig.SetObject();
    info.outputConfig.SetObject();
  }
  info.pfBaseVolume = &io_conn.MixVolume().fNext;
  info.pfEmitterListenerVolume = &io_conn.RayVolume().fNext;
  // Every bus instance is its bus's mixer plug-in context.
  VxVPL* pOut = io_conn.GetOutputBus();
  info.pMixerContext = pOut ? static_cast<VX::IVxMixerPluginContext*>(pOut) : nullptr;
  info.gameObjID = in_owner.GetGameObjectID();
  if (m_playingID != 0) {
    if (g_pPlayingMgr) g_pPlayingMgr->NotifySpeakerVolumeMatrix(m_playingID, &info);
  } else if (g_pBusCallbackMgr) {
    g_pBusCallbackMgr->DoVolumeCallback(in_owner._GetAudioNodeID(), &info);
  }
}

void CVxVPL3dMixable::GetVolumes(CVxBehavioralCtx* in_pCtx, VxReal32 in_fVolumeFactor, bool in_bFadeIn,
                                 const SpeakerVolumeMatrixCallback* in_pCallback) {
  const VxReal32 fVolume = m_fBehavioralVolume * in_fVolumeFactor;
  const VolumesHelper helper = MakeVolumesHelper(in_pCtx);
  // The panners name the voice only in the reports of the out-of-range check: without the check
  // the context is never read, so it is not gathered.
  VX::Monitor::MsgContext msgCtx;
  if (g_settings.bDebugOutOfRangeCheckEnabled) {
    CVxRegisteredObj* pObj = in_pCtx ? in_pCtx->GetGameObjectPtr() : nullptr;
    msgCtx = VX::Monitor::MsgContext(GetPlayingID(), pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT,
                                     in_pCtx ? in_pCtx->GetSoundID() : 0);
  }
  for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
    VxRamp& mix = c->MixVolume();
    if (c->IsNextSilent()) {
      mix.fNext = 0.0f;
      if (c->IsPrevSilent()) continue;
    } else {
      mix.fNext = fVolume * c->GetVolume();
    }
    // Listener-relative routing of a spatialised context pans along the rays toward the
    // connection's listener (reflections sends excepted).
    const bool bRays = in_pCtx && in_pCtx->HasListenerRelativeRouting() && in_pCtx->GetSpatializationMode() != 0 &&
                       c->GetType() != ConnectionType_ReflectionsSend;
    if (bRays && c->GetOutputConfig().eConfigType == VX_ChannelConfigType_Objects)
      GetVolumesForObjectMix(*this, *c, *in_pCtx, helper, in_pCallback);
    else if (bRays)
      GetVolumesForStandardMix(*this, *c, *in_pCtx, helper, msgCtx, in_pCallback);
    else if (c->GetOutputConfig().eConfigType == VX_ChannelConfigType_Anonymous)
      GetVolumesForAnonymousMix(*this, *c, in_pCallback);
    else
      GetVolumesForNonRelativePanning(*this, *c, helper, msgCtx, in_pCallback);
    if (c->IsPrevSilent()) {
      // Fades in from silence with its new matrix from the first sample.
      mix.fPrev = 0.0f;
      VxArrayConnectedObjects& objs = c->Objects();
      for (VxArrayConnectedObjects::Iterator it = objs.Begin(); it != objs.End(); ++it)
        if (it->Mix().IsAllocated()) it->CopyNextToPrevSpatialization();
    } else if (!m_bHasProcessedFrame) {
      c->CopyNextToPrevMixVolumes();
      if (in_bFadeIn) mix.fPrev = 0.0f;
    }
    if (c->IsMonitoringMute()) c->Mute();
  }
  if (in_pCtx) in_pCtx->UpdatePrevPosParams();
}

// ---- Monitoring mute and solo ----

namespace {
template <class TFunc>
void Visit(CVxVPL3dMixable* in_pMixable, bool& io_bVisited, TFunc in_func) {
  if (io_bVisited) return;
  io_bVisited = true;
  in_func(in_pMixable);
  io_bVisited = false;
}
}  // namespace

void CVxVPL3dMixable::ClearMonitoringMuteSolo(bool in_bMuteByDefault) {
  for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) c->ClearMuteSolo(in_bMuteByDefault);
}

void CVxVPL3dMixable::SetMonitoringMuteSolo_Voice(bool in_bMute, bool in_bSolo) {
  if (!in_bMute && !in_bSolo) return;
  for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
    if (in_bMute)
      c->SetMute();
    else
      c->SetSolo();
    if (in_bSolo) {
      CVxVPL3dMixable* pOut = c->GetOutputBus();
      Visit(pOut, pOut->m_bVisited, [](CVxVPL3dMixable* p) { p->PropagateSoloDownstream(); });
    }
  }
}

void CVxVPL3dMixable::SetMonitoringMuteSolo_DirectOnly(bool in_bMute, bool in_bSolo) {
  if (!in_bMute && !in_bSolo) return;
  for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
    if (!c->IsTypeDirect()) continue;
    if (in_bMute) {
      c->SetMute();
    } else {
      c->SetSolo();
      CVxVPL3dMixable* pOut = c->GetOutputBus();
      Visit(pOut, pOut->m_bVisited, [](CVxVPL3dMixable* p) { p->PropagateSoloDownstream(); });
    }
  }
}

void CVxVPL3dMixable::SetMonitoringMuteSolo_Bus(bool in_bMute, bool in_bSolo, bool in_bMuteDirect, bool in_bSoloDirect,
                                                bool in_bImplicitSolo) {
  if (in_bSolo || in_bSoloDirect) Visit(this, m_bVisited, [](CVxVPL3dMixable* p) { p->PropagateSoloUpstream(); });
  if (!in_bMute && !in_bSolo && !in_bMuteDirect && !in_bSoloDirect && !in_bImplicitSolo) return;
  for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
    const bool m = in_bMute || (in_bMuteDirect && c->IsTypeDirect());
    const bool s = in_bSolo || (in_bSoloDirect && c->IsTypeDirect());
    if (m)
      c->SetMute();
    else if (s)
      c->SetSolo();
    else if (in_bImplicitSolo)
      c->SetImplicitSolo();
    if (s) {
      CVxVPL3dMixable* pOut = c->GetOutputBus();
      Visit(pOut, pOut->m_bVisited, [](CVxVPL3dMixable* p) { p->PropagateSoloDownstream(); });
    }
  }
}

void CVxVPL3dMixable::PropagateSoloDownstream() {
  for (VxMixConnection* c = m_pFirstOutput; c; c = c->pNextItem) {
    if (!c->IsMuteSoloExplicit()) c->SetImplicitSolo();
    CVxVPL3dMixable* pOut = c->GetOutputBus();
    Visit(pOut, pOut->m_bVisited, [](CVxVPL3dMixable* p) { p->PropagateSoloDownstream(); });
  }
}

void CVxVPL3dMixable::PropagateSoloUpstream() {
  for (VxMixConnection* in = m_pFirstInput; in; in = in->pNextInput) {
    CVxVPL3dMixable* pOwner = in->Owner();
    for (VxMixConnection* c = pOwner->m_pFirstOutput; c; c = c->pNextItem) {
      if (c->IsMuteSoloExplicit()) continue;
      if (c->GetOutputBus() == this)
        c->SetImplicitSolo();
      else if (!c->IsMonitoringSolo())
        c->SetImplicitMute();
    }
    Visit(pOwner, pOwner->m_bVisited, [](CVxVPL3dMixable* p) { p->PropagateSoloUpstream(); });
  }
}
