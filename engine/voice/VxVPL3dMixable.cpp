#include "voice/VxVPL3dMixable.h"

#include <cmath>
#include <new>

#include "bus/VxBus.h"
#include "bus/VxBusCtx.h"
#include "gameobjects/VxRegisteredObj.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "lower/VxVolumeThreshold.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxBehavioralCtx.h"

namespace {
// dB of a linear gain; silence for 0 and below.
VxReal32 VxMath_LinToDB(VxReal32 in_fLin) {
  return in_fLin > 0.0f ? 20.0f * std::log10(in_fLin) : VX_SILENCE_DB;
}
}  // namespace

CVxVPL3dMixable::~CVxVPL3dMixable() {
  while (m_pFirstOutput) RemoveOutputBus(m_pFirstOutput);
}

VxGameObjectID CVxVPL3dMixable::GetGameObjectID() const {
  CVxRegisteredObj* pObj = m_pCtx ? m_pCtx->GetGameObjectPtr() : nullptr;
  return pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT;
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
  void* pMem = VxAllocAligned(VxMemID_Processing, sizeof(VxMixConnection), 16);
  if (!pMem) return VX_InsufficientMemory;
  VxMixConnection* pConn = new (pMem) VxMixConnection(this, in_pEntry, in_pEntry->GetHdrBus(), in_eType, in_bStartSilent);
  pConn->pNextItem = m_pFirstOutput;
  m_pFirstOutput = pConn;
  CVxLEngine::SetVPLsDirty();
  return VX_Success;
}

void CVxVPL3dMixable::RemoveOutputBus(VxMixConnection* in_pConnection) {
  VxMixConnection** pp = &m_pFirstOutput;
  while (*pp && *pp != in_pConnection) pp = &(*pp)->pNextItem;
  VX_ASSERT(*pp);
  if (!*pp) return;
  *pp = in_pConnection->pNextItem;
  in_pConnection->~VxMixConnection();
  VxFree(VxMemID_Processing, in_pConnection);
  CVxLEngine::SetVPLsDirty();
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

void CVxVPL3dMixable::Connect(VxMixConnection* in_pInput) {
  in_pInput->pNextInput = nullptr;
  if (m_pLastInput)
    m_pLastInput->pNextInput = in_pInput;
  else
    m_pFirstInput = in_pInput;
  m_pLastInput = in_pInput;
  ++m_uNumInputs;
}

void CVxVPL3dMixable::Disconnect(VxMixConnection* in_pInput) {
  VxMixConnection* pPrev = nullptr;
  for (VxMixConnection* p = m_pFirstInput; p; pPrev = p, p = p->pNextInput) {
    if (p != in_pInput) continue;
    if (pPrev)
      pPrev->pNextInput = p->pNextInput;
    else
      m_pFirstInput = p->pNextInput;
    if (m_pLastInput == p) m_pLastInput = pPrev;
    --m_uNumInputs;
    p->pNextInput = nullptr;
    return;
  }
}

void CVxVPL3dMixable::DisconnectAllInputs() {
  while (m_pFirstInput) m_pFirstInput->Owner()->RemoveOutputBus(m_pFirstInput);
}

bool CVxVPL3dMixable::EvaluateAudibility(bool& out_bAllNextSilent) const {
  bool bAllNext = true, bAllPrev = true;
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem) {
    bAllPrev = bAllPrev && p->IsPrevSilent();
    bAllNext = bAllNext && p->IsNextSilent();
  }
  out_bAllNextSilent = bAllNext;
  if (m_bHasProcessedFrame) return !bAllNext || !bAllPrev;
  return !bAllNext;
}

void CVxVPL3dMixable::InitializeDownstreamGainDB() { m_fDownstreamGainDB = VxMath_LinToDB(m_fBehavioralVolume); }

void CVxVPL3dMixable::ManageAuxSends() {
  if (!m_pCtx) return;
  VxAuxSendValueEx aSends[CVxBehavioralCtx::kMaxAuxSends];
  const VxUInt32 uNum = m_pCtx->GetAuxSendsValues(aSends);
  for (VxUInt32 i = 0; i < uNum; ++i)
    if (aSends[i].pAuxBus) CVxLEngine::CreateOrUpdateAuxConnection(aSends[i].pAuxBus, aSends[i], this);
}

void CVxVPL3dMixable::UpdateConnections(bool in_bIsVoice) {
  if (in_bIsVoice) ManageAuxSends();
  VxAuxSendValueEx aSends[CVxBehavioralCtx::kMaxAuxSends];
  const VxUInt32 uNumSends = m_pCtx ? m_pCtx->GetAuxSendsValues(aSends) : 0;
  const VxReal32 fGainDB = VxMath_LinToDB(m_fBehavioralVolume);
  for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem) {
    VxReal32 fVolume = 1.0f;
    if (!p->IsTypeDirect()) {
      for (VxUInt32 i = 0; i < uNumSends; ++i) {
        if (aSends[i].pAuxBus == p->GetOutputBusCtx().GetBus()) {
          fVolume = aSends[i].fControlValue;
          p->SetBehavioralLPF(aSends[i].fLPFValue);
          p->SetBehavioralHPF(aSends[i].fHPFValue);
        }
      }
    }
    const VxReal32 fDB = fGainDB + VxMath_LinToDB(fVolume) + p->GetOutputBus()->DownstreamGainDB();
    p->UpdateVolumes(1.0f, fVolume, fDB, true);
    // The mix volume of this frame: silence fades in from 0; a sender's first frame starts flat.
    VxRamp& mix = p->MixVolume();
    mix.fNext = p->IsNextSilent() ? 0.0f : m_fBehavioralVolume * p->GetVolume();
    if (p->IsPrevSilent())
      mix.fPrev = 0.0f;
    else if (!m_bHasProcessedFrame)
      p->CopyNextToPrevMixVolumes();
    if (p->IsMonitoringMute()) p->Mute();
  }
}
