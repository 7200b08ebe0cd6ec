// VxPBIParams: a play request handed to a node's Play: how it plays, who asked (the instigating
// node), on which game object, with the post's user parameters, the fade-in, the sample offset in
// the frame and the continuation it belongs to (none for a plain play). Plain record; copying the
// user parameters takes a reference on the post's external sources.
#pragma once

#include "gamesync/VxGameSyncMgr.h"
#include "playback/VxUserParams.h"

class CVxParameterNodeBase;
class CVxRegisteredObj;
class CVxContinuationList;

enum VxPlaybackType : VxUInt32 { VxPlaybackType_Normal = 0 };

struct VxPBIParams {
  VxPBIParams()
      : ePlaybackType(VxPlaybackType_Normal), pInstigator(nullptr), pGameObj(nullptr), userParams(), transParams(),
        uFrameOffset(0), pContinuousParams(nullptr) {}
  VxUInt32 ePlaybackType;
  CVxParameterNodeBase* pInstigator;  // borrowed
  CVxRegisteredObj* pGameObj;         // borrowed; null for global scope
  UserParams userParams;
  TransParams transParams;
  VxUInt32 uFrameOffset;
  CVxContinuationList* pContinuousParams;  // borrowed; null without continuation
};
