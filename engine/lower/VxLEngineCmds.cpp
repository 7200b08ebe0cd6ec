/*
 * Queues actions on playing instances and applies them to their voices in a later pass.
 * EnqueueAction stamps each command with the current sequence number, and neighbours that share a
 * number form one group. ProcessAllCommands first gives new plays their voices, then connects each
 * group's sources and applies its commands. A separate linked list holds voices still waiting for
 * a connection: their frame offsets are consumed meanwhile, and stopped ones are destroyed along
 * with their commands.
 */
#include "lower/VxLEngineCmds.h"

#include "monitor/VxMonitor.h"
#include "lower/VxLEngine.h"
#include "base/VxIntrusiveList.h"
#include "playback/VxPBI.h"
#include "soundengine/VxAudioLibTimer.h"
#include "voice/VxVPLSrcCbxNode.h"

CVxLEngineCmds::CmdList CVxLEngineCmds::m_listCmd;
// Head and tail of the waiting list, both null when it is empty. The links live in the nodes
// themselves, so a node must be unlinked before it is destroyed.
CVxVPLSrcCbxNode* CVxLEngineCmds::m_pFirstNotConnected = nullptr;
CVxVPLSrcCbxNode* CVxLEngineCmds::m_pLastNotConnected = nullptr;
VxUInt32 CVxLEngineCmds::m_ulPlayEventID = 0;
// Set when a play is queued and cleared after a full pass over the list, so passes without new
// plays skip the voice creation walk.
bool CVxLEngineCmds::m_bProcessPlayCmdsNeeded = false;

VXRESULT CVxLEngineCmds::Init() {
  m_ulPlayEventID = 0;
  m_bProcessPlayCmdsNeeded = false;
  m_listCmd.Term();
  return m_listCmd.Reserve(kPreallocatedCmds) == VX_Success ? VX_Success : VX_InsufficientMemory;
}

void CVxLEngineCmds::Term() {
  m_pFirstNotConnected = m_pLastNotConnected = nullptr;
  m_listCmd.Term();
  m_bProcessPlayCmdsNeeded = false;
}

// The command keeps a plain pointer to the instance, so its commands must be removed before the
// instance goes away. If no list item can be had, an error is posted and nothing is queued.
VXRESULT CVxLEngineCmds::EnqueueAction(VxLECmd::Type in_eType, CVxPBI* in_pCtx) {
  VxLECmd* pCmd = m_listCmd.AddLast();
  if (!pCmd) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_LowerEngineCommandListFull, VX::Monitor::ErrorLevel_Error);
    return VX_Fail;
  }
  pCmd->m_pCtx = in_pCtx;
  pCmd->m_ulSequenceNumber = m_ulPlayEventID;
  pCmd->m_eType = in_eType;
  pCmd->m_bSourceConnected = false;
  if (pCmd->IsPlay()) m_bProcessPlayCmdsNeeded = true;
  return VX_Success;
}

void CVxLEngineCmds::RemoveCommandsOf(CVxPBI* in_pCtx) {
  CmdList::IteratorEx it = m_listCmd.BeginEx();
  while (it != m_listCmd.End()) {
    if ((*it).m_pCtx == in_pCtx)
      it = m_listCmd.Erase(it);
    else
      ++it;
  }
}

void CVxLEngineCmds::DequeuePBI(CVxPBI* in_pCtx) { RemoveCommandsOf(in_pCtx); }

void CVxLEngineCmds::ProcessPlayCommands() {
  VX::Instrument::Scope scope(0, "CVxLEngineCmds::ProcessPlayCommands");
  CmdList::IteratorEx it = m_listCmd.BeginEx();
  while (it != m_listCmd.End()) {
    VxLECmd& cmd = *it;
    // The instances were made in the drain, thousands of voices ago, and a voice start reads its
    // instance all over: the next play's instance is asked for while this one starts its voice.
    if (it.pItem->pNextListItem && it.pItem->pNextListItem->Item.IsPlay() && it.pItem->pNextListItem->Item.m_pCtx)
      VX::PrefetchBlock(it.pItem->pNextListItem->Item.m_pCtx, sizeof(CVxPBI));
    if (!cmd.IsPlay() || cmd.m_pCtx->GetCbx() || cmd.m_bSourceConnected) {
      ++it;
      continue;
    }
    CVxPBI* pCtx = cmd.m_pCtx;
    if (pCtx->WasStopped()) {
      // The command goes first, so this entry never points to a destroyed instance.
      it = m_listCmd.Erase(it);
      pCtx->Destroy(CVxPBI::DestroyReason_Stopped);
      continue;
    }
    // On success the play stays queued: it still has to be connected and started by
    // ProcessPendingCommands.
    if (CVxLEngine::AddSound(cmd) != VX_Success)
      it = m_listCmd.Erase(it);
    else
      ++it;
  }
  m_bProcessPlayCmdsNeeded = false;
}

void CVxLEngineCmds::ApplyCommand(const VxLECmd& in_cmd, CVxVPLSrcCbxNode* in_pCbx) {
  switch (in_cmd.m_eType) {
    case VxLECmd::Type_Play:
      in_pCbx->Start();
      break;
    case VxLECmd::Type_PlayPaused:
      in_pCbx->Start();
      in_pCbx->Pause();
      break;
    case VxLECmd::Type_Pause:
      in_pCbx->Pause();
      break;
    case VxLECmd::Type_Resume:
      in_pCbx->Resume();
      break;
    case VxLECmd::Type_StopLooping:
      in_pCbx->StopLooping(in_cmd.m_pCtx);
      break;
    case VxLECmd::Type_Seek:
      in_pCbx->SeekSource();
      break;
    default:
      VX_ASSERT(!"Unsupported action type");
      break;
  }
}

// Groups are runs of equal numbers. With 7, 7, 8 queued and the second play not ready, both 7s
// stay for a later pass while 8 is still handled in this one.
void CVxLEngineCmds::ProcessPendingCommands() {
  VX::Instrument::Scope scope(0, "CVxLEngineCmds::ProcessPendingCommands");
restart:
  CmdList::IteratorEx it = m_listCmd.BeginEx();
  while (it != m_listCmd.End()) {
    const VxUInt32 uSeq = (*it).m_ulSequenceNumber;
    // Connect the group's play commands together: one that must wait holds the whole group.
    bool bBlocked = false;
    for (CmdList::IteratorEx g = it; g != m_listCmd.End() && (*g).m_ulSequenceNumber == uSeq; ++g) {
      VxLECmd& cmd = *g;
      if (!cmd.IsPlay() || cmd.m_bSourceConnected || cmd.m_pCtx->WasStopped()) continue;
      CVxVPLSrcCbxNode* pCbx = cmd.m_pCtx->GetCbx();
      VX_ASSERT(pCbx);
      const VXRESULT eRes = pCbx ? CVxLEngine::VPLTryConnectSource(cmd.m_pCtx, pCbx) : VX_Fail;
      if (eRes == VX_Fail) {
        m_listCmd.Erase(g);
        // The erased item may be the one the outer iterator stands on, so the walk begins again.
        // Plays already connected carry their flag and are not connected twice.
        goto restart;
      }
      if (eRes == VX_FormatNotReady)
        bBlocked = true;
      else
        cmd.m_bSourceConnected = true;
    }
    if (bBlocked) {
      while (it != m_listCmd.End() && (*it).m_ulSequenceNumber == uSeq) ++it;
      continue;
    }
    while (it != m_listCmd.End() && (*it).m_ulSequenceNumber == uSeq) {
      VxLECmd& cmd = *it;
      CVxVPLSrcCbxNode* pCbx = nullptr;
      if (cmd.m_bSourceConnected) {
        pCbx = cmd.m_pCtx->GetCbx();
      } else if (!cmd.IsPlay()) {
        // Null drops the command. Otherwise it is applied only if its connected flag is set by the
        // time this call returns.
        pCbx = CVxLEngine::ResolveCommandVPL(cmd);
        if (!pCbx) {
          it = m_listCmd.Erase(it);
          continue;
        }
      }
      if (!cmd.m_bSourceConnected || !pCbx) {
        ++it;  // retried next pass
        continue;
      }
      // Erasing ends the life of the list item behind the reference, so the command is copied
      // before it is applied.
      const VxLECmd applied = cmd;
      it = m_listCmd.Erase(it);
      ApplyCommand(applied, pCbx);
    }
  }
}

// Plays come first because the pending pass expects each play it connects to have a voice already.
void CVxLEngineCmds::ProcessAllCommands() {
  if (m_bProcessPlayCmdsNeeded) ProcessPlayCommands();
  ProcessPendingCommands();
}

namespace {
typedef VxIntrusiveList<CVxVPLSrcCbxNode, &CVxVPLSrcCbxNode::pNextItem, &CVxVPLSrcCbxNode::pPrevItem> WaitingList;
}  // namespace

void CVxLEngineCmds::AddDisconnectedSource(CVxVPLSrcCbxNode* in_pCbx) {
  WaitingList::Append(in_pCbx, m_pFirstNotConnected, m_pLastNotConnected);
}

void CVxLEngineCmds::RemoveDisconnectedSource(CVxVPLSrcCbxNode* in_pCbx) {
  if (!WaitingList::IsListed(in_pCbx, m_pFirstNotConnected)) {
    VX_ASSERT(!"The voice is not waiting");
    return;
  }
  WaitingList::Unlink(in_pCbx, m_pFirstNotConnected, m_pLastNotConnected);
}

void CVxLEngineCmds::ProcessDisconnectedSources(VxUInt32 in_uFrames) {
  CVxVPLSrcCbxNode* p = m_pFirstNotConnected;
  while (p) {
    // The next link is read now because this voice may be unlinked and destroyed below.
    CVxVPLSrcCbxNode* pNext = p->pNextItem;
    CVxPBI* pCtx = p->GetCurrentPBI();
    if (!pCtx || pCtx->WasStopped()) {
      if (pCtx) RemoveCommandsOf(pCtx);
      RemoveDisconnectedSource(p);
      CVxLEngine::VPLDestroySource(p, false);
    } else if (!pCtx->WasPaused()) {
      // A waiting voice still uses up its offset as time passes, scaled for the instance; a paused
      // one keeps it unchanged.
      pCtx->ConsumeFrameOffset(pCtx->ScaleFrameSize(in_uFrames));
    }
    p = pNext;
  }
}

void CVxLEngineCmds::DestroyDisconnectedSources() {
  // Each turn unlinks the head, so the loop ends when the list is empty.
  while (CVxVPLSrcCbxNode* p = m_pFirstNotConnected) {
    RemoveDisconnectedSource(p);
    CVxLEngine::VPLDestroySource(p, false);
  }
}
