// What the bus tree asks of the lower engine: graph re-evaluations after routing or
// configuration changes, property changes for the mix-bus contexts of a bus, and the busses whose
// mix-bus nodes must call the game's volume and metering callbacks.
#include "bus/VxBus.h"
#include "bus/VxMixBusCtx.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"

VxUInt32 CVxLEngine::s_uBusParamNotifs = 0;
VxUInt32 CVxLEngine::s_uBusVolumeResets = 0;
VxUInt32 CVxLEngine::s_uBusFxUpdates = 0;
VxArray<CVxLEngine::BusCallbackFlags, const CVxLEngine::BusCallbackFlags&> CVxLEngine::s_busCallbackFlags;

namespace {
template <class F>
void ForEachCtxOfBus(VxUniqueID in_busID, F in_f) {
  const CVxLEngine::VPLArray& vpls = CVxLEngine::VPLs();
  for (VxUInt32 i = 0; i < vpls.Length(); ++i) {
    CVxMixBusCtx* pCtx = vpls[i]->GetMixBusCtx();
    if (pCtx && vpls[i]->GetBusContext().ID() == in_busID) in_f(pCtx);
  }
}
// Every entry of the bus (only the one on that game object when one is given).
template <class F>
void ForEachEntryOfBus(VxUniqueID in_busID, CVxRegisteredObj* in_pObj, F in_f) {
  const CVxLEngine::VPLArray& vpls = CVxLEngine::VPLs();
  for (VxUInt32 i = 0; i < vpls.Length(); ++i) {
    const VX::CVxBusCtx& ctx = vpls[i]->GetBusContext();
    if (ctx.HasBus() && ctx.ID() == in_busID && (!in_pObj || ctx.GameObject() == in_pObj)) in_f(vpls[i]);
  }
}
}  // namespace

void CVxLEngine::UpdateChannelConfig(VxUniqueID) { ReevaluateGraph(true); }

void CVxLEngine::MixBusParamNotification(VxUniqueID in_busID, const NotifParams& in_params) {
  ++s_uBusParamNotifs;
  ForEachCtxOfBus(in_busID, [&](CVxMixBusCtx* p) { p->NotifyParamChanged(false, in_params.eType); });
}

// A bus's positioning lives in the behavioural contexts of its instances: the change is applied
// there (pans by their delta, the rest by value) and the mixer reads it at its next pass.
void CVxLEngine::PositioningChangeNotification(VxUniqueID in_busID, VxReal32 in_fValue, VxUInt32 in_ePropID) {
  ++s_uBusParamNotifs;
  ForEachCtxOfBus(in_busID, [=](CVxMixBusCtx* p) { p->PositioningChangeNotification(in_fValue, in_ePropID); });
}

void CVxLEngine::ResetBusVolume(VxUniqueID in_busID) {
  ++s_uBusVolumeResets;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
}

void CVxLEngine::UpdateMixBusFX(VxUniqueID in_busID, VxUInt32 in_uSlot, CVxRegisteredObj* in_pObj) {
  ++s_uBusFxUpdates;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
  // The effect of a slot changed: every node of the bus brings its chain in line at once.
  ForEachEntryOfBus(in_busID, in_pObj, [in_uSlot](VxVPL* p) { p->SetInsertFx(in_uSlot); });
}

void CVxLEngine::BypassAllBusFx(VxUniqueID in_busID, bool in_bBypass, CVxRegisteredObj* in_pObj) {
  ++s_uBusFxUpdates;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
  ForEachEntryOfBus(in_busID, in_pObj, [in_bBypass](VxVPL* p) { p->SetInsertFxBypassAll(in_bBypass); });
}

void CVxLEngine::BypassBusFx(VxUniqueID in_busID, VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pObj) {
  ++s_uBusFxUpdates;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
  ForEachEntryOfBus(in_busID, in_pObj, [in_uSlot, in_bBypass](VxVPL* p) { p->SetInsertFxBypass(in_uSlot, in_bBypass); });
}

void CVxLEngine::BypassBusFx(VxUniqueID in_busID, CVxRegisteredObj* in_pObj) {
  ++s_uBusFxUpdates;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
  ForEachEntryOfBus(in_busID, in_pObj, [](VxVPL* p) { p->RefreshInsertFxBypass(); });
}

// Each instance leaves its paths, drops its positioning and refreshes it (which also starts the
// bus's modulators again for that instance).
void CVxLEngine::InvalidatePositioning(VxUniqueID in_busID) {
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidatePositioning(); });
}

void CVxLEngine::EnableVolumeCallback(VxUniqueID in_busID, bool in_bEnable) {
  for (VxUInt32 i = 0; i < s_busCallbackFlags.Length(); ++i) {
    if (s_busCallbackFlags[i].busID == in_busID) {
      s_busCallbackFlags[i].bVolume = in_bEnable;
      if (!in_bEnable && !s_busCallbackFlags[i].eMetering) s_busCallbackFlags.EraseSwap(i);
      if (s_busCallbackFlags.Length() == 0) s_busCallbackFlags.Term();
      return;
    }
  }
  if (in_bEnable) s_busCallbackFlags.AddLast(BusCallbackFlags{in_busID, true, 0});
}

void CVxLEngine::EnableMeteringCallback(VxUniqueID in_busID, VxUInt32 in_eFlags) {
  for (VxUInt32 i = 0; i < s_busCallbackFlags.Length(); ++i) {
    if (s_busCallbackFlags[i].busID == in_busID) {
      s_busCallbackFlags[i].eMetering = in_eFlags;
      if (!in_eFlags && !s_busCallbackFlags[i].bVolume) s_busCallbackFlags.EraseSwap(i);
      if (s_busCallbackFlags.Length() == 0) s_busCallbackFlags.Term();
      return;
    }
  }
  if (in_eFlags) s_busCallbackFlags.AddLast(BusCallbackFlags{in_busID, false, in_eFlags});
}

bool CVxLEngine::IsVolumeCallbackEnabled(VxUniqueID in_busID) {
  for (VxUInt32 i = 0; i < s_busCallbackFlags.Length(); ++i)
    if (s_busCallbackFlags[i].busID == in_busID) return s_busCallbackFlags[i].bVolume;
  return false;
}

VxUInt32 CVxLEngine::MeteringCallbackFlags(VxUniqueID in_busID) {
  for (VxUInt32 i = 0; i < s_busCallbackFlags.Length(); ++i)
    if (s_busCallbackFlags[i].busID == in_busID) return s_busCallbackFlags[i].eMetering;
  return 0;
}

namespace {
// Every entry's mix-bus context, in entry order.
template <class F>
void ForEachMixCtx(F in_f) {
  const CVxLEngine::VPLArray& vpls = CVxLEngine::VPLs();
  for (VxUInt32 i = 0; i < vpls.Length(); ++i)
    if (CVxMixBusCtx* pCtx = vpls[i]->GetMixBusCtx()) in_f(pCtx);
}
}  // namespace

void CVxLEngine::ForEachBusCtx(void* in_pCookie, BusCtxFunc in_fn) {
  ForEachMixCtx([&](CVxMixBusCtx* p) { in_fn(in_pCookie, p); });
}

void CVxLEngine::ForAllMixContext(MixCtxFunc in_fn, void* in_pData) {
  ForEachMixCtx([&](CVxMixBusCtx* p) { in_fn(p, in_pData); });
}

// ---- Media and bank slots going away or changing under bus effects ----

void CVxLEngine::DropMixBussesUsingThisSlot(const CVxUsageSlot* in_pSlot) {
  const VPLArray& vpls = VPLs();
  for (VxUInt32 i = 0; i < vpls.Length(); ++i)
    if (vpls[i]->NotifySlotUnloading(in_pSlot)) vpls[i]->DropFx();
}

void CVxLEngine::DropMixBussesUsingThisMedia(const VxUInt8* in_pMedia) {
  const VPLArray& vpls = VPLs();
  for (VxUInt32 i = 0; i < vpls.Length(); ++i)
    if (vpls[i]->NotifyMediaUnloading(in_pMedia, true)) vpls[i]->DropFx();
}

void CVxLEngine::ResetMixBussesUsingThisMedia(const VxUInt8* in_pMedia) {
  const VPLArray& vpls = VPLs();
  for (VxUInt32 i = 0; i < vpls.Length(); ++i)
    if (vpls[i]->NotifyMediaUnloading(in_pMedia, false)) vpls[i]->SetAllInsertFx();
}

// ---- Audio-device share sets reaching their running devices ----

void CVxLEngine::UpdateDeviceFX(VxUInt32 in_uPluginID, VxUInt32 in_uShareSetID, VxUInt32 in_uSlot) {
  CVxOutputMgr::ForEachDeviceMatching(in_uPluginID, in_uShareSetID, [in_uSlot](VxDevice& d) { d.UpdateEffect(in_uSlot); });
}

void CVxLEngine::UpdateDeviceBypassAll(VxUInt32 in_uPluginID, VxUInt32 in_uShareSetID, bool in_bBypass) {
  CVxOutputMgr::ForEachDeviceMatching(in_uPluginID, in_uShareSetID, [in_bBypass](VxDevice& d) { d.UpdateBypassAll(in_bBypass); });
}

void CVxLEngine::UpdateDeviceBypassFX(VxUInt32 in_uPluginID, VxUInt32 in_uShareSetID, VxUInt32 in_uSlot, bool in_bBypass) {
  CVxOutputMgr::ForEachDeviceMatching(in_uPluginID, in_uShareSetID,
                                      [in_uSlot, in_bBypass](VxDevice& d) { d.UpdateBypassEffect(in_uSlot, in_bBypass); });
}
