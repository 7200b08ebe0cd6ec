#include "voice/VxVPLSrcCbxNode.h"

#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPBI.h"

CVxVPLSrcCbxNode::~CVxVPLSrcCbxNode() { Term(); }

VXRESULT CVxVPLSrcCbxNode::AddSrc(CVxPBI* in_pCtx, bool in_bActive) {
  CVxPBI*& rSlot = m_apSrc[in_bActive ? 0 : 1];
  rSlot = in_pCtx;
  in_pCtx->SetCbx(this);
  if (in_bActive) m_pCtx = in_pCtx;
  return FetchStreamedData(in_pCtx);
}

VXRESULT CVxVPLSrcCbxNode::FetchStreamedData(CVxPBI* in_pCtx) {
  // The start lies beyond this frame: the voice waits, its offset counting down.
  const VxInt32 iFrames = (VxInt32)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  return in_pCtx->GetFrameOffset() >= iFrames ? VX_FormatNotReady : VX_Success;
}

VxPlayingID CVxVPLSrcCbxNode::GetPlayingID() const { return m_apSrc[0] ? m_apSrc[0]->GetPlayingID() : 0; }

void CVxVPLSrcCbxNode::IllegalTransition() {
  m_eState = State_Stopped;
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_CannotPlaySource_InconsistentState, VX::Monitor::ErrorLevel_Error,
                              GetPlayingID());
}

void CVxVPLSrcCbxNode::Start() {
  if (m_eState == State_Initial)
    m_eState = State_Playing;
  else if (m_eState != State_Stopped)
    IllegalTransition();
}

void CVxVPLSrcCbxNode::Pause() {
  if (m_eState == State_Playing)
    m_eState = State_Paused;
  else if (m_eState != State_Paused)
    IllegalTransition();
}

void CVxVPLSrcCbxNode::Resume() {
  if (m_eState == State_Paused)
    m_eState = State_Playing;
  else if (m_eState != State_Playing)
    IllegalTransition();
}

void CVxVPLSrcCbxNode::StopLooping(CVxPBI*) { ++m_uStopLooping; }

void CVxVPLSrcCbxNode::SeekSource() { ++m_uSeeks; }

void CVxVPLSrcCbxNode::Term() {
  for (CVxPBI*& rSrc : m_apSrc) {
    if (!rSrc) continue;
    CVxPBI* pCtx = rSrc;
    rSrc = nullptr;
    if (pCtx->GetCbx() == this) pCtx->Destroy(0);
  }
  m_pCtx = nullptr;
}
