// CVxBusCallbackMgr: the game's callbacks on busses (speaker volume matrix, metering) and on
// output devices (metering): registrations keyed by bus or device ID, the lower engine told which
// busses need the work, and the calls when the frame asks for them. One manager in the engine,
// reached through g_pBusCallbackMgr. Registrations come from game threads, calls from the audio
// thread and the bus jobs; the manager's recursive lock makes each atomic to the others.
#pragma once

#include "base/VxArray.h"
#include "base/VxChannelConfig.h"
#include "base/VxKeyArray.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "dsp/VxMeterCtx.h"

struct VxOutputDeviceMeteringCallbackInfo;

namespace VX {
class IVxMixerPluginContext;
}

// What a speaker-volume-matrix callback receives for one mix connection, of a voice (through the
// playing manager) or of a bus (through this manager, which writes the cookie). The game may
// change the matrix and both volumes through the pointers, valid during the call only; the frame
// is mixed with what they hold when the callback returns.
struct VxSpeakerVolumeMatrixCallbackInfo {
  void* pCookie = nullptr;
  VxUInt64 gameObjID = 0;
  VxUInt32 playingID = 0;  // 0 for a bus
  VxUInt32 eventID = 0;
  VxReal32* pVolumes = nullptr;  // one row per input channel; null for several connected objects
  VxChannelConfig inputConfig;
  VxChannelConfig outputConfig;
  VxReal32* pfBaseVolume = nullptr;             // the connection's next base volume
  VxReal32* pfEmitterListenerVolume = nullptr;  // the connection's next emitter-listener volume
  VX::IVxMixerPluginContext* pMixerContext = nullptr;
};

// What a bus metering callback receives; the meter results are valid during the call only.
struct VxBusMeteringCallbackInfo {
  void* pCookie;
  VxUInt64 gameObjID;
  const VxMeterCtx* pMetering;
  VxChannelConfig channelConfig;
  VxMeteringFlags eMeteringFlags;
};

typedef void (*VxBusVolumeCallbackFunc)(VxSpeakerVolumeMatrixCallbackInfo* in_pInfo);
typedef void (*VxBusMeteringCallbackFunc)(VxBusMeteringCallbackInfo* in_pInfo);
typedef void (*VxOutputDeviceMeteringCallbackFunc)(VxOutputDeviceMeteringCallbackInfo* in_pInfo);

class CVxBusCallbackMgr {
 public:
  struct BusCallbackInfo {
    VxBusVolumeCallbackFunc pCallback;
    void* pCookie;
  };
  template <class F>
  struct MeterCallbackInfo {
    F pCallback;
    VxMeteringFlags eFlags;
    void* pCookie;
  };

  CVxBusCallbackMgr() {}
  ~CVxBusCallbackMgr() { Term(); }
  CVxBusCallbackMgr(const CVxBusCallbackMgr&) = delete;
  CVxBusCallbackMgr& operator=(const CVxBusCallbackMgr&) = delete;
  void Term();

  // Registers (or, with a null callback, removes) a bus's callback. VX_IDNotFound (15) for a
  // bus that is not loaded, VX_InsufficientMemory. A registration made from inside one of this
  // manager's callbacks is kept aside and applied at the end of the frame (ApplyDeferred): the
  // caller holds the manager's lock there, and taking the global lock under it would deadlock
  // with a frame that waits for the calling job. Blocks on the manager's lock, then the global
  // lock (one after the other); allocates a new entry.
  VXRESULT SetVolumeCallback(VxUniqueID in_busID, VxBusVolumeCallbackFunc in_pfn, void* in_pCookie);
  VXRESULT SetMeteringCallback(VxUniqueID in_busID, VxBusMeteringCallbackFunc in_pfn, VxMeteringFlags in_eFlags,
                               void* in_pCookie);
  // VX_DeviceNotFound (93) for an ID no device has.
  VXRESULT SetDeviceMeteringCallback(VxOutputDeviceID in_idOutput, VxOutputDeviceMeteringCallbackFunc in_pfn,
                                     VxMeteringFlags in_eFlags, void* in_pCookie);

  // Calls the registered callback under the manager's lock; false when none.
  bool DoVolumeCallback(VxUniqueID in_busID, VxSpeakerVolumeMatrixCallbackInfo* io_pInfo);
  bool DoMeteringCallback(VxUniqueID in_busID, VxUInt64 in_gameObjID, const VxMeterCtx* in_pMetering,
                          VxChannelConfig in_config);
  bool DoDeviceMeteringCallback(VxOutputDeviceID in_idOutput, VxOutputDeviceMeteringCallbackInfo* io_pInfo);

  bool IsVolumeCallbackEnabled(VxUniqueID in_busID);
  VxMeteringFlags IsMeteringCallbackEnabled(VxUniqueID in_busID);
  VxMeteringFlags IsDeviceMeteringCallbackEnabled(VxOutputDeviceID in_idOutput);

  // Applies the registrations made from inside callbacks, in order. Called by the frame's
  // epilogue under the global lock.
  void ApplyDeferred();
  VxUInt32 NumDeferred() const { return m_deferred.Length(); }

 private:
  enum Kind : VxUInt8 { Kind_Volume, Kind_Metering, Kind_Device };
  struct Deferred {
    Kind eKind;
    VxUInt64 id;
    void* pfn;
    VxMeteringFlags eFlags;
    void* pCookie;
  };
  VXRESULT StoreVolume(VxUniqueID in_busID, VxBusVolumeCallbackFunc in_pfn, void* in_pCookie);
  VXRESULT StoreMetering(VxUniqueID in_busID, VxBusMeteringCallbackFunc in_pfn, VxMeteringFlags in_eFlags, void* in_pCookie);
  VXRESULT StoreDevice(VxOutputDeviceID in_id, VxOutputDeviceMeteringCallbackFunc in_pfn, VxMeteringFlags in_eFlags,
                       void* in_pCookie);
  bool Defer(Kind in_eKind, VxUInt64 in_id, void* in_pfn, VxMeteringFlags in_eFlags, void* in_pCookie);

  CVxKeyArray<VxUniqueID, BusCallbackInfo> m_volumeCallbacks;
  CVxKeyArray<VxUniqueID, MeterCallbackInfo<VxBusMeteringCallbackFunc>> m_meteringCallbacks;
  CVxKeyArray<VxOutputDeviceID, MeterCallbackInfo<VxOutputDeviceMeteringCallbackFunc>> m_deviceCallbacks;
  VxArray<Deferred, const Deferred&> m_deferred;
  CVxLock m_lock;
};

extern CVxBusCallbackMgr* g_pBusCallbackMgr;

namespace VX {
namespace SoundEngine {
// The public registrations: VX_NotInitialized (102, code 205 naming the function) before the
// engine runs (the device form: until the main device runs, WaitSoundEngineInit). Device ID 0
// names the primary device; an engine without a device with that ID answers VX_DeviceNotFound
// (93). Game threads; block on the locks the manager takes.
VXRESULT RegisterBusVolumeCallback(VxUniqueID in_busID, VxBusVolumeCallbackFunc in_pfn, void* in_pCookie = nullptr);
VXRESULT RegisterBusMeteringCallback(VxUniqueID in_busID, VxBusMeteringCallbackFunc in_pfn, VxMeteringFlags in_eFlags,
                                     void* in_pCookie = nullptr);
VXRESULT RegisterOutputDeviceMeteringCallback(VxOutputDeviceID in_idOutput, VxOutputDeviceMeteringCallbackFunc in_pfn,
                                              VxMeteringFlags in_eFlags, void* in_pCookie = nullptr);
}  // namespace SoundEngine
}  // namespace VX
