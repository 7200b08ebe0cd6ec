// The MIDI fed directly to nodes by MIDI posts on events.
//
// CVxMidiDeviceMgr (a singleton made by the sound engine's Init, destroyed by its Term) keeps one
// CVxMidiDeviceCtx per (target node, playing ID, game object). Each context queues its events by
// sample offset and, once per rendered buffer (the manager's global callback at the start of the
// render iteration), releases those falling into the buffer to the base manager's scheduling, so
// that notes play the target sample-accurately. Stopping MIDI on an event and stop, pause and
// resume actions reach the same contexts. A context holds one active item of its playing ID, so
// the playing ID does not end while MIDI waits or sounds; the context ends by itself when its
// queue is empty and nothing refers to it any more.
// Audio thread or global lock; no lock of its own; contexts and queued events use category 0.
#pragma once

#include "music/VxMidiBaseMgr.h"
#include "music/VxMidiEvent.h"

namespace VX {
class IVxGlobalPluginContext;
}
enum VxGlobalCallbackLocation : VxUInt32;

class CVxMidiDeviceMgr;

class CVxMidiDeviceCtx : public CVxMidiBaseCtx {
 public:
  struct VxMidiDeviceEvent {
    VxMidiDeviceEvent(const VxMidiEventEx& in_event, VxUInt32 in_uOffset) : event(in_event), uOffset(in_uOffset) {}
    VxMidiEventEx event;
    VxUInt32 uOffset;  // samples from the start of the next buffer
    VxMidiDeviceEvent* pNextItem = nullptr;
  };

  CVxMidiDeviceCtx(CVxMidiDeviceMgr* in_pMgr, CVxRegisteredObj* in_pGameObj, const TransParams& in_trans,
                   const UserParams& in_user, VxUniqueID in_targetID, bool in_bAuthoring);
  ~CVxMidiDeviceCtx() override;

  VXRESULT Init() override;
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override { return in_id; }
  bool HasMoreEvents() const override { return !m_queue.IsEmpty(); }
  bool ResolveMidiTarget() override;
  CVxMidiBaseMgr* GetMidiMgr() const override;
  // Once only: no more events, the playing ID's item goes, the manager is forgotten.
  virtual void Term();

  // Queued after every event whose offset is not greater. Nothing once terminated.
  void AddEvent(const VxMidiEventEx& in_event, VxUInt32 in_uOffset);
  void VexloEvent(const VxMidiEventEx& in_event, VxUInt32) {
    if (m_pMidiMgr) AddEvent(in_event, 0);
  }
  // Moves what falls into the buffer to the frame list; the rest comes one buffer nearer.
  void OnFrame(VxMidiFrameList& io_list, VxUInt32 in_uBufferLength);
  bool IsCtxFinished() const { return !m_bAuthoring && RefCount() == 1 && m_queue.IsEmpty(); }
  void Stop() {}
  void Pause();
  void Resume();

  bool IsPaused() const { return m_bPaused; }
  bool IsTerminated() const { return m_bTerminated; }
  VxUInt32 NumQueued() const;

 private:
  CVxMidiDeviceMgr* m_pMidiMgr;
  VxListBare<VxMidiDeviceEvent> m_queue;
  bool m_bAuthoring : 1;
  bool m_bTerminated : 1;
  bool m_bPaused : 1;
};

class CVxMidiDeviceMgr : public CVxMidiBaseMgr {
 public:
  static constexpr VxUInt32 kPluginType = 8;
  static constexpr VxUInt32 kCompanyID = 0;
  static constexpr VxUInt32 kPluginID = 802;

  static CVxMidiDeviceMgr* Get() { return s_pInstance; }
  // Allocates once (category 16) and registers the per-buffer callback; null on failure.
  static CVxMidiDeviceMgr* Create();
  // Unregisters the callback, removes every context, frees the manager.
  static void Destroy();
  ~CVxMidiDeviceMgr() override;

  // Once per rendered buffer at the start of the render iteration.
  static void GlobalCallback(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation, void* in_pCookie);

  void UpdateOnFirstNote(VxMidiFrameList&, VxMidiFrameEvent*) override;

  // Queues the posts on the context of (target, playing ID, game object), creating it when
  // needed. Nothing for target 0, the invalid game object or one that is not registered, or a
  // target that is not an audio node.
  void PostEvents(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID,
                  const VxMIDIPost* in_pPosts, VxUInt32 in_uCount, bool in_bAbsoluteOffsets);
  // Ends the matching contexts: target 0, the invalid game object and playing ID 0 match any.
  void StopAll(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID);
  // Stop (0), pause (1) or resume (2) of the matching contexts (same wildcards). Other kinds do
  // nothing.
  void ExecuteAction(VxUInt32 in_eKind, VxUniqueID in_nodeID, VxGameObjectID in_gameObj, VxPlayingID in_playingID);
  // The authoring tool's live input: a target fed at offset 0.
  void AddTarget(VxUniqueID in_targetID, VxGameObjectID in_gameObj);
  void RemoveTarget(VxUniqueID in_targetID, VxGameObjectID in_gameObj);
  void VexloEvent(VxUniqueID in_targetID, VxGameObjectID in_gameObj, const VxMidiEventEx& in_event, VxUInt32 in_u);

  CVxMidiDeviceCtx* AddCtx(VxUniqueID in_targetID, VxPlayingID in_playingID, CVxRegisteredObj* in_pGameObj,
                           bool in_bAuthoring);
  CVxMidiDeviceCtx* GetCtx(VxUniqueID in_targetID, VxPlayingID in_playingID, CVxRegisteredObj* in_pGameObj) const;
  void RemoveCtx(CVxMidiDeviceCtx* in_pCtx);
  void NextFrame(VxUInt32 in_uBufferLength);
  void SetEventSampleTick(VxUInt64 in_uTick) { m_uEventSampleTick = in_uTick; }
  VxUInt64 GetEventSampleTick() const { return m_uEventSampleTick; }

  // ---- Introspection (tests and diagnostics) ----
  VxUInt32 NumContexts() const;
  // Events queued for the target (every playing ID and game object); paused contexts included.
  VxUInt32 NumQueuedEvents(VxUniqueID in_targetID) const;
  bool IsPaused(VxUniqueID in_targetID, VxPlayingID in_playingID) const;

 private:
  CVxMidiDeviceMgr() {}
  template <class TFunc>
  void ForMatching(VxUniqueID in_targetID, VxGameObjectID in_gameObj, VxPlayingID in_playingID, TFunc in_func);
  CVxMidiDeviceCtx* FirstCtx() const { return static_cast<CVxMidiDeviceCtx*>(m_listMidiCtx.First()); }
  static CVxMidiDeviceCtx* NextCtx(CVxMidiDeviceCtx* in_p) { return static_cast<CVxMidiDeviceCtx*>(in_p->pNextItem); }

  static CVxMidiDeviceMgr* s_pInstance;
  VxUInt64 m_uEventSampleTick = 0;
  VxUInt64 m_uOneHour = 0;  // samples; computed at the first absolute post
};
