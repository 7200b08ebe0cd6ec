/*
 * Turns the frame events of MIDI contexts into pending note events grouped by target, and runs
 * them. ScheduleMidiEvents empties the frame list through ScheduleMidiEvent, which reports,
 * filters, pairs and inserts each event; one UpdateMidiNotes then takes out what is due.
 * Controllers and pitch bend become game parameters at that point, while a note-off with a note
 * state moves to m_listNoteOffs and waits there until the state finishes or its context is cleaned
 * up. CleanupActions drives the same path for one stopping context with an update of zero length.
 */
#include "music/VxMidiBaseMgr.h"

#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
constexpr VxUInt32 kFirstCcParam = 1;
// Both ends are included in the reset: controllers 0 to 127 are parameters 1 to 128, and pitch
// bend at 131 falls inside the range too.
constexpr VxUInt32 kLastResetParam = 133;
constexpr VxUInt8 kCcSustain = 64;
constexpr VxUInt8 kCcAllSoundOff = 120;
constexpr VxUInt8 kCcResetAll = 121;
constexpr VxUInt8 kCcAllNotesOff = 123;

// Where controllers of a context land: its game object (none for a bus target), playing ID 0,
// its MIDI target, the event's note and channel.
VxRTPCKey MidiScopeKey(const CVxMidiBaseCtx* in_pCtx, const VxMidiEventEx& in_event) {
  // With playing ID 0 in the key, two playings that share object, target, note and channel write
  // to the same scope, although their pending notes sit in separate target entries.
  return VxRTPCKey(in_pCtx->IsMidiTargetBus() ? nullptr : in_pCtx->GetGameObj(), 0, in_pCtx->MidiTargetId(),
                   in_event.GetNoteAndChannel());
}
}  // namespace

CVxMidiBaseMgr::~CVxMidiBaseMgr() {
  // Erases only targets whose list is empty, so a note still pending here trips the assert.
  CleanupTargetInfo();
  VX_ASSERT(m_mapTargetInfo.IsEmpty() && "m_mapTargetInfo.IsEmpty()");
  // Whatever is still listed goes now, so that no reference outlives the manager.
  for (VxUInt32 i = 0; i < m_mapTargetInfo.Length(); ++i) {
    CVxMidiNoteEvent::List& l = m_mapTargetInfo.Data()[i].item.noteList;
    while (CVxMidiNoteEvent* p = l.First()) {
      l.RemoveFirst();
      p->Release();
    }
  }
  m_mapTargetInfo.Term();
  VX_ASSERT(m_listNoteOffs.IsEmpty() && "m_listNoteOffs.IsEmpty()");
  // False takes every note-off, finished or not; ReleaseNoteOff detaches each state from this
  // manager before the manager is gone.
  CleanupNoteOffs(false);
}

// The result points into the map's array: look it up again after anything that may add or erase a
// target.
CVxMidiBaseMgr::TargetInfo* CVxMidiBaseMgr::GetTargetInfo(const CVxMidiBaseCtx* in_pCtx) const {
  VX_ASSERT(in_pCtx && "in_pMidiCtx");
  if (!in_pCtx) return nullptr;
  return m_mapTargetInfo.Exists(GetTargetKey(in_pCtx));
}

VxUInt32 CVxMidiBaseMgr::NumPendingNoteOffs() const {
  VxUInt32 n = 0;
  for (CVxMidiNoteEvent* p = m_listNoteOffs.First(); p; p = p->pNextItem) ++n;
  return n;
}

void CVxMidiBaseMgr::ScheduleMidiEvents(VxMidiFrameList& io_list, VxUInt32 in_uFrameLength) {
  while (VxMidiFrameEvent* pEvent = io_list.First()) {
    io_list.RemoveFirst();
    if (pEvent->IsFirst() && !pEvent->IsWeak()) UpdateOnFirstNote(io_list, pEvent);
    ScheduleMidiEvent(pEvent->m_pMidiCtx, pEvent->m_event, pEvent->m_uFrameOffset, false, true);
    // Deleting the frame event drops its context reference, possibly the last one, so it must
    // follow the scheduling that uses the context.
    VxDelete(VxMemID_Object, pEvent);
  }
  // Updating once everything is listed lets a note-off pair with a note-on of the same frame.
  UpdateMidiNotes(in_uFrameLength);
}

// Contexts with the same node, object and playing ID share one list. in_bWithinCtx restricts the
// match to the note-off's own context; otherwise the earliest entry that accepts it wins,
// whichever context it came from.
bool CVxMidiBaseMgr::PairNoteOffInList(CVxMidiNoteEvent::List& io_list, CVxMidiNoteEvent* in_pNoteOff,
                                       bool in_bWithinCtx) {
  for (CVxMidiNoteEvent* p = io_list.First(); p; p = p->pNextItem) {
    if (in_bWithinCtx && p->GetMidiCtx() != in_pNoteOff->GetMidiCtx()) continue;
    if (in_pNoteOff->PairWithExistingNote(p)) return true;
  }
  return false;
}

// The new note event starts with one reference, which passes to the target's list on insertion;
// each return between creation and insertion must therefore release it.
void CVxMidiBaseMgr::ScheduleMidiEvent(CVxMidiBaseCtx* in_pCtx, const VxMidiEventEx& in_event, VxUInt32 in_uFrameOffset,
                                       bool in_bPairWithinCtx, bool in_bNotify) {
  if (in_bNotify) VxMonitor::Monitor_MidiEvent(in_event, in_pCtx->GetGameObjID(), in_pCtx->GetTrackID(), in_pCtx->MidiTargetId());
  // The game hears every event, whatever becomes of it here.
  if (in_pCtx->GetPlayingID() != 0 && g_pPlayingMgr) g_pPlayingMgr->NotifyMidiEvent(in_pCtx->GetPlayingID(), in_event);
  CVxParameterNodeBase* pTarget = in_pCtx->MidiTargetNode();
  VX_ASSERT(pTarget && "in_pMidiCtx->MidiTargetNode()");
  if (!pTarget) return;
  TargetInfo* pInfo = m_mapTargetInfo.Set(GetTargetKey(in_pCtx));
  if (!pInfo) return;
  // A bus takes controllers only; other events, pitch bend included, end here after being
  // reported.
  if (pTarget->IsBusCategory() && !in_event.IsCcEvent()) return;
  CVxMidiNoteEvent* pNote = VxNew(VxMemID_Object, CVxMidiNoteEvent(in_pCtx, pTarget));
  if (!pNote) return;
  if (!pNote->ScheduleMidiEvent(in_event, in_uFrameOffset)) {
    pNote->Release();
    return;
  }
  if (pNote->IsNoteOff()) {
    if (!PairNoteOffInList(pInfo->noteList, pNote, in_bPairWithinCtx)) {
      pNote->Release();  // a note-off without a pending note-on
      return;
    }
  } else if (!pNote->IsNoteOn()) {
    // Done before the insertion below, so the note-offs it creates, none later than this event,
    // stand ahead of it in the list.
    CcScheduleMidiEvents(*pInfo, pNote, in_uFrameOffset);
    // Ending notes may have grown the target array: find the entry again.
    pInfo = m_mapTargetInfo.Exists(GetTargetKey(in_pCtx));
    if (!pInfo) {
      pNote->Release();
      return;
    }
  }
  // After every entry whose offset is not greater.
  CVxMidiNoteEvent* pPrev = nullptr;
  // Equal offsets keep arrival order: with 0, 64, 64, 128 listed, a new 64 goes in after the
  // second 64. If nothing is passed, pPrev stays null and the event becomes the head.
  for (CVxMidiNoteEvent* p = pInfo->noteList.First(); p && p->GetFrameOffset() <= pNote->GetFrameOffset(); p = p->pNextItem)
    pPrev = p;
  pInfo->noteList.AddItem(pNote, pPrev ? pPrev->pNextItem : pInfo->noteList.First(), pPrev);
}

// Only these two controllers act at scheduling, because their note-offs must be listed before the
// update; other controllers wait until they fall due in CcUpdateMidiNotes.
void CVxMidiBaseMgr::CcScheduleMidiEvents(TargetInfo& /*io_info*/, CVxMidiNoteEvent* in_pEvent, VxUInt32 in_uFrameOffset) {
  const VxMidiEventEx& e = in_pEvent->GetMidiEvent();
  if (e.IsCcEvent() && (e.Cc() == kCcAllNotesOff || e.Cc() == kCcAllSoundOff))
    KillNotes(in_pEvent->GetMidiCtx(), in_uFrameOffset, e.byChan);
}

void CVxMidiBaseMgr::CcUpdateMidiNotes(TargetInfo& io_info, CVxMidiBaseCtx* in_pCtx, const VxMidiEventEx& in_event) {
  // A controller goes on even without a game sync manager, since the sustain mask is kept here.
  if (!g_pGameSyncMgr && !in_event.IsCcEvent()) return;
  const VxRTPCKey key = MidiScopeKey(in_pCtx, in_event);
  if (in_event.IsCcEvent()) {
    const VxUInt8 cc = in_event.Cc();
    if (cc == kCcResetAll) {
      io_info.uSustainMask = 0;
      if (g_pGameSyncMgr)
        for (VxUInt32 id = kFirstCcParam; id <= kLastResetParam; ++id) g_pGameSyncMgr->UnsetMidiParameterValue(id, key);
      return;
    }
    if (cc == kCcAllNotesOff || cc == kCcAllSoundOff) return;
    if (g_pGameSyncMgr) g_pGameSyncMgr->SetMidiParameterValue((VxUInt32)cc + 1u, key, (VxReal32)in_event.Value());
    // Values from 64 up mean pedal down: 100 on channel 2 sets bit 0x0004, 63 clears it.
    if (cc == kCcSustain && in_event.byChan < 16) {
      const VxUInt16 bit = (VxUInt16)(1u << in_event.byChan);
      if (in_event.Value() >= 64)
        io_info.uSustainMask |= bit;
      else
        io_info.uSustainMask &= (VxUInt16)~bit;
    }
  } else if (in_event.IsPitchBend() && g_pGameSyncMgr) {
    // Scales the 14-bit bend to the range of a controller: the centre, MSB 64 and LSB 0, is 8192 /
    // 128 = 64.0, and the maximum 16383 gives just under 128.
    const VxReal32 f = (VxReal32)(((VxUInt32)in_event.ValueMsb() << 7) | in_event.ValueLsb()) / 128.0f;
    g_pGameSyncMgr->SetMidiParameterValue(kVxMidiParam_PitchBend, key, f);
  }
}

void CVxMidiBaseMgr::UpdateMidiNotes(VxUInt32 in_uElapsed) {
  for (VxUInt32 t = 0; t < m_mapTargetInfo.Length(); ++t) {
    CVxMidiNoteEvent* pPrev = nullptr;
    for (CVxMidiNoteEvent* p = m_mapTargetInfo.Data()[t].item.noteList.First(); p;) {
      TargetInfo& info = m_mapTargetInfo.Data()[t].item;
      // The pedal holds back note-offs only. With mask 0x0004, a note-off on channel 2 is held
      // while a note-on there still executes. The mask is read per entry, so a pedal event earlier
      // in the list already counts.
      const bool bExecute = !IsSustainBitSet(info.uSustainMask, p->GetMidiEvent().byChan) || !p->IsNoteOff();
      if (!p->Update(in_uElapsed, bExecute, info.noteList)) {
        pPrev = p;
        p = p->pNextItem;
        continue;
      }
      // Read after Update, which receives the list and could change what follows p, and before p
      // is unlinked and perhaps deleted.
      CVxMidiNoteEvent* pNext = p->pNextItem;
      if (!p->IsNoteOn() && !p->IsNoteOff() && !p->IsVexloCmd()) CcUpdateMidiNotes(info, p);
      m_mapTargetInfo.Data()[t].item.noteList.RemoveItem(p, pPrev);
      if (p->IsNoteOff() && p->GetNoteState()) {
        // The list's reference moves to m_listNoteOffs instead of being released, and registering
        // here lets OnNoteStateFinished find the entry later.
        p->GetNoteState()->SetNoteStateAware(this);
        m_listNoteOffs.AddLast(p);
      } else {
        p->Release();
      }
      p = pNext;
    }
  }
  CleanupNoteOffs(true);
}

// Ends the context's notes that start no later than in_uFrameOffset by scheduling a matching
// note-off for each; channel 0xFF stands for all channels. Notes with a note-off already scheduled
// are skipped, so none is ended twice.
void CVxMidiBaseMgr::KillNotes(CVxMidiBaseCtx* in_pCtx, VxUInt32 in_uFrameOffset, VxUInt8 in_uChannel) {
  TargetInfo* pInfo = GetTargetInfo(in_pCtx);
  if (!pInfo) return;
  // The note-offs made here join the list being walked; they are note-offs, so the walk passes
  // over them.
  for (CVxMidiNoteEvent* p = pInfo->noteList.First(); p; p = p->pNextItem) {
    if (p->GetMidiCtx() != in_pCtx || !p->IsNoteOn() || p->NoteOffScheduled()) continue;
    if (in_uChannel != 0xFF && p->GetMidiEvent().byChan != in_uChannel) continue;
    if ((VxUInt32)p->GetFrameOffset() > in_uFrameOffset) continue;
    VxMidiEventEx off = p->GetMidiEvent();
    off.byType = VxMidiEventEx::Type_NoteOff;
    // The copy keeps its note-on's offset and so is inserted behind it. Pairing within the context
    // keeps it from ending a note of another context on the same target.
    ScheduleMidiEvent(in_pCtx, off, (VxUInt32)p->GetFrameOffset(), true, false);
  }
}

void CVxMidiBaseMgr::KillAllNotes(CVxMidiBaseCtx* in_pCtx) {
  // The frame length as limit covers the whole frame: with 1024 samples, a note-on at 1023 is
  // ended.
  KillNotes(in_pCtx, VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFFu, 0xFF);
}

void CVxMidiBaseMgr::CleanupActions(CVxMidiBaseCtx* in_pCtx) {
  TargetInfo* pInfo = GetTargetInfo(in_pCtx);
  if (!pInfo) return;
  // The pedal is lifted before the update below, or note-offs it holds would stay listed. Going
  // through CcUpdateMidiNotes also updates the pedal's game parameter on each channel.
  for (VxUInt8 c = 0; c < 16; ++c) {
    VxMidiEventEx off;
    off.MakeSustainPedalOff(c);
    CcUpdateMidiNotes(*pInfo, in_pCtx, off);
  }
  pInfo->uSustainMask = 0;
  CVxMidiNoteEvent* pPrev = nullptr;
  for (CVxMidiNoteEvent* p = pInfo->noteList.First(); p;) {
    CVxMidiNoteEvent* pNext = p->pNextItem;
    if (p->GetMidiCtx() == in_pCtx) {
      // Offset 0 lets the zero-length update below reach the context's entries.
      p->SetFrameOffset(0);
      if (p->IsNoteOn() && !p->NoteOffScheduled()) {
        if (p->ActionExecuted()) {
          // Converted in place, so the entry keeps its position and reference and needs no
          // pairing.
          p->NoteOnToNoteOff();
        } else {
          // Never sounded: no note-off is played for it.
          pInfo->noteList.RemoveItem(p, pPrev);
          p->Release();
          p = pNext;
          continue;
        }
      }
    }
    pPrev = p;
    p = pNext;
  }
  VxMidiEventEx marker;
  marker.byType = VxMidiEventEx::Type_Cleanup;
  marker.byChan = 0xFF;
  marker.SetCmd(1);
  // pInfo must not be used from here on: scheduling calls Set on the map, which may move its
  // entries.
  ScheduleMidiEvent(in_pCtx, marker, 0, false, false);
  UpdateMidiNotes(0);
  // Whatever the update left waiting for this context goes too, its voices stopped without a fade.
  CleanupNoteOffs(in_pCtx);
}

// The caller must have unlinked the event already; this gives up the list's reference.
void CVxMidiBaseMgr::ReleaseNoteOff(CVxMidiNoteEvent* in_pEvent, bool in_bStopVoices) {
  if (CVxMidiNoteState* pState = in_pEvent->GetNoteState()) {
    // Detached first, so that stopping the voices cannot call back into OnNoteStateFinished during
    // a walk of m_listNoteOffs.
    pState->SetNoteStateAware(nullptr);
    if (in_bStopVoices) in_pEvent->StopPBIsNoFade();
    pState->ReleaseMidiCtx();
  }
  in_pEvent->Release();
}

template <class TPred>
void CVxMidiBaseMgr::CleanupNoteOffsIf(TPred in_pred) {
  CVxMidiNoteEvent* pPrev = nullptr;
  for (CVxMidiNoteEvent* p = m_listNoteOffs.First(); p;) {
    CVxMidiNoteEvent* pNext = p->pNextItem;
    if (in_pred(p)) {
      m_listNoteOffs.RemoveItem(p, pPrev);
      ReleaseNoteOff(p, true);
    } else {
      // Advances only past entries that stay, since removal needs the true predecessor.
      pPrev = p;
    }
    p = pNext;
  }
}

void CVxMidiBaseMgr::CleanupNoteOffs(bool in_bOnlyFinished) {
  CleanupNoteOffsIf([in_bOnlyFinished](CVxMidiNoteEvent* p) {
    // An entry without a note state has nothing to wait for and counts as finished.
    return !in_bOnlyFinished || !p->GetNoteState() || p->GetNoteState()->IsFinished();
  });
}

void CVxMidiBaseMgr::CleanupNoteOffs(CVxMidiBaseCtx* in_pCtx) {
  CleanupNoteOffsIf([in_pCtx](CVxMidiNoteEvent* p) { return p->GetMidiCtx() == in_pCtx; });
}

void CVxMidiBaseMgr::OnNoteStateFinished(CVxMidiNoteState* in_pState) {
  CVxMidiNoteEvent* pPrev = nullptr;
  for (CVxMidiNoteEvent* p = m_listNoteOffs.First(); p; pPrev = p, p = p->pNextItem) {
    if (p->GetNoteState() != in_pState) continue;
    m_listNoteOffs.RemoveItem(p, pPrev);
    // p may hold the last reference to the state, so the state is detached before the release. The
    // return is needed because the loop would otherwise step on from a released entry.
    in_pState->SetNoteStateAware(nullptr);
    p->Release();
    return;
  }
}

void CVxMidiBaseMgr::OnPaused(CVxMidiBaseCtx* in_pCtx) {
  if (TargetInfo* pInfo = GetTargetInfo(in_pCtx))
    for (CVxMidiNoteEvent* p = pInfo->noteList.First(); p; p = p->pNextItem)
      if (p->GetMidiCtx() == in_pCtx && p->GetNoteState()) p->_ExecutePause(0);
  // Notes that left the target list can still sound while they wait here, so pausing covers both
  // lists.
  for (CVxMidiNoteEvent* p = m_listNoteOffs.First(); p; p = p->pNextItem)
    if (p->GetMidiCtx() == in_pCtx && p->GetNoteState()) p->_ExecutePause(0);
}

void CVxMidiBaseMgr::OnResumed(CVxMidiBaseCtx* in_pCtx) {
  if (TargetInfo* pInfo = GetTargetInfo(in_pCtx))
    for (CVxMidiNoteEvent* p = pInfo->noteList.First(); p; p = p->pNextItem)
      if (p->GetMidiCtx() == in_pCtx && p->GetNoteState()) p->_ExecuteResume(0);
  for (CVxMidiNoteEvent* p = m_listNoteOffs.First(); p; p = p->pNextItem)
    if (p->GetMidiCtx() == in_pCtx && p->GetNoteState()) p->_ExecuteResume(0);
}

void CVxMidiBaseMgr::CleanupTargetInfo() {
  // Counting down keeps an erase from shifting entries still to be visited; with an empty map the
  // body never runs.
  for (VxUInt32 i = m_mapTargetInfo.Length(); i-- > 0;)
    if (m_mapTargetInfo.Data()[i].item.noteList.IsEmpty()) m_mapTargetInfo.Erase(i);
}

void CVxMidiBaseMgr::CleanupTargetInfo(CVxMidiBaseCtx* in_pCtx) {
  TargetInfo* pInfo = GetTargetInfo(in_pCtx);
  // The entry may still hold notes of other contexts with the same key, so it goes only when
  // empty.
  if (pInfo && pInfo->noteList.IsEmpty()) m_mapTargetInfo.Unset(GetTargetKey(in_pCtx));
}
