// Live operations of the node base: tree queries, requests on the node's instances, media
// preparation by ID, live edits of properties, overrides and positioning, the effect chain and
// metadata lists, and the metadata gathered along the bus chain.
#include <cstring>

#include "bus/VxBus.h"
#include "events/VxAction.h"
#include "bus/VxFXDesc.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
constexpr VxUInt16 kSettingAttenuation = 1u << 6;
constexpr VxUInt16 kSettingHoldEmitter = 1u << 7;
constexpr VxUInt16 kSettingHoldListener = 1u << 8;
constexpr VxUInt16 kSettingDiffraction = 1u << 9;

bool HasAutomation(VxUInt32 in_ePosType) { return in_ePosType == 1 || in_ePosType == 2; }
}  // namespace

// ---- Tree queries -----------------------------------------------------------------------------

CVxParameterNodeBase* CVxParameterNodeBase::GetControlBus() const {
  for (const CVxParameterNodeBase* p = this; p; p = p->Parent())
    if (p->ParentBus()) return p->ParentBus();
  return nullptr;
}

void CVxParameterNodeBase::GetMonitoringMuteSoloState(bool& io_bSolo, bool& io_bMute) const {
  for (const CVxParameterNodeBase* p = this; p; p = p->Parent()) {
    io_bSolo = io_bSolo || p->m_bMonitoringSolo;
    io_bMute = io_bMute || p->m_bMonitoringMute;
    if (io_bMute) return;
  }
}

void CVxParameterNodeBase::GetCtrlBusMonitoringMuteSoloState(bool& io_bSolo, bool& io_bMute) const {
  for (const CVxParameterNodeBase* b = GetControlBus(); b && !io_bMute; b = b->BusParent()) {
    const CVxBus* pBus = dynamic_cast<const CVxBus*>(b);
    if (pBus && pBus->IsMixingBus()) return;
    io_bSolo = io_bSolo || b->m_bMonitoringSolo;
    io_bMute = io_bMute || b->m_bMonitoringMute;
  }
}

CVxBus* CVxParameterNodeBase::GetMixingBus() {
  if (IsBusCategory()) return static_cast<CVxBus*>(this)->GetMixingBus();
  if (ParentBus()) return static_cast<CVxBus*>(ParentBus())->GetMixingBus();
  return Parent() ? Parent()->GetMixingBus() : nullptr;
}

VXRESULT CVxParameterNodeBase::AddChild(VxUniqueID in_childID, bool in_bIsBus) {
  if (in_childID == VX_INVALID_UNIQUE_ID) return VX_InvalidID;
  CVxParameterNodeBase* pChild = GetNodePtrAndAddRef(in_childID, in_bIsBus ? NodeType_Bus : NodeType_Audio);
  if (!pChild) return VX_IDNotFound;
  const VXRESULT eRes = AddChildInternal(pChild);
  pChild->Release();
  return eRes;
}

VXRESULT CVxParameterNodeBase::AddChild(const VexloObjectIDext& in_child) { return AddChild(in_child.id, in_child.bIsBus); }

CVxParameterNodeBase* CVxParameterNodeBase::GetNodePtrAndAddRef(const VexloObjectIDext& in_id) {
  return GetNodePtrAndAddRef(in_id.id, in_id.bIsBus ? NodeType_Bus : NodeType_Audio);
}

bool CVxParameterNodeBase::CheckSyncTypesInTree(VxUInt32 in_group, CVxStateSyncArray& io_array) const {
  for (const CVxParameterNodeBase* p = this; p; p = p->Parent()) {
    if (p->CheckSyncTypes(in_group, io_array)) return true;
    for (const CVxParameterNodeBase* b = p->ParentBus(); b; b = b->BusParent())
      if (b->CheckSyncTypes(in_group, io_array)) return true;
  }
  return false;
}

bool CVxParameterNodeBase::GetStateSyncTypes(VxUInt32 in_group, CVxStateSyncArray& io_array, bool& io_bBusVisited) const {
  if (CheckSyncTypes(in_group, io_array)) return true;
  if (!io_bBusVisited && ParentBus()) {
    io_bBusVisited = true;
    for (const CVxParameterNodeBase* b = ParentBus(); b; b = b->BusParent())
      if (b->CheckSyncTypes(in_group, io_array)) return true;
  }
  return Parent() ? Parent()->GetStateSyncTypes(in_group, io_array, io_bBusVisited) : false;
}

// ---- Requests ---------------------------------------------------------------------------------

void CVxParameterNodeBase::RunAction(VxUInt32 in_eType, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID,
                                     VxInt32 in_iTransitionMs, VxUInt32 in_eCurve) {
  ActionParams params;
  params.eType = in_eType;
  params.pGameObj = in_pGameObj;
  params.playingID = in_playingID;
  params.transParams = TransParams(in_iTransitionMs, (VxCurveInterpolation)in_eCurve);
  ExecuteAction(params);
}

void CVxParameterNodeBase::Stop(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, VxInt32 in_iTransitionMs,
                                VxUInt32 in_eCurve) {
  RunAction(0, in_pGameObj, in_playingID, in_iTransitionMs, in_eCurve);
}

void CVxParameterNodeBase::Pause(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, VxInt32 in_iTransitionMs,
                                 VxUInt32 in_eCurve) {
  RunAction(1, in_pGameObj, in_playingID, in_iTransitionMs, in_eCurve);
}

void CVxParameterNodeBase::Resume(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, VxInt32 in_iTransitionMs,
                                  VxUInt32 in_eCurve) {
  RunAction(2, in_pGameObj, in_playingID, in_iTransitionMs, in_eCurve);
}

VXRESULT CVxParameterNodeBase::PrepareNodeData(VxUniqueID in_id) {
  CVxParameterNodeBase* p = GetNodePtrAndAddRef(in_id, NodeType_Audio);
  if (!p) return VX_Fail;
  const VXRESULT eRes = p->PrepareData();
  if (eRes != VX_Success) p->Release();  // on success the reference stays with the preparation
  return eRes;
}

void CVxParameterNodeBase::UnPrepareNodeData(VxUniqueID in_id) {
  CVxParameterNodeBase* p = GetNodePtrAndAddRef(in_id, NodeType_Audio);
  if (!p) return;
  p->UnPrepareData();
  p->Release();  // the preparation's
  p->Release();  // the lookup's
}

// ---- Live edits of properties -----------------------------------------------------------------

void CVxParameterNodeBase::Notification(VxUInt32 in_ePropID, VxReal32 in_fDelta, VxReal32 in_fValue) {
  if (!ParamMustNotify(in_ePropID)) return;
  NotifParams params;
  params.eType = in_ePropID;
  params.fValue = in_fValue;
  params.fDelta = in_fDelta;
  ParamNotification(params);
}

bool CVxParameterNodeBase::ParamOverriden(VxUInt32 in_ePropID) const {
  if (in_ePropID < 8 || in_ePropID > 26) return false;
  const bool bTop = Parent() == nullptr;
  if (in_ePropID == 12 || in_ePropID == 24 || in_ePropID == 25) return IsOverridden(12) || bTop;
  if (in_ePropID >= 13 && in_ePropID <= 15) return ParentBus() != nullptr;
  if (in_ePropID == 26) return IsOverridden(26) || bTop;
  return IsOverridden(8) || bTop;
}

void CVxParameterNodeBase::PositioningChangeNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj) {
  ++m_uPositioningNotifications;
  if (PositioningInfoOverrideParent()) PropagatePositioningNotification(in_fValue, in_ePropID, in_pGameObj);
}

VXRESULT CVxParameterNodeBase::SetVxProp(VxUInt32 in_ePropID, VxReal32 in_fValue, VxReal32, VxReal32) {
  if (in_ePropID > 255) return VX_InvalidParameter;
  const VxReal32 fCurrent = GetAuthoredProp(in_ePropID).fValue;
  const VxReal32 fDelta = in_fValue - fCurrent;
  const bool bVolumes = in_ePropID <= 5;
  const bool bSends = in_ePropID >= 8 && in_ePropID <= 26;
  const bool bPans = in_ePropID >= VxPropID_2DPanX && in_ePropID <= VxPropID_2DPanZ;
  const bool bPosAbs = in_ePropID == VxPropID_CenterPercent || in_ePropID == VxPropID_PositioningTypeBlend;
  if (in_fValue == fCurrent) return VX_Success;
  const VXRESULT eRes = Props().SetVxProp(in_ePropID, VxPropValue(in_fValue));
  if (eRes != VX_Success) return eRes;
  // Every change is a live edit of this node; a send is logged only where this node decides it.
  if (!bSends || !Parent() || IsOverridden(in_ePropID)) {
    VxDeltaMonitorUpdateBrace brace(VxDeltaType_LiveEdit, ID());
    VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, in_ePropID, in_fValue, fCurrent);
  }
  if (bVolumes || bSends)
    Notification(in_ePropID, fDelta, in_fValue);
  else if (bPans)
    PositioningChangeNotification(fDelta, in_ePropID, nullptr);
  else if (bPosAbs)
    PositioningChangeNotification(in_fValue, in_ePropID, nullptr);
  else
    RecalcNotification(false, false);
  return VX_Success;
}

VXRESULT CVxParameterNodeBase::SetVxPropInt(VxUInt32 in_ePropID, VxInt32 in_iValue, VxInt32, VxInt32) {
  if (in_ePropID > 255) return VX_InvalidParameter;
  if (GetAuthoredProp(in_ePropID).iValue == in_iValue && Props().FindProp(in_ePropID)) return VX_Success;
  VxPropValue v;
  v.iValue = in_iValue;
  const VXRESULT eRes = Props().SetVxProp(in_ePropID, v);
  if (eRes == VX_Success) RecalcNotification(false, false);
  return eRes;
}

// ---- Overrides and flags ----------------------------------------------------------------------

void CVxParameterNodeBase::SetUseGameAuxSends(bool in_b) {
  if (UseGameAuxSends() == in_b) return;
  SetNodeFlag(Flag_UseGameAuxSends, in_b);
  RecalcNotification(false, false);
}

VXRESULT CVxParameterNodeBase::SetAuxBusSend(VxUniqueID in_auxBusID, VxUInt32 in_uIndex) {
  if (in_uIndex >= 4) return VX_InvalidParameter;
  if (GetAuxBusSend(in_uIndex) == in_auxBusID) return VX_Success;
  if (!m_pAux) {
    m_pAux = (VxUniqueID*)VxAlloc(VxMemID_Structure, 4 * sizeof(VxUniqueID));
    if (!m_pAux) return VX_InsufficientMemory;
    std::memset(m_pAux, 0, 4 * sizeof(VxUniqueID));
  }
  m_pAux[in_uIndex] = in_auxBusID;
  RecalcNotification(false, false);
  return VX_Success;
}

void CVxParameterNodeBase::SetReflectionsAuxBus(VxUniqueID in_auxBusID) {
  if (m_reflectionsAuxBus == in_auxBusID) return;
  m_reflectionsAuxBus = in_auxBusID;
  RecalcNotification(false, false);
}

void CVxParameterNodeBase::SetPositioningInfoOverrideParent(bool in_b) {
  ResetRTPC();
  SetOverrideBits(kPositioningBits, in_b);
  UpdateRTPC();
}

// The positioning setters below tell the node's instances only while it has some; a bus counts
// its instances itself, which IsActiveOrPlaying answers for every kind of node.
void CVxParameterNodeBase::SetEnableDiffraction(bool in_b) {
  m_positioning = (VxUInt16)(in_b ? (m_positioning | kSettingDiffraction) : (m_positioning & ~kSettingDiffraction));
  if (IsActiveOrPlaying()) InvalidatePositioning();
}

bool CVxParameterNodeBase::IsInHdrHierarchy() const {
  if (HasHdrBusBits()) return true;
  if (ParentBus()) return ParentBus()->IsInHdrHierarchy();
  return Parent() && Parent()->IsInHdrHierarchy();
}

// ---- Effects and metadata ---------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::UpdateEffects(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates, VxUInt32 in_eLevel) {
  if (in_uCount && !in_pUpdates) return VX_InvalidParameter;
  for (VxUInt32 i = 0; i < in_uCount; ++i)
    if (in_pUpdates[i].uiIndex >= kNumFXSlots) return VX_InvalidParameter;
  if ((SharedSetOverride)in_eLevel < m_effectSlots.ViewOverride()) return VX_Success;
  return m_effectSlots.UpdateEffects(in_uCount, in_pUpdates, (SharedSetOverride)in_eLevel, false);
}

void CVxParameterNodeBase::ResetAllBypassFX(CVxRegisteredObj* in_pGameObj) {
  ResetBypassAllFX(in_pGameObj);
  // Every slot's authored flag back into the game object's record (or the global one, which every
  // record follows), then the voices and bus instances re-read all their slots once.
  bool bChanged = false;
  const auto reset = [&](VxUInt8 in_uSlot) {
    const bool bAuthored = m_effectSlots.GetBypassEffect(in_uSlot);
    if (GetBypassFX(in_uSlot, in_pGameObj) != bAuthored) bChanged = true;
    SetBypassOverride((VxInt32)in_uSlot, bAuthored, in_pGameObj, true);
  };
  if (const VxEffectSlots* pSlots = m_effectSlots.Slots())
    for (VxUInt32 i = 0; i < pSlots->Length(); ++i) reset(pSlots->At(i)->Slot());
  // The record may hold bypassed slots the node has not.
  const CVxSIS* pSIS = in_pGameObj ? m_SISOwner.FindSIS(in_pGameObj) : m_SISOwner.GetGlobalSIS();
  if (pSIS)
    for (VxUInt32 i = 0; i < pSIS->EffectSlots().Length(); ++i) {
      // Read again each time: a reset may change the record's slots.
      const VxEffectSlot* pSlot = pSIS->EffectSlots().At(i);
      if (pSlot && pSlot->bBypass != m_effectSlots.GetBypassEffect(pSlot->Slot())) reset(pSlot->Slot());
    }
  if (!bChanged) return;
  ++m_uBypassNotifications;
  NotifyBypassFX(in_pGameObj);
}

VXRESULT CVxParameterNodeBase::UpdateMetadata(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates) {
  if (in_uCount == 0 && !in_pUpdates) {
    if (m_pMetadata && m_pMetadata->pSlots) {
      VxFree(VxMemID_Structure, m_pMetadata->pSlots);
      m_pMetadata->pSlots = nullptr;
      m_pMetadata->uCount = 0;
      m_pMetadata->uReserved = 0;
    }
    return VX_Success;
  }
  if (!in_pUpdates) return VX_InvalidParameter;
  if (!m_pMetadata) {
    m_pMetadata = VxNew(VxMemID_Structure, MetadataChunk)();
    if (!m_pMetadata) return VX_InsufficientMemory;
    s_uNodesWithMetadata.fetch_add(1, std::memory_order_relaxed);
  }
  if (in_uCount != m_pMetadata->uCount) {
    if (in_uCount > m_pMetadata->uReserved) {
      MetadataSlot* pNew = (MetadataSlot*)VxAlloc(VxMemID_Structure, in_uCount * sizeof(MetadataSlot));
      if (!pNew) return VX_InsufficientMemory;
      if (m_pMetadata->pSlots) VxFree(VxMemID_Structure, m_pMetadata->pSlots);
      m_pMetadata->pSlots = pNew;
      m_pMetadata->uReserved = in_uCount;
    }
    // The array never shrinks; a new count clears every entry.
    for (VxUInt32 i = 0; i < m_pMetadata->uReserved; ++i) new (&m_pMetadata->pSlots[i]) MetadataSlot();
    m_pMetadata->uCount = in_uCount;
  }
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    m_pMetadata->pSlots[i].id = in_pUpdates[i].fxID;
    m_pMetadata->pSlots[i].bShareSet = in_pUpdates[i].bShareSet;
  }
  return VX_Success;
}

namespace {
// Calls in_f on each node whose metadata the voices of in_pNode gather, in order.
template <typename F>
void ForEachMetadataSource(const CVxParameterNodeBase* in_pNode, F in_f) {
  const CVxParameterNodeBase* pBus = nullptr;
  if (in_pNode->IsBusCategory()) {
    pBus = in_pNode;
  } else {
    const CVxParameterNodeBase* p = in_pNode;
    while (true) {
      if (!pBus && p->ParentBus()) pBus = p->ParentBus();
      if (p->IsOverridden(54) || !p->Parent()) break;
      p = p->Parent();
    }
    in_f(p);
    for (const CVxParameterNodeBase* q = p; !pBus && q; q = q->Parent()) pBus = q->ParentBus();
  }
  // The bus chain up to a mixing bus: a node whose first bus mixes takes no bus entries.
  for (const CVxParameterNodeBase* b = pBus; b; b = b->BusParent()) {
    if (static_cast<const CVxBus*>(b)->IsMixingBus()) break;
    in_f(b);
  }
}
}  // namespace

std::atomic<VxUInt32> CVxParameterNodeBase::s_uNodesWithMetadata{0};

VxUInt32 CVxParameterNodeBase::GetNumMetadata() const {
  if (s_uNodesWithMetadata.load(std::memory_order_relaxed) == 0) return 0;
  VxUInt32 n = 0;
  ForEachMetadataSource(this, [&n](const CVxParameterNodeBase* p) { n += p->GetNumMetadataSlots(); });
  return n;
}

void CVxParameterNodeBase::GetMetadataArray(VxFXDesc* out_pDescs) const {
  if (!out_pDescs) return;
  VxUInt32 n = 0;
  ForEachMetadataSource(this, [&n, out_pDescs](const CVxParameterNodeBase* p) {
    for (VxUInt32 i = 0; i < p->GetNumMetadataSlots(); ++i) {
      const MetadataSlot* s = p->GetMetadataSlot(i);
      VxFXDesc& d = out_pDescs[n++];
      d.Clear();
      if (s->id && g_pIndex) {
        // The lookup's reference becomes the descriptor's.
        CVxIndexable* pFx = (s->bShareSet ? g_pIndex->GetFxShareSet() : g_pIndex->GetFxCustom()).AddRefIndexable(s->id);
        d.pFx.Attach(static_cast<CVxFxBase*>(pFx));
      }
    }
  });
}

// ---- Positioning ------------------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::Ensure3DAutomationAllocated() {
  if (m_p3DAutomation) return VX_Success;
  // Automation implies overriding the parent's positioning.
  SetOverrideBits(kPositioningBits, true);
  m_p3DAutomation = VxNew(VxMemID_Structure, CVx3DAutomationParamsEx)();
  if (!m_p3DAutomation) return VX_InsufficientMemory;
  m_p3DAutomation->SetPathOwner(ID());
  return VX_Success;
}

void CVxParameterNodeBase::PosSetPositioningOverride(bool in_b) {
  const bool bChanged = in_b != PositioningInfoOverrideParent();
  if (bChanged) {
    SetOverrideBits(kPositioningBits, in_b);
    if (!in_b && m_p3DAutomation) {
      InvalidateAllPaths();  // the voices walk the arrays about to go
      Free3DAutomation();
    }
  }
  if (IsActiveOrPlaying() && (in_b || bChanged)) InvalidatePositioning();
}

void CVxParameterNodeBase::PosSetPanningType(VxUInt32 in_eType) {
  m_uNodeFlags = (m_uNodeFlags & ~(7u << 19)) | ((in_eType & 7u) << 19);
  if (IsActiveOrPlaying()) {
    PositioningChangeNotification((VxReal32)(in_eType & 7u), VxPositioningPropID_PanningType, nullptr);
    CVxLEngine::ReevaluateGraph(true);
  }
}

void CVxParameterNodeBase::SetListenerRelativeRouting(bool in_b) {
  SetNodeFlag(Flag_ListenerRelative, in_b);
  if (!IsActiveOrPlaying()) return;
  CVxParameterNodeBase* p = this;
  while (!p->PositioningInfoOverrideParent() && p->Parent()) p = p->Parent();
  p->PropagatePositioningNotification(p->HasListenerRelativeRouting() ? 1.0f : 0.0f, VxPositioningPropID_ListenerRelative, nullptr);
  CVxLEngine::ReevaluateGraph(false);
}

void CVxParameterNodeBase::PosSet3DPositionType(VxUInt32 in_eType) {
  if ((m_positioning & 7u) == (in_eType & 7u)) return;
  m_positioning = (VxUInt16)((m_positioning & ~7u) | (in_eType & 7u));
  if (HasAutomation(in_eType & 7u)) Ensure3DAutomationAllocated();
  if (IsActiveOrPlaying()) InvalidatePositioning();
}

void CVxParameterNodeBase::PosSetSpatializationMode(VxUInt32 in_eMode) {
  const VxUInt16 v = (VxUInt16)((m_positioning & ~(7u << 3)) | ((in_eMode & 7u) << 3));
  if (v == m_positioning) return;
  m_positioning = v;
  if (IsActiveOrPlaying()) InvalidatePositioning();
}

void CVxParameterNodeBase::PosEnableAttenuation(bool in_b) {
  const VxUInt16 v = (VxUInt16)(in_b ? (m_positioning | kSettingAttenuation) : (m_positioning & ~kSettingAttenuation));
  if (v == m_positioning) return;
  m_positioning = v;
  if (IsActiveOrPlaying()) InvalidatePositioning();
}

void CVxParameterNodeBase::PosSetAttenuationID(VxUniqueID in_id) {
  if ((VxUniqueID)GetAuthoredProp(VxPropID_AttenuationID).iValue == in_id && Props().FindProp(VxPropID_AttenuationID)) return;
  VxPropValue v;
  v.iValue = (VxInt32)in_id;
  if (Props().SetVxProp(VxPropID_AttenuationID, v) != VX_Success) return;
  InvalidatePositioning();
  PositioningChangeNotification((VxReal32)in_id, VxPositioningPropID_AttenuationChanged, nullptr);
}

void CVxParameterNodeBase::PosSetHoldEmitterPosAndOrient(bool in_b) {
  m_positioning = (VxUInt16)(in_b ? (m_positioning | kSettingHoldEmitter) : (m_positioning & ~kSettingHoldEmitter));
  PositioningChangeNotification(in_b ? 1.0f : 0.0f, VxPositioningPropID_HoldEmitter, nullptr);
}

void CVxParameterNodeBase::PosSetHoldListenerOrient(bool in_b) {
  m_positioning = (VxUInt16)(in_b ? (m_positioning | kSettingHoldListener) : (m_positioning & ~kSettingHoldListener));
}

VXRESULT CVxParameterNodeBase::PosSetPathMode(VxUInt32 in_eMode) {
  if (Ensure3DAutomationAllocated() != VX_Success) return VX_Fail;
  m_p3DAutomation->SetPathMode(in_eMode);
  PositioningChangeNotification((VxReal32)in_eMode, VxPositioningPropID_PathMode, nullptr);
  return VX_Success;
}

VXRESULT CVxParameterNodeBase::PosSetIsLooping(bool in_b) {
  if (Ensure3DAutomationAllocated() != VX_Success) return VX_Fail;
  m_p3DAutomation->SetIsLooping(in_b);
  PositioningChangeNotification(in_b ? 1.0f : 0.0f, VxPositioningPropID_PathLooping, nullptr);
  return VX_Success;
}

VXRESULT CVxParameterNodeBase::PosSetTransition(VxInt32 in_iMs) {
  if (Ensure3DAutomationAllocated() != VX_Success) return VX_Fail;
  if (m_p3DAutomation->GetTransitiontime() != in_iMs) {
    m_p3DAutomation->SetTransition(in_iMs);
    PositioningChangeNotification((VxReal32)in_iMs, VxPositioningPropID_PathTransition, nullptr);
  }
  return VX_Success;
}

VXRESULT CVxParameterNodeBase::PosUpdatePathPoint(VxUInt32 in_uPathIndex, VxUInt32 in_uVertexIndex, const VxReal32 in_pos[3],
                                                  VxInt32 in_iDurationMs) {
  if (Ensure3DAutomationAllocated() != VX_Success) return VX_Fail;
  const Vx3DAutomationParams& a = *m_p3DAutomation->GetParams();
  if (in_uPathIndex >= a.m_ulNumPlaylistItem || in_uVertexIndex >= (VxUInt32)a.m_pArrayPlaylist[in_uPathIndex].iNumVertices)
    return VX_InvalidParameter;
  return m_p3DAutomation->UpdatePathPoint(in_uPathIndex, in_uVertexIndex, VxVector{in_pos[0], in_pos[1], in_pos[2]},
                                          in_iDurationMs);
}

const CVxParameterNodeBase* CVxParameterNodeBase::PositioningHolder() const {
  const CVxParameterNodeBase* p = this;
  while (!p->PositioningInfoOverrideParent() && p->Parent()) p = p->Parent();
  return p;
}

void CVxParameterNodeBase::GetPositioningParams(const VxRTPCKey& in_key, BaseGenParams& out_2D,
                                                VxPositioningParams& out_3D) const {
  const CVxParameterNodeBase* p = PositioningHolder();
  p->Get2DParams(in_key, out_2D);
  out_3D.settings = p->m_positioning;
  if (p->HasRtpcOrState(VxPropID_EnableAttenuation)) {
    const bool bOn = p->GetRTPCAndStateAdd(VxPropID_EnableAttenuation, in_key) > 0.0f;
    out_3D.settings = (VxUInt16)(bOn ? (out_3D.settings | kSettingAttenuation) : (out_3D.settings & ~kSettingAttenuation));
  }
  out_3D.fPositioningTypeBlend = p->HasRTPC(VxPropID_PositioningTypeBlend)
                                     ? p->GetRTPCConvertedValue(VxPropID_PositioningTypeBlend, in_key)
                                     : p->GetAuthoredProp(VxPropID_PositioningTypeBlend).fValue;
  out_3D.attenuationID = (VxUniqueID)p->GetAuthoredProp(VxPropID_AttenuationID).iValue;
}

void CVxParameterNodeBase::Get3DPanning(const VxRTPCKey& in_key, VxReal32 io_pos[3]) const {
  if (!HasRtpcOn(VxPropID_3DPanX) && !HasRtpcOn(VxPropID_3DPanZ) && !HasRtpcOn(VxPropID_3DPanY)) return;
  io_pos[0] = io_pos[1] = io_pos[2] = 0.0f;
  if (!g_pGameSyncMgr) return;
  for (VxRtpcCurveArray::Iterator it = m_rtpcCurves.Begin(); it != m_rtpcCurves.End(); ++it) {
    const VxUInt32 id = (*it)->paramID & 0xFF;
    // 38 gives X, 40 gives Y, 39 gives Z.
    const int k = id == VxPropID_3DPanX ? 0 : id == VxPropID_3DPanY ? 1 : id == VxPropID_3DPanZ ? 2 : -1;
    if (k >= 0) io_pos[k] += g_pGameSyncMgr->GetRtpcCurveValue(*it, in_key);
  }
  VxReal32 fRadius = 0.0f;
  if (GetMaxRadius(fRadius))
    for (int k = 0; k < 3; ++k) io_pos[k] *= fRadius / 100.0f;
}

namespace {
// The attenuation the holder's positioning names, with a reference; null when none is loaded.
CVxAttenuation* HolderAttenuation(const CVxParameterNodeBase* in_pHolder) {
  const VxUniqueID id = (VxUniqueID)in_pHolder->GetAuthoredProp(VxPropID_AttenuationID).iValue;
  if (id == VX_INVALID_UNIQUE_ID || !g_pIndex) return nullptr;
  return static_cast<CVxAttenuation*>(g_pIndex->GetAttenuations().AddRefIndexable(id));
}
}  // namespace

bool CVxParameterNodeBase::GetMaxRadius(VxReal32& out_fRadius) const {
  out_fRadius = 0.0f;
  // The radius is the last point of the distance curve of the attenuation that the positioning
  // names; an attenuation not loaded (yet) gives none.
  CVxAttenuation* pAtt = HolderAttenuation(PositioningHolder());
  if (!pAtt) return false;
  const bool bFound = pAtt->GetMaxRadius(out_fRadius);
  pAtt->Release();
  return bFound;
}

VXRESULT CVxParameterNodeBase::GetStatic3DParams(VxPositioningInfo& out_info) const {
  out_info = VxPositioningInfo();
  const CVxParameterNodeBase* p = PositioningHolder();
  out_info.fCenterPct = p->GetAuthoredProp(VxPropID_CenterPercent).fValue / 100.0f;
  out_info.panningType = (VxUInt8)p->SpeakerPanningType();
  out_info.posSourceType = (VxUInt8)(p->m_positioning & 7u);
  out_info.bHoldEmitterPosAndOrient = (p->m_positioning & kSettingHoldEmitter) != 0;
  out_info.spatializationMode = (VxUInt8)((p->m_positioning >> 3) & 7u);
  out_info.bUseAttenuation = (p->m_positioning & kSettingAttenuation) != 0;
  CVxAttenuation* pAtt = HolderAttenuation(p);
  if (!pAtt) return VX_Success;
  out_info.bUseConeAttenuation = pAtt->IsConeEnabled();
  if (out_info.bUseConeAttenuation) {
    out_info.fInnerAngle = pAtt->GetConeInsideAngle();
    out_info.fOuterAngle = pAtt->GetConeOutsideAngle();
    out_info.fConeMaxAttenuation = pAtt->GetConeOutsideVolume();
    out_info.fConeLPF = pAtt->GetConeLPF();
    out_info.fConeHPF = pAtt->GetConeHPF();
  }
  // The authored outputs at the last point of the distance, aux, low-pass and high-pass curves.
  auto lastOutput = [pAtt](VxUInt32 in_slot) {
    const CVxConversionTable* c = pAtt->GetCurve(in_slot);
    return c && c->Size() ? c->GetLastPoint().To : 0.0f;
  };
  pAtt->GetMaxRadius(out_info.fMaxDistance);
  out_info.fVolDryAtMaxDist = lastOutput(AttenuationCurveID_VolumeDry);
  out_info.fVolAuxGameDefAtMaxDist = lastOutput(AttenuationCurveID_VolumeAuxGameDef);
  out_info.fVolAuxUserDefAtMaxDist = lastOutput(AttenuationCurveID_VolumeAuxUserDef);
  out_info.fLPFAtMaxDist = lastOutput(AttenuationCurveID_LowPassFilter);
  out_info.fHPFAtMaxDist = lastOutput(AttenuationCurveID_HighPassFilter);
  pAtt->Release();
  return VX_Success;
}

void CVxParameterNodeBase::Get3DAutomationParams(CVx3DAutomationParams*& io_pCopy) const {
  VX_ASSERT(io_pCopy == nullptr);
  const CVxParameterNodeBase* p = PositioningHolder();
  if (!p->m_p3DAutomation) return;
  io_pCopy = VxNew(VxMemID_Processing, CVx3DAutomationParams)(*p->m_p3DAutomation);
}

VxPathState* CVxParameterNodeBase::GetPathState() const {
  const CVxParameterNodeBase* p = PositioningHolder();
  return p->m_p3DAutomation ? p->m_p3DAutomation->GetPathState() : nullptr;
}

void CVxParameterNodeBase::Free3DAutomationCopy(CVx3DAutomationParams*& io_pCopy) {
  // The arrays belong to the node: only the copy goes.
  if (io_pCopy) VxDelete(VxMemID_Processing, io_pCopy);
  io_pCopy = nullptr;
}

void CVxParameterNodeBase::UpdateBaseParams(const VxRTPCKey& in_key, BaseGenParams& out_2D, VxReal32* io_pAutomationPos) const {
  const CVxParameterNodeBase* p = PositioningHolder();
  p->Get2DParams(in_key, out_2D);
  if (io_pAutomationPos) p->Get3DPanning(in_key, io_pAutomationPos);
}

// ---- States ------------------------------------------------------------------------------------

void CVxParameterNodeBase::NotifyStateParamTargets() {
  if (!m_dynamicParams || m_dynamicParams->targets.Length() == 0) return;
  NotifyParamsChanged(false, StatePropBits());
}

void CVxParameterNodeBase::UpdateStateParamTargets() {
  UpdateStatePropBits();
  // A property that states newly drive is followed only by registrations made again.
  UpdateParamTargetsRegistration(true);
  NotifyStateParamTargets();
}
