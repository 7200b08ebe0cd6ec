// Test access to a behavioural context's custom-metadata subscriptions: entries whose context IDs
// the test chooses, with no plug-in behind them (plug-in ID 0, no parameters). The context owns
// them and deletes them with its other subscriptions.
#pragma once

#include "bus/VxPluginRTPCSub.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxBehavioralCtx.h"

namespace vxtest {

struct ContextMetadata : CVxBehavioralCtx {
  // Appends one subscription with that context ID; false when it cannot be had.
  static bool Add(CVxBehavioralCtx& io_ctx, VxUInt32 in_contextID) {
    PluginRTPCSub* p = VxNew(VxMemID_Object, PluginRTPCSub());
    if (!p) return false;
    p->UpdateContextID(in_contextID, 0);
    if (!(io_ctx.*(&ContextMetadata::m_customMetadata)).AddLast(p)) {
      VxDelete(VxMemID_Object, p);
      return false;
    }
    return true;
  }
};

}  // namespace vxtest
