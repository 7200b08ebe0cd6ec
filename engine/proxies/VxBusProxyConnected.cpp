// The live-edit proxies of busses and auxiliary busses: every node edit of the parameterable
// proxy, then the bus's own (limits, ducking, background music, channels, HDR). No data added.
#include "base/VxAssert.h"
#include "bus/VxBus.h"
#include "memory/VxMemoryMgr.h"
#include "proxies/VxBusProxyRecords.h"
#include "proxies/VxParameterableProxyConnected.h"
#include "proxies/VxProxyFrameworkConnected.h"
#include "soundengine/VxAudioLibIndex.h"

using ProxyCommandData::ReadAndRun;

namespace {

// Both kinds of bus share this dispatch; the derived template differs only in how it binds. Each
// case returns at once, so a method served here never also reaches the parameterable proxy.
class BaseBusConnected : public ParameterableProxyConnected {
 public:
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    using namespace BusProxyCommandData;
    using ParameterableProxyCommandData::BoolValue;
    // The cast has no run-time check. It holds because the derived constructor binds through
    // BindOrCreate<CVxBus>, so the indexable, when there is one, is a CVxBus.
    CVxBus* pBus = static_cast<CVxBus*>(m_pIndexable);
    // This test has to stay ahead of the dereference below. Without a bus, even methods 48 to 63
    // go to the base, which decides what to do with them.
    if (!pBus) return ParameterableProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    CVxBus& bus = *pBus;
    switch (in_uMethodID) {
      case MethodMaxNumInstIgnoreParent:
        return ReadAndRun<BoolValue<MethodMaxNumInstIgnoreParent>>(
            io_reader, [&](const BoolValue<MethodMaxNumInstIgnoreParent>& rec) { bus.SetMaxNumInstIgnoreParent(rec.m_param1); });
      case MethodSetMaxNumInstances:
        return ReadAndRun<SetMaxNumInstances>(io_reader, [&](const SetMaxNumInstances& rec) { bus.SetMaxNumInstances(rec.m_param1); });
      case MethodSetMaxReachedBehavior:
        return ReadAndRun<BoolValue<MethodSetMaxReachedBehavior>>(
            io_reader, [&](const BoolValue<MethodSetMaxReachedBehavior>& rec) { bus.SetMaxReachedBehavior(rec.m_param1); });
      case MethodSetOverLimitBehavior:
        return ReadAndRun<BoolValue<MethodSetOverLimitBehavior>>(
            io_reader, [&](const BoolValue<MethodSetOverLimitBehavior>& rec) { bus.SetOverLimitBehavior(rec.m_param1); });
      case MethodSetRecoveryTime:
        return ReadAndRun<SetRecoveryTime>(io_reader, [&](const SetRecoveryTime& rec) {
          // A negative time is no recovery (as u32 it would be an endless one).
          const VxInt32 iSamples = VX::Proxies::MillisecondsToSamples(rec.m_param1);
          // The test precedes the cast because the setter takes a u32: -480 samples cast directly
          // would become 4294966816, while here it becomes 0. A positive count passes through
          // unchanged.
          bus.SetRecoveryTime(iSamples > 0 ? (VxUInt32)iSamples : 0u);
        });
      case MethodSetMaxDuckVolume:
        return ReadAndRun<SetMaxDuckVolume>(io_reader, [&](const SetMaxDuckVolume& rec) { bus.SetMaxDuckVolume(rec.m_param1); });
      case MethodAddDuck:
        return ReadAndRun<AddDuck>(io_reader, [&](const AddDuck& rec) {
          // The fade times go on in milliseconds as read, unlike the recovery time, which is
          // converted to samples here. Fade-out comes before fade-in, and both are VxInt32, so
          // swapping them would still compile.
          bus.AddDuck(rec.m_busID, rec.m_fDuckVolume, rec.m_iFadeOutMs, rec.m_iFadeInMs, (VxCurveInterpolation)rec.m_eCurve,
                      rec.m_eProp);
        });
      case MethodRemoveDuck:
        return ReadAndRun<RemoveDuck>(io_reader, [&](const RemoveDuck& rec) { bus.RemoveDuck(rec.m_param1); });
      case MethodRemoveAllDuck:
        return ReadAndRun<RemoveAllDuck>(io_reader, [&](const RemoveAllDuck&) { bus.RemoveAllDuck(); });
      case MethodSetAsBackgroundMusicBus:
        // Setting and unsetting are two methods with empty records, so the method number alone
        // carries the choice. The HDR switch below uses one method with a bool instead.
        return ReadAndRun<SetAsBackgroundMusicBus>(io_reader, [&](const SetAsBackgroundMusicBus&) { bus.SetAsBackgroundMusicBus(); });
      case MethodUnsetAsBackgroundMusicBus:
        return ReadAndRun<UnsetAsBackgroundMusicBus>(io_reader,
                                                     [&](const UnsetAsBackgroundMusicBus&) { bus.UnsetAsBackgroundMusicBus(); });
      case MethodChannelConfig:
        return ReadAndRun<ChannelConfig>(io_reader, [&](const ChannelConfig& rec) { bus.ChannelConfig(rec.m_param1); });
      case MethodSetHdrBus:
        return ReadAndRun<BoolValue<MethodSetHdrBus>>(io_reader,
                                                      [&](const BoolValue<MethodSetHdrBus>& rec) { bus.SetHdrBus(rec.m_param1); });
      case MethodSetHdrReleaseMode:
        return ReadAndRun<BoolValue<MethodSetHdrReleaseMode>>(
            io_reader, [&](const BoolValue<MethodSetHdrReleaseMode>& rec) { bus.SetHdrReleaseMode(rec.m_param1); });
      case MethodSetHdrCompressorDirty:
        return ReadAndRun<SetHdrCompressorDirty>(io_reader, [&](const SetHdrCompressorDirty&) { bus.SetHdrCompressorDirty(); });
      case MethodIgnored:
        // The empty lambda still lets the record's two u32 be read from the stream. Without this
        // case, method 63 would fall to the default branch and be offered to the parameterable
        // proxy.
        return ReadAndRun<Ignored>(io_reader, [&](const Ignored&) {});
      default:
        // The cases above cover the whole range 48 to 63, so what arrives here is a number outside
        // the bus's own methods, such as a property or curve edit.
        return ParameterableProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }
};
// A data member added to this class would stop the build here. Anything an edit must keep belongs
// in the bus object.
static_assert(sizeof(BaseBusConnected) == kObjectProxyStorageSize, "proxies add no data");

// A bus or, with AUX, an auxiliary bus, made when no bank loaded the ID.
template <bool AUX>
class BusKindProxyConnected : public BaseBusConnected {
 public:
  // Both kinds look their ID up in the same bus index, and AUX is only a flag passed along with
  // it. A missing index is passed as null instead of being dereferenced, and HandleExecute is
  // prepared for a proxy without a bus.
  explicit BusKindProxyConnected(VxUniqueID in_uID) { BindOrCreate<CVxBus>(g_pIndex ? &g_pIndex->GetBusses() : nullptr, in_uID, AUX); }
};
typedef BusKindProxyConnected<false> BusProxyConnected;
typedef BusKindProxyConnected<true> AuxBusProxyConnected;
static_assert(sizeof(BusProxyConnected) == kObjectProxyStorageSize, "proxies add no data");
static_assert(sizeof(AuxBusProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

}  // namespace

namespace VX {
namespace Proxies {
// The object type picks the class and so fixes AUX before the constructor runs: ObjectType_AuxBus
// leads to the true variant, ObjectType_Bus to the false one.
void RegisterBusProxyBuilders() {
  SetDefaultObjectProxyBuilder(ObjectProxyStoreCommandData::ObjectType_Bus, &BuildObjectProxy<BusProxyConnected>);
  SetDefaultObjectProxyBuilder(ObjectProxyStoreCommandData::ObjectType_AuxBus, &BuildObjectProxy<AuxBusProxyConnected>);
}
}  // namespace Proxies
}  // namespace VX
