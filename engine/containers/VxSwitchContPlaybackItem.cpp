/*
 * Keeps playback items in one block pool and hands each value change that reaches an item to the
 * container it belongs to.
 */
#include "containers/VxSwitchContPlaybackItem.h"

#include "base/VxDynaBlkPool.h"
#include "containers/VxSwitchCntr.h"

namespace {
// Shared by every switch container; the global lock serialises it.
VxDynaBlkPool<SwitchContPlaybackItem, 128> g_SwitchCntrChunkPool;
}  // namespace

SwitchContPlaybackItem* SwitchContPlaybackItem::New() { return g_SwitchCntrChunkPool.New(); }

void SwitchContPlaybackItem::Delete(SwitchContPlaybackItem* in_pItem) { g_SwitchCntrChunkPool.Delete(in_pItem); }

void SwitchContPlaybackItem::OnGameSyncValueChanged(VxGameSyncID /*in_id*/, const VxRTPCKey& /*in_key*/,
                                                    const VxGSValue& in_old, const VxGSValue& in_new) {
  // The target's ID and key go unused because the item carries its own key; the container needs
  // only both values as integers.
  pContainer->OnItemValueChanged(*this, in_old.toInt(), in_new.toInt());
}
