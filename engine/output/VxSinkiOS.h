// CVxSinkiOS: the system output sink over the platform's RemoteIO output unit, used where the
// AVAudioEngine sink is not chosen. It activates the audio session, creates and configures the
// unit (the channel layout negotiated with the current route, the ring's float non-interleaved
// format, the render callback and, in the Play And Record category, the microphone bus with an
// input callback that hands the game one mono buffer per pull), sizes the ring in engine frames
// (deeper on Bluetooth hands-free routes) and starts and stops the unit. A route change reaches it
// as a reset of its device, which terminates it and makes a new one.
//
// Threads: Init, Term and Reset where the device makes, resets and destroys its sink (Reset under
// the engine's global lock); the ring as in CVxSinkCoreAudioBase; InputCallbackFunc on the I/O
// thread, touching only the input buffer and the unit (it allocates only when the platform asks
// for more frames than ever before).
#pragma once

#include "lower/VxPlatformInitSettings.h"
#include "output/VxSinkCoreAudio.h"

namespace VX {
class IVxiOSContext;
class IVxPlugin;
class IVxPluginMemAlloc;
}  // namespace VX

class CVxSinkiOS : public CVxSinkCoreAudioBase {
 public:
  // The unit's states.
  enum : VxUInt8 { UnitNone = 0, UnitCreated = 1, UnitInitialized = 2, UnitStarted = 3 };
  // What the input callback answers the platform when it cannot deliver: 'wht?'.
  static constexpr VXAPPLE::OSStatus kInputFailedStatus = 2003334207;

  CVxSinkiOS() {}
  ~CVxSinkiOS() override;

  // Engine Init, on the integration's thread: finds the RemoteIO unit's audio component (once
  // per call; the last answer is kept). Does not allocate.
  static void InitRemoteAudioUnit();
  static bool IsRemoteAudioUnitPrepared() { return s_rioComponent != nullptr; }
  // Times InitRemoteAudioUnit was called (diagnostics).
  static VxUInt32 GetInitRemoteAudioUnitCount() { return s_uInitCalls; }

  // ---- The plug-in ----
  // Activates the session and the unit for the proposed configuration, which it rewrites with
  // the negotiated one; the unit is left initialised, not started. Allocates.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSinkPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  // Starts the unit (a started one is stopped and started again). Takes the global lock.
  VXRESULT Reset() override;
  // Deactivates (the unit disposed, the session's activation given back) and destroys the sink.
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT SetChannelConfig() override { return VX_Success; }

  VXRESULT Activate(VxChannelConfig& io_config);
  VXRESULT Configure(VxChannelConfig& io_config);
  VXRESULT Deactivate();
  VXRESULT Create();
  VXRESULT Initialize();
  VXRESULT Start();
  VXRESULT Stop();
  VXRESULT UnInitialize();
  VXRESULT Destroy();
  void SetInputCallback();
  // True when an output port of the current route is a Bluetooth hands-free one.
  static bool IsBluetooth();
  // Fills the layout's route layout from the session's current route.
  void DetectOutputLayout();

  // The unit's input callback (I/O thread): renders the microphone into the mono input buffer
  // and hands it to the game's callback; kInputFailedStatus when there is no callback, the buffer
  // cannot grow, or the callback refuses.
  static VXAPPLE::OSStatus InputCallbackFunc(void* in_pRefCon, VXAPPLE::AudioUnitRenderActionFlags* io_pFlags,
                                             const VXAPPLE::AudioTimeStamp* in_pTimeStamp, VxUInt32 in_uBus,
                                             VxUInt32 in_uFrames, VXAPPLE::AudioBufferList* io_pData);

  // ---- Inspection (tests, diagnostics) ----
  VxUInt8 GetUnitState() const { return m_eUnitState; }
  VxUInt32 GetInputBufferFrames() const { return m_uInputBufferFrames; }
  bool HasInputCallback() const { return m_fnInputCallback != nullptr; }

 private:
  VxUInt8 m_eUnitState = UnitNone;
  VxAudioInputCallbackFunc m_fnInputCallback = nullptr;
  void* m_pInputCallbackCookie = nullptr;
  VxUInt32 m_uInputBufferFrames = 0;
  VxReal32* m_pInputBuffer = nullptr;  // owned, memory category 5
  VX::IVxSinkPluginContext* m_pContext = nullptr;  // borrowed: the device's
  VX::IVxiOSContext* m_pIOSContext = nullptr;      // borrowed: the lower engine's

  static VXAPPLE::AudioComponent s_rioComponent;
  static VxUInt32 s_uInitCalls;
};

// The RemoteIO sink through the plug-in allocator; null when it gives nothing.
VX::IVxPlugin* VxCreateLegacySink(VX::IVxPluginMemAlloc* in_pAllocator);
