// CVxMidiBaseMgr: the core shared by the MIDI managers (the music sequencer's clip manager and
// the device manager of the game's posts). Each frame a manager hands its contexts' frame events
// here: every event goes to the game's MIDI callback and the monitor, then joins the pending note
// events of its target (target node, game object, playing ID); note-offs pair with their note-ons
// first in, first out; the sustain pedal holds note-offs per channel; controllers and pitch bend
// become MIDI game parameters (controller n is parameter n + 1, pitch bend 131) on the note's
// scope; all-notes-off and all-sound-off end notes; a stopped context ends all its notes.
// Audio thread, global lock. Target entries and note events come from category 0; when memory is
// short the event is dropped after it was reported.
#pragma once

#include "base/VxKeyArray.h"
#include "base/VxListBare.h"
#include "base/VxListBareLight.h"
#include "music/VxMidiBaseCtx.h"
#include "music/VxMidiNoteState.h"

class CVxMidiBaseMgr : public CVxMidiNoteStateAware {
 public:
  struct TargetKey {
    CVxParameterNodeBase* pTargetNode;
    CVxRegisteredObj* pGameObj;
    VxPlayingID playingID;
    bool operator==(const TargetKey& in_o) const {
      return pTargetNode == in_o.pTargetNode && pGameObj == in_o.pGameObj && playingID == in_o.playingID;
    }
  };
  struct TargetInfo {
    CVxMidiNoteEvent::List noteList;  // ordered by frame offset; one reference per entry
    VxUInt16 uSustainMask = 0;        // bit c: the pedal is down on channel c
  };
  typedef CVxKeyArray<TargetKey, TargetInfo> TargetMap;

  CVxMidiBaseMgr() {}
  virtual ~CVxMidiBaseMgr();

  void OnNoteStateFinished(CVxMidiNoteState* in_pState) override;
  // The first event of a playing clip, before it is scheduled (the clip manager's).
  virtual void UpdateOnFirstNote(VxMidiFrameList& io_list, VxMidiFrameEvent* in_pEvent) = 0;

  void AttachCtx(CVxMidiBaseCtx* in_pCtx) { m_listMidiCtx.AddFirst(in_pCtx); }
  VXRESULT DetachCtx(CVxMidiBaseCtx* in_pCtx) { return m_listMidiCtx.Remove(in_pCtx); }

  static TargetKey GetTargetKey(const CVxMidiBaseCtx* in_pCtx) {
    return TargetKey{in_pCtx->MidiTargetNode(), in_pCtx->GetGameObj(), in_pCtx->GetPlayingID()};
  }
  TargetInfo* GetTargetInfo(const CVxMidiBaseCtx* in_pCtx) const;

  // Schedules the whole list (emptying it), then updates every note.
  void ScheduleMidiEvents(VxMidiFrameList& io_list, VxUInt32 in_uFrameLength);
  void ScheduleMidiEvent(CVxMidiBaseCtx* in_pCtx, const VxMidiEventEx& in_event, VxUInt32 in_uFrameOffset,
                         bool in_bPairWithinCtx, bool in_bNotify);
  void UpdateMidiNotes(VxUInt32 in_uElapsed);
  void CleanupActions(CVxMidiBaseCtx* in_pCtx);
  void KillNotes(CVxMidiBaseCtx* in_pCtx, VxUInt32 in_uFrameOffset, VxUInt8 in_uChannel);
  void KillAllNotes(CVxMidiBaseCtx* in_pCtx);
  void OnPaused(CVxMidiBaseCtx* in_pCtx);
  void OnResumed(CVxMidiBaseCtx* in_pCtx);
  void CleanupNoteOffs(bool in_bOnlyFinished);
  void CleanupNoteOffs(CVxMidiBaseCtx* in_pCtx);
  void CleanupTargetInfo();
  void CleanupTargetInfo(CVxMidiBaseCtx* in_pCtx);

  void CcScheduleMidiEvents(TargetInfo& io_info, CVxMidiNoteEvent* in_pEvent, VxUInt32 in_uFrameOffset);
  void CcUpdateMidiNotes(TargetInfo& io_info, CVxMidiBaseCtx* in_pCtx, const VxMidiEventEx& in_event);
  void CcUpdateMidiNotes(TargetInfo& io_info, CVxMidiNoteEvent* in_pEvent) {
    CcUpdateMidiNotes(io_info, in_pEvent->GetMidiCtx(), in_pEvent->GetMidiEvent());
  }

  // ---- Introspection (tests and diagnostics) ----
  VxUInt32 NumTargets() const { return m_mapTargetInfo.Length(); }
  VxUInt32 NumPendingNoteOffs() const;
  static bool IsSustainBitSet(VxUInt16 in_uMask, VxUInt8 in_uChannel) {
    // Channels above 15 (and 0xFF, no channel) have no pedal bit.
    return in_uChannel < 16 && (in_uMask & (1u << in_uChannel)) != 0;
  }

 protected:
  typedef VxListBare<CVxMidiBaseCtx, VxListBareNextItem<CVxMidiBaseCtx>, VxCountPolicyNoCount, VxLastPolicyNoLast> CtxList;
  CtxList m_listMidiCtx;

 private:
  static bool PairNoteOffInList(CVxMidiNoteEvent::List& io_list, CVxMidiNoteEvent* in_pNoteOff, bool in_bWithinCtx);
  void ReleaseNoteOff(CVxMidiNoteEvent* in_pEvent, bool in_bStopVoices);
  template <class TPred>
  void CleanupNoteOffsIf(TPred in_pred);

  TargetMap m_mapTargetInfo;
  CVxMidiNoteEvent::List m_listNoteOffs;
};
