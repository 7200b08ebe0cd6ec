// The live-edit proxies of the containers (random/sequence, switch, blend), which hand every
// method they do not serve to the node proxy, and of blend layers, which are not nodes. No data
// added: the engine object is the base's indexable.
#include "base/VxAssert.h"
#include "containers/VxLayer.h"
#include "containers/VxLayerCntr.h"
#include "containers/VxRanSeqCntr.h"
#include "containers/VxSwitchCntr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "memory/VxMemoryMgr.h"
#include "proxies/VxContainerProxyRecords.h"
#include "proxies/VxParameterableProxyConnected.h"
#include "proxies/VxProxyFrameworkConnected.h"
#include "soundengine/VxAudioLibIndex.h"

using ProxyCommandData::ReadAndRun;

namespace {

// The registered game object of the ID, or null.
CVxRegisteredObj* RegisteredObj(VxUInt64 in_id) { return g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_id) : nullptr; }

// A playlist section the container may read: its u16 count's items all inside the bytes.
bool IsWholePlaylist(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  // Size and pointer are checked first because the next line reads two bytes.
  if (in_uSize < 2 || !in_pData) return false;
  // The count is built byte by byte, low byte first, so it depends neither on the host's byte
  // order nor on the alignment of the data. Bytes 3 and 0 give 3; bytes 0 and 1 give 256.
  const VxUInt32 uCount = (VxUInt32)in_pData[0] | ((VxUInt32)in_pData[1] << 8);
  // Each item takes 8 bytes after the 2 of the count: three items need 26 bytes, so 25 are refused
  // and 26 accepted. A zero count needs only its own 2 bytes, and bytes beyond the last item do
  // not cause a refusal.
  return (VxUInt64)in_uSize >= 2 + 8 * (VxUInt64)uCount;
}

// Expands to a whole case for a method whose record is one bool. It uses io_reader by name, and
// CALL names the local container, so it works only inside a HandleExecute that has both. The
// semicolon comes from the place of use.
#define VX_BOOL_METHOD(NS, ID, CALL)                                                                             \
  case NS::ID:                                                                                                   \
    return ReadAndRun<ParameterableProxyCommandData::BoolValue<NS::ID>>(                                         \
        io_reader, [&](const ParameterableProxyCommandData::BoolValue<NS::ID>& rec) { CALL(rec.m_param1); })

// Method numbers from 68 up are reused by each container kind, so they have meaning only together
// with the proxy's class: 70 sets the playlist here but clears the switches on a switch container.
class RanSeqContainerProxyConnected : public ParameterNodeProxyConnected {
 public:
  explicit RanSeqContainerProxyConnected(VxUniqueID in_uID) {
    // A container no bank loaded starts in sequence mode.
    BindOrCreateNode<CVxRanSeqCntr>(in_uID, VxNodeCategory_RanSeqCntr, CVxRanSeqCntr::ContainerMode_Sequence);
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace R = RanSeqContainerProxyCommandData;
    // The constructor binds a CVxRanSeqCntr, which is what makes this unchecked cast valid. The
    // null test must follow before the reference is formed.
    CVxRanSeqCntr* pCntr = static_cast<CVxRanSeqCntr*>(m_pIndexable);
    if (!pCntr) return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    CVxRanSeqCntr& c = *pCntr;
    switch (in_uMethodID) {
      case R::MethodMode:
        return ReadAndRun<R::Mode>(io_reader, [&](const R::Mode& rec) { c.Mode((CVxRanSeqCntr::VxContainerMode)rec.m_param1); });
      VX_BOOL_METHOD(R, MethodIsGlobal, c.IsGlobal);
      case R::MethodSetPlaylist:
        // The playlist travels as raw bytes, so m_uCount is a size in bytes; the number of items
        // stands inside the section. When the section is refused, the container is not called and
        // keeps its present playlist, yet the record has been read.
        return ReadAndRun<R::SetPlaylist>(io_reader, [&](const R::SetPlaylist& rec) {
          // A section shorter than its count says is refused before the container reads it.
          if (IsWholePlaylist(rec.m_param1.m_pItems, rec.m_param1.m_uCount)) c.SetPlaylist(rec.m_param1.m_pItems, rec.m_param1.m_uCount);
        });
      VX_BOOL_METHOD(R, MethodResetPlayListAtEachPlay, c.ResetPlayListAtEachPlay);
      VX_BOOL_METHOD(R, MethodRestartBackward, c.SetRestartBackward);
      VX_BOOL_METHOD(R, MethodContinuous, c.SetContinuous);
      case R::MethodForceNextToPlay:
        return ReadAndRun<R::ForceNextToPlay>(io_reader, [&](const R::ForceNextToPlay& rec) {
          // The wire names the game object by ID while the container wants the registered object.
          // For an ID that is not registered, or with no registry, the edit is dropped after its
          // record was read.
          if (CVxRegisteredObj* pObj = RegisteredObj(rec.m_param2)) c.ForceNextToPlay(rec.m_param1, pObj, rec.m_param3);
        });
      case R::MethodNextToPlay:
        return ReadAndRun<R::NextToPlay>(io_reader, [&](const R::NextToPlay& rec) {
          // The only method of this class that writes a reply: one i16, the same width the forced
          // item has in method 74. If the game object is not found, nothing is put in the reply
          // here, so the reader of the reply must allow for its absence.
          if (CVxRegisteredObj* pObj = RegisteredObj(rec.m_param1)) io_reply.Put((VxInt16)c.NextToPlay(pObj));
        });
      case R::MethodRandomMode:
        return ReadAndRun<R::RandomMode>(io_reader,
                                         [&](const R::RandomMode& rec) { c.RandomMode((CVxRanSeqCntr::VxRandomMode)rec.m_param1); });
      case R::MethodAvoidRepeatingCount:
        return ReadAndRun<R::AvoidRepeatingCount>(io_reader, [&](const R::AvoidRepeatingCount& rec) { c.AvoidRepeatingCount(rec.m_param1); });
      case R::MethodSetItemWeight:
        return ReadAndRun<R::SetItemWeight>(io_reader, [&](const R::SetItemWeight& rec) { c._SetItemWeight(rec.m_param1, rec.m_param2); });
      case R::MethodLoop:
        // The last three arguments are all i16, so the compiler would not notice a changed order;
        // they must stay as count, minimum, maximum.
        return ReadAndRun<R::Loop>(io_reader,
                                   [&](const R::Loop& rec) { c.Loop(rec.m_bEnabled, rec.m_bInfinite, rec.m_count, rec.m_min, rec.m_max); });
      case R::MethodTransitionMode:
        return ReadAndRun<R::TransitionMode>(io_reader, [&](const R::TransitionMode& rec) { c.SetTransitionMode(rec.m_param1); });
      case R::MethodTransitionTime:
        return ReadAndRun<R::TransitionTime>(io_reader, [&](const R::TransitionTime& rec) {
          // The wire holds whole i32 values and the container takes floats. The conversion is
          // exact up to 16777216; beyond that, neighbouring whole numbers can fall on the same
          // float.
          c.TransitionTime((VxReal32)rec.m_param1, (VxReal32)rec.m_param2, (VxReal32)rec.m_param3);
        });
      default:
        return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }
};
static_assert(sizeof(RanSeqContainerProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

// Group type 1 is a state group; any other value a switch group.
VxGameSyncType GroupToSyncType(VxUInt32 in_eGroupType) { return in_eGroupType == 1 ? VxGameSyncType_State : VxGameSyncType_Switch; }

// Follows the same pattern as the random/sequence proxy: own methods first, the node proxy for the
// rest and for a proxy without a container.
class SwitchContainerProxyConnected : public ParameterNodeProxyConnected {
 public:
  explicit SwitchContainerProxyConnected(VxUniqueID in_uID) {
    BindOrCreateNode<CVxSwitchCntr>(in_uID, VxNodeCategory_SwitchCntr);
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace S = SwitchContainerProxyCommandData;
    CVxSwitchCntr* pCntr = static_cast<CVxSwitchCntr*>(m_pIndexable);
    if (!pCntr) return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    CVxSwitchCntr& c = *pCntr;
    switch (in_uMethodID) {
      case S::MethodSetSwitchGroup:
        return ReadAndRun<S::SetSwitchGroup>(io_reader, [&](const S::SetSwitchGroup& rec) {
          // Type and ID are joined into one game-sync ID, so the container gets both in a single
          // call. Type 1 with ID 500 gives state group 500; type 0 or 7 with the same ID gives
          // switch group 500.
          c.SetSwitchGroup(VxGameSyncID(GroupToSyncType(rec.m_param1), rec.m_param2));
        });
      case S::MethodSetDefaultSwitch:
        return ReadAndRun<S::SetDefaultSwitch>(io_reader, [&](const S::SetDefaultSwitch& rec) { c.SetDefaultSwitch(rec.m_param1); });
      case S::MethodClearSwitches:
        return ReadAndRun<S::ClearSwitches>(io_reader, [&](const S::ClearSwitches&) { c.ClearSwitches(); });
      case S::MethodAddSwitch:
        return ReadAndRun<S::AddSwitch>(io_reader, [&](const S::AddSwitch& rec) { c.AddSwitch(rec.m_param1); });
      case S::MethodRemoveSwitch:
        return ReadAndRun<S::RemoveSwitch>(io_reader, [&](const S::RemoveSwitch& rec) { c.RemoveSwitch(rec.m_param1); });
      case S::MethodAddNodeInSwitch:
        // Both fields are u32, so a swap would compile unnoticed. The wire order must equal the
        // argument order of AddNodeInSwitch, and the same holds for the removal below.
        return ReadAndRun<S::AddNodeInSwitch>(io_reader,
                                              [&](const S::AddNodeInSwitch& rec) { c.AddNodeInSwitch(rec.m_param1, rec.m_param2); });
      case S::MethodRemoveNodeFromSwitch:
        return ReadAndRun<S::RemoveNodeFromSwitch>(
            io_reader, [&](const S::RemoveNodeFromSwitch& rec) { c.RemoveNodeFromSwitch(rec.m_param1, rec.m_param2); });
      VX_BOOL_METHOD(S, MethodSetContinuousValidation, c.SetContinuousValidation);
      case S::MethodSetContinuePlayback:
        return ReadAndRun<S::SetContinuePlayback>(
            io_reader, [&](const S::SetContinuePlayback& rec) { c.SetContinuePlayback(rec.m_param1, rec.m_param2); });
      case S::MethodSetFadeInTime:
        return ReadAndRun<S::SetFadeInTime>(io_reader, [&](const S::SetFadeInTime& rec) { c.SetFadeInTime(rec.m_param1, rec.m_param2); });
      case S::MethodSetFadeOutTime:
        return ReadAndRun<S::SetFadeOutTime>(io_reader, [&](const S::SetFadeOutTime& rec) { c.SetFadeOutTime(rec.m_param1, rec.m_param2); });
      case S::MethodSetOnSwitchMode:
        // The mode is a u32 on the wire and a u8 in the call, so only its low eight bits reach the
        // container.
        return ReadAndRun<S::SetOnSwitchMode>(
            io_reader, [&](const S::SetOnSwitchMode& rec) { c.SetOnSwitchMode(rec.m_param1, (VxUInt8)rec.m_param2); });
      case S::MethodSetIsFirstOnly:
        return ReadAndRun<S::SetIsFirstOnly>(io_reader, [&](const S::SetIsFirstOnly& rec) { c.SetIsFirstOnly(rec.m_param1, rec.m_param2); });
      default:
        return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }
};
static_assert(sizeof(SwitchContainerProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

// Edits only which layers the container has and its continuous validation. The content of a layer
// is edited through LayerProxyConnected, under the layer's own ID.
class LayerContainerProxyConnected : public ParameterNodeProxyConnected {
 public:
  explicit LayerContainerProxyConnected(VxUniqueID in_uID) {
    BindOrCreateNode<CVxLayerCntr>(in_uID, VxNodeCategory_LayerCntr);
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    namespace L = LayerContainerProxyCommandData;
    CVxLayerCntr* pCntr = static_cast<CVxLayerCntr*>(m_pIndexable);
    if (!pCntr) return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    CVxLayerCntr& c = *pCntr;
    switch (in_uMethodID) {
      case L::MethodSetLayers:
        return ReadAndRun<L::SetLayers>(io_reader, [&](const L::SetLayers& rec) {
          static_assert(sizeof(VxUniqueID) == sizeof(VxUInt32), "layer IDs are u32 on the wire");
          // The array is viewed in place as IDs instead of being copied, which is why the assert
          // above must hold: with another width the container would step through the data wrongly.
          // The count is in IDs, not in bytes as for a playlist.
          c.SetLayers(reinterpret_cast<const VxUniqueID*>(rec.m_param1.m_pItems), rec.m_param1.m_uCount);
        });
      VX_BOOL_METHOD(L, MethodSetContinuousValidation, c.SetContinuousValidation);
      default:
        return ParameterNodeProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }
};
static_assert(sizeof(LayerContainerProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

#undef VX_BOOL_METHOD

// A blend layer: its curves, child associations and crossfade parameter; no node methods.
class LayerProxyConnected : public ObjectProxyConnected {
 public:
  explicit LayerProxyConnected(VxUniqueID in_uID) {
    // Layers have an index of their own, apart from the nodes. Without the global index nothing is
    // bound here, and HandleExecute then answers false.
    if (g_pIndex) SetIndexable(g_pIndex->GetLayers().AddRefOrCreate<CVxLayer>(in_uID));
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& /*io_reply*/) override {
    namespace L = LayerProxyCommandData;
    namespace P = ParameterableProxyCommandData;
    // There is no node proxy to fall back on, so a proxy without a layer answers false and leaves
    // the record unread.
    if (!m_pIndexable) return false;
    CVxLayer& layer = *static_cast<CVxLayer*>(m_pIndexable);
    switch (in_uMethodID) {
      case L::MethodAddRtpcCurve:
        // The case label comes from the layer's enum but the record from the parameterable proxy's
        // namespace. The curve methods 3 to 5 therefore have to keep the same meaning and layout
        // in both headers.
        return ReadAndRun<P::AddRtpcCurve>(io_reader, [&](const P::AddRtpcCurve& rec) { layer.AddRtpcCurve(rec.m_param1, rec.m_param2.m_pItems); });
      case L::MethodRemoveRtpcCurve:
        return ReadAndRun<P::RemoveRtpcCurve>(io_reader, [&](const P::RemoveRtpcCurve& rec) { layer.RemoveRtpcCurve(rec.m_param1); });
      case L::MethodUpdateRtpcCurves:
        return ReadAndRun<P::UpdateRtpcCurves>(io_reader, [&](const P::UpdateRtpcCurves& rec) {
          // The two arrays carry separate counts, so each pointer must stay paired with its own.
          layer.UpdateRtpcCurves(rec.m_param1.Items(), rec.m_param1.m_uCount, rec.m_param2.m_pItems, rec.m_param2.m_uCount);
        });
      case L::MethodSetChildAssoc:
        return ReadAndRun<L::SetChildAssoc>(io_reader, [&](const L::SetChildAssoc& rec) {
          layer.SetChildAssoc(rec.m_childID, rec.m_curve.m_pItems, rec.m_curve.m_uCount);
        });
      case L::MethodUnsetChildAssoc:
        return ReadAndRun<L::UnsetChildAssoc>(io_reader, [&](const L::UnsetChildAssoc& rec) { layer.UnsetChildAssoc(rec.m_param1); });
      case L::MethodSetCrossfadingRTPC:
        return ReadAndRun<L::SetCrossfadingRTPC>(io_reader, [&](const L::SetCrossfadingRTPC& rec) {
          // The last argument is fixed at true, since the record has no field for it. The type is
          // cast directly and does not go through GroupToSyncType.
          layer.SetCrossfadingRTPC(rec.m_param1, (VxGameSyncType)rec.m_param2, true);
        });
      default:
        // An unknown method is reported as not handled, with its record still unread.
        return false;
    }
  }
};
static_assert(sizeof(LayerProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

}  // namespace

namespace VX {
namespace Proxies {
// The type given here settles how a number is understood: 69 is the global flag on a
// random/sequence container, the default switch on a switch container and continuous validation on
// a blend container.
void RegisterContainerProxyBuilders() {
  using namespace ObjectProxyStoreCommandData;
  SetDefaultObjectProxyBuilder(ObjectType_RanSeqContainer, &BuildObjectProxy<RanSeqContainerProxyConnected>);
  SetDefaultObjectProxyBuilder(ObjectType_SwitchContainer, &BuildObjectProxy<SwitchContainerProxyConnected>);
  SetDefaultObjectProxyBuilder(ObjectType_LayerContainer, &BuildObjectProxy<LayerContainerProxyConnected>);
  SetDefaultObjectProxyBuilder(ObjectType_Layer, &BuildObjectProxy<LayerProxyConnected>);
}
}  // namespace Proxies
}  // namespace VX
