/*
 * Keeps the state that spatial audio and the voices of one game object share. The spatial update
 * writes rooms and positions in, which raises dirty flags; FinishUpdate clears those flags, so it
 * has to run after their readers. Voices enter through TrackVoice and leave through UntrackVoice,
 * and each remembers what it was counted for, so that counts and bus references can be taken back
 * exactly. A parameter change has to go through UpdateTracking to reach those numbers. Voice
 * distances are folded lazily into one maximum, and a drop in it starts a tail that FinishUpdate
 * times out.
 */
#include "spatial/VxSpatialAudioComponent.h"

#include "base/VxAssert.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxDeltaMonitor.h"
#include "playback/VxBehavioralCtx.h"  // VxAuxSendValueEx
#include "spatial/VxRoomGameObjectAware.h"
#include "spatial/VxSpatialAudioVoice.h"

namespace {

constexpr VxUInt32 kGameDefinedSend = 1;
// The profiler's delta record of the room-send volumes of one voice.
constexpr VxDeltaType kDeltaRoomSendVolumes = (VxDeltaType)36;
constexpr VxUInt32 kReflectionsSend = 3;

const CVxEmitter* EmitterOf(const CVxGameObject* in_pObj) { return in_pObj ? in_pObj->GetComponent<CVxEmitter>() : nullptr; }

}  // namespace

// ---- Room sends ----------------------------------------------------------------------------

VxRoomRvbSend* VxRoomSendArray::GetOrAddSend(VxRoomID in_room) {
  // The search keeps one entry per room: asking again for a room returns its existing slot with
  // the values intact.
  for (VxUInt32 i = 0; i < Length(); ++i)
    if ((*this)[i].room == in_room) return &(*this)[i];
  VxRoomRvbSend* p = AddLast();
  // The slot is reset to defaults before the room is written, so no earlier content shows through.
  // Callers must expect null when no slot could be added.
  if (p) {
    *p = VxRoomRvbSend();
    p->room = in_room;
  }
  return p;
}

// Orders the sends by falling weight. Weights 0.2, 0.9, 0.5 become 0.9, 0.2, 0.5 and then 0.9,
// 0.5, 0.2; the strict comparison leaves equal weights in their order. Entries move between slots,
// so a pointer from GetOrAddSend may refer to another room afterwards.
void VxRoomSendArray::Sort() {
  if (Length() == 2) {
    // The usual pair (a room through its doors, the own room): one comparison, as below.
    VxRoomRvbSend* p = Data();
    if (p[0].fWeight < p[1].fWeight) {
      const VxRoomRvbSend moving = p[1];
      p[1] = p[0];
      p[0] = moving;
    }
    return;
  }
  for (VxUInt32 i = 1; i < Length(); ++i) {
    // Taken as a copy, because the shifts below overwrite this slot.
    const VxRoomRvbSend moving = (*this)[i];
    VxUInt32 j = i;
    for (; j > 0 && (*this)[j - 1].fWeight < moving.fWeight; --j) (*this)[j] = (*this)[j - 1];
    (*this)[j] = moving;
  }
}

// ---- Lifecycle -----------------------------------------------------------------------------

CVxSpatialAudioComponent::~CVxSpatialAudioComponent() {
  VX_ASSERT(m_pFirstVoice == nullptr && "m_List.IsEmpty()");
  VX_ASSERT(m_ReflectionsVoiceCount == 0);
  VX_ASSERT(m_DiffractionVoiceCount == 0);
  VX_ASSERT(m_TransmissionVoiceCount == 0);
  // Gives back the API's own reference before the table is checked; voices and reflection bus
  // contexts must have released theirs by now, or the table is not empty.
  SetEarlyReflectionsAuxSend(0);
  VX_ASSERT(m_ReflectionsAuxBusses.Length() == 0 && "m_ReflectionsAuxBusses.IsEmpty()");
  m_ReflectionsAuxBusses.Term();
  m_imageSourceAuxBusses.Term();
  m_lastUpdatePos.Term();
  m_roomSends.Term();
  m_containingRooms.Term();
  m_portalObstruction.Term();
}

// ---- Rooms ---------------------------------------------------------------------------------

void CVxSpatialAudioComponent::SetRooms(VxRoomID in_room, VxRoomID in_transitionRoom, VxReal32 in_fRatio,
                                        VxSpatialAudioID in_portal, VxReal32 in_fRoomTransmissionLoss,
                                        VxReal32 in_fTransitionRoomTransmissionLoss,
                                        VxReal32 in_fRoomHierarchyTransmissionLoss,
                                        VxReal32 in_fTransitionRoomHierarchyTransmissionLoss, VxUInt64 in_roomHierarchy,
                                        const VxVector64& in_hitPoint) {
  // The old room and portal are saved because the members are overwritten before the comparisons
  // at the end.
  const VxRoomID oldRoom = m_activeRoom;
  const VxSpatialAudioID oldPortal = m_portal;
  m_portal = in_portal;
  m_activeRoom = in_room;
  m_transitionRoom = in_transitionRoom;
  m_fTransitionRatio = in_fRatio;
  m_fRoomTL = in_fRoomTransmissionLoss;
  m_fTransitionRoomTL = in_fTransitionRoomTransmissionLoss;
  m_fRoomHierarchyTL = in_fRoomHierarchyTransmissionLoss;
  m_fTransitionRoomHierarchyTL = in_fTransitionRoomHierarchyTransmissionLoss;
  m_roomHierarchy = in_roomHierarchy;
  m_hitPoint = in_hitPoint;
  // A portal's own transition wins over any room's transition region.
  m_bInTransitionRegion = !in_portal.IsValid() && in_room != in_transitionRoom;
  // Only a new active room or portal raises a flag. A changed ratio, loss or hit point is stored
  // without marking anything, and a portal change dirties the positions but not the room.
  if (in_room != oldRoom) {
    m_bPositionDirty = true;
    m_bRoomDirty = true;
  }
  if (in_portal != oldPortal) m_bPositionDirty = true;
}

// ---- Positions -----------------------------------------------------------------------------

void CVxSpatialAudioComponent::SetPositionDirty() {
  // Set before the copy, so the flag stands even when the array cannot be resized.
  m_bPositionDirty = true;
  const CVxEmitter* pEmitter = EmitterOf(GetOwner());
  const VxUInt32 n = pEmitter ? pEmitter->GetPosition().GetNumPosition() : 0;
  if (!m_lastUpdatePos.Resize(n)) return;
  // Without an emitter n is 0, so the loop never touches the null pointer.
  for (VxUInt32 i = 0; i < n; ++i) m_lastUpdatePos[i] = pEmitter->GetPosition().GetPositions()[i].position;
}

bool CVxSpatialAudioComponent::UpdatePosition(VxReal32 in_fMovementThreshold) {
  const CVxEmitter* pEmitter = EmitterOf(GetOwner());
  const VxUInt32 n = pEmitter ? pEmitter->GetPosition().GetNumPosition() : 0;
  const VxChannelEmitter* pPositions = n ? pEmitter->GetPosition().GetPositions() : nullptr;
  if (n == m_lastUpdatePos.Length()) {
    if (n == 0) {
      m_bPositionDirty = false;
      return false;
    }
    const VxReal32 fThreshold2 = in_fMovementThreshold * in_fMovementThreshold;
    // The comparison is with the last accepted positions, not the last seen ones, so slow drift
    // adds up. With a threshold of 1 and steps of 0.4 along one axis, the third call sees 1.2,
    // whose square 1.44 exceeds 1. If the flag is already set, the loop is skipped and the new
    // positions are simply accepted.
    for (VxUInt32 i = 0; i < n && !m_bPositionDirty; ++i) {
      // Subtracted in the wide type and narrowed afterwards, so that a small move far from the
      // origin is not lost to rounding.
      const VxVector64 d = pPositions[i].position.Position() - m_lastUpdatePos[i].Position();
      const VxReal32 x = (VxReal32)d.X, y = (VxReal32)d.Y, z = (VxReal32)d.Z;
      if (x * x + y * y + z * z > fThreshold2) m_bPositionDirty = true;
    }
  } else {
    // With a different count the positions cannot be compared pair by pair, so this is treated as
    // a move.
    m_bPositionDirty = true;
    if (!m_lastUpdatePos.Resize(n)) {
      m_bPositionDirty = false;
      return false;
    }
  }
  if (m_bPositionDirty) {
    for (VxUInt32 i = 0; i < n; ++i) m_lastUpdatePos[i] = pPositions[i].position;
    // Listeners that measure distance from this object move with it.
    if (pEmitter->IsDistanceProbe() && g_pRegistryMgr) {
      const auto& listeners = pEmitter->GetDistanceProbeListeners();
      for (VxUInt32 i = 0; i < listeners.Length(); ++i) {
        CVxRegisteredObj* pListener = g_pRegistryMgr->GetObj(listeners[i]);
        CVxSpatialAudioComponent* pCmpt = pListener ? pListener->GetComponent<CVxSpatialAudioComponent>() : nullptr;
        // SetPositionDirty does not visit the listener's own listeners, so two objects that probe
        // each other cannot recurse.
        if (pCmpt) pCmpt->SetPositionDirty();
      }
    }
  }
  return true;
}

void CVxSpatialAudioComponent::FinishUpdate() {
  m_bPositionDirty = false;
  m_bRoomDirty = false;
  m_bHasBeenActivated = false;
  ++m_iSync;
  // Zero means that no tail is pending. EvalMaxDistance starts the counter at 1, so the 99th call
  // brings it to 100, ends the tail and lets go of the retained distance.
  if (m_uTailCounter != 0 && ++m_uTailCounter >= kTailUpdates) {
    m_uTailCounter = 0;
    m_fRetainedMaxDistance = 0.0f;
  }
}

// ---- Aux sends -----------------------------------------------------------------------------

void CVxSpatialAudioComponent::GetRoomReverbAuxSends(VxAuxSendValueArray& io_sends, VxReal32 in_fVolume, VxReal32 in_fLPF,
                                                     VxReal32 in_fHPF) const {
  // The profiler sees each send's own value (before the voice's level); a value of exactly 1
  // is what it assumes unlogged.
  const bool bOwnBrace = VxDeltaMonitorEnabled::StartRoomSendVolumes(kDeltaRoomSendVolumes, ID() & 0xFFFFFFFFu);
  for (VxUInt32 i = 0; i < m_roomSends.Length(); ++i) {
    const VxRoomRvbSend& send = m_roomSends[i];
    if (!send.IsActive()) continue;
    const VxReal32 fValue = send.GetAuxSendCtrlValue();
    const VxUInt32 uBefore = io_sends.Length();
    VxAppendAuxSend(io_sends, send.room.AsGameObjectID(), send.reverbAuxBus, fValue * in_fVolume, kGameDefinedSend, in_fLPF,
               in_fHPF);
    // An unchanged length means that no entry was added, so there is nothing to log.
    if (io_sends.Length() == uBefore || fValue == 1.0f) continue;
    VxDeltaMonitorEnabled::LogRoomSendVolume(send.reverbAuxBus, send.room.AsGameObjectID(), fValue);
  }
  // The brace is closed only if the start call above returned true.
  if (bOwnBrace) VxDeltaMonitorEnabled::CloseUpdateBrace(ID() & 0xFFFFFFFFu);
}

void CVxSpatialAudioComponent::GetEarlyReflectionsAuxSends(VxAuxSendValueArray& io_sends, VxUniqueID in_reflectionsAuxBus,
                                                           VxReal32 in_fVolume) const {
  const VxGameObjectID self = ID();
  const VxReal32 fValue = m_fEarlyReflectionsVolume * in_fVolume;
  // The voice's bus goes before the API's. If both are 0 there is no main send, but image-source
  // busses can still be added.
  const VxUniqueID bus = in_reflectionsAuxBus ? in_reflectionsAuxBus : m_earlyReflectionsAuxBus;
  const bool bMainSend = m_bReflectionsAuxSendEnabled && bus != 0;
  if (bMainSend) VxAppendAuxSend(io_sends, self, bus, fValue, kReflectionsSend, 0.0f, 0.0f);
  for (VxUInt32 i = 0; i < m_imageSourceAuxBusses.Length(); ++i) {
    // An image-source entry of 0 stands for the voice's own reflections bus.
    const VxUniqueID b = m_imageSourceAuxBusses[i] ? m_imageSourceAuxBusses[i] : in_reflectionsAuxBus;
    // Skips entries that resolve to no bus, and the bus the main send already carries. With the
    // main send on, a voice bus of 7 and entries 0, 7 and 9, the sends go to 7 and 9.
    if (b == 0 || (bMainSend && b == bus)) continue;
    VxAppendAuxSend(io_sends, self, b, fValue, kReflectionsSend, 0.0f, 0.0f);
  }
}

// The count is per request: two voices and the API on the same bus make 3, and the entry stays
// until all three are released.
VxAuxBusRef* CVxSpatialAudioComponent::AddBusRef(VxUniqueID in_auxBusID) {
  VxAuxBusRef* pRef = m_ReflectionsAuxBusses.Set(in_auxBusID);
  if (pRef) ++pRef->refCount;
  return pRef;
}

void CVxSpatialAudioComponent::ReleaseBusRef(VxUniqueID in_auxBusID) {
  VxAuxBusRef* pRef = m_ReflectionsAuxBusses.Exists(in_auxBusID);
  if (!pRef) return;
  --pRef->refCount;
  VX_ASSERT(pRef->refCount >= 0);
  if (pRef->refCount <= 0) m_ReflectionsAuxBusses.Unset(in_auxBusID);
}

void CVxSpatialAudioComponent::SetEarlyReflectionsAuxSend(VxUniqueID in_auxBusID) {
  // Setting the same bus again must not take a second reference, since a later change releases
  // just one.
  if (in_auxBusID == m_earlyReflectionsAuxBus) return;
  if (m_earlyReflectionsAuxBus != 0) ReleaseBusRef(m_earlyReflectionsAuxBus);
  if (in_auxBusID != 0) {
    if (VxAuxBusRef* pRef = AddBusRef(in_auxBusID)) pRef->bComputedReflections = true;
  }
  m_earlyReflectionsAuxBus = in_auxBusID;
  m_bPositionDirty = true;
}

void CVxSpatialAudioComponent::SetEarlyReflectionsVolume(VxReal32 in_fVolume) {
  if (in_fVolume == m_fEarlyReflectionsVolume) return;
  m_fEarlyReflectionsVolume = in_fVolume;
  m_bPositionDirty = true;
}

// ---- Voices --------------------------------------------------------------------------------

void CVxSpatialAudioComponent::CheckCounts() const {
  VX_ASSERT(m_ReflectionsVoiceCount >= 0);
  VX_ASSERT(m_DiffractionVoiceCount >= 0);
  VX_ASSERT(m_TransmissionVoiceCount >= 0);
}

namespace {
// Moves a count by the change of one remembered answer.
void FollowAnswer(bool in_bNow, bool& io_bCounted, VxInt32& io_count) {
  // A repeated answer changes nothing: false to true adds 1, true again adds 0, and back to false
  // takes the 1 away.
  if (in_bNow == io_bCounted) return;
  io_count += in_bNow ? 1 : -1;
  io_bCounted = in_bNow;
}
}  // namespace

void CVxSpatialAudioComponent::TrackVoice(CVxSpatialAudioEmitterVoiceCtx* in_pVoice) {
  // The voice has a single link, which is overwritten below, so it must not be in a list already.
  VX_ASSERT(in_pVoice->pNextItem == nullptr && "in_pVoice->pNextItem == NULL");
  FollowAnswer(in_pVoice->HasReflections(), in_pVoice->bCountedReflections, m_ReflectionsVoiceCount);
  FollowAnswer(in_pVoice->HasDiffraction(), in_pVoice->bCountedDiffraction, m_DiffractionVoiceCount);
  FollowAnswer(in_pVoice->HasTransmission(), in_pVoice->bCountedTransmission, m_TransmissionVoiceCount);
  TrackReflectAuxBusCtx(in_pVoice);
  in_pVoice->pNextItem = m_pFirstVoice;
  m_pFirstVoice = in_pVoice;
  m_bPositionDirty = true;
  m_bHasBeenActivated = true;
  m_bMaxDistanceDirty = true;
}

void CVxSpatialAudioComponent::UntrackVoice(CVxSpatialAudioEmitterVoiceCtx* in_pVoice) {
  // Passing false instead of the voice's present answers takes back just what was added, even if
  // its parameters have changed since it was last counted.
  FollowAnswer(false, in_pVoice->bCountedReflections, m_ReflectionsVoiceCount);
  FollowAnswer(false, in_pVoice->bCountedDiffraction, m_DiffractionVoiceCount);
  FollowAnswer(false, in_pVoice->bCountedTransmission, m_TransmissionVoiceCount);
  UntrackReflectAuxBusCtx(in_pVoice);
  CheckCounts();
  // Points at the link to be changed rather than at a voice, so removing the head needs no case of
  // its own.
  CVxSpatialAudioEmitterVoiceCtx** pp = &m_pFirstVoice;
  while (*pp && *pp != in_pVoice) pp = &(*pp)->pNextItem;
  VX_ASSERT(*pp && "m_List.Remove(in_pVoice)");
  if (*pp) *pp = in_pVoice->pNextItem;
  // Cleared so that the voice passes the check in TrackVoice if it is tracked again.
  in_pVoice->pNextItem = nullptr;
  m_bMaxDistanceDirty = true;
}

void CVxSpatialAudioComponent::UpdateTracking(CVxSpatialAudioEmitterVoiceCtx* in_pVoice) {
  bool bTracked = false;
  for (const CVxSpatialAudioEmitterVoiceCtx* p = m_pFirstVoice; p && !bTracked; p = p->pNextItem) bTracked = p == in_pVoice;
  VX_ASSERT(bTracked && "m_List.FindEx(in_pVoice) != m_List.End()");
  // A voice outside the list is left uncounted, because the counts must match what UntrackVoice
  // will take back.
  if (!bTracked) return;
  FollowAnswer(in_pVoice->HasReflections(), in_pVoice->bCountedReflections, m_ReflectionsVoiceCount);
  FollowAnswer(in_pVoice->HasDiffraction(), in_pVoice->bCountedDiffraction, m_DiffractionVoiceCount);
  FollowAnswer(in_pVoice->HasTransmission(), in_pVoice->bCountedTransmission, m_TransmissionVoiceCount);
  // Compared with the bus that is really referenced. A move from bus 5 to 8 releases 5 and then
  // references 8; a voice whose reference failed earlier still holds 0 here and is tried again.
  if (in_pVoice->GetReflectionsAuxBus() != in_pVoice->uTrackedReflectionsAuxBus) {
    UntrackReflectAuxBusCtx(in_pVoice);
    TrackReflectAuxBusCtx(in_pVoice);
  }
  CheckCounts();
  m_bPositionDirty = true;
  m_bMaxDistanceDirty = true;
}

void CVxSpatialAudioComponent::TrackReflectAuxBusCtx(CVxSpatialAudioEmitterVoiceCtx* in_pVoice) {
  const VxUniqueID bus = in_pVoice->GetReflectionsAuxBus();
  if (bus == 0) return;
  VxAuxBusRef* pRef = AddBusRef(bus);
  if (!pRef) return;  // memory short: the voice's bus is simply not counted
  pRef->bComputedReflections = true;
  // Recorded only once the reference is held, so the release hits this bus even if the voice
  // reports another one later, and releases nothing after a failure.
  in_pVoice->uTrackedReflectionsAuxBus = bus;
}

void CVxSpatialAudioComponent::UntrackReflectAuxBusCtx(CVxSpatialAudioEmitterVoiceCtx* in_pVoice) {
  if (in_pVoice->uTrackedReflectionsAuxBus == 0) return;
  ReleaseBusRef(in_pVoice->uTrackedReflectionsAuxBus);
  in_pVoice->uTrackedReflectionsAuxBus = 0;
}

void CVxSpatialAudioComponent::TrackReflectAuxBusCtx(CVxSpatialAudioReflectBusCtx* in_pBusCtx) {
  const VxUniqueID bus = in_pBusCtx->GetBusID();
  if (bus == 0) return;
  if (!AddBusRef(bus)) return;
  // Bus contexts share this total with the voices that have reflections, so either kind makes
  // HasReflections true while the early-reflections volume is above 0.
  ++m_ReflectionsVoiceCount;
}

void CVxSpatialAudioComponent::UntrackReflectAuxBusCtx(CVxSpatialAudioReflectBusCtx* in_pBusCtx) {
  // No copy of the bus is kept for contexts, so GetBusID must still give the ID it gave at
  // tracking.
  const VxUniqueID bus = in_pBusCtx->GetBusID();
  if (bus == 0 || !m_ReflectionsAuxBusses.Exists(bus)) return;
  ReleaseBusRef(bus);
  --m_ReflectionsVoiceCount;
  CheckCounts();
}

// ---- Distance and tails --------------------------------------------------------------------

void CVxSpatialAudioComponent::EvalMaxDistance() {
  VX_ASSERT(m_bMaxDistanceDirty);
  VxReal32 fNew = 0.0f;
  for (const CVxSpatialAudioEmitterVoiceCtx* p = m_pFirstVoice; p; p = p->pNextItem) {
    const VxReal32 f = p->GetMaxDistance();
    if (f > fNew) fNew = f;
  }
  // On a drop from 50 to 20, 50 is retained and the counter starts at 1. A further drop to 10
  // keeps the 50 and restarts the counter. A rise is taken at once and leaves a running tail
  // alone.
  if (fNew < m_fCurrentMaxDistance) {
    // The reverb of what was audible so far may still sound: keep its range for a while.
    if (m_fCurrentMaxDistance > m_fRetainedMaxDistance) m_fRetainedMaxDistance = m_fCurrentMaxDistance;
    m_uTailCounter = 1;
  }
  m_fCurrentMaxDistance = fNew;
  m_bMaxDistanceDirty = false;
}

VxReal32 CVxSpatialAudioComponent::GetMaxAttenuation() {
  if (m_bMaxDistanceDirty) EvalMaxDistance();
  const CVxEmitter* pEmitter = EmitterOf(GetOwner());
  const VxReal32 fScale = pEmitter ? pEmitter->GetScalingFactor() : 1.0f;
  // With 20 current, 50 retained and a scaling factor of 2, the result is 100 until the tail ends
  // and 40 after it.
  const VxReal32 f = m_fCurrentMaxDistance > m_fRetainedMaxDistance ? m_fCurrentMaxDistance : m_fRetainedMaxDistance;
  return f * fScale;
}

bool CVxSpatialAudioComponent::IsTailProcessing() {
  // Evaluated first, because a voice that has just left may start the tail right here, and the
  // counter test must see it.
  if (m_bMaxDistanceDirty) EvalMaxDistance();
  if (m_uTailCounter == 0 || !g_pRegistryMgr) return false;
  for (VxUInt32 i = 0; i < m_roomSends.Length(); ++i) {
    const VxRoomRvbSend& send = m_roomSends[i];
    if (!send.IsActive()) continue;
    const CVxRegisteredObj* pRoomObj = g_pRegistryMgr->GetObj(send.room.AsGameObjectID());
    const CVxSpatialAudioRoomComponent* pRoom = pRoomObj ? pRoomObj->GetComponent<CVxSpatialAudioRoomComponent>() : nullptr;
    // One running room is enough; rooms whose object or component cannot be found are passed over.
    if (pRoom && pRoom->IsAuxBusActive()) return true;
  }
  return false;
}

bool CVxSpatialAudioComponent::IsActiveOrTailProcessing() {
  const CVxGameObject* pOwner = GetOwner();
  // An active owner settles the answer, so the distance stays unevaluated until some call needs
  // it.
  return (pOwner && pOwner->IsActive()) || IsTailProcessing();
}

// ---- Portal obstruction --------------------------------------------------------------------

void CVxSpatialAudioComponent::SetObstructionToPortal(VxSpatialAudioID in_portal, VxReal32 in_fObstruction) {
  // The negated comparison sends NaN to removal along with zero and negative values, which keeps
  // HasObstructionToAnyPortal a plain length test.
  if (!(in_fObstruction > 0.0f)) {
    m_portalObstruction.Unset(in_portal);
    return;
  }
  if (VxPortalObstructionStruct* p = m_portalObstruction.Set(in_portal)) p->fObstruction = in_fObstruction;
}

// ---- Room component ------------------------------------------------------------------------

void CVxSpatialAudioRoomComponent::SetSpatialAudioRoom(VxRoomGameObjectAware* in_pRoom) {
  // A room let go of forgets the object, also when another room takes its place: it would
  // otherwise point at the object after the object died.
  if (m_pRoom && m_pRoom != in_pRoom) m_pRoom->pGameObj = nullptr;
  // The room and the component point at each other, so both links are set together. Passing null,
  // as the destructor does, only undoes the old binding.
  if (in_pRoom) in_pRoom->pGameObj = GetOwner();
  m_pRoom = in_pRoom;
}

void CVxSpatialAudioRoomComponent::IncrementActiveBusCount() {
  VX_ASSERT(m_bAuxBusActiveCount >= 0);
  ++m_bAuxBusActiveCount;
}

void CVxSpatialAudioRoomComponent::DecrementActiveBusCount() {
  VX_ASSERT(m_bAuxBusActiveCount >= 0);
  // Stops at 0 on an unmatched call. If the count went to -1, the next bus to start would bring it
  // only to 0 and IsAuxBusActive would miss it.
  if (m_bAuxBusActiveCount > 0) --m_bAuxBusActiveCount;
}
