// CVxBusFXContext: what an effect on a bus sees of the engine: its bus instance (bus and game
// object), its slot, the device the bus reaches, its media (fetched before Init and on the
// plug-in's first request), its custom game data and its monitor posts. One per effect instance
// of a bus instance's effect chain, owned by that chain's node (the bus effect node, borrowed),
// which answers the mixer services, the output objects and the downstream gain.
// Audio thread; nothing here locks a game-thread lock. Fetching a media on request takes the
// bank manager's media lock and may add one entry to the media array.
#pragma once

#include "bus/VxBusCtx.h"
#include "bus/VxEffectContextBase.h"

class CVxBusFX;
struct VxTransform;

class CVxBusFXContext : public CVxEffectContextBase {
 public:
  // in_pluginID: the merged plug-in ID of the slot's effect, which names the custom game data
  // the effect reads. A context made without its node (a bus instance's answers alone) answers
  // the node's questions as a bus without effect node does.
  CVxBusFXContext(CVxBusFX* in_pBusFX, VxUInt32 in_uSlot, const VX::CVxBusCtx& in_busCtx, VxUInt32 in_pluginID = 0)
      : m_pBusFX(in_pBusFX), m_busCtx(in_busCtx), m_pluginID(in_pluginID) {
    SetSlotIndex(in_uSlot);
  }

  CVxBusFX* GetBusFX() const { return m_pBusFX; }
  const VX::CVxBusCtx& GetBusContext() const { return m_busCtx; }
  // The frame length handed to the effect.
  VxUInt16 GetMaxBufferLength() const;
  // The node's panning on the device's speakers.
  VXRESULT _Compute3DPositioning(const VxTransform& in_transform, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                 VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_in, VxUInt32 in_uChanMask,
                                 VxChannelConfig in_out);
  VXRESULT ComputeSpeakerVolumesDirect(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32 in_fCenterPerc,
                                       VxReal32* out_pVolumes);

  // ---- IVxPluginContextBase ----
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override;
  // The device ID and sink plug-in the bus reaches; both 0xFFFFFFFF without one. VX_Success.
  VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const override;
  // The media of that index, fetched on the first request (or again while the entry fetched
  // before Init has no data) from the media ID the bus's effect names for this slot; null and 0
  // when there is none or its payload cannot be found.
  void GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) override;
  // What the game set for this bus, the bus instance's game object (or all game objects) and the
  // slot's plug-in.
  void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override;
  // The block as plug-in monitor data of this bus, game object, plug-in and effect object.
  VXRESULT PostMonitorData(void* in_pData, VxUInt32 in_uSize) override;
  // A plug-in error of this bus (code 204); nothing when the slot's plug-in cannot be found.
  VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) override;
  // The node's downstream gain, linear (1 without node).
  VxReal32 GetDownstreamGain() override;
  VXRESULT GetParentChannelConfig(VxChannelConfig& out_config) const override;
  VxUInt32 GetAudioNodeID() const override { return m_busCtx.ID(); }
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override;

  // ---- IVxEffectPluginContext ----
  // An effect on an auxiliary bus runs on what is sent to it.
  bool IsSendModeEffect() const override { return m_busCtx.IsAuxBus(); }
  VX::IVxVoicePluginInfo* GetVoiceInfo() override { return nullptr; }
  VX::IVxMixerPluginContext* GetMixerCtx() override;
  VXRESULT CreateOutputObjects(VxChannelConfig in_config, VxAudioObjects& io_objects) override;
  void GetOutputObjects(VxAudioObjects& io_objects) override;

 private:
  // The plug-in ID of this context's instance as the node runs it, else the one given; and the
  // slot's effect object (0 and false when none).
  VxUInt32 PluginID() const;
  void EffectObject(VxUniqueID& out_fxID, bool& out_bShareSet) const;

  CVxBusFX* m_pBusFX;  // borrowed: the node that owns this context
  VX::CVxBusCtx m_busCtx;
  VxUInt32 m_pluginID;
};
