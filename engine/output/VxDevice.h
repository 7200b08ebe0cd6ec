// VxDevice: one output device of the output manager: its output device ID (device ID in the high
// 32 bits, audio-device share set in the low 32), the settings it was opened with, the volume it
// will apply next, effect overrides per slot, its panning rule and speaker angles, and the
// listeners it renders for. Owned by the output manager; audio thread or global lock.
#pragma once

#include "base/VxOutputSettings.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gameobjects/VxConnectedListeners.h"  // VxListenerSet
#include "panning/VxSpeakerPan.h"

class VxVPL;

class VxDevice {
 public:
  static constexpr VxUInt32 kNumFXSlots = 4;

  VxDevice() {}
  ~VxDevice() { Term(); }
  VxDevice(const VxDevice&) = delete;
  VxDevice& operator=(const VxDevice&) = delete;
  // Frees the speaker angles and the listener set.
  void Term();

  // Takes the settings and the output device ID they give. Its listeners are copied (allocates).
  VXRESULT Open(const VxOutputSettings& in_settings, const VxListenerSet* in_pListeners);
  VxOutputDeviceID GetOutputID() const { return m_outputID; }
  const VxOutputSettings& Settings() const { return m_settings; }
  const VxListenerSet& Listeners() const { return m_listeners; }

  // The volume ramps to this value over the next buffer. No allocation.
  void SetNextVolume(VxReal32 in_fVolume) { m_fNextVolume = in_fVolume; }
  VxReal32 GetNextVolume() const { return m_fNextVolume; }
  // Replaces the effect of a slot (share-set ID, 0: none); slots past the last are ignored.
  void OverrideEffect(VxUInt32 in_uSlot, VxUniqueID in_shareSetID);
  VxUniqueID GetEffect(VxUInt32 in_uSlot) const { return in_uSlot < kNumFXSlots ? m_aFX[in_uSlot] : 0; }
  void SetPanningRule(VxUInt8 in_eRule) {
    m_ePanningRule = in_eRule;
    m_speakerInfo.SetPanningRule(in_eRule);
  }
  // The panner's view of the device: its angles in radians and its pan and spread caches. Open
  // It takes the default angles (45, 90, 135, height 54.7) on first use, the device's own ones
  // from SetSpeakerAngles. Allocates on first use (category 0).
  CVxSpeakerPan::SpeakerInfo* GetSpeakerInfo();
  VxUInt8 GetPanningRule() const { return m_ePanningRule; }
  // Angles in degrees of the speakers of one side, and the height layer's angle. A height
  // outside -90..90 is VX_InvalidParameter (asserted); the plane angles are validated as the
  // panner requires (VX_Fail or VX_InvalidParameter); VX_InsufficientMemory when they cannot be
  // kept. Nothing changes on failure. Allocates (category 5).
  VXRESULT SetSpeakerAngles(const VxReal32* in_pAngles, VxUInt32 in_uNumAngles, VxReal32 in_fHeightAngle);
  // VX_Fail when no angles were set; otherwise up to io_uNum angles and the height.
  VXRESULT GetSpeakerAngles(VxReal32* out_pAngles, VxUInt32& io_uNum, VxReal32& out_fHeightAngle) const;

  // ---- The bus graph's side (audio thread under the global lock) ----
  // The configuration of the settings when it is valid, else the sink's own (stereo).
  VxChannelConfig GetSpeakerConfig() const;
  VxChannelConfig GetMainMixChannelConfig() const { return GetSpeakerConfig(); }
  bool IsSinkConfigObjectBased() const { return false; }
  void RefreshSink3DAudioCapabilities() {}
  // The first call marks that a top-level bus feeds the device and returns null; later calls
  // return the device's extra mix node (an entry for the device's own context), creating it and
  // setting out_bCreated when it does not exist yet (null when it cannot be made). Allocates.
  VxVPL* ConnectMix(bool& out_bCreated);
  VxVPL* GetExtraMixNode() const { return m_pExtraMixNode; }
  // Deletes the extra mix node; the mark stays.
  void DeleteDeviceAndDisconnectMix();
  // The top node is gone: the mark and the extra mix node are forgotten.
  void TopNodeDeleted();
  bool HasTopNode() const { return m_bTopNodeConnected; }
  bool IsDataReady() const { return m_bDataReady; }
  void MarkDataReady() { m_bDataReady = true; }
  void MeterSilence() {}
  // Ends the device's frame: the data-ready mark is cleared.
  void FrameEnd() { m_bDataReady = false; }
  // The sink's starvation flag: set when the sink ran out of data.
  bool HasSink() const { return true; }
  bool IsSinkStarved() const { return m_bSinkStarved; }
  void SetSinkStarved() { m_bSinkStarved = true; }
  void ResetSinkStarved() { m_bSinkStarved = false; }

 private:
  VxOutputSettings m_settings;
  VxOutputDeviceID m_outputID = 0;
  VxListenerSet m_listeners;
  VxReal32 m_fNextVolume = 1.0f;
  VxUniqueID m_aFX[kNumFXSlots] = {0, 0, 0, 0};
  VxReal32* m_pAngles = nullptr;  // owns
  VxUInt32 m_uNumAngles = 0;
  VxReal32 m_fHeightAngle = 0.0f;
  VxUInt8 m_ePanningRule = 0;
  CVxSpeakerPan::SpeakerInfo m_speakerInfo;
  VxVPL* m_pExtraMixNode = nullptr;  // owned by the lower engine's entry array once added
  bool m_bTopNodeConnected = false;
  bool m_bDataReady = false;
  bool m_bSinkStarved = false;
};
