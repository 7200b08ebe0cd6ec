// The live-edit proxies of actions. Each binds the indexed action of its ID when it has exactly
// the proxy's action type (scope byte included), else replaces it in the index by a new action of
// that type: an action's class is fixed at creation, so a type changed in the tool reaches the
// engine as a new proxy. No proxy adds data: the action is the base's indexable.
#pragma once

#include "proxies/VxObjectProxyConnected.h"

class CVxAction;

class ActionProxyConnected : public ObjectProxyConnected {
 public:
  // Binds (or makes) the action of that type and ID; none for ID 0, a failed allocation or an
  // index that five times in a row gained the ID under the proxy's feet.
  ActionProxyConnected(VxUInt16 in_eActionType, VxUniqueID in_uID);
  // Properties (the delay, property 57, from milliseconds to samples), target and fade curve.
  // A property the tables do not hold is read whole and ignored. Asserts and reads nothing for a
  // method no action kind knows.
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override;

 protected:
  CVxAction& Action() const;
};

// The actions that keep an exception list (method 16).
class ActionExceptProxyConnected : public ActionProxyConnected {
 public:
  using ActionProxyConnected::ActionProxyConnected;
  bool HandleExecute(VxUInt16 in_uMethodID, CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) override;
};

namespace VX {
namespace Proxies {
// The action proxies' builders, one per kind.
void RegisterActionProxyBuilders();
}  // namespace Proxies
}  // namespace VX
