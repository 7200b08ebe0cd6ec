// CVxListener: the listener component of a game object, what the object becomes when others
// emit toward it: its world transform and orientation matrix, whether sound toward it is
// spatialised, optional per-speaker volume offsets, and an optional distance probe. Owned by its
// registered game object (created on demand, destroyed with it). Touched on the audio thread or
// under the global lock; no lock of its own.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "base/VxSet.h"
#include "gameobjects/VxGameObject.h"
#include "panning/VxPositioningData.h"  // Vx3DSpatializationMode

class VxEmitterListenerPair;
class CVxEmitter;
class VxRayVolumeData;
class CVxConversionTable;
class VxAudioMix;
class VxMixConnection;
class VxConnectedObject;
struct VxBehavioralPositioningData;
struct VxPositioningData;
struct Vx3dData;
namespace VX {
namespace Monitor {
struct MsgContext;
}
}  // namespace VX
#include "panning/VxSpeakerPan.h"

class CVxListener : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_Listener> {
 public:
  explicit CVxListener(VxGameObjectID in_ownerID = VX_INVALID_GAME_OBJECT);
  ~CVxListener() override;
  // Takes the owner's ID; an owner that already has positions lends the first one and its
  // scaling factor.
  VXRESULT Init(VxGameObjectID in_id) override;
  CVxListener(const CVxListener&) = delete;
  CVxListener& operator=(const CVxListener&) = delete;

  // ---- Every listener ----
  // The listener component of that registered game object, or null. No allocation.
  static CVxListener* GetListenerData(VxGameObjectID in_id);
  // That listener's orientation matrix (row-major 3×3), or null. No allocation.
  static const VxReal32* GetListenerMatrix(VxGameObjectID in_id);
  // Every listener takes its own transform again and counts as moved (the panning rule of an
  // output changed). Allocates the moved set (category 4).
  static void ResetListenerData();
  // Hands the listeners that moved since the last frame to the registry, which marks the
  // emitters heard by them, and forgets them. No allocation.
  static void OnBeginFrame();
  // Adds listeners to the moved set (allocates, category 4; a failure loses the mark).
  static void SetListenerDirty(VxGameObjectID in_id);
  static void SetListenersDirty(const VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>>& in_ids);
  // At engine termination: every listener must be gone.
  static void Term();
  static bool ListIsEmpty() { return s_uNumListeners == 0; }
  static VxUInt32 NumListeners() { return s_uNumListeners; }
  // Listeners that changed since the last OnBeginFrame.
  static VxUInt32 NumMoved() { return s_dirty.Length(); }
  static bool IsDirty(VxGameObjectID in_id) { return s_dirty.Exists(in_id) != nullptr; }
  // Frees the moved set (the registry's termination).
  static void ForgetMoved();

  // Sets spatialisation toward the game object's listener (made when it has none) and its
  // per-channel volume offsets in dB (copied; null removes them, keeping the configuration).
  // VX_InvalidParameter: not registered; VX_InsufficientMemory: no component;
  // VX_UnsupportedChannelConfig: offsets with an empty configuration; VX_Fail: no memory for
  // the offsets (the flag is stored and the old offsets gone in the last two cases). Allocates.
  static VXRESULT SetListenerSpatialization(VxGameObjectID in_id, bool in_bSpatialized, VxChannelConfig in_config,
                                            const VxReal32* in_pVolumeOffsets);
  // VX_InvalidParameter when the object has no listener; the dB offsets may be null.
  static VXRESULT GetListenerSpatialization(VxGameObjectID in_id, bool& out_bSpatialized,
                                            const VxReal32*& out_pVolumeOffsets, VxChannelConfig& out_config);

  // The next matrix of a connection that is not panned relative to a listener, from the
  // connected object's positioning: an objects output takes a direct assignment by position; a
  // 3D-spatialised object is panned from its own 3D data (one ray) with the LFE routed to the
  // LFE; otherwise the previous matrix is kept unless a recompute is asked or the last frame was
  // silent, else 2D panning fills it (the out-of-range check reports "ComputeSpeakerMatrix2D"
  // with code 106). No device (null information): nothing is written but in the objects case.
  // No allocation beyond the panner's first-use caches.
  static void ComputeSpeakerMatrix(bool in_bRecompute, VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                   bool in_bPrevSilent, const VxPositioningData& in_data,
                                   CVxSpeakerPan::SpeakerInfo* in_pDeviceInfo, VxAudioMix& io_mix,
                                   const VX::Monitor::MsgContext& in_ctx);
  // The same for a connected object of a connection: its mix output configuration, the
  // connection's device (found from its output bus) and silence. in_data is the object's
  // positioning (its audio object's).
  static void ComputeSpeakerMatrix(bool in_bRecompute, VxChannelConfig in_inputConfig, VxMixConnection& in_conn,
                                   VxConnectedObject& io_obj, const VxPositioningData& in_data,
                                   const VX::Monitor::MsgContext& in_ctx);
  // Whether ComputeSpeakerMatrix only keeps the previous matrix (copies it to the next): a 2D
  // matrix into speakers or a field, no recompute asked, not silent before. Inline for the
  // steady state of every unchanged voice, whose caller can copy without the call.
  static bool KeepsSpeakerMatrix(bool in_bRecompute, VxChannelConfig in_outputConfig, bool in_bPrevSilent,
                                 Vx3DSpatializationMode in_eSpatMode) {
    return in_outputConfig.eConfigType != VX_ChannelConfigType_Objects && in_eSpatMode == Vx3DSpatialization_None &&
           !in_bRecompute && !in_bPrevSilent;
  }

  // ---- Rays toward listeners (audio thread, inside the frame; no allocation, no lock) ----
  // The rays of in_listener among the context's, in array order, with their gains for the
  // connection type divided by the largest (all 1 when the largest is at most 2^-23). Returns
  // how many; the out arrays must hold in_uNumRays entries.
  static VxUInt32 GatherRays(const VxRayVolumeData* in_pRays, VxUInt32 in_uNumRays, VxGameObjectID in_listener,
                             VxUInt32 in_eConnectionType, const VxRayVolumeData** out_ppRays, VxReal32* out_pWeights);
  // Scales each weight by its ray's filter loudness over the connection's.
  static void ComputeRayWeightsCorrection(VxUInt32 in_uNumRays, VxReal32 in_fLPF, VxReal32 in_fHPF,
                                          const VxRayVolumeData* const* in_ppRays, VxReal32* io_pWeights);
  // One Vx3dData per ray in the listener's frame, starting from the object's own in_data: the
  // ray's position (scaled) and orientation (position-only modes use the identity), spread from
  // the curve or the ray and bounded by its aperture, focus from its curve, channel masks ANDed;
  // an object mode adds the object's own offset and orientation. A listener that is not
  // spatialised gives default records.
  static void Apply3dTransforms(const Vx3dData& in_data, VxUInt32 in_uNumRays, const VxRayVolumeData* const* in_ppRays,
                                VxUInt8 in_eModeObject, VxUInt8 in_eModeVoice, const CVxListener& in_listener,
                                const CVxConversionTable* in_pSpreadCurve, const CVxConversionTable* in_pFocusCurve,
                                Vx3dData* out_pData);
  // The next matrix of a connected object heard along in_uNumRays rays: one matrix per ray (not
  // spatialised listener: an even spread; 3D mode: the 3D panner; no mode: the 2D pan, kept from
  // the last frame when allowed), LFE to LFE, the listener's speaker offsets, then the rays
  // weighted and combined (summed for multiple sources, else the larger magnitude per
  // coefficient). in_fNextRayVolume is the connection's next ray volume (debug check only).
  // Posts 106 and 109 when the out-of-range check is on. Scratch on the stack.
  static void ComputeSpeakerMatrixWithRays(const CVxListener& in_listener, VxUInt32 in_uNumRays,
                                           const VxRayVolumeData* const* in_ppRays, const VxReal32* in_pWeights,
                                           const Vx3dData* in_pData, bool in_bRecompute, VxChannelConfig in_inputConfig,
                                           VxChannelConfig in_outputConfig, bool in_bPrevSilent, VxReal32 in_fNextRayVolume,
                                           VxUInt8 in_eMultiPositionType, const VxBehavioralPositioningData& in_pos,
                                           CVxSpeakerPan::SpeakerInfo* in_pDeviceInfo, VxAudioMix& io_mix,
                                           const VX::Monitor::MsgContext& in_ctx);
  // The same for a connected object of a connection (device from its output bus; silence and ray
  // volume from the connection).
  static void ComputeSpeakerMatrixWithRays(const CVxListener& in_listener, VxUInt32 in_uNumRays,
                                           const VxRayVolumeData* const* in_ppRays, const VxReal32* in_pWeights,
                                           const Vx3dData* in_pData, bool in_bRecompute, VxChannelConfig in_inputConfig,
                                           VxMixConnection& in_conn, VxConnectedObject& io_obj,
                                           VxUInt8 in_eMultiPositionType, const VxBehavioralPositioningData& in_pos,
                                           const VX::Monitor::MsgContext& in_ctx);
  // An audio object's matrix: out_objData takes the ray's 3D data, the next matrix the direct
  // assignment by position times the weight.
  static void ComputeSpeakerMatrixForObject(VxReal32 in_fWeight, const Vx3dData& in_data, VxChannelConfig in_inputConfig,
                                            VxConnectedObject& io_obj, Vx3dData& out_objData);
  // Audio objects heard along several rays: objects sharing a source (input key) are rescaled
  // by the direction-normalisation gains of their rays. in_ppData[i] and in_pModes[i] are
  // object i's 3D data and spatialisation mode.
  static void MultiDirectionGainCorrectionForObjects(VxUInt32 in_uNumRays, const VxRayVolumeData* const* in_ppRays,
                                                     const VxReal32* in_pWeights, VxConnectedObject* const* in_ppObjects,
                                                     const Vx3dData* const* in_ppData, const VxUInt8* in_pModes,
                                                     VxUInt32 in_uNumObjects);

  // The curves the ray volumes read (null: that factor is left out) and the cone: a game-defined
  // or user-defined aux curve equal to the dry curve reuses the dry value.
  struct VolumeRayCurves {
    const CVxConversionTable* pDry = nullptr;
    const CVxConversionTable* pGameDefAux = nullptr;
    const CVxConversionTable* pUserDefAux = nullptr;
    const CVxConversionTable* pObstruction = nullptr;
    const CVxConversionTable* pOcclusion = nullptr;
    const CVxConversionTable* pDiffraction = nullptr;
    const CVxConversionTable* pTransmission = nullptr;
    bool bHasAttenuation = false;  // without one the three gains keep the values the rays came with
    bool bConeEnabled = false;
    VxReal32 fConeInner = 0.0f;  // half-angles, radians
    VxReal32 fConeOuter = 0.0f;
    VxReal32 fConeOutsideVolumeDB = 0.0f;
  };
  // Each ray's three gains (dry, game-defined aux, user-defined aux) from the distance curves and
  // the cone (which also sets the ray's cone factor), then occlusion, transmission, obstruction
  // (dry only) and diffraction, then the ray's path gain. A room bus uses the room law instead.
  // No allocation.
  static void ComputeVolumeRays(const VolumeRayCurves& in_curves, bool in_bRoomBus, VxRayVolumeData* io_pRays,
                                VxUInt32 in_uNumRays);
  // Room busses: 1 / (distance × game units to meters + 1), then the squared complements of the
  // environment percentages.
  static void ComputeRoomBusVolumeRays(VxRayVolumeData* io_pRays, VxUInt32 in_uNumRays);
  // The cone gain of an emitter angle (radians); out_fFactor is 0 inside, 1 outside.
  static VxReal32 ComputeConeAttenuation(VxReal32 in_fInner, VxReal32 in_fOuter, VxReal32 in_fAngle, VxReal32 in_fOutsideDB,
                                         VxReal32& out_fFactor);

  // The curves 3D filtering reads (null: that contribution is left out) and the cone filters.
  struct Filtering3DCurves {
    const CVxConversionTable* pDistanceLPF = nullptr;
    const CVxConversionTable* pDistanceHPF = nullptr;
    const CVxConversionTable* pOcclusionLPF = nullptr;
    const CVxConversionTable* pOcclusionHPF = nullptr;
    const CVxConversionTable* pTransmissionLPF = nullptr;
    const CVxConversionTable* pTransmissionHPF = nullptr;
    const CVxConversionTable* pObstructionLPF = nullptr;
    const CVxConversionTable* pObstructionHPF = nullptr;
    const CVxConversionTable* pDiffractionLPF = nullptr;
    const CVxConversionTable* pDiffractionHPF = nullptr;
    VxReal32 fConeLPF = 0.0f;
    VxReal32 fConeHPF = 0.0f;
  };
  // Each ray of the connection's listener gets its LPF and HPF (the largest contribution); the
  // connection's position-dependent values become their minimum, or their loudness-weighted
  // mean in the weighted mode (spatial-audio panning). Nothing for a room bus.
  static void ComputeFiltering3D(const Filtering3DCurves& in_curves, bool in_bRoomBus, bool in_bWeightedMode,
                                 VxRayVolumeData* io_pRays, VxUInt32 in_uNumRays, VxMixConnection& io_conn);
  // The same for a listener and a connection type: false (nothing written) for a room bus.
  static bool ComputeFiltering3D(const Filtering3DCurves& in_curves, bool in_bRoomBus, bool in_bWeightedMode,
                                 VxRayVolumeData* io_pRays, VxUInt32 in_uNumRays, VxGameObjectID in_listener,
                                 VxUInt32 in_eConnectionType, VxReal32& out_fLPF, VxReal32& out_fHPF);
  // Loudness estimates of the filter values (clamped to 0..100).
  static VxReal32 GetLPFLoudness(VxReal32 in_fLPF);
  static VxReal32 GetHPFLoudness(VxReal32 in_fHPF);

  // The orientation used where no relative orientation is wanted.
  static const VxReal32 m_matIdentity[9];

  // ---- This listener ----
  VxGameObjectID OwnerID() const { return m_ownerID; }
  // Stores the transform; the orientation matrix becomes (top × front, top, front) by rows.
  // Orientation vectors must be normalised (asserted). No allocation.
  void SetTransform(const VxWorldTransform& in_transform);
  // SetTransform, and the listener counts as moved.
  void SetPosition(const VxWorldTransform& in_transform) {
    SetTransform(in_transform);
    SetListenerDirty(m_ownerID);
  }
  const VxWorldTransform& GetTransform() const { return m_transform; }
  // Row-major 3×3 orientation matrix.
  const VxReal32* GetMatrix() const { return m_matrix; }
  // Positive (asserted); the listener counts as moved.
  void SetScalingFactor(VxReal32 in_f);
  VxReal32 ScalingFactor() const { return m_fScalingFactor; }
  // Distances toward this listener are measured from the probe game object (all ones, or the
  // listener itself: none). A registered probe with an emitter is held (one reference) and its
  // emitter records this listener, so that moving the probe moves the listener; the listener
  // counts as moved. Setting the current probe again does nothing. Allocates (category 4).
  void SetDistanceProbe(VxGameObjectID in_probe);
  void ResetDistanceProbe() { SetDistanceProbe(VX_INVALID_GAME_OBJECT); }
  bool DistanceProbeEnabled() const { return m_probeID != VX_INVALID_GAME_OBJECT; }
  VxGameObjectID GetDistanceProbeGameObject() const { return m_probeID; }
  // Where distances are measured from: the probe's first position, or the listener's own when
  // there is no probe or the probe has no position.
  const VxVector64& GetDistanceProbe() const;
  // From the listener to its probe (computed in double precision); 0 without a probe.
  VxReal32 GetDistanceProbeDistance() const;

  bool IsSpatialized() const { return m_bSpatialized; }
  // The flag alone (spatial audio's room objects).
  void SetSpatialized(bool in_b) { m_bSpatialized = in_b; }
  // Linear gains per channel of the user configuration, or null.
  const VxReal32* VolumeOffsetsLinear() const { return m_pLinear; }
  // The same offsets in dB, as the game gave them, or null.
  const VxReal32* GetUserDefinedSpeakerGainsDB() const { return m_pOffsets; }
  VxChannelConfig UserConfig() const { return m_userConfig; }
  VxChannelConfig GetUserDefinedConfig() const { return m_userConfig; }

  // The ray's distance (from the probe when there is one, over the combined scaling factor)
  // and its emitter and listener angles (radians, 0 at distance 0); returns the stored distance.
  VxReal32 ComputeRayDistanceAndAngles(const CVxEmitter& in_emitter, VxEmitterListenerPair& io_ray) const;
  // Scaling factor: the listener's, times the emitter's unless both are one game object.
  void SetRayDistance(const CVxEmitter& in_emitter, VxReal32 in_fDistance, VxEmitterListenerPair& io_ray) const;

  // Distance of the pair from the listener itself: with a probe, from the listener's position
  // to the pair's position; otherwise the pair's distance.
  VxReal32 GetDistanceFromCamera(const VxEmitterListenerPair& in_pair) const;
  // Azimuth and elevation (radians) of the pair in the listener's frame; both 0 when the
  // distance is not positive. No allocation.
  void ComputeSphericalCoordinates(const VxEmitterListenerPair& in_pair, VxReal32& out_fAzimuth,
                                   VxReal32& out_fElevation) const;

 private:
  void FreeOffsets();
  // Leaves the probe (its emitter forgets us, our reference goes) without marking a move.
  void ReleaseProbe();

  VxGameObjectID m_ownerID;
  VxWorldTransform m_transform;
  VxReal32 m_matrix[9];
  VxReal32 m_fScalingFactor;
  VxGameObjectID m_probeID;
  VxChannelConfig m_userConfig;
  VxReal32* m_pOffsets;  // owns: dB view, then linear view (category 4)
  VxReal32* m_pLinear;   // borrows the second half of m_pOffsets
  bool m_bSpatialized;

  static VxUInt32 s_uNumListeners;
  CVxGameObject* m_pProbe = nullptr;  // one reference held while set
  static VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>> s_dirty;
};
