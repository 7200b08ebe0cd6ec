// What a voice below the volume threshold does: 0 continue to play, 1 stopped, 2 becomes
// virtual, 3 stopped when it ends on its own and virtual when it loops for ever.
#pragma once

#include "base/VxTypes.h"

enum VxBelowThresholdBehavior : VxUInt32 {
  VxBelowThresholdBehavior_ContinueToPlay = 0,
  VxBelowThresholdBehavior_KillVoice = 1,
  VxBelowThresholdBehavior_SetAsVirtualVoice = 2,
  VxBelowThresholdBehavior_KillIfOneShotElseVirtual = 3
};
