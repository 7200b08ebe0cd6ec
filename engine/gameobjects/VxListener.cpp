/*
 * Keeps a listener's transform, rotation matrix, scaling factor, distance probe and volume
 * offsets, and derives ray distances, angles and speaker matrices from them. Scaling and probe
 * changes put the listener's ID in a shared dirty set, which OnBeginFrame hands to the registry
 * and then empties. A probe is a two-way link: the listener holds a reference on the probe object,
 * and the probe's emitter records the listener. Attenuation distance may run from the probe, while
 * angles use the listener's own place.
 */
#include "gameobjects/VxListener.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxEmitterListenerPair.h"
#include "gameobjects/VxRegistryMgr.h"
#include "memory/VxMemoryMgr.h"
#include "panning/VxSpeakerPan.h"
#include "lower/VxMixConnection.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

VxUInt32 CVxListener::s_uNumListeners = 0;
VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>> CVxListener::s_dirty;

CVxListener::CVxListener(VxGameObjectID in_ownerID)
    : m_ownerID(in_ownerID), m_fScalingFactor(1.0f), m_probeID(VX_INVALID_GAME_OBJECT), m_userConfig(),
      m_pOffsets(nullptr), m_pLinear(nullptr), m_bSpatialized(true) {
  // A new listener stands at the origin, looking down +Z with +Y up: the identity matrix.
  m_transform.Set(VxVector64{0.0, 0.0, 0.0}, VxVector{0.0f, 0.0f, 1.0f}, VxVector{0.0f, 1.0f, 0.0f});
  static const VxReal32 kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  memcpy(m_matrix, kIdentity, sizeof(m_matrix));
  ++s_uNumListeners;
}

// CreateComponent sets the owner before it calls Init, so the emitter of the same object can be
// found here. If it has positions, the first one and the emitter's scaling factor become the
// listener's; otherwise the constructor's defaults stay.
VXRESULT CVxListener::Init(VxGameObjectID in_id) {
  m_ownerID = in_id;
  const CVxEmitter* pEmitter = GetOwner() ? GetOwner()->GetComponent<CVxEmitter>() : nullptr;
  if (pEmitter && pEmitter->GetPosition().GetNumPosition() > 0) {
    SetPosition(pEmitter->GetPosition().GetPositions()[0].position);
    SetScalingFactor(pEmitter->GetScalingFactor());
  }
  return VX_Success;
}

CVxListener::~CVxListener() {
  // The probe's emitter still lists this listener and its object is still referenced, so both
  // links are undone before the listener goes.
  ReleaseProbe();
  FreeOffsets();
  VX_ASSERT(s_uNumListeners > 0);
  if (s_uNumListeners) --s_uNumListeners;
}

void CVxListener::Term() {
  // Listeners are expected to be destroyed by now, since the shared sets are freed next.
  if (s_uNumListeners != 0) VX_ASSERT_MSG("List().Length() == 0");
  s_dirty.Term();
  CVxConnectedListeners::TermDefault();
}

void CVxListener::OnBeginFrame() {
  if (s_dirty.Length() == 0) return;
  if (g_pRegistryMgr) g_pRegistryMgr->NotifyListenerPosChanged(s_dirty);
  // Emptied only after the registry has read it. As a set holds an ID once, a listener changed
  // several times between two frames is reported once.
  s_dirty.RemoveAll();
}

// Without a registry nobody would hear of the moves: nothing is kept.
void CVxListener::SetListenerDirty(VxGameObjectID in_id) {
  if (in_id != VX_INVALID_GAME_OBJECT && g_pRegistryMgr) s_dirty.Set(in_id);
}

void CVxListener::SetListenersDirty(const VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>>& in_ids) {
  if (g_pRegistryMgr) VxUnion(s_dirty, in_ids);
}

void CVxListener::ForgetMoved() { s_dirty.Term(); }

// Undoes both links made by SetDistanceProbe. The emitter is told first, while the reference still
// keeps its object alive. m_probeID is left alone; SetDistanceProbe overwrites it right after this
// call.
void CVxListener::ReleaseProbe() {
  if (!m_pProbe) return;
  CVxEmitter* pEmitter = m_pProbe->GetComponent<CVxEmitter>();
  if (!pEmitter || pEmitter->ClearDistanceProbe(m_ownerID) != VX_Success) VX_ASSERT_MSG("pEmitterComponent->ClearDistanceProbe(ID())");
  CVxGameObject* pOld = m_pProbe;
  // Cleared before Release, which destroys the object if this was the last reference.
  m_pProbe = nullptr;
  pOld->Release();
}

void CVxListener::SetScalingFactor(VxReal32 in_f) {
  // The negated test makes NaN trip the assert along with zero and negative values; SetRayDistance
  // divides by this factor.
  if (!(in_f > 0.0f)) VX_ASSERT_MSG("in_fScalingFactor > 0.0f");
  m_fScalingFactor = in_f;
  SetListenerDirty(m_ownerID);
}

// Null without a registry or a registered object, so callers have to test the result.
CVxListener* CVxListener::GetListenerData(VxGameObjectID in_id) {
  CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_id) : nullptr;
  return pObj ? pObj->GetListener() : nullptr;
}

const VxReal32* CVxListener::GetListenerMatrix(VxGameObjectID in_id) {
  const CVxListener* p = GetListenerData(in_id);
  return p ? p->GetMatrix() : nullptr;
}

void CVxListener::ResetListenerData() {
  for (auto* p = Begin(); p; p = p->Next()) {
    CVxListener* pListener = static_cast<CVxListener*>(p);
    // Each listener gets back the transform it already has, so none of them moves.
    pListener->SetPosition(pListener->m_transform);
  }
}

// Falls back to the listener's own position when no probe is held or its emitter has no positions.
// Otherwise the reference points into the emitter's position array, so do not keep it across a
// change of those positions.
const VxVector64& CVxListener::GetDistanceProbe() const {
  const CVxEmitter* pEmitter = m_pProbe ? m_pProbe->GetComponent<CVxEmitter>() : nullptr;
  if (pEmitter && pEmitter->GetPosition().GetNumPosition() > 0)
    return pEmitter->GetPosition().GetPositions()[0].position.Position();
  return m_transform.Position();
}

VxReal32 CVxListener::GetDistanceProbeDistance() const {
  if (!DistanceProbeEnabled()) return 0.0f;
  const VxVector64& a = GetDistanceProbe();
  const VxVector64& b = m_transform.Position();
  const VxVector64 d{a.X - b.X, a.Y - b.Y, a.Z - b.Z};
  return (VxReal32)VxMath::Magnitude(d);
}

void CVxListener::FreeOffsets() {
  if (m_pOffsets) VxFree(VxMemID_GameObject, m_pOffsets);
  m_pOffsets = nullptr;
  // Points into the block just freed, so it is cleared and not freed itself.
  m_pLinear = nullptr;
}

VXRESULT CVxListener::SetListenerSpatialization(VxGameObjectID in_id, bool in_bSpatialized, VxChannelConfig in_config,
                                                const VxReal32* in_pVolumeOffsets) {
  CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_id) : nullptr;
  if (!pObj) return VX_InvalidParameter;
  CVxListener* pListener = pObj->GetOrCreateListener();
  if (!pListener) return VX_InsufficientMemory;
  pListener->m_bSpatialized = in_bSpatialized;
  // The old offsets go before the new ones are looked at: a null pointer therefore means no
  // offsets, and each error return below also leaves the listener without them.
  pListener->FreeOffsets();
  if (!in_pVolumeOffsets) return VX_Success;
  const VxUInt32 uChannels = in_config.uNumChannels;
  if (uChannels == 0) return VX_UnsupportedChannelConfig;
  // Six channels give (6 + 3) & ~3 = 8. The block then has 16 floats: dB offsets in 0 to 7, linear
  // gains from 8 on, both halves aligned to 16 bytes. The unused floats at the end of each half
  // stay zero.
  const VxUInt32 uStride = (uChannels + 3) & ~3u;  // one vector: channels rounded up to 4 floats
  VxReal32* p = (VxReal32*)VxAllocAligned(VxMemID_GameObject, 2 * uStride * sizeof(VxReal32), 16);
  if (!p) return VX_Fail;
  memset(p, 0, 2 * uStride * sizeof(VxReal32));
  pListener->m_pOffsets = p;
  pListener->m_pLinear = p + uStride;
  pListener->m_userConfig = in_config;
  memcpy(p, in_pVolumeOffsets, uChannels * sizeof(VxReal32));
  for (VxUInt32 i = 0; i < uChannels; ++i) pListener->m_pLinear[i] = VxMath::dBToLin(in_pVolumeOffsets[i]);
  return VX_Success;
}

VXRESULT CVxListener::GetListenerSpatialization(VxGameObjectID in_id, bool& out_bSpatialized,
                                                const VxReal32*& out_pVolumeOffsets, VxChannelConfig& out_config) {
  CVxListener* pListener = GetListenerData(in_id);
  if (!pListener) return VX_InvalidParameter;
  out_bSpatialized = pListener->m_bSpatialized;
  // Lent, not copied: null when no offsets are set, and no longer valid once
  // SetListenerSpatialization runs again for this listener.
  out_pVolumeOffsets = pListener->m_pOffsets;
  out_config = pListener->m_userConfig;
  return VX_Success;
}

void CVxListener::SetTransform(const VxWorldTransform& in_transform) {
  if (!VxMath::IsVectorNormalized(in_transform.OrientationTop()))
    VX_ASSERT_MSG("VxMath::IsVectorNormalized(in_Position.OrientationTop())");
  if (!VxMath::IsVectorNormalized(in_transform.OrientationFront()))
    VX_ASSERT_MSG("VxMath::IsVectorNormalized(in_Position.OrientationFront())");
  // Compared before the new transform is stored; afterwards there would be no difference left to
  // find.
  if (!VxMath::CompareVxWorldTransform(m_transform, in_transform)) VxMonitor::AddChangedGameObject(m_ownerID);
  m_transform = in_transform;
  const VxVector& f = in_transform.OrientationFront();
  const VxVector& t = in_transform.OrientationTop();
  // Top cross front points right: (0, 1, 0) x (0, 0, 1) = (1, 0, 0). With the rows right, top,
  // front, the matrix turns a world offset into listener space, and the default pose gives the
  // identity set by the constructor.
  const VxVector side = VxMath::CrossProduct(t, f);
  const VxReal32 rows[9] = {side.X, side.Y, side.Z, t.X, t.Y, t.Z, f.X, f.Y, f.Z};
  memcpy(m_matrix, rows, sizeof(m_matrix));
}

void CVxListener::SetDistanceProbe(VxGameObjectID in_probe) {
  if (in_probe == m_ownerID) in_probe = VX_INVALID_GAME_OBJECT;  // a probe on itself is no probe
  if (in_probe == m_probeID) return;
  VxMonitor::AddChangedGameObject(m_ownerID);
  ReleaseProbe();
  m_probeID = in_probe;
  if (in_probe != VX_INVALID_GAME_OBJECT) {
    // A registered probe learns who measures from it; one that cannot record us is dropped.
    CVxGameObject* pProbe = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_probe) : nullptr;
    // An ID without a registered object stays in m_probeID while m_pProbe is null, so ray
    // distances are still measured from the listener.
    if (pProbe) {
      CVxEmitter* pEmitter = pProbe->GetComponent<CVxEmitter>();
      if (pEmitter && pEmitter->SetDistanceProbe(m_ownerID) == VX_Success) {
        // The reference is taken only once the emitter has accepted the listener, so ReleaseProbe
        // finds both links or neither. It also keeps the raw pointer valid if the probe object is
        // unregistered.
        pProbe->AddRef();
        m_pProbe = pProbe;
      } else {
        m_probeID = VX_INVALID_GAME_OBJECT;
      }
    }
  }
  SetListenerDirty(m_ownerID);
}

VxReal32 CVxListener::GetDistanceFromCamera(const VxEmitterListenerPair& in_pair) const {
  // With a probe the ray's stored distance starts at the probe, so the distance from the listener
  // has to be measured again below.
  if (!DistanceProbeEnabled()) return in_pair.Distance();
  const VxVector64& a = m_transform.Position();
  const VxVector64& b = in_pair.Position();
  const VxVector64 d{b.X - a.X, b.Y - a.Y, b.Z - a.Z};
  return (VxReal32)VxMath::Magnitude(d);
}

void CVxListener::ComputeSphericalCoordinates(const VxEmitterListenerPair& in_pair, VxReal32& out_fAzimuth,
                                              VxReal32& out_fElevation) const {
  out_fAzimuth = 0.0f;
  out_fElevation = 0.0f;
  const VxReal32 d = GetDistanceFromCamera(in_pair);
  // An emitter at the listener's place has no direction, so both angles stay 0. The negated test
  // stops NaN too.
  if (!(d > 0.0f)) return;
  // The pair's position in listener space: rows are (right, up, front). The panner's axes are
  // x right, y front, z up, so the up and front components swap on the way in.
  const VxVector64& lp = m_transform.Position();
  const VxVector64& pp = in_pair.Position();
  const VxVector v{(VxReal32)(pp.X - lp.X), (VxReal32)(pp.Y - lp.Y), (VxReal32)(pp.Z - lp.Z)};
  const VxReal32* m = m_matrix;
  const VxReal32 px = m[0] * v.X + m[1] * v.Y + m[2] * v.Z;
  const VxReal32 py = m[3] * v.X + m[4] * v.Y + m[5] * v.Z;
  const VxReal32 pz = m[6] * v.X + m[7] * v.Y + m[8] * v.Z;
  // For a listener in the default pose, an emitter 2 units ahead gives px 0, py 0, pz 2 and
  // reaches the panner as x 0, y 2, z 0.
  CVxSpeakerPan::CartesianToSpherical(px, pz, py, d, out_fAzimuth, out_fElevation);
}

void CVxListener::ComputeSpeakerMatrix(bool in_bRecompute, VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                       bool in_bPrevSilent, const VxPositioningData& in_data,
                                       CVxSpeakerPan::SpeakerInfo* in_pDeviceInfo, VxAudioMix& io_mix,
                                       const VX::Monitor::MsgContext& in_ctx) {
  VxReal32* pNext = io_mix.Next();
  if (!pNext) return;
  const VxUInt32 uIn = in_inputConfig.uNumChannels, uOut = in_outputConfig.uNumChannels;
  if (KeepsSpeakerMatrix(in_bRecompute, in_outputConfig, in_bPrevSilent, in_data.behavioral.spatMode)) {
    io_mix.CopyPrevToNext(uIn, uOut);
    return;
  }
  if (in_outputConfig.eConfigType == VX_ChannelConfigType_Objects) {
    CVxSpeakerPan::GetSpeakerVolumesDirectNoMask(in_inputConfig, in_outputConfig, pNext);
    return;
  }
  if (in_data.behavioral.spatMode != Vx3DSpatialization_None) {
    if (!in_pDeviceInfo) return;
    // The LFE channel is kept out of the 3D panning and routed on its own below: a 5.1 input pans
    // 5 channels.
    const VxChannelConfig noLfe = in_inputConfig.eConfigType == VX_ChannelConfigType_Standard
                                      ? VxChannelConfig::Standard(in_inputConfig.uChannelMask & ~VX_SPEAKER_LOW_FREQUENCY)
                                      : in_inputConfig;
    VX::SpeakerVolumes::Matrix::Zero(pNext, uIn, uOut);
    // An input that is LFE alone leaves nothing to pan, and its matrix stays zero apart from the
    // LFE entry below.
    if (noLfe.uNumChannels > 0)
      CVxSpeakerPan::ComputeSpeakerMatrices_3DSpat(in_data.behavioral, &in_data.threeD, 1, in_inputConfig, noLfe,
                                                   in_outputConfig,
                                                   VX::SpeakerVolumes::Matrix::GetNumElements(uIn, uOut), in_pDeviceInfo,
                                                   pNext);
    // Relies on LFE being the last channel of both configurations. From 5.1 to 7.1, input 5 feeds
    // output 7 at full gain.
    if (in_inputConfig.HasLFE() && in_outputConfig.HasLFE())
      VX::SpeakerVolumes::Matrix::GetChannel(pNext, uIn - 1, uOut)[uOut - 1] = 1.0f;
    return;
  }
  if (!in_pDeviceInfo) return;
  CVxSpeakerPan::ComputeSpeakerMatrix_SpatNone(in_data.behavioral, in_inputConfig, in_outputConfig, in_pDeviceInfo, pNext);
  // The setting is tested first, so the matrix is scanned only while the debug check is on. Only
  // the non-spatialized path gets here; the branches above have returned.
  if (g_settings.bDebugOutOfRangeCheckEnabled &&
      !VX::SpeakerVolumes::Matrix::CheckRangeOfMixingMatrix(uIn, uOut, pNext, g_settings.fDebugOutOfRangeLimit))
    VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_AudioOutOfRange, VX::Monitor::ErrorLevel_Error,
                                        "ComputeSpeakerMatrix2D", in_ctx);
}

void CVxListener::ComputeSpeakerMatrix(bool in_bRecompute, VxChannelConfig in_inputConfig, VxMixConnection& in_conn,
                                       VxConnectedObject& io_obj, const VxPositioningData& in_data,
                                       const VX::Monitor::MsgContext& in_ctx) {
  const VxChannelConfig out = io_obj.GetMxOutputConfig();
  const bool bPrevSilent = in_conn.IsPrevSilent();
  // A 2D matrix kept from the last frame needs no device: the lookup is left to the cases that pan.
  const bool bKeeps = KeepsSpeakerMatrix(in_bRecompute, out, bPrevSilent, in_data.behavioral.spatMode);
  VxDevice* pDevice = bKeeps || out.eConfigType == VX_ChannelConfigType_Objects
                          ? nullptr
                          : CVxOutputMgr::FindDevice(in_conn.GetOutputBusCtx());
  // The overload repeats the KeepsSpeakerMatrix test with the same arguments, so it takes the same
  // branch and never needs the speaker info where the lookup was skipped.
  ComputeSpeakerMatrix(in_bRecompute, in_inputConfig, out, bPrevSilent, in_data,
                       pDevice ? pDevice->GetSpeakerInfo() : nullptr, io_obj.Mix(), in_ctx);
}

VxReal32 CVxListener::ComputeRayDistanceAndAngles(const CVxEmitter& in_emitter, VxEmitterListenerPair& io_ray) const {
  const VxVector64& lp = m_transform.Position();
  const VxVector64& rp = io_ray.Position();
  // Subtracted at 64 bits and only then narrowed: near 100,000,000 a float moves in steps of 8, so
  // narrowing first would lose small offsets.
  const VxVector rel{(VxReal32)(rp.X - lp.X), (VxReal32)(rp.Y - lp.Y), (VxReal32)(rp.Z - lp.Z)};
  const VxReal32 d = VxMath::Magnitude(rel);
  // Two distances from here on: d, from the listener, normalises the angles, while fDistance, from
  // the probe if one is held, goes to the attenuation.
  VxReal32 fDistance = d;
  if (m_pProbe) {
    const VxVector64& pp = GetDistanceProbe();
    const VxVector v{(VxReal32)(rp.X - pp.X), (VxReal32)(rp.Y - pp.Y), (VxReal32)(rp.Z - pp.Z)};
    fDistance = VxMath::Magnitude(v);
  }
  // Rounding can push the cosine slightly past 1 or -1, where the arc cosine is undefined, hence
  // the clamp.
  auto angle = [](VxReal32 c) { return VxMath::FastACos(c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c)); };
  if (d == 0.0f) {
    io_ray.SetEmitterAngle(0.0f);
    io_ray.SetListenerAngle(0.0f);
  } else {
    // rel runs from listener to emitter, so it is negated to look back from the emitter. With the
    // listener at the origin and the emitter at (0, 0, 5), both facing +Z, the emitter's cosine is
    // -5 / 5 = -1 (facing away) and the listener's is 1 (straight ahead).
    io_ray.SetEmitterAngle(angle(-VxMath::DotProduct(rel, io_ray.Emitter().OrientationFront()) / d));
    io_ray.SetListenerAngle(angle(VxMath::DotProduct(rel, m_transform.OrientationFront()) / d));
  }
  SetRayDistance(in_emitter, fDistance, io_ray);
  return io_ray.Distance();
}

void CVxListener::SetRayDistance(const CVxEmitter& in_emitter, VxReal32 in_fDistance, VxEmitterListenerPair& io_ray) const {
  VxReal32 fFactor = m_fScalingFactor;
  // When the emitter and listener share an object, the scale counts once; Init may have copied it
  // from that emitter. With factors 2 and 3 on separate objects, a distance of 30 becomes 30 / 6 =
  // 5.
  if (in_emitter.ID() != m_ownerID) fFactor *= in_emitter.GetScalingFactor();
  io_ray.SetScalingFactor(fFactor);
  io_ray.SetDistance(in_fDistance / fFactor);
}
