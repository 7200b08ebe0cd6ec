// CVxLEngineCmds: commands that playback instances queue for the lower engine (play, pause,
// resume, stop looping, seek), applied once per pass by sync group, and the voices that were
// created but cannot play yet. Static state only; audio thread under the global lock.
#pragma once

#include "base/VxList2.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

class CVxPBI;
class CVxVPLSrcCbxNode;

// One queued command: the instance, the sync number of its group, its type and whether its voice
// has been connected (play) or found running (the others).
struct VxLECmd {
  enum Type : VxUInt8 {
    Type_Play = 0,
    Type_PlayPaused = 1,  // start, then pause at once
    Type_Pause = 2,
    Type_Resume = 3,
    Type_StopLooping = 4,
    Type_Seek = 5,
  };
  CVxPBI* m_pCtx = nullptr;  // borrowed
  VxUInt32 m_ulSequenceNumber = 0;
  VxUInt8 m_eType = Type_Play;
  bool m_bSourceConnected = false;
  bool IsPlay() const { return m_eType == Type_Play || m_eType == Type_PlayPaused; }
};

class CVxLEngineCmds {
 public:
  // Commands beyond the pre-allocated block keep their nodes once made: a frame that starts
  // thousands of voices queues as many commands, and the next such frame reuses them.
  typedef CVxList2<VxLECmd, const VxLECmd&, VxListAlloc_KeepExtraNodes, VxMemID_Processing> CmdList;
  static constexpr VxUInt32 kPreallocatedCmds = 512;

  // Sync counter 0 and the pre-allocated command block: VX_InsufficientMemory without it.
  static VXRESULT Init();
  // Forgets the waiting voices (not destroyed) and frees every command item and the block.
  static void Term();

  // Appends a command at the current sync number. No item: error 53, VX_Fail, nothing queued.
  // Allocates one item once the block is used up.
  static VXRESULT EnqueueAction(VxLECmd::Type in_eType, CVxPBI* in_pCtx);
  // Closes the current group: later commands start apart from earlier ones.
  static void IncrementSyncCount() { ++m_ulPlayEventID; }
  static VxUInt32 GetSyncCount() { return m_ulPlayEventID; }
  static bool ProcessPlayCmdsNeeded() { return m_bProcessPlayCmdsNeeded; }
  // Removes every queued command of the instance.
  static void DequeuePBI(CVxPBI* in_pCtx);

  // Play commands whose instance has no voice yet create and connect it (or destroy a stopped
  // instance with reason 1).
  static void ProcessPlayCommands();
  // Connects each group's play commands together, then applies every command whose voice runs.
  static void ProcessPendingCommands();
  // ProcessPlayCommands when play commands wait, then ProcessPendingCommands.
  static void ProcessAllCommands();

  // Voices waiting for their media or for a start beyond the current frame.
  static void AddDisconnectedSource(CVxVPLSrcCbxNode* in_pCbx);
  static void RemoveDisconnectedSource(CVxVPLSrcCbxNode* in_pCbx);
  // Destroys the waiting voices of stopped instances; the others count their start offset down by
  // one scaled frame unless paused.
  static void ProcessDisconnectedSources(VxUInt32 in_uFrames);
  static void DestroyDisconnectedSources();
  static CVxVPLSrcCbxNode* FirstDisconnectedSource() { return m_pFirstNotConnected; }

  static const CmdList& Commands() { return m_listCmd; }

 private:
  static void ApplyCommand(const VxLECmd& in_cmd, CVxVPLSrcCbxNode* in_pCbx);
  static void RemoveCommandsOf(CVxPBI* in_pCtx);

  static CmdList m_listCmd;
  static CVxVPLSrcCbxNode* m_pFirstNotConnected;
  static CVxVPLSrcCbxNode* m_pLastNotConnected;
  static VxUInt32 m_ulPlayEventID;
  static bool m_bProcessPlayCmdsNeeded;
};
