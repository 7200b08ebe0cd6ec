// The frame every public call of VX::SoundEngine shares: the initialisation check with its code
// 205, the refusals of a bad float (181) or parameter (195) naming the argument and the call, and
// the scoped writer of one fixed-size command-queue record. Any thread; no allocation.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"

namespace VX {
namespace SoundEngine {
namespace CallFrame {

// True when the engine runs; otherwise code 205 naming the call.
inline bool CheckInit(const char* in_pszFunc) {
  if (IsInitialized() && g_pAudioMgr) return true;
  Report::PostString(VX::Monitor::ErrorCode_SoundEngineNotInit, VX::Monitor::ErrorLevel_Error, in_pszFunc);
  return false;
}

inline VXRESULT RefuseFloat(const char* in_pszParam, const char* in_pszFunc, VxGameObjectID in_go = VX_INVALID_GAME_OBJECT) {
  Report::PostString2(VX::Monitor::ErrorCode_InvalidFloatInFunction, VX::Monitor::ErrorLevel_Error, in_pszParam, in_pszFunc,
                      VX::Monitor::MsgContext(0, in_go));
  return VX_InvalidFloatValue;
}

inline VXRESULT RefuseParam(const char* in_pszParam, const char* in_pszFunc, VxGameObjectID in_go = VX_INVALID_GAME_OBJECT) {
  Report::PostString2(VX::Monitor::ErrorCode_InvalidParameter, VX::Monitor::ErrorLevel_Error, in_pszParam, in_pszFunc,
                      VX::Monitor::MsgContext(0, in_go));
  return VX_InvalidParameter;
}

// A scoped writer of one fixed-size record: reserves at construction, publishes at destruction.
class AutoReserveMsg {
 public:
  AutoReserveMsg(VxUInt16 in_eType, VxUInt32 in_uSize) : m_eRes(VX_Success) {
    m_pItem = g_pAudioMgr->ReserveQueue(in_eType, in_uSize, &m_eRes);
  }
  ~AutoReserveMsg() {
    if (m_pItem) g_pAudioMgr->FinishQueueWrite();
  }
  AutoReserveMsg(const AutoReserveMsg&) = delete;
  AutoReserveMsg& operator=(const AutoReserveMsg&) = delete;
  VxQueuedMsg* operator->() { return m_pItem; }
  bool IsValid() const { return m_pItem != nullptr; }
  // The call's result when nothing could be reserved (code 64 or 63 was posted by the queue).
  VXRESULT Failure() const { return m_eRes != VX_Success ? m_eRes : VX_CommandTooLarge; }
  // The reader skips the record (a call that fails after its reservation).
  void Cancel() {
    if (m_pItem) m_pItem->type = QueuedMsgType_Invalid;
  }
  template <class T>
  T* Payload() {
    return m_pItem->Payload<T>();
  }

 private:
  VxQueuedMsg* m_pItem;
  VXRESULT m_eRes;
};

}  // namespace CallFrame
}  // namespace SoundEngine
}  // namespace VX
