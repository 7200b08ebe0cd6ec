/*
 * Gives acoustic rooms a game object of their own, which carries the room's reverb through aux
 * sends and rays. Send queries split a position's reverb over the room and its neighbours and mark
 * those rooms occupied. The management pass then turns the marks into held references on the
 * objects of those rooms, of their hierarchies and of the rooms on their shortest paths, and wipes
 * the marks, so the queries have to come before it. Each object also gets a ray builder hook that
 * leads back to its room's update, where the listener's place relative to the room decides the
 * sends and rays. Object lifetime rests on reference counts: a successful lookup is paired with a
 * release, and each active list entry holds one reference.
 */
#include "spatial/rooms/VxAcousticRoomGameObjects.h"

#include <cmath>

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

Vec3d ToVec3d(const VxVector64& in_v) { return Vec3d(in_v.X, in_v.Y, in_v.Z); }

// A room game object has no position of its own: its rays place it.
void ClearPosition(VxGameObjectID in_id) {
  g_pRegistryMgr->SetPosition(in_id, static_cast<const VxWorldTransform*>(nullptr), 0, 2, 3);
}

// True only for a set holding this one listener and nothing else; an empty set or one with further
// listeners gives false. It spares the registry an update that would change nothing.
bool ListensExactlyTo(const CVxConnectedListeners& in_c, VxGameObjectID in_listener) {
  const VxListenerSet& set = in_c.GetUserAssocs().GetListeners();
  return set.Length() == 1 && set[0] == in_listener;
}

}  // namespace

// Returns the room's object with a reference the caller has to release, or null. When the room
// already has its object, the other arguments go unused and no setup is repeated. Otherwise the
// object is found by ID or registered, then fitted with its listener, components and ray hook.
CVxGameObject* GetRoomGameObj(VxAcousticRoom* in_pRoom, VxGameObjectID in_id, VxUInt32 in_auxBus,
                              VxGameObjectID in_listenerID, const char* in_pszName) {
  if (in_pRoom->pGameObj) {
    in_pRoom->pGameObj->AddRef();
    return in_pRoom->pGameObj;
  }
  if (!g_pRegistryMgr) return nullptr;
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObjAndAddref(in_id);
  if (!pObj) {
    // A null or empty name is passed on as null, so the object is registered without one.
    if (g_pRegistryMgr->RegisterObject(in_id, in_pszName && *in_pszName ? in_pszName : nullptr) != VX_Success) return nullptr;
    ClearPosition(in_id);
    // Registering hands back only a result code, so the object is looked up again to take the
    // reference this function returns.
    pObj = g_pRegistryMgr->GetObjAndAddref(in_id);
    if (!pObj) return nullptr;
  }
  // An invalid or unregistered listener leaves the object's listeners as they are; the rest of the
  // setup still goes on.
  if (in_listenerID != VX_INVALID_GAME_OBJECT && g_pRegistryMgr->IsGameObjectRegistered(in_listenerID)) {
    CVxConnectedListeners* pConnected = pObj->GetOrCreateConnectedListeners();
    if (pConnected && !ListensExactlyTo(*pConnected, in_listenerID)) {
      VxListenerSet set;
      // If the set cannot be filled, the previous listeners stay in force rather than being
      // replaced by an empty set.
      if (set.Set(in_listenerID)) g_pRegistryMgr->UpdateListeners(in_id, set, VxListenerOp_Set);
      set.Term();
    }
  }
  CVxSpatialAudioRoomComponent* pRoomCmpt = pObj->CreateComponent<CVxSpatialAudioRoomComponent>();
  CVxListener* pListener = pObj->CreateComponent<CVxListener>();
  CVxVolumeRayComponent* pRays = pObj->CreateComponent<CVxVolumeRayComponent>();
  // The room's update needs all three components, so a partly equipped object is not handed out:
  // it is unregistered and the reference taken above is given back.
  if (!pRoomCmpt || !pListener || !pRays) {
    g_pRegistryMgr->UnregisterObject(in_id);
    pObj->Release();
    return nullptr;
  }
  pObj->DeleteComponent<CVxSpatialAudioEmitter>();
  pRoomCmpt->SetAuxID(in_auxBus);
  // The hook set next finds its room through this component, so the link has to exist before any
  // rays are built.
  pRoomCmpt->SetSpatialAudioRoom(in_pRoom);
  pRays->SetRayBuilderHook(VxAcousticRoom::BuildCustomRays);
  pListener->SetSpatialized(false);
  return pObj;
}

// ---- The listener's bookkeeping ----

bool VxRoomGameObjectMgmt::AddActive(CVxGameObject* in_pObj) {
  bool bFound = false;
  // Entries are keyed by object ID. A null entry means the insertion failed; then no reference is
  // taken and the caller is told.
  Entry* p = m_active.Set(in_pObj->ID(), bFound);
  VX_ASSERT(!bFound);
  if (!p) return false;
  // The entry already owns a reference. ReleaseAll drops just one per entry, so a second one here
  // would keep the object alive for good.
  if (bFound) return true;
  p->pObj = in_pObj;
  in_pObj->AddRef();
  return true;
}

// One counter serves all managers, so a room stamped by one is not mistaken for listed by another.
// Incrementing before returning makes the first mark 1, which leaves 0 unused.
VxUInt64 VxRoomGameObjectMgmt::NextOccupiedMark() {
  static VxUInt64 s_uLast = 0;  // audio thread only, as the lists
  return ++s_uLast;
}

// The room carries the mark of the list it was last added to, so repeated calls from many emitters
// cost one comparison instead of a search through the list.
void VxRoomGameObjectMgmt::MarkOccupied(VxAcousticRoom& io_room) {
  if (io_room.GetOccupiedMark() == m_uOccupiedMark) return;
  // A failed insertion leaves the room unmarked, to be tried again.
  if (m_occupied.Set(io_room.GetID())) io_room.SetOccupiedMark(m_uOccupiedMark);
}

// Taking a new mark outdates the stamps of all rooms at once, without visiting them: rooms stamped
// 7 no longer match when the list's mark becomes 8. Emptying the list without this would make
// MarkOccupied skip rooms that are no longer in it.
void VxRoomGameObjectMgmt::ForgetOccupied() {
  m_occupied.RemoveAll();
  m_uOccupiedMark = NextOccupiedMark();
}

// Gives back the one reference each entry holds, then empties the list; the entries' pointers must
// not be used after the release.
void VxRoomGameObjectMgmt::ReleaseAll(ActiveArray& io_list) {
  for (VxUInt32 i = 0; i < io_list.Length(); ++i) io_list[i].pObj->Release();
  io_list.RemoveAll();
}

// Rebuilds the active list from the rooms marked since the last pass. The former entries are set
// aside with their references, so an object that stays active is never without one while the new
// list is being filled.
void VxRoomGameObjectMgmt::ManageRoomGameObjects(CVxSpatialAudioListener* in_pListener, const VxSoundGeometry& in_geo) {
  m_previous.Transfer(m_active);
  // Rooms are listed by ID, not by pointer, so one that has left the geometry in the meantime is
  // simply not found and is skipped.
  for (VxUInt32 i = 0; i < m_occupied.Length(); ++i)
    if (VxAcousticRoom* pRoom = in_geo.GetRoom(m_occupied[i])) pRoom->ManageRoomGameObjects(in_pListener, *this);
  // Has to follow the loop: only now do the rooms still wanted hold their new references, and the
  // others lose the one from the last pass.
  ReleaseAll(m_previous);
  ForgetOccupied();
}

// Both lists give up their references before their storage goes. The new mark keeps rooms stamped
// earlier from passing as members of the emptied occupied list.
void VxRoomGameObjectMgmt::Term() {
  ReleaseAll(m_active);
  ReleaseAll(m_previous);
  m_active.Term();
  m_previous.Term();
  m_occupied.Term();
  m_uOccupiedMark = NextOccupiedMark();
}

// ---- The room's game object ----

void VxAcousticRoom::KeepRoomGameObjRegistered(bool in_bKeep, VxGameObjectID in_listenerID) {
  // The flag stands for one extra reference held by the room, so repeated calls with the same
  // value change nothing. It is set only once the object is in hand; after a failure the next call
  // tries again.
  if (in_bKeep && !m_bKeepRegistered) {
    CVxGameObject* pObj = GetRoomGameObj(this, GetRoomGameObjectID(), m_params.ReverbAuxBus, in_listenerID, GetName());
    if (!pObj) return;
    m_bKeepRegistered = true;
    // GetRoomGameObj clears the position only of an object it registers itself, so an object that
    // existed before is cleared here.
    ClearPosition(pObj->ID());
    VxAuxSendValue self;
    const VxUInt32 n = GetSendToSelf(&self);
    // A count of 0, when the room has no send to itself, passes an empty list.
    g_pRegistryMgr->SetGameObjectAuxSendValues(pObj->ID(), &self, n);
  } else if (!in_bKeep && m_bKeepRegistered) {
    if (pGameObj) {
      m_bKeepRegistered = false;
      pGameObj->Release();
    }
  }
}

// True only when the room was newly added to the active list. An already active room and a failure
// both give false, which ManageRoomGameObjects uses to stop early.
bool VxAcousticRoom::RegisterAndActivateGameObject(CVxSpatialAudioListener* in_pListener, VxRoomGameObjectMgmt& io_mgmt) {
  if (io_mgmt.IsActive(GetRoomGameObjectID())) return false;
  const VxGameObjectID listenerID = in_pListener && in_pListener->GetOwner() ? in_pListener->GetOwner()->ID() : VX_INVALID_GAME_OBJECT;
  CVxGameObject* pObj = GetRoomGameObj(this, GetRoomGameObjectID(), m_params.ReverbAuxBus, listenerID, GetName());
  if (!pObj) return false;
  const bool bAdded = io_mgmt.AddActive(pObj);
  // AddActive took a reference of its own, so the one from the lookup is returned here whether or
  // not the entry was added.
  pObj->Release();
  return bAdded;
}

// Activates this room, then its whole hierarchy from the root down, then the hierarchies of all
// rooms on the shortest path to the listener, so that the reverb finds an object at each room it
// passes through.
void VxAcousticRoom::ManageRoomGameObjects(CVxSpatialAudioListener* in_pListener, VxRoomGameObjectMgmt& io_mgmt) {
  if (!RegisterAndActivateGameObject(in_pListener, io_mgmt)) return;
  auto activateTree = [&](VxAcousticRoom* in_pRoom) {
    // The walk also meets rooms that are active already, this one included; for them the call
    // returns false and takes no reference, so overlapping trees do no harm.
    in_pRoom->Hierarchy().Root()->ForEach(
        [&](VxAcousticRoom* in_p) { in_p->RegisterAndActivateGameObject(in_pListener, io_mgmt); });
  };
  activateTree(this);
  if (const VxPropagationPath* p = GetShortestPath(in_pListener, false)) {
    for (VxUInt32 i = 0; i < p->nodeCount; ++i) {
      VX_ASSERT(p->rooms[i] != nullptr);  // pDownstreamRoomSet
      if (p->rooms[i]) activateTree(p->rooms[i]);
    }
  }
}

// Ray builder hook of the room objects. It gets only the game object, so the room is recovered
// from the room component. Without a room, a spatial audio instance or a listener, no rays are
// added.
void VxAcousticRoom::BuildCustomRays(CVxGameObject* in_pRoomGameObj, VxRayBuilder& io_builder) {
  const CVxSpatialAudioRoomComponent* pRoomCmpt = in_pRoomGameObj->GetComponent<CVxSpatialAudioRoomComponent>();
  VX_ASSERT(pRoomCmpt != nullptr);  // pRoomComponent
  VxAcousticRoom* pRoom = pRoomCmpt ? static_cast<VxAcousticRoom*>(pRoomCmpt->GetSpatialAudioRoom()) : nullptr;
  VX_ASSERT(pRoom != nullptr);  // pRoom
  CVxSpatialAudioPrivate* pSA = VX::SpatialAudio::g_pInstance;
  if (!pRoom || !pSA) return;
  if (CVxSpatialAudioListener* pListener = pSA->GetListener())
    pRoom->Update(in_pRoomGameObj, io_builder, pListener, pSA->GetGeometryConst());
}

VxUInt32 VxAcousticRoom::GetSendToSelf(VxAuxSendValue* out_pSend) const {
  if (!(m_params.SelfSendLevel > 0.0f)) return 0;
  out_pSend->listenerID = GetRoomGameObjectID();
  out_pSend->auxBusID = m_params.ReverbAuxBus;
  out_pSend->fControlValue = m_params.ReverbLevel * m_params.SelfSendLevel;
  return 1;
}

// Describes the room only. The weight and the path value are left alone, as they depend on the
// emitter and are set by the caller.
void VxAcousticRoom::GetRoomRvbSend(VxRoomRvbSend& out_send) const {
  out_send.room = m_id;
  out_send.roomHierarchy = GetHierarchyID().id;
  out_send.reverbAuxBus = m_params.ReverbAuxBus;
  out_send.fReverbLevel = m_params.ReverbLevel;
  out_send.fTransmissionLoss = m_params.TransmissionLoss;
}

// Shares an emitter's reverb among rooms. Neighbours get the spread of the portals leading to
// them, and what is left of 1 goes to this room, split with the transition room during a crossing.
// A failed addition gives VX_Fail, yet the sends gathered so far are still averaged and sorted.
VXRESULT VxAcousticRoom::GetRoomSendsAtPosition(const Vec3d& in_pos, CVxSpatialAudioComponent* in_pEmitter,
                                                VxAcousticRoom* in_pTransitionRoom, VxRoomGameObjectMgmt& io_mgmt) {
  VXRESULT res = VX_Success;
  VxRoomSendArray& sends = in_pEmitter->GetRoomSendsArray();
  sends.RemoveAll();
  float total = 0.0f;
  const float ratio = in_pEmitter->GetTransitionRatio();
  const VxSpatialAudioID transitionPortal = in_pEmitter->GetPortal();
  // With a single aux send allowed, only the portal being crossed counts, and its share comes from
  // the transition ratio instead of its spread.
  const bool bOnlyTransitionPortal = g_SpatialAudioSettings.uMaxEmitterRoomAuxSends == 1;

  // The portals a pass reads, four at a time: their spreads are computed side by side, then each
  // adds to its room's send in the rooms' order.
  const VxAcousticPortal* batch[4];
  VxAcousticRoom* batchRooms[4];
  VxUInt32 uBatch = 0;
  // The send the previous portal added to: doors in a row mostly open onto one room, whose
  // send is then neither searched for again nor moved (nothing is appended in between).
  VxRoomRvbSend* pLastSend = nullptr;
  const VxAcousticRoom* pLastRoom = nullptr;
  // Adds n portals' shares (spreads, or 1 - ratio for the transition portal alone) to their
  // rooms' sends, in order; false when a send cannot be added.
  auto add = [&](const VxAcousticPortal* const* in_pPortals, VxAcousticRoom* const* in_pRooms, VxUInt32 in_n,
                 const float* in_pSpreads, float in_w) {
    for (VxUInt32 k = 0; k < in_n; ++k) {
      const VxAcousticPortal* pPortal = in_pPortals[k];
      VxAcousticRoom* pOther = in_pRooms[k];
      VxRoomRvbSend* s = pLastSend;
      if (pOther != pLastRoom) {
        // Comparing lengths tells a new entry from one that was found, as GetOrAddSend returns a
        // pointer in both cases.
        const VxUInt32 uBefore = sends.Length();
        s = sends.GetOrAddSend(pOther->GetID());
        if (!s) {
          res = VX_Fail;
          return false;
        }
        if (sends.Length() != uBefore) {
          // A room reached through several doors is described and marked once.
          pOther->GetRoomRvbSend(*s);
          io_mgmt.MarkOccupied(*pOther);
        }
        pLastSend = s;
        pLastRoom = pOther;
      }
      float spread;
      if (bOnlyTransitionPortal) {
        VX_ASSERT(pPortal->GetID() == transitionPortal);
        spread = 1.0f - ratio;
      } else {
        spread = in_pSpreads[k];
      }
      // Shares are scaled by how far the emitter belongs to the side being read, except for doors
      // onto the transition room itself. At ratio 0.75, a spread of 0.2 counts 0.15 from this
      // room's doors and 0.05 from the transition room's.
      if (pOther != in_pTransitionRoom) spread *= in_w;
      s->fWeight += spread;
      // Summed by weight here and divided by the total weight at the end, which gives a mean.
      // Shares of 0.3 at occlusion 0 and 0.1 at occlusion 1 make 0.1 / 0.4 = 0.25.
      s->fPathWeighted += pPortal->GetOcclusion() * spread;
      total += spread;
    }
    return true;
  };
  auto flush = [&](float in_w) {
    float spreads[4];
    if (!bOnlyTransitionPortal) VxAcousticPortal::GetSphericalSpreadRatios(batch, uBatch, in_pos, spreads);
    const VxUInt32 n = uBatch;
    // Reset before the batch is added, so that a failure leaves no old portals behind for the next
    // pass.
    uBatch = 0;
    return add(batch, batchRooms, n, spreads, in_w);
  };
  auto portalPass = [&](const VxAcousticRoom* in_pRoom, float in_w) {
    const VxRoomID h = in_pRoom->GetHierarchyID();
    for (VxUInt32 i = 0; i < in_pRoom->NumLinks(); ++i) {
      const VxAcousticPortal* pPortal = static_cast<const VxAcousticPortal*>(in_pRoom->Link(i));
      if (bOnlyTransitionPortal && pPortal->GetID() != transitionPortal) continue;
      if (!pPortal->IsEnabled()) continue;
      VxAcousticRoom* pOther = pPortal->GetRoomOnOtherSide(h);
      // A door back to this room adds nothing, since this room receives the remainder further
      // down.
      if (!pOther || pOther == this) continue;
      batch[uBatch] = pPortal;
      batchRooms[uBatch] = pOther;
      if (++uBatch == 4 && !flush(in_w)) return;
    }
    if (uBatch > 0) flush(in_w);
  };
  // The own room's portals as the room graph laid them out (the same portals, groups and order
  // as its pass would gather): only the position's shares are computed here.
  const SendPortalBlock* pBlocks = nullptr;
  VxUInt32 uBlocks = 0;
  // The prepared blocks hold all enabled portals, so they do not suit the single portal case. That
  // case, and a failure to build the blocks, falls back to reading the links.
  if (!bOnlyTransitionPortal && GetSendPortalBlocks(pBlocks, uBlocks)) {
    for (VxUInt32 b = 0; b < uBlocks; ++b) {
      const SendPortalBlock& B = pBlocks[b];
      float spreads[4];
      VxAcousticPortal::GetSphericalSpreadRatios(B.lanes, B.uCount, in_pos, spreads);
      if (!add(B.portals, B.rooms, B.uCount, spreads, ratio)) break;
    }
  } else {
    portalPass(this, ratio);
  }
  if (in_pTransitionRoom) portalPass(in_pTransitionRoom, 1.0f - ratio);

  // Whatever the portals did not claim stays here. Once they claim 1 or more, this room gets no
  // send of its own and is not marked at this point.
  if (total < 1.0f) {
    const bool bSplit = in_pEmitter->InTransitionRegion() && in_pTransitionRoom != nullptr;
    // Space for both sends is reserved at once, before either is added, so a shortage is reported
    // without leaving half of the split behind.
    if (sends.Reserve(sends.Length() + (bSplit ? 2 : 1)) != VX_Success) {
      res = VX_Fail;
    } else {
      VxRoomRvbSend* pThis = sends.AddLast();
      VX_ASSERT(pThis != nullptr);  // sendToThisRoom
      GetRoomRvbSend(*pThis);
      pThis->fPathWeighted = 0.0f;
      pThis->fWeight = 1.0f - total;
      if (bSplit) {
        VxRoomRvbSend* pTrans = sends.AddLast();
        VX_ASSERT(pTrans != nullptr);  // sendToTransitionRoom
        // The array may have moved: the own room's send is the one before.
        pThis = pTrans - 1;
        in_pTransitionRoom->GetRoomRvbSend(*pTrans);
        pTrans->fPathWeighted = 0.0f;
        // The remainder is divided by the transition ratio. With a total of 0.4 and a ratio of
        // 0.75, the 0.6 left becomes 0.15 for the transition room and 0.45 for this one.
        pTrans->fWeight = (1.0f - ratio) * (1.0f - total);
        pThis->fWeight = ratio * (1.0f - total);
      }
    }
    io_mgmt.MarkOccupied(*this);
  }
  for (VxUInt32 i = 0; i < sends.Length(); ++i) {
    VxRoomRvbSend& s = sends[i];
    // Turns the weighted sum into a mean; a send without weight gets 0 instead of a division by
    // zero.
    s.fPathWeighted = s.fWeight > 0.0f ? s.fPathWeighted / s.fWeight : 0.0f;
  }
  sends.Sort();
  return res;
}

// Lists the enabled portals and the rooms behind them in blocks of up to four, and keeps them
// until the graph generation changes. A change to links, enabled states or portal shapes therefore
// has to advance the generation, or the former blocks stay in use. False means only that memory
// ran out; a room without usable portals succeeds with a count of 0.
bool VxAcousticRoom::GetSendPortalBlocks(const SendPortalBlock*& out_pBlocks, VxUInt32& out_uCount) {
  const VxUInt64 uGeneration = VxAcousticNode::GraphGeneration();
  if (m_uSendPortalsGeneration != uGeneration) {
    // Cleared first and set again at the very end, so that a build broken off halfway is not taken
    // for a finished one.
    m_uSendPortalsGeneration = 0;
    m_sendPortals.RemoveAll();
    const VxRoomID h = GetHierarchyID();
    for (VxUInt32 i = 0; i < NumLinks(); ++i) {
      const VxAcousticPortal* pPortal = static_cast<const VxAcousticPortal*>(Link(i));
      if (!pPortal->IsEnabled()) continue;
      VxAcousticRoom* pOther = pPortal->GetRoomOnOtherSide(h);
      if (!pOther || pOther == this) continue;
      // Fetched anew for each portal, because adding a block may move the array. Six usable
      // portals fill one block of four and one of two.
      SendPortalBlock* pBlock = m_sendPortals.Length() ? &m_sendPortals[m_sendPortals.Length() - 1] : nullptr;
      if (!pBlock || pBlock->uCount == 4) {
        pBlock = m_sendPortals.AddLast();
        if (!pBlock) {
          // Tried again by the next emitter; this one reads the portals themselves.
          m_sendPortals.RemoveAll();
          return false;
        }
        pBlock->uCount = 0;
      }
      pBlock->lanes.Set(pBlock->uCount, *pPortal);
      pBlock->portals[pBlock->uCount] = pPortal;
      pBlock->rooms[pBlock->uCount] = pOther;
      ++pBlock->uCount;
    }
    // Left until the counts are final. The sends read only the first uCount results of a block, so
    // the remaining lanes never add a share.
    for (VxUInt32 b = 0; b < m_sendPortals.Length(); ++b) m_sendPortals[b].lanes.RepeatFirst(m_sendPortals[b].uCount);
    m_uSendPortalsGeneration = uGeneration;
  }
  out_uCount = m_sendPortals.Length();
  out_pBlocks = out_uCount ? &m_sendPortals[0] : nullptr;
  return true;
}

// Picks, among the enabled portals whose transition applies at the position, the one with the
// smallest distance; on a tie the earlier link wins. If none applies, the outputs say this room,
// no transition room and a ratio of 1, and the returned ID is a default one.
VxSpatialAudioID VxAcousticRoom::GetTransitionRoom(const Vec3d& in_pos, VxAcousticRoom*& out_pRoom,
                                                   VxAcousticRoom*& out_pTransitionRoom, float& out_ratio) const {
  out_pRoom = const_cast<VxAcousticRoom*>(this);
  out_pTransitionRoom = nullptr;
  out_ratio = 1.0f;
  VxSpatialAudioID result;
  float best = 3.4028235e38f;
  for (VxUInt32 i = 0; i < NumLinks(); ++i) {
    const VxAcousticPortal* pPortal = static_cast<const VxAcousticPortal*>(Link(i));
    if (!pPortal->IsEnabled()) continue;
    // Fresh locals for each portal keep a rejected candidate from disturbing the best result found
    // so far.
    VxAcousticRoom* pRoom = const_cast<VxAcousticRoom*>(this);
    VxAcousticRoom* pOther = nullptr;
    float ratio = 1.0f, distance = 0.0f;
    if (pPortal->GetTransitionRoom(in_pos, pRoom, pOther, ratio, distance) && distance < best) {
      out_pRoom = pRoom;
      out_pTransitionRoom = pOther;
      out_ratio = ratio;
      result = pPortal->GetID();
      best = distance;
    }
  }
  return result;
}

// ---- The frame's update ----

VxGameObjectID VxRoomRayContext::ListenerID() const {
  return pSAListener && pSAListener->GetOwner() ? pSAListener->GetOwner()->ID() : VX_INVALID_GAME_OBJECT;
}
Vec3d VxRoomRayContext::ListenerPosition() const { return ToVec3d(pSAListener->GetPosition()); }

VxRayVolumeData* VxAcousticRoom::AddRay(const VxRoomRayContext& in_ctx, VxUInt8 in_uCategory) {
  return in_ctx.builder.AddRay(in_uCategory, true);
}

// Does nothing for an object without an emitter component. The listener has been checked by Update
// already, so the emitter is the one that may be missing.
void VxAcousticRoom::ComputeDistanceAndAngles(const VxRoomRayContext& in_ctx, VxRayVolumeData& io_ray) {
  if (in_ctx.pListener && in_ctx.pEmitter) in_ctx.pListener->ComputeRayDistanceAndAngles(*in_ctx.pEmitter, io_ray);
}

void VxAcousticRoom::SetRayDistance(const VxRoomRayContext& in_ctx, VxRayVolumeData& io_ray, float in_fDistance) {
  if (in_ctx.pListener && in_ctx.pEmitter)
    in_ctx.pListener->SetRayDistance(*in_ctx.pEmitter, in_fDistance, io_ray);
  else
    io_ray.SetDistance(in_fDistance);
}

// Combines a given position with the room's own front and up vectors, so rays and the room's
// listener share one orientation.
VxWorldTransform VxAcousticRoom::RoomTransform(const Vec3d& in_pos) const {
  VxWorldTransform t;
  t.Set(VxVector64{in_pos.x, in_pos.y, in_pos.z}, VxVector{m_front.x, m_front.y, m_front.z}, VxVector{m_up.x, m_up.y, m_up.z});
  return t;
}

// The setting decides whether a path is heard from its virtual position or from its emitter
// position, the latter in the room's orientation.
VxWorldTransform VxAcousticRoom::PathTransform(const VxDiffractionPath& in_path) const {
  return g_SpatialAudioSettings.bCalcEmitterVirtualPosition ? in_path.virtualPos : RoomTransform(in_path.emitterPos);
}

void VxAcousticRoom::SetAuxSends(const VxAuxSendValue* in_pSends, VxUInt32 in_uCount) const {
  // The registry keeps the sends' targets as listeners of the object; a room game object's
  // targets are rooms' game objects, which carry listener components already.
  if (g_pRegistryMgr && pGameObj) g_pRegistryMgr->SetGameObjectAuxSendValues(pGameObj->ID(), in_pSends, in_uCount);
}

// Sets the room object's aux sends first and its rays second, as the send rays are made from the
// targets the sends establish. There are four cases: no current propagation data, listener
// elsewhere, listener in this room, and listener crossing between this room and another.
void VxAcousticRoom::Update(CVxGameObject* in_pRoomGameObj, VxRayBuilder& io_builder, CVxSpatialAudioListener* in_pListener,
                            const VxSoundGeometry& in_geo) {
  CVxSpatialAudioComponent* pCmpt = in_pListener->GetSpatialAudioComponent();
  // Ahead of the early returns, so paths from a former frame do not outlive it when nothing is
  // computed.
  m_transitionRegionPaths.ClearPaths();
  CVxGameObject* pListenerObj = in_pListener->GetOwner();
  CVxListener* pListener = pListenerObj ? pListenerObj->GetComponent<CVxListener>() : nullptr;
  if (!pCmpt || !pListener) return;
  const VxRoomRayContext ctx{in_pRoomGameObj, io_builder, in_pListener, pListener, pCmpt,
                             in_pRoomGameObj->GetComponent<CVxEmitter>(), in_geo};
  // Differing sync values mean the listener's current propagation did not reach this room, so its
  // paths must not be read.
  if (GetSync() != in_pListener->GetSoundPropSync()) {
    SetOutOfRange(ctx);
    return;
  }
  VxAuxSendValue sends[kMaxSends];
  VxUInt32 uNumSends = 0;
  const bool bIntoThisRoom = pCmpt->IsTransitioning() && pCmpt->GetTransitionRoom() == m_id;
  // The listener is active in another room, so this room's reverb is sent on to the next room on
  // the way to it.
  if (pCmpt->GetActiveRoom() != m_id) {
    const VxAcousticRoom* pAdjacent = nullptr;
    VxAcousticRoom* chain[VxRoomHierarchy::kMaxRoomChain];
    VxUInt32 uChain = 0;
    if (const VxPropagationPath* p = GetShortestPath(ctx, false)) {
      // A first choice only: it is replaced when the portal on the emitter's side is linked to
      // this room, or when the hierarchy yields a chain with a second room.
      pAdjacent = p->rooms[p->nodeCount - 1];
      VxAcousticPortal* pEmitterSide = p->EmitterSidePortal();
      if (IsLinkedTo(pEmitterSide))
        pAdjacent = pEmitterSide->GetRoomOnOtherSide(GetHierarchyID());
      else
        m_hierarchy.ResolveRoomChain(pEmitterSide, chain, uChain);
    } else {
      m_hierarchy.ResolveRoomChain(pCmpt->GetActiveRoom(), chain, uChain);
    }
    // The chain starts with this room, so the neighbour is the second entry; a shorter chain names
    // none and leaves the earlier choice standing.
    if (uChain > 1) {
      VX_ASSERT(chain[0] == this);  // roomChain[0] == this
      pAdjacent = chain[1];
    }
    if (pAdjacent) {
      VxRoomRvbSend s;
      pAdjacent->GetRoomRvbSend(s);
      sends[uNumSends].listenerID = pAdjacent->GetRoomGameObjectID();
      sends[uNumSends].auxBusID = s.reverbAuxBus;
      sends[uNumSends].fControlValue = s.fReverbLevel;
      if (bIntoThisRoom) {
        // Silent half-way through, back to full at either end of the crossing.
        const float x = 2.0f * (pCmpt->GetTransitionRatio() - 0.5f);
        // A ratio of 0.5 gives x = 0 and silence, 0.75 gives x = 0.5 and a quarter of the level,
        // and both 0 and 1 give the full level.
        sends[uNumSends].fControlValue *= x * x;
      }
      ++uNumSends;
    }
    // Writes at the next free place and adds 0 or 1 to the count, so the sends stay without gaps
    // whether or not there is a neighbour.
    uNumSends += GetSendToSelf(&sends[uNumSends]);
    VX_ASSERT(uNumSends <= kMaxSends);
    SetAuxSends(sends, uNumSends);
    if (bIntoThisRoom)
      UpdateTransitionRoomGameObj(ctx, false);
    else
      UpdateAdjacentRoomGameObj(ctx, pAdjacent);
  } else {
    uNumSends = GetSendToSelf(&sends[0]);
    SetAuxSends(sends, uNumSends);
    if (pCmpt->IsTransitioning())
      UpdateTransitionRoomGameObj(ctx, true);
    else
      UpdateListenerRoomGameObj(ctx);
  }
}

// Keeps the self send, so the reverb goes on feeding itself, and offers only a transmission ray,
// since no current paths exist for the doors.
void VxAcousticRoom::SetOutOfRange(const VxRoomRayContext& in_ctx) {
  VxAuxSendValue self;
  SetAuxSends(&self, GetSendToSelf(&self));
  UpdateRoomListener(in_ctx);
  AddTransmissionRay(in_ctx);
}

namespace {
// The room of the listener's distance probe: the probe object's own room when it has one, else
// the listener's.
VxRoomID ProbeRoom(const VxRoomRayContext& in_ctx) {
  const VxGameObjectID probe = in_ctx.pListener->GetDistanceProbeGameObject();
  const CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(probe) : nullptr;
  const CVxSpatialAudioComponent* pCmpt = pObj ? pObj->GetComponent<CVxSpatialAudioComponent>() : nullptr;
  return pCmpt ? pCmpt->GetActiveRoom() : in_ctx.pCmpt->GetActiveRoom();
}
}  // namespace

// With the listener inside, the doors need no rays of their own and their former diffraction paths
// are dropped. A single ray placed from the listener's position stands for the whole room.
void VxAcousticRoom::UpdateListenerRoomGameObj(const VxRoomRayContext& in_ctx) {
  for (VxUInt32 i = 0; i < NumLinks(); ++i) static_cast<VxAcousticPortal*>(Link(i))->ClearDiffractionPaths(this);
  VxRayVolumeData* pRay = AddRay(in_ctx, VxRayCategory_Diffraction);
  if (!pRay) return;
  UpdateRoomListener(in_ctx);
  const Vec3d L = in_ctx.ListenerPosition();
  Vec3d pos = L;
  VxGameRayParams params;
  // Full spread and aperture, as the reverb surrounds a listener inside the room.
  params.spread = params.aperture = 100.0f;
  UpdateTransmissionRayGateway(*in_ctx.pCmpt, L, true, pos, params);
  pRay->UpdateRay(RoomTransform(pos), params, in_ctx.ListenerID(), 0xFFFFFFFFu, 0);
  ComputeDistanceAndAngles(in_ctx, *pRay);
  // The distance stays 0 inside the room unless a distance probe is in use and a closest portal is
  // found for it.
  float d = 0.0f;
  if (in_ctx.pListener->DistanceProbeEnabled()) {
    const Vec3d probe = ToVec3d(in_ctx.pSAListener->GetDistanceProbe());
    float ratio = 1.0f;
    if (const VxAcousticPortal* pPortal = GetClosestPortal(probe, ratio))
      d = PortalDistanceToProbe(pPortal, probe, ProbeRoom(in_ctx));
  }
  // Comes after the distance and angles are computed, so that this distance is the one that
  // remains.
  SetRayDistance(in_ctx, *pRay, d);
  AddRoomSendRays(in_ctx, VxRayCategory_Diffraction + 8, 0.0f);
}

// Gives each enabled door a ray toward the listener, followed by the transmission ray and the
// reverb zone.
void VxAcousticRoom::UpdateAdjacentRoomGameObj(const VxRoomRayContext& in_ctx, const VxAcousticRoom*) {
  UpdateRoomListener(in_ctx);
  const Vec3d L = in_ctx.ListenerPosition();
  // Gathered once and then shared by all doors of this room in the loop below.
  m_framePaths.RemoveAll();
  GetPaths(in_ctx.pSAListener, in_ctx.pSAListener->GetVisibilityRadius(), m_framePaths);
  BuildTransitionRegionPaths(m_framePaths, in_ctx.pSAListener, L, in_ctx.geo);
  VxUInt32 index = 1;
  PathTLEnds ends;  // shared by the portals' rays
  for (VxUInt32 i = 0; i < NumLinks(); ++i) {
    VxAcousticPortal* pPortal = static_cast<VxAcousticPortal*>(Link(i));
    if (pPortal->IsEnabled()) {
      // The door's paths toward the listener, joined from this frame's chains, before its rays
      // read them.
      pPortal->BuildDiffractionPaths(m_framePaths, GetID(), in_ctx.pSAListener, L, &in_ctx.geo);
      GetPortalPositionDataEx(in_ctx, pPortal, (VxUInt8)index, L, 0.0f, 1.0f, &ends);
      // Ray indices start at 1 and advance only for enabled doors. The reverb zone takes the next
      // free one.
      ++index;
    } else {
      pPortal->ClearDiffractionPaths(this);
    }
  }
  AddTransmissionRay(in_ctx);
  UpdateReverbZone(in_ctx, (VxUInt8)index);
}

// Handles a crossing from either side. Only doors between this room and the other room of the
// crossing get rays; the remaining ones have their paths cleared. Without a usable crossing
// portal, just the transmission ray and the reverb zone are added.
void VxAcousticRoom::UpdateTransitionRoomGameObj(const VxRoomRayContext& in_ctx, bool in_bListenerInThisRoom) {
  const CVxSpatialAudioComponent& cmpt = *in_ctx.pCmpt;
  VX_ASSERT(cmpt.IsTransitioning());
  VX_ASSERT(cmpt.GetActiveRoom() == m_id || cmpt.GetTransitionRoom() == m_id);
  UpdateRoomListener(in_ctx);
  const Vec3d L = in_ctx.ListenerPosition();
  VxAcousticPortal* pListenerPortal = GetConnectedPortal(cmpt.GetPortal());
  const VxAcousticRoom* pOther = pListenerPortal ? pListenerPortal->GetRoomOnOtherSide(GetHierarchyID()) : nullptr;
  const float ratio = cmpt.GetTransitionRatio();
  if (pListenerPortal && pOther) {
    m_framePaths.RemoveAll();
    GetPaths(in_ctx.pSAListener, in_ctx.pSAListener->GetVisibilityRadius(), m_framePaths);
    BuildTransitionRegionPaths(m_framePaths, in_ctx.pSAListener, L, in_ctx.geo);
  }
  VxUInt32 index = 1;
  PathTLEnds ends;  // shared by the portals' rays
  if (pListenerPortal && pOther) {
    for (VxUInt32 i = 0; i < NumLinks(); ++i) {
      VxAcousticPortal* pPortal = static_cast<VxAcousticPortal*>(Link(i));
      if (!pPortal->IsEnabled() || !pPortal->IsConnectedTo(pOther->GetID())) {
        pPortal->ClearDiffractionPaths(this);
        continue;
      }
      // The listener stands in this doorway on the room's own side, so the door gets the special
      // transition ray instead of one built from diffraction paths.
      if (pPortal == pListenerPortal && in_bListenerInThisRoom) {
        AddListenerRoomTransitionRay(in_ctx, pPortal, L, index, 0.0f, VxRayCategory_Diffraction);
        ++index;
        continue;
      }
      pPortal->BuildDiffractionPaths(m_framePaths, GetID(), in_ctx.pSAListener, L, &in_ctx.geo);
      if (pPortal == pListenerPortal) {
        GetPortalPositionDataEx(in_ctx, pPortal, (VxUInt8)index, L, ratio, 1.0f, &ends);
      } else {
        // The other doors fade with the crossing so that both ends meet the steady cases: at ratio
        // 1 they are silent for the listener's room and at full gain for the neighbour. At 0.75
        // the squared gains are 0.0625 and 0.5625.
        const float g = in_bListenerInThisRoom ? 1.0f - ratio : ratio;
        GetPortalPositionDataEx(in_ctx, pPortal, (VxUInt8)index, L, 0.0f, g * g, &ends);
      }
      ++index;
    }
  }
  AddTransmissionRay(in_ctx);
  UpdateReverbZone(in_ctx, (VxUInt8)index);
}

void VxAcousticRoom::UpdateRoomListener(const VxRoomRayContext& in_ctx) const {
  CVxListener* pRoomListener = in_ctx.pRoomGameObj->GetComponent<CVxListener>();
  if (!pRoomListener) return;
  // The room listens from the listener's place, in the room's orientation; an unchanged one is
  // not set again (setting marks the listener moved).
  const VxWorldTransform t = RoomTransform(in_ctx.ListenerPosition());
  const VxWorldTransform& cur = pRoomListener->GetTransform();
  auto eq3 = [](const VxVector& a, const VxVector& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; };
  if (cur.Position().X == t.Position().X && cur.Position().Y == t.Position().Y && cur.Position().Z == t.Position().Z &&
      eq3(cur.OrientationFront(), t.OrientationFront()) && eq3(cur.OrientationTop(), t.OrientationTop()))
    return;
  pRoomListener->SetPosition(t);
}

// Looks the component up once per context. The separate flag lets a missing component be
// remembered too, instead of being searched for on each call. The first call should come after the
// aux sends are set, as the result is not refreshed.
const CVxConnectedListeners* VxRoomRayContext::Connected() const {
  if (!bConnectedFound) {
    pConnected = pRoomGameObj->GetComponent<CVxConnectedListeners>();
    bConnectedFound = true;
  }
  return pConnected;
}

// An upper bound for AddRoomSendRays: if the room is among its own targets it is counted twice
// here, while only one ray is added for it.
VxUInt32 VxAcousticRoom::NumRoomSendRays(const VxRoomRayContext& in_ctx) const {
  const CVxConnectedListeners* pConnected = in_ctx.Connected();
  if (!pConnected) return 0;
  return pConnected->GetAuxAssocs().GetListeners().Length() + (m_params.SelfSendLevel > 0.0f ? 1 : 0);
}

// Repeats the rays of the given category for each aux target, so the reverb also reaches the rooms
// it is sent to. The room itself is left out of the loop and served last, without the transmission
// loss.
void VxAcousticRoom::AddRoomSendRays(const VxRoomRayContext& in_ctx, VxUInt8 in_uCategory, float in_fTransmissionLoss) const {
  const CVxConnectedListeners* pConnected = in_ctx.Connected();
  if (!pConnected) return;
  const VxGameObjectID self = GetRoomGameObjectID();
  const VxListenerSet& targets = pConnected->GetAuxAssocs().GetListeners();
  for (VxUInt32 i = 0; i < targets.Length(); ++i) {
    if (targets[i] == self) continue;
    // The loss arrives as a fraction and is stored as a percentage: 0.3 becomes 30. A target whose
    // duplicate could not be made is passed over.
    if (VxRayVolumeData* pDup = in_ctx.builder.AddDuplicateRay(in_uCategory, targets[i], false))
      pDup->SetTransmissionLoss(in_fTransmissionLoss * 100.0f);
  }
  if (m_params.SelfSendLevel > 0.0f) in_ctx.builder.AddDuplicateRay(in_uCategory, self, false);
}
