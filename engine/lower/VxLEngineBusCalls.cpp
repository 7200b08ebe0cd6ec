// What the bus tree asks of the lower engine: graph re-evaluations after routing or
// configuration changes, property changes for the mix-bus contexts of a bus, and the busses whose
// mix-bus nodes must call the game's volume and metering callbacks.
#include "bus/VxBus.h"
#include "bus/VxMixBusCtx.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"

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
}  // namespace

void CVxLEngine::UpdateChannelConfig(VxUniqueID) { ReevaluateGraph(true); }

void CVxLEngine::MixBusParamNotification(VxUniqueID in_busID, const NotifParams& in_params) {
  ++s_uBusParamNotifs;
  ForEachCtxOfBus(in_busID, [&](CVxMixBusCtx* p) { p->NotifyParamChanged(false, in_params.eType); });
}

void CVxLEngine::PositioningChangeNotification(VxUniqueID in_busID, VxReal32, VxUInt32) {
  ++s_uBusParamNotifs;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
}

void CVxLEngine::ResetBusVolume(VxUniqueID in_busID) {
  ++s_uBusVolumeResets;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
}

void CVxLEngine::UpdateMixBusFX(VxUniqueID in_busID, VxUInt32, CVxRegisteredObj*) {
  ++s_uBusFxUpdates;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
}

void CVxLEngine::BypassAllBusFx(VxUniqueID in_busID, bool, CVxRegisteredObj*) {
  ++s_uBusFxUpdates;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
}

void CVxLEngine::BypassBusFx(VxUniqueID in_busID, VxUInt32, bool, CVxRegisteredObj*) {
  ++s_uBusFxUpdates;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
}

void CVxLEngine::BypassBusFx(VxUniqueID in_busID, CVxRegisteredObj*) {
  ++s_uBusFxUpdates;
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
}

void CVxLEngine::InvalidatePositioning(VxUniqueID in_busID) {
  ForEachCtxOfBus(in_busID, [](CVxMixBusCtx* p) { p->InvalidateParams(); });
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

void CVxLEngine::ForEachBusCtx(void* in_pCookie, BusCtxFunc in_fn) {
  const VPLArray& vpls = VPLs();
  for (VxUInt32 i = 0; i < vpls.Length(); ++i)
    if (CVxMixBusCtx* pCtx = vpls[i]->GetMixBusCtx()) in_fn(in_pCookie, pCtx);
}
