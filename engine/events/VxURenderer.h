// CVxURenderer: the upper renderer, which turns play requests into playback instances and hands
// them to the lower engine. Process-wide; touched under the global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "gamesync/VxGameSyncMgr.h"

class CVxRegisteredObj;

// A request to nodes: stop (0), pause (1), resume (2), break (3), seek (4), release (5).
struct ActionParams {
  ActionParams() : eType(0), pGameObj(nullptr), playingID(0), transParams(), bIsFromBus(false), bIsMasterCall(false),
                   bIsMasterResume(false), targetNodePtr(nullptr) {}
  VxUInt32 eType;
  CVxRegisteredObj* pGameObj;
  VxPlayingID playingID;
  TransParams transParams;
  bool bIsFromBus;
  bool bIsMasterCall;
  bool bIsMasterResume;
  void* targetNodePtr;
};

class CVxURenderer {
 public:
  // Initialises the lower engine and through it the main output. Allocates.
  static VXRESULT Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput);
  static void Term();
  // Applies the request to every active node and playback instance.
  static void ProcessCommandAnyNode(ActionParams& in_params);
  static void GarbageCollectActiveNodes() {}
  static void PerformContextNotif() {}
  static VxUInt32 GetCommandCount() { return s_uCommands; }

 private:
  static VxUInt32 s_uCommands;
};
