/*
 * Keeps the running state of one play of a blend container: a record, one part for each of its
 * layers, and under each part one part per child with the voices playing below it. A game sync
 * change enters at the layer part, which compares the old and new value against each child's
 * active range, starts or stops children through the record, then sends the fade ratio to the
 * voices. Layer parts share the record's mute counts, one per child ID, telling how many layers
 * exclude that child. Init must set the key before it builds the layer parts, since their
 * constructors read it.
 */
#include "containers/VxLayerCntrPlayback.h"

#include "containers/VxLayer.h"
#include "containers/VxLayerCntr.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxGameObject.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxNodeNotif.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPBI.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"

// The muted-map reason of a game-parameter change in the profiler's delta log.
constexpr VxUInt8 kMuteReasonGameParameter = 9;

// ---- Child part --------------------------------------------------------------------------------

bool CVxLayerChildPlayback::RemovePBI(CVxPBI* in_pPBI) {
  for (VxUInt32 i = 0; i < pbis.Length(); ++i)
    if (pbis[i] == in_pPBI) {
      pbis.EraseSwap(i);
      return true;
    }
  return false;
}

// Gives back the child reference taken when the part was built. The voices are plain pointers
// without a reference, so their list is just dropped.
void CVxLayerChildPlayback::Term() {
  if (pChild) pChild->Release();
  pChild = nullptr;
  pbis.Term();
}

// ---- Layer part --------------------------------------------------------------------------------

CVxLayerPlayback::CVxLayerPlayback(CVxLayerCntrPlayback* in_pRecord, CVxLayer* in_pLayer)
    : CVxGameSyncTarget(in_pRecord->Key()), m_pRecord(in_pRecord), m_pLayer(in_pLayer) {
  m_pLayer->AddRef();
  // The registered ID is remembered rather than asked from the layer again, because the layer's
  // game sync may have changed by the time this part has to unregister.
  m_registeredGameSync = m_pLayer->CrossfadingGameSync();
  if (m_registeredGameSync.IsValid())
    RegisterGameSyncTarget(m_registeredGameSync);
  else
    m_registeredGameSync = VxGameSyncID();
  const VxUInt32 n = m_pLayer->NumAssocs();
  // Without children the part stays valid: lookups find nothing, and value changes and voices pass
  // it by.
  if (n == 0 || m_children.Reserve(n) != VX_Success) return;
  for (VxUInt32 i = 0; i < n; ++i) {
    CVxLayerChildAssociation* pAssoc = m_pLayer->AssocAt(i);
    VxUInt32 uSlot = 0;
    // Skipped associations shift the numbering, so an index in m_children need not match the
    // layer's association index; each part therefore keeps its own association pointer.
    if (m_pRecord->CountSlotOf(pAssoc->ChildID(), uSlot) != VX_Success) continue;
    CVxLayerChildPlayback* pPart = m_children.AddLast();  // room reserved above
    pPart->pAssoc = pAssoc;
    pPart->uCountSlot = uSlot;
    pPart->pChild = pAssoc->Child();
    if (pPart->pChild) pPart->pChild->AddRef();
  }
}

CVxLayerPlayback::~CVxLayerPlayback() {
  if (m_registeredGameSync.IsValid()) UnregisterGameSyncTarget(m_registeredGameSync);
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) {
    CVxLayerChildPlayback& part = m_children[i];
    // Voices were registered with the layer in AddPBI, so they are unregistered while the
    // reference on the layer is still held; that reference goes last.
    for (VxUInt32 k = 0; k < part.pbis.Length(); ++k) m_pLayer->UnregisterParamTarget(part.pbis[k]);
    part.Term();
  }
  m_children.Term();
  m_pLayer->Release();
}

void CVxLayerPlayback::UpdateLayerGameSync() {
  if (m_registeredGameSync.IsValid()) {
    UnregisterGameSyncTarget(m_registeredGameSync);
    m_registeredGameSync = VxGameSyncID();
  }
  const VxGameSyncID id = m_pLayer->CrossfadingGameSync();
  if (id.IsValid()) {
    RegisterGameSyncTarget(id);
    m_registeredGameSync = id;
  }
}

// Matches the association's current child, not the pointer on which the part holds its reference.
CVxLayerChildPlayback* CVxLayerPlayback::FindChild(CVxParameterNodeBase* in_pChild) {
  for (VxUInt32 i = 0; i < m_children.Length(); ++i)
    if (m_children[i].pAssoc->Child() == in_pChild) return &m_children[i];
  return nullptr;
}

CVxLayerChildPlayback* CVxLayerPlayback::FindChild(VxUniqueID in_childID) {
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) {
    CVxParameterNodeBase* p = m_children[i].pAssoc->Child();
    if (p && p->ID() == in_childID) return &m_children[i];
  }
  return nullptr;
}

void CVxLayerPlayback::AddPBI(CVxPBI* in_pPBI, CVxParameterNodeBase* in_pChild) {
  CVxLayerChildPlayback* pPart = FindChild(in_pChild);
  // Registration follows only once the voice is in the list, so the destructor can find and
  // unregister each voice registered here.
  if (!pPart || !pPart->pbis.AddLast(in_pPBI)) return;
  m_pLayer->RegisterParamTarget(in_pPBI, in_pPBI->GetTargetedParamsSet());
}

void CVxLayerPlayback::RemovePBI(CVxPBI* in_pPBI, CVxParameterNodeBase* in_pChild) {
  CVxLayerChildPlayback* pPart = FindChild(in_pChild);
  if (!pPart) return;
  m_pLayer->UnregisterParamTarget(in_pPBI);
  pPart->RemovePBI(in_pPBI);
}

void CVxLayerPlayback::OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                                              const VxGSValue& in_new) {
  VX_ASSERT(in_id == m_registeredGameSync);
  (void)in_id;
  const VxMutedMapItem item = VxMutedMapItem::Make(m_pLayer, in_key.GameObj() == nullptr, false, kMuteReasonGameParameter);
  const VxReal32 fOld = in_old.toFloat(), fNew = in_new.toFloat();
  // Starting a child re-enters the play counts, which append to the voice lists of this very
  // part: the parts are walked by index and each voice list is read after the start.
  for (VxUInt32 i = 0; i < m_children.Length(); ++i) {
    CVxLayerChildAssociation* pAssoc = m_children[i].pAssoc;
    CVxParameterNodeBase* pChild = pAssoc->Child();
    if (!pChild) continue;
    const bool bWasOutside = pAssoc->IsOutsideOfActiveRange(fOld);
    const bool bIsOutside = pAssoc->IsOutsideOfActiveRange(fNew);
    // Only a crossing of the range edge counts, so moves within or outside the range leave the
    // mute count alone. Without continuous validation nothing is started or stopped here, and only
    // the ratio below applies.
    if (m_pRecord->IsContinuous() && bWasOutside != bIsOutside) {
      const VxUInt32 uSlot = m_children[i].uCountSlot;
      if (bIsOutside) {
        // Only the first layer to exclude the child stops it. If layers A and B both exclude it,
        // the count goes 1, 2 and the second step does nothing; when A lets it back the count is 1
        // and it stays stopped, and when B does too it is 0 and the child starts.
        if (m_pRecord->IncrementMuteCount(uSlot) == 1) {
          ActionParams stop = m_pRecord->GetActionStopParams();
          pChild->ExecuteAction(stop);
          if (g_pPendingActionMgr) g_pPendingActionMgr->StopPendingAction(pChild, m_pRecord->GameObj(), m_pRecord->PlayingID());
        }
      } else if (m_pRecord->MuteCount(pChild->ID()) > 0 && m_pRecord->DecrementMuteCount(uSlot) == 0) {
        // The count had to be above zero before the decrement, because DecrementMuteCount also
        // returns 0 for a count already at zero, which would start a child that no layer had
        // excluded.
        VxPBIParams start = m_pRecord->GetPBIParams(TransParams(0, VxCurveInterpolation_Linear));
        pChild->Play(start);  // a child that cannot start stays silent until its next return
      }
    }
    // An association without fade curve gives its child no ratio in the parameter walk: a change
    // of the game sync leaves the child's level alone too.
    if (!pAssoc->HasFadeCurve()) continue;
    const VxReal32 fRatio = pAssoc->Ratio(fNew);
    // A ratio of 1 before and after changes nothing for the voices, so they are not notified. A
    // crossing of the range edge is passed on even then.
    if (bWasOutside == bIsOutside && fRatio == 1.0f && pAssoc->Ratio(fOld) == 1.0f) continue;
    CVxLayerChildPlayback& part = m_children[i];
    for (VxUInt32 k = 0; k < part.pbis.Length(); ++k) part.pbis[k]->MuteNotification(fRatio, item, true);
  }
}

// ---- Record ------------------------------------------------------------------------------------

namespace {
VxRTPCKey RecordKey(const VxPBIParams& in_params) {
  VxMidiNoteChannelPair pair;
  VxUniqueID midiTarget = 0;
  if (in_params.HasMidiEvent()) {
    pair.channel = in_params.midiEvent.byChan;
    const VxUInt8 uStatus = in_params.midiEvent.byType & 0xF0;
    // The low four bits are masked off, so 0x93 counts as 0x90. Only note-off (0x80) and note-on
    // (0x90) carry a note number in the first data byte; for other events the pair keeps its
    // default note.
    if (uStatus == 0x80 || uStatus == 0x90) pair.note = in_params.midiEvent.abyData[0];
    if (in_params.pInstigator) midiTarget = in_params.pInstigator->InstigatorID();
  }
  return VxRTPCKey(in_params.pGameObj, in_params.userParams.PlayingID(), midiTarget, pair);
}
}  // namespace

void CVxLayerCntrPlayback::Init(CVxLayerCntr* in_pCntr, const VxPBIParams& in_params) {
  m_pCntr = in_pCntr;
  m_pCntr->AddRef();
  m_key = RecordKey(in_params);
  if (m_key.GameObj()) m_key.GameObj()->AddRef();
  m_userParams = in_params.userParams;
  m_ePlaybackState = in_params.ePlaybackState;
  m_playTargetID = in_params.playTargetID;
  m_bPlayDirectly = in_params.bPlayDirectly;
  // Fixed for the record's life, so the activity taken below and given back in Term stay paired
  // even if the container's setting changes meanwhile.
  m_bContinuous = in_pCntr->IsContinuousValidation();
  // A continuous blend keeps its event alive while it runs, even with nothing playing.
  if (m_bContinuous && g_pPlayingMgr) g_pPlayingMgr->AddItemActiveCount(PlayingID());
  const VxUInt32 n = in_pCntr->NumLayers();
  // On failure the record lives on without layer parts; what it has taken so far is still given
  // back by Term.
  if (n && m_layers.Reserve(n) != VX_Success) return;
  for (VxUInt32 i = 0; i < n; ++i) {
    CVxLayerPlayback* pPart = VxNew(VxMemID_SoundEngine, CVxLayerPlayback(this, in_pCntr->LayerAt(i)));
    if (pPart && !m_layers.AddLast(pPart)) VxDelete(VxMemID_SoundEngine, pPart);
  }
}

void CVxLayerCntrPlayback::Term() {
  // Layer parts go first, as their destructors still use the layers and the child references. The
  // playing ID's activity is given back before the user parameters and the key are cleared.
  for (VxUInt32 i = 0; i < m_layers.Length(); ++i) VxDelete(VxMemID_SoundEngine, m_layers[i]);
  m_layers.Term();
  m_muteCounts.Term();
  if (m_pCntr) {
    if (m_bContinuous && g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(PlayingID());
    m_pCntr->Release();
    m_pCntr = nullptr;
  }
  m_userParams.Term();
  if (m_key.GameObj()) m_key.GameObj()->Release();
  m_key = VxRTPCKey();
}

void CVxLayerCntrPlayback::AddPBI(CVxPBI* in_pPBI, CVxParameterNodeBase* in_pChild) {
  for (VxUInt32 i = 0; i < m_layers.Length(); ++i) m_layers[i]->AddPBI(in_pPBI, in_pChild);
  // Counts the voice once per record, however many layers cover its child or none.
  ++m_uPBIRefCount;
}

void CVxLayerCntrPlayback::RemovePBI(CVxPBI* in_pPBI, CVxParameterNodeBase* in_pChild) {
  for (VxUInt32 i = 0; i < m_layers.Length(); ++i) m_layers[i]->RemovePBI(in_pPBI, in_pChild);
  VX_ASSERT(m_uPBIRefCount > 0);
  if (m_uPBIRefCount) --m_uPBIRefCount;
}

CVxLayerPlayback* CVxLayerCntrPlayback::FindLayerPlayback(const CVxLayer* in_pLayer) const {
  for (VxUInt32 i = 0; i < m_layers.Length(); ++i)
    if (m_layers[i]->Layer() == in_pLayer) return m_layers[i];
  return nullptr;
}

CVxLayerChildPlayback* CVxLayerCntrPlayback::FindLayerChildPlayback(VxUniqueID in_childID) const {
  for (VxUInt32 i = 0; i < m_layers.Length(); ++i)
    if (CVxLayerChildPlayback* p = m_layers[i]->FindChild(in_childID)) return p;
  return nullptr;
}

// Finds or appends the child's entry, so layers sharing a child share one count. If the first
// layer covers children 10 and 20 and the second 20 and 30, the slots are 0, 1 and 1, 2. Entries
// are not removed before Term, so a slot stays valid.
VXRESULT CVxLayerCntrPlayback::CountSlotOf(VxUniqueID in_childID, VxUInt32& out_uSlot) {
  for (VxUInt32 i = 0; i < m_muteCounts.Length(); ++i)
    if (m_muteCounts[i].childID == in_childID) {
      out_uSlot = i;
      return VX_Success;
    }
  if (!m_muteCounts.AddLast(MuteCountEntry{in_childID, 0})) return VX_InsufficientMemory;
  out_uSlot = m_muteCounts.Length() - 1;
  return VX_Success;
}

bool CVxLayerCntrPlayback::SetMuteCount(VxUniqueID in_childID, VxUInt32 in_uCount) {
  // Refused for a child that no layer part currently links, even if a count entry for its ID
  // exists.
  if (!FindLayerChildPlayback(in_childID)) return false;
  for (VxUInt32 i = 0; i < m_muteCounts.Length(); ++i)
    if (m_muteCounts[i].childID == in_childID) {
      m_muteCounts[i].uCount = in_uCount;
      return true;
    }
  return false;
}

VxUInt32 CVxLayerCntrPlayback::MuteCount(VxUniqueID in_childID) const {
  for (VxUInt32 i = 0; i < m_muteCounts.Length(); ++i)
    if (m_muteCounts[i].childID == in_childID) return m_muteCounts[i].uCount;
  return 0;
}

VxUInt32 CVxLayerCntrPlayback::IncrementMuteCount(VxUInt32 in_uSlot) {
  // An unknown slot gives 0, which the caller does not take for a first exclusion, so nothing is
  // stopped.
  return in_uSlot < m_muteCounts.Length() ? ++m_muteCounts[in_uSlot].uCount : 0;
}

VxUInt32 CVxLayerCntrPlayback::DecrementMuteCount(VxUInt32 in_uSlot) {
  if (in_uSlot >= m_muteCounts.Length()) return 0;
  VxUInt32& u = m_muteCounts[in_uSlot].uCount;
  if (u) --u;
  return u;
}

// Rebuilds a play request from what Init stored, so a child started long after the event still
// plays for the same game object, target and user parameters. The frame offset is 0 because the
// start belongs to the moment the value moved.
VxPBIParams CVxLayerCntrPlayback::GetPBIParams(const TransParams& in_transition) const {
  VxPBIParams p;
  p.playTargetID = m_playTargetID;
  p.bPlayDirectly = m_bPlayDirectly;
  p.ePlaybackType = VxPBIParams::PBI;
  p.pInstigator = m_pCntr;
  p.bIsFirst = true;
  p.pGameObj = m_key.GameObj();
  p.transParams = in_transition;
  p.userParams = m_userParams;
  p.ePlaybackState = m_ePlaybackState;
  p.uFrameOffset = 0;
  p.pContinuousParams = nullptr;
  p.sequenceID = 0;
  p.bNeedsFadeIn = true;
  return p;
}

ActionParams CVxLayerCntrPlayback::GetActionStopParams() const {
  ActionParams a;
  a.eType = 0;
  // Game object and playing ID narrow the stop to this record's play, so that other plays of the
  // same child are not addressed.
  a.pGameObj = m_key.GameObj();
  a.playingID = PlayingID();
  a.transParams = TransParams(0, VxCurveInterpolation_Linear);
  return a;
}
