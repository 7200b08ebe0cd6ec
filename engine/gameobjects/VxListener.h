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
#include "gameobjects/VxGameObject.h"

class VxEmitterListenerPair;
class VxAudioMix;
class VxMixConnection;
class VxConnectedObject;
struct VxBehavioralPositioningData;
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
  // Takes the owner's ID.
  VXRESULT Init(VxGameObjectID in_id) override {
    m_ownerID = in_id;
    return VX_Success;
  }
  CVxListener(const CVxListener&) = delete;
  CVxListener& operator=(const CVxListener&) = delete;

  // ---- Every listener ----
  // The listener component of that registered game object, or null. No allocation.
  static CVxListener* GetListenerData(VxGameObjectID in_id);
  // Publishes the listeners that moved since the last frame and forgets them. No allocation.
  static void OnBeginFrame() { s_uMoved = 0; }
  // At engine termination: every listener must be gone.
  static void Term();
  static bool ListIsEmpty() { return s_uNumListeners == 0; }
  static VxUInt32 NumListeners() { return s_uNumListeners; }
  // Listeners that changed since the last OnBeginFrame.
  static VxUInt32 NumMoved() { return s_uMoved; }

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

  // The next matrix of a connection that is not panned relative to a listener: an objects
  // output takes a direct assignment by position; without 3D spatialisation the previous matrix
  // is kept unless a recompute is asked or the last frame was silent, else 2D panning fills it on
  // the device's speaker information (the out-of-range check reports "ComputeSpeakerMatrix2D"
  // with code 106). No device (null information): nothing is written. 3D-spatialised positioning
  // comes with the rays. No allocation beyond the panner's first-use caches.
  static void ComputeSpeakerMatrix(bool in_bRecompute, VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                   bool in_bPrevSilent, const VxBehavioralPositioningData& in_data,
                                   CVxSpeakerPan::SpeakerInfo* in_pDeviceInfo, VxAudioMix& io_mix,
                                   const VX::Monitor::MsgContext& in_ctx);
  // The same for a connected object of a connection: its mix output configuration, the
  // connection's device (found from its output bus) and silence.
  static void ComputeSpeakerMatrix(bool in_bRecompute, VxChannelConfig in_inputConfig, VxMixConnection& in_conn,
                                   VxConnectedObject& io_obj, const VxBehavioralPositioningData& in_data,
                                   const VX::Monitor::MsgContext& in_ctx);

  // ---- This listener ----
  VxGameObjectID OwnerID() const { return m_ownerID; }
  // Stores the transform; the orientation matrix becomes (top × front, top, front) by rows.
  // Orientation vectors must be normalised (asserted). No allocation.
  void SetTransform(const VxWorldTransform& in_transform);
  const VxWorldTransform& GetTransform() const { return m_transform; }
  // Row-major 3×3 orientation matrix.
  const VxReal32* GetMatrix() const { return m_matrix; }
  void SetScalingFactor(VxReal32 in_f) { m_fScalingFactor = in_f; }
  VxReal32 ScalingFactor() const { return m_fScalingFactor; }
  // Distances toward this listener are measured from the probe game object (all ones: none).
  void SetDistanceProbe(VxGameObjectID in_probe);
  bool DistanceProbeEnabled() const { return m_probeID != VX_INVALID_GAME_OBJECT; }
  VxGameObjectID GetDistanceProbeGameObject() const { return m_probeID; }

  bool IsSpatialized() const { return m_bSpatialized; }
  // Linear gains per channel of the user configuration, or null.
  const VxReal32* VolumeOffsetsLinear() const { return m_pLinear; }
  VxChannelConfig UserConfig() const { return m_userConfig; }

  // Distance of the pair from the listener itself: with a probe, from the listener's position
  // to the pair's position; otherwise the pair's distance.
  VxReal32 GetDistanceFromCamera(const VxEmitterListenerPair& in_pair) const;
  // Azimuth and elevation (radians) of the pair in the listener's frame; both 0 when the
  // distance is not positive. No allocation.
  void ComputeSphericalCoordinates(const VxEmitterListenerPair& in_pair, VxReal32& out_fAzimuth,
                                   VxReal32& out_fElevation) const;

 private:
  void FreeOffsets();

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
  static VxUInt32 s_uMoved;
};
