// CVxMidiBaseCtx: what both MIDI producers share (the clips of music tracks and the device
// contexts fed by the game's posts): the node their notes play (the MIDI target), the game
// object, the posting's user parameters, and the insertion of due events into the frame list,
// ordered by sample offset. Reference counted: the creator's reference, one per frame event and
// one per note event or note state that came from the context. Audio thread, global lock.
#pragma once

#include "base/VxListBare.h"
#include "base/VxResult.h"
#include "gamesync/VxRTPCKey.h"
#include "music/VxMidiEvent.h"
#include "playback/VxUserParams.h"

class CVxRegisteredObj;
class CVxParameterNodeBase;
class CVxMidiBaseMgr;

typedef VxListBare<VxMidiFrameEvent> VxMidiFrameList;

class CVxMidiBaseCtx {
 public:
  CVxMidiBaseCtx(CVxRegisteredObj* in_pGameObj, const TransParams& in_trans, const UserParams& in_user,
                 VxUniqueID in_targetID);
  virtual ~CVxMidiBaseCtx();

  virtual VXRESULT Init() { return ResolveMidiTarget() ? VX_Success : VX_Fail; }
  virtual VxUniqueID GetTrackID() const { return 0; }
  virtual VxUniqueID GetPlayTargetID(VxUniqueID in_id) const = 0;
  virtual bool GetAbsoluteStop() const { return false; }
  virtual bool HasMoreEvents() const { return true; }
  virtual void GetMonitoringMuteSoloState(bool& /*out_bMute*/, bool& /*out_bSolo*/) const {}
  // Finds the target node, keeps its reference; true when one was found.
  virtual bool ResolveMidiTarget() = 0;
  virtual CVxMidiBaseMgr* GetMidiMgr() const = 0;

  VxInt32 AddRef() { return ++m_lRef; }
  // Deletes the context at 0.
  VxInt32 Release();
  VxInt32 RefCount() const { return m_lRef; }

  CVxRegisteredObj* GetGameObj() const { return m_pGameObj; }
  VxGameObjectID GetGameObjID() const;
  VxPlayingID GetPlayingID() const { return m_userParams.PlayingID(); }
  const UserParams& GetUserParams() const { return m_userParams; }
  CVxParameterNodeBase* MidiTargetNode() const { return m_pTargetNode; }
  VxUniqueID MidiTargetId() const { return m_uRootTargetId; }
  bool IsMidiTargetBus() const { return m_bTargetIsBus; }
  void SetMuted(bool in_b) { m_bMuted = in_b; }
  bool IsMuted() const { return m_bMuted; }

  // Inserts one frame event: ordered by offset; at one offset, non-weak before weak and a clip's
  // first event before the others; otherwise in arrival order. Nothing for a type that is never
  // delivered (below 0x80, 0xF0 to 0xFD, 0xFF), for a muted context, or when memory is short.
  // A producer that adds a run of events in time order passes the same hint (empty at first) to
  // each call of the run: the insertion then walks on from where the previous one stopped
  // instead of from the list's start, so that a frame of many producers is not quadratic. The
  // hint holds list items: it is valid while the list only grows.
  struct InsertHint {
    VxMidiFrameEvent* pLast = nullptr;         // the run's previous event
    VxMidiFrameEvent* pBeforeGroup = nullptr;  // the last item earlier than it; null: none known
  };
  void AddMidiEvent(VxMidiFrameList& io_list, const VxMidiEventEx& in_event, VxUInt32 in_uFrameOffset,
                    VxUInt32 in_uEventIndex, bool in_bWeak, bool in_bFirst, InsertHint* io_pHint = nullptr);
  // Ends every note of the context through its manager (nothing without a target or manager).
  void CleanupActions();

  CVxMidiBaseCtx* pNextItem = nullptr;  // the manager's context list

 protected:
  // Takes a reference on the node (and drops any it held).
  void SetTargetNode(CVxParameterNodeBase* in_pNode, bool in_bIsBus);

  CVxRegisteredObj* m_pGameObj;
  UserParams m_userParams;
  TransParams m_transParams;  // kept for the producers; not read here
  VxUniqueID m_uRootTargetId;
  CVxParameterNodeBase* m_pTargetNode = nullptr;
  bool m_bTargetIsBus = false;
  VxInt32 m_lRef = 1;
  bool m_bMuted = false;
};
