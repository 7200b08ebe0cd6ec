// A node's part of parameter evaluation (its values, curves, states and overrides), its dynamic
// parameters and the registration of parameter targets along the node and bus hierarchies.
#include <cmath>

#include "modulators/VxModulatorMgr.h"
#include "bus/VxBus.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxActivityChunk.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "playback/VxBehavioralCtx.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulatorMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// Tags for where a change comes from. kDeltaOverride and kDeltaMute go into the transition
// parameters below; kDeltaMute is also the reason of a mute map item, which has to fit in 6 bits.
constexpr VxUInt32 kDeltaAuthored = 8;
constexpr VxUInt32 kDeltaOverride = 14;
constexpr VxUInt32 kDeltaMute = 15;
VxGameObjectID ObjID(const CVxRegisteredObj* in_p) { return in_p ? in_p->ID() : VX_INVALID_GAME_OBJECT; }

VxParamBitArray Ids(std::initializer_list<VxUInt32> in_ids) {
  VxParamBitArray b;
  for (VxUInt32 id : in_ids) b.SetBit(id);
  return b;
}
// Both ends are included: Range(8, 12) sets the five bits 8, 9, 10, 11 and 12.
VxParamBitArray Range(VxUInt32 a, VxUInt32 b) {
  VxParamBitArray r;
  for (VxUInt32 i = a; i <= b; ++i) r.SetBit(i);
  return r;
}
// Property sets of the registration walk.
const VxParamBitArray kNodePassThrough = Ids({0, 1, 2, 3, 5, 33, 34, 53});
// Properties that a node without a parent answers for even when it overrides none of them. The
// registration walk adds them to that node's overrides, so a property nobody overrode below still
// finds a place to register.
const VxParamBitArray kHierarchyTop = Ids({6, 30}) | Range(8, 12) | Range(16, 26) | Range(35, 49);
// The walk stops these from the first mixing bus on. Until one is met, they are reopened on every
// bus, even when something below has overridden them.
const VxParamBitArray kMixingBus = Ids({4, 13, 14, 15});
// These keep the bus part of the walk going up to the last bus, since a stop does not count
// against them in the loop condition.
const VxParamBitArray kBusPassThrough = Range(0, 5) | Ids({13, 14, 15, 53});
const VxParamBitArray kBusExtra = Range(8, 11) | Range(16, 23) | Range(26, 29) | Range(35, 49);
VxParamBitArray Overrides(const CVxParameterNodeBase* in_p) { return VxParamBitArray(in_p->OverriddenParams()); }
// The category test has to come first: the static cast holds only for a node of the bus category.
bool IsMixing(const CVxParameterNodeBase* in_p) {
  return in_p->IsBusCategory() && static_cast<const CVxBus*>(in_p)->IsMixingBus();
}
}  // namespace

// ---- The node's contributions -----------------------------------------------------------------

void CVxParameterNodeBase::GetPropAndRTPCAndState(VxSoundParams& io_params, const VxRTPCKey& in_key) const {
  // One source record serves all three passes. The curve pass overwrites its type and ID, and the
  // state pass sets both again, so each Accumulate call is labelled with its own origin.
  VxParamUpdateSrcInfo src(ID(), IsBusCategory(), VxParamUpdateSrcType_Prop, 0);
  for (VxUInt32 i = 0; i < m_props.Count(); ++i) {
    const VxUInt32 id = m_props.IDAt(i);
    // A walk narrows the wanted set as levels are serviced. This test is what keeps a parent from
    // adding a property that a node below has already decided.
    if (io_params.wanted.IsSet(id)) io_params.Accumulate(id, src, m_props.ValueAt(i).fValue);
  }
  (void)kDeltaAuthored;
  if (m_rtpcCurves.Length()) EvaluateRtpcSoundParams(in_key, m_rtpcCurves, src, io_params);
  if (!IsUsingState()) return;
  src.eSrcType = VxParamUpdateSrcType_State;
  for (const VxStateGroupChunk* c = FirstStateChunk(); c; c = c->pNextChunk) {
    src.srcID = c->m_ulStateGroup;
    for (VxUInt32 i = 0; i < c->m_values.Length(); ++i) {
      const VxStateGroupValue& v = c->m_values[i];
      // The low byte of a key is the property ID; the rest tells the indices of an indexed
      // property apart. IDs above 55 are not accumulated here, the same limit as in the curve
      // pass.
      const VxUInt32 id = v.propID & 0xFF;
      if (id <= 55 && io_params.wanted.IsSet(id)) io_params.Accumulate(id, src, v.fValue);
    }
  }
}

// Adds the curves' contributions: each curve is read at the current value of its game sync for the
// given key. The source is passed by reference and keeps the curve type and the last curve's ID on
// return, so a caller that goes on using it must set them again.
void CVxParameterNodeBase::EvaluateRtpcSoundParams(const VxRTPCKey& in_key, const VxRtpcCurveArray& in_curves,
                                                   VxParamUpdateSrcInfo& io_src, VxSoundParams& io_params) {
  io_src.eSrcType = VxParamUpdateSrcType_RTPC;
  io_src.srcID = 0;
  if (!g_pGameSyncMgr) return;
  for (VxRtpcCurveArray::Iterator it = in_curves.Begin(); it != in_curves.End(); ++it) {
    const VxRtpcCurve* c = *it;
    const VxUInt32 id = c->paramID & 0xFF;
    // The range test guards the bit test and must stay ahead of it.
    if (id >= 56 || !io_params.wanted.IsSet(id)) continue;
    if (CVxModulatorMgr::IsAutomatedParamCurve(*c)) continue;  // the voice applies it per sample
    // Starts at 0, the input the curve is read at should the lookup leave x as it is.
    VxReal32 x = 0.0f;
    g_pGameSyncMgr->GetGameSyncValue(c->GetGameSyncID(), in_key, x, nullptr);
    io_src.srcID = c->curveID;
    io_params.Accumulate(id, io_src, c->Convert(x));
  }
}

// The bit is kept per low byte, so it can rule a curve out but cannot confirm one for an indexed
// property. If such a property P has one curve, on key P + 0x100, a query for P + 0x200 passes the
// bit test and only the search below answers false.
bool CVxParameterNodeBase::HasRTPC(VxUInt32 in_key) const {
  if (!m_dynamicParams || !m_dynamicParams->rtpcBits.IsSet(in_key & 0xFF)) return false;
  if (!IsVxPropIndexed((VxPropID)(in_key & 0xFF))) return true;
  for (VxRtpcCurveArray::Iterator it = m_rtpcCurves.FindByParamID(in_key); it != m_rtpcCurves.End(); ++it) {
    if ((*it)->paramID == in_key) return true;
    // The array is ordered by property key, so no match can follow a larger key.
    if ((*it)->paramID > in_key) break;
  }
  return false;
}

VxReal32 CVxParameterNodeBase::GetRTPCConvertedValue(VxUInt32 in_key, const VxRTPCKey& in_rtpcKey) const {
  return g_pGameSyncMgr ? g_pGameSyncMgr->AccumulateCurveValues(m_rtpcCurves, in_key, in_rtpcKey) : 0.0f;
}

// Sum of what states and curves add to the property, without the authored value. It starts at 0,
// the neutral offset, so a property that nothing drives changes nothing.
VxReal32 CVxParameterNodeBase::GetRTPCAndStateAdd(VxUInt32 in_key, const VxRTPCKey& in_rtpcKey) const {
  VxReal32 f = 0.0f;
  if (HasState(in_key)) f += GetStateParamValue((VxUInt16)in_key, false);
  if (HasRTPC(in_key)) f += GetRTPCConvertedValue(in_key, in_rtpcKey);
  return f;
}

// The same for factors: it starts at 1, and the state value is asked for as a multiplier (the true
// argument).
VxReal32 CVxParameterNodeBase::GetRTPCAndStateMult(VxUInt32 in_key, const VxRTPCKey& in_rtpcKey) const {
  VxReal32 f = 1.0f;
  if (HasState(in_key)) f *= GetStateParamValue((VxUInt16)in_key, true);
  if (HasRTPC(in_key)) f *= GetRTPCConvertedValue(in_key, in_rtpcKey);
  return f;
}

// Adds to the caller's value and does not replace it, so the caller must initialise it. From 2,
// with authored -6, a state at -3 and a curve at +1, the result is -6.
void CVxParameterNodeBase::GetPropAndRTPCAndStateAdd(VxReal32& io_fValue, VxUInt32 in_ePropID, const VxRTPCKey& in_key) const {
  io_fValue += GetAuthoredProp(in_ePropID).fValue;
  io_fValue += GetRTPCAndStateAdd(in_ePropID, in_key);
}

// Scales the caller's value. From 1, with authored 0.5, a state at 0.8 and no curve, the result is
// 0.4. A start value of 0 would stay 0.
void CVxParameterNodeBase::GetPropAndRTPCAndStateMult(VxReal32& io_fValue, VxUInt32 in_ePropID, const VxRTPCKey& in_key) const {
  io_fValue *= GetAuthoredProp(in_ePropID).fValue;
  io_fValue *= GetRTPCAndStateMult(in_ePropID, in_key);
}

// Reads the authored value as an integer and rounds only the driven part.
void CVxParameterNodeBase::GetPropAndRTPCAndStateInt(VxInt32& io_iValue, VxUInt32 in_ePropID, const VxRTPCKey& in_key) const {
  io_iValue += GetAuthoredProp(in_ePropID).iValue;
  const VxReal32 x = GetRTPCAndStateAdd(in_ePropID, in_key);
  // Rounds half away from zero, because the cast alone cuts toward zero: 2.4 becomes 2, 2.5
  // becomes 3 and -2.5 becomes -3. With x at 0 the cast of -0.5 gives 0.
  io_iValue += (VxInt32)(x > 0.0f ? x + 0.5f : x - 0.5f);
}

// A curve replaces the authored value here and is not added to it: authored 5 with a curve giving
// 2 yields 2. States have no say.
VxReal32 CVxParameterNodeBase::GetPropAndRTPCExclusive(VxUInt32 in_ePropID, const VxRTPCKey& in_rtpcKey) const {
  if (HasRTPC(in_ePropID)) return GetRTPCConvertedValue(in_ePropID, in_rtpcKey);
  return GetAuthoredProp(in_ePropID).fValue;
}

// Runs the node's own part first, then its parents'. That order matters because the own part takes
// serviced properties out of the wanted set before the parents look at it. An error ends the walk
// and leaves what was accumulated so far in io_params.
VXRESULT CVxParameterNodeBase::GetAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                                  VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods,
                                                  bool in_bDoBusCheck, CVxParameterNodeBase* in_pStopAtNode,
                                                  CVxParameterNodeBase*) {
  // The stop node is exclusive: asked to stop at itself, the node adds nothing and still reports
  // success.
  if (this == in_pStopAtNode) return VX_Success;
  const VXRESULT eRes = GetOwnAudioParameters(io_params, io_muted, in_key, io_pRanges, io_pMods, in_bDoBusCheck);
  if (eRes != VX_Success) return eRes;
  return GetParentsAudioParameters(io_params, io_muted, in_key, io_pRanges, io_pMods, in_bDoBusCheck, in_pStopAtNode);
}

// The bus part of a walk: the bus's values and overrides. A node of the audio tree that is not a
// playable node (a sound) adds its values and overrides and decides the output bus when it has
// one, as a playable node does.
VXRESULT CVxParameterNodeBase::GetOwnAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                                     VxPBIModValues*, VxModulatorToTriggerArray* io_pMods,
                                                     bool in_bDoBusCheck) {
  const bool bBus = IsBusCategory();
  // The first node with an output bus, from the bottom up, decides the output bus properties. The
  // flag in io_params records that, so nodes higher up with a bus of their own leave them alone.
  if (!bBus && !(io_params.flags & VxSoundParams::Flag_OutputBusServiced) && ParentBus()) {
    if (!in_bDoBusCheck) io_params.ClearOutputBusProps();
    // Puts the output bus properties back into the wanted set, since a level below may have taken
    // them out. It has to happen before the node's values are gathered, or the values of this node
    // would be filtered away.
    io_params.wanted = PropertyBitArray(io_params.wanted.Bits() | PropertyBitArray::OutputBusProps().Bits());
    io_params.flags |= VxSoundParams::Flag_OutputBusServiced;
  }
  GetPropAndRTPCAndState(io_params, in_key);
  // Per-object and global overrides exist on few nodes: the common node skips the call.
  if (SISOwner().GetGlobalSIS() || SISOwner().NumGameObjSIS()) ApplyTransitionsOnProperties(io_params, io_muted, in_key);
  // After its turn a bus gives up only the bus volume, so that counts on the first bus alone while
  // the other properties go on collecting up the bus chain. Another node gives up the whole
  // serviced range.
  if (bBus)
    io_params.wanted.UnsetBit(VxPropID_BusVolume);
  else
    io_params.wanted = PropertyBitArray(io_params.wanted.Bits() & ~PropertyBitArray::ServicedRange().Bits());
  return AddModulatorsToTrigger(io_pMods);
}

// ---- Modulators: the node as a provider ----
void CVxParameterNodeBase::GetModulatorParamXfrms(VxModulatorParamXfrmArray& io_xfrms, VxUniqueID in_modulatorID) const {
  CVxModulatorMgr::GetParamXfrms(RtpcCurves(), in_modulatorID, io_xfrms);
}

// Adds one entry per node that has a modulator curve. A null array means the caller does not
// collect modulators and counts as success. Failing to add an entry is an error that ends the
// whole parameter walk.
VXRESULT CVxParameterNodeBase::AddModulatorsToTrigger(VxModulatorToTriggerArray* io_pMods) {
  if (!io_pMods || !HasModulator()) return VX_Success;
  VxModulatorToTrigger* pEntry = io_pMods->AddLast();
  if (!pEntry) return VX_InsufficientMemory;
  pEntry->info = VxModulatorProviderInfo(this, VxModulatorScope_Voice);
  // The entry keeps a plain pointer to this node, which answers for its curves through
  // GetModulatorParamXfrms.
  pEntry->info.pXfrmProvider = this;
  CVxModulatorMgr::GetModulators(RtpcCurves(), *pEntry);
  return VX_Success;
}

VXRESULT CVxParameterNodeBase::GetParentsAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                                         VxPBIModValues* io_pRanges, VxModulatorToTriggerArray* io_pMods,
                                                         bool in_bDoBusCheck, CVxParameterNodeBase* in_pStopAtNode) {
  // One level at a time up the tree, so that no depth of tree costs stack. The first node (from
  // this one up) with an output bus, while the bus check is asked, has its bus chain walked once
  // its parents are done; the levels above it no longer check.
  CVxParameterNodeBase* pRouted = nullptr;
  // A local copy, because the check is switched off halfway up, at the first node with a bus.
  bool bBusCheck = in_bDoBusCheck;
  for (CVxParameterNodeBase* p = this;;) {
    const bool bBus = p->IsBusCategory();
    // The starting node is tested too, although its own values are already in: its bus chain still
    // has to be walked at the end.
    if (!bBus && bBusCheck && p->ParentBus()) {
      pRouted = p;
      bBusCheck = false;
    }
    CVxParameterNodeBase* pUp = bBus ? p->BusParent() : p->Parent();
    // Done before the stop test, so a parent that is the stop node still adds what it holds for
    // this child, but none of its own values.
    if (pUp && !bBus && pUp->HasChildAudioParameters()) {
      const VXRESULT eChild = pUp->AddChildAudioParameters(p, io_params, io_muted, in_key, io_pMods);
      if (eChild != VX_Success) return eChild;
    }
    // Leaves the loop and not the method: the routed node's bus chain is walked below even when
    // the tree walk was cut short by the stop node.
    if (!pUp || pUp == in_pStopAtNode) break;
    // The levels above the routed node, and a bus tree's levels, take no bus check.
    const VXRESULT eRes = pUp->GetOwnAudioParameters(io_params, io_muted, in_key, io_pRanges, io_pMods, bBus ? false : bBusCheck);
    if (eRes != VX_Success) return eRes;
    p = pUp;
  }
  if (!pRouted) return VX_Success;
  // Not null, since a node becomes the routed one only when it has a parent bus.
  CVxParameterNodeBase* pBusNode = pRouted->ParentBus();
  // A bus of the bus tree walks its own chain.
  if (CVxBus* pBus = pBusNode->IsBusCategory() ? dynamic_cast<CVxBus*>(pBusNode) : nullptr)
    return pBus->GetAudioParameters(io_params, io_muted, in_key, in_pStopAtNode);
  // A bus node that is not a CVxBus takes the general path. It also receives the ranges, the
  // modulator array and the routed node, which the other call does not pass.
  return pBusNode->GetAudioParameters(io_params, io_muted, in_key, io_pRanges, io_pMods, false, in_pStopAtNode, pRouted);
}

// ---- Overrides in the walk --------------------------------------------------------------------

void CVxParameterNodeBase::ApplyTransitionsOnProperties(VxSoundParams& io_params, VxMutedMap& io_muted,
                                                        const VxRTPCKey& in_key) const {
  // Both records apply, one after the other: with a global offset of -3 and one of -2 for the game
  // object, the property receives -5 when its offsets add up. Without a game object in the key
  // only the global record counts.
  if (const CVxSIS* g = m_SISOwner.GetGlobalSIS()) ApplyAllSIS(*g, io_muted, io_params);
  if (m_SISOwner.NumGameObjSIS() && in_key.GameObj())
    if (const CVxSIS* s = m_SISOwner.FindSIS(in_key.GameObj())) ApplyAllSIS(*s, io_muted, io_params);
}

void CVxParameterNodeBase::ApplyAllSIS(const CVxSIS& in_sis, VxMutedMap& io_muted, VxSoundParams& io_params) const {
  const VxParamUpdateSrcInfo src(ID(), IsBusCategory(), VxParamUpdateSrcType_Prop, 0);
  for (VxUInt32 i = 0; i < in_sis.NumValues(); ++i) {
    const VxUInt32 id = in_sis.PropIDAt(i);
    const VxReal32 v = in_sis.ValueAt(i).fValue;
    // The mute ratio is taken out before the wanted test: it goes to the mute map whether or not
    // it is wanted, and is never accumulated like an offset.
    if (id == VxPropID_MuteRatio) {
      // A ratio of 1 has no effect on the product and gets no entry. The global flag is part of
      // the key, so this node can hold a global and a per-object entry at once; 0.5 in both gives
      // a factor of 0.25.
      if (v != 1.0f) io_muted.Set(VxMutedMapItem::Make(this, &in_sis == m_SISOwner.GetGlobalSIS(), false, (VxUInt8)kDeltaMute), v);
    } else if (io_params.wanted.IsSet(id)) {
      io_params.Accumulate(id, src, v);
    }
  }
  (void)kDeltaOverride;
}

// ---- Setting overrides ------------------------------------------------------------------------

void CVxParameterNodeBase::SetVxProp(VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eValueMeaning,
                                     VxReal32 in_fValue, VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) {
  CVxSIS* p = GetOrCreateSIS(in_pGameObj);
  // Without a record there is nowhere to keep the override, and the call has no effect.
  if (!p) return;
  // The mute ratio lives in the records as a ratio, not as an offset.
  if (in_ePropID == VxPropID_MuteRatio)
    StartSisMuteTransitions(p, in_fValue, in_eFadeCurve, in_iTransitionMs);
  else
    StartSISTransition(p, in_ePropID, in_fValue, in_eValueMeaning, in_eFadeCurve, in_iTransitionMs);
}

// Reads the stored record without creating one. What comes out is the offset from the authored
// value, or the ratio for the mute property; on false, out_fValue is left untouched.
bool CVxParameterNodeBase::GetVxProp(VxUInt32 in_ePropID, const CVxRegisteredObj* in_pGameObj, VxReal32& out_fValue) const {
  const CVxSIS* s = in_pGameObj ? m_SISOwner.FindSIS(in_pGameObj) : m_SISOwner.GetGlobalSIS();
  const VxSISValue* v = s ? s->FindSISValue(in_ePropID) : nullptr;
  if (!v) return false;
  out_fValue = v->fValue;
  return true;
}

// Overrides are stored as offsets from the authored value, so an absolute value is converted
// first. With authored -6, an absolute -10 is stored as -4; an offset of -2 on top of that gives
// -6; the default meaning goes back to 0.
void CVxParameterNodeBase::StartSISTransition(CVxSIS* in_pSIS, VxUInt32 in_ePropID, VxReal32 in_fValue, VxUInt32 in_eValueMeaning,
                                              VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) {
  VX_ASSERT((in_eValueMeaning != VxValueMeaning_Default || in_fValue == 0.0f) &&
            "in_eValueMeaning != VxValueMeaning_Default || in_fTargetValue == 0.0f");
  VxSISValue* e = in_pSIS->GetSISValue(in_ePropID, 0.0f);
  if (!e) return;
  const VxReal32 fAuthored = GetAuthoredProp(in_ePropID).fValue;
  // A running transition is redirected instead of a second one being started on the same value. An
  // offset is passed on unresolved together with its meaning, since the value stored here is not
  // the point the transition is heading for.
  if (e->pTransition && g_pTransitionManager) {
    const VxReal32 fTarget = in_eValueMeaning == VxValueMeaning_Absolute ? in_fValue - fAuthored : in_fValue;
    g_pTransitionManager->ChangeParameter(e->pTransition, in_ePropID, fTarget, in_iTransitionMs,
                                          (VxCurveInterpolation)in_eFadeCurve, (VxValueMeaning)in_eValueMeaning);
    return;
  }
  const VxReal32 fStart = e->fValue;
  VxReal32 fTarget = 0.0f;
  if (in_eValueMeaning == VxValueMeaning_Absolute)
    fTarget = in_fValue - fAuthored;
  else if (in_eValueMeaning == VxValueMeaning_Offset)
    fTarget = fStart + in_fValue;
  else if (in_eValueMeaning != VxValueMeaning_Default)
    VX_ASSERT_MSG("!\"Invalid Meaning type\"");
  if (fStart != fTarget && in_iTransitionMs != 0 && g_pTransitionManager) {
    // The range test protects the table lookup from a property ID past its end.
    const bool bDb = in_ePropID < VxPropID_NUM && g_VxPropDecibel[in_ePropID];
    TransitionParameters tp(in_pSIS, in_ePropID, fStart, fTarget, in_iTransitionMs, (VxCurveInterpolation)in_eFadeCurve,
                            kDeltaOverride, bDb, true, false);
    e->pTransition = g_pTransitionManager->AddTransitionToList(tp);
    // If no transition could be made, the code falls through and sets the target at once: the fade
    // is lost but the value is not.
    if (e->pTransition) return;
  }
  const VxReal32 fOld = e->fValue;
  e->fValue = fTarget;
  // Pushed after the value is stored, with the new offset and the change: going from -4 to -6
  // pushes -6 and -2. A record without a game object is pushed as global.
  PushParamUpdate(in_ePropID, in_pSIS->GameObj(), in_pSIS->GameObj() == nullptr, fTarget, fTarget - fOld);
}

void CVxParameterNodeBase::StartSisMuteTransitions(CVxSIS* in_pSIS, VxReal32 in_fTarget, VxUInt32 in_eFadeCurve,
                                                   VxInt32 in_iTransitionMs) {
  VX_ASSERT(in_pSIS && "in_pSIS");
  // A new entry starts at 1, the unmuted ratio, and not at 0 as the offsets do; a start at 0 would
  // make a fresh record silent.
  VxSISValue* e = in_pSIS->GetSISValue(VxPropID_MuteRatio, 1.0f);
  if (!e) return;
  if (e->pTransition && g_pTransitionManager) {
    g_pTransitionManager->ChangeParameter(e->pTransition, VxPropID_MuteRatio, in_fTarget, in_iTransitionMs,
                                          (VxCurveInterpolation)in_eFadeCurve, VxValueMeaning_Default);
    return;
  }
  if (in_iTransitionMs != 0 && g_pTransitionManager) {
    TransitionParameters tp(in_pSIS, VxPropID_MuteRatio, e->fValue, in_fTarget, in_iTransitionMs,
                            (VxCurveInterpolation)in_eFadeCurve, kDeltaMute, false, true, false);
    e->pTransition = g_pTransitionManager->AddTransitionToList(tp);
    // On a failed allocation the ratio is set directly below, so a mute still takes effect without
    // its fade.
    if (e->pTransition) return;
  }
  in_pSIS->TransUpdateValue(VxPropID_MuteRatio, in_fTarget, true);
}

void CVxParameterNodeBase::Mute(CVxRegisteredObj* in_pGameObj, VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) {
  VxMonitor::Monitor_SetParamNotif_Float(100, ID(), false, ObjID(in_pGameObj), 0.0f, 0, in_iTransitionMs);
  VxMonitor::Monitor_ParamChanged(100, ID(), false, ObjID(in_pGameObj));
  // Muting creates the record if needed, because the ratio has to be held somewhere. Unmute does
  // not create one.
  if (CVxSIS* p = GetOrCreateSIS(in_pGameObj)) StartSisMuteTransitions(p, 0.0f, in_eFadeCurve, in_iTransitionMs);
}

void CVxParameterNodeBase::Unmute(CVxRegisteredObj* in_pGameObj, VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) {
  VxMonitor::Monitor_SetParamNotif_Float(101, ID(), false, ObjID(in_pGameObj), 0.0f, 0, in_iTransitionMs);
  CVxSIS* p = nullptr;
  // A missing record already means unmuted, so it is only looked up. The global record is used
  // only when its ratio differs from 1 or is still moving; otherwise no transition starts and the
  // node is not marked as modified.
  if (in_pGameObj) {
    p = m_SISOwner.FindSIS(in_pGameObj);
  } else if (CVxSIS* g = m_SISOwner.GetGlobalSIS()) {
    const VxSISValue* v = g->FindSISValue(VxPropID_MuteRatio);
    // The transition has to be tested as well: a mute fade that has just begun can still read 1.
    if (v && (v->fValue != 1.0f || v->pTransition)) p = g;
    if (p && g_pRegistryMgr) g_pRegistryMgr->SetNodeIDAsModified(ID(), IsBusCategory());
  }
  if (p) StartSisMuteTransitions(p, 1.0f, in_eFadeCurve, in_iTransitionMs);
}

void CVxParameterNodeBase::UnmuteAllObj(VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) {
  for (VxUInt32 i = 0; i < m_SISOwner.NumGameObjSIS(); ++i) {
    CVxSIS* s = m_SISOwner.GameObjSISAt(i);
    const VxSISValue* v = s->FindSISValue(VxPropID_MuteRatio);
    // Unmute only looks the record up, so this loop's own calls add no record to the list being
    // counted.
    if (v && v->fValue != 1.0f) Unmute(s->GameObj(), in_eFadeCurve, in_iTransitionMs);
  }
}

void CVxParameterNodeBase::UnmuteAll(VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) {
  Unmute(nullptr, in_eFadeCurve, in_iTransitionMs);
  UnmuteAllObj(in_eFadeCurve, in_iTransitionMs);
}

void CVxParameterNodeBase::ResetVxProp(VxUInt32 in_ePropID, VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) {
  for (VxUInt32 i = 0; i < m_SISOwner.NumGameObjSIS(); ++i) {
    CVxSIS* s = m_SISOwner.GameObjSISAt(i);
    const VxSISValue* v = s->FindSISValue(in_ePropID);
    // An offset of 0 that is not moving is already the default and is skipped. A moving one is
    // reset even when it reads 0 at this moment, or it would go on to its old target.
    if (v && (v->fValue != 0.0f || v->pTransition))
      SetVxProp(in_ePropID, s->GameObj(), VxValueMeaning_Default, 0.0f, VxCurveInterpolation_Linear, 0);
  }
  // Only the global record follows the caller's curve and time; the per-object ones above are
  // reset at once.
  if (CVxSIS* g = m_SISOwner.GetGlobalSIS()) {
    const VxSISValue* v = g->FindSISValue(in_ePropID);
    if (v && (v->fValue != 0.0f || v->pTransition))
      SetVxProp(in_ePropID, nullptr, VxValueMeaning_Default, 0.0f, in_eFadeCurve, in_iTransitionMs);
  }
}

void CVxParameterNodeBase::UnregisterAllParameterTargets() {
  for (CVxParamTarget* t = g_AllParamTargets.Get(this); t;) {
    // Read first, since unregistering may take t off this list.
    CVxParamTarget* pNext = t->pNextInList;
    t->UnregisterAllParamTarget();
    t = pNext;
  }
}

// ---- Dynamic parameters -----------------------------------------------------------------------

CVxDynamicNodeParams* CVxParameterNodeBase::GetDynamicParams() {
  // Created on first use and kept until nothing needs it. Null when the allocation fails, which
  // each caller in this file checks.
  if (!m_dynamicParams) m_dynamicParams = VxNew(VxMemID_Structure, CVxDynamicNodeParams());
  return m_dynamicParams;
}

bool CVxParameterNodeBase::EnableGeneralParam(VxUInt32 in_key) {
  CVxDynamicNodeParams* d = GetDynamicParams();
  if (!d) return false;
  const VxUInt32 id = in_key & 0xFF;
  // False here means the property was already enabled, and so nothing changed; false above means
  // there was no memory. The caller cannot tell the two apart.
  if (d->generalParams.IsSet(id)) return false;
  d->generalParams.SetBit(id);
  // Needed only while something plays, to reach targets that are already registered. A later
  // registration finds the bit through DrivenSet.
  if (IsActiveOrPlaying()) UpdateParamTargetsRegistration(true);
  return true;
}

VXRESULT CVxParameterNodeBase::AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) {
  // Obtained before the curve is added, so that a curve is never in the array without a place for
  // its bit.
  CVxDynamicNodeParams* d = GetDynamicParams();
  if (!d) return VX_InsufficientMemory;
  const VXRESULT eRes = m_rtpcCurves.Add(VxRtpcCurve::OwnerType_ParameterNode, ID(), in_params, in_pPoints);
  // Reported as success, but the bits stay as they are and nobody is notified.
  if (eRes == VX_PartialSuccess) return VX_Success;
  if (eRes != VX_Success) return eRes;
  d->rtpcBits.SetBit(in_params.paramID & 0xFF);
  if (in_params.syncType == VxGameSyncType_Modulator) d->bHasModulator = true;
  if (IsActiveOrPlaying()) {
    RecalcNotification(true, false);
    UpdateParamTargetsRegistration(true);
  }
  return VX_Success;
}

void CVxParameterNodeBase::RemoveRtpcCurve(VxUInt32 in_curveID) {
  if (!m_dynamicParams) return;
  VxRtpcCurve* pCurve = nullptr;
  if (!m_rtpcCurves.Remove(in_curveID, pCurve) || !pCurve) return;
  // Copied now, because the curve is deleted before the ID is used for the last time.
  const VxUInt32 id = pCurve->paramID & 0xFF;
  VX_ASSERT(m_dynamicParams->rtpcBits.IsSet(id) && "m_dynamicParams->m_RTPCBitArray.IsSet(paramID.PropID())");
  // Targets holding a reference to the curve drop it before it goes.
  for (VxUInt32 i = 0; i < m_dynamicParams->targets.Length(); ++i) m_dynamicParams->targets[i].pTgt->RemoveRtpcCurveRef(pCurve);
  // The bit is shared by all curves with the same low byte, other indices included. As long as one
  // of them is left, the bit and the registrations must stay.
  bool bRemaining = false;
  for (VxRtpcCurveArray::Iterator it = m_rtpcCurves.Begin(); it != m_rtpcCurves.End(); ++it)
    if (((*it)->paramID & 0xFF) == id) bRemaining = true;
  VxDelete(VxMemID_Structure, pCurve);
  if (bRemaining) return;
  // Cleared before the targets register again and the voices recompute, so that both already see
  // the property without its curve.
  m_dynamicParams->rtpcBits.UnsetBit(id);
  if (IsActiveOrPlaying()) {
    UpdateParamTargetsRegistration(true);
    {
      // What the voices recompute now is logged as the curve's property coming unset.
      VxDeltaMonitorUnsetBrace brace(VxDeltaType_GameParameter, ID(), id);
      RecalcNotification(true, true);
    }
    MusicNotification(0.0f, id, nullptr);
    // Pans fall back to the authored value, automation positions to 0.
    if (id >= VxPropID_2DPanX && id <= VxPropID_2DPanX + 2)
      PositioningChangeNotification(GetAuthoredProp(id).fValue, id, nullptr);
    else if (id >= VxPropID_3DPanX && id <= VxPropID_3DPanX + 2)
      PositioningChangeNotification(0.0f, id, nullptr);
  }
  // Registrations on properties nothing drives any more go with the bit.
  for (VxUInt32 i = m_dynamicParams->targets.Length(); i > 0; --i) {
    const CVxParamTargetRegistration& r = m_dynamicParams->targets[i - 1];
    VxParamBitArray mask = r.params;
    mask.UnsetBit(id);
    // The count on the target follows its entries in these lists, so it goes down together with
    // the removal.
    if (mask.IsEmpty()) {
      CVxParamTarget* t = r.pTgt;
      m_dynamicParams->targets.RemoveTarget(t);
      --t->m_iRegCount;
    } else {
      CVxParamTargetRegistration* p = m_dynamicParams->targets.Find(r.pTgt);
      if (p) p->params = mask;
    }
  }
  const bool bNoState = StatePropertyList().Length() == 0;
  // Given back only when nothing uses it: no curve bits, no general parameters, no state
  // properties and no registered target. The pointer is reset so that GetDynamicParams can create
  // a new one.
  if (m_dynamicParams->rtpcBits.IsEmpty() && m_dynamicParams->generalParams.IsEmpty() && bNoState &&
      m_dynamicParams->targets.Length() == 0) {
    VxDelete(VxMemID_Structure, m_dynamicParams);
    m_dynamicParams = nullptr;
  }
}

namespace {
// The curve array's order: property key, then curve ID.
bool CurveKeyLess(VxUInt32 in_propA, VxUInt32 in_curveA, VxUInt32 in_propB, VxUInt32 in_curveB) {
  // The property key decides and the curve ID breaks ties: (5, 9) comes before (5, 12), and both
  // come before (0x105, 1).
  return in_propA != in_propB ? in_propA < in_propB : in_curveA < in_curveB;
}
}  // namespace

// Tells by the length whether a curve really went. Callers step past the index on false, as they
// would otherwise try the same curve forever.
bool CVxParameterNodeBase::RemoveRtpcCurveAt(VxUInt32 in_uIndex) {
  const VxUInt32 n = m_rtpcCurves.Length();
  if (in_uIndex >= n) return false;
  RemoveRtpcCurve(m_rtpcCurves[in_uIndex]->curveID);
  return m_rtpcCurves.Length() < n;
}

// Merges the new list into the held one, so that unchanged curves stay in place with their
// registrations. The new list must be in CurveKeyLess order, with the points of its curves laid
// end to end. Held (5, 1) and (7, 2) against new (5, 1) and (6, 3): the first is kept, (6, 3) is
// inserted, and (7, 2) goes in the loop for leftovers.
void CVxParameterNodeBase::UpdateRtpcCurves(const VxRtpcCurveParams* in_pCurves, VxUInt32 in_uNumCurves,
                                            const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uNumPoints) {
  if (in_uNumCurves && !in_pCurves) return;
  // Every curve's points must lie within the points given: a list that claims more is refused
  // before anything changes.
  VxUInt32 uTotal = 0;
  for (VxUInt32 k = 0; k < in_uNumCurves; ++k) {
    // Written as a subtraction because a sum could overflow; uTotal never exceeds in_uNumPoints,
    // so it cannot wrap. With 10 points given and curves of 6 and 5, the second fails as 5 > 4.
    if (in_pCurves[k].numPoints > in_uNumPoints - uTotal) {
      VX_ASSERT_MSG("numPoints <= in_numPoints");
      return;
    }
    uTotal += in_pCurves[k].numPoints;
  }
  if (uTotal && !in_pPoints) return;
  // i runs over the new list, j over the held curves, and p is the first point of new curve i. p
  // must advance with i on every path, or later curves would read another curve's points.
  VxUInt32 i = 0, j = 0, p = 0;
  while (i < in_uNumCurves && j < m_rtpcCurves.Length()) {
    const VxRtpcCurve* a = m_rtpcCurves[j];
    const VxRtpcCurveParams& c = in_pCurves[i];
    const VxRTPCGraphPoint* pts = c.numPoints ? in_pPoints + p : nullptr;
    if (CurveKeyLess(a->paramID, a->curveID, c.paramID, c.curveID)) {
      // Gone from the new list.
      if (!RemoveRtpcCurveAt(j)) ++j;
      continue;
    }
    const VxUInt32 uLen = m_rtpcCurves.Length();
    if (CurveKeyLess(c.paramID, c.curveID, a->paramID, a->curveID)) {
      AddRtpcCurve(c, pts);
      // If the curve was not added, the length is unchanged and j still stands on a, which has yet
      // to be compared.
      if (m_rtpcCurves.Length() != uLen) ++j;  // past the curve inserted before a
    } else if (a->Equal(c, pts)) {
      ++j;
    } else {
      RemoveRtpcCurveAt(j);
      AddRtpcCurve(c, pts);
      // The same length means the replacement sits at j and must be passed. If the add failed
      // after the removal, the next held curve has already moved to j.
      if (m_rtpcCurves.Length() == uLen) ++j;
    }
    p += c.numPoints;
    ++i;
  }
  VX_ASSERT(j <= m_rtpcCurves.Length() && i <= in_uNumCurves && p <= in_uNumPoints &&
            "m <= Length() && in <= in_numCurves && numPoints <= in_numPoints");
  // Held curves past the end of the new list are gone from it.
  while (j < m_rtpcCurves.Length())
    if (!RemoveRtpcCurveAt(j)) ++j;
  for (; i < in_uNumCurves; ++i) {
    AddRtpcCurve(in_pCurves[i], in_pCurves[i].numPoints ? in_pPoints + p : nullptr);
    p += in_pCurves[i].numPoints;
  }
}

// Has the playing contexts of this node renew their registration, then goes down to the playing
// children. The argument plays no part.
void CVxParameterNodeBase::UpdateParamTargetsRegistration(bool) {
  if (!m_pActivityChunk) return;
  for (VxUInt32 i = 0; i < m_pActivityChunk->NumPBI(); ++i) m_pActivityChunk->PBIAt(i)->UpdateRegistration();
  // A registration walk changes no count, so no playing child can come or go here; a call from
  // inside an iteration of this chunk reaches the contexts only.
  if (m_pActivityChunk->InsideIteration()) return;
  for (VxActivityChunk::Iterator it(m_pActivityChunk); !it.AtEnd(); ++it) (*it)->UpdateParamTargetsRegistration(false);
}

// Works on this node's own contexts only and does not go down to the children; UpdateRTPC
// registers them again, each from its own parameter node.
void CVxParameterNodeBase::ResetRTPC() {
  if (!m_pActivityChunk) return;
  for (VxUInt32 i = 0; i < m_pActivityChunk->NumPBI(); ++i) m_pActivityChunk->PBIAt(i)->UnregisterAllParamTarget();
}

void CVxParameterNodeBase::UpdateRTPC() {
  if (!m_pActivityChunk) return;
  for (VxUInt32 i = 0; i < m_pActivityChunk->NumPBI(); ++i) {
    CVxBehavioralCtx* pCtx = m_pActivityChunk->PBIAt(i);
    pCtx->RegisterParamTarget(pCtx->GetParameterNode());
  }
}

// Every registered target is told, whatever properties it registered for; its params set is not
// consulted here. Without dynamic parameters there are no targets.
void CVxParameterNodeBase::NotifyParamChanged(bool in_bLiveEdit, VxUInt32 in_paramID) {
  if (!m_dynamicParams) return;
  for (VxUInt32 i = 0; i < m_dynamicParams->targets.Length(); ++i)
    m_dynamicParams->targets[i].pTgt->NotifyParamChanged(in_bLiveEdit, in_paramID);
}

void CVxParameterNodeBase::NotifyParamsChanged(bool in_bLiveEdit, const VxParamBitArray& in_params) {
  if (!m_dynamicParams) return;
  for (VxUInt32 i = 0; i < m_dynamicParams->targets.Length(); ++i)
    m_dynamicParams->targets[i].pTgt->NotifyParamsChanged(in_bLiveEdit, in_params);
}

// ---- Parameter targets ------------------------------------------------------------------------

namespace {
// What the node drives among the properties: state properties, curves, per-object overrides.
VxParamBitArray DrivenSet(const CVxParameterNodeBase* in_p) {
  VxParamBitArray e;
  if (const CVxDynamicNodeParams* d = in_p->DynamicParams()) e = d->rtpcBits | d->generalParams;
  // A bus's ducking drives its volume and bus volume.
  if (in_p->IsBusCategory()) {
    // Set without asking whether a ducking is active, so a target that wants volume gets
    // registered on a bus that has neither curves nor states.
    e.SetBit(VxPropID_Volume);
    e.SetBit(VxPropID_BusVolume);
  }
  return e | in_p->StatePropBits();
}
}  // namespace

// Registers the target for the properties it wants and this node drives: wanting {0, 1, 5} on a
// node that drives {1, 9} registers {1}. It may be called again for the same target, which brings
// an earlier registration up to date.
void CVxParameterNodeBase::RegisterOnThisNode(CVxParamTarget* in_pTgt, const VxParamBitArray& in_params) {
  const VxParamBitArray e = in_params & DrivenSet(this);
  // With nothing in common, an earlier registration has to go. Returning here also avoids creating
  // dynamic parameters for a node that has no use for them.
  if (e.IsEmpty()) {
    if (m_dynamicParams && m_dynamicParams->targets.RemoveTarget(in_pTgt)) --in_pTgt->m_iRegCount;
    return;
  }
  CVxDynamicNodeParams* d = GetDynamicParams();
  if (!d) return;
  // The target's count changes only when the list reports an added or removed entry, so repeated
  // calls do not upset it.
  if (d->targets.AddTarget(CVxParamTargetRegistration{e, in_pTgt})) ++in_pTgt->m_iRegCount;
  for (VxRtpcCurveArray::Iterator it = m_rtpcCurves.Begin(); it != m_rtpcCurves.End(); ++it)
    if (e.IsSet((*it)->paramID & 0xFF) && !CVxModulatorMgr::IsAutomatedParamCurve(**it)) in_pTgt->AddRtpcCurveRef(*it);
}

// Drops the reference to each curve of the node, not only those of the registered set.
// RemoveRtpcCurve does the same for a single curve before deleting it.
void CVxParameterNodeBase::UnregisterOnThisNode(CVxParamTarget* in_pTgt) {
  if (!m_dynamicParams) return;
  if (m_dynamicParams->targets.RemoveTarget(in_pTgt)) --in_pTgt->m_iRegCount;
  for (VxRtpcCurveArray::Iterator it = m_rtpcCurves.Begin(); it != m_rtpcCurves.End(); ++it) in_pTgt->RemoveRtpcCurveRef(*it);
}

// Goes up the nodes and then up the buses, registering a property where it is decided. "stopped"
// collects what has been overridden so far: if a node overrides property 8, the target registers
// for 8 there and no longer on its parents. Pass-through properties register on each level until
// they are overridden.
void CVxParameterNodeBase::RegisterParamTarget(CVxParamTarget* in_pTgt, const VxParamBitArray& in_params,
                                               bool in_bToBusHierarchy) {
  VxParamBitArray stopped;
  CVxParameterNodeBase* pBus = nullptr;
  bool bMixing = false;
  if (IsBusCategory()) {
    pBus = this;
  } else {
    // Goes on while a wanted property is still open or is a pass-through one. For a target that
    // wants only property 8, it ends after the node that overrides 8.
    for (CVxParameterNodeBase* n = this; n && !((in_params & (~stopped | kNodePassThrough)).IsEmpty()); n = n->Parent()) {
      VxParamBitArray o = Overrides(n);
      if (!n->Parent()) o |= kHierarchyTop;
      // A node that drives nothing and holds no registration has nothing to do (most of a
      // play's chain).
      if (n->MayHoldParamTargets()) n->RegisterOnThisNode(in_pTgt, in_params & (o | kNodePassThrough) & ~stopped);
      // Added after the registration: the overriding node itself must still register the property,
      // and only the levels above lose it.
      stopped |= o;
      // Only the first node with an output bus counts, as in the parameter walk.
      if (in_bToBusHierarchy && !pBus && n->ParentBus()) {
        pBus = n->ParentBus();
        if (IsMixing(pBus)) {
          stopped |= kMixingBus;
          bMixing = true;
        }
      }
    }
  }
  for (CVxParameterNodeBase* b = pBus; b && !((in_params & (~stopped | kBusPassThrough)).IsEmpty());) {
    // Undoes stops from overrides below, so these properties register on each bus under the first
    // mixing bus, and on none from there up.
    if (!bMixing) stopped = stopped & ~kMixingBus;
    // The top bus has nothing above it to override, so only the pass-through and extra sets count
    // there.
    const VxParamBitArray o = b->BusParent() ? Overrides(b) : VxParamBitArray();
    b->RegisterOnThisNode(in_pTgt, in_params & (o | kBusPassThrough | kBusExtra) & ~stopped);
    stopped |= o;
    b = b->BusParent();
    // Tests the next bus before its turn, so a mixing bus is closed to these properties itself. A
    // walk that starts on a bus does not test that first one.
    if (!bMixing && b && IsMixing(b)) {
      stopped |= kMixingBus;
      bMixing = true;
    }
  }
}

void CVxParameterNodeBase::UnregisterParamTarget(CVxParamTarget* in_pTgt, const VxParamBitArray&, bool in_bToBusHierarchy) {
  // Leave every node and bus of the chain, whatever they were registered for.
  CVxParameterNodeBase* pBus = IsBusCategory() ? this : nullptr;
  if (!pBus)
    for (CVxParameterNodeBase* n = this; n; n = n->Parent()) {
      if (n->DynamicParams()) n->UnregisterOnThisNode(in_pTgt);
      // Uses the same choice of bus as the registration. The walk follows the parents and the bus
      // as they are linked now, so a target should leave before those links change.
      if (in_bToBusHierarchy && !pBus) pBus = n->ParentBus();
    }
  for (CVxParameterNodeBase* b = pBus; b; b = b->BusParent()) b->UnregisterOnThisNode(in_pTgt);
}
