#include "playback/VxDynamicSequence.h"

#include "memory/VxMemoryMgr.h"
#include "soundengine/VxQueuedMsg.h"

CVxDynamicSequence* CVxDynamicSequence::Create(VxUniqueID in_playingID) {
  return VxNew(VxMemID_Object, CVxDynamicSequence(in_playingID));
}

void CVxDynamicSequence::DestroyIndexable() {
  this->~CVxDynamicSequence();
  VxFree(VxMemID_Object, this);
}

void CVxDynamicSequence::Play(VxInt32 in_iTransitionMs, VxUInt32 in_eFadeCurve) {
  Transition(in_iTransitionMs, in_eFadeCurve);
  if (m_eState == State_Stopped) {
    m_eState = State_Playing;
    m_bBreak = false;
  }
}

void CVxDynamicSequence::Pause(VxInt32 in_iTransitionMs, VxUInt32 in_eFadeCurve) {
  Transition(in_iTransitionMs, in_eFadeCurve);
  if (m_eState == State_Stopped) return;
  ++m_uPauseCount;
  m_eState = State_Paused;
}

void CVxDynamicSequence::Resume(VxInt32 in_iTransitionMs, VxUInt32 in_eFadeCurve) {
  Transition(in_iTransitionMs, in_eFadeCurve);
  if (m_eState != State_Paused) return;
  if (m_uPauseCount) --m_uPauseCount;
  if (m_uPauseCount == 0) m_eState = State_Playing;
}

void CVxDynamicSequence::Stop(VxInt32 in_iTransitionMs, VxUInt32 in_eFadeCurve) {
  Transition(in_iTransitionMs, in_eFadeCurve);
  m_eState = State_Stopped;
  m_uPauseCount = 0;
  m_bBreak = false;
}

void CVxDynamicSequence::Break() {
  if (m_eState != State_Stopped) m_bBreak = true;
}

void CVxDynamicSequence::AllExec(VxUInt32 in_eCommand, CVxRegisteredObj* in_pGameObj) {
  if (in_pGameObj && in_pGameObj != m_pGameObj) return;
  switch (in_eCommand) {
    case 0:
      Stop(0, 4);
      break;
    case 1:
      Pause(0, 4);
      break;
    case 2:
      Resume(0, 4);
      break;
    default:
      break;
  }
}

void CVxDynamicSequence::ResumeWaiting() {
  if (m_eState == State_Waiting) m_eState = State_Playing;
}

void CVxDynamicSequence::Seek(const VxQueuedMsg_DynamicSequenceSeek& in_seek) {
  m_bSeekSet = true;
  m_bSeekPercent = in_seek.bIsSeekRelativeToDuration != 0;
  m_bSeekSnap = in_seek.bSnapToMarker != 0;
  if (m_bSeekPercent)
    m_fSeekPercent = in_seek.position.fPercent;
  else
    m_iSeekMs = in_seek.position.iPosition;
}
