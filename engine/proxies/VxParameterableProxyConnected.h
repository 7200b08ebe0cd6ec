// The live-edit proxies of the nodes and busses: ParameterableProxyConnected takes the edits
// every node and bus accepts, ParameterNodeProxyConnected adds those of the actor-mixer
// hierarchy's nodes and hands any other method to its base. Neither adds data: the engine object
// is the base's indexable, viewed as the node it is.
#pragma once

#include "proxies/VxObjectProxyConnected.h"
#include "soundengine/VxAudioLibIndex.h"

class CVxParameterNodeBase;
class CVxParameterNode;

class ParameterableProxyConnected : public ObjectProxyConnected {
 public:
  // Runs one edit on the node when its record was read whole; the tool gets no reply. A
  // property ID beyond the node's tables is taken and ignored. False for a record cut short and
  // for a method no node knows (asserts, reads nothing).
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override;

 protected:
  // Binds the object of the ID in the index, made there as a new T when no bank loaded it.
  template <class T, class... ARGS>
  void BindOrCreate(CVxIndexBase* in_pIndex, VxUniqueID in_uID, ARGS... in_args) {
    if (in_pIndex) SetIndexable(in_pIndex->AddRefOrCreate<T>(in_uID, in_args...));
  }
  // The same for a node of the actor-mixer or music hierarchy, whose index holds nodes of every
  // class: an ID that names a node of another category than in_eCategory (the tool asking for a
  // switch container where a bank loaded a sound) binds nothing, with an error message naming the
  // node, so that the store makes no proxy and the proxy's methods never see a node of another
  // class as their own.
  template <class T, class... ARGS>
  void BindOrCreateNode(VxUniqueID in_uID, VxUInt32 in_eCategory, ARGS... in_args) {
    if (!g_pIndex) return;
    CVxIndexable* p = g_pIndex->GetAudioNode().AddRefOrCreate<T>(in_uID, in_args...);
    if (p && !IsNodeOfCategory(p, in_eCategory)) {
      RefuseNodeOfOtherCategory(p, in_uID, in_eCategory);
      return;
    }
    SetIndexable(p);
  }

 public:
  static bool IsNodeOfCategory(CVxIndexable* in_pNode, VxUInt32 in_eCategory);
  // Posts the error and releases the binding's reference.
  static void RefuseNodeOfOtherCategory(CVxIndexable* in_pNode, VxUniqueID in_uID, VxUInt32 in_eCategory);

 protected:
  CVxParameterNodeBase* Node() const;
};

class ParameterNodeProxyConnected : public ParameterableProxyConnected {
 public:
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override;

 protected:
  CVxParameterNode* ParamNode() const;
};

namespace VX {
namespace Proxies {
// Builders of the node proxies whose object types have no methods of their own (actor-mixers).
void RegisterNodeProxyBuilders();
// Builders of the bus and auxiliary-bus proxies.
void RegisterBusProxyBuilders();
// Builders of the container and blend-layer proxies.
void RegisterContainerProxyBuilders();
// Builders of the share-set, custom-effect and audio-device proxies.
void RegisterEffectProxyBuilders();
// Milliseconds of the tool as samples at the core rate, truncated toward zero.
VxInt32 MillisecondsToSamples(VxInt32 in_iMs);
}  // namespace Proxies
}  // namespace VX
