// VX::CVxBusCtx: names one instance of the bus graph: a bus together with the game object it is
// mixed for (none for the bus's global instance), or, without a bus, an output device's own mix
// (by device ID). Holds one reference on its game object; the bus is borrowed. Moving transfers
// the reference and empties the source; a copy takes a reference of its own. Created, moved and
// destroyed on the audio thread outside the frame's parallel phase (reference counts change).
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"

class CVxBus;
class CVxRegisteredObj;
class VxEffectSlots;
struct VxFXDesc;
struct VxEffectStruct;

namespace VX {

class CVxBusCtx {
 public:
  CVxBusCtx() {}
  // Takes a reference on the game object when there is one.
  CVxBusCtx(CVxBus* in_pBus, CVxRegisteredObj* in_pGameObj);
  // A device's own context (no bus, no game object); the ID must not be 0.
  explicit CVxBusCtx(VxOutputDeviceID in_deviceID);
  static CVxBusCtx ForDevice(VxOutputDeviceID in_deviceID) { return CVxBusCtx(in_deviceID); }
  CVxBusCtx(CVxBusCtx&& io_other);
  CVxBusCtx& operator=(CVxBusCtx&& io_other);
  CVxBusCtx(const CVxBusCtx& in_other);
  CVxBusCtx& operator=(const CVxBusCtx& in_other);
  ~CVxBusCtx();

  // The context of the bus with the registered game object of that ID (with its own
  // reference); without such an object the context has no game object.
  static CVxBusCtx LookupGameObjectAndCreateBusCtx(CVxBus* in_pBus, VxGameObjectID in_gameObjID);

  bool operator==(const CVxBusCtx& in_o) const {
    return m_pBus == in_o.m_pBus && m_idOutputDevice == in_o.m_idOutputDevice && m_pBoundObject == in_o.m_pBoundObject;
  }
  bool operator!=(const CVxBusCtx& in_o) const { return !(*this == in_o); }

  // The context of the first mixing bus above (the parent bus's mixing bus) with the same game
  // object; empty when there is none.
  CVxBusCtx FindParentCtx() const;

  bool HasBus() const { return m_pBus != nullptr; }
  CVxBus* GetBus() const { return m_pBus; }
  VxUniqueID ID() const;
  bool HasGameObject() const { return m_pBoundObject != nullptr; }
  CVxRegisteredObj* GameObject() const { return m_pBoundObject; }
  // VX_INVALID_GAME_OBJECT without a game object.
  VxGameObjectID GameObjectID() const;
  VxOutputDeviceID DeviceID() const { return m_idOutputDevice; }
  bool IsTopBusCtx() const;
  bool IsAuxBus() const;
  // The bus's own configuration; empty without a bus.
  VxChannelConfig GetChannelConfig() const;
  // The effects in force for the context's game object (null without a bus).
  const VxEffectSlots* GetFXSlots() const;
  // The effect ID in force for a slot and its bypass (0 and false without a bus).
  void GetFX(VxUInt32 in_uSlot, VxUniqueID& out_fxID, bool& out_bBypass) const;
  // The same as a descriptor (the effect object referenced and the bypass value).
  void GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc) const;
  // The media ID at a data index of the slot's effect; 0xFFFFFFFF without one.
  void GetFXDataID(VxUInt32 in_uSlot, VxUInt32 in_uDataIndex, VxUInt32& out_id) const;

 private:
  void ReleaseObject();
  CVxBus* m_pBus = nullptr;                    // borrowed
  VxOutputDeviceID m_idOutputDevice = 0;       // only without a bus
  CVxRegisteredObj* m_pBoundObject = nullptr;  // one reference held
};

}  // namespace VX
