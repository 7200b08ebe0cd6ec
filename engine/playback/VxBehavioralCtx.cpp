/*
 * Joins a node to a game object while it plays and keeps the volume, routing and aux sends that
 * playback reads. PreInit reads the positioning before it judges the initial volume, Init enters
 * the voice list and registers for parameter changes, and Term undoes both. In between,
 * UpdateTargetParam folds deltas into the effective parameters, UpdateEffectiveParams rebuilds
 * them once they are invalid, and CollectAuxSends turns them into the frame's sends.
 * m_bHoldsReferences separates contexts that own references on their node and game object from
 * those that borrow them, and turns false at Term.
 */
#include "playback/VxBehavioralCtx.h"

#include <new>

#include "base/VxMath.h"
#include "bus/VxBus.h"
#include "bus/VxFXDesc.h"
#include "gameobjects/VxConnectedListeners.h"
#include "containers/VxSoundBase.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxVolumeThreshold.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "spatial/VxSpatialAudioVoice.h"

VxUInt32 VxPipelineIDGenerator::m_pipelineID = 1;


namespace {
// Init relies on this test before it casts the node to CVxSoundBase, so a category added here must
// belong to a class derived from it. A null node gives false.
bool IsSoundNode(const CVxParameterNodeBase* in_pNode) {
  return in_pNode && (in_pNode->NodeCategory() == VxNodeCategory_Sound || in_pNode->NodeCategory() == VxNodeCategory_MusicTrack);
}
}  // namespace

bool CVxBehavioralCtx::s_bAnyForcedVirtualized = false;

CVxBehavioralCtx::CVxBehavioralCtx(const VxRTPCKey& in_key, CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode,
                                   bool in_bPlayDirectly)
    : CVxParamTarget(in_key),
      m_pParamNode(in_pNode),
      m_pGameObj(in_pGameObj),
      m_uPipelineID(VxPipelineIDGenerator::GetNext()),
      m_bHoldsReferences(true),
      m_bPlayDirectly(in_bPlayDirectly) {
  // Until the node's positioning is read: centred, full centre, nothing panned.
  m_BasePosParams.fCenterPct = 100.0f;
  // An invalidated previous record makes the first comparison report a change, so the first volume
  // computation is not skipped as unchanged.
  m_PrevPosParams.Invalidate();
  m_bIsHDR = m_pParamNode && m_pParamNode->IsInHdrHierarchy();
  if (m_pGameObj) m_pGameObj->AddRef();
  if (m_pParamNode) m_pParamNode->AddRef();
}

// No reference is taken, so the caller must keep both objects alive longer than the context. The
// parameters start out valid so that the first CalcEffectiveParams does not send values given
// through SetEffectiveParams to a rebuild.
CVxBehavioralCtx::CVxBehavioralCtx(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj)
    : CVxParamTarget(VxRTPCKey(in_pGameObj)),
      m_pParamNode(in_pNode),
      m_pGameObj(in_pGameObj),
      m_uPipelineID(VxPipelineIDGenerator::GetNext()),
      m_bHoldsReferences(false),
      m_bAreParametersValid(true) {
  m_BasePosParams.fCenterPct = 100.0f;
  m_PrevPosParams.Invalidate();
  m_bIsHDR = m_pParamNode && m_pParamNode->IsInHdrHierarchy();
}

// Registrations are undone before Term, which may drop the last reference to the node and the game
// object. Several steps repeat what Term does, because a borrowing context never enters it from
// here and one already terminated skips it.
CVxBehavioralCtx::~CVxBehavioralCtx() {
  UnregisterFromAttenuationRtpcCurves(true);
  if (CVxAttenuation* pAtt = m_posParams._GetRawAttenuation()) pAtt->RemovePBI(this);
  LeavePath();
  CVxParameterNodeBase::Free3DAutomationCopy(m_p3DAutomation);
  if (GetRootNode()) UnregisterAllParamTarget();
  UnregisterAllGameSyncTargets();
  if (m_bHoldsReferences) Term(false);
  TermObjectMetadata();
  m_customMetadata.Term();
  m_auxSends.Term();
  m_Rays.Term();
  m_HeldEmitterPositions.Term();
}

// The positioning comes first because the attenuation and the automation clone tested below come
// from it. A start that is refused or fails midway may already be registered with its attenuation
// or have joined a path; Term or the destructor undoes that.
VXRESULT CVxBehavioralCtx::PreInit(VxReal32 in_fMaxRadius, VxPathInfo* in_pPathInfo, bool in_bAllowVirtual,
                                   VxUInt32& out_eReason, VxInitialSoundParams* in_pInitialParams,
                                   bool& out_bUnderThreshold) {
  m_fMaxRadius = in_fMaxRadius;
  Get3DParams();
  m_b3DParamsDirty = false;
  // A share set that is not loaded yet is no failure: the context plays without it and the
  // next ray computations try the index again.
  if (CVxAttenuation* pAtt = m_posParams.GetRawAttenuation()) {
    const VXRESULT eRes = UpdateAttenuation(pAtt);
    if (eRes != VX_Success) return eRes;
  }
  // The path is joined now and started when the instance plays.
  if (m_p3DAutomation) {
    const VXRESULT eRes = SetupPath(in_pPathInfo, false);
    if (eRes != VX_Success) return eRes;
  }
  // Nothing between the read above and the first rebuild moves a game-sync value or a node's
  // property (both come through the command queue, not inside this call), so the rebuild keeps
  // the 2D values just read instead of evaluating the same curves a second time.
  m_b2DParamsJustRead = true;
  out_bUnderThreshold = IsInitiallyUnderThreshold(in_pInitialParams);
  // Cleared at once, since a later rebuild can no longer assume that the 2D values are fresh.
  m_b2DParamsJustRead = false;
  // A quiet start that may go virtual returns VX_Success with out_bUnderThreshold true, so the
  // caller has to read the flag as well as the result.
  if (!in_bAllowVirtual && out_bUnderThreshold && !m_bPlayDirectly) {
    out_eReason = 41;
    return VX_PartialSuccess;
  }
  return VX_Success;
}

VXRESULT CVxBehavioralCtx::Init() {
  // m_bInNodeList keeps a repeated Init from adding the context twice and tells Term whether there
  // is an entry to remove.
  if (IsSoundNode(m_pParamNode) && !m_bInNodeList) {
    static_cast<CVxSoundBase*>(m_pParamNode)->AddPBI(this);
    m_bInNodeList = true;
  }
  if (m_pParamNode && m_bHoldsReferences) RegisterParamTarget(m_pParamNode);
  return m_bHoldsReferences ? InitObjectMetadata() : VX_Success;
}

VXRESULT CVxBehavioralCtx::InitObjectMetadata() {
  VX_ASSERT(m_customMetadata.IsEmpty());
  const VxUInt32 uNum = m_pParamNode ? m_pParamNode->GetNumMetadata() : 0;
  if (uNum == 0) return VX_Success;
  // Room for every clone is reserved before any is made, so AddLast cannot fail and leave a
  // finished subscription without an owner.
  if (m_customMetadata.Reserve(uNum) != VX_Success) return VX_Fail;
  VxFXDesc* pDescs = static_cast<VxFXDesc*>(VxAlloc(VxMemID_Object, uNum * sizeof(VxFXDesc)));
  if (!pDescs) return VX_Fail;
  // VxAlloc returns raw memory, so each descriptor is constructed in place here and destroyed by
  // hand before VxFree.
  for (VxUInt32 i = 0; i < uNum; ++i) new (&pDescs[i]) VxFXDesc();
  m_pParamNode->GetMetadataArray(pDescs);
  VXRESULT eRes = VX_Success;
  for (VxUInt32 i = 0; i < uNum; ++i) {
    CVxFxBase* pFx = pDescs[i].pFx.Cast();
    if (!pFx) continue;
    PluginRTPCSub* pSub = VxNew(VxMemID_Object, PluginRTPCSub());
    if (pSub && pSub->Clone(pFx, this)) {
      pSub->UpdateContextID(GetSoundID(), m_uPipelineID);
      m_customMetadata.AddLast(pSub);  // reserved above
    } else {
      // Reached when either the allocation or the clone failed. The loop goes on, so one bad
      // plug-in costs only its own entry and the result still reports VX_Fail.
      VxDelete(VxMemID_Object, pSub);
      eRes = VX_Fail;
    }
  }
  for (VxUInt32 i = 0; i < uNum; ++i) pDescs[i].~VxFXDesc();
  VxFree(VxMemID_Object, pDescs);
  return eRes;
}

// The array holds plain pointers, so each subscription is deleted before the list is emptied; a
// second call then finds nothing to delete.
void CVxBehavioralCtx::TermObjectMetadata() {
  for (VxUInt32 i = 0; i < m_customMetadata.Length(); ++i) VxDelete(VxMemID_Object, m_customMetadata[i]);
  m_customMetadata.RemoveAll();
}

VxUInt32 CVxBehavioralCtx::FetchCustomMetadata(VxAudioObject::CustomMetadata* out_pMetadata, VxUInt32 /*in_uCapacity*/) const {
  for (VxUInt32 i = 0; i < m_customMetadata.Length(); ++i) {
    const PluginRTPCSub* pSub = m_customMetadata[i];
    out_pMetadata[i].pluginID = pSub->GetPluginID();
    out_pMetadata[i].contextID = pSub->GetContextID();
    out_pMetadata[i].pParam = pSub->GetParam();
  }
  return m_customMetadata.Length();
}

void CVxBehavioralCtx::InitSpatialAudioVoice() {
  if (!m_pSpatialAudioVoice) m_pSpatialAudioVoice = CVxSpatialAudioVoice::Create(this);
  ReportSpatialAudioErrorCodes();
}

void CVxBehavioralCtx::SpatialAudioParamsUpdated() {
  if (m_pSpatialAudioVoice) m_pSpatialAudioVoice->ParamsUpdated();
}

bool CVxBehavioralCtx::UseSpatialAudioPanningMode() const { return m_pSpatialAudioVoice && m_pSpatialAudioVoice->HasDiffraction(); }
bool CVxBehavioralCtx::IsRoomBus() const { return m_pSpatialAudioVoice && m_pSpatialAudioVoice->IsRoomBus(); }
bool CVxBehavioralCtx::IsReflectBus() const { return m_pSpatialAudioVoice && m_pSpatialAudioVoice->IsReflectionsBus(); }
// A static query taking the voice as an argument, so it can be asked without a voice and still
// take the game object into account.
bool CVxBehavioralCtx::HasEarlyReflectionsAuxSend() const {
  return CVxSpatialAudioVoice::HasEarlyReflectionsAuxSend(m_pSpatialAudioVoice, m_pGameObj);
}

VxReal32 CVxBehavioralCtx::GetDryLevelValue(VxGameObjectID in_listenerID) const {
  const CVxConnectedListeners* pListeners = m_pGameObj ? m_pGameObj->GetComponentOrDefault() : nullptr;
  return pListeners ? pListeners->GetUserGain(in_listenerID) : 1.0f;
}

// Can be called twice: each step clears the pointer or flag it tests. Leaving the voice list needs
// the node, so it must stay ahead of the releases at the end.
void CVxBehavioralCtx::Term(bool /*in_bFlag*/) {
  LeavePath();
  Reset3DParams();
  if (m_pSpatialAudioVoice) {
    m_pSpatialAudioVoice->Term();
    VxDelete(VxMemID_Object, m_pSpatialAudioVoice);
    m_pSpatialAudioVoice = nullptr;
  }
  if (GetRootNode()) UnregisterAllParamTarget();
  if (m_bInNodeList) {
    static_cast<CVxSoundBase*>(m_pParamNode)->RemovePBI(this);
    m_bInNodeList = false;
  }
  if (!m_bHoldsReferences) return;
  // The two pointers keep their values after the release, so code that may run after Term must
  // test this flag before following them, as GetOutputBusPtr and CollectAuxSends do.
  m_bHoldsReferences = false;
  if (m_pGameObj) m_pGameObj->Release();
  if (m_pParamNode) m_pParamNode->Release();
}

CVxEmitter* CVxBehavioralCtx::GetEmitter() const { return m_pGameObj ? m_pGameObj->GetEmitter() : nullptr; }

VxUniqueID CVxBehavioralCtx::GetSoundID() const { return m_pParamNode ? m_pParamNode->ID() : 0; }

VxParamBitArray CVxBehavioralCtx::GetTargetedParamsSet() {
  VxUInt64 u = ((VxUInt64)1 << 27) - 1;              // 0 to 26
  u |= (VxUInt64)1 << 30 | (VxUInt64)1 << 33;
  // The first mask sets bits 0 to 49 and the second clears 0 to 34, which leaves the 15 bits 35 to
  // 49. The 64-bit casts are needed because shifts of 33, 35 and 50 do not fit in 32 bits.
  u |= (((VxUInt64)1 << 50) - 1) & ~(((VxUInt64)1 << 35) - 1);  // 35 to 49
  return VxParamBitArray(u);
}

void CVxBehavioralCtx::UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetProp, VxUInt32 /*in_originalProp*/,
                                         VxReal32 in_fValue, VxReal32 in_fDelta) {
  if (m_bPlayDirectly) return;
  if (in_targetProp >= VxPropID_2DPanX && in_targetProp <= 47) {
    // Pans and 3D offsets accumulate; the others are set.
    if (in_targetProp == VxPropID_EnableAttenuation) FlushRays();
    // A pan moving from 10 to 15 passes on its delta of 5, to be added to the current pan, whereas
    // a property above VxPropID_3DPanY passes on its new value.
    PositioningChangeNotification(in_targetProp <= VxPropID_3DPanY ? in_fDelta : in_fValue, in_targetProp);
    return;
  }
  // Properties 48 and 49 are targeted but lie past the positioning range, so they accumulate here.
  // This runs before the spatial-audio notice so that the voice sees the new value.
  if (in_targetProp < 56) m_EffectiveParams.Accumulate(in_targetProp, io_src, in_fDelta);
  if (m_bAreParametersValid && in_targetProp == 26) SpatialAudioParamsUpdated();  // reflections-bus volume
}

// The rebuild returns without looking at the two dirty flags; whichever it leaves set is handled
// by the next call.
VXRESULT CVxBehavioralCtx::UpdateEffectiveParams(VxInitialSoundParams* in_pInitialParams) {
  if (!m_bAreParametersValid) {
    RefreshParameters(in_pInitialParams);
    return VX_Success;
  }
  // Nothing to refresh while the non-additive values are clean (the common frame): no call.
  if (m_EffectiveParams.IsNonAdditiveDirty()) RefreshNonAdditive();
  // Tested after the non-additive refresh, so a flag raised by that refresh is served in the same
  // call.
  if (m_bMutedVolumeDirty) CalculateMutedEffectiveVolume();
  return VX_Success;
}

bool CVxBehavioralCtx::IsInitiallyUnderThreshold(VxInitialSoundParams* in_pInitialParams) {
  CalcEffectiveParams(in_pInitialParams);
  // A volume equal to the threshold counts as under it, so silence is caught even with a threshold
  // of 0.
  return ComputeBehavioralNodeVolume() <= VxAudioLibSettings::g_fVolumeThreshold;
}

VxReal32 CVxBehavioralCtx::GetOutputBusVolumeValue() {
  const VxReal32 fDB = m_EffectiveParams.OutputBusVolume();
  // The cache starts as the matching pair 0 dB and 1.0. A first call at 0 dB therefore converts
  // nothing, a change to -6 dB converts once to about 0.5, and further calls at -6 dB reuse that.
  if (fDB != m_fOutputBusVolumeDB) {
    m_fOutputBusVolumeDB = fDB;
    m_fOutputBusVolumeLin = VxMath::dBToLin(fDB);
    ++m_uOutputBusConversions;
  }
  return m_fOutputBusVolumeLin;
}

CVxBus* CVxBehavioralCtx::GetOutputBusPtr() const {
  if (m_pOutputBus) return m_pOutputBus;
  // A bus set explicitly has already won above, even for a context that plays directly. Once the
  // references are gone the node must not be walked, so the answer is null.
  if (m_bPlayDirectly || !m_bHoldsReferences) return nullptr;
  // The nearest node with a bus decides: a sound without one inside a container that has one uses
  // the container's.
  for (CVxParameterNodeBase* p = m_pParamNode; p; p = p->Parent())
    if (CVxParameterNodeBase* pBus = p->ParentBus()) return static_cast<CVxBus*>(pBus);
  return nullptr;
}

namespace {
constexpr VxReal32 kMaxSendLevel = 4.0f;  // about +12 dB

// Caps after the conversion: 0 dB gives 1.0, while 20 dB would give 10 and is held at 4.0.
VxReal32 SendLevel(VxReal32 in_fDB) {
  const VxReal32 f = VxMath::dBToLin(in_fDB);
  return f < kMaxSendLevel ? f : kMaxSendLevel;
}

}  // namespace

void VxAppendAuxSend(VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&>& io_sends, VxGameObjectID in_listener,
                     VxUniqueID in_busID, VxReal32 in_fLevel, VxUInt32 in_eType, VxReal32 in_fLPF, VxReal32 in_fHPF) {
  VxAuxSendValueEx* p = io_sends.AddLast();
  if (!p) return;  // left out for lack of memory
  p->listenerID = in_listener;
  p->auxBusID = in_busID;
  p->fControlValue = in_fLevel;
  p->eConnectionType = in_eType;
  p->fLPFValue = in_fLPF;
  p->fHPFValue = in_fHPF;
  p->pAuxBus = nullptr;  // CollectAuxSends looks the bus up
}

// Only appends, so the caller empties the list first. Game-defined sends come first, then
// user-defined ones, then those of spatial audio.
void CVxBehavioralCtx::GetAuxSendsValues(VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&>& out_sends) const {
  const VxSoundParams& params = m_EffectiveParams;
  // Game-defined sends: the game object's aux associations at the node's game-defined level
  // (level and filters 0 when they are off; spatial audio's room sends take the same).
  const bool bGameAux = IsGameDefinedAuxEnabled();
  const VxReal32 fGameLevel = bGameAux ? SendLevel(params.GameAuxSendVolume()) : 0.0f;
  const VxReal32 fGameLPF = bGameAux ? params.GameAuxSendLPF() : 0.0f;
  const VxReal32 fGameHPF = bGameAux ? params.GameAuxSendHPF() : 0.0f;
  if (bGameAux && m_pGameObj) {
    if (const CVxConnectedListeners* pConnected = m_pGameObj->GetComponentOrDefault())
      pConnected->GetAuxGains(out_sends, fGameLevel, fGameLPF, fGameHPF);
  }
  // User-defined sends: toward the emitter itself, or toward each user listener when routed
  // relative to listeners (a slot without a bus adds nothing).
  const VxGameObjectID self = m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  const CVxConnectedListeners* pConnected = m_pGameObj ? m_pGameObj->GetComponentOrDefault() : nullptr;
  // Without a listener component, listener-relative routing falls back to a single send on the
  // emitter itself.
  const bool bPerListener = HasListenerRelativeRouting() && pConnected;
  for (VxUInt32 slot = 0; slot < 4; ++slot) {
    const VxUniqueID bus = params.userAuxBusIDs[slot];
    const VxReal32 fDB = params.GetUserAuxSendVolume(slot);
    // Written as a negated comparison so that a NaN volume is skipped too. The level is tested in
    // dB before the cap, and one exactly at the threshold is left out.
    if (bus == 0 || !(fDB > VxAudioLibSettings::g_fVolumeThresholdDB)) continue;
    const VxReal32 fLevel = SendLevel(fDB);
    if (!bPerListener) {
      VxAppendAuxSend(out_sends, self, bus, fLevel, 2, params.GetUserAuxSendLPF(slot), params.GetUserAuxSendHPF(slot));
      continue;
    }
    // Each slot fans out over the user listeners: two slots in use and three listeners give six
    // sends, and no listeners give none.
    const VxListenerSet& users = pConnected->GetUserAssocs().GetListeners();
    for (VxUInt32 i = 0; i < users.Length(); ++i)
      VxAppendAuxSend(out_sends, users[i], bus, fLevel, 2, params.GetUserAuxSendLPF(slot), params.GetUserAuxSendHPF(slot));
  }
  if (m_pSpatialAudioVoice) m_pSpatialAudioVoice->GetAuxSendsValues(out_sends, fGameLevel, fGameLPF, fGameHPF);
}

void CVxBehavioralCtx::CollectAuxSends() {
  if (!m_pParamNode || !m_bHoldsReferences || m_bPlayDirectly) return;
  // GetAuxSendsValues appends, so without this the sends of earlier frames would pile up.
  m_auxSends.RemoveAll();
  GetAuxSendsValues(m_auxSends);
  for (VxUInt32 i = 0; i < m_auxSends.Length(); ++i) {
    VxAuxSendValueEx& send = m_auxSends[i];
    // The index keeps the bus while it is loaded, and the bank thread cannot unload it during the
    // frame: the pointer is good for the frame without the lookup's reference.
    CVxIndexable* pBus = g_pIndex ? g_pIndex->GetBusses().AddRefIndexable(send.auxBusID) : nullptr;
    // Stays null when the index has no such bus; the send remains in the list, so its readers must
    // check the pointer.
    send.pAuxBus = static_cast<CVxBus*>(pBus);
    if (pBus) pBus->Release();
  }
}
