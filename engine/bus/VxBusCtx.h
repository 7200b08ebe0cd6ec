// VX::CVxBusCtx: names one instance of the bus graph: a bus together with the game object it is
// mixed for, or, without a bus, an output device's own mix (by device ID). Plain value type; the
// game object is borrowed (the registry owns it). Audio thread under the global lock.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"

class CVxBus;
class CVxRegisteredObj;

namespace VX {

class CVxBusCtx {
 public:
  CVxBusCtx() {}
  CVxBusCtx(CVxBus* in_pBus, CVxRegisteredObj* in_pGameObj) : m_pBus(in_pBus), m_pGameObj(in_pGameObj) {}
  // A device's own context (no bus, no game object).
  static CVxBusCtx ForDevice(VxOutputDeviceID in_deviceID) {
    CVxBusCtx ctx;
    ctx.m_deviceID = in_deviceID;
    return ctx;
  }
  // The context of the bus with the registered game object of that ID; without such an object
  // the context has no game object.
  static CVxBusCtx LookupGameObjectAndCreateBusCtx(CVxBus* in_pBus, VxGameObjectID in_gameObjID);

  bool operator==(const CVxBusCtx& in_o) const {
    return m_pBus == in_o.m_pBus && m_deviceID == in_o.m_deviceID && m_pGameObj == in_o.m_pGameObj;
  }
  bool operator!=(const CVxBusCtx& in_o) const { return !(*this == in_o); }

  // The parent bus's context with the same game object (no bus when there is no parent bus).
  CVxBusCtx FindParentCtx() const;

  bool HasBus() const { return m_pBus != nullptr; }
  CVxBus* GetBus() const { return m_pBus; }
  VxUniqueID ID() const;
  bool HasGameObject() const { return m_pGameObj != nullptr; }
  CVxRegisteredObj* GameObject() const { return m_pGameObj; }
  // VX_INVALID_GAME_OBJECT without a game object.
  VxGameObjectID GameObjectID() const;
  VxOutputDeviceID DeviceID() const { return m_deviceID; }
  // The bus's own configuration; empty without a bus.
  VxChannelConfig GetChannelConfig() const;

 private:
  CVxBus* m_pBus = nullptr;                // borrowed
  VxOutputDeviceID m_deviceID = 0;         // only without a bus
  CVxRegisteredObj* m_pGameObj = nullptr;  // borrowed
};

}  // namespace VX
