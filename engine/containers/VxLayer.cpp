/*
 * Turns the value of one game sync into a volume ratio for each child a layer covers, and adds the
 * layer's own RTPC curves to those children's voices. Loading and later edits both pass through
 * SetChildAssoc, which creates the association, links it to its node through the owner and derives
 * the audible ranges from the curve. GetAudioParameters then finds the child by ID and writes its
 * ratio into the muted map under the layer as key. Links depend on the owner, whose playback
 * records hold the references that an association itself does not take.
 */
#include "containers/VxLayer.h"

#include "containers/VxLayerCntr.h"
#include "gamesync/VxRtpcCurveReplace.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxParamTarget.h"
#include "hierarchy/VxNodeNotif.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

// ---- Child association ------------------------------------------------------------------------

VXRESULT CVxLayerChildAssociation::Init(CVxLayer* in_pLayer, VxUniqueID in_childID) {
  // The ID has to be stored before the lookup, which searches by it and asserts that it is not 0.
  // An association may stay without a child for a long time: a node not loaded yet is no failure.
  VX_ASSERT(m_ulChildID == 0 && m_pChild == nullptr);
  m_ulChildID = in_childID;
  return UpdateChildPtr(in_pLayer);
}

void CVxLayerChildAssociation::Term(CVxLayer* in_pLayer) {
  // Unlinking comes first, while the association is still whole: the owner's records match it by
  // its address and must let the node go before the association is deleted.
  ClearChildPtr(in_pLayer);
  m_ulChildID = 0;
  m_ranges.Term();
  m_fadeCurve.Unset();
}

VXRESULT CVxLayerChildAssociation::SetFadeCurve(const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uCount) {
  if (in_uCount == 0) {
    m_fadeCurve.Unset();
    m_ranges.RemoveAll();
    return VX_Success;
  }
  const VXRESULT eRes = m_fadeCurve.Set(in_pPoints, in_uCount, VxCurveScaling_None);
  // The ranges still fit a curve that did not change. SetChildAssoc relies on this distinct result
  // to leave the child's voices alone.
  if (eRes == VX_PartialSuccess) return eRes;
  if (eRes != VX_Success) {
    // Ranges left over from a former curve would still count the child as outside, and a
    // continuous play would then not start it.
    m_fadeCurve.Unset();
    m_ranges.RemoveAll();
    return eRes;
  }
  return UpdateActiveRange();
}

VXRESULT CVxLayerChildAssociation::UpdateActiveRange() {
  // Example: the points (0, 0) linear, (10, 1) linear, (20, 0) constant and (30, 0) constant. The
  // first opens a range at 0 because its segment is not constant, the second keeps it open, the
  // third closes it at 20 since the next point is silent too, and the last opens nothing. The
  // result is the single range 0 to 20.
  m_ranges.RemoveAll();
  const VxUInt32 n = m_fadeCurve.Size();
  if (n < 2) return VX_Success;
  bool bInRange = false;
  RangeSet range;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxRTPCGraphPoint& pt = m_fadeCurve.Point(i);
    if (!bInRange) {
      // A point above 0, or the start of a segment that rises towards the next point.
      if (pt.To > 0.0f || pt.Interp != VxCurveInterpolation_Constant) {
        bInRange = true;
        range.min = pt.From;
      }
      // The point that opens a range is not tested for closing it. With (5, 0) linear and (8, 0),
      // the range is therefore 5 to 8 and not the single value 5.
      continue;
    }
    // A single point at 0 between two above it does not close the range.
    const bool bNextSilent = i + 1 == n || m_fadeCurve.Point(i + 1).To <= 0.0f;
    if (pt.To <= 0.0f && bNextSilent) {
      range.max = pt.From;
      if (!m_ranges.AddLast(range)) return VX_InsufficientMemory;
      bInRange = false;
    }
  }
  // A range still open after the last point ends there, so values beyond the curve count as
  // outside: points (0, 1) and (50, 1) give 0 to 50, and 60 is outside.
  if (bInRange) {
    range.max = m_fadeCurve.Point(n - 1).From;
    if (!m_ranges.AddLast(range)) return VX_InsufficientMemory;
  }
  return VX_Success;
}

bool CVxLayerChildAssociation::IsOutsideOfActiveRange(VxReal32 in_fValue) const {
  if (m_ranges.IsEmpty()) return false;
  for (VxUInt32 i = 0; i < m_ranges.Length(); ++i)
    if (m_ranges[i].min <= in_fValue && in_fValue <= m_ranges[i].max) return false;
  return true;
}

VXRESULT CVxLayerChildAssociation::UpdateChildPtr(CVxLayer* in_pLayer) {
  VX_ASSERT(in_pLayer && m_ulChildID != 0);
  // An existing link is kept, which makes the call repeatable: SetChildAssoc makes it on every
  // update of a known association.
  if (m_pChild) return VX_Success;
  CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(m_ulChildID, CVxParameterNodeBase::NodeType_Audio);
  if (!pNode) return VX_Success;  // linked when it joins the container
  VXRESULT eRes = in_pLayer->CanAssociateChild(pNode);
  if (eRes == VX_Success) {
    // The link is stored before the owner is told, because its records read Child() to take their
    // own reference.
    m_pChild = pNode;
    pNode->RecalcNotification(false, false);
    if (CVxLayerCntr* pOwner = in_pLayer->GetOwner()) pOwner->NotifyChildPtrUpdated(in_pLayer, this, nullptr);
  } else if (eRes == VX_PartialSuccess) {
    // The owner or the node's parent is still missing. Loading must go on, and a later SetOwner or
    // AddChildInternal of the container completes the link.
    eRes = VX_Success;
  }
  // Gives back the reference of the lookup, linked or not. The borrowed pointer is cleared by the
  // container when the child is removed from it.
  pNode->Release();
  return eRes;
}

void CVxLayerChildAssociation::ClearChildPtr(CVxLayer* in_pLayer) {
  if (!m_pChild || !in_pLayer) return;
  CVxParameterNodeBase* pFormer = m_pChild;
  // Cleared before the owner is told: its records release the former child and then look at
  // Child() again, and would take a new reference on it if the link were still there.
  m_pChild = nullptr;
  pFormer->RecalcNotification(false, false);
  if (CVxLayerCntr* pOwner = in_pLayer->GetOwner()) pOwner->NotifyChildPtrUpdated(in_pLayer, this, pFormer);
}

// ---- Layer ------------------------------------------------------------------------------------

CVxLayer* CVxLayer::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxLayer(in_uID)); }

void CVxLayer::DestroyIndexable() {
  this->~CVxLayer();
  VxFree(VxMemID_Structure, this);
}

CVxLayer::~CVxLayer() {
  while (!m_assocs.IsEmpty()) RemoveAssocAt(m_assocs.Length() - 1);
  m_assocs.Term();
  m_curves.Term();
}

void CVxLayer::RemoveAssocAt(VxUInt32 in_uIndex) {
  CVxLayerChildAssociation* p = m_assocs[in_uIndex];
  // The entry leaves the list before Term runs, so that whatever the unlinking calls back no
  // longer finds it through FindAssoc.
  m_assocs.Erase(in_uIndex);
  if (!p) return;
  p->Term(this);
  VxDelete(VxMemID_Structure, p);
}

VXRESULT CVxLayer::SetInitialValues(VX::VxBankCursor& io_cursor) {
  io_cursor.Read<VxUInt32>();  // the layer ID, read by the container
  if (io_cursor.Failed()) return VX_BankReadError;
  VXRESULT eRes = VX::RTPC::ReadRtpcCurves(io_cursor, *this);
  if (eRes != VX_Success) return eRes;
  const VxUInt32 uSyncID = io_cursor.Read<VxUInt32>();
  const VxUInt8 uSyncType = io_cursor.Read<VxUInt8>();
  const VxUInt32 uAssocs = io_cursor.Read<VxUInt32>();
  if (io_cursor.Failed()) return VX_BankReadError;
  SetCrossfadingRTPC(uSyncID, (VxGameSyncType)uSyncType, false);
  if (uAssocs == 0) return VX_Success;
  // Each association takes at least its child ID and point count: a count beyond the record is
  // refused before anything is reserved.
  if (!io_cursor.Expect(uAssocs, 8)) return VX_BankReadError;
  if (m_assocs.ReserveExtra(uAssocs) != VX_Success) return VX_InsufficientMemory;
  VxArray<VxRTPCGraphPoint, const VxRTPCGraphPoint&> points;
  for (VxUInt32 a = 0; a < uAssocs; ++a) {
    const VxUniqueID childID = io_cursor.Read<VxUInt32>();
    const VxUInt32 uPoints = io_cursor.Read<VxUInt32>();
    // The point count is held against the bytes left before the buffer grows, so a wrong count
    // cannot ask for a huge block. Each point is read as 12 bytes.
    if (io_cursor.Failed() || !io_cursor.Expect(uPoints, sizeof(VxRTPCGraphPoint))) {
      eRes = VX_BankReadError;
      break;
    }
    if (!points.Resize(uPoints)) {
      eRes = VX_InsufficientMemory;
      break;
    }
    for (VxUInt32 i = 0; i < uPoints; ++i) {
      points[i].From = io_cursor.Read<VxReal32>();
      points[i].To = io_cursor.Read<VxReal32>();
      points[i].Interp = io_cursor.Read<VxInt32>();
    }
    // On failure the associations set before this one stay. The container that reads the layer
    // then takes its owner away and releases it.
    eRes = SetChildAssoc(childID, uPoints ? points.Data() : nullptr, uPoints);
    if (eRes != VX_Success) break;
  }
  // Failures in the loop break to this point instead of returning, so the shared point buffer is
  // freed on those paths too.
  points.Term();
  return eRes;
}

void CVxLayer::SetOwner(CVxLayerCntr* in_pOwner) {
  VX_ASSERT(!m_pOwner || !in_pOwner || m_pOwner == in_pOwner);
  if (m_pOwner)
    for (VxUInt32 i = 0; i < m_assocs.Length(); ++i) m_assocs[i]->ClearChildPtr(this);
  m_pOwner = in_pOwner;
  // The results are dropped: a node that belongs to another parent simply stays unlinked here,
  // whereas SetChildAssoc reports it.
  if (m_pOwner)
    for (VxUInt32 i = 0; i < m_assocs.Length(); ++i) m_assocs[i]->UpdateChildPtr(this);
}

VXRESULT CVxLayer::CanAssociateChild(CVxParameterNodeBase* in_pNode) const {
  // The three answers let the caller tell a link that may still come (no owner or no parent yet)
  // from one that is wrong (another parent).
  if (!m_pOwner || !in_pNode->Parent()) return VX_PartialSuccess;
  return in_pNode->Parent() == static_cast<const CVxParameterNodeBase*>(m_pOwner) ? VX_Success : VX_Fail;
}

CVxLayerChildAssociation* CVxLayer::FindAssoc(VxUniqueID in_childID) const {
  for (VxUInt32 i = 0; i < m_assocs.Length(); ++i)
    if (m_assocs[i]->ChildID() == in_childID) return m_assocs[i];
  return nullptr;
}

VXRESULT CVxLayer::SetChildAssoc(VxUniqueID in_childID, const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uCount) {
  CVxLayerChildAssociation* pAssoc = FindAssoc(in_childID);
  if (pAssoc) {
    // The node may have been loaded or attached since the association was made, so each update
    // tries the link again.
    const VXRESULT eRes = pAssoc->UpdateChildPtr(this);
    if (eRes != VX_Success) return eRes;
  } else {
    pAssoc = VxNew(VxMemID_Structure, CVxLayerChildAssociation());
    if (!pAssoc) return VX_InsufficientMemory;
    if (!m_assocs.AddLast(pAssoc)) {
      VxDelete(VxMemID_Structure, pAssoc);
      return VX_InsufficientMemory;
    }
    const VXRESULT eRes = pAssoc->Init(this, in_childID);
    if (eRes != VX_Success) {
      // The new association is the last entry, and RemoveAssocAt also deletes it, so nothing of
      // the failed attempt remains.
      RemoveAssocAt(m_assocs.Length() - 1);
      return eRes;
    }
  }
  const VXRESULT eRes = pAssoc->SetFadeCurve(in_pPoints, in_uCount);
  if (eRes == VX_Success && pAssoc->Child()) pAssoc->Child()->RecalcNotification(false, false);
  return eRes == VX_PartialSuccess ? VX_Success : eRes;
}

void CVxLayer::UnsetChildAssoc(VxUniqueID in_childID) {
  // The association keeps its ID, so a child that is added to the container again finds its curve
  // and is linked anew.
  if (CVxLayerChildAssociation* p = FindAssoc(in_childID)) p->ClearChildPtr(this);
}

VXRESULT CVxLayer::UpdateChildPtr(VxUniqueID in_childID) {
  CVxLayerChildAssociation* p = FindAssoc(in_childID);
  return p ? p->UpdateChildPtr(this) : VX_Success;
}

VXRESULT CVxLayer::SetCrossfadingRTPC(VxUInt32 in_id, VxGameSyncType in_eType, bool in_bLiveEdit) {
  // A change of the type alone counts as well, since the ID is only meaningful together with it.
  if (m_crossfade.id != in_id || m_crossfade.type != in_eType) {
    m_crossfade = VxGameSyncID(in_eType, in_id);
    RecalcNotification(in_bLiveEdit, false);
  }
  return VX_Success;
}

VXRESULT CVxLayer::AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) {
  // Parameter IDs index a 64-bit set of the targets' parameters.
  if (in_params.paramID >= 64) return VX_BankReadError;
  VxRtpcCurve* pCurve = nullptr;
  const VXRESULT eRes = m_curves.Add(VxRtpcCurve::OwnerType_Layer, ID(), in_params, in_pPoints, &pCurve);
  if (eRes == VX_PartialSuccess) return VX_Success;
  if (eRes != VX_Success) return eRes;
  // Voices hold their own references to the curves, so those already playing must be given the new
  // one before they recompute. With an idle owner there is nobody to tell; later targets get the
  // curve in RegisterParamTarget.
  if (m_pOwner && static_cast<CVxParameterNodeBase*>(m_pOwner)->IsActiveOrPlaying()) {
    m_pOwner->NotifyLayerRtpcCurveAdded(this, pCurve);
    RecalcNotification(true, false);
  }
  return VX_Success;
}

void CVxLayer::RemoveRtpcCurve(VxUInt32 in_curveID) {
  VxRtpcCurve* pCurve = nullptr;
  // The curve is now out of the list but still allocated. The order below matters: the records
  // drop their references, the voices recompute without it, and only then is it destroyed.
  if (!m_curves.Remove(in_curveID, pCurve) || !pCurve) return;
  if (m_pOwner) m_pOwner->NotifyLayerRtpcCurveRemoved(this, pCurve);
  {
    // The voices recompute without the curve: the log tells what its parameter loses.
    VxDeltaMonitorUnsetBrace brace(VxDeltaType_GameParameter, ID(), pCurve->paramID);
    RecalcNotification(true, true);
  }
  VxRtpcCurveArray::DestroyCurve(pCurve);
}

void CVxLayer::UpdateRtpcCurves(const VxRtpcCurveParams* in_pCurves, VxUInt32 in_uNumCurves, const VxRTPCGraphPoint* in_pPoints,
                                VxUInt32 in_uNumPoints) {
  VxReplaceRtpcCurves(*this, m_curves, in_pCurves, in_uNumCurves, in_pPoints, in_uNumPoints);
}

void CVxLayer::RecalcNotification(bool in_bLiveEdit, bool in_bLog) {
  if (in_bLiveEdit && m_pOwner) m_pOwner->UpdateLayerGameSync(this);
  for (VxUInt32 i = 0; i < m_assocs.Length(); ++i) {
    CVxParameterNodeBase* pChild = m_assocs[i]->Child();
    if (pChild && pChild->IsPlaying()) pChild->RecalcNotification(in_bLiveEdit, in_bLog);
  }
}

VXRESULT CVxLayer::GetAudioParameters(CVxParameterNodeBase* in_pChild, VxSoundParams& io_params, VxMutedMap& io_muted,
                                      const VxRTPCKey& in_key, VxModulatorToTriggerArray* io_pMods) {
  VX_ASSERT(in_pChild);
  // What the layer adds to the voice is logged as the layer's, not as the node's it climbs from.
  VxDeltaMonitorObjBrace brace(ID());
  if (m_curves.Length()) {
    VxParamUpdateSrcInfo src(ID(), false, VxParamUpdateSrcType_RTPC, 0);
    CVxParameterNodeBase::EvaluateRtpcSoundParams(in_key, m_curves, src, io_params);
  }
  if (io_pMods) {
    // One curve driven by a modulator, or the crossfading game sync being one, is enough for an
    // entry. Otherwise the caller's list stays as it was.
    bool bModulated = m_crossfade.type == VxGameSyncType_Modulator;
    for (VxUInt32 i = 0; i < m_curves.Length() && !bModulated; ++i) bModulated = m_curves[i]->syncType == VxGameSyncType_Modulator;
    if (bModulated) {
      VxModulatorToTrigger* pEntry = io_pMods->AddLast();
      if (!pEntry) return VX_InsufficientMemory;
      pEntry->info = VxModulatorProviderInfo(m_pOwner, VxModulatorScope_Voice);
      // The curves that yield the transforms belong to the layer, so it is named as provider
      // although the node of the entry is the owner.
      pEntry->info.pXfrmProvider = this;
      CVxModulatorMgr::GetModulators(m_curves, *pEntry);
      if (m_crossfade.type == VxGameSyncType_Modulator && g_pIndex) {
        if (CVxIndexable* p = g_pIndex->GetModulators().AddRefIndexable(m_crossfade.id)) {
          pEntry->AddModulator(static_cast<CVxModulator*>(p));
          p->Release();
        }
      }
    }
  }
  // Tested only here because the curves and modulators above also count for a layer that
  // crossfades nothing.
  if (m_crossfade.id == 0) return VX_Success;
  const CVxLayerChildAssociation* pAssoc = FindAssoc(in_pChild->ID());
  if (!pAssoc || !pAssoc->HasFadeCurve() || !g_pGameSyncMgr) return VX_Success;
  VxReal32 fValue = 0.0f;
  VxRTPCKey matched;
  const bool bFound = g_pGameSyncMgr->GetGameSyncValue(m_crossfade, in_key, fValue, &matched) == VX_Success;
  const bool bObjectValue = bFound && matched.GameObj() != nullptr;
  const VxReal32 fRatio = pAssoc->Ratio(fValue);
  // Example: a ratio of 0.5 from a global value is stored as a global entry, a ratio of 1.0 from a
  // game object's own value is stored as an object entry, and a global 1.0 is left out.
  if (fRatio != 1.0f || bObjectValue) {
    VxDeltaMonitorEnabled::LogRTPC(m_crossfade.id, VxPropID_MuteRatio, fValue, fRatio);
    const VxMutedMapItem item = VxMutedMapItem::Make(this, !bObjectValue, false, 0);
    if (!io_muted.Set(item, fRatio)) return VX_InsufficientMemory;
  }
  return VX_Success;
}

void CVxLayer::TriggerModulators(const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData) {
  if (!g_pModulatorMgr) return;
  // The provider is described exactly as in the entry made by GetAudioParameters: owner, voice
  // scope, layer for the transforms. A change to one belongs in the other too.
  VxModulatorProviderInfo provider(m_pOwner, VxModulatorScope_Voice);
  provider.pXfrmProvider = this;
  g_pModulatorMgr->Trigger(provider, m_curves, in_params, io_pData);
  if (m_crossfade.type == VxGameSyncType_Modulator) g_pModulatorMgr->Trigger(provider, m_crossfade.id, in_params, io_pData);
}

void CVxLayer::GetModulatorParamXfrms(VxModulatorParamXfrmArray& io_xfrms, VxUniqueID in_modulatorID) const {
  CVxModulatorMgr::GetParamXfrms(m_curves, in_modulatorID, io_xfrms);
}

void CVxLayer::RegisterParamTarget(CVxParamTarget* in_pTgt, const VxParamBitArray& in_params) const {
  // The set is indexed by parameter ID, which AddRtpcCurve keeps below 64.
  for (VxUInt32 i = 0; i < m_curves.Length(); ++i)
    if (in_params.IsSet(m_curves[i]->paramID)) in_pTgt->AddRtpcCurveRef(m_curves[i]);
}

void CVxLayer::UnregisterParamTarget(CVxParamTarget* in_pTgt) const {
  // No parameter set is given here, so the target is asked to drop every curve, including those on
  // parameters it did not register for.
  for (VxUInt32 i = 0; i < m_curves.Length(); ++i) in_pTgt->RemoveRtpcCurveRef(m_curves[i]);
}
