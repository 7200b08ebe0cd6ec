/*
 * Keeps the sorted associations that say which listeners a game object sends to, and walks the
 * graph these links form. A CVxConnectedListeners setter makes the component's set its own, by
 * cloning the default's or by raising the override flag, edits it, then calls BuildListenerSet
 * when the listeners may have changed. Readers pick the effective set through GetUserAssocs and
 * GetAuxAssocs, which fall back to the shared default. m_listeners is a cached union of both, so
 * an edit of the default must also refresh the components that follow it.
 * VxEmitterListenerPathTraversal walks over these cached sets.
 */
#include "gameobjects/VxConnectedListeners.h"

#include <cstring>

#include "base/VxAssert.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxVolumeThreshold.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxBehavioralCtx.h"  // VxAuxSendValueEx
#include "soundengine/VxSoundEngineGlobals.h"

// ---- CVxLstnrAssocs ------------------------------------------------------------------------

bool CVxLstnrAssocs::NeighbourHasListener(VxUInt32 in_index, VxGameObjectID in_listener) const {
  // Keys sort by listener before aux bus, so the associations of one listener lie side by side and
  // one look to the left and right is enough. With keys (5,0), (5,7), (9,0), index 0 finds
  // listener 5 again at index 1, while index 2 finds no other 9.
  return (in_index > 0 && m_assocs[in_index - 1].key.listenerID == in_listener) ||
         (in_index + 1 < m_assocs.Length() && m_assocs[in_index + 1].key.listenerID == in_listener);
}

// An existing association comes back with its gain untouched. A new one is inserted first, and its
// neighbours then tell whether the listener was already named, so m_listeners changes only with
// the first association of a listener.
CVxLstnrAssoc* CVxLstnrAssocs::Add(const CVxLstnrAssoc::Key& in_key) {
  bool bFound = false;
  CVxLstnrAssoc* p = m_assocs.Set(in_key, bFound);
  if (!p || bFound) return p;
  p->fGain = 1.0f;
  const VxUInt32 i = (VxUInt32)(p - m_assocs.Data());
  if (in_key.listenerID != VX_INVALID_GAME_OBJECT && !NeighbourHasListener(i, in_key.listenerID) &&
      !m_listeners.Set(in_key.listenerID)) {
    // The listener set must name every association's listener: without room, no association.
    m_assocs.Erase(i);
    return nullptr;
  }
  return m_assocs.Exists(in_key);
}

// Must run before the erase, because it reads the key at in_index and the entries on both sides of
// it. With (5,0) and (5,7), removing the first keeps 5 in m_listeners; removing the second
// afterwards takes it out.
void CVxLstnrAssocs::PreAssocRemoved(VxUInt32 in_index) {
  const VxGameObjectID listener = m_assocs[in_index].key.listenerID;
  if (listener != VX_INVALID_GAME_OBJECT && !NeighbourHasListener(in_index, listener)) m_listeners.Unset(listener);
}

bool CVxLstnrAssocs::Remove(const CVxLstnrAssoc::Key& in_key) {
  bool bFound = false;
  const VxUInt32 i = m_assocs.BinarySearchIndex(in_key, bFound);
  if (!bFound) return false;
  PreAssocRemoved(i);
  m_assocs.Erase(i);
  return true;
}

VxReal32 CVxLstnrAssocs::GetGain(const CVxLstnrAssoc::Key& in_key) const {
  const CVxLstnrAssoc* p = m_assocs.Exists(in_key);
  return p ? p->fGain : 1.0f;
}

// A plain gain change returns false because the listeners named stay the same; the component's
// setters use this to skip the rebuild of the listener set.
bool CVxLstnrAssocs::SetGain(const CVxLstnrAssoc::Key& in_key, VxReal32 in_fGain) {
  if (CVxLstnrAssoc* p = m_assocs.Exists(in_key)) {
    p->fGain = in_fGain;
    return false;
  }
  if (CVxLstnrAssoc* p = Add(in_key)) p->fGain = in_fGain;
  return true;
}

void CVxLstnrAssocs::SetAllGains(VxReal32 in_fGain) {
  for (VxUInt32 i = 0; i < m_assocs.Length(); ++i) m_assocs[i].fGain = in_fGain;
}

bool CVxLstnrAssocs::SetGains(const VxAuxSendValue* in_pValues, VxUInt32 in_uCount) {
  VxUInt32 uExisting = m_assocs.Length();
  bool bChanged = false;
  // With fewer sends than associations at least one must go, so the set is emptied at once.
  // Zeroing uExisting also keeps the test after the loop from firing.
  if (in_uCount < uExisting) {
    Clear();
    uExisting = 0;
    bChanged = true;
  }
  VxUInt32 uKept = 0;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    VxAuxSendValue v;
    std::memcpy(&v, &in_pValues[i], sizeof(v));  // queue records are only 4-byte aligned
    // The negated comparison rejects NaN as well as zero and negative values. A skipped send does
    // not count as kept: if (5,7) is the only association and arrives with value 0, uKept stays 0,
    // below uExisting of 1, and the association is dropped.
    if (v.auxBusID == 0 || !(v.fControlValue > 0.0f)) continue;
    if (SetGain(CVxLstnrAssoc::Key(v.listenerID, v.auxBusID), v.fControlValue))
      bChanged = true;
    else
      ++uKept;
  }
  // With (5,7) and (9,8) stored and sends for (5,7) and (6,8), uKept is 1 against 2 existing, so
  // everything is rebuilt from the sends. The nested call starts from an empty set, where uKept
  // cannot be below uExisting, so it goes no deeper.
  if (uKept < uExisting) {
    // An earlier send was not named again: start over from an empty set.
    Clear();
    SetGains(in_pValues, in_uCount);
    bChanged = true;
  }
  return bChanged;
}

void CVxLstnrAssocs::GetGains(VxAuxSendArray& io_out, VxReal32 in_fGain, VxReal32 in_fLPF, VxReal32 in_fHPF,
                              const VxListenerSet& in_userListeners) const {
  for (VxUInt32 i = 0; i < m_assocs.Length(); ++i) {
    const CVxLstnrAssoc& a = m_assocs[i];
    const VxReal32 g = in_fGain * a.fGain;
    if (!(g > VxAudioLibSettings::g_fVolumeThreshold)) continue;
    VxAuxSendValueEx send;
    send.auxBusID = a.key.auxBusID;
    send.fControlValue = g;
    send.fLPFValue = in_fLPF;
    send.fHPFValue = in_fHPF;
    send.eConnectionType = 1;  // game-defined
    // The wildcard is expanded at read time, so it follows later changes of the user listeners.
    // With user listeners 5 and 9 it gives two sends with the same bus and gain; with none it
    // gives no send.
    if (a.key.listenerID == VX_INVALID_GAME_OBJECT) {
      for (VxUInt32 k = 0; k < in_userListeners.Length(); ++k) {
        send.listenerID = in_userListeners[k];
        io_out.AddLast(send);  // a send that cannot be stored is skipped
      }
    } else {
      send.listenerID = a.key.listenerID;
      io_out.AddLast(send);
    }
  }
}

bool CVxLstnrAssocs::SetListeners(const VxListenerSet& in_set) {
  // Runs from the end so that an erase shifts only entries already examined.
  for (VxUInt32 i = m_assocs.Length(); i-- > 0;) {
    const CVxLstnrAssoc::Key& k = m_assocs[i].key;
    if (k.auxBusID == 0 && !in_set.Exists(k.listenerID)) {
      PreAssocRemoved(i);
      m_assocs.Erase(i);
    }
  }
  return AddListeners(in_set);
}

bool CVxLstnrAssocs::AddListeners(const VxListenerSet& in_set) {
  bool bAll = true;
  for (VxUInt32 i = 0; i < in_set.Length(); ++i)
    if (!Add(CVxLstnrAssoc::Key(in_set[i]))) bAll = false;
  return bAll;
}

bool CVxLstnrAssocs::RemoveListeners(const VxListenerSet& in_set) {
  bool bRemoved = false;
  for (VxUInt32 i = 0; i < in_set.Length(); ++i)
    if (Remove(CVxLstnrAssoc::Key(in_set[i]))) bRemoved = true;
  return bRemoved;
}

void CVxLstnrAssocs::Clear() {
  m_assocs.RemoveAll();
  m_listeners.RemoveAll();
}

void CVxLstnrAssocs::Term() {
  m_assocs.Term();
  m_listeners.Term();
}

// The copy is all or nothing: both arrays get their size before an element is written, and a
// failure leaves both empty so that they still agree. The source must be another object, since the
// first step clears this one.
VXRESULT CVxLstnrAssocs::CopyFrom(const CVxLstnrAssocs& in_other) {
  Clear();
  if (!m_assocs.Resize(in_other.m_assocs.Length()) || !m_listeners.Resize(in_other.m_listeners.Length())) {
    Clear();
    return VX_Fail;
  }
  for (VxUInt32 i = 0; i < in_other.m_assocs.Length(); ++i) m_assocs[i] = in_other.m_assocs[i];
  for (VxUInt32 i = 0; i < in_other.m_listeners.Length(); ++i) m_listeners[i] = in_other.m_listeners[i];
  return VX_Success;
}

bool CVxLstnrAssocs::CheckSet(const VxListenerSet& in_all) const {
  for (VxUInt32 i = 0; i < m_assocs.Length(); ++i) {
    const VxGameObjectID l = m_assocs[i].key.listenerID;
    if (l != VX_INVALID_GAME_OBJECT && !in_all.Exists(l)) {
      VX_ASSERT_MSG("in_allListeners.Contains((*it).key.listenerID)");
      return false;
    }
  }
  return true;
}

bool CVxLstnrAssocs::CheckId(VxGameObjectID in_id) const {
  for (VxUInt32 i = 0; i < m_assocs.Length(); ++i)
    if (m_assocs[i].key.listenerID == in_id) return true;
  return false;
}

// ---- CVxConnectedListeners -------------------------------------------------------------------

CVxConnectedListeners* CVxConnectedListeners::s_pDefaultConnectedListeners = nullptr;

CVxConnectedListeners* CVxConnectedListeners::GetDefault() {
  if (s_pDefaultConnectedListeners) return s_pDefaultConnectedListeners;
  return InitDefault() == VX_Success ? s_pDefaultConnectedListeners : nullptr;
}

VXRESULT CVxConnectedListeners::InitDefault() {
  if (s_pDefaultConnectedListeners) {
    VX_ASSERT_MSG("s_pDefaultConnectedListeners == NULL");
    return VX_Success;
  }
  CVxConnectedListeners* p = VxNew(VxMemID_GameObject, CVxConnectedListeners());
  if (!p) return VX_InsufficientMemory;
  // The default always uses its own sets.
  p->m_bOverrideUser = true;
  // With both flags raised, CloneAndOverride returns at once for the default, which therefore
  // never copies its sets onto themselves.
  p->m_bOverrideAux = true;
  s_pDefaultConnectedListeners = p;
  return VX_Success;
}

void CVxConnectedListeners::TermDefault() {
  CVxConnectedListeners* p = s_pDefaultConnectedListeners;
  if (!p) return;
  // The pointer is dropped before the delete, so code that reads sets from here on falls back to
  // its own and cannot reach the dying object.
  s_pDefaultConnectedListeners = nullptr;
  VxDelete(VxMemID_GameObject, p);
}

void CVxConnectedListeners::Term() {
  m_userAssocs.Term();
  m_auxAssocs.Term();
  m_listeners.Term();
  // The default keeps its flags raised because it has nothing to follow; another component goes
  // back to following it.
  m_bOverrideUser = m_bOverrideAux = IAmTheDefault();
}

// Reading never makes the default: before it exists (or when making it failed) a component that
// follows it sees its own sets, which are empty.
const CVxLstnrAssocs& CVxConnectedListeners::GetUserAssocs() const {
  if (m_bOverrideUser || !s_pDefaultConnectedListeners) return m_userAssocs;
  return s_pDefaultConnectedListeners->m_userAssocs;
}

const CVxLstnrAssocs& CVxConnectedListeners::GetAuxAssocs() const {
  if (m_bOverrideAux || !s_pDefaultConnectedListeners) return m_auxAssocs;
  return s_pDefaultConnectedListeners->m_auxAssocs;
}

// Without a default the component takes over its own set as it stands. The flag goes up only after
// a successful copy, so a component whose copy failed still reads the default's associations.
bool CVxConnectedListeners::CloneAndOverride(bool& io_bOverride, CVxLstnrAssocs& io_own,
                                             const CVxLstnrAssocs* in_pDefault) {
  if (io_bOverride) return false;
  if (in_pDefault && io_own.CopyFrom(*in_pDefault) != VX_Success) return false;
  io_bOverride = true;
  return true;
}

bool CVxConnectedListeners::CloneAndOverrideUserDefault() {
  const CVxConnectedListeners* pDefault = s_pDefaultConnectedListeners;
  return CloneAndOverride(m_bOverrideUser, m_userAssocs, pDefault ? &pDefault->m_userAssocs : nullptr);
}

bool CVxConnectedListeners::CloneAndOverrideAuxDefault() {
  const CVxConnectedListeners* pDefault = s_pDefaultConnectedListeners;
  return CloneAndOverride(m_bOverrideAux, m_auxAssocs, pDefault ? &pDefault->m_auxAssocs : nullptr);
}

bool CVxConnectedListeners::BuildOwnListenerSet() {
  // Built aside and swapped in, so that a failure leaves the previous set.
  VxListenerSet next;
  bool bChanged = false;
  if (VxUnion(next, GetUserAssocs().GetListeners()) && VxUnion(next, GetAuxAssocs().GetListeners())) {
    // Both sets are sorted, so equal length and equal elements at each index mean equal sets. The
    // comparison has to come before the old set is released below.
    bChanged = next.Length() != m_listeners.Length();
    for (VxUInt32 i = 0; !bChanged && i < next.Length(); ++i) bChanged = next[i] != m_listeners[i];
    m_listeners.Term();
    m_listeners.Transfer(next);
  }
  next.Term();
  // Every listener named becomes a listener (its component made on demand).
  if (g_pRegistryMgr)
    for (VxUInt32 i = 0; i < m_listeners.Length(); ++i)
      if (CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(m_listeners[i])) pObj->GetOrCreateListener();
  return bChanged;
}

// The result speaks for this object alone, even when the default's edit also changed its
// followers.
bool CVxConnectedListeners::BuildListenerSet() {
  const bool bChanged = BuildOwnListenerSet();
  if (!IAmTheDefault()) return bChanged;
  for (auto* p = Begin(); p; p = p->Next()) {
    CVxConnectedListeners* pOther = static_cast<CVxConnectedListeners*>(p);
    // A component that follows the default in just one of its sets still has that part in its
    // cached union, so it is refreshed too. One that overrides both is unaffected and skipped.
    if (pOther != this && (!pOther->m_bOverrideUser || !pOther->m_bOverrideAux)) pOther->BuildOwnListenerSet();
  }
  return bChanged;
}

void CVxConnectedListeners::SetListeners(const VxListenerSet& in_set) {
  const bool bWasOverridden = m_bOverrideUser;
  m_bOverrideUser = true;
  if (m_userAssocs.SetListeners(in_set) || !bWasOverridden) BuildListenerSet();
}

// Cloning first makes the addition relative to the default: if that names listener 5 and 9 is
// added here, this component ends with 5 and 9, and the default still has only 5.
void CVxConnectedListeners::AddListeners(const VxListenerSet& in_set) {
  const bool bCloned = CloneAndOverrideUserDefault();
  if (m_userAssocs.AddListeners(in_set) || bCloned) BuildListenerSet();
}

// The flag is read before cloning, which may raise it. A successful clone needs a rebuild even if
// no listener was removed. If the clone failed, the own set was left empty, and the component
// returns to following the default.
void CVxConnectedListeners::RemoveListeners(const VxListenerSet& in_set) {
  const bool bWasOverridden = m_bOverrideUser;
  const bool bCloned = CloneAndOverrideUserDefault();
  if (m_userAssocs.RemoveListeners(in_set) || bCloned)
    BuildListenerSet();
  else if (!bWasOverridden)
    ResetListenersToDefault();
}

void CVxConnectedListeners::Update(const VxListenerSet& in_set, VxUInt32 in_eOperation) {
  switch (in_eOperation) {
    case VxListenerOp_Set: SetListeners(in_set); break;
    case VxListenerOp_Add: AddListeners(in_set); break;
    case VxListenerOp_Remove: RemoveListeners(in_set); break;
    default: break;  // nothing to change
  }
}

// On the default itself this empties the user set, and the rebuild passes that on to its
// followers.
void CVxConnectedListeners::ResetListenersToDefault() {
  m_bOverrideUser = IAmTheDefault();
  m_userAssocs.Clear();
  BuildListenerSet();
}

void CVxConnectedListeners::SetUserGain(VxGameObjectID in_listener, VxReal32 in_fGain) {
  const bool bCloned = CloneAndOverrideUserDefault();
  if (m_userAssocs.SetGain(CVxLstnrAssoc::Key(in_listener), in_fGain) || bCloned) BuildListenerSet();
}

// The clone keeps the change away from the default and its other followers. Gains do not affect
// which listeners are named, so only a fresh clone calls for a rebuild.
void CVxConnectedListeners::SetAllUserGains(VxReal32 in_fGain) {
  const bool bCloned = CloneAndOverrideUserDefault();
  m_userAssocs.SetAllGains(in_fGain);
  if (bCloned) BuildListenerSet();
}

VxReal32 CVxConnectedListeners::GetUserGain(VxGameObjectID in_listener) const {
  return GetUserAssocs().GetGain(CVxLstnrAssoc::Key(in_listener));
}

// The sends replace the whole set, so the default's are not cloned. A call that only changes gains
// on an already overridden set short-circuits before the rebuild and returns false.
bool CVxConnectedListeners::SetAuxGains(const VxAuxSendValue* in_pValues, VxUInt32 in_uCount) {
  const bool bWasOverridden = m_bOverrideAux;
  m_bOverrideAux = true;
  return (m_auxAssocs.SetGains(in_pValues, in_uCount) || !bWasOverridden) && BuildListenerSet();
}

// A gain of 0 is stored and the association stays, so its listener remains in the listener set;
// SetAuxGains, by contrast, skips sends without a positive value.
void CVxConnectedListeners::SetAuxGain(VxGameObjectID in_listener, VxUniqueID in_auxBus, VxReal32 in_fGain) {
  const bool bCloned = CloneAndOverrideAuxDefault();
  if (m_auxAssocs.SetGain(CVxLstnrAssoc::Key(in_listener, in_auxBus), in_fGain) || bCloned) BuildListenerSet();
}

// Leaves the component with an empty set of its own, so aux sends on the default do not reach it
// either.
void CVxConnectedListeners::ClearAuxGains() {
  m_bOverrideAux = true;
  m_auxAssocs.Clear();
  BuildListenerSet();
}

void CVxConnectedListeners::GetAuxGains(VxAuxSendArray& io_out, VxReal32 in_fGain, VxReal32 in_fLPF,
                                        VxReal32 in_fHPF) const {
  // The two sets are resolved separately: an object with its own aux sends but no user listeners
  // of its own expands wildcards over the default's listeners.
  GetAuxAssocs().GetGains(io_out, in_fGain, in_fLPF, in_fHPF, GetUserAssocs().GetListeners());
}

VxReal32 CVxConnectedListeners::GetOutputGainNormalizationFactor() const {
  // Sends toward the object itself are left out of the sum. Without an owner this is the invalid
  // ID, so wildcard sends are the ones left out.
  const VxGameObjectID own = GetOwner() ? ID() : VX_INVALID_GAME_OBJECT;
  VxReal32 fSum = 0.0f;
  const CVxLstnrAssocs::Assocs& aux = GetAuxAssocs().GetAssocs();
  for (VxUInt32 i = 0; i < aux.Length(); ++i)
    if (aux[i].key.listenerID != own && aux[i].key.auxBusID != 0) fSum += aux[i].fGain;
  const CVxLstnrAssocs::Assocs& user = GetUserAssocs().GetAssocs();
  for (VxUInt32 i = 0; i < user.Length(); ++i) fSum += user[i].fGain;
  // A user gain of 1 and two aux sends of 0.5 sum to 2 and give 0.5. The threshold test also keeps
  // a sum near zero from producing a huge factor.
  return fSum > VxAudioLibSettings::g_fVolumeThreshold ? 1.0f / fSum : 1.0f;
}

// Checks both directions: an effective association's listener must be in m_listeners, and a member
// of m_listeners must be named by an association.
void CVxConnectedListeners::Check() const {
  GetUserAssocs().CheckSet(m_listeners);
  GetAuxAssocs().CheckSet(m_listeners);
  for (VxUInt32 i = 0; i < m_listeners.Length(); ++i)
    if (!GetUserAssocs().CheckId(m_listeners[i]) && !GetAuxAssocs().CheckId(m_listeners[i]))
      VX_ASSERT_MSG("GetUserAssocs().CheckId(*it) || GetAuxAssocs().CheckId(*it)");
}

// ---- VxEmitterListenerPathTraversal ---------------------------------------------------------

namespace {
// An object without the component sends to the default's listeners, so the default is made here if
// needed. The static empty set gives the reference something to point at when that fails.
const VxListenerSet& ListenerSetOf(const CVxGameObject* in_pObj) {
  static const VxListenerSet s_empty;
  const CVxConnectedListeners* p = in_pObj->GetComponent<CVxConnectedListeners>();
  if (!p) p = CVxConnectedListeners::GetDefault();
  return p ? p->GetListeners() : s_empty;
}
}  // namespace

void VxEmitterListenerPathTraversal::Forwards(CVxGameObject* in_pObj) { Walk(in_pObj, true); }
void VxEmitterListenerPathTraversal::Backwards(CVxGameObject* in_pObj) { Walk(in_pObj, false); }

// m_visited starts anew for each walk while m_result accumulates. Otherwise a Backwards after a
// Forwards would stop at objects the first walk had already passed.
void VxEmitterListenerPathTraversal::Walk(CVxGameObject* in_pObj, bool in_bForwards) {
  if (!in_pObj) return;
  m_visited.RemoveAll();
  Visit(in_pObj);
  if (in_bForwards)
    _Forwards(in_pObj);
  else
    _Backwards(in_pObj);
  VxUnion(m_result, m_visited);
}

bool VxEmitterListenerPathTraversal::Visit(CVxGameObject* in_pObj) {
  if (m_visited.Exists(in_pObj)) return false;
  return m_visited.Set(in_pObj) != nullptr;  // no room: the walk stops here
}

// IDs without a registered object are skipped. If A sends to B and B back to A, the walk from A
// visits B, finds A already visited and ends.
void VxEmitterListenerPathTraversal::_Forwards(CVxGameObject* in_pObj) {
  if (!g_pRegistryMgr) return;
  const VxListenerSet& listeners = ListenerSetOf(in_pObj);
  for (VxUInt32 i = 0; i < listeners.Length(); ++i) {
    CVxGameObject* pListener = g_pRegistryMgr->GetObj(listeners[i]);
    if (pListener && Visit(pListener)) _Forwards(pListener);
  }
}

void VxEmitterListenerPathTraversal::_Backwards(CVxGameObject* in_pObj) {
  if (!g_pRegistryMgr) return;
  const VxGameObjectID id = in_pObj->ID();
  const CVxConnectedListeners* pDefault = CVxConnectedListeners::GetDefault();
  // The default's set decides how wide the search must be, because an object without the component
  // does not appear in the component list walked below.
  if (pDefault && pDefault->GetListeners().Exists(id)) {
    // Every object without a set of its own reaches it: all registered objects are candidates.
    g_pRegistryMgr->ForEach([&](CVxRegisteredObj* in_p) {
      if (ListenerSetOf(in_p).Exists(id) && Visit(in_p)) _Backwards(in_p);
    });
    return;
  }
  // Only objects with a set of their own can reach it.
  for (auto* p = CVxConnectedListeners::Begin(); p; p = p->Next()) {
    CVxConnectedListeners* pC = static_cast<CVxConnectedListeners*>(p);
    CVxGameObject* pOwner = pC->GetOwner();
    if (pOwner && pC->GetListeners().Exists(id) && Visit(pOwner)) _Backwards(pOwner);
  }
}
