// The interfaces plug-ins implement and the contexts the engine offers them. The order of the
// virtual functions of every interface here is the plug-ins' binary interface (a plug-in built
// against it finds each operation at its place): add at the end, never reorder. Every interface
// starts with its destructor slots.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxPluginTypes.h"
#include "lower/VxRamp.h"
#include "monitor/VxMonitorErrorCodes.h"

struct VxAudioFormat;
struct VxAudioBuffer;
struct VxAudioObjects;
struct Vx3DAudioSinkCapabilities;
struct VxMidiEventEx;
struct VxVector;
struct VxSphericalCoord;
struct VxPositioningData;
class VxWorldTransform;
class VxEmitterListenerPair;
class IVxGrainCodec;
// The engine's own enumerations, used by value (their values belong to the mixer and output).
enum VxSpeakerPanningType : VxUInt8;  // as the panner defines it
enum VxMeteringFlags : VxUInt32;

// A listener as a plug-in sees it: where it is, its scaling and whether it spatializes.
struct VxListener {
  VxWorldTransform position;
  VxReal32 fScalingFactor = 1.0f;
  bool bSpatialized = true;
};

namespace VX {

class IVxGlobalPluginContext;
class IVxPluginMemAlloc;
class IVxProcessorFeatures;
class IVxMixerPluginContext;
class IVxStreamMgr;

// The emitting game object as a plug-in sees it. Implemented by the 3D-mixable nodes.
class IVxGameObjectPluginInfo {
 public:
  virtual ~IVxGameObjectPluginInfo() {}
  virtual VxUInt64 GetGameObjectID() const = 0;
  virtual VxUInt32 GetNumEmitterListenerPairs() const = 0;
  virtual VXRESULT GetEmitterListenerPair(VxUInt32 in_uIndex, VxEmitterListenerPair& out_pair) const = 0;
  virtual VxUInt32 GetNumGameObjectPositions() const = 0;
  virtual VXRESULT GetGameObjectPosition(VxUInt32 in_uIndex, VxWorldTransform& out_position) const = 0;
  virtual VxUInt32 GetGameObjectMultiPositionType() const = 0;
  virtual VxReal32 GetGameObjectScaling() const = 0;
  // io_uCount: capacity in, number of listeners out. True when they all fit.
  virtual bool GetListeners(VxUInt64* out_pListenerIDs, VxUInt32& io_uCount) const = 0;
  virtual VXRESULT GetListenerData(VxUInt64 in_listener, VxListener& out_listener) const = 0;
  virtual VXRESULT GetDistanceProbe(VxUInt64 in_listener, VxWorldTransform& out_position) const = 0;
};

// The voice a plug-in runs in.
class IVxVoicePluginInfo {
 public:
  virtual ~IVxVoicePluginInfo() {}
  virtual VxUInt32 GetPlayingID() const = 0;
  virtual VxReal32 GetPriority() const = 0;
  virtual VxReal32 ComputePriorityWithDistance(VxReal32 in_fDistance) const = 0;
};

// Common to every context the engine offers.
class IVxPluginContextBase {
 public:
  virtual ~IVxPluginContextBase() {}
  virtual IVxGlobalPluginContext* GlobalContext() const = 0;
  virtual IVxGameObjectPluginInfo* GetGameObjectInfo() = 0;
  virtual VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const = 0;
  virtual void GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) = 0;
  virtual void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) = 0;
  virtual VXRESULT PostMonitorData(void* in_pData, VxUInt32 in_uSize) = 0;
  virtual bool CanPostMonitorData() = 0;
  virtual VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) = 0;
  virtual VxReal32 GetDownstreamGain() = 0;
  virtual VXRESULT GetParentChannelConfig(VxChannelConfig& out_config) const = 0;
  virtual IVxProcessorFeatures* GetProcessorFeatures() = 0;
  virtual VxUInt32 GetAudioNodeID() const = 0;
  virtual VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const = 0;
};

class IVxEffectPluginContext : public IVxPluginContextBase {
 public:
  virtual bool IsSendModeEffect() const = 0;
  virtual IVxVoicePluginInfo* GetVoiceInfo() = 0;
  virtual IVxMixerPluginContext* GetMixerCtx() = 0;
  virtual VXRESULT CreateOutputObjects(VxChannelConfig in_config, VxAudioObjects& io_objects) = 0;
  virtual void GetOutputObjects(VxAudioObjects& io_objects) = 0;
  // The engine's stream manager, null when there is none.
  virtual IVxStreamMgr* GetStreamMgr() const = 0;
  // True while the engine renders faster than real time (no device paces it).
  virtual bool IsRenderingOffline() const = 0;
};

class IVxSourcePluginContext : public IVxPluginContextBase {
 public:
  virtual VxUInt16 GetNumLoops() const = 0;
  virtual IVxVoicePluginInfo* GetVoiceInfo() = 0;
  virtual VxMidiEventEx GetMidiEvent() const = 0;
  virtual void* GetCookie() const = 0;
};

class IVxMixerPluginContext : public IVxPluginContextBase {
 public:
  virtual VxUInt32 GetBusType() = 0;
  virtual VXRESULT GetSpeakerAngles(VxReal32* io_pAngles, VxUInt32& io_uCount, VxReal32& out_fHeightAngle) = 0;
  virtual VXRESULT ComputeSpeakerVolumesDirect(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32 in_fCenterPerc,
                                               VxReal32* out_pVolumes) = 0;
  virtual VXRESULT ComputeSpeakerVolumesPanner(VxSpeakerPanningType in_ePannerType, const VxVector& in_position,
                                               VxReal32 in_fCenterPerc, VxChannelConfig in_in, VxChannelConfig in_out,
                                               VxReal32* out_pVolumes) = 0;
  virtual VXRESULT ComputePlanarVBAPGains(VxReal32 in_fAngle, VxChannelConfig in_out, VxReal32 in_fCenterPerc,
                                          VxReal32* out_pVolumes) = 0;
  virtual VXRESULT InitSphericalVBAP(IVxPluginMemAlloc* in_pAllocator, const VxSphericalCoord* in_pSpeakers,
                                     VxUInt32 in_uNumSpeakers, void*& out_pHandle) = 0;
  virtual VXRESULT ComputeSphericalVBAPGains(void* in_pHandle, VxReal32 in_fAzimuth, VxReal32 in_fElevation,
                                             VxUInt32 in_uNumChannels, VxReal32* out_pVolumes) = 0;
  virtual VXRESULT TermSphericalVBAP(IVxPluginMemAlloc* in_pAllocator, void* in_pHandle) = 0;
  virtual VXRESULT Compute3DPositioning(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxReal32 in_fSpread,
                                        VxReal32 in_fFocus, VxChannelConfig in_in, VxUInt32 in_uChanMask,
                                        VxChannelConfig in_out, VxReal32 in_fCenterPerc, VxReal32* out_pVolumes) = 0;
  virtual VXRESULT Compute3DPositioning(const VxWorldTransform& in_emitter, const VxWorldTransform& in_listener,
                                        VxReal32 in_fCenterPerc, VxReal32 in_fSpread, VxReal32 in_fFocus,
                                        VxChannelConfig in_in, VxUInt32 in_uChanMask, VxChannelConfig in_out,
                                        VxReal32* out_pVolumes) = 0;
  virtual VXRESULT ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_in, VxChannelConfig in_out,
                                      VxReal32* out_pVolumes) = 0;
  virtual void EnableMetering(VxMeteringFlags in_eFlags) = 0;
};

class IVxSinkPluginContext : public IVxPluginContextBase {
 public:
  virtual bool IsPrimary() = 0;
  virtual VXRESULT SignalAudioThread() = 0;
  virtual VxUInt16 GetNumRefillsInVoice() = 0;
  virtual VXRESULT ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_in, VxChannelConfig in_out,
                                      VxReal32* out_pVolumes) = 0;
  virtual VxUInt32 GetPanningRule() const = 0;
};

class IVxAudioDeviceEffectPluginContext : public IVxPluginContextBase {
 public:
  virtual VXRESULT ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_in, VxChannelConfig in_out,
                                      VxReal32* out_pVolumes) = 0;
};

// ---- Effects: bIsInPlace and bProcessesObjects of the plug-in's info choose the interface ----

class IVxInPlaceEffect : public IVxPlugin {
 public:
  virtual VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, IVxEffectPluginContext* in_pContext,
                        IVxPluginParam* in_pParams, VxAudioFormat& io_format) = 0;
  virtual void Execute(VxAudioBuffer* io_pBuffer) = 0;
  // Instead of Execute while the voice is virtual: VX_DataReady, or VX_NoMoreData.
  virtual VXRESULT TimeSkip(VxUInt32 in_uFrames) = 0;
};

class IVxOutOfPlaceEffect : public IVxPlugin {
 public:
  // May change io_format to announce its output format.
  virtual VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, IVxEffectPluginContext* in_pContext,
                        IVxPluginParam* in_pParams, VxAudioFormat& io_format) = 0;
  virtual void Execute(VxAudioBuffer* in_pInput, VxUInt32 in_uInputOffset, VxAudioBuffer* out_pOutput) = 0;
  // Converts the frame count in place to the count at its other side.
  virtual VXRESULT TimeSkip(VxUInt32& io_uFrames) = 0;
};

class IVxInPlaceObjectEffect : public IVxPlugin {
 public:
  virtual VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, IVxEffectPluginContext* in_pContext,
                        IVxPluginParam* in_pParams, VxAudioFormat& io_format) = 0;
  virtual void Execute(const VxAudioObjects& io_objects) = 0;
};

class IVxOutOfPlaceObjectEffect : public IVxPlugin {
 public:
  virtual VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, IVxEffectPluginContext* in_pContext,
                        IVxPluginParam* in_pParams, VxAudioFormat& io_format) = 0;
  virtual void Execute(const VxAudioObjects& in_input, const VxAudioObjects& out_output) = 0;
};

// ---- Sources ----

class IVxSourcePlugin : public IVxPlugin {
 public:
  // The source sets the output format.
  virtual VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, IVxSourcePluginContext* in_pContext,
                        IVxPluginParam* in_pParams, VxAudioFormat& out_format) = 0;
  // Milliseconds of all loops; 0 for infinite.
  virtual VxReal32 GetDuration() const = 0;
  virtual VxReal32 GetEnvelope() const { return 1.f; }
  virtual VXRESULT StopLooping() { return VX_Success; }
  virtual VXRESULT Seek(VxUInt32 /*in_uFrame*/) { return VX_Success; }
  // Advances while virtual, writing back the frames consumed: VX_DataReady or VX_NoMoreData.
  virtual VXRESULT TimeSkip(VxUInt32& /*io_uFrames*/) { return VX_NotImplemented; }
  virtual void Execute(VxAudioBuffer* io_pBuffer) = 0;
};

// The engine's own extension of the source context (the source node implements it).
class IVxSourcePluginContextEx : public IVxSourcePluginContext {
 public:
  virtual void* GetOutputBusNode() = 0;
  // The Vorbis grain decoder; null when it cannot be had. Allocates.
  virtual IVxGrainCodec* AllocGrainCodec() = 0;
  virtual void FreeGrainCodec(IVxGrainCodec* in_pCodec) = 0;
};

// ---- Sinks ----

class IVxSinkPluginBase : public IVxPlugin {
 public:
  virtual VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, IVxSinkPluginContext* in_pContext,
                        IVxPluginParam* in_pParams, VxAudioFormat& io_format) = 0;
  virtual VXRESULT IsDataNeeded(VxUInt32& out_uNumFramesNeeded) = 0;
  virtual void OnFrameEnd() = 0;
  virtual bool IsStarved() = 0;
  virtual void ResetStarved() = 0;
  // 0 for a channel sink, 1 for a 3D-audio sink.
  virtual VxUInt32 GetSinkPluginType() const = 0;
};

class IVxSinkPlugin : public IVxSinkPluginBase {
 public:
  VxUInt32 GetSinkPluginType() const override { return 0; }
  virtual void Consume(VxAudioBuffer* in_pMix, VxRamp in_gain) = 0;
};

class IVx3DAudioSinkPlugin : public IVxSinkPluginBase {
 public:
  VxUInt32 GetSinkPluginType() const override { return 1; }
  virtual VXRESULT Get3DAudioCapabilities(Vx3DAudioSinkCapabilities& out_caps) = 0;
  virtual void Consume(VxAudioBuffer* in_pMainMix, VxAudioBuffer* in_pPassthroughMix, const VxAudioObjects& in_objects,
                       VxRamp in_gain) = 0;
};

// ---- Device effects ----

class IVxDeviceEffectPlugin : public IVxPlugin {
 public:
  virtual VXRESULT Init(IVxPluginMemAlloc* in_pAllocator, IVxAudioDeviceEffectPluginContext* in_pContext,
                        IVxPluginParam* in_pParams, VxAudioFormat& io_format,
                        Vx3DAudioSinkCapabilities& in_sinkCaps) = 0;
  virtual void Execute(VxAudioBuffer* io_pMainMix, VxAudioBuffer* io_pPassthroughMix, VxAudioObjects& io_objects,
                       VxRamp& io_gain) = 0;
};

}  // namespace VX
