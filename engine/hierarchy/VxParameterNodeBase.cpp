/*
 * Gives a node of the hierarchy its effects, metadata, positioning, sends, bus link and parameter
 * targets, and fills them from a bank record. SetNodeBaseParams drives the loading: one cursor
 * passes through the record's parts in a fixed order, and the first error ends the walk. Effects
 * exist twice, as authored slots in m_effectSlots and as override records per game object in
 * m_SISOwner; setters must keep the two in step before voices are notified. Settings a node
 * doesn't override are looked up along its parents until an overriding node or the top is reached.
 * Parameter changes go out through the registrations in m_dynamicParams, which may be absent.
 */
#include "hierarchy/VxParameterNodeBase.h"

#include "bus/VxBus.h"
#include "events/VxURenderer.h"

#include <cstdio>
#include <cstring>

#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxActivityChunk.h"
#include "gamesync/VxGameSyncMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"

VxUInt32 CVxParameterNodeBase::g_uSoloCount = 0;
VxUInt32 CVxParameterNodeBase::g_uMuteCount = 0;
VxUInt32 CVxParameterNodeBase::g_uSoloCount_bus = 0;
VxUInt32 CVxParameterNodeBase::g_uMuteCount_bus = 0;
bool CVxParameterNodeBase::g_bIsMonitoringMuteSoloDirty = false;

namespace {
// Monitor reasons of parameter-changed items.
constexpr VxUInt32 kReasonBypass = 106;
// Posted by BypassAllFX and BypassFX in place of the voice notification when a curve or a state
// drives the bypass.
constexpr VxUInt32 kReasonBypassDrivenByRtpc = 109;
constexpr VxUInt32 kReasonOverrideFX = 110;
// Bus notification kinds.
constexpr VxUInt32 kBusNotifBypassFX = 3;
constexpr VxUInt32 kBusNotifBypassAllFX = 4;

// Changes made without a game object reach the monitor under VX_INVALID_GAME_OBJECT.
VxGameObjectID ObjID(const CVxRegisteredObj* in_p) { return in_p ? in_p->ID() : VX_INVALID_GAME_OBJECT; }
}  // namespace

// The node leaves its bus and its parent while its own data is still whole, because both
// RemoveChild calls are handed this node. Only then are its states, targets and blocks taken down.
CVxParameterNodeBase::~CVxParameterNodeBase() {
  // A node attached to a bus leaves it (and drops its reference on it).
  if (m_bHoldsParentBusRef && m_pParentBus) static_cast<CVxBus*>(m_pParentBus)->RemoveChild(this);
  // A child going drops the reference it held on its parent (which may go with it).
  if (m_pParent && m_bListedByParent) m_pParent->RemoveChild(this);
  FlushStateData();  // running state fades give their activities back first
  DeleteActivityChunk();
  // Targets rooted here lose their root; the others' registrations go with the block.
  for (CVxParamTarget* p = g_AllParamTargets.Get(this); p;) {
    // The next link is read before Remove takes this target out of the list that the link belongs
    // to.
    CVxParamTarget* pNext = p->pNextInList;
    g_AllParamTargets.Remove(p);
    p->ClearRootNode();
    p = pNext;
  }
  // Each target counts its registrations in m_iRegCount. The block is deleted as a whole, so the
  // counts are lowered here by hand; otherwise the targets would go on counting registrations that
  // no longer exist.
  if (m_dynamicParams) {
    for (VxUInt32 i = 0; i < m_dynamicParams->targets.Length(); ++i) --m_dynamicParams->targets[i].pTgt->m_iRegCount;
    VxDelete(VxMemID_Structure, m_dynamicParams);
    m_dynamicParams = nullptr;
  }
  FlushStateData();
  if (m_pAux) VxFree(VxMemID_Structure, m_pAux);
  Free3DAutomation();
  if (m_pMetadata) {
    if (m_pMetadata->pSlots) VxFree(VxMemID_Structure, m_pMetadata->pSlots);
    VxDelete(VxMemID_Structure, m_pMetadata);
    // Undoes the count that AllocateMetadata added when it created the chunk, so the two must stay
    // paired.
    s_uNodesWithMetadata.fetch_sub(1, std::memory_order_relaxed);
  }
  m_effectSlots.Term();
}

// Hands back a node carrying one reference, which the caller must release, as
// ReadOutputBusAndParent does. Busses and other nodes live in separate indexes: NodeType_Bus
// searches the first, and any other type value searches the audio nodes. Null when there is no
// index or the ID is the invalid one.
CVxParameterNodeBase* CVxParameterNodeBase::GetNodePtrAndAddRef(VxUniqueID in_uID, VxUInt32 in_eNodeType) {
  if (!g_pIndex || in_uID == VX_INVALID_UNIQUE_ID) return nullptr;
  CVxIndexBase& idx = in_eNodeType == NodeType_Bus ? g_pIndex->GetBusses() : g_pIndex->GetAudioNode();
  return static_cast<CVxParameterNodeBase*>(idx.AddRefIndexable(in_uID));
}

void CVxParameterNodeBase::SetParentBus(CVxParameterNodeBase* in_pBus) {
  if (in_pBus == m_pParentBus) return;
  // An active node's routed counts move from the old bus chain to the new one (a bus that
  // refuses them leaves the node without a bus).
  if (IsActivityChunkEnabled() && (in_pBus == nullptr) != (m_pParentBus == nullptr)) AdjustCount(in_pBus);
  CVxURenderer::m_bBusInvalid = in_pBus == nullptr;
  // Having a bus of its own is what makes the node override its parent's output bus; with null the
  // bits are cleared and the parent's routing applies again.
  SetOverrideBits(kOutputBusBits, in_pBus != nullptr);
  if (in_pBus == m_pParentBus) return;
  ResetRTPC();
  m_pParentBus = in_pBus;
  // Comes after the new pointer is stored, so that the graph, the notifications and the curves are
  // worked out with the new bus. An inactive node skips this work.
  if (IsActive()) {
    CVxLEngine::ReevaluateGraph(false);
    RecalcNotification(true, false);
    UpdateRTPC();
  }
}

CVxPBI* CVxParameterNodeBase::CreatePBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                                        const PriorityInfoCurrent& in_priority) {
  return CVxURenderer::CreatePlainPBI(in_pSound, in_pSource, in_params, in_priority);
}

// Fallback for node kinds that take no children. ReadOutputBusAndParent passes this error on, so a
// record naming such a node as parent fails to load.
VXRESULT CVxParameterNodeBase::AddChildInternal(CVxParameterNodeBase*) {
  VX_ASSERT_MSG("Addchild/removechild not defined for this node type");
  return VX_NotImplemented;
}

// SetNodeBaseParams calls this for the record's advanced settings, so a node kind that keeps this
// version cannot finish loading its record.
VXRESULT CVxParameterNodeBase::SetAdvSettingsParams(VX::VxBankCursor&) {
  VX_ASSERT_MSG("Dummy  virtual function");
  return VX_NotImplemented;
}

// ---- Effects ----------------------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::SetFX(VxUInt32 in_uSlot, VxUniqueID in_fxID, bool in_bShareSet, VxUInt32 in_eOverrideMode) {
  // The range test has to come before the casts to eight bits below: slot 256 would otherwise
  // become slot 0 and change the wrong effect.
  if (in_uSlot >= kNumFXSlots) return VX_InvalidParameter;
  // A rendered slot is refused before the records or the authored slots are touched, so a refusal
  // leaves both as they were.
  const VXRESULT eRendered = m_effectSlots.CheckForRendered((VxUInt8)in_uSlot);
  if (eRendered != VX_Success) return eRendered;
  // The override records copied the old effect of the slot when they were made: a change the
  // slots accept reaches them first, so that the voices the slots then tell read the new one.
  if ((SharedSetOverride)in_eOverrideMode >= m_effectSlots.ViewOverride())
    m_SISOwner.OverrideFX((VxUInt8)in_uSlot, (VxUInt32)in_fxID, in_bShareSet);
  return m_effectSlots.SetFX((VxUInt8)in_uSlot, in_fxID, in_bShareSet, (SharedSetOverride)in_eOverrideMode);
}

// Changes the authored flag, then the override records, and tries the second even if the first
// failed. The first error is the one returned, and voices are told only when both steps succeeded.
// The null game object in the notification stands for a change that isn't tied to one object.
VXRESULT CVxParameterNodeBase::MainBypassAllFX(bool in_bBypass) {
  VXRESULT eRes = m_effectSlots.SetBypassAll(in_bBypass);
  // The override records copied the authored flags: they take the new one too.
  const VXRESULT eRecords = m_SISOwner.SetBypassAllFX(in_bBypass);
  if (eRes == VX_Success) eRes = eRecords;
  if (eRes == VX_Success) NotifyBypassAllFX(in_bBypass, nullptr);
  return eRes;
}

// Single-slot counterpart of MainBypassAllFX, but it stops at the first failure: the records are
// not touched when the authored slot refuses the value.
VXRESULT CVxParameterNodeBase::MainBypassFX(VxUInt32 in_uSlot, bool in_bBypass) {
  if (in_uSlot >= kNumFXSlots) return VX_InvalidParameter;
  VXRESULT eRes = m_effectSlots.SetBypass((VxUInt8)in_uSlot, in_bBypass);
  if (eRes == VX_Success) eRes = m_SISOwner.SetBypassFX((VxUInt8)in_uSlot, in_bBypass);
  if (eRes == VX_Success) NotifyBypassFX(in_uSlot, in_bBypass, nullptr);
  return eRes;
}

void CVxParameterNodeBase::SetBypassOverride(VxInt32 in_iSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj,
                                             bool in_bIsReset) {
  // The game object's override record (the global one without a game object) keeps the value. A
  // new record starts from the authored flags, so a change is measured from them.
  CVxSIS* pSIS = m_SISOwner.GetOrCreateSIS(in_pGameObj, this);
  if (!pSIS) return;  // memory short: the override is not kept
  VxEffectSlots& slots = pSIS->EffectSlots();
  bool bOld;
  // A negative slot means the bypass-all flag; BypassAllFX passes -1. Other values are slot
  // indexes that BypassFX has already checked against kNumFXSlots.
  if (in_iSlot < 0) {
    bOld = slots.GetBypassAll();
    slots.SetBypassAllFlag(in_bBypass);
  } else {
    bOld = slots.GetBypassEffect((VxUInt8)in_iSlot);
    // The second argument asks for a new slot entry only when bypass is being switched on.
    // Switching it off where no entry exists gives null, which is not an error: there is nothing
    // to clear, and the function carries on.
    VxEffectSlot* pSlot = slots.GetOrSet((VxUInt8)in_iSlot, in_bBypass);
    if (pSlot) {
      pSlot->bBypass = in_bBypass;
    } else if (in_bBypass) {
      return;  // memory short
    }
  }
  // Without a game object the value is every game object's: every record takes it.
  if (!in_pGameObj) {
    if (in_iSlot < 0)
      m_SISOwner.SetBypassAllFX(in_bBypass);
    else
      m_SISOwner.SetBypassFX((VxUInt8)in_iSlot, in_bBypass);
  }
  // The monitor hears only of real changes: setting the value the record already had, or going
  // back through a reset, posts nothing.
  if (bOld != in_bBypass && !in_bIsReset) VxMonitor::Monitor_ParamChanged(kReasonBypass, ID(), IsBusCategory(), ObjID(in_pGameObj));
}

// Stores the override first and then decides whether voices hear of it. When a curve or a state
// drives the property, the stored value stays in the record but the function returns before
// notifying.
void CVxParameterNodeBase::BypassAllFX(bool in_bBypass, CVxRegisteredObj* in_pGameObj, bool in_bIsReset) {
  SetBypassOverride(-1, in_bBypass, in_pGameObj, in_bIsReset);
  if (IsBusCategory() && !in_pGameObj) VxMonitor::Monitor_BusNotification(ID(), kBusNotifBypassAllFX, in_bBypass, 0);
  // The override sits on this node, yet the effects may be decided higher up. The walk stops at
  // the nearest node with override bit 48 or 49, or at the top, and that node's curves and states
  // are the ones tested. A bus is its own owner.
  const CVxParameterNodeBase* pOwner = this;
  if (!IsBusCategory())
    while (pOwner->Parent() && !pOwner->IsOverridden(48) && !pOwner->IsOverridden(49)) pOwner = pOwner->Parent();
  if (pOwner->HasRtpcOn(VxPropID_BypassAllFX) || pOwner->IsStateProperty(VxPropID_BypassAllFX)) {
    VxMonitor::Monitor_ParamChanged(kReasonBypassDrivenByRtpc, ID(), IsBusCategory(), ObjID(in_pGameObj));
    return;
  }
  ++m_uBypassNotifications;
  NotifyBypassAllFX(in_bBypass, in_pGameObj);
}

// Same path as BypassAllFX for one slot: store, find the node that decides the effects, then
// notify unless the bypass is driven. A slot out of range is ignored silently.
void CVxParameterNodeBase::BypassFX(VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj, bool in_bIsReset) {
  if (in_uSlot >= kNumFXSlots) return;
  SetBypassOverride((VxInt32)in_uSlot, in_bBypass, in_pGameObj, in_bIsReset);
  if (IsBusCategory() && !in_pGameObj) VxMonitor::Monitor_BusNotification(ID(), kBusNotifBypassFX, in_bBypass, in_uSlot);
  const CVxParameterNodeBase* pOwner = this;
  if (!IsBusCategory())
    while (pOwner->Parent() && !pOwner->IsOverridden(48) && !pOwner->IsOverridden(49)) pOwner = pOwner->Parent();
  // States are looked up by a key that combines the property with the slot, while the curve test
  // below takes the property alone.
  const VxUInt32 key = VxIndexedPropID(VxPropID_BypassFX, (VxUInt8)in_uSlot).UInt();
  if (pOwner->HasRtpcOn(VxPropID_BypassFX) || pOwner->IsStateProperty(key)) {
    VxMonitor::Monitor_ParamChanged(kReasonBypassDrivenByRtpc, ID(), IsBusCategory(), ObjID(in_pGameObj));
    return;
  }
  ++m_uBypassNotifications;
  NotifyBypassFX(in_uSlot, in_bBypass, in_pGameObj);
}

// Replaces a slot's effect for one game object, or for the global record and the others when no
// object is given. The authored slot is left alone, which is what lets ResetOverrideFX find the
// authored effect again.
void CVxParameterNodeBase::OverrideFX(VxUInt32 in_uSlot, VxUniqueID in_fxID, bool in_bShareSet, CVxRegisteredObj* in_pGameObj,
                                      bool in_bIsReset) {
  if (in_uSlot >= kNumFXSlots) return;
  const VxUInt8 uSlot = (VxUInt8)in_uSlot;
  // A rendered effect cannot be swapped at run time. The attempt is reported as an error and
  // leaves before a record is created for it.
  if (m_effectSlots.CheckForRendered(uSlot) != VX_Success) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_SetEffectOnRendered, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, ObjID(in_pGameObj), ID(), IsBusCategory()),
                                       "SetEffect");
    return;
  }
  CVxSIS* pSIS = m_SISOwner.GetOrCreateSIS(in_pGameObj, this);
  if (!pSIS) return;  // memory short: the override is not kept
  // An entry is requested only for a real effect. With ID 0 and no entry the result is null, and
  // the function ends because this record has no effect to remove.
  VxEffectSlot* pSlot = pSIS->EffectSlots().GetOrSet(uSlot, in_fxID != 0);
  if (!pSlot || pSlot->bRendered) return;
  // Compared before the two assignments below overwrite the old effect; afterwards the change
  // could no longer be detected.
  bool bChanged = pSlot->id != in_fxID || pSlot->bShareSet != in_bShareSet;
  if (bChanged && !in_bIsReset) VxMonitor::Monitor_ParamChanged(kReasonOverrideFX, ID(), IsBusCategory(), ObjID(in_pGameObj));
  pSlot->id = in_fxID;
  pSlot->bShareSet = in_bShareSet;
  // Without a game object the effect is every game object's: every record takes it.
  if (!in_pGameObj) bChanged = m_SISOwner.OverrideFX(uSlot, in_fxID, in_bShareSet) || bChanged;
  // One changed record is enough to refresh the voices. In the line above, the call stands to the
  // left of the || so that it still runs when bChanged is already true; swapped, the other records
  // would be skipped.
  if (bChanged) {
    BeforeEffectsUpdate();
    UpdateFX(in_uSlot, in_pGameObj);
  }
}

// Resetting writes the authored effect into the override record instead of deleting the record.
// Without an authored entry that means ID 0, no effect. The true at the end marks a reset, so no
// monitor item is posted.
void CVxParameterNodeBase::ResetOverrideFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) {
  if (in_uSlot >= kNumFXSlots) return;
  const VxEffectSlot* pOwn = m_effectSlots.Slots() ? m_effectSlots.Slots()->Get((VxUInt8)in_uSlot) : nullptr;
  OverrideFX(in_uSlot, pOwn ? pOwn->id : 0, pOwn ? pOwn->bShareSet : false, in_pGameObj, true);
}

bool CVxParameterNodeBase::GetBypassAllFX(const CVxRegisteredObj* in_pGameObj) const {
  // The game object's record, else the global record, else the authored flag.
  return m_SISOwner.GetBypassAllFX(const_cast<CVxRegisteredObj*>(in_pGameObj), nullptr) != 0;
}

// A slot out of range reads as not bypassed and never reaches the cast to eight bits.
bool CVxParameterNodeBase::GetBypassFX(VxUInt32 in_uSlot, const CVxRegisteredObj* in_pGameObj) const {
  return in_uSlot < kNumFXSlots &&
         m_SISOwner.GetBypassFX((VxUInt8)in_uSlot, const_cast<CVxRegisteredObj*>(in_pGameObj), nullptr) != 0;
}

// ---- Metadata ---------------------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::AllocateMetadata(VxUInt32 in_uCount, VxInt32 in_iLevel) {
  // The chunk is made once and kept even if the slot allocation below fails; the destructor then
  // frees it.
  if (!m_pMetadata) {
    m_pMetadata = VxNew(VxMemID_Structure, MetadataChunk)();
    if (!m_pMetadata) return VX_InsufficientMemory;
    s_uNodesWithMetadata.fetch_add(1, std::memory_order_relaxed);
  }
  // Levels rank the sources of the data. A request below the stored level is dropped but reported
  // as success; an equal or higher one replaces the slots. With level 1 stored, a request at level
  // 0 changes nothing, while another at level 1 starts over with fresh slots.
  if (in_iLevel < m_pMetadata->iLevel) return VX_Success;
  MetadataSlot* pNew = nullptr;
  // The new array is obtained before the old one is freed, so running out of memory leaves the
  // current slots usable. A count of 0 keeps pNew null and so drops the old slots.
  if (in_uCount) {
    pNew = (MetadataSlot*)VxAlloc(VxMemID_Structure, in_uCount * sizeof(MetadataSlot));
    if (!pNew) return VX_InsufficientMemory;
    // VxAlloc returns raw memory, so each slot is constructed in place; ReadMetadataChunk relies
    // on this for entries it skips.
    for (VxUInt32 i = 0; i < in_uCount; ++i) new (&pNew[i]) MetadataSlot();
  }
  if (m_pMetadata->pSlots) VxFree(VxMemID_Structure, m_pMetadata->pSlots);
  m_pMetadata->iLevel = in_iLevel;
  m_pMetadata->pSlots = pNew;
  m_pMetadata->uCount = in_uCount;
  m_pMetadata->uReserved = in_uCount;
  return VX_Success;
}

// AllocateMetadata must have run first with a count above in_uSlot.
VXRESULT CVxParameterNodeBase::SetMetadata(VxUInt32 in_uSlot, VxUniqueID in_id, bool in_bShareSet, VxInt32 in_iLevel) {
  // A slot past the allocated ones would be written outside the array.
  if (!m_pMetadata || in_uSlot >= m_pMetadata->uCount) return VX_InvalidParameter;
  // Same ranking as in AllocateMetadata: a write from a lower level is ignored, and the caller
  // still gets VX_Success.
  if (in_iLevel < m_pMetadata->iLevel) return VX_Success;
  m_pMetadata->pSlots[in_uSlot].id = in_id;
  m_pMetadata->pSlots[in_uSlot].bShareSet = in_bShareSet;
  return VX_Success;
}

// ---- Per-object values ------------------------------------------------------------------------



// ---- Flags ------------------------------------------------------------------------------------

bool CVxParameterNodeBase::IsMidiBreakLoopOnNoteOff() const {
  // The nearest node that overrides the MIDI event settings answers. If none does, the topmost
  // node answers with its own flag, even though its override flag is not set.
  const CVxParameterNodeBase* p = this;
  while (!(p->m_uNodeFlags & Flag_OverrideMidiEvents) && p->Parent()) p = p->Parent();
  return (p->m_uNodeFlags & Flag_MidiBreakLoopOnNoteOff) != 0;
}

// Finds the deciding node as IsMidiBreakLoopOnNoteOff does, but by the note-tracking override
// flag. The root note comes from that same node and is written even when the result is false, so
// callers must check the return value before using it.
bool CVxParameterNodeBase::IsMidiNoteTracking(VxInt32& out_rootNote) const {
  const CVxParameterNodeBase* p = this;
  while (!(p->m_uNodeFlags & Flag_OverrideMidiNoteTracking) && p->Parent()) p = p->Parent();
  out_rootNote = p->GetAuthoredProp(VxPropID_MidiTrackingRootNote).iValue;
  return (p->m_uNodeFlags & Flag_MidiNoteTracking) != 0;
}

// ---- RTPC curves and parameter targets --------------------------------------------------------


bool CVxParameterNodeBase::HasRtpcOn(VxUInt32 in_propID) const {
  // Only the low byte of a curve's parameter ID is compared: a curve with paramID 0x0105 counts as
  // a curve on property 0x05.
  for (VxRtpcCurveArray::Iterator it = m_rtpcCurves.Begin(); it != m_rtpcCurves.End(); ++it)
    if (((*it)->paramID & 0xFF) == in_propID) return true;
  return false;
}



void CVxParameterNodeBase::PushParamUpdate(VxUInt32 in_paramID, const CVxRegisteredObj* in_pGameObj, bool in_bAllObjects,
                                           VxReal32 in_fValue, VxReal32 in_fDelta, VxParamUpdateSrcType in_eSrc,
                                           VxUInt32 in_srcID) {
  if (!m_dynamicParams) return;
  const CVxParamTargetRegistrationArray& regs = m_dynamicParams->targets;
  // Registrations are filtered by the parameters they subscribed to, so a target hears only of
  // changes it asked for.
  auto push = [&](const CVxParamTargetRegistration& r) {
    if (!r.params.IsSet(in_paramID)) return;
    VxParamUpdateSrcInfo src(ID(), IsBusCategory(), in_eSrc, in_srcID);
    r.pTgt->UpdateTargetNodeParam(src, in_paramID, in_fValue, in_fDelta);
  };
  // With every game object, the global scope's targets first, then the others.
  const CVxRegisteredObj* pFirst = in_bAllObjects ? nullptr : in_pGameObj;
  // For a single object this walks just the registrations chained under it. For all objects pFirst
  // is null, and the loop below then adds the registrations that have a game object, so none is
  // told twice.
  for (VxUInt32 i = regs.First(pFirst); i != CVxParamTargetRegistrationArray::kNone; i = regs.Next(i)) push(regs[i]);
  if (!in_bAllObjects) return;
  for (VxUInt32 i = 0; i < regs.Length(); ++i)
    if (regs[i].pTgt->GameObj()) push(regs[i]);
}

void CVxParameterNodeBase::PushStateParamUpdate(VxUInt16 in_key, VxUInt8, VxUInt32 in_group, VxReal32 in_fPrevious,
                                                VxReal32 in_fValue, bool) {
  // Properties that no state drives are dropped here. The low byte of the key is the property.
  // Targets receive the new value and the step: going from -6 to -10 pushes value -10 with delta
  // -4.
  if (!StatePropBits().IsSet(in_key & 0xFF)) return;
  PushParamUpdate(in_key & 0xFF, nullptr, true, in_fValue, in_fValue - in_fPrevious, VxParamUpdateSrcType_State, in_group);
}

// ---- Positioning ------------------------------------------------------------------------------

void CVxParameterNodeBase::InvalidateAllPaths() {
  // Delayed actions that have not run yet can refer to this node's path too, so they are dealt
  // with along with the playing instances.
  if (g_pPendingActionMgr) g_pPendingActionMgr->InvalidatePendingPaths(ID());
  InvalidatePositioning();
}

void CVxParameterNodeBase::Free3DAutomation() {
  if (!m_p3DAutomation) return;
  VxDelete(VxMemID_Structure, m_p3DAutomation);
  m_p3DAutomation = nullptr;
}

VXRESULT CVxParameterNodeBase::PosSetPath(const VxUInt8* in_pVertices, VxUInt32 in_uNumVertices, const VxUInt8* in_pItems,
                                          VxUInt32 in_uNumItems) {
  // Unlike the overload below, this one doesn't create the automation block; SetPositioningParams
  // makes it before calling.
  if (!m_p3DAutomation) return VX_Fail;
  // Empty input is passed on to the other overload, which clears the paths. The cast on the null
  // pointer is needed to choose that overload.
  if (!in_pVertices || !in_uNumVertices || !in_pItems || !in_uNumItems) return PosSetPath(nullptr, 0, (const VxPathListItemOffset*)nullptr, 0);
  // The bank form read into its records (the bank's bytes need not be aligned).
  VxPathVertex* pVertices = static_cast<VxPathVertex*>(VxAlloc(VxMemID_Structure, in_uNumVertices * sizeof(VxPathVertex)));
  VxPathListItemOffset* pLists =
      static_cast<VxPathListItemOffset*>(VxAlloc(VxMemID_Structure, in_uNumItems * sizeof(VxPathListItemOffset)));
  // Starts as the memory error, so if either allocation fails the code drops straight to the two
  // frees, which release whichever block was obtained.
  VXRESULT eRes = VX_InsufficientMemory;
  if (pVertices && pLists) {
    // A vertex takes 16 bytes in the bank: three floats and a duration. Three vertices therefore
    // span 48 bytes.
    VX::VxBankCursor v(in_pVertices, in_uNumVertices * 16);
    for (VxUInt32 i = 0; i < in_uNumVertices; ++i) {
      pVertices[i].position.X = v.Read<VxReal32>();
      pVertices[i].position.Y = v.Read<VxReal32>();
      pVertices[i].position.Z = v.Read<VxReal32>();
      pVertices[i].iDuration = v.Read<VxInt32>();
    }
    // A list item takes 8 bytes: the offset of its first vertex and its vertex count.
    VX::VxBankCursor c(in_pItems, in_uNumItems * 8);
    for (VxUInt32 i = 0; i < in_uNumItems; ++i) {
      pLists[i].ulVerticesOffset = c.Read<VxUInt32>();
      pLists[i].iNumVertices = c.Read<VxInt32>();
    }
    eRes = PosSetPath(pVertices, in_uNumVertices, pLists, in_uNumItems);
  }
  if (pVertices) VxFree(VxMemID_Structure, pVertices);
  if (pLists) VxFree(VxMemID_Structure, pLists);
  return eRes;
}

VXRESULT CVxParameterNodeBase::PosSetPath(const VxPathVertex* in_pVertices, VxUInt32 in_uNumVertices,
                                          const VxPathListItemOffset* in_pItems, VxUInt32 in_uNumItems) {
  // A live edit may give a path to a node whose bank record had none.
  if (Ensure3DAutomationAllocated() != VX_Success) return VX_Fail;
  // Clearing a path returns VX_InvalidParameter although the paths have been removed, so that code
  // doesn't mean the node is unchanged. Instances leave their paths before these are cleared.
  if (!in_pVertices || !in_uNumVertices || !in_pItems || !in_uNumItems) {
    InvalidateAllPaths();
    m_p3DAutomation->ClearPaths();
    return VX_InvalidParameter;
  }
  // Setting the same path again returns early, which spares playing instances from losing their
  // place on it.
  if (!m_p3DAutomation->PathIsDifferent(in_pVertices, in_uNumVertices, in_pItems, in_uNumItems)) return VX_Success;
  // The instances walk the arrays about to be replaced: they leave their paths first.
  InvalidateAllPaths();
  return m_p3DAutomation->SetPath(in_pVertices, in_uNumVertices, in_pItems, in_uNumItems);
}

void CVxParameterNodeBase::Get2DParams(const VxRTPCKey& in_key, BaseGenParams& out_params) const {
  // pOut and ids are parallel arrays: entry k of one belongs to entry k of the other, so they must
  // be changed together.
  VxReal32* const pOut[] = {&out_params.fPanLR, &out_params.fPanFR, &out_params.fPanDU, &out_params.fCenterPct};
  const VxUInt32 ids[] = {VxPropID_2DPanX, VxPropID_2DPanY, VxPropID_2DPanZ, VxPropID_CenterPercent};
  for (VxUInt32 k = 0; k < 4; ++k) {
    const bool bRtpc = HasRtpcOn(ids[k]);
    // Curves add to the authored pan values but replace the authored center percentage. With a
    // curve at 20, an authored pan of 10 gives 30, while an authored center of 50 gives 20.
    // Several curves on one property are summed.
    VxReal32 f = (bRtpc && ids[k] == VxPropID_CenterPercent) ? 0.0f : GetAuthoredProp(ids[k]).fValue;
    if (bRtpc && g_pGameSyncMgr) {
      for (VxRtpcCurveArray::Iterator it = m_rtpcCurves.Begin(); it != m_rtpcCurves.End(); ++it)
        if (((*it)->paramID & 0xFF) == ids[k]) f += g_pGameSyncMgr->GetRtpcCurveValue(*it, in_key);
    }
    *pOut[k] = f;
  }
  // The panning type fills the low bits and 8 marks listener-relative: type 1 with the flag set
  // gives 9.
  out_params.uFlags = (VxUInt8)(SpeakerPanningType() | ((m_uNodeFlags & Flag_ListenerRelative) ? 8 : 0));
}

void CVxParameterNodeBase::PosSetPathRange(VxUInt32 i, VxReal32 x, VxReal32 y, VxReal32 z) {
  if (m_p3DAutomation) m_p3DAutomation->SetPathRange(i, x, y, z);
}

// The length of this part depends on its flags. It ends after one byte unless the node overrides
// positioning and is listener-relative, and the path data follows only for position types 1 and 2.
// Each early success therefore leaves the cursor where the next part begins.
VXRESULT CVxParameterNodeBase::SetPositioningParams(VX::VxBankCursor& io_cursor) {
  const VxUInt8 flags = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  const bool bOverride = (flags & 1) != 0;
  SetOverrideBits(kPositioningBits, bOverride);
  SetNodeFlag(Flag_ListenerRelative, (flags & 2) != 0);
  if (!bOverride) return VX_Success;
  // Both fields come from the first byte. For 0x2F, bits 0 and 1 are set, the panning type is 3
  // (bits 2 and 3) and the position type is 1 (bits 5 and 6).
  m_uNodeFlags = (m_uNodeFlags & ~(7u << 19)) | ((VxUInt32)((flags >> 2) & 3) << 19);
  const VxUInt16 posType = (VxUInt16)((flags >> 5) & 3);
  m_positioning = (VxUInt16)((m_positioning & ~7u) | posType);
  if (!(flags & 2)) return VX_Success;
  const VxUInt8 flags2 = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  // Rebuilt from the position type alone, so settings from an earlier read don't survive. With
  // position type 1, flags2 of 0x4A gives 0x51: the low two bits, 2, move up to 0x10, and 0x08
  // becomes 0x40. Bit 0x40 of flags2 is not stored here; it is the looping flag used below.
  VxUInt16 settings = (VxUInt16)(m_positioning & 7u);
  settings |= (VxUInt16)((flags2 & 3) << 3);
  if (flags2 & 0x08) settings |= 1u << 6;
  if (flags2 & 0x10) settings |= 1u << 7;
  if (flags2 & 0x20) settings |= 1u << 8;
  if (flags2 & 0x80) settings |= 1u << 9;
  m_positioning = settings;
  if (posType != 1 && posType != 2) return VX_Success;
  VX_ASSERT(!m_p3DAutomation);
  if (!m_p3DAutomation) {
    m_p3DAutomation = VxNew(VxMemID_Structure, CVx3DAutomationParamsEx)();
    if (!m_p3DAutomation) return VX_InsufficientMemory;
    m_p3DAutomation->SetPathOwner(ID());
  }
  m_p3DAutomation->SetPathMode(io_cursor.Read<VxUInt8>());
  m_p3DAutomation->SetIsLooping((flags2 & 0x40) != 0);
  m_p3DAutomation->SetTransition(io_cursor.Read<VxInt32>());
  const VxUInt32 uVertices = io_cursor.Read<VxUInt32>();
  // Counts are checked against the record before anything is read or allocated for them.
  if (!io_cursor.Expect(uVertices, 16)) return VX_BankReadError;
  const VxUInt8* pVertices = io_cursor.ReadBytes(uVertices * 16);
  const VxUInt32 uItems = io_cursor.Read<VxUInt32>();
  // Each item needs 8 bytes in the list and 12 more for its range, stored after the whole list.
  // Two items take 16 bytes and then 24, and both runs are checked in one go.
  if (!io_cursor.Expect(uItems, 8 + 12)) return VX_BankReadError;
  const VxUInt8* pItems = io_cursor.ReadBytes(uItems * 8);
  if (io_cursor.Failed()) return VX_BankReadError;
  VXRESULT eRes = VX_Success;
  if (uVertices && uItems) eRes = PosSetPath(pVertices, uVertices, pItems, uItems);
  // The ranges are read even when setting the path failed or there were no vertices, so the cursor
  // still ends at the end of this part. The path's error is returned only after that.
  for (VxUInt32 i = 0; i < uItems; ++i) {
    const VxReal32 x = io_cursor.Read<VxReal32>();
    const VxReal32 y = io_cursor.Read<VxReal32>();
    const VxReal32 z = io_cursor.Read<VxReal32>();
    PosSetPathRange(i, x, y, z);
  }
  if (io_cursor.Failed()) return VX_BankReadError;
  return eRes;
}

// ---- Sends ------------------------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::SetAuxParams(VX::VxBankCursor& io_cursor) {
  const VxUInt8 flags = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  SetOverrideBits((((VxUInt64)1 << 12) | ((VxUInt64)1 << 24) | ((VxUInt64)1 << 25)), (flags & 1) != 0);
  SetNodeFlag(Flag_UseGameAuxSends, (flags & 2) != 0);
  // One record bit governs twelve override bits at once: 8 to 11 and 16 to 23.
  SetOverrideBits((((VxUInt64)0xF << 8) | ((VxUInt64)0xFF << 16)), (flags & 4) != 0);
  SetOverrideBits((VxUInt64)1 << 26, (flags & 16) != 0);
  // A record without bit 8 carries no IDs, and the zeros set here then stand for no sends.
  VxUniqueID ids[4] = {0, 0, 0, 0};
  if (flags & 8)
    for (VxUniqueID& id : ids) id = io_cursor.Read<VxUInt32>();
  m_reflectionsAuxBus = io_cursor.Read<VxUInt32>();
  if (io_cursor.Failed()) return VX_BankReadError;
  // The block is allocated only when at least one ID is not zero, so a null m_pAux means the node
  // has no sends of its own. An existing block is still overwritten below, with zeros if need be,
  // which clears sends read earlier.
  if (!m_pAux && (ids[0] | ids[1] | ids[2] | ids[3])) {
    m_pAux = (VxUniqueID*)VxAlloc(VxMemID_Structure, 4 * sizeof(VxUniqueID));
    if (!m_pAux) return VX_InsufficientMemory;
  }
  if (m_pAux) std::memcpy(m_pAux, ids, sizeof ids);
  return VX_Success;
}

// ---- The record -------------------------------------------------------------------------------

VXRESULT CVxParameterNodeBase::ReadFxChunk(VX::VxBankCursor& io_cursor, bool in_bPartialLoadOnly) {
  const VxUInt8 overrideParent = io_cursor.Read<VxUInt8>();
  const VxUInt8 n = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  // A partial load takes only the rendered marks from this part; the override bits, effects and
  // bypass flags stay as they are.
  if (!in_bPartialLoadOnly) SetOverrideBits(((VxUInt64)3) << 48, overrideParent != 0);
  // The bypass-all byte is present only when there are entries, so with a count of 0 the part ends
  // after two bytes.
  if (n == 0) return VX_Success;
  const VxUInt8 bypassAll = io_cursor.Read<VxUInt8>();
  // Each entry is 6 bytes.
  if (!io_cursor.Expect(n, 6)) return VX_BankReadError;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUInt8 slot = io_cursor.Read<VxUInt8>();
    const VxUniqueID fxID = io_cursor.Read<VxUInt32>();
    const VxUInt8 flags = io_cursor.Read<VxUInt8>();
    // There are 255 slots, 0 to 254: index 255 names none of them.
    if (slot >= kNumFXSlots) return VX_InvalidParameter;
    const bool bRendered = (flags & 4) != 0;
    // The mark is set before the effect, because SetFX and later overrides ask the slots whether
    // they are rendered. A rendered entry's effect ID and bypass bit are read past but not
    // applied.
    if (m_effectSlots.SetAsRendered(slot, bRendered) != VX_Success) return VX_InsufficientMemory;
    if (bRendered || in_bPartialLoadOnly) continue;
    // An entry with ID 0 sets no effect, but its bypass flag is still applied below.
    if (fxID != 0) {
      const VXRESULT eRes = SetFX(slot, fxID, (flags & 2) != 0, 0);
      if (eRes != VX_Success) return eRes;
    }
    const VXRESULT eRes = MainBypassFX(slot, (flags & 1) != 0);
    if (eRes != VX_Success) return eRes;
  }
  if (!in_bPartialLoadOnly) MainBypassAllFX(bypassAll != 0);
  return VX_Success;
}

VXRESULT CVxParameterNodeBase::ReadMetadataChunk(VX::VxBankCursor& io_cursor) {
  const VxUInt8 overrideParent = io_cursor.Read<VxUInt8>();
  const VxUInt8 n = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  SetOverrideBits((VxUInt64)1 << 54, overrideParent != 0);
  if (n == 0) return VX_Success;
  if (!io_cursor.Expect(n, 6)) return VX_BankReadError;
  // Exactly n slots are made, so an entry whose slot index is n or more makes SetMetadata fail and
  // the load with it: with n = 2, only slots 0 and 1 are accepted. Entries with ID 0 keep the
  // default slot.
  VXRESULT eRes = AllocateMetadata(n, 0);
  if (eRes != VX_Success) return eRes;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUInt8 slot = io_cursor.Read<VxUInt8>();
    const VxUniqueID id = io_cursor.Read<VxUInt32>();
    const VxUInt8 bShareSet = io_cursor.Read<VxUInt8>();
    if (id != 0 && (eRes = SetMetadata(slot, id, bShareSet != 0, 0)) != VX_Success) return eRes;
  }
  return VX_Success;
}

// The values go into this node's own m_props, but the randomizer ranges go to the caller's bundle,
// since they are stored in the derived CVxParameterNode.
VXRESULT CVxParameterNodeBase::ReadPropBundles(VX::VxBankCursor& io_cursor, VxNodeRangedPropBundle& io_ranges) {
  return ReadBankPropBundles(io_cursor, m_props, io_ranges);
}

// Tests whether the child and the tree below it would fit. A child at depth 3 with a tree height
// of 2 reaches level 5; reaching the limit exactly is still accepted. Nothing is linked here, so
// the test must come before the child is added.
VXRESULT CVxParameterNodeBase::CheckDepthOfChild(const CVxParameterNodeBase* in_pChild, VxUInt32 in_uChildDepth) const {
  const VxUInt32 uDeepest = in_uChildDepth + in_pChild->TreeHeight();
  if (uDeepest <= VX_MAX_NODE_TREE_DEPTH) return VX_Success;
  char szText[192];
  std::snprintf(szText, sizeof(szText),
                "Object %u not added under object %u: the hierarchy would be %u levels deep, more than the limit of %u",
                (unsigned)in_pChild->ID(), (unsigned)ID(), (unsigned)uDeepest, (unsigned)VX_MAX_NODE_TREE_DEPTH);
  VxMonitor::Monitor_PostString(szText, VX::Monitor::ErrorLevel_Error,
                                VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, in_pChild->ID(),
                                                        in_pChild->IsBusCategory()));
  return VX_MaxReached;
}

VXRESULT CVxParameterNodeBase::ReadOutputBusAndParent(VX::VxBankCursor& io_cursor) {
  const VxUniqueID busID = io_cursor.Read<VxUInt32>();
  const VxUniqueID parentID = io_cursor.Read<VxUInt32>();
  // Both IDs are read before either link is made, so a record cut short leaves the node
  // unattached.
  if (io_cursor.Failed()) return VX_BankReadError;
  if (busID != 0) {
    CVxParameterNodeBase* pBus = GetNodePtrAndAddRef(busID, NodeType_Bus);
    // A missing bus stops the load, whereas a missing parent further down is passed over and the
    // node simply stays without one.
    if (!pBus) {
      VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_MasterBusStructureNotLoaded, VX::Monitor::ErrorLevel_Error,
                                           busID);
      return VX_InitBankNotLoaded;
    }
    const VXRESULT eRes = pBus->AddChildInternal(this);
    // Gives back only the lookup's reference. It is released before the result is examined, so the
    // error path doesn't leak it; the parent below is handled the same way.
    pBus->Release();
    if (eRes != VX_Success) return eRes;
  }
  if (parentID != 0) {
    if (CVxParameterNodeBase* pParent = GetNodePtrAndAddRef(parentID, NodeType_Audio)) {
      const VXRESULT eRes = pParent->AddChildInternal(this);
      pParent->Release();
      if (eRes != VX_Success) return eRes;
    }
  }
  return VX_Success;
}

// The order of the calls is the layout of the record: each reader must consume exactly its own
// part, or those after it read the wrong bytes. A partial load ends after the effects.
VXRESULT CVxParameterNodeBase::SetNodeBaseParams(VX::VxBankCursor& io_cursor, bool in_bPartialLoadOnly) {
  VXRESULT eRes = SetInitialFxParams(io_cursor, in_bPartialLoadOnly);
  if (eRes != VX_Success || in_bPartialLoadOnly) return eRes;
  if ((eRes = SetInitialMetadataParams(io_cursor)) != VX_Success) return eRes;
  if ((eRes = ReadOutputBusAndParent(io_cursor)) != VX_Success) return eRes;
  const VxUInt8 flags = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  // One byte holds six settings. For example, 0x14 sets bits 4 and 16: the node overrides the MIDI
  // event settings and has note tracking on, with the other four cleared.
  SetOverrideBits((VxUInt64)1 << 6, (flags & 1) != 0);
  SetNodeFlag(Flag_PriorityDistFactor, (flags & 2) != 0);
  SetNodeFlag(Flag_OverrideMidiEvents, (flags & 4) != 0);
  SetNodeFlag(Flag_OverrideMidiNoteTracking, (flags & 8) != 0);
  SetNodeFlag(Flag_MidiNoteTracking, (flags & 16) != 0);
  SetNodeFlag(Flag_MidiBreakLoopOnNoteOff, (flags & 32) != 0);
  if ((eRes = SetInitialParams(io_cursor)) != VX_Success) return eRes;
  if ((eRes = SetPositioningParams(io_cursor)) != VX_Success) return eRes;
  if ((eRes = SetAuxParams(io_cursor)) != VX_Success) return eRes;
  if ((eRes = SetAdvSettingsParams(io_cursor)) != VX_Success) return eRes;
  if ((eRes = ReadStateChunk(io_cursor)) != VX_Success) return eRes;
  return VX::RTPC::ReadRtpcCurves(io_cursor, *this);
}
