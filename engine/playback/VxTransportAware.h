// CVxTransportAware: what the playing-ID manager knows of a voice or a music context attached to
// a playing ID: it can be stopped, or told to continue a continuous sequence at a given item,
// and it keeps the callback flags registered for its playing ID (written when it attaches).
#pragma once

#include "base/VxTypes.h"

class CVxContinueListItem;

// Why an instance is stopped from outside its own fades.
enum VxPBIStopMode : VxUInt32 {
  VxPBIStopMode_Normal = 0,
  VxPBIStopMode_StopAndContinueSequence = 1,  // this instance hands over to a continuation: only flagged stopped
  VxPBIStopMode_StopAndContinue = 2  // stopped by a stop-and-continue of its playing ID
};

class CVxTransportAware {
 public:
  virtual ~CVxTransportAware() {}
  // Stops the object (audio thread). What it frees or locks is the subclass's.
  virtual void _Stop(VxPBIStopMode in_eMode, bool in_bHasNotStarted) = 0;
  // Makes a continuous sequence go on with the item (audio thread).
  virtual void _StopAndContinue(VxUniqueID in_itemToPlay, VxUInt16 in_uPlaylistPosition,
                                CVxContinueListItem* in_pItem) = 0;

  // The callback flags registered for the playing ID (0x4 markers, 0x100000 play position,
  // 0x400000 stream buffering ...).
  VxUInt32 GetRegisteredNotif() const { return m_uRegisteredNotif; }
  void SetRegisteredNotif(VxUInt32 in_uFlags) { m_uRegisteredNotif = in_uFlags; }

 protected:
  VxUInt32 m_uRegisteredNotif = 0;
};
