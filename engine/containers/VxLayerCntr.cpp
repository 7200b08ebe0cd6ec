/*
 * Plays the children of a blend container together and keeps a record for each play, through which
 * edits of the layers reach the voices. PlayInternal takes the record from a shared pool; a
 * continuous play then starts the children that no layer excludes, while a plain play leaves the
 * start to the base class. Voices enter and leave the matching records in IncrementPlayCount and
 * DecrementPlayCount. The records form a list on the node and each holds a reference on it, so
 * they are unlinked before they are freed and the node is held meanwhile. A continuous record also
 * counts as one activity, given back exactly once.
 */
#include "containers/VxLayerCntr.h"

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "base/VxDynaBlkPool.h"
#include "containers/VxLayer.h"
#include "containers/VxLayerCntrPlayback.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxGameObject.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPBI.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
// The records of every blend container: a play takes one without the system allocator once a
// chunk has room.
VxDynaBlkPool<CVxLayerCntrPlayback, 128> g_LayerCntrChunkPool;
}  // namespace

CVxLayerCntr* CVxLayerCntr::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxLayerCntr(in_uID)); }

void CVxLayerCntr::DestroyIndexable() {
  this->~CVxLayerCntr();
  VxFree(VxMemID_Structure, this);
}

CVxLayerCntr::~CVxLayerCntr() {
  // Each record holds a reference on this node: none is left by now.
  VX_ASSERT(m_pFirstRecord == nullptr);
  ReleaseLayers();
}

void CVxLayerCntr::ReleaseLayers() {
  for (VxUInt32 i = 0; i < m_layers.Length(); ++i) {
    // The owner is taken away while the reference is still held: the layer unlinks its children
    // and calls back into this node's records, and the release after it may destroy the layer.
    m_layers[i]->SetOwner(nullptr);
    m_layers[i]->Release();
  }
  m_layers.Term();
}

// ---- Bank record ------------------------------------------------------------------------------

VXRESULT CVxLayerCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  const VxUniqueID id = c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  // A node of another category already has this ID. It keeps its state, as nothing but the ID has
  // been read from the record so far.
  if (NodeCategory() != VxNodeCategory_LayerCntr) {
    if (g_pBankManager) g_pBankManager->ReportDuplicateObject(id, VxNodeCategory_LayerCntr, NodeCategory());
    return VX_DuplicateUniqueID;
  }
  VXRESULT eRes = SetNodeBaseParams(c, false);
  if (eRes == VX_Success) {
    eRes = SetChildren(c);
    // A child not loaded yet attaches itself when it comes.
    if (eRes == VX_IDNotFound) eRes = VX_Success;
  }
  // The layers come after the children, so that their associations can link at once: a link needs
  // a node whose parent is already this container.
  if (eRes == VX_Success) eRes = ReadLayers(c);
  // The flag follows the layers whatever became of them.
  const VxUInt8 uContinuous = c.Read<VxUInt8>();
  // The first error wins. After a failed read the cursor may stand anywhere, so neither its state
  // nor the bytes left would tell anything more.
  if (eRes == VX_Success && c.Failed()) eRes = VX_BankReadError;
  if (eRes == VX_Success && c.Remaining() != 0)
    eRes = VX::RefuseBankContent("Bank load: a layer container record longer than its fields");
  if (eRes != VX_Success) {
    // Children and layers hold or are held by this node: a refused record lets them go, so that
    // the loader's release frees the node.
    ReleaseLayers();
    while (Children()) RemoveChild(ChildAt(Children() - 1));
    return eRes;
  }
  // Stored only once the whole record has been accepted.
  m_bContinuousValidation = uContinuous != 0;
  return VX_Success;
}

VXRESULT CVxLayerCntr::ReadLayers(VX::VxBankCursor& io_cursor) {
  const VxUInt32 uCount = io_cursor.Read<VxUInt32>();
  if (io_cursor.Failed()) return VX_BankReadError;
  if (uCount == 0) return VX_Success;
  // A layer record takes at least 15 bytes (ID, curve count, game sync, association count).
  if (!io_cursor.Expect(uCount, 15)) return VX_BankReadError;
  // The list's room is made before any layer is touched, so running out of memory here leaves no
  // layer half attached.
  if (m_layers.ReserveExtra(uCount) != VX_Success) return VX_InsufficientMemory;
  if (!g_pIndex) return VX_Fail;
  CVxIndexBase& index = g_pIndex->GetLayers();
  VXRESULT eResult = VX_Success;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    // The ID is read on a copy of the cursor, because the layer's own reader begins with the ID
    // and has to find it still ahead.
    VX::VxBankCursor peek = io_cursor;
    const VxUniqueID layerID = peek.Read<VxUInt32>();
    if (peek.Failed()) return VX_BankReadError;
    if (layerID == VX_INVALID_UNIQUE_ID) return VX_InvalidID;
    CVxLayer* pLayer = static_cast<CVxLayer*>(index.AddRefIndexable(layerID));
    VXRESULT eRes = VX_Success;
    if (pLayer) {
      // A layer already there (made live) keeps its values: its record is read past. It has at
      // most one owner: a bank naming another container's layer is refused.
      if (pLayer->GetOwner() && pLayer->GetOwner() != this) {
        pLayer->Release();
        return VX_Fail;
      }
      // The layer may have had no owner until now. Setting this one links its associations to the
      // children that are already attached.
      pLayer->SetOwner(this);
      // The scratch layer only moves the cursor to the next record. Without an owner its
      // associations link no child, so reading it touches neither nodes nor playback records.
      CVxLayer* pScratch = CVxLayer::Create(0);
      if (!pScratch) {
        eRes = VX_InsufficientMemory;
      } else {
        eRes = pScratch->SetInitialValues(io_cursor);
        pScratch->Release();
      }
    } else {
      bool bExists = false;
      pLayer = index.CreateInIndex<CVxLayer>(layerID, bExists);
      if (!pLayer) return VX_InsufficientMemory;
      // The owner is set before the record is read, so that each association can compare its
      // node's parent with this container. A node of another parent then fails the load.
      pLayer->SetOwner(this);
      eRes = pLayer->SetInitialValues(io_cursor);
    }
    if (eRes != VX_Success) {
      pLayer->SetOwner(nullptr);
      pLayer->Release();
      // The layers added before this one stay in the list. SetInitialValues releases them together
      // when it refuses the record.
      return eRes;
    }
    if (!m_layers.AddLast(pLayer)) {
      pLayer->SetOwner(nullptr);
      pLayer->Release();
      // Unlike a read error, this lets the loop go on, so the cursor still passes the remaining
      // layers and stands at the flag that follows them.
      eResult = VX_Fail;
    }
  }
  return eResult;
}

// ---- Settings ---------------------------------------------------------------------------------

VXRESULT CVxLayerCntr::SetLayers(const VxUniqueID* in_pLayerIDs, VxUInt32 in_uCount) {
  // Example: the container holds A and B and is given B and C. B moves to the new list with its
  // owner and links untouched, C gets this owner, and A, left behind in the old list, is unlinked
  // and released.
  VxArray<CVxLayer*, CVxLayer*> fresh;
  // Nothing has changed yet at this point, so a failure leaves the former layers in place.
  if (in_uCount && fresh.Reserve(in_uCount) != VX_Success) return VX_Fail;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    CVxLayer* pLayer = g_pIndex ? static_cast<CVxLayer*>(g_pIndex->GetLayers().AddRefIndexable(in_pLayerIDs[i])) : nullptr;
    // An ID without a layer is passed over and does not stop the others.
    if (!pLayer) continue;
    fresh.AddLast(pLayer);  // room reserved
    bool bKept = false;
    for (VxUInt32 k = 0; k < m_layers.Length(); ++k)
      if (m_layers[k] == pLayer) {
        // Out of the old list, the layer escapes ReleaseLayers below, which would unlink its
        // children and make the records drop their nodes.
        m_layers.EraseSwap(k);
        pLayer->Release();  // the new list's reference takes its place
        bKept = true;
        break;
      }
    if (!bKept) pLayer->SetOwner(this);
  }
  ReleaseLayers();
  m_layers.Transfer(fresh);
  return VX_Success;
}

// ---- Layer callbacks --------------------------------------------------------------------------

template <class F>
void CVxLayerCntr::ForEachRecord(F in_fn) const {
  for (CVxLayerCntrPlayback* p = m_pFirstRecord; p;) {
    // Read before the call, since the callback may destroy the record it is given, as
    // DecrementPlayCount does. It must not destroy any other: the saved pointer could then dangle.
    CVxLayerCntrPlayback* pNext = p->pNextLightItem;
    in_fn(p);
    p = pNext;
  }
}

// Voices that already play took their curve references earlier. They are reached through the
// records, which list them by layer and child.
void CVxLayerCntr::NotifyLayerRtpcCurveAdded(const CVxLayer* in_pLayer, const VxRtpcCurve* in_pCurve) {
  ForEachRecord([&](CVxLayerCntrPlayback* r) {
    if (CVxLayerPlayback* lp = r->FindLayerPlayback(in_pLayer))
      for (VxUInt32 i = 0; i < lp->NumChildren(); ++i)
        for (VxUInt32 k = 0; k < lp->ChildAt(i).pbis.Length(); ++k) lp->ChildAt(i).pbis[k]->AddRtpcCurveRef(in_pCurve);
  });
}

// Each voice has to drop the curve in this call, because the layer destroys it soon after.
void CVxLayerCntr::NotifyLayerRtpcCurveRemoved(const CVxLayer* in_pLayer, const VxRtpcCurve* in_pCurve) {
  ForEachRecord([&](CVxLayerCntrPlayback* r) {
    if (CVxLayerPlayback* lp = r->FindLayerPlayback(in_pLayer))
      for (VxUInt32 i = 0; i < lp->NumChildren(); ++i)
        for (VxUInt32 k = 0; k < lp->ChildAt(i).pbis.Length(); ++k) lp->ChildAt(i).pbis[k]->RemoveRtpcCurveRef(in_pCurve);
  });
}

void CVxLayerCntr::NotifyChildPtrUpdated(CVxLayer* in_pLayer, CVxLayerChildAssociation* in_pAssoc,
                                         CVxParameterNodeBase* in_pOldChild) {
  ForEachRecord([&](CVxLayerCntrPlayback* r) {
    CVxLayerPlayback* lp = r->FindLayerPlayback(in_pLayer);
    if (!lp) return;
    for (VxUInt32 i = 0; i < lp->NumChildren(); ++i) {
      CVxLayerChildPlayback& part = lp->ChildAt(i);
      if (part.pAssoc != in_pAssoc) continue;
      if (in_pOldChild && part.pChild == in_pOldChild) {
        // This is the record's own reference; the association only borrowed the node.
        in_pOldChild->Release();
        part.pChild = nullptr;
      }
      // Only an empty slot is filled, so a record that already has the node does not take a second
      // reference. When a child is unlinked, Child() is already null and the slot stays empty.
      if (!part.pChild && in_pAssoc->Child()) {
        part.pChild = in_pAssoc->Child();
        part.pChild->AddRef();
      }
      // Ends the work on this record only; the walk goes on with the next one.
      return;
    }
  });
}

void CVxLayerCntr::UpdateLayerGameSync(CVxLayer* in_pLayer) {
  ForEachRecord([&](CVxLayerCntrPlayback* r) {
    if (CVxLayerPlayback* lp = r->FindLayerPlayback(in_pLayer)) lp->UpdateLayerGameSync();
  });
}

// ---- Children ---------------------------------------------------------------------------------

VXRESULT CVxLayerCntr::AddChildInternal(CVxParameterNodeBase* in_pChild) {
  // The base class has to attach the child first, because a layer accepts a node only when its
  // parent is this container.
  const VXRESULT eRes = CVxMultiPlayNode::AddChildInternal(in_pChild);
  if (eRes == VX_Success)
    for (VxUInt32 i = 0; i < m_layers.Length(); ++i) {
      CVxLayerChildAssociation* pAssoc = m_layers[i]->FindAssoc(in_pChild->ID());
      if (pAssoc && !pAssoc->Child()) pAssoc->UpdateChildPtr(m_layers[i]);
    }
  return eRes;
}

void CVxLayerCntr::OnChildRemoved(CVxParameterNodeBase* in_pChild) {
  // The associations borrow the child's pointer, so they and the records let go of it before the
  // base class finishes the removal.
  for (VxUInt32 i = 0; i < m_layers.Length(); ++i) m_layers[i]->UnsetChildAssoc(in_pChild->ID());
  CVxMultiPlayNode::OnChildRemoved(in_pChild);
}

// ---- Play -------------------------------------------------------------------------------------

CVxLayerCntrPlayback* CVxLayerCntr::CreatePlaybackInstance(const VxPBIParams& in_params) {
  CVxLayerCntrPlayback* p = g_LayerCntrChunkPool.New();
  if (!p) return nullptr;
  // New records go to the head, so walks meet the most recent play first. The record is already in
  // the list when Init runs.
  p->pNextLightItem = m_pFirstRecord;
  m_pFirstRecord = p;
  p->Init(this, in_params);
  return p;
}

bool CVxLayerCntr::Unlink(CVxLayerCntrPlayback* in_pRecord) {
  // Walking the links instead of the records treats the head like any other place. A result of
  // false means that the record is not in the list, and the callers then do not free it.
  CVxLayerCntrPlayback** pp = &m_pFirstRecord;
  while (*pp && *pp != in_pRecord) pp = &(*pp)->pNextLightItem;
  if (!*pp) return false;
  *pp = in_pRecord->pNextLightItem;
  in_pRecord->pNextLightItem = nullptr;
  return true;
}

void CVxLayerCntr::FreeRecord(CVxLayerCntrPlayback* in_pRecord) {
  // The record's reference may be the last but one: this node outlives the call.
  AddRef();
  in_pRecord->Term();
  g_LayerCntrChunkPool.Delete(in_pRecord);
  Release();
}

void CVxLayerCntr::DestroyPlaybackInstance(CVxLayerCntrPlayback* in_pRecord) {
  // Unlinking first has two effects: a record that is already gone is left alone, and if the count
  // given back below is the last one, the sweep in DecrementActivityCount does not meet this
  // record and free it too.
  if (!Unlink(in_pRecord)) return;
  AddRef();
  // Only continuous records took a count of their own, in PlayInternal; plain ones live on the
  // counts of their voices.
  if (in_pRecord->IsContinuous()) DecrementActivityCount(1);
  FreeRecord(in_pRecord);
  Release();
}

VxUInt32 CVxLayerCntr::NumPlaybackRecords() const {
  VxUInt32 n = 0;
  for (CVxLayerCntrPlayback* p = m_pFirstRecord; p; p = p->pNextLightItem) ++n;
  return n;
}

VXRESULT CVxLayerCntr::PlayInternal(VxPBIParams& io_params) {
  io_params.SetPlayTargetID(ID());
  io_params.PopulateInitialSoundParams(this);
  // The record must exist before any child starts, because the voices enter it through
  // IncrementPlayCount during the play.
  CVxLayerCntrPlayback* pRecord = CreatePlaybackInstance(io_params);
  if (!pRecord) return VX_Fail;
  if (pRecord->IsContinuous()) {
    if (!IncrementActivityCount(1)) {
      // Takes back what the failed increment did. If that was the last activity, the record has
      // been freed along with the others, which is why the result of Unlink is tested next.
      DecrementActivityCount(1);
      // The count is given back already: the record goes without giving it again.
      if (Unlink(pRecord)) FreeRecord(pRecord);
      return VX_Fail;
    }
    return PlayContinuous(io_params, pRecord);
  }
  const VxInt16 iBefore = GetActivityCount();
  const VXRESULT eRes = CVxMultiPlayNode::PlayInternal(io_params);
  // A higher count shows that something started, whatever the base class returned. From 2 to 4 the
  // record stays and the play succeeds; still at 2, no voice came to hold the record, so it is
  // destroyed and the base result returned.
  if (GetActivityCount() > iBefore) return VX_Success;
  DestroyPlaybackInstance(pRecord);
  return eRes;
}

VXRESULT CVxLayerCntr::PlayContinuous(VxPBIParams& io_params, CVxLayerCntrPlayback* io_pRecord) {
  for (VxUInt32 c = 0; c < Children(); ++c) {
    CVxParameterNodeBase* pChild = ChildAt(c);
    const VxUniqueID childID = pChild->ID();
    // Counts the layers that exclude the child at the current values. With two layers, one at a
    // value inside the child's range and one outside, the count is 1 and the child does not start;
    // it takes 0 to start at once.
    VxUInt32 uExcluding = 0;
    for (VxUInt32 l = 0; l < m_layers.Length(); ++l) {
      const VxGameSyncID gs = m_layers[l]->CrossfadingGameSync();
      // Without a crossfading game sync there is no value to compare, so the layer cannot exclude
      // anything.
      if (gs.id == 0) continue;
      const CVxLayerChildAssociation* pAssoc = m_layers[l]->FindAssoc(childID);
      if (!pAssoc || !pAssoc->Child()) continue;
      VxReal32 fValue = 0.0f;
      if (g_pGameSyncMgr) g_pGameSyncMgr->GetGameSyncValue(gs, io_pRecord->Key(), fValue, nullptr);
      if (pAssoc->IsOutsideOfActiveRange(fValue)) ++uExcluding;
    }
    // The count is handed over even when it is 0, so the record has a starting point for every
    // child it covers.
    const bool bCovered = io_pRecord->SetMuteCount(childID, uExcluding);
    if (bCovered && uExcluding) continue;
    // Each child gets its own copy, so fields set for one play do not carry over to the next child
    // or back to the caller.
    VxPBIParams child = io_params;
    child.pInstigator = this;
    child.ePlaybackType = VxPBIParams::PBI;
    child.pContinuousParams = nullptr;
    child.sequenceID = 0;
    pChild->Play(child);
  }
  // The blend goes on even when nothing could start: the record starts children later.
  return VX_Success;
}

// ---- Counts -----------------------------------------------------------------------------------

VXRESULT CVxLayerCntr::IncrementPlayCount(CounterParameters& io_params, bool in_bNewInstance, bool in_bSwitchingOutputBus) {
  if (!EnableActivityChunk()) return VX_Fail;
  bool bFailed = false;
  if (in_bNewInstance && io_params.pPBI && io_params.pChildNode) {
    // The failure is remembered and not returned at once: the voice still enters the records and
    // the base class still counts it, so that DecrementPlayCount finds everything it takes back.
    if (!IncrementActivityCount(1)) bFailed = true;
    const VxRTPCKey& key = io_params.pPBI->GetRTPCKey();
    CVxParameterNodeBase* pChild = io_params.pChildNode;
    ForEachRecord([&](CVxLayerCntrPlayback* r) {
      // A voice enters every record whose key matches, so several plays may list the same one.
      if (key.MatchValidFields(r->Key())) r->AddPBI(io_params.pPBI, pChild);
    });
  }
  const VXRESULT eRes = CVxMultiPlayNode::IncrementPlayCount(io_params, in_bNewInstance, in_bSwitchingOutputBus);
  return bFailed ? VX_Fail : eRes;
}

void CVxLayerCntr::DecrementPlayCount(CounterParameters& io_params) {
  if (!IsActivityChunkEnabled()) return;
  if (io_params.pPBI && io_params.pChildNode) {
    const VxRTPCKey& key = io_params.pPBI->GetRTPCKey();
    CVxParameterNodeBase* pChild = io_params.pChildNode;
    ForEachRecord([&](CVxLayerCntrPlayback* r) {
      if (key.MatchValidFields(r->Key())) r->RemovePBI(io_params.pPBI, pChild);
      // A plain record ends with its last voice. A continuous one may be silent for a while and
      // start children again, so it stays. Destroying a plain record gives back no activity, hence
      // no other record goes during this walk.
      if (!r->IsContinuous() && r->PBIRefCount() == 0) DestroyPlaybackInstance(r);
    });
    // Given back after the records have dropped the voice: if this is the last activity, the sweep
    // asserts that no record still holds one.
    DecrementActivityCount(1);
  }
  CVxMultiPlayNode::DecrementPlayCount(io_params);
}

bool CVxLayerCntr::IncrementActivityCount(VxUInt16 in_flags) {
  // Both steps run even when the first fails, so DecrementActivityCount can always undo both
  // without knowing which one succeeded.
  const bool bCounted = CVxMultiPlayNode::IncrementActivityCount(in_flags);
  return AddToURendererActiveNodes() == VX_Success && bCounted;
}

void CVxLayerCntr::DecrementActivityCount(VxUInt16 in_flags) {
  if (IsActivityChunkEnabled() && GetActivityCount() == 1 && m_pFirstRecord) {
    // The last activity goes: no record can hold a voice any more. Records given back here must
    // not give their count a second time.
    AddRef();
    // The head is read again for each record until the list is empty. The extra reference keeps
    // the node alive although each freed record gives one back.
    while (CVxLayerCntrPlayback* p = m_pFirstRecord) {
      VX_ASSERT(p->PBIRefCount() == 0);
      Unlink(p);
      FreeRecord(p);
    }
    CVxMultiPlayNode::DecrementActivityCount(in_flags);
    RemoveFromURendererActiveNodes();
    Release();
    return;
  }
  CVxMultiPlayNode::DecrementActivityCount(in_flags);
  RemoveFromURendererActiveNodes();
}

// ---- Actions ----------------------------------------------------------------------------------

void CVxLayerCntr::ExecuteActionNoPropagate(ActionParams& in_rParams) {
  // Acts on this node's records alone: types 0 and 3 end the matching ones, 1 and 2 set their
  // playback state to 1 and 0, and other types leave them as they are.
  switch (in_rParams.eType) {
    case 0:
    case 3: StopContInst(in_rParams.pGameObj, in_rParams.playingID); break;
    case 1: SetPlaybackStateContInst(in_rParams.pGameObj, in_rParams.playingID, 1); break;
    case 2: SetPlaybackStateContInst(in_rParams.pGameObj, in_rParams.playingID, 0); break;
    default: break;
  }
}

void CVxLayerCntr::ExecuteAction(ActionParams& in_rParams) {
  // Ending records gives back their references on this node, and the base class still has to run
  // on it afterwards.
  AddRef();
  ExecuteActionNoPropagate(in_rParams);
  CVxMultiPlayNode::ExecuteAction(in_rParams);
  Release();
}

void CVxLayerCntr::StopContInst(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID) {
  // Giving back the last activity takes every other record along: the walk starts again from
  // the head after each record it ends.
  for (;;) {
    CVxLayerCntrPlayback* r = m_pFirstRecord;
    // A null game object or a playing ID of 0 matches every record. With no object and ID 7, the
    // records of play 7 end on all game objects.
    while (r && !((!in_pGameObj || r->GameObj() == in_pGameObj) && (!in_playingID || r->PlayingID() == in_playingID)))
      r = r->pNextLightItem;
    if (!r) return;
    DestroyPlaybackInstance(r);
  }
}

void CVxLayerCntr::SetPlaybackStateContInst(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, VxUInt32 in_eState) {
  ForEachRecord([&](CVxLayerCntrPlayback* r) {
    if ((!in_pGameObj || r->GameObj() == in_pGameObj) && (!in_playingID || r->PlayingID() == in_playingID))
      r->SetPlaybackState(in_eState);
  });
}

// ---- Parameters -------------------------------------------------------------------------------

void CVxLayerCntr::TriggerModulators(const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData,
                                     CVxParameterNodeBase* in_pFromNode, bool in_bDoBusCheck) {
  // Only the layers that cover the child the call comes from start their modulators. Without such
  // a child, the base class alone does the work.
  if (in_pFromNode)
    for (VxUInt32 i = 0; i < m_layers.Length(); ++i)
      if (m_layers[i]->FindAssoc(in_pFromNode->ID())) m_layers[i]->TriggerModulators(in_params, io_pData);
  CVxMultiPlayNode::TriggerModulators(in_params, io_pData, in_pFromNode, in_bDoBusCheck);
}

VXRESULT CVxLayerCntr::AddChildAudioParameters(CVxParameterNodeBase* in_pChild, VxSoundParams& io_params, VxMutedMap& io_muted,
                                               const VxRTPCKey& in_key, VxModulatorToTriggerArray* io_pMods) {
  // Each covering layer adds its part in list order. The ratios are stored under the layer they
  // come from, so two layers giving 0.5 and 0.8 make two entries. The first failure ends the walk
  // and leaves the earlier parts in place.
  for (VxUInt32 i = 0; i < m_layers.Length(); ++i) {
    if (!m_layers[i]->FindAssoc(in_pChild->ID())) continue;
    const VXRESULT eRes = m_layers[i]->GetAudioParameters(in_pChild, io_params, io_muted, in_key, io_pMods);
    if (eRes != VX_Success) return eRes;
  }
  return VX_Success;
}
