// The live-edit proxies of effect settings: share sets and custom effects (plug-in, parameter
// blocks, curves, states, media) and audio devices, which add their effect slots. No data added.
#include "base/VxAssert.h"
#include "bus/VxAudioDevice.h"
#include "bus/VxFxCustom.h"
#include "bus/VxFxShareSet.h"
#include "memory/VxMemoryMgr.h"
#include "proxies/VxEffectProxyRecords.h"
#include "proxies/VxParameterableProxyConnected.h"
#include "proxies/VxProxyFrameworkConnected.h"
#include "soundengine/VxAudioLibIndex.h"

using ProxyCommandData::ReadAndRun;

namespace {

enum FxBaseProxyType : VxUInt32 { FxBaseProxy_ShareSet = 0, FxBaseProxy_Custom = 1, FxBaseProxy_AudioDevice = 2 };

class FxBaseProxyConnected : public ObjectProxyConnected {
 public:
  FxBaseProxyConnected(VxUniqueID in_uID, FxBaseProxyType in_eType) {
    if (!g_pIndex) return;
    switch (in_eType) {
      case FxBaseProxy_ShareSet: SetIndexable(g_pIndex->GetFxShareSet().AddRefOrCreate<CVxFxShareSet>(in_uID)); break;
      case FxBaseProxy_Custom: SetIndexable(g_pIndex->GetFxCustom().AddRefOrCreate<CVxFxCustom>(in_uID)); break;
      case FxBaseProxy_AudioDevice: SetIndexable(g_pIndex->GetFxAudioDevice().AddRefOrCreate<CVxAudioDevice>(in_uID)); break;
    }
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& /*io_reply*/) override {
    namespace P = ParameterableProxyCommandData;
    namespace F = FxBaseProxyCommandData;
    if (!m_pIndexable) return false;
    CVxFxBase& fx = Fx();
    switch (in_uMethodID) {
      case P::MethodAddRtpcCurve:
        return ReadAndRun<P::AddRtpcCurve>(io_reader, [&](const P::AddRtpcCurve& rec) { fx.AddRtpcCurve(rec.m_param1, rec.m_param2.m_pItems); });
      case P::MethodRemoveRtpcCurve:
        return ReadAndRun<P::RemoveRtpcCurve>(io_reader, [&](const P::RemoveRtpcCurve& rec) { fx.RemoveRtpcCurve(rec.m_param1); });
      case P::MethodUpdateRtpcCurves:
        return ReadAndRun<P::UpdateRtpcCurves>(io_reader, [&](const P::UpdateRtpcCurves& rec) {
          fx.UpdateRtpcCurves(rec.m_param1.Items(), rec.m_param1.m_uCount, rec.m_param2.m_pItems, rec.m_param2.m_uCount);
        });
      case P::MethodSetStateProperties:
        return ReadAndRun<P::SetStateProperties>(
            io_reader, [&](const P::SetStateProperties& rec) { fx.SetStateProperties(rec.m_param1.m_uCount, rec.m_param1.Items()); });
      case P::MethodAddStateGroup:
        return ReadAndRun<P::AddStateGroup>(io_reader, [&](const P::AddStateGroup& rec) { fx.AddStateGroup(rec.m_param1); });
      case P::MethodRemoveStateGroup:
        return ReadAndRun<P::RemoveStateGroup>(io_reader, [&](const P::RemoveStateGroup& rec) { fx.RemoveStateGroup(rec.m_param1); });
      case P::MethodUpdateStateGroups:
        return ReadAndRun<P::UpdateStateGroups>(io_reader, [&](const P::UpdateStateGroups& rec) {
          fx.UpdateStateGroups(rec.m_param1.m_uCount, rec.m_param1.Items(), rec.m_param2.m_uCount, rec.m_param2.Items());
        });
      case P::MethodAddState:
        return ReadAndRun<P::AddState>(io_reader, [&](const P::AddState& rec) { fx.AddState(rec.m_param1, rec.m_param2); });
      case P::MethodRemoveState:
        return ReadAndRun<P::RemoveState>(io_reader, [&](const P::RemoveState& rec) { fx.RemoveState(rec.m_param1, rec.m_param2); });
      case P::MethodSetStateValue:
        return ReadAndRun<P::SetStateValue>(io_reader, [&](const P::SetStateValue& rec) {
          fx.SetStateValue(rec.m_group, rec.m_state, rec.m_propID, rec.m_fValue, rec.m_fDefault);
        });
      case P::MethodReplaceStateValues:
        return ReadAndRun<P::ReplaceStateValues>(io_reader, [&](const P::ReplaceStateValues& rec) {
          fx.ReplaceStateValues(rec.m_param1, rec.m_param2, rec.m_param3.m_uCount, rec.m_param3.m_pItems);
        });
      case F::MethodSetFX:
        return ReadAndRun<F::SetFX>(io_reader, [&](const F::SetFX& rec) { fx.SetFX(rec.m_param1, nullptr, 0); });
      case F::MethodSetNumParams:
        return ReadAndRun<F::SetNumParams>(io_reader, [&](const F::SetNumParams& rec) { fx.SetNumParams(rec.m_param1); });
      case F::MethodSetFXParam:
        return ReadAndRun<F::SetFXParam>(io_reader, [&](const F::SetFXParam& rec) {
          fx.SetFXParam(rec.m_param2, rec.m_param1.m_pData, rec.m_param1.m_uSize, rec.m_param3);
        });
      case F::MethodSetMediaID:
        return ReadAndRun<F::SetMediaID>(io_reader, [&](const F::SetMediaID& rec) {
          // One count indexes both arrays: counts that differ are refused (read whole).
          if (rec.m_mediaIDs.m_uCount != rec.m_hashes.m_uCount) return;
          fx.SetMediaID(rec.m_mediaIDs.m_uCount, rec.m_mediaIDs.m_pItems, rec.m_hashes.m_pItems);
        });
      default:
        return false;
    }
  }

 protected:
  CVxFxBase& Fx() const { return *static_cast<CVxFxBase*>(m_pIndexable); }
};
static_assert(sizeof(FxBaseProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

template <FxBaseProxyType TYPE>
class FxProxyOf : public FxBaseProxyConnected {
 public:
  explicit FxProxyOf(VxUniqueID in_uID) : FxBaseProxyConnected(in_uID, TYPE) {}
};

// An audio device: its effect slots and bypass flags besides the effect's edits.
class AudioDeviceProxyConnected : public FxBaseProxyConnected {
 public:
  explicit AudioDeviceProxyConnected(VxUniqueID in_uID) : FxBaseProxyConnected(in_uID, FxBaseProxy_AudioDevice) {}
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace D = AudioDeviceProxyCommandData;
    if (!m_pIndexable) return false;
    CVxAudioDevice& device = static_cast<CVxAudioDevice&>(Fx());
    switch (in_uMethodID) {
      case D::MethodSetFX:
        return ReadAndRun<D::SetFX>(io_reader, [&](const D::SetFX& rec) {
          device.SetFX(rec.m_param1, rec.m_param2, rec.m_param3, SharedSetOverride_Authoring);
        });
      case D::MethodSetBypassAll:
        return ReadAndRun<D::SetBypassAll>(io_reader, [&](const D::SetBypassAll& rec) { device.SetBypassAll(rec.m_param1); });
      case D::MethodSetBypassFX:
        return ReadAndRun<D::SetBypassFX>(io_reader, [&](const D::SetBypassFX& rec) { device.SetBypassFX(rec.m_param1, rec.m_param2); });
      case D::MethodUpdateEffects:
        return ReadAndRun<D::UpdateEffects>(io_reader, [&](const D::UpdateEffects& rec) {
          device.UpdateEffects(rec.m_param1.m_uCount, rec.m_param1.Items(), SharedSetOverride_Authoring);
        });
      default:
        return FxBaseProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }
};
}  // namespace

namespace VX {
namespace Proxies {
void RegisterEffectProxyBuilders() {
  using namespace ObjectProxyStoreCommandData;
  SetDefaultObjectProxyBuilder(ObjectType_FxShareSet, &BuildObjectProxy<FxProxyOf<FxBaseProxy_ShareSet>>);
  SetDefaultObjectProxyBuilder(ObjectType_FxCustom, &BuildObjectProxy<FxProxyOf<FxBaseProxy_Custom>>);
  SetDefaultObjectProxyBuilder(ObjectType_AudioDevice, &BuildObjectProxy<AudioDeviceProxyConnected>);
}
}  // namespace Proxies
}  // namespace VX
