// CVxMidiDeviceMgr: the MIDI device contexts of nodes played by MIDI posts. A singleton reached
// through Get; created by the sound engine's Init and destroyed by its Term.
#pragma once

#include "base/VxTypes.h"

class CVxMidiDeviceMgr {
 public:
  static CVxMidiDeviceMgr* Get() { return s_pInstance; }
  // Allocates (memory category 16); null on failure.
  static CVxMidiDeviceMgr* Create();
  static void Destroy();
  // Applies stop (0), pause (1), resume (2) or release to the matching device contexts.
  void ExecuteAction(VxUInt32 /*in_eKind*/, VxUniqueID /*in_nodeID*/, VxGameObjectID /*in_gameObj*/,
                     VxPlayingID /*in_playingID*/) {}

 private:
  static CVxMidiDeviceMgr* s_pInstance;
};
