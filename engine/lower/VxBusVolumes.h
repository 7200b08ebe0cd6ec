// CVxBusVolumes: the volume side of a bus instance: its bus context (a bus on a game object, or
// a device's own mix), the base volume ramp of the frame (previous and next bus volume) and the
// bus's callback flags. Base of the effect chain and of the mix-bus node. Audio thread and the
// node's own bus job; no lock.
#pragma once

#include "bus/VxBusCtx.h"
#include "lower/VxRamp.h"
#include "playback/VxBehavioralCtx.h"
#include "voice/VxVPL3dMixable.h"

class CVxBusVolumes : public CVxVPL3dMixable {
 public:
  CVxBusVolumes() : CVxVPL3dMixable(true) {}
  ~CVxBusVolumes() override {}

  const VX::CVxBusCtx& GetBusContext() const { return m_busCtx; }
  VxGameObjectID GetGameObjectID() const override { return m_busCtx.GameObjectID(); }
  // The bus's ID, 0 without a bus.
  VxUniqueID BusID() const { return m_busCtx.HasBus() ? m_busCtx.ID() : 0; }

  // Previous and next bus volume of this frame (what the device push and the meters apply).
  const VxRamp& GetBaseVolume() const { return m_baseVolume; }
  // The frame's bus volume: the previous value becomes the old next one once a volume exists,
  // else the new value itself (no ramp in from nothing).
  void UpdateBaseVolume(VxReal32 in_fVolume) {
    m_baseVolume.fPrev = m_bVolumeRampValid ? m_baseVolume.fNext : in_fVolume;
    m_baseVolume.fNext = in_fVolume;
    m_bVolumeRampValid = true;
  }
  bool IsVolumeRampValid() const { return m_bVolumeRampValid; }

  // Graph analysis, once a frame before the connections are updated: the context's parameters
  // are brought up to date (in full when they were invalidated) and give the node volume; an
  // instance without context (a device's own mix) is at unity. No allocation.
  void ComputeVolumeRays() {
    if (!m_pCtx) {
      SetBehavioralVolume(1.0f);
      return;
    }
    m_pCtx->CalcEffectiveParams();
    SetBehavioralVolume(m_pCtx->ComputeBehavioralNodeVolume());
    CVxVPL3dMixable::ComputeVolumeRays();
  }

  bool HasVolumeCallback() const { return m_bVolumeCallback; }
  void SetVolumeCallback(bool in_b) { m_bVolumeCallback = in_b; }
  // Meter types (5 bits) the bus's metering callback asked for; 0 without a callback.
  VxUInt8 MeteringCallbackTypes() const { return m_uMeteringCallbackTypes; }
  void SetMeteringCallbackTypes(VxUInt8 in_u) { m_uMeteringCallbackTypes = (VxUInt8)(in_u & 0x1F); }
  VxUInt8 PluginMeteringTypes() const { return m_uPluginMeteringTypes; }
  void SetPluginMeteringTypes(VxUInt8 in_u) { m_uPluginMeteringTypes = (VxUInt8)(in_u & 0x1F); }

 protected:
  VX::CVxBusCtx m_busCtx;
  VxRamp m_baseVolume;
  bool m_bVolumeRampValid = false;
  bool m_bVolumeCallback = false;
  VxUInt8 m_uMeteringCallbackTypes = 0;
  VxUInt8 m_uPluginMeteringTypes = 0;
};
