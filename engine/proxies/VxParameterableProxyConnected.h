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
