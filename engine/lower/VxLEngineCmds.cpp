#include "lower/VxLEngineCmds.h"

#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"

CVxLEngineCmds::CmdList CVxLEngineCmds::m_listCmd;
CVxVPLSrcCbxNode* CVxLEngineCmds::m_pFirstNotConnected = nullptr;
CVxVPLSrcCbxNode* CVxLEngineCmds::m_pLastNotConnected = nullptr;
VxUInt32 CVxLEngineCmds::m_ulPlayEventID = 0;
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
  CmdList::IteratorEx it = m_listCmd.BeginEx();
  while (it != m_listCmd.End()) {
    VxLECmd& cmd = *it;
    if (cmd.IsPlay() && !cmd.m_pCtx->GetCbx() && cmd.m_pCtx->WasStopped()) {
      CVxPBI* pCtx = cmd.m_pCtx;
      it = m_listCmd.Erase(it);
      pCtx->Destroy(CVxPBI::DestroyReason_Stopped);
      continue;
    }
    ++it;
  }
  m_bProcessPlayCmdsNeeded = false;
}

void CVxLEngineCmds::ProcessPendingCommands() {}

void CVxLEngineCmds::ProcessAllCommands() {
  if (m_bProcessPlayCmdsNeeded) ProcessPlayCommands();
  ProcessPendingCommands();
}

void CVxLEngineCmds::AddDisconnectedSource(CVxVPLSrcCbxNode*) {}
void CVxLEngineCmds::RemoveDisconnectedSource(CVxVPLSrcCbxNode*) {}
void CVxLEngineCmds::ProcessDisconnectedSources(VxUInt32) {}
void CVxLEngineCmds::DestroyDisconnectedSources() {}
void CVxLEngineCmds::ApplyCommand(const VxLECmd&, CVxVPLSrcCbxNode*) {}
