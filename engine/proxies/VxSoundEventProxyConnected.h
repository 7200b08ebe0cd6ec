// The live-edit proxies of sounds, events and dialogue events, and MultiSwitchProxyConnected: the
// decision tree and arguments of an object that chooses its child by a path of switches and
// states (a dialogue event here; a music switch container reuses it). None adds data.
#pragma once

#include "base/VxAssert.h"
#include "monitor/VxDeltaMonitor.h"
#include "proxies/VxParameterableProxyConnected.h"
#include "proxies/VxSoundEventProxyRecords.h"

class CVxDialogueEvent;

// BASE's methods besides 1, 2 (properties), 1000 (tree) and 1001 (arguments) on the object of
// class OBJ bound in the index category CATEGORY. In the nodes' index (which holds every node
// class) only a node of NODE_CATEGORY is bound (see ParameterableProxyConnected::BindOrCreateNode).
constexpr VxUInt32 kAnyNodeCategory = 0xFFFFFFFFu;
template <class BASE, class OBJ, VxUInt32 CATEGORY, VxUInt32 NODE_CATEGORY = kAnyNodeCategory>
class MultiSwitchProxyConnected : public BASE {
 public:
  explicit MultiSwitchProxyConnected(VxUniqueID in_uID) {
    if (!g_pIndex) return;
    CVxIndexable* p = g_pIndex->GetIndex(CATEGORY).template AddRefOrCreate<OBJ>(in_uID);
    if (NODE_CATEGORY != kAnyNodeCategory && p && !ParameterableProxyConnected::IsNodeOfCategory(p, NODE_CATEGORY)) {
      ParameterableProxyConnected::RefuseNodeOfOtherCategory(p, in_uID, NODE_CATEGORY);
      return;
    }
    this->SetIndexable(p);
  }
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override {
    using namespace MultiSwitchProxyCommandData;
    using ProxyCommandData::ReadAndRun;
    OBJ* pObj = static_cast<OBJ*>(this->m_pIndexable);
    if (!pObj) return BASE::HandleExecute(in_uMethodID, io_reader, io_reply);
    switch (in_uMethodID) {
      case MethodSetValue:
        return ReadAndRun<SetValue>(io_reader, [&](const SetValue& rec) { SetFloatProp(*pObj, rec); });
      case MethodSetIntValue:
        return ReadAndRun<SetIntValue>(io_reader,
                                       [&](const SetIntValue& rec) { pObj->SetVxProp(rec.m_propID, rec.m_value, rec.m_min, rec.m_max); });
      case MethodSetDecisionTree:
        return ReadAndRun<SetDecisionTree>(io_reader, [&](const SetDecisionTree& rec) {
          pObj->SetDecisionTree(rec.m_tree.m_pItems, rec.m_tree.m_uCount, rec.m_uDepth);
        });
      case MethodSetArguments:
        return ReadAndRun<SetArguments>(io_reader, [&](const SetArguments& rec) {
          // One count indexes both arrays: a record whose counts differ is refused (read whole).
          if (rec.m_args.m_uCount != rec.m_groupTypes.m_uCount) return;
          pObj->SetArguments(rec.m_args.m_pItems, rec.m_groupTypes.m_pItems, rec.m_args.m_uCount);
        });
      default:
        return BASE::HandleExecute(in_uMethodID, io_reader, io_reply);
    }
  }

 private:
  // A float edit inside a live-edit brace.
  template <class T>
  static void SetFloatProp(T& io_obj, const MultiSwitchProxyCommandData::SetValue& in_rec) {
    VxDeltaMonitorEnabled::OpenLiveEditBrace(io_obj.ID());
    io_obj.SetVxProp(in_rec.m_propID, in_rec.m_value, in_rec.m_min, in_rec.m_max);
    VxDeltaMonitorEnabled::CloseLiveEditBrace();
  }
  // A dialogue event has no float property: the record, read whole, is dropped and counted; no
  // brace, so nothing is posted.
  static void SetFloatProp(CVxDialogueEvent&, const MultiSwitchProxyCommandData::SetValue&) {
    ObjectProxyConnected::CountDroppedRecord();
  }
};

// The dialogue event's base: no method of its own (an unknown method is refused unread).
class DialogueEventProxyConnectedBase : public ObjectProxyConnected {
 public:
  bool HandleExecute(VxUInt16, CommandDataSerializer&, CommandDataSerializer&) override { return false; }
};

namespace VX {
namespace Proxies {
// The builders of the sound, event and dialogue-event proxies.
void RegisterSoundEventProxyBuilders();
}  // namespace Proxies
}  // namespace VX
