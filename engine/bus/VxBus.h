// CVxBus: a bus of the bus tree (a mixing bus or an auxiliary bus): the audio-device share set it
// outputs to (top-level busses), its channel configuration, and the process-wide mute of the
// busses that carry background music. Indexed in the busses category and reference-counted like
// every node; the bank creates it. Audio thread or global lock; no lock of its own.
#pragma once

#include "base/VxChannelConfig.h"
#include "hierarchy/VxParameterNodeBase.h"

class CVxBus : public CVxParameterNodeBase {
 public:
  // A new bus (memory category 2); null when memory is short.
  static CVxBus* Create(VxUniqueID in_id, bool in_bIsAuxBus = false);

  VxUInt32 NodeCategory() const override { return m_bIsAux ? VxNodeCategory_AuxBus : VxNodeCategory_Bus; }
  // Requests reach the voices routed through the bus; the voice graph is not built, so only the
  // requests are counted.
  void ExecuteAction(ActionParams& in_rParams) override;
  VxUInt32 NumActionsReceived() const { return m_uActions; }
  // Reads a bank record: u32 ID, u32 parent bus ID (0 at the top), u32 audio-device share set.
  // VX_BankReadError when short.
  virtual VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);
  VxUniqueID ParentBusID() const { return m_parentBusID; }

  // A bus without a parent bus is a top-level bus: its configuration is the device's.
  bool IsTopBus() const { return Parent() == nullptr && ParentBus() == nullptr; }
  // The audio-device share set of the device this top-level bus outputs to.
  void SetBusDevice(VxUniqueID in_deviceShareSetID) { m_deviceShareSetID = in_deviceShareSetID; }
  VxUniqueID GetBusDevice() const { return m_deviceShareSetID; }
  // The bus's own channel configuration (an empty one: follow the parent).
  void ChannelConfig(VxChannelConfig in_config) { m_channelConfig = in_config; }
  VxChannelConfig GetChannelConfig() const { return m_channelConfig; }
  // The bus's output is instantiated once per listener of its game object.
  bool HasListenerRelativeRouting() const { return m_bListenerRelative; }
  void SetListenerRelativeRouting(bool in_b) { m_bListenerRelative = in_b; }
  // Adopts a node of the actor-mixer tree as its output: sets the node's output bus. VX_Success.
  VXRESULT AddChildInternal(CVxParameterNodeBase* in_pChild) override {
    if (!in_pChild) return VX_InvalidParameter;
    in_pChild->SetParentBus(this);
    return VX_Success;
  }
  // The bus mixes its inputs into a buffer of its own.
  bool IsMixingBus() const { return m_bMixing; }
  void SetMixingBus(bool in_b) { m_bMixing = in_b; }
  // A high-dynamic-range bus.
  bool IsHdrBus() const { return m_bHdr; }
  void SetHdrBus(bool in_b) { m_bHdr = in_b; }

  // Background-music busses: muted or unmuted for every bus at once; the game's callback of the
  // init settings hears each change (called on this thread).
  static void MuteBackgroundMusic();
  static void UnmuteBackgroundMusic();
  static bool IsBackgroundMusicMuted() { return s_bBackgroundMusicMuted; }

 protected:
  CVxBus(VxUniqueID in_id, bool in_bIsAuxBus) : CVxParameterNodeBase(in_id), m_bIsAux(in_bIsAuxBus) {}
  ~CVxBus() override {}
  void DestroyIndexable() override;

 private:
  static void SetBackgroundMusicMute(bool in_bMute);

  VxUniqueID m_deviceShareSetID = 0;
  VxUniqueID m_parentBusID = 0;
  VxChannelConfig m_channelConfig;
  VxUInt32 m_uActions = 0;
  bool m_bIsAux;
  bool m_bListenerRelative = false;
  bool m_bHdr = false;
  bool m_bMixing = true;
  static bool s_bBackgroundMusicMuted;
};
