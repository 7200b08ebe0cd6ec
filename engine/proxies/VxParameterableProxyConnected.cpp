/*
 * Applies the authoring tool's live edits to engine nodes and busses, one record at a time. A
 * method ID picks a case, which has ReadAndRun read that method's record and then passes its
 * fields to a call on the bound node. ParameterNodeProxyConnected tries its own methods first and
 * hands the rest down to ParameterableProxyConnected, which refuses an ID it doesn't know. The
 * proxies hold no state but the bound engine object, so a proxy has to be bound before edits reach
 * it. The actor-mixer proxy at the end does its binding in its constructor and is offered to the
 * framework as a default builder.
 */
#include "proxies/VxParameterableProxyConnected.h"

#include <cstdio>

#include "base/VxAssert.h"
#include "hierarchy/VxActorMixer.h"
#include "hierarchy/VxParameterNode.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxDeltaMonitor.h"
#include "proxies/VxParameterableProxyRecords.h"
#include "proxies/VxProxyFrameworkConnected.h"

using ProxyCommandData::ReadAndRun;

namespace {
// The node's property tables end here; a property beyond them is not passed on.
bool IsKnownProp(VxUInt32 in_propID) { return in_propID < VxPropID_NUM; }
}  // namespace

// The downcast is not checked at run time, so a derived proxy must bind only objects of this
// class. A null binding stays null, and HandleExecute tests for that.
CVxParameterNodeBase* ParameterableProxyConnected::Node() const { return static_cast<CVxParameterNodeBase*>(m_pIndexable); }

// Reads the category through the node base, so the pointer must be non-null and point to a node.
// BindOrCreateNode tests for null before it calls this.
bool ParameterableProxyConnected::IsNodeOfCategory(CVxIndexable* in_pNode, VxUInt32 in_eCategory) {
  return static_cast<CVxParameterNodeBase*>(in_pNode)->NodeCategory() == in_eCategory;
}

// Uses up the caller's reference: after this call the caller must not touch the node again. The
// binding stays unset, because BindOrCreateNode returns without calling SetIndexable.
void ParameterableProxyConnected::RefuseNodeOfOtherCategory(CVxIndexable* in_pNode, VxUniqueID in_uID, VxUInt32 in_eCategory) {
  // The longest text fits: 58 fixed characters and three numbers of at most 10 digits make 88,
  // plus the terminator. snprintf would cut a longer wording rather than overrun.
  char text[128];
  std::snprintf(text, sizeof text, "Authoring tool: node %u is of category %u, not %u; no proxy made", (unsigned)in_uID,
                (unsigned)static_cast<CVxParameterNodeBase*>(in_pNode)->NodeCategory(), (unsigned)in_eCategory);
  // The message carries the node's ID in its context as well as in the text, so the error can be
  // tied to the node and not to a game object.
  VxMonitor::Monitor_PostString(text, VX::Monitor::ErrorLevel_Error, VX::Monitor::MsgContext(0, VX_INVALID_GAME_OBJECT, in_uID, false));
  // Comes last because the category is read from the node above, and this may be the reference
  // that keeps it alive.
  in_pNode->Release();
}

// One value record of method ID, the node call on its value.
#define VX_VALUE_METHOD(REC, ID, CALL) \
  case ID:                             \
    return ReadAndRun<REC<ID>>(io_reader, [&](const REC<ID>& rec) { CALL(rec.m_param1); })

// The result is ReadAndRun's, so false means that the record was not read whole and the framework
// must drop the rest of the buffer. An edit that the node ignores still counts as read, and later
// records go on. The reply is left untouched.
bool ParameterableProxyConnected::HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader,
                                                CommandDataSerializer& /*io_reply*/) {
  using namespace ParameterableProxyCommandData;
  CVxParameterNodeBase* pNode = Node();
  if (!pNode) return false;  // no engine object to edit (the tool named none): refused unread
  CVxParameterNodeBase& node = *pNode;
  switch (in_uMethodID) {
    case MethodSetValue:
      return ReadAndRun<SetValue>(io_reader, [&](const SetValue& rec) {
        // Tested inside the callback, after the record has been read, so that an unknown property
        // costs only this edit. Testing it before the read would leave the record in the reader
        // and refuse the buffer.
        if (!IsKnownProp(rec.m_propID)) return;
        // The brace names the node being edited and encloses just the one property call. The early
        // return above comes before it opens, so no path through the callback leaves it open.
        VxDeltaMonitorEnabled::OpenLiveEditBrace(node.ID());
        node.SetVxProp(rec.m_propID, rec.m_value, rec.m_min, rec.m_max);
        VxDeltaMonitorEnabled::CloseLiveEditBrace();
      });
    case MethodSetIntValue:
      return ReadAndRun<SetIntValue>(io_reader, [&](const SetIntValue& rec) {
        if (IsKnownProp(rec.m_propID)) node.SetVxPropInt(rec.m_propID, rec.m_value, rec.m_min, rec.m_max);
      });
    case MethodAddRtpcCurve:
      return ReadAndRun<AddRtpcCurve>(io_reader, [&](const AddRtpcCurve& rec) { node.AddRtpcCurve(rec.m_param1, rec.m_param2.m_pItems); });
    case MethodUpdateRtpcCurves:
      return ReadAndRun<UpdateRtpcCurves>(io_reader, [&](const UpdateRtpcCurves& rec) {
        // The points of all the curves arrive in one flat array, so the node is given two counts:
        // the number of curves and the total number of points.
        node.UpdateRtpcCurves(rec.m_param1.Items(), rec.m_param1.m_uCount, rec.m_param2.m_pItems, rec.m_param2.m_uCount);
      });
    case MethodSetStateProperties:
      return ReadAndRun<SetStateProperties>(io_reader, [&](const SetStateProperties& rec) {
        node.SetStateProperties(rec.m_param1.m_uCount, rec.m_param1.Items());
      });
    case MethodUpdateStateGroups:
      return ReadAndRun<UpdateStateGroups>(io_reader, [&](const UpdateStateGroups& rec) {
        // Groups and states are separate arrays with separate counts; a group's own stateCount is
        // a field of its item.
        node.UpdateStateGroups(rec.m_param1.m_uCount, rec.m_param1.Items(), rec.m_param2.m_uCount, rec.m_param2.Items());
      });
    case MethodAddChild:
      return ReadAndRun<AddChild>(io_reader, [&](const AddChild& rec) { node.AddChild(rec.m_param1); });
    case MethodRemoveChild:
      return ReadAndRun<RemoveChild>(io_reader, [&](const RemoveChild& rec) {
        // AddChild takes the ID, but RemoveChild needs the node itself, so the ID is looked up
        // here. An ID that finds nothing is ignored, with the record already read.
        if (CVxParameterNodeBase* pChild = CVxParameterNodeBase::GetNodePtrAndAddRef(rec.m_param1)) {
          node.RemoveChild(pChild);
          // Gives back the lookup's own reference. Until here it keeps the child valid, even if
          // RemoveChild drops the parent's hold on it.
          pChild->Release();
        }
      });
    case MethodUpdateEffects:
      return ReadAndRun<UpdateEffects>(io_reader,
                                       [&](const UpdateEffects& rec) { node.UpdateEffects(rec.m_param1.m_uCount, rec.m_param1.Items(), 1); });
    case MethodUpdateMetadata:
      // Metadata travels in the same item type as effects, so a change to the wire form of
      // VxEffectUpdate changes both methods.
      return ReadAndRun<UpdateMetadata>(io_reader,
                                        [&](const UpdateMetadata& rec) { node.UpdateMetadata(rec.m_param1.m_uCount, rec.m_param1.Items()); });
    // The macro supplies the whole case with its return, and REC<ID> gives the record type that
    // belongs to this method. The third argument is only the start of the call; the macro adds the
    // record's value in brackets.
    VX_VALUE_METHOD(U32Value, MethodRemoveRtpcCurve, node.RemoveRtpcCurve);
    VX_VALUE_METHOD(U32Value, MethodAddStateGroup, node.AddStateGroup);
    case MethodRemoveStateGroup:
      return ReadAndRun<RemoveStateGroup>(io_reader, [&](const RemoveStateGroup& rec) {
        // Logged before the removal, while the group is still on the node.
        VxDeltaMonitorEnabled::LogStateUnset(&node, rec.m_param1);
        node.RemoveStateGroup(rec.m_param1);
      });
    case MethodAddState:
      return ReadAndRun<AddState>(io_reader, [&](const AddState& rec) { node.AddState(rec.m_param1, rec.m_param2); });
    case MethodRemoveState:
      return ReadAndRun<RemoveState>(io_reader, [&](const RemoveState& rec) { node.RemoveState(rec.m_param1, rec.m_param2); });
    case MethodSetStateValue:
      return ReadAndRun<SetStateValue>(io_reader, [&](const SetStateValue& rec) {
        node.SetStateValue(rec.m_group, rec.m_state, rec.m_propID, rec.m_fValue, rec.m_fDefault);
      });
    case MethodReplaceStateValues:
      return ReadAndRun<ReplaceStateValues>(io_reader, [&](const ReplaceStateValues& rec) {
        // The values are handed over as raw bytes, so the count passed here is a number of bytes
        // and not of properties.
        node.ReplaceStateValues(rec.m_param1, rec.m_param2, rec.m_param3.m_uCount, rec.m_param3.m_pItems);
      });
    VX_VALUE_METHOD(BoolValue, MethodPriorityApplyDistFactor, node.SetPriorityApplyDistFactor);
    VX_VALUE_METHOD(BoolValue, MethodPriorityOverrideParent, node.SetPriorityOverrideParent);
    VX_VALUE_METHOD(BoolValue, MethodUseState, node.UseState);
    case MethodSetStateSyncType:
      return ReadAndRun<SetStateSyncType>(io_reader, [&](const SetStateSyncType& rec) {
        node.SetStateSyncType(rec.m_param1, (VxSyncType)rec.m_param2);
      });
    case MethodSetFX:
      // A live edit outranks the bank's effects, not those the game set.
      return ReadAndRun<SetFX>(io_reader, [&](const SetFX& rec) { node.SetFX(rec.m_param1, rec.m_param2, rec.m_param3, 1); });
    VX_VALUE_METHOD(BoolValue, MethodBypassAllFX, node.MainBypassAllFX);
    case MethodBypassFX:
      return ReadAndRun<BypassFX>(io_reader, [&](const BypassFX& rec) { node.MainBypassFX(rec.m_param1, rec.m_param2); });
    VX_VALUE_METHOD(BoolValue, MethodMonitoringSolo, node.MonitoringSolo);
    VX_VALUE_METHOD(BoolValue, MethodMonitoringMute, node.MonitoringMute);
    case MethodSetAuxBusSend:
      return ReadAndRun<SetAuxBusSend>(io_reader, [&](const SetAuxBusSend& rec) { node.SetAuxBusSend(rec.m_param1, rec.m_param2); });
    VX_VALUE_METHOD(BoolValue, MethodSetUseGameAuxSends, node.SetUseGameAuxSends);
    VX_VALUE_METHOD(BoolValue, MethodPosSetPositioningOverride, node.PosSetPositioningOverride);
    // The three positioning enumerations travel as u32 but only their low byte is the value.
    case MethodPosSetPanningType:
      // A wire value of 0x102 reaches the node as 2. The macro can't be used here because it
      // passes the value unmasked.
      return ReadAndRun<U32Value<MethodPosSetPanningType>>(
          io_reader, [&](const U32Value<MethodPosSetPanningType>& rec) { node.PosSetPanningType(rec.m_param1 & 0xFFu); });
    VX_VALUE_METHOD(BoolValue, MethodSetListenerRelativeRouting, node.SetListenerRelativeRouting);
    case MethodPosSetSpatializationMode:
      return ReadAndRun<U32Value<MethodPosSetSpatializationMode>>(
          io_reader, [&](const U32Value<MethodPosSetSpatializationMode>& rec) { node.PosSetSpatializationMode(rec.m_param1 & 0xFFu); });
    case MethodPosSet3DPositionType:
      return ReadAndRun<U32Value<MethodPosSet3DPositionType>>(
          io_reader, [&](const U32Value<MethodPosSet3DPositionType>& rec) { node.PosSet3DPositionType(rec.m_param1 & 0xFFu); });
    VX_VALUE_METHOD(U32Value, MethodPosSetAttenuationID, node.PosSetAttenuationID);
    VX_VALUE_METHOD(BoolValue, MethodPosEnableAttenuation, node.PosEnableAttenuation);
    VX_VALUE_METHOD(BoolValue, MethodPosSetHoldEmitterPosAndOrient, node.PosSetHoldEmitterPosAndOrient);
    VX_VALUE_METHOD(BoolValue, MethodPosSetHoldListenerOrient, node.PosSetHoldListenerOrient);
    // Unlike the three masked enumerations above, the path mode is passed on with all 32 bits.
    VX_VALUE_METHOD(U32Value, MethodPosSetPathMode, node.PosSetPathMode);
    VX_VALUE_METHOD(BoolValue, MethodPosSetIsLooping, node.PosSetIsLooping);
    case MethodPosSetTransition:
      return ReadAndRun<PosSetTransition>(io_reader, [&](const PosSetTransition& rec) { node.PosSetTransition(rec.m_param1); });
    case MethodPosSetPath:
      return ReadAndRun<PosSetPath>(io_reader, [&](const PosSetPath& rec) {
        node.PosSetPath(rec.m_param1.m_pItems, rec.m_param1.m_uCount, rec.m_param2.m_pItems, rec.m_param2.m_uCount);
      });
    case MethodRemoveOutputBus:
      // The record has no fields, but it still has to be read: the header must leave the reader,
      // or the framework would see no progress and refuse the buffer.
      return ReadAndRun<RemoveOutputBus>(io_reader, [&](const RemoveOutputBus&) { node.RemoveOutputBus(); });
    case MethodPosUpdatePathPoint:
      return ReadAndRun<PosUpdatePathPoint>(io_reader, [&](const PosUpdatePathPoint& rec) {
        // Copies the vector into the plain X, Y, Z array that the node call takes. The array is
        // gone when the callback returns, so the node must not keep the pointer.
        const VxReal32 pos[3] = {rec.m_pos.X, rec.m_pos.Y, rec.m_pos.Z};
        node.PosUpdatePathPoint(rec.m_path, rec.m_vertex, pos, rec.m_iDurationMs);
      });
    case MethodPosSetPathRange:
      return ReadAndRun<PosSetPathRange>(io_reader,
                                         [&](const PosSetPathRange& rec) { node.PosSetPathRange(rec.m_path, rec.m_x, rec.m_y, rec.m_z); });
    VX_VALUE_METHOD(BoolValue, MethodSetEnableDiffraction, node.SetEnableDiffraction);
    VX_VALUE_METHOD(U32Value, MethodSetReflectionsAuxBus, node.SetReflectionsAuxBus);
    VX_VALUE_METHOD(BoolValue, MethodSetOverrideReflectionsAuxBus, node.SetOverrideReflectionsAuxBus);
    default:
      // Nothing has been read at this point. Without a known record type its length can't be told,
      // so the record can't be stepped over.
      return false;
  }
}

// A second unchecked downcast, from the node base to the narrower class. It holds only for proxies
// bound to actor-mixer hierarchy nodes; a bus proxy must derive from ParameterableProxyConnected
// instead.
CVxParameterNode* ParameterNodeProxyConnected::ParamNode() const { return static_cast<CVxParameterNode*>(Node()); }

// Tries the methods that only hierarchy nodes have and forwards the others with the reader still
// at the start of the record, so the base can read the header itself.
bool ParameterNodeProxyConnected::HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader,
                                                CommandDataSerializer& io_reply) {
  using namespace ParameterNodeProxyCommandData;
  using ParameterableProxyCommandData::BoolValue;
  using ParameterableProxyCommandData::U32Value;
  CVxParameterNode* pNode = ParamNode();
  // The base makes the same null test and refuses the record unread, so the rule for an unbound
  // proxy is kept in one place.
  if (!pNode) return ParameterableProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
  CVxParameterNode& node = *pNode;
  // The IDs here begin at 48, just past the base's last one, 47. Keep the two ranges apart: an ID
  // present in both would be taken here and never reach the base.
  switch (in_uMethodID) {
    VX_VALUE_METHOD(BoolValue, MethodMaxNumInstIgnoreParent, node.SetMaxNumInstIgnoreParent);
    case MethodSetMaxNumInstances:
      return ReadAndRun<SetMaxNumInstances>(io_reader, [&](const SetMaxNumInstances& rec) { node.SetMaxNumInstances(rec.m_param1); });
    VX_VALUE_METHOD(BoolValue, MethodSetMaxReachedBehavior, node.SetMaxReachedBehavior);
    VX_VALUE_METHOD(BoolValue, MethodSetOverLimitBehavior, node.SetOverLimitBehavior);
    VX_VALUE_METHOD(BoolValue, MethodOverrideFXParent, node.OverrideFXParent);
    VX_VALUE_METHOD(BoolValue, MethodOverrideMetadataParent, node.OverrideMetadataParent);
    case MethodSetBelowThresholdBehavior:
      return ReadAndRun<U32Value<MethodSetBelowThresholdBehavior>>(
          io_reader, [&](const U32Value<MethodSetBelowThresholdBehavior>& rec) {
            // Written out because the macro would pass the u32 as it is, while the setter takes
            // the engine's enumeration.
            node.SetBelowThresholdBehavior((VxBelowThresholdBehavior)rec.m_param1);
          });
    VX_VALUE_METHOD(BoolValue, MethodSetVVoicesOptOverrideParent, node.SetVVoicesOptOverrideParent);
    VX_VALUE_METHOD(BoolValue, MethodSetIsGlobalLimit, node.SetIsGlobalLimit);
    VX_VALUE_METHOD(U32Value, MethodSetVirtualQueueBehavior, node.SetVirtualQueueBehavior);
    VX_VALUE_METHOD(BoolValue, MethodSetOverrideGameAuxSends, node.SetOverrideGameAuxSends);
    VX_VALUE_METHOD(BoolValue, MethodSetOverrideUserAuxSends, node.SetOverrideUserAuxSends);
    VX_VALUE_METHOD(BoolValue, MethodSetOverrideHdrEnvelope, node.SetOverrideHdrEnvelope);
    VX_VALUE_METHOD(BoolValue, MethodSetOverrideAnalysis, node.SetOverrideAnalysis);
    VX_VALUE_METHOD(BoolValue, MethodSetNormalizeLoudness, node.SetNormalizeLoudness);
    VX_VALUE_METHOD(BoolValue, MethodSetEnableEnvelope, node.SetEnableEnvelope);
    VX_VALUE_METHOD(BoolValue, MethodSetOverrideMidiEventsBehavior, node.SetOverrideMidiEventsBehavior);
    VX_VALUE_METHOD(BoolValue, MethodSetOverrideMidiNoteTracking, node.SetOverrideMidiNoteTracking);
    VX_VALUE_METHOD(BoolValue, MethodSetEnableMidiNoteTracking, node.SetEnableMidiNoteTracking);
    VX_VALUE_METHOD(BoolValue, MethodSetIsMidiBreakLoopOnNoteOff, node.SetIsMidiBreakLoopOnNoteOff);
    default:
      return ParameterableProxyConnected::HandleExecute(in_uMethodID, io_reader, io_reply);
  }
}

#undef VX_VALUE_METHOD

namespace {
// An actor-mixer has no methods beyond the node's.
class ActorMixerProxyConnected : public ParameterNodeProxyConnected {
 public:
  // If the ID names a node of another category, or there is no index, the proxy comes out unbound
  // and GetIndexable returns null.
  explicit ActorMixerProxyConnected(VxUniqueID in_uID) {
    BindOrCreateNode<CVxActorMixer>(in_uID, VxNodeCategory_ActorMixer);
  }
};
// The store builds a proxy in place, in storage of the base's size. A data member added to this
// class would overrun that storage, so the build stops here instead.
static_assert(sizeof(ActorMixerProxyConnected) == kObjectProxyStorageSize, "proxies add no data");

}  // namespace

namespace VX {
namespace Proxies {
// Fills the slot only when it is empty, so a builder set earlier with SetObjectProxyBuilder stays
// in force.
void RegisterNodeProxyBuilders() { SetDefaultObjectProxyBuilder(ObjectProxyStoreCommandData::ObjectType_ActorMixer, &BuildObjectProxy<ActorMixerProxyConnected>); }
}  // namespace Proxies
}  // namespace VX
