// Small records the output manager, its devices and their sinks share: a sink's 3D-audio
// capabilities, the device metering record handed to the game, the meter-context factory, and a
// device as a sink's device list describes it.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"
#include "dsp/VxMeterCtx.h"
#include "output/VxAudioObjects.h"

// What a sink offers for object-based output.
struct Vx3DAudioSinkCapabilities {
  VxChannelConfig channelConfig;             // of the main mix for object-based output
  VxUInt32 uMaxSystemAudioObjects;           // 0: the sink takes no system audio objects
  VxUInt32 uAvailableSystemAudioObjects;     // how many it can take now, never above the maximum
  bool bHasPassthroughMix;                   // takes a separate stereo passthrough mix
  bool bAcceptsMultichannelObjects;          // takes objects of more than one channel

  // Only the channel configuration is emptied; Clear() empties everything.
  Vx3DAudioSinkCapabilities() : channelConfig() {}
  void Clear() {
    channelConfig.Clear();
    uMaxSystemAudioObjects = 0;
    uAvailableSystemAudioObjects = 0;
    bHasPassthroughMix = false;
    bAcceptsMultichannelObjects = false;
  }
};

// One output device of a sink's device list. The name field is the sink's own; construction
// leaves it alone.
struct VxDeviceDescription {
  VxUInt32 idDevice;
  char deviceName[260];
  VxUInt32 deviceStateMask;
  bool isDefaultDevice;
  VxDeviceDescription() : idDevice(0), deviceStateMask(0), isDefaultDevice(false) {}
};

// The record passed to the game's output-device metering callback; zeroed before it is filled.
struct VxOutputDeviceMeteringCallbackInfo {
  void* pCookie = nullptr;                 // from the registration
  VxUInt64 gameObjID = 0;                  // stays 0 for a device
  const VxMeterCtx* pMainMixMetering = nullptr;
  VxChannelConfig mainMixConfig;
  const VxMeterCtx* pPassthroughMetering = nullptr;  // null without a passthrough meter context
  VxChannelConfig passthroughMixConfig;
  VxUInt32 uNumSystemAudioObjects = 0;
  const VxMeterCtx* const* ppSystemAudioObjectsMetering = nullptr;  // null when there are none
  VxMeteringFlags eMeteringFlags = VxMeteringFlags_None;      // from the registration
};

// Makes and keeps the meter context of one metered buffer. Audio thread or global lock.
class VxMeterCtxFactory {
 public:
  VxMeterCtxFactory() {}
  ~VxMeterCtxFactory() { DeleteContext(); }
  VxMeterCtxFactory(const VxMeterCtxFactory&) = delete;
  VxMeterCtxFactory& operator=(const VxMeterCtxFactory&) = delete;

  // Stored; the context is rebuilt at its next use when they changed.
  void SetParameters(VxChannelConfig in_config, VxMeteringFlags in_eTypes) {
    m_config = in_config;
    m_eTypes = in_eTypes;
  }
  // The context for the stored parameters: the current one when they are unchanged, else a new
  // one at the pipeline rate (category 14); null for types 0 or when it cannot be made. Allocates.
  VxMeterCtx* CreateMeterContext();
  // Takes the other's parameters and context, deleting its own; the other keeps no context.
  void Transfer(VxMeterCtxFactory& io_other);
  VxMeterCtx* GetMeterCtx() const { return m_pCtx; }
  VxMeteringFlags GetMeterTypes() const { return m_eTypes; }

 private:
  void DeleteContext();
  VxMeteringFlags m_eTypes = VxMeteringFlags_None;
  VxChannelConfig m_config;
  VxMeterCtx* m_pCtx = nullptr;  // owned
};
