// The edges of the mixing graph. VxMixConnection joins one sender (a voice or a bus instance, a
// CVxVPL3dMixable) to one receiving bus entry (VxVPL) and carries this frame's volume ramps,
// filters, silence and feedback marks; VxConnectedObject is one signal travelling over it with its
// previous and next speaker-volume matrices (VxAudioMix). Touched by the audio thread's frame
// jobs only: the sender's job writes, the receiver's job reads after it.
#pragma once

#include <cstring>

#include "base/VxArray.h"
#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "dsp/VxSrcLpHpFilter.h"
#include "lower/VxRamp.h"
#include "lower/VxSpeakerVolumes.h"
#include "lower/VxVolumeThreshold.h"
#include "voice/VxAudioObject.h"

class CVxVPL3dMixable;
class VxVPL;
class VxHdrBus;
struct VxAudioBuffer;
namespace VX {
class CVxBusCtx;
}

enum VxConnectionType : VxUInt32 {
  ConnectionType_Direct = 0,
  ConnectionType_GameDefSend = 1,
  ConnectionType_UserDefSend = 2,
  ConnectionType_ReflectionsSend = 3,
};

// The previous and next speaker-volume matrices of one connected object in one allocation (next
// in the first half, previous in the second). Rows are padded to multiples of four floats.
class VxAudioMix {
 public:
  VxAudioMix() {}
  ~VxAudioMix() { Free(); }
  VxAudioMix(const VxAudioMix&) = delete;
  VxAudioMix& operator=(const VxAudioMix&) = delete;

  static VxUInt32 GetRequiredSize(VxUInt32 in_uInputs, VxUInt32 in_uOutputs);
  // Room for both matrices (contents not initialised); nothing changes when the size is the
  // same. VX_Fail when memory fails. Allocates (category 5, 16-byte aligned) only when the
  // recycled list of its size class is empty: while the lists are open (the sound engine opens
  // them with its Init and closes them at its Term) a freed matrix waits for the next voice.
  VXRESULT Allocate(VxUInt32 in_uInputs, VxUInt32 in_uOutputs);
  void Free();
  static void OpenMatrixPool();
  static void CloseMatrixPool();
  bool IsAllocated() const { return m_pMemory != nullptr; }
  VxUInt32 Size() const { return m_uSize; }
  VxReal32* Next() const { return m_pNext; }
  VxReal32* Prev() const { return m_pPrev; }
  void ClearNext(VxUInt32 in_uInputs, VxUInt32 in_uOutputs);
  void ClearPrevious(VxUInt32 in_uInputs, VxUInt32 in_uOutputs);
  // Inline: a voice whose panning holds copies its matrix every frame. The rows are padded to
  // multiples of four floats: the copy goes four at a time.
  void CopyPrevToNext(VxUInt32 in_uInputs, VxUInt32 in_uOutputs) {
    if (m_pNext && m_pPrev) CopyRows(m_pNext, m_pPrev, in_uInputs, in_uOutputs);
  }
  void CopyNextToPrev(VxUInt32 in_uInputs, VxUInt32 in_uOutputs) {
    if (m_pNext && m_pPrev) CopyRows(m_pPrev, m_pNext, in_uInputs, in_uOutputs);
  }
  // Exchanges the two halves (once per frame, before the next matrix is computed).
  void Swap() {
    VxReal32* p = m_pNext;
    m_pNext = m_pPrev;
    m_pPrev = p;
  }
  // Takes over the other's matrices (ours are freed); the other is left empty.
  void Transfer(VxAudioMix& io_other);

 private:
  static void CopyRows(VxReal32* out_pDst, const VxReal32* in_pSrc, VxUInt32 in_uInputs, VxUInt32 in_uOutputs) {
    const VxUInt32 uFloats = VX::SpeakerVolumes::Matrix::GetNumElements(in_uInputs, in_uOutputs);
    for (VxUInt32 i = 0; i < uFloats; i += 4) std::memcpy(out_pDst + i, in_pSrc + i, 4 * sizeof(VxReal32));
  }

  void* m_pMemory = nullptr;  // owns
  VxUInt32 m_uSize = 0;
  VxReal32* m_pNext = nullptr;
  VxReal32* m_pPrev = nullptr;
};

// One signal over a connection: the sender's main signal (input key 0) or one of its audio
// objects, possibly per emitter-listener ray.
class VxConnectedObject {
 public:
  // The audio object's key is 0 and its metadata and name draw on the current frame's render
  // allocator (their storage lives until the frame's end, when ResetAudioObject drops it).
  VxConnectedObject() { InitAudioObject(); }
  VxConnectedObject(VxChannelConfig in_outputConfig, VxUInt64 in_inputKey, VxUInt32 in_uRayID);
  // Gives a default-constructed object what the constructor above gives it: the input key, a
  // fresh object key, the ray and the output configuration.
  void Identify(VxChannelConfig in_outputConfig, VxUInt64 in_inputKey, VxUInt32 in_uRayID);
  // Frees the filter's state.
  ~VxConnectedObject() { m_filter.Term(); }
  // Moves everything; the source keeps no buffer and an empty mix.
  void Transfer(VxConnectedObject& io_src);
  // Copies the fields of a freshly constructed object (its mix is empty).
  VxConnectedObject& operator=(const VxConnectedObject& in_src);
  VxConnectedObject(const VxConnectedObject&) = delete;

  // Process-wide unique keys: the low 56 bits of an atomic counter, the first being 1.
  static VxUInt64 GenerateObjectKey();

  VxUInt64 InputKey() const { return m_inputKey; }
  VxUInt64 ObjectKey() const { return m_objectKey; }
  VxUInt32 RayID() const { return m_uRayID; }

  VxChannelConfig GetInputConfig() const { return m_inputConfig; }
  // The input configuration for an objects output (each object keeps its channels), else the
  // output configuration.
  VxChannelConfig GetMxOutputConfig() const {
    return m_outputConfig.eConfigType == VX_ChannelConfigType_Objects ? m_inputConfig : m_outputConfig;
  }
  VxUInt32 GetNumMxOutputChannels() const { return GetMxOutputConfig().uNumChannels; }

  // Confirms the input configuration for this frame (clears the last-frame mark).
  void Validate(VxChannelConfig in_config) {
    m_validatedConfig = in_config;
    m_bLastFrame = false;
  }
  bool IsValid() const { return m_validatedConfig.IsValid(); }
  void Invalidate() { m_validatedConfig.Clear(); }
  bool IsLastFrame() const { return m_bLastFrame; }
  void SetLastFrame() { m_bLastFrame = true; }
  bool IsPerRay() const { return m_bPerRay; }
  bool IsNewObject() const { return m_bNewObject; }
  void SetNewObject(bool in_b) { m_bNewObject = in_b; }

  // Before the object's matrix is computed: reallocates the mix (cleared) when the validated
  // channel count changed, then swaps previous and next. VX_Fail when the mix cannot be had.
  // The unchanged count, every frame's case, is told inline.
  VXRESULT ResetMatrixAndFilters(bool& out_bChanged) {
    if (m_validatedConfig.uNumChannels != m_inputConfig.uNumChannels || !m_mix.IsAllocated())
      return ResetMatrixAndFiltersSlow(out_bChanged);
    out_bChanged = false;
    m_mix.Swap();
    return VX_Success;
  }
  // The filters this frame (0 to 100).
  void UpdateBQF(VxReal32 in_fLPF, VxReal32 in_fHPF) {
    m_fLPF = in_fLPF;
    m_fHPF = in_fHPF;
    m_filter.SetLPFPar(in_fLPF);
    m_filter.SetHPFPar(in_fHPF);
  }
  // The filter pair the receiving bus runs on this object's signal before mixing it.
  CVxSrcLpHpFilter& GetFilterContext() { return m_filter; }
  // Makes the filter's state fit the channels of the signal (a new state only when the channel
  // count changed). VX_Fail when it cannot be had. Allocates on a change.
  VXRESULT EnsureFilterFits(VxChannelConfig in_config) {
    if (m_filter.HasState() && m_filter.GetChannelConfig().uNumChannels == in_config.uNumChannels) return VX_Success;
    return m_filter.ChangeChannelConfig(in_config);
  }
  VxReal32 GetLPF() const { return m_fLPF; }
  VxReal32 GetHPF() const { return m_fHPF; }
  void CopyNextToPrevSpatialization();
  void CopyPrevToNextSpatialization();
  void ClearNextSpatialization();
  // Folds the sender's positioning into the object's own: centre and 3D share multiplied, pans
  // added, the panner taken when the sender names one, height spread only when both ask; the
  // spatialisation mode stays the object's.
  void CombinePositioningData(const VxBehavioralPositioningData& in_p) {
    VxBehavioralPositioningData& o = m_audioObject.positioning.behavioral;
    o.center *= in_p.center;
    o.spatMix *= in_p.spatMix;
    o.panX += in_p.panX;
    o.panY += in_p.panY;
    o.panZ += in_p.panZ;
    if (in_p.panType != VxSpeakerPanning_Direct) o.panType = in_p.panType;
    o.bHeightSpread = o.bHeightSpread && in_p.bHeightSpread;
  }

  VxAudioMix& Mix() { return m_mix; }
  const VxAudioMix& Mix() const { return m_mix; }
  // Metadata the sender hands along with the signal: its audio object (positioning, the gain the
  // receiver still applies from previous to next, instigator, priority, custom metadata, name)
  // and the emitter's channel mask (which of the signal's channels it emits).
  VxAudioObject& AudioObject() { return m_audioObject; }
  const VxAudioObject& AudioObject() const { return m_audioObject; }
  const VxRamp& CumulativeGain() const { return m_audioObject.cumulativeGain; }
  void SetCumulativeGain(const VxRamp& in_gain) { m_audioObject.cumulativeGain = in_gain; }
  VxUInt32 EmitterChannelMask() const { return m_uEmitterChannelMask; }
  void SetEmitterChannelMask(VxUInt32 in_uMask) { m_uEmitterChannelMask = in_uMask; }
  // Copies the sender's audio object for this frame (its metadata into this object's storage from
  // the current frame's render allocator; the name only referred to). The key stays. No heap
  // allocation; a metadata array that cannot be had stays empty.
  void CopyAudioObject(const VxAudioObject& in_src);
  // Takes the sender's audio object for this frame (metadata storage and name move; the source is
  // left empty). The key stays.
  void TakeAudioObject(VxAudioObject& io_src);
  // End of frame: the per-frame metadata is dropped, the gain back to unity, every channel
  // emitted.
  void ResetAudioObject() {
    m_audioObject.ResetState();
    m_audioObject.cumulativeGain = VxRamp();
    m_uEmitterChannelMask = 0xFFFFFFFFu;
  }
  void SetInputBuffer(VxAudioBuffer* in_pBuffer) { m_pInputBuffer = in_pBuffer; }
  VxAudioBuffer* GetInputBuffer() const { return m_pInputBuffer; }
  // The signal of buffer tick in_uTick went into the receiving bus's mix before the bus job
  // (CVxVPLMixBusNode::MixInputEarlyInto): the bus job counts it and mixes it no more.
  void MarkMixedEarly(VxUInt32 in_uTick) { m_uMixedEarlyTick = in_uTick; }
  bool WasMixedEarly(VxUInt32 in_uTick) const { return m_uMixedEarlyTick == in_uTick; }

 private:
  void InitAudioObject();
  VXRESULT ResetMatrixAndFiltersSlow(bool& out_bChanged);

  VxUInt64 m_inputKey = 0;
  VxUInt64 m_objectKey = 0;
  VxUInt32 m_uRayID = 0;
  VxAudioBuffer* m_pInputBuffer = nullptr;  // borrowed for the frame
  VxAudioObject m_audioObject;
  VxChannelConfig m_outputConfig;
  VxChannelConfig m_inputConfig;
  VxAudioMix m_mix;
  CVxSrcLpHpFilter m_filter;  // state owned
  VxUInt32 m_uEmitterChannelMask = 0xFFFFFFFFu;
  VxReal32 m_fLPF = 0.0f;
  VxReal32 m_fHPF = 0.0f;
  bool m_bNewObject = false;
  bool m_bPerRay = false;
  bool m_bLastFrame = false;
  VxChannelConfig m_validatedConfig;
  VxUInt32 m_uMixedEarlyTick = 0xFFFFFFFFu;  // buffer tick of the last early mix
};

// The connected objects of a connection: room for one inside the array itself, so the common
// case allocates nothing; more go to memory category 0.
class VxArrayConnectedObjects
    : public VxArray<VxConnectedObject, const VxConnectedObject&,
                     VxHybridAllocator<sizeof(VxConnectedObject), 8, VxMemID_Object>, VxGrowByPolicy_Proportional,
                     VxTransferMovePolicy<VxConnectedObject>> {
 public:
  Iterator FindByObjectAndRayID(VxUInt64 in_inputKey, VxUInt32 in_uRayID) const;
};

class VxMixConnection {
 public:
  enum : VxUInt8 {
    Flag_NextSilent = 1u << 0,
    Flag_PrevSilent = 1u << 1,
    Flag_Feedback = 1u << 2,
    Flag_MonitoringMute = 1u << 3,
    Flag_MonitoringSolo = 1u << 4,
    Flag_MuteSoloExplicit = 1u << 5,
  };

  // Registers with the output bus's input list. The output bus must not be null.
  VxMixConnection(CVxVPL3dMixable* in_pOwner, VxVPL* in_pOutputBus, VxHdrBus* in_pHdrBus, VxConnectionType in_eType,
                  bool in_bStartSilent);
  // Leaves the output bus's input list and frees the connected objects.
  ~VxMixConnection();
  VxMixConnection(const VxMixConnection&) = delete;
  VxMixConnection& operator=(const VxMixConnection&) = delete;

  VxChannelConfig GetOutputConfig() const;
  VxVPL* GetOutputBus() const { return m_pOutputBus; }
  VxVPL* GetOutputVPL() const { return m_pOutputBus; }
  const VX::CVxBusCtx& GetOutputBusCtx() const;
  CVxVPL3dMixable* Owner() const { return m_pOwner; }
  VxGameObjectID GetListenerID() const { return m_listenerID; }
  VxConnectionType GetType() const { return m_eType; }
  bool IsTypeDirect() const { return m_eType == ConnectionType_Direct; }
  VxHdrBus* GetHdrBus() const { return m_pHdrBus; }
  bool IsInHdr() const { return m_pHdrBus != nullptr; }

  VxReal32 GetVolume() const { return m_fVolume; }
  void SetVolume(VxReal32 in_f) { m_fVolume = in_f; }
  VxReal32 GetCumulativeDownstreamVolumeDB() const { return m_fDownstreamDB; }
  // Next silent exactly when allowed and the level is at or below the volume threshold.
  void SetCumulativeDownstreamVolumeDB(VxReal32 in_fDB, bool in_bAllowSilent);
  VxReal32 GetWindowTopDB() const { return m_fWindowTopDB; }
  void SetWindowTopDB(VxReal32 in_f) { m_fWindowTopDB = in_f; }

  void SetBehavioralLPF(VxReal32 in_f) { m_fBehavioralLPF = in_f; }
  void SetBehavioralHPF(VxReal32 in_f) { m_fBehavioralHPF = in_f; }
  void SetPositionDependentLPF(VxReal32 in_f) { m_fPosLPF = in_f; }
  void SetPositionDependentHPF(VxReal32 in_f) { m_fPosHPF = in_f; }
  VxReal32 GetPositionDependentLPF() const { return m_fPosLPF; }
  VxReal32 GetPositionDependentHPF() const { return m_fPosHPF; }
  // The larger of the behavioural and the position-dependent value.
  VxReal32 GetLPF() const { return m_fBehavioralLPF > m_fPosLPF ? m_fBehavioralLPF : m_fPosLPF; }
  VxReal32 GetHPF() const { return m_fBehavioralHPF > m_fPosHPF ? m_fBehavioralHPF : m_fPosHPF; }

  // Once per frame: silence, level, volume and the two ramps move on (mix volume's next becomes
  // 0 until the owner computes it; the ray volume's next is the given value).
  // Inline: every voice's connection calls it each frame.
  void UpdateVolumes(VxReal32 in_fRayVolume, VxReal32 in_fVolume, VxReal32 in_fCumulativeDownstreamDB,
                     bool in_bAllowSilent) {
    // The silence marks move on in one write: previous from next, next from the new level.
    const VxUInt8 uPrev = (m_uFlags & Flag_NextSilent) ? (VxUInt8)Flag_PrevSilent : (VxUInt8)0;
    m_fDownstreamDB = in_fCumulativeDownstreamDB;
    const VxUInt8 uNext = IsSilentLevel(in_fCumulativeDownstreamDB, in_bAllowSilent) ? (VxUInt8)Flag_NextSilent : (VxUInt8)0;
    m_uFlags = (VxUInt8)((m_uFlags & ~(Flag_NextSilent | Flag_PrevSilent)) | uPrev | uNext);
    m_fVolume = in_fVolume;
    m_mixVolume.fPrev = m_mixVolume.fNext;
    m_mixVolume.fNext = 0.0f;
    m_rayVolume.fPrev = m_rayVolume.fNext;
    m_rayVolume.fNext = in_fRayVolume;
  }
  void CopyNextToPrevMixVolumes() {
    m_mixVolume.fPrev = m_mixVolume.fNext;
    m_rayVolume.fPrev = m_rayVolume.fNext;
  }
  void Mute() { m_mixVolume = VxRamp(0.0f, 0.0f); }
  VxRamp& MixVolume() { return m_mixVolume; }
  const VxRamp& MixVolume() const { return m_mixVolume; }
  VxRamp& RayVolume() { return m_rayVolume; }
  const VxRamp& RayVolume() const { return m_rayVolume; }

  bool IsNextSilent() const { return (m_uFlags & Flag_NextSilent) != 0; }
  bool IsPrevSilent() const { return (m_uFlags & Flag_PrevSilent) != 0; }
  void SetPrevSilent(bool in_b) { SetFlag(Flag_PrevSilent, in_b); }
  // False only when both this and the previous frame are silent.
  bool IsAudible() const { return !(IsNextSilent() && IsPrevSilent()); }
  bool GetFeedback() const { return (m_uFlags & Flag_Feedback) != 0; }
  void SetFeedback(bool in_b) { SetFlag(Flag_Feedback, in_b); }

  bool IsMonitoringMute() const { return (m_uFlags & Flag_MonitoringMute) != 0; }
  bool IsMonitoringSolo() const { return (m_uFlags & Flag_MonitoringSolo) != 0; }
  bool IsMuteSoloExplicit() const { return (m_uFlags & Flag_MuteSoloExplicit) != 0; }
  void SetMute() { SetMuteSolo(true, false, true); }
  void SetSolo() { SetMuteSolo(false, true, true); }
  void SetImplicitMute() { SetMuteSolo(true, false, false); }
  void SetImplicitSolo() { SetMuteSolo(false, true, false); }
  void ClearMuteSolo(bool in_bMute) { SetMuteSolo(in_bMute, false, false); }

  // Connected objects. Null when the array cannot grow (the caller skips the object this frame).
  VxConnectedObject* CreateObject(VxUInt64 in_inputKey, VxUInt32 in_uRayID);
  VxConnectedObject* EnsureObjectExists(VxUInt64 in_inputKey, VxUInt32 in_uRayID);
  void InvalidateObjects();
  // Valid objects stay; an invalid one lives one more frame marked last-frame, then is erased.
  void CollectObjects(VxChannelConfig in_config);
  VxArrayConnectedObjects& Objects() { return m_objects; }
  const VxArrayConnectedObjects& Objects() const { return m_objects; }

  // Intrusive links: the output bus's input list (both ways, so that a connection leaves it at
  // once) and the owner's output list.
  VxMixConnection* pNextInput = nullptr;
  VxMixConnection* pPrevInput = nullptr;
  VxMixConnection* pNextItem = nullptr;

 private:
  // A level at or below the volume threshold, where silence is allowed.
  static bool IsSilentLevel(VxReal32 in_fDB, bool in_bAllowSilent) {
    return in_bAllowSilent && in_fDB <= VxAudioLibSettings::g_fVolumeThresholdDB;
  }
  void SetFlag(VxUInt8 in_uFlag, bool in_b) { m_uFlags = in_b ? (VxUInt8)(m_uFlags | in_uFlag) : (VxUInt8)(m_uFlags & ~in_uFlag); }
  void SetMuteSolo(bool in_bMute, bool in_bSolo, bool in_bExplicit) {
    SetFlag(Flag_MonitoringMute, in_bMute);
    SetFlag(Flag_MonitoringSolo, in_bSolo);
    SetFlag(Flag_MuteSoloExplicit, in_bExplicit);
  }

  // The fields the frame's walks read come first, together (after the two links); the objects'
  // array, with room for one object inside it, last.
  VxRamp m_mixVolume;
  VxRamp m_rayVolume;
  CVxVPL3dMixable* m_pOwner;
  VxVPL* m_pOutputBus;
  VxHdrBus* m_pHdrBus;
  VxGameObjectID m_listenerID;
  VxReal32 m_fBehavioralLPF = 0.0f;
  VxReal32 m_fBehavioralHPF = 0.0f;
  VxReal32 m_fPosLPF = 0.0f;
  VxReal32 m_fPosHPF = 0.0f;
  VxReal32 m_fVolume = 1.0f;
  VxReal32 m_fDownstreamDB;
  VxReal32 m_fWindowTopDB;
  VxConnectionType m_eType;
  VxUInt8 m_uFlags = 0;
  VxArrayConnectedObjects m_objects;
};

// The peak gain of a connection per output channel: for the first in_uNumOutputs channels, the
// largest absolute coefficient of the next matrix of any of its connected objects (0 without
// matrices). For monitoring. No allocation.
void GetSrcOutputBusVolume(const VxMixConnection& in_connection, VxUInt32 in_uNumOutputs, VxReal32* out_pVolumes);
