// VX::IVxStreamMgr and VX::IVxStdStream: the stream manager's public interfaces, through which
// engine code opens files and moves bytes. The stream manager sets the singleton when it is
// created and clears it when it is destroyed. Only the operations callers use so far are declared.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "stream/VxStreamTypes.h"

namespace VX {

// A standard stream: explicit reads and writes at a client position. Owned by the stream manager;
// the client ends it with Destroy.
class IVxStdStream {
 public:
  // Closes the stream and frees it.
  virtual void Destroy() = 0;
  virtual void SetStreamName(const char* in_pszStreamName) = 0;
  // Writes at the current position and advances it; blocks until done when in_bWait is true.
  virtual VXRESULT Write(void* in_pBuffer, VxUInt32 in_uReqSize, bool in_bWait, VxInt8 in_priority,
                         VxReal32 in_fDeadline, VxUInt32& out_uSize) = 0;
  virtual VXRESULT SetPosition(VxInt64 in_iMoveOffset, VxMoveMethod in_eMoveMethod) = 0;

 protected:
  virtual ~IVxStdStream() {}
};

class IVxStreamMgr {
 public:
  // The stream manager, or null before one is created.
  static IVxStreamMgr* Get() { return m_pStreamMgr; }

  // Terminates and frees the stream manager.
  virtual void Destroy() = 0;
  // Opens a standard stream; VX_Success with the stream set, another code with nothing opened.
  virtual VXRESULT CreateStd(const VxFileOpenData& in_fileOpen, IVxStdStream*& out_pStream, bool in_bSyncOpen) = 0;

 protected:
  virtual ~IVxStreamMgr() {}
  static inline IVxStreamMgr* m_pStreamMgr = nullptr;  // borrowed: the live implementation
};

}  // namespace VX
