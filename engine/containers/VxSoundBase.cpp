/*
 * Keeps a doubly linked list of voice contexts for a node, fans changes of the node out to it, and
 * reads the node's playback properties. AddPBI and RemovePBI are the only code here that alters
 * the links; the other voice methods walk them from m_pFirstCtx. Loops that fetch the next context
 * before the call tolerate a voice unlinking itself, while those that advance after the call need
 * the current voice to stay linked until it returns. The casts to CVxPBI rest on the list holding
 * nothing but playback instances.
 */
#include "containers/VxSoundBase.h"

#include "bank/VxBankCursor.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"

VxInt16 CVxSoundBase::Loop() const {
  VxInt32 iLoop = GetAuthoredProp(VxPropID_Loop).iValue;
  // The random part is added to the authored count: 3 with a drawn modifier of 2 gives 5, and 1
  // with a modifier of -1 gives 0, which means endless looping.
  if (const RANGED_MODIFIERS<VxPropValue>* pRange = Ranges().FindProp(VxPropID_Loop)) {
    RANGED_MODIFIERS<VxInt32> r;
    r.m_min = pRange->m_min.iValue;
    r.m_max = pRange->m_max.iValue;
    iLoop += RandomizerModifier::GetMod(r);
  }
  // Only the low 16 bits survive and are read as signed, so a sum of 65535 comes back as -1;
  // authored count and modifier together have to fit 16 signed bits to come through unchanged.
  return (VxInt16)(iLoop & 0xFFFF);
}

void CVxSoundBase::LoopCrossfadeCurveShape(VxUInt32& out_eIn, VxUInt32& out_eOut) const {
  out_eIn = (VxUInt32)GetAuthoredProp(VxPropID_LoopCrossfadeInCurve).iValue;
  out_eOut = (VxUInt32)GetAuthoredProp(VxPropID_LoopCrossfadeOutCurve).iValue;
}

void CVxSoundBase::GetTrim(VxReal32& out_fStart, VxReal32& out_fEnd) const {
  out_fStart = GetAuthoredProp(VxPropID_TrimInTime).fValue;
  out_fEnd = GetAuthoredProp(VxPropID_TrimOutTime).fValue;
}

// Times are taken from the float member of the property value and curves from the integer member,
// so each property has to be stored in the form its reader expects here.
void CVxSoundBase::GetFade(VxReal32& out_fInTime, VxUInt32& out_eInCurve, VxReal32& out_fOutTime,
                           VxUInt32& out_eOutCurve) const {
  out_fInTime = GetAuthoredProp(VxPropID_FadeInTime).fValue;
  out_fOutTime = GetAuthoredProp(VxPropID_FadeOutTime).fValue;
  out_eInCurve = (VxUInt32)GetAuthoredProp(VxPropID_FadeInCurve).iValue;
  out_eOutCurve = (VxUInt32)GetAuthoredProp(VxPropID_FadeOutCurve).iValue;
}

bool CVxSoundBase::IsInfiniteLooping(const CVxParameterNodeBase* in_pInstigator) const {
  // This makes its own random draw. When the range can bring the count to 0, two calls may
  // disagree with each other and with a count a voice obtained earlier from Loop.
  if (Loop() == 0) return true;
  return CVxParameterNodeBase::IsInfiniteLooping(in_pInstigator);
}

// The context must not be linked already, since both its links are overwritten. With B and A
// listed, adding C gives C, B, A; in an empty list the new context becomes the only element.
void CVxSoundBase::AddPBI(CVxBehavioralCtx* in_pCtx) {
  in_pCtx->pPrevLightItem = nullptr;
  in_pCtx->pNextLightItem = m_pFirstCtx;
  if (m_pFirstCtx) m_pFirstCtx->pPrevLightItem = in_pCtx;
  m_pFirstCtx = in_pCtx;
}

void CVxSoundBase::RemovePBI(CVxBehavioralCtx* in_pCtx) {
  // Only the head has no predecessor: a context without one that is not the head is in no list.
  if (in_pCtx->pPrevLightItem)
    in_pCtx->pPrevLightItem->pNextLightItem = in_pCtx->pNextLightItem;
  else if (m_pFirstCtx == in_pCtx)
    m_pFirstCtx = in_pCtx->pNextLightItem;
  else
    return;
  // Reached only for a context that was in the list. Taking B out of C, B, A has by now pointed C
  // at A, and this step points A back at C; the last element has no follower to mend.
  if (in_pCtx->pNextLightItem) in_pCtx->pNextLightItem->pPrevLightItem = in_pCtx->pPrevLightItem;
  // Clearing both links makes a second removal harmless: the context then has no predecessor and
  // is not the head, so the call returns early.
  in_pCtx->pNextLightItem = nullptr;
  in_pCtx->pPrevLightItem = nullptr;
}

VxUInt32 CVxSoundBase::NumPBI() const {
  VxUInt32 n = 0;
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) ++n;
  return n;
}

void CVxSoundBase::ProcessCommand(ActionParams& in_params) {
  // The next voice is taken first: a voice may leave the list while it runs the command.
  for (CVxBehavioralCtx* p = m_pFirstCtx; p;) {
    CVxBehavioralCtx* pNext = p->pNextLightItem;
    static_cast<CVxPBI*>(p)->ProcessCommand(in_params);
    p = pNext;
  }
}

void CVxSoundBase::PlayToEnd(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode, VxPlayingID in_playingID) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p;) {
    CVxBehavioralCtx* pNext = p->pNextLightItem;
    CVxPBI* pPBI = static_cast<CVxPBI*>(p);
    // The two filters combine: a voice is told to play to its end only if it passes both, and a
    // null object or a playing ID of 0 lets every voice pass that half.
    if ((!in_pGameObj || pPBI->GetGameObjectPtr() == in_pGameObj) && (!in_playingID || pPBI->GetPlayingID() == in_playingID))
      pPBI->PlayToEnd(in_pNode);
    p = pNext;
  }
}

void CVxSoundBase::ParamNotification(NotifParams& in_rParams) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) {
    if (p->PlayDirectly()) continue;
    // The source record names this node as the origin of the change, and the voice gets both the
    // new value and the delta.
    VxParamUpdateSrcInfo src(ID(), in_rParams.bIsFromBus, VxParamUpdateSrcType_Prop, 0);
    p->UpdateTargetNodeParam(src, in_rParams.eType, in_rParams.fValue, in_rParams.fDelta);
  }
}

namespace {
bool OfObject(const CVxBehavioralCtx* in_pCtx, const CVxRegisteredObj* in_pGameObj) {
  return !in_pGameObj || in_pCtx->GetGameObjectPtr() == in_pGameObj;
}
}  // namespace

void CVxSoundBase::MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool /*in_bIsFromBus*/) {
  // This form has no game object to filter by and always passes false for the prioritize argument,
  // unlike the overload below.
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) static_cast<CVxPBI*>(p)->MuteNotification(in_fRatio, in_item, false);
}

void CVxSoundBase::MuteNotification(VxReal32 in_fRatio, CVxRegisteredObj* in_pGameObj, const VxMutedMapItem& in_item,
                                    bool in_bPrioritize) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem)
    if (OfObject(p, in_pGameObj)) static_cast<CVxPBI*>(p)->MuteNotification(in_fRatio, in_item, in_bPrioritize);
}

void CVxSoundBase::UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem)
    if (OfObject(p, in_pGameObj)) static_cast<CVxPBI*>(p)->UpdateFX(in_uSlot);
}

void CVxSoundBase::NotifyBypassAllFX(bool in_bBypass, CVxRegisteredObj* in_pGameObj) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem)
    if (OfObject(p, in_pGameObj)) static_cast<CVxPBI*>(p)->NotifyBypassAllFX(in_bBypass);
}

void CVxSoundBase::NotifyBypassFX(VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem)
    if (OfObject(p, in_pGameObj)) static_cast<CVxPBI*>(p)->NotifyBypassFX(in_uSlot, in_bBypass);
}

// Without a slot or state argument nothing is pushed to the voices; they are only told that a
// bypass changed.
void CVxSoundBase::NotifyBypassFX(CVxRegisteredObj* in_pGameObj) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem)
    if (OfObject(p, in_pGameObj)) static_cast<CVxPBI*>(p)->NotifyBypassFX();
}

void CVxSoundBase::ForAllPBI(void (*in_pfn)(CVxPBI*, const VxRTPCKey&, void*), const VxRTPCKey& in_key, void* in_pCookie) {
  // A key that names a voice is answered directly: the callback runs once, and neither the list
  // nor the other key fields are looked at.
  if (CVxPBI* pOne = in_key.PBI()) {
    in_pfn(pOne, in_key, in_pCookie);
    return;
  }
  for (CVxBehavioralCtx* p = m_pFirstCtx; p;) {
    CVxBehavioralCtx* pNext = p->pNextLightItem;
    // The voice's own key is the one being tested, but the callback receives the caller's key,
    // which may leave fields open.
    if (p->GetRTPCKey().MatchValidFields(in_key)) in_pfn(static_cast<CVxPBI*>(p), in_key, in_pCookie);
    p = pNext;
  }
}

void CVxSoundBase::PropagatePositioningNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem)
    if (OfObject(p, in_pGameObj)) p->PositioningChangeNotification(in_fValue, in_ePropID);
}

void CVxSoundBase::InvalidatePositioning() {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) p->InvalidatePositioning();
}

void CVxSoundBase::RecalcNotification(bool in_bRefreshPositioning, bool in_bLogPipelineID) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) p->RecalcNotification(in_bRefreshPositioning, in_bLogPipelineID);
}

// Reports under this node's ID. The playing ID and custom parameter come from the user parameters,
// as there is no voice to take them from.
void CVxSoundBase::MonitorNotif(VxUInt32 in_eReason, VxGameObjectID in_gameObjID, const UserParams& in_params,
                                const PlayHistory& in_history) {
  VxMonitor::Monitor_ObjectNotif(in_params.PlayingID(), in_gameObjID, in_params.CustomParam(), in_eReason,
                                 in_history.HistArray, ID(), false, 0, 0);
}

void CVxSoundBase::ClearLimiters() {
  // A sound's contexts are its playback instances.
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) static_cast<CVxPBI*>(p)->ClearLimiters();
}

// The voices are refreshed here and the base class then handles the node's own registrations; an
// override that dropped the base call would leave those stale.
void CVxSoundBase::UpdateParamTargetsRegistration(bool in_bLiveEdit) {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) p->UpdateRegistration();
  CVxParameterNodeBase::UpdateParamTargetsRegistration(in_bLiveEdit);
}

// Counterpart of UpdateRTPC: this one takes each voice off its parameter targets, the other
// registers it again with the node that the voice itself reports.
void CVxSoundBase::ResetRTPC() {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) p->UnregisterAllParamTarget();
  CVxParameterNodeBase::ResetRTPC();
}

void CVxSoundBase::UpdateRTPC() {
  for (CVxBehavioralCtx* p = m_pFirstCtx; p; p = p->pNextLightItem) p->RegisterParamTarget(p->GetParameterNode());
  CVxParameterNodeBase::UpdateRTPC();
}
