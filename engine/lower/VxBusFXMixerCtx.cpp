// The mixer plug-in context of a bus instance: identity, output device, speaker layout, panning
// services and metering, answered for this node.
#include <cmath>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "bus/VxBus.h"
#include "lower/VxBusFX.h"
#include "lower/VxMixConnection.h"
#include "lower/VxVPL.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "panning/VxSpeakerPan.h"
#include "panning/VxVBAP.h"
#include "soundengine/VxGlobalPluginContext.h"

namespace {
// Looks the device up afresh on each call from the node's bus context and keeps nothing. The
// result can be null, so each caller decides what a missing device means: most return VX_Fail,
// GetOutputID leaves its defaults in place, and ComputePositioning carries on without speaker
// info.
VxDevice* DeviceOf(const CVxBusFX& in_node) { return CVxOutputMgr::FindDevice(in_node.GetBusContext()); }
}  // namespace

VX::IVxGlobalPluginContext* CVxBusFX::GlobalContext() const { return VX::SoundEngine::GetGlobalPluginContext(); }

// Returns VX_Success even with no device, so the all-ones IDs, not the result code, tell a caller
// that nothing was found.
VXRESULT CVxBusFX::GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const {
  out_uDeviceID = 0xFFFFFFFFu;
  out_uPluginID = 0xFFFFFFFFu;
  if (VxDevice* pDevice = DeviceOf(*this)) pDevice->GetOutputID(out_uDeviceID, out_uPluginID);
  return VX_Success;
}

void CVxBusFX::GetPluginMedia(VxUInt32, VxUInt8*& out_pData, VxUInt32& out_uSize) {
  // Bus effects get their media through their own context; the node holds none.
  out_pData = nullptr;
  out_uSize = 0;
}

void CVxBusFX::GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) {
  out_pData = nullptr;
  out_uSize = 0;
}

bool CVxBusFX::CanPostMonitorData() { return VxMonitor::IsMonitoring(VxMonitorData::MonitorDataPlugin); }

VxReal32 CVxBusFX::GetDownstreamGain() { return VxMath::dBToLin(DownstreamGainDB()); }

// Each connection that has an output bus overwrites io_config, so the last one visited wins. If
// none has one, the caller's own value stays and its validity decides the result, so io_config
// must be initialised before the call.
VXRESULT CVxBusFX::GetParentChannelConfig(VxChannelConfig& io_config) const {
  for (const VxMixConnection* c = BeginConnection(); c; c = c->pNextItem) {
    if (const VxVPL* pParent = c->GetOutputBus()) io_config = pParent->GetMixConfig();
    // Tested after the assignment, so a direct connection's parent still counts and no later
    // connection can replace it.
    if (c->IsTypeDirect()) break;
  }
  return io_config.IsValid() ? VX_Success : VX_Fail;
}

// Yields 0 when the context has no bus; RefreshMeterWatch uses this same ID to query the monitor.
VxUInt32 CVxBusFX::GetAudioNodeID() const {
  return GetBusContext().HasBus() ? (VxUInt32)GetBusContext().GetBus()->ID() : 0;
}

// Both outputs are left untouched when there is no device.
VXRESULT CVxBusFX::GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const {
  VxDevice* pDevice = DeviceOf(*this);
  if (!pDevice) return VX_Fail;
  out_config = pDevice->GetSpeakerConfig();
  out_caps = pDevice->GetSink3DAudioCapabilities();
  return VX_Success;
}

VXRESULT CVxBusFX::GetSpeakerAngles(VxReal32* io_pAngles, VxUInt32& io_uCount, VxReal32& out_fHeightAngle) {
  VxDevice* pDevice = DeviceOf(*this);
  if (!pDevice) return VX_Fail;
  return pDevice->GetSpeakerAngles(io_pAngles, io_uCount, out_fHeightAngle);
}

VXRESULT CVxBusFX::ComputeSpeakerVolumesDirect(VxChannelConfig in_in, VxChannelConfig in_out, VxReal32 in_fCenterPerc,
                                               VxReal32* out_pVolumes) {
  GlobalContext()->ComputeSpeakerVolumesDirect(in_in, in_out, in_fCenterPerc, out_pVolumes);
  return VX_Success;
}

VXRESULT CVxBusFX::ComputeSpeakerVolumesPanner(VxSpeakerPanningType in_ePannerType, const VxVector& in_position,
                                               VxReal32 in_fCenterPerc, VxChannelConfig in_in, VxChannelConfig in_out,
                                               VxReal32* out_pVolumes) {
  // Only standard configs have their back channels remapped to side channels; other types pass
  // through as given. The parameters are copies, so the caller's configs do not change.
  if (in_in.eConfigType == VX_ChannelConfigType_Standard)
    in_in = VxChannelConfig::Standard(VX::BackToSideChannels(in_in.uChannelMask));
  if (in_out.eConfigType == VX_ChannelConfigType_Standard)
    in_out = VxChannelConfig::Standard(VX::BackToSideChannels(in_out.uChannelMask));
  VxDevice* pDevice = DeviceOf(*this);
  if (!pDevice) return VX_Fail;
  // The position's z serves as pan Z too: its y is never read.
  CVxSpeakerPan::GetSpeakerVolumes2DPan(in_position.X, in_position.Z, in_position.Z, in_fCenterPerc, in_ePannerType, in_in,
                                        in_out, out_pVolumes, pDevice->GetSpeakerInfo());
  return VX_Success;
}

VXRESULT CVxBusFX::ComputePlanarVBAPGains(VxReal32 in_fAngle, VxChannelConfig in_out, VxReal32 in_fCenterPerc,
                                          VxReal32* out_pVolumes) {
  VxDevice* pDevice = DeviceOf(*this);
  if (!pDevice) return VX_Fail;
  return CVxSpeakerPan::ComputePlanarVBAPGains(pDevice->GetSpeakerInfo(), in_fAngle, in_out, in_fCenterPerc, out_pVolumes);
}

// Produces the handle that ComputeSphericalVBAPGains reads and that TermSphericalVBAP must finally
// be given.
VXRESULT CVxBusFX::InitSphericalVBAP(VX::IVxPluginMemAlloc* in_pAllocator, const VxSphericalCoord* in_pSpeakers,
                                     VxUInt32 in_uNumSpeakers, void*& out_pHandle) {
  // Cleared first because success is judged solely by whether PushVertices leaves a handle here.
  out_pHandle = nullptr;
  VxVBAP::PushVertices(in_pAllocator, in_pSpeakers, in_uNumSpeakers, out_pHandle);
  return out_pHandle ? VX_Success : VX_Fail;
}

VXRESULT CVxBusFX::ComputeSphericalVBAPGains(void* in_pHandle, VxReal32 in_fAzimuth, VxReal32 in_fElevation,
                                             VxUInt32 in_uNumChannels, VxReal32* out_pVolumes) {
  VX_ASSERT(in_pHandle && "in_pPannerData");
  // A null handle still reports success, but out_pVolumes is not written.
  if (!in_pHandle) return VX_Success;
  VxVBAP::ComputeVBAP(in_pHandle, in_fAzimuth, in_fElevation, in_uNumChannels, out_pVolumes);
  return VX_Success;
}

VXRESULT CVxBusFX::TermSphericalVBAP(VX::IVxPluginMemAlloc* in_pAllocator, void* in_pHandle) {
  VxVBAP::Term(in_pAllocator, in_pHandle);
  return VX_Success;
}

// Shared tail of both Compute3DPositioning overloads. It expects out_pVolumes to be zeroed
// already, because some paths return success without writing a single gain.
VXRESULT CVxBusFX::_Compute3DPositioning(const VxTransform& in_transform, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                         VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_in,
                                         VxUInt32 in_uChanMask, VxChannelConfig in_out) {
  VX_ASSERT(in_out.uNumChannels > 0);
  VxDevice* pDevice = DeviceOf(*this);
  if (!pDevice) return VX_Fail;
  CVxSpeakerPan::SpeakerInfo* pInfo = pDevice->GetSpeakerInfo();
  // Without speaker info or a pan cache for this output layout, the zeroed matrix is the answer:
  // silence rather than an error.
  if (!pInfo || pInfo->EnsurePanCacheExists(in_out) != VX_Success) return VX_Success;
  // Restricts which standard input channels are panned: a mask of 0x60F becomes 0x607, for
  // example. Non-standard configs are kept whole.
  const VxChannelConfig positionable =
      in_in.eConfigType == VX_ChannelConfigType_Standard ? VxChannelConfig::Standard(in_in.uChannelMask & 0x637u) : in_in;
  // The mask can remove every channel (0x8 & 0x637 is 0), in which case there is nothing to pan.
  if (positionable.uNumChannels > 0)
    CVxSpeakerPan::GetSpeakerVolumes(in_transform, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes, positionable,
                                     in_uChanMask, in_out, pInfo);
  // LFE bypasses panning and goes to the output LFE at unity gain. It is taken to be the last
  // channel on both sides: with 6 inputs and 8 outputs, element 7 of input channel 5 is set to 1.
  if (in_in.HasLFE() && in_out.HasLFE())
    VX::SpeakerVolumes::Matrix::GetChannel(out_pVolumes, in_in.uNumChannels - 1, in_out.uNumChannels)[in_out.uNumChannels - 1] =
        1.0f;
  return VX_Success;
}

VXRESULT CVxBusFX::Compute3DPositioning(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxReal32 in_fSpread,
                                        VxReal32 in_fFocus, VxChannelConfig in_in, VxUInt32 in_uChanMask,
                                        VxChannelConfig in_out, VxReal32 in_fCenterPerc, VxReal32* out_pVolumes) {
  // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
  if (!(in_fSpread >= 0.0f && in_fSpread <= 1.0f && in_fFocus >= 0.0f && in_fFocus <= 1.0f)) {
    VX_ASSERT(!"Spread or focus not in [0,1] range");
    return VX_InvalidParameter;
  }
  if (!out_pVolumes) return VX_InvalidParameter;
  VX::SpeakerVolumes::Matrix::Zero(out_pVolumes, in_in.uNumChannels, in_out.uNumChannels);
  VxTransform t;
  // Turns the angles, in radians, into a unit direction. Azimuth 0 with elevation 0 gives (0, 0,
  // 1), azimuth π/2 gives (1, 0, 0), and elevation π/2 gives (0, 1, 0) whatever the azimuth.
  t.position = VxVector{std::sin(in_fAzimuth) * std::cos(in_fElevation), std::sin(in_fElevation),
                        std::cos(in_fAzimuth) * std::cos(in_fElevation)};
  return _Compute3DPositioning(t, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes, in_in, in_uChanMask, in_out);
}

VXRESULT CVxBusFX::Compute3DPositioning(const VxWorldTransform& in_emitter, const VxWorldTransform& in_listener,
                                        VxReal32 in_fCenterPerc, VxReal32 in_fSpread, VxReal32 in_fFocus,
                                        VxChannelConfig in_in, VxUInt32 in_uChanMask, VxChannelConfig in_out,
                                        VxReal32* out_pVolumes) {
  if (!out_pVolumes) return VX_InvalidParameter;
  // The listener's axes: side = top × front, top, front.
  const VxVector& f = in_listener.OrientationFront();
  const VxVector& u = in_listener.OrientationTop();
  // With top (0, 1, 0) and front (0, 0, 1) this gives (1, 0, 0), so an unrotated listener leaves
  // coordinates unchanged. The axes must be unit length and perpendicular, or the projections
  // below would scale or skew the result.
  const VxVector side{u.Y * f.Z - u.Z * f.Y, u.Z * f.X - u.X * f.Z, u.X * f.Y - u.Y * f.X};
  // Rotates a world vector into listener space by taking its dot product with each axis.
  auto local = [&](const VxVector& v) {
    return VxVector{side.X * v.X + side.Y * v.Y + side.Z * v.Z, u.X * v.X + u.Y * v.Y + u.Z * v.Z,
                    f.X * v.X + f.Y * v.Y + f.Z * v.Z};
  };
  // Subtract before narrowing to 32 bits: far from the origin, two nearby positions could round to
  // the same float and lose their offset.
  const VxVector64 d = in_emitter.Position() - in_listener.Position();
  VxTransform t;
  t.position = local(VxVector{(VxReal32)d.X, (VxReal32)d.Y, (VxReal32)d.Z});
  // Orientations are directions, so they are only rotated, never offset by the listener's
  // position.
  t.front = local(in_emitter.OrientationFront());
  t.top = local(in_emitter.OrientationTop());
  VX::SpeakerVolumes::Matrix::Zero(out_pVolumes, in_in.uNumChannels, in_out.uNumChannels);
  return _Compute3DPositioning(t, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes, in_in, in_uChanMask, in_out);
}

// A missing device is not a failure here; the panner receives null speaker info and its result is
// returned.
VXRESULT CVxBusFX::ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_in, VxChannelConfig in_out,
                                      VxReal32* out_pVolumes) {
  VxDevice* pDevice = DeviceOf(*this);
  return CVxSpeakerPan::ComputePositioning(in_data, in_in, in_out, pDevice ? pDevice->GetSpeakerInfo() : nullptr,
                                           out_pVolumes);
}

// Stores the low five flag bits before refreshing, since RefreshMeterWatch reads them back through
// PluginMeteringTypes.
void CVxBusFX::EnableMetering(VxMeteringFlags in_eFlags) {
  SetPluginMeteringTypes((VxUInt8)((VxUInt32)in_eFlags & 0x1Fu));
  RefreshMeterWatch();
}

// Merges the meter types wanted by the monitor, the plug-in and the callbacks, then applies the
// union to every output object, each with its own channel config.
void CVxBusFX::RefreshMeterWatch() {
  constexpr VxMonitorData::MeterSource kBusSource = 0;
  const VxUInt32 uBusID = GetAudioNodeID();
  // Bit 0x08 is dropped from the monitor's request only; the other two sources can still turn it
  // on. With monitor 0x09, plug-in 0x02 and callbacks 0x08, the watched types are 0x01 and the
  // union is 0x0B.
  m_uWatchedMeterTypes = (VxUInt8)(VxMonitor::GetMeterWatchDataTypes(uBusID, kBusSource) & ~0x08u & 0x1Fu);
  const VxUInt32 uTypes = (VxUInt32)m_uWatchedMeterTypes | PluginMeteringTypes() | MeteringCallbackTypes();
  ArrayObjects& outs = GetOutputObjects();
  for (VxUInt32 i = 0; i < outs.Length(); ++i) outs[i].Meter().SetParameters(outs[i].GetChannelConfig(), (VxMeteringFlags)uTypes);
}
