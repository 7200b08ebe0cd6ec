// The registry's side of the profiler: monitoring mute and solo by game object, the three
// statistics items of the game objects (22 environment, 23 listeners, 24 obstruction and
// occlusion) and the registry's parameter-delta records.
#include <cstring>

#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "monitor/VxMonitorDataCreator.h"

// ---- Monitoring mute and solo -----------------------------------------------------------------

VXRESULT CVxRegistryMgr::MonitoringMuteGameObj(VxGameObjectID in_id, bool in_bMute, bool in_bNotify) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_Fail;
  pObj->MuteGameObject(in_bMute, in_bNotify);
  return VX_Success;
}

VXRESULT CVxRegistryMgr::MonitoringSoloGameObj(VxGameObjectID in_id, bool in_bSolo, bool in_bNotify) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_Fail;
  pObj->SoloGameObject(in_bSolo, in_bNotify);
  return VX_Success;
}

void CVxRegistryMgr::ClearSoloMuteGameObj(VxGameObjectID in_id) {
  MonitoringSoloGameObj(in_id, false, true);
  MonitoringMuteGameObj(in_id, false, true);
}

void CVxRegistryMgr::RefreshImplicitSolos(bool in_bNotify) {
  if (g_uSoloGameObjCount != 0) {
    ForEach([&](CVxRegisteredObj* in_p) { in_p->ClearImplicitSolo(in_bNotify); });
    ForEach([&](CVxRegisteredObj* in_p) {
      if (in_p->IsSoloExplicit()) in_p->PropagateImplicitSolo(in_bNotify);
    });
  }
  CVxParameterNodeBase::SetMonitoringMuteSoloDirty();
}

// ---- Statistics items -------------------------------------------------------------------------

namespace {

constexpr VxUInt32 kKindUserAssoc = 1;
constexpr VxUInt32 kKindAuxSend = 2;
constexpr VxUInt32 kMaxU16 = 0xFFFFu;

// The sends item 22 lists for one component, in item order: its user associations when it
// overrides the user default, its game-defined aux sends when it overrides the aux default (a send
// toward every listener: one entry per listener of its set, at gain 1). The default component
// lists what it holds.
template <class F>
void ForEachEnvironmentEntry(const CVxConnectedListeners& in_c, F in_f) {
  const bool bDefault = in_c.IAmTheDefault();
  if (bDefault || in_c.OverrideUserDefault()) {
    const CVxLstnrAssocs::Assocs& user = in_c.GetUserAssocs().GetAssocs();
    for (VxUInt32 i = 0; i < user.Length(); ++i) {
      const CVxLstnrAssoc& a = user[i];
      if (a.key.listenerID != VX_INVALID_GAME_OBJECT) in_f(a.key.listenerID, a.key.auxBusID, a.fGain, kKindUserAssoc);
    }
  }
  if (bDefault || in_c.OverrideAuxDefault()) {
    const CVxLstnrAssocs::Assocs& aux = in_c.GetAuxAssocs().GetAssocs();
    const VxListenerSet& listeners = in_c.GetListeners();
    for (VxUInt32 i = 0; i < aux.Length(); ++i) {
      const CVxLstnrAssoc& a = aux[i];
      if (a.key.listenerID != VX_INVALID_GAME_OBJECT) {
        in_f(a.key.listenerID, a.key.auxBusID, a.fGain, kKindAuxSend);
        continue;
      }
      for (VxUInt32 l = 0; l < listeners.Length(); ++l)
        if (listeners[l] != VX_INVALID_GAME_OBJECT) in_f(listeners[l], a.key.auxBusID, 1.0f, kKindAuxSend);
    }
  }
}

VxUInt32 CountEnvironmentEntries(const CVxConnectedListeners& in_c) {
  VxUInt32 n = 0;
  ForEachEnvironmentEntry(in_c, [&](VxGameObjectID, VxUniqueID, VxReal32, VxUInt32) { ++n; });
  return n;
}

// A component of a registered object that overrides a default, or the default holding a send.
bool IsEnvironmentListed(const CVxConnectedListeners& in_c) {
  if (in_c.IAmTheDefault()) return CountEnvironmentEntries(in_c) != 0;
  const CVxGameObject* pOwner = in_c.GetOwner();
  return pOwner && pOwner->IsRegistered() && (in_c.OverrideUserDefault() || in_c.OverrideAuxDefault());
}

// Every listed connected-listeners component, in list order (the default among them).
template <class F>
void ForEachListedComponent(F in_f) {
  for (auto* p = CVxConnectedListeners::Begin(); p; p = p->Next()) {
    const CVxConnectedListeners& c = *static_cast<const CVxConnectedListeners*>(p);
    if (IsEnvironmentListed(c)) in_f(c);
  }
}

// The writer of one statistics item: fields in order from offset 4; the item is published only
// when exactly its reserved size was written (a failed write leaves it short: cancelled).
class StatsWriter {
 public:
  StatsWriter(VxMonitorData::MonitorDataType in_type, VxUInt32 in_uSize) : m_creator(in_type, in_uSize) {
    m_creator.RewindTo((VxInt32)VxMonitorData::kItemHeaderSize);
  }
  bool Reserved() const { return m_creator.HasReservation(); }
  template <class T>
  void Put(T in_value) {
    if (m_bOk) m_bOk = m_creator.Write(in_value);
  }
  VxInt32 Position() const { return m_creator.Count(); }
  // Drops the item: nothing of it is posted.
  void Fail() {
    m_bOk = false;
    m_creator.Clear();
  }

 private:
  VxProfileDataCreator m_creator;
  bool m_bOk = true;
};

// The limits of item 23's 16-bit counts: the records a pass visits, shared by the counting pass
// and the writing pass so that both agree.
struct ListenerStatsPlan {
  VxUInt32 uListeners = 0, uGains = 0, uEmitters = 0, uListenerIDs = 0;
};

template <class FListener, class FEmitter>
void ForEachListenerStat(const CVxRegistryMgr& in_reg, FListener in_fListener, FEmitter in_fEmitter) {
  ListenerStatsPlan plan;
  in_reg.ForEach([&](CVxRegisteredObj* in_p) {
    const CVxListener* pListener = in_p->GetListener();
    if (!pListener || plan.uListeners == kMaxU16) return;
    const VxUInt32 uGains = pListener->GetUserDefinedSpeakerGainsDB() ? pListener->GetUserDefinedConfig().uNumChannels : 0;
    if (plan.uGains + uGains > kMaxU16) return;
    ++plan.uListeners;
    plan.uGains += uGains;
    in_fListener(*in_p, *pListener, uGains);
  });
  in_reg.ForEach([&](CVxRegisteredObj* in_p) {
    if (!in_p->GetEmitter() || plan.uEmitters == kMaxU16) return;
    VxUInt32 n = in_p->GetListeners().Length();
    if (n > kMaxU16 - plan.uListenerIDs) n = kMaxU16 - plan.uListenerIDs;
    ++plan.uEmitters;
    plan.uListenerIDs += n;
    in_fEmitter(*in_p, n);
  });
}

}  // namespace

void CVxRegistryMgr::PostEnvironmentStats() {
  if (!VxMonitor::IsMonitoring(VxMonitorData::MonitorDataEnvironment)) return;
  VxUInt32 uRecords = 0, uEntries = 0;
  ForEachListedComponent([&](const CVxConnectedListeners& in_c) {
    ++uRecords;
    uEntries += CountEnvironmentEntries(in_c);
  });
  StatsWriter w(VxMonitorData::MonitorDataEnvironment, 12u + 12u * uRecords + 20u * uEntries);
  if (!w.Reserved()) return;
  w.Put<VxUInt32>(uRecords);
  w.Put<VxUInt32>(uEntries);
  ForEachListedComponent([&](const CVxConnectedListeners& in_c) {
    const CVxGameObject* pOwner = in_c.GetOwner();
    w.Put<VxUInt64>(pOwner && !in_c.IAmTheDefault() ? pOwner->ID() : VX_INVALID_GAME_OBJECT);
    w.Put<VxUInt32>(CountEnvironmentEntries(in_c));
    ForEachEnvironmentEntry(in_c, [&](VxGameObjectID in_listener, VxUniqueID in_aux, VxReal32 in_fGain, VxUInt32 in_uKind) {
      w.Put<VxUInt64>(in_listener);
      w.Put<VxUInt32>(in_aux);
      w.Put<VxReal32>(in_fGain);
      w.Put<VxUInt32>(in_uKind);
    });
  });
}

void CVxRegistryMgr::PostListenerStats() {
  if (!VxMonitor::IsMonitoring(VxMonitorData::MonitorDataListeners)) return;
  ListenerStatsPlan n;
  ForEachListenerStat(
      *this, [&](const CVxRegisteredObj&, const CVxListener&, VxUInt32 in_uGains) {
        ++n.uListeners;
        n.uGains += in_uGains;
      },
      [&](const CVxRegisteredObj&, VxUInt32 in_uIDs) {
        ++n.uEmitters;
        n.uListenerIDs += in_uIDs;
      });
  const VxUInt32 uSize = 12u + 24u * n.uListeners + 12u * n.uEmitters + 8u * n.uListenerIDs + 4u * n.uGains;
  StatsWriter w(VxMonitorData::MonitorDataListeners, uSize + 4u);
  if (!w.Reserved()) return;
  w.Put<VxUInt32>(uSize);
  w.Put<VxUInt16>((VxUInt16)n.uEmitters);
  w.Put<VxUInt16>((VxUInt16)n.uListenerIDs);
  w.Put<VxUInt16>((VxUInt16)n.uGains);
  w.Put<VxUInt16>((VxUInt16)n.uListeners);
  // Listener records, then emitter records, then the gains in listener-record order.
  ForEachListenerStat(
      *this,
      [&](const CVxRegisteredObj& in_obj, const CVxListener& in_l, VxUInt32) {
        w.Put<VxUInt64>(in_obj.ID());
        w.Put<VxUInt64>(in_l.GetDistanceProbeGameObject());
        w.Put<VxUInt32>(in_l.GetUserDefinedConfig().Serialize());
        w.Put<VxUInt8>(in_l.IsSpatialized() ? 1 : 0);
        w.Put<VxUInt8>(0);
        w.Put<VxUInt16>(0);
      },
      [](const CVxRegisteredObj&, VxUInt32) {});
  ForEachListenerStat(
      *this, [](const CVxRegisteredObj&, const CVxListener&, VxUInt32) {},
      [&](const CVxRegisteredObj& in_obj, VxUInt32 in_uIDs) {
        w.Put<VxUInt64>(in_obj.ID());
        w.Put<VxUInt16>((VxUInt16)in_uIDs);
        w.Put<VxUInt16>(0);
        const VxListenerSet& set = in_obj.GetListeners();
        for (VxUInt32 i = 0; i < in_uIDs; ++i) w.Put<VxUInt64>(set[i]);
      });
  if (w.Position() != (VxInt32)(uSize + 4u - 4u * n.uGains)) {
    w.Fail();  // the emitter records must end where the gains begin
    return;
  }
  ForEachListenerStat(
      *this,
      [&](const CVxRegisteredObj&, const CVxListener& in_l, VxUInt32 in_uGains) {
        const VxReal32* pGains = in_l.GetUserDefinedSpeakerGainsDB();
        for (VxUInt32 i = 0; i < in_uGains; ++i) w.Put<VxReal32>(pGains[i]);
      },
      [](const CVxRegisteredObj&, VxUInt32) {});
}

namespace {
// The rays item 24 lists: every cached ray of an emitter but the duplicates its hook also built.
template <class F>
void ForEachObsOccRay(const CVxRegistryMgr& in_reg, F in_f) {
  in_reg.ForEach([&](CVxRegisteredObj* in_p) {
    if (!in_p->GetEmitter()) return;
    const CVxVolumeRayComponent* pRays = in_p->GetComponent<CVxVolumeRayComponent>();
    if (!pRays) return;
    const VxRayVolumeDataArray& rays = pRays->GetRays();
    const auto& cats = pRays->GetCategories();
    for (VxUInt32 i = 0; i < rays.Length(); ++i)
      if (i >= cats.Length() || (cats[i] & VxRayCategory_ApiAlsoHooked) == 0) in_f(*in_p, rays[i]);
  });
}
}  // namespace

void CVxRegistryMgr::PostObsOccStats() {
  if (!VxMonitor::IsMonitoring(VxMonitorData::MonitorDataObsOcc)) return;
  VxUInt32 uRays = 0;
  ForEachObsOccRay(*this, [&](const CVxRegisteredObj&, const VxRayVolumeData&) { ++uRays; });
  StatsWriter w(VxMonitorData::MonitorDataObsOcc, 8u + 44u * uRays);
  if (!w.Reserved()) return;
  w.Put<VxUInt32>(uRays);
  ForEachObsOccRay(*this, [&](const CVxRegisteredObj& in_obj, const VxRayVolumeData& in_ray) {
    w.Put<VxUInt64>(in_obj.ID());
    w.Put<VxUInt64>(in_ray.ListenerID());
    w.Put<VxUInt32>(in_ray.ID());
    w.Put<VxReal32>(in_ray.Obstruction());
    w.Put<VxReal32>(in_ray.Occlusion());
    w.Put<VxReal32>(in_ray.Diffraction());
    w.Put<VxReal32>(in_ray.TransmissionLoss());
    w.Put<VxReal32>(in_ray.Spread());
    w.Put<VxReal32>(in_ray.Aperture());
  });
}

void CVxRegistryMgr::PostMonitoringStats(VxUInt64 in_uNotifFilter) {
  if (in_uNotifFilter & VxMonitorData::TypeBit(VxMonitorData::MonitorDataEnvironment)) PostEnvironmentStats();
  if (in_uNotifFilter & VxMonitorData::TypeBit(VxMonitorData::MonitorDataListeners)) PostListenerStats();
  if (in_uNotifFilter & VxMonitorData::TypeBit(VxMonitorData::MonitorDataObsOcc)) PostObsOccStats();
}

// ---- Parameter-delta records ------------------------------------------------------------------

void CVxRegistryMgr::RecapParamDelta() {
  if (!VxDeltaMonitorEnabled::Enabled()) return;
  ForEach([](CVxRegisteredObj* in_p) {
    const CVxConnectedListeners* pOwn = in_p->GetConnectedListeners();
    if (!in_p->GetEmitter() || !pOwn) return;
    VxDeltaMonitorEnabled::OpenEmitterListenerBrace(in_p->ID(), VxDeltaType_ListenerOutputBusVolume, VxDeltaProp_OutputBusVolume);
    const CVxLstnrAssocs::Assocs& user = pOwn->GetUserAssocs().GetAssocs();
    for (VxUInt32 i = 0; i < user.Length(); ++i)
      VxDeltaMonitorEnabled::LogListenerDelta(user[i].key.listenerID, false, user[i].fGain, 1.0f);
    VxDeltaMonitorEnabled::CloseEmitterListenerBrace();
  });
}
