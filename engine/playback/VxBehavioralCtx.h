// CVxBehavioralCtx: the context that joins one node to one game object while it plays: the base of
// every playback instance and of the mix-bus context. It holds the effective sound parameters
// (rebuilt lazily, kept current by deltas it receives as a parameter target), where the sound goes
// (output bus, listener-relative routing, aux sends), the modulator data and a pipeline ID unique
// in the process. Audio thread inside the frame's work; no lock of its own.
#pragma once

#include "playback/VxPathInfo.h"
#include "modulators/VxModulatorData.h"

#include "base/VxCommonTypes.h"
#include "base/VxMath.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxPluginRTPCSub.h"
#include "bus/VxPluginTypes.h"
#include "gameobjects/VxAttenuation.h"  // IVxAttenuationUser
#include "gameobjects/VxConnectedListeners.h"  // VxListenerSet
#include "gameobjects/VxListener.h"  // the ray kernels' curve records
#include "gameobjects/VxEmitter.h"  // VxChannelEmitter
#include "gameobjects/VxEmitterListenerPair.h"
#include "gameobjects/VxPath.h"  // VxPathInfo
#include "gameobjects/VxVolumeRayComponent.h"  // VxRayVolumeDataArray
#include "gamesync/VxParamTarget.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "playback/Vx3DAutomationParams.h"
#include "hierarchy/VxSoundParams.h"
#include "playback/VxPositioningParams.h"
#include "voice/VxAudioObject.h"

class CVxParameterNodeBase;
class CVxRegisteredObj;
class CVxBus;
class CVxEmitter;
class CVxSpatialAudioVoice;
class CVxAttenuation;
class CVxConversionTable;
class CVxListener;
class VxMixConnection;
struct VxInitialSoundParams;

// One aux send a context collects for its voice: the bus, the game object it is mixed on, its
// linear volume and filters (0 to 100), and the connection type (0 direct, 1 game-defined,
// 2 user-defined, 3 reflections).
struct VxAuxSendValueEx {
  VxUniqueID auxBusID = 0;
  CVxBus* pAuxBus = nullptr;              // borrowed; the bus of auxBusID
  VxGameObjectID listenerID = VX_INVALID_GAME_OBJECT;  // the game object the send is mixed on
  VxReal32 fControlValue = 1.0f;
  VxReal32 fLPFValue = 0.0f;
  VxReal32 fHPFValue = 0.0f;
  VxUInt32 eConnectionType = 2;
};
// Appends one send (bus not looked up yet); left out when memory is short. Allocates only the
// array's growth.
void VxAppendAuxSend(VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&>& io_sends, VxGameObjectID in_listener,
                     VxUniqueID in_busID, VxReal32 in_fLevel, VxUInt32 in_eType, VxReal32 in_fLPF, VxReal32 in_fHPF);


// The process-wide pipeline-ID counter: 1 first. Contexts are made on the audio thread only.
struct VxPipelineIDGenerator {
  static VxUInt32 GetNext() { return m_pipelineID++; }
  static VxUInt32 m_pipelineID;
};

class CVxBehavioralCtx : public CVxParamTarget, public VX::IVxPluginParam, public IVxAttenuationUser {
 public:
  // A context for a node played on a game object; it holds a reference on both from here to
  // Term. A context that plays directly takes no deltas, has no output or control bus and is
  // never refused below the threshold.
  CVxBehavioralCtx(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode, bool in_bPlayDirectly)
      : CVxBehavioralCtx(VxRTPCKey(in_pGameObj), in_pGameObj, in_pNode, in_bPlayDirectly) {}
  // The same with the game-sync scope given whole (an instance's own key, set once).
  CVxBehavioralCtx(const VxRTPCKey& in_key, CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode,
                   bool in_bPlayDirectly);
  // A context that borrows its node and game object (bus contexts, lower-engine tests). Its
  // parameters are whatever was set last (SetEffectiveParams).
  CVxBehavioralCtx(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj);
  ~CVxBehavioralCtx() override;

  // Prepares the start: keeps the radius and reports whether the initial volume is at or below
  // the threshold; refuses with VX_PartialSuccess and reason 41 a start below the threshold that
  // may not go virtual (unless the context plays directly). An automated sound joins its path
  // here (the handed-on one of a continuous walk when its node made it); that failure is returned.
  VXRESULT PreInit(VxReal32 in_fMaxRadius, VxPathInfo* in_pPathInfo, bool in_bAllowVirtual, VxUInt32& out_eReason,
                   VxInitialSoundParams* in_pInitialParams, bool& out_bUnderThreshold);
  // Joins the node's voice list and registers as its parameter target. Allocates.
  virtual VXRESULT Init();
  // Releases what PreInit and Init took: registrations, node and game object references.
  virtual void Term(bool in_bFlag);

  // Identity.
  CVxRegisteredObj* GetGameObjectPtr() const { return m_pGameObj; }
  CVxEmitter* GetEmitter() const;
  CVxParameterNodeBase* GetParameterNode() const { return m_pParamNode; }
  // The node's (or bus's) ID; 0 without a node.
  VxUniqueID GetSoundID() const;
  // The ID the profiler shows for this context, unique per process.
  VxUInt32 GetPipelineID() const { return m_uPipelineID; }
  // The active attenuation's ID, 0 without one.
  VxUniqueID GetAttenuationID() const;
  VxReal32 GetMaxRadius() const { return m_fMaxRadius; }
  bool PlayDirectly() const { return m_bPlayDirectly; }
  // The node was in a high-dynamic-range bus hierarchy when the context was made.
  bool IsHDR() const { return m_bIsHDR; }
  // For a context made without a node (tests, benchmarks): whether it mixes as one in HDR would.
  void SetHDR(bool in_b) { m_bIsHDR = in_b; }
  bool IsForcedVirtualized() const { return m_bForceVirtualized || m_bVirtualizedForInterruption; }

  // ---- Parameter target ----
  // Properties 0 to 26, 30, 33 and 35 to 49.
  VxParamBitArray GetTargetedParamsSet() override;
  bool RegisterToBusHierarchy() override { return true; }
  // One delta: positioning properties (35 to 47) go to PositioningChangeNotification (pans and
  // 3D offsets with the delta, the others with the value); others below 56 add to the effective
  // parameters. Nothing while playing directly.
  void UpdateTargetParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_targetProp, VxUInt32 in_originalProp,
                         VxReal32 in_fValue, VxReal32 in_fDelta) override;
  void NotifyParamChanged(bool, VxUInt32) override { ForceParametersDirty(); }
  void NotifyParamsChanged(bool, const VxParamBitArray&) override { ForceParametersDirty(); }
  void RecalcNotification(bool in_bRefreshPositioning, bool /*in_bLogPipelineID*/) {
    m_bAreParametersValid = false;
    if (in_bRefreshPositioning) m_bRefreshPositioning = true;
  }
  void ForceParametersDirty() { m_bAreParametersValid = false; }
  bool AreParametersValid() const { return m_bAreParametersValid; }

  // ---- Effective parameters ----
  // Rebuilds them when they are invalid (RefreshParameters), else refreshes the non-additive
  // ones and, when dirty, the muted volume. No allocation. Inline for the common frame of every
  // voice: valid and clean, nothing to do.
  VXRESULT CalcEffectiveParams(VxInitialSoundParams* in_pInitialParams = nullptr) {
    if (EffectiveParamsCurrent()) return VX_Success;
    return UpdateEffectiveParams(in_pInitialParams);
  }
  // Whether CalcEffectiveParams has nothing to do: valid, the non-additive values and the muted
  // volume clean (each flag is set wherever what it covers changes).
  bool EffectiveParamsCurrent() const {
    return m_bAreParametersValid && !m_EffectiveParams.IsNonAdditiveDirty() && !m_bMutedVolumeDirty;
  }
  const VxSoundParams& GetEffectiveParams() const { return m_EffectiveParams; }
  void SetEffectiveParams(const VxSoundParams& in_params) { m_EffectiveParams = in_params; }
  // Linear: the effective volume (dB) times the muted volume.
  VxReal32 ComputeBehavioralNodeVolume() const {
    return VxMath::dBToLin(m_EffectiveParams.Volume()) * m_fMutedEffectiveVolume;
  }
  // CalcEffectiveParams, then whether the volume is at or below the engine's threshold.
  bool IsInitiallyUnderThreshold(VxInitialSoundParams* in_pInitialParams);
  // The output-bus volume as a linear gain, converted again only when its dB value changed.
  VxReal32 GetOutputBusVolumeValue();
  // The game object's user gain toward that listener (1 without a listener component).
  VxReal32 GetDryLevelValue(VxGameObjectID in_listenerID) const;
  VxUInt32 NumOutputBusConversions() const { return m_uOutputBusConversions; }
  VxReal32 GetMutedEffectiveVolume() const { return m_fMutedEffectiveVolume; }

  // Routing: the output bus (borrowed; null: none; for a context of a node, the node's mixing
  // bus unless one was set) and whether the sound reaches it once per listener.
  CVxBus* GetOutputBusPtr() const;
  CVxBus* GetControlBus() const { return GetOutputBusPtr(); }
  void SetOutputBus(CVxBus* in_pBus) { m_pOutputBus = in_pBus; }
  bool HasListenerRelativeRouting() const { return m_BasePosParams.bListenerRelativeRouting != 0; }
  void SetListenerRelativeRouting(bool in_b) { m_BasePosParams.bListenerRelativeRouting = in_b ? 1 : 0; }

  // ---- Aux sends ----
  // A send set on the context itself (a context without a node keeps these; one with a node
  // rebuilds its sends from its parameters each frame). False when memory is short.
  bool AddUserAuxSend(const VxAuxSendValueEx& in_send) { return m_auxSends.AddLast(in_send) != nullptr; }
  void ClearAuxSends() { m_auxSends.RemoveAll(); }
  // The sends of this frame in place (valid until the next CollectAuxSends), without a copy.
  const VxAuxSendValueEx* GetAuxSends(VxUInt32& out_uNum) const {
    out_uNum = m_auxSends.Length();
    return out_uNum ? &m_auxSends[0] : nullptr;
  }
  // Rebuilds the frame's sends from the parameters (GetAuxSendsValues) for a context of a node.
  // The storage is kept from frame to frame; it grows only.
  void CollectAuxSends();
  // Appends the instance's sends: the game-defined sends of its game object's aux associations
  // (volume capped at 4.0), then the four user-defined sends toward the emitter itself or, with
  // listener-relative routing, toward each user listener (only above the volume threshold,
  // capped at 4.0). A send that cannot be appended is left out.
  void GetAuxSendsValues(VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&>& out_sends) const;
  bool IsGameDefinedAuxEnabled() const { return (m_EffectiveParams.flags & VxSoundParams::Flag_UseGameAuxSends) != 0; }
  bool HasUserDefineAux() const {
    return (m_EffectiveParams.userAuxBusIDs[0] | m_EffectiveParams.userAuxBusIDs[1] | m_EffectiveParams.userAuxBusIDs[2] |
            m_EffectiveParams.userAuxBusIDs[3]) != 0;
  }
  // An early-reflections send of spatial audio (see CVxSpatialAudioVoice).
  bool HasEarlyReflectionsAuxSend() const;
  bool IsAuxRoutable() const { return IsGameDefinedAuxEnabled() || HasUserDefineAux() || HasEarlyReflectionsAuxSend(); }

  // The modulators of this context (empty data when it has none). Borrowed: the modulator
  // engine owns what it installs, and removes it before destroying it. No allocation.
  const CVxModulatorData& GetModulatorData() const { return m_pModulatorData ? *m_pModulatorData : m_ModulatorData; }
  // Releases the envelope modulators of the context at a sample offset of the frame.
  void ReleaseModulators(VxUInt32 in_uOffset = 0) { m_ModulatorData.TriggerRelease(in_uOffset); }
  // The context's own data, which triggered modulators fill.
  CVxModulatorData& ModulatorDataForTrigger() { return m_ModulatorData; }
  const CVxModulatorData& GetOwnModulatorData() const { return m_ModulatorData; }

  // ---- Spatial audio (audio thread) ----
  // Creates the context's spatial-audio voice (none while spatial audio does not apply), then
  // reports what the context cannot do with it.
  void InitSpatialAudioVoice();
  CVxSpatialAudioVoice* GetSpatialAudioVoice() const { return m_pSpatialAudioVoice; }
  void SpatialAudioParamsUpdated();
  bool UseSpatialAudioPanningMode() const;
  bool IsRoomBus() const;
  bool IsReflectBus() const;

  // ---- Object metadata: clones of the node's metadata plug-ins, one subscription each ----
  // VX_Fail when the list cannot be reserved (nothing added) or a clone fails (the others stay).
  // Allocates. Audio thread.
  VXRESULT InitObjectMetadata();
  const VxArray<PluginRTPCSub*, PluginRTPCSub*>& GetCustomMetadata() const { return m_customMetadata; }
  // One record per subscription, in order: plug-in ID, context ID and the clone. The caller sizes
  // the array from GetCustomMetadata().Length(); the capacity is not consulted.
  VxUInt32 FetchCustomMetadata(VxAudioObject::CustomMetadata* out_pMetadata, VxUInt32 in_uCapacity) const;

  // ---- The context as the parameter object of the attenuation's metadata plug-in ----
  static constexpr VxUInt32 kAttenuationMetadataPluginID = 59047945;  // plug-in 901, company 0, type 9
  VxUInt32 GetAttenuationMetadataPluginID() const { return kAttenuationMetadataPluginID; }
  // The context is never cloned, initialised or set as a plug-in's parameters.
  VXRESULT SetParam(VxInt16, const void*, VxUInt32) override { return VX_Fail; }
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc*) override { return nullptr; }
  VXRESULT Init(VX::IVxPluginMemAlloc*, const void*, VxUInt32) override { return VX_Fail; }
  VXRESULT Term(VX::IVxPluginMemAlloc*) override { return VX_Fail; }
  VXRESULT SetParamsBlock(const void*, VxUInt32) override { return VX_Fail; }
  void SetModulatorData(const CVxModulatorData* in_pData) {
    m_pModulatorData = in_pData;
    m_ModulatorData.SetBorrowed(in_pData != nullptr);
  }

  // Links of the node's voice list (both ways, so that a voice leaves it at once).
  CVxBehavioralCtx* pNextLightItem = nullptr;
  CVxBehavioralCtx* pPrevLightItem = nullptr;

  // ---- What a voice's mixable reads (audio thread; no allocation) ----
  // Room for one volume ray of the frame: VX_Success, or VX_Fail when none can be had.
  virtual VXRESULT EnsureOneRayReserved() { return VX_Success; }
  // The largest gain for the connection type (0 direct, 1 game-defined, 2 user-defined send)
  // among the volume rays toward the listener; false (and 0) when no ray reaches it.
  virtual bool GetMaxRayGain(VxGameObjectID in_listenerID, VxUInt32 in_eConnectionType, VxReal32& out_fGain) const {
    VxUInt32 uNum = 0;
    const VxRayVolumeData* pRays = GetRays(uNum);
    bool bFound = false;
    out_fGain = 0.0f;
    for (VxUInt32 i = 0; i < uNum; ++i) {
      if (pRays[i].ListenerID() != in_listenerID) continue;
      const VxReal32 g = pRays[i].GetGainForConnectionType(in_eConnectionType);
      if (!bFound || g > out_fGain) out_fGain = g;
      bFound = true;
    }
    return bFound;
  }
  // The emitter-listener volume rays of this frame (null and 0 when there are none), how the
  // context is spatialised (3 bits; 0 none, then position, position and orientation) and how its
  // emitter's positions combine (0 one source, 1 several sources, 2 several directions).
  virtual const VxRayVolumeData* GetRays(VxUInt32& out_uNumRays) const {
    out_uNumRays = m_Rays.Length();
    return out_uNumRays ? &m_Rays[0] : nullptr;
  }
  virtual VxUInt8 GetSpatializationMode() const { return m_posParams.settings.SpatializationMode(); }
  virtual VxUInt8 MultiPositionType() const;
  void SetForcedVirtualized(bool in_b) {
    m_bForceVirtualized = in_b;
    if (in_b) s_bAnyForcedVirtualized = true;
  }
  // Set whenever a context is forced virtual, cleared by the limiter pass that clears every
  // context's flag: a frame in which none was forced walks no context to clear it. Audio thread
  // (global lock).
  static bool s_bAnyForcedVirtualized;
  // The 2D positioning of the last volume computation: the next comparison reports a change once
  // it is invalidated (a connection added or removed, a seek).
  void InvalidatePrevPosParams() { m_PrevPosParams.Invalidate(); }
  void UpdatePrevPosParams() { m_PrevPosParams = m_BasePosParams; }
  bool PosParamsChanged() const { return m_BasePosParams != m_PrevPosParams; }

  // ---- Positioning (audio thread) ----
  BaseGenParams* GetBasePosParams() { return &m_BasePosParams; }
  BaseGenParams* GetPrevPosParams() { return &m_PrevPosParams; }
  const BaseGenParams& BasePosParams() const { return m_BasePosParams; }
  const VxPositioningParams& PosParams() const { return m_posParams; }
  VxPositioningParams& PosParams() { return m_posParams; }
  // The 2D part alone from the node (pans, centre, panner, routing), as a parameter rebuild
  // reads it. Nothing for a context without a node or that plays directly.
  void Refresh2DParams();
  // Reads the node's 2D and 3D positioning (the played-directly defaults for a context that
  // plays directly), and clones its automation when listener-relative and automated. Allocates
  // the clone.
  void Get3DParams();
  // The node's 2D and 3D positioning for the context's key, without its automation: pans,
  // centre, panner, listener-relative routing, positioning-type blend, settings and attenuation
  // ID. A share set other than the one named is dropped (see DropAttenuation) and the positioning
  // marked dirty, so the next ray computation takes the new one. No allocation.
  void ReadNodePositioning();
  // Drops the attenuation (curves, registration, reference) and the automation clone; the next
  // ray computation reads the positioning again.
  void Reset3DParams();
  // Lets the share set go: its curves, its registration of this context, its reference.
  void DropAttenuation();
  // Reset3DParams, then the parameters are rebuilt at their next use.
  void InvalidatePositioning();
  // When the positioning was invalidated: read again, and take the attenuation again.
  void RefreshAutomationAndAttenation();
  // One positioning property (35 to 47) or code (64 to 70); see the cpp for each. Nothing when
  // playing directly.
  void PositioningChangeNotification(VxReal32 in_fValue, VxUInt32 in_eProp);
  VxReal32 GetPositioningTypeBlend() const { return m_posParams.fPositioningTypeBlend * 0.01f; }
  VxUInt8 Get3DPositionType() const { return m_posParams.settings.PositionType(); }
  bool EnableDiffration() const { return m_posParams.settings.Diffraction() && !m_posParams.settings.HasAutomation(); }
  // The active attenuation's spread (curve 5) or focus (curve 6) at the distance; 0 without.
  VxReal32 EvaluateSpread(VxReal32 in_fDistance) const;
  VxReal32 EvaluateFocus(VxReal32 in_fDistance) const;
  // The context's clone of the node's automation parameters (null without automation); the path
  // moves its position.
  CVx3DAutomationParams* Get3DAutomation() const { return m_p3DAutomation; }

  // ---- 3D automation path (audio thread; the path manager's calls) ----
  VxPathInfo* GetPathInfo() { return &m_PathInfo; }
  CVxPath* GetPath() const { return m_PathInfo.pPBPath; }
  // Adopts the handed-on path of the same owner, else asks the path manager for a new one (a
  // new one always in step-new-sound mode) and gives it the lists. A full manager leaves the
  // context without a path (VX_Success). Allocates (the path).
  VXRESULT Init3DPath(VxPathInfo* in_pPathInfo);
  // Nothing with a path; else Init3DPath, joins it (Recalc3DPath) and, with in_bStart, starts it.
  VXRESULT SetupPath(VxPathInfo* in_pPathInfo, bool in_bStart);
  // Joins the path as a user; the path is forgotten when the manager refuses it.
  VXRESULT Recalc3DPath();
  void StartPath();
  void PausePath(bool in_bPause);
  // Leaves the path (a continuous one also resets the node's shared state) and forgets the
  // clone's arrays; the next ray computation sets up a path again.
  void InvalidatePaths();
  // Properties 38 to 40 are percentages of the attenuation's maximum distance (the input of the
  // last point of its curve 0); the value unchanged without such a curve.
  VxReal32 Scale3DUserDefRTPCValue(VxReal32 in_fValue) const;
  // The path's sound ID becomes the node's.
  virtual void OnPathAdded(CVxPath* in_pPath);

  // Rebuilds the rays of the frame and returns how many there are: the game object's shared rays
  // or, with the emitter held, rays from the snapshot toward each listener; a sound on the
  // listener gets one ray per listener at the listener. Reports the smallest distance to the
  // priority when an attenuation is named. Reuses the ray storage (grows only); 0 on a memory
  // failure. The held-position case takes its per-ray parameters from the frame's memory.
  VxUInt32 ComputeEmitterListenerPairs();
  // Whether this frame's rays need nothing but the context's own state and what the frame's
  // start already cached on the game objects: the positioning read and its share set held (no
  // registration to make, no look-up in the index), no automation path to follow, no spatial
  // audio voice, and the object's rays already made (or the held positions already taken).
  // Reads only.
  bool ComputesRaysAlone() const;
  // While deferred, the priority the rays' distance gives is kept on the context instead of
  // reaching the limiters (which other voices share); ApplyDeferredDistancePriority gives it
  // to them later, as the rays would have.
  void SetDistancePriorityDeferred(bool in_b) { m_bDeferDistancePriority = in_b; }
  bool HasDeferredDistancePriority() const { return m_bDistancePriorityPending; }
  void ApplyDeferredDistancePriority();
  // With listener-relative routing: the rays, then their three gains and cone factors from the
  // active attenuation (or the project curves). No allocation beyond the rays' growth.
  void _ComputeVolumeRays();
  // The connection's position-dependent filters from its listener's rays (nothing for a room
  // bus).
  void ComputeFiltering3D(VxMixConnection& io_conn);
  VxUInt32 GetPrevVolumeDataCount() const { return m_uPrevRayCount; }
  void FlushRays() { m_Rays.RemoveAll(); }
  // Rays whose listener is in the set (type 0) or not in it (type 1): their count, or the index-th
  // (null past the last).
  VxUInt32 GetNumRays(const VxListenerSet& in_listeners, VxUInt32 in_eSetType) const;
  const VxRayVolumeData* GetRay(const VxListenerSet& in_listeners, VxUInt32 in_eSetType, VxUInt32 in_uIndex) const;
  // Takes the snapshot of the emitter's positions (kept for the context's life).
  // VX_InsufficientMemory. Allocates.
  VXRESULT CacheEmitterPosition();
  const VxArray<VxChannelEmitter, const VxChannelEmitter&>& HeldEmitterPositions() const { return m_HeldEmitterPositions; }

  // ---- Game object and listeners, for the mixable and the plug-in services ----
  VxUInt32 GetNumGameObjectPositions() const;
  VXRESULT GetGameObjectPosition(VxUInt32 in_uIndex, VxWorldTransform& out_transform) const;
  VxUInt8 GetGameObjectMultiPositionType() const;
  VxReal32 GetGameObjectScaling() const;
  // The game object's listener set (an empty set without a game object).
  const VxListenerSet& GetListeners() const;
  // With a null array, the count; otherwise at most io_uCount IDs in set order, io_uCount set to
  // what was copied, and true only when all were.
  bool GetListeners(VxGameObjectID* out_pListeners, VxUInt32& io_uCount) const;
  VXRESULT GetListenerData(VxGameObjectID in_listenerID, VxWorldTransform& out_transform, VxReal32& out_fScaling,
                           bool& out_bSpatialized) const;
  VXRESULT GetDistanceProbe(VxGameObjectID in_listenerID, VxWorldTransform& out_transform) const;
  // The game object's shared rays (the volume-ray component, made when missing): the index-th,
  // or the index-th toward the listener.
  VXRESULT GetEmitterListenerPair(VxUInt32 in_uIndex, VxEmitterListenerPair& out_pair) const;
  VXRESULT GetEmitterListenerPair(VxUInt32 in_uIndex, VxGameObjectID in_listenerID, VxEmitterListenerPair& out_pair) const;

  // ---- Attenuation ----
  // A curve slot of the active attenuation, or null.
  const CVxConversionTable* ActiveAttenuationCurve(VxUInt32 in_uSlot) const;
  // The attenuation when positioning enables it (fetched on first use), else null.
  CVxAttenuation* GetActiveAttenuation() {
    return m_posParams.settings.AttenuationEnabled() ? m_posParams.GetRawAttenuation() : nullptr;
  }
  CVxAttenuation* _GetActiveAttenuation() const {
    return m_posParams.settings.AttenuationEnabled() ? m_posParams._GetRawAttenuation() : nullptr;
  }
  VxReal32 GetOutsideConeVolume() const { return m_posParams.fConeOutsideVolume; }
  VxReal32 GetConeLPF() const { return m_posParams.fConeLPF; }
  VxReal32 GetConeHPF() const { return m_posParams.fConeHPF; }
  // Takes the attenuation's cone values and RTPC curves and registers with it; VX_Fail when
  // none is given though one is named (not loaded: tried again later).
  VXRESULT UpdateAttenuation(CVxAttenuation* in_pAttenuation);
  void RegisterToAttenuationRtpcCurves(CVxAttenuation* in_pAttenuation);
  void UnregisterFromAttenuationRtpcCurves(bool in_bClear);
  // The attenuation changed (live edit, its curves): read again. VX_Fail when the named set is
  // not loaded.
  VXRESULT RefreshAttenuationInfo();
  void UpdateAttenuationInfo() override { RefreshAttenuationInfo(); }
  void AddAttenuationRtpcCurveRef(const VxRtpcCurve* in_pCurve) override;
  void RemoveAttenuationRtpcCurveRef(const VxRtpcCurve* in_pCurve) override;
  // The curves the ray kernels read: the active attenuation's (the project's where a slot asks
  // for them), or the project's obstruction and occlusion curves without one; none of the
  // environment curves for a reflections bus.
  void GetVolumeRayCurves(CVxListener::VolumeRayCurves& out_curves);
  void GetFiltering3DCurves(CVxListener::Filtering3DCurves& out_curves);
  // After each ray computation with the smallest distance; the context does nothing.
  // Whether UpdatePriorityWithDistance would change the priority (or report a bad value). Reads
  // only: what a deferred distance priority asks before it keeps anything for later.
  virtual bool DistancePriorityChanges(const CVxAttenuation* /*in_pAttenuation*/, VxReal32 /*in_fDistance*/) const {
    return false;
  }
  virtual void UpdatePriorityWithDistance(CVxAttenuation* /*in_pAttenuation*/, VxReal32 /*in_fDistance*/) {}
  // The attenuation metadata entry of an output object: its plug-in ID and this context as
  // parameters. Requires an active attenuation.
  void GetAttenuationMetadata(VxUInt32& out_uPluginID, VX::IVxPluginParam*& out_pParam) {
    out_uPluginID = kAttenuationMetadataPluginID;
    out_pParam = this;
  }

 protected:
  // Rebuilds the effective parameters and marks them valid (the base keeps what was set).
  virtual void RefreshParameters(VxInitialSoundParams* /*in_pInitialParams*/) {
    m_bAreParametersValid = true;
    m_bParamsRefreshedOnce = true;
  }
  // CalcEffectiveParams when something is to be done.
  VXRESULT UpdateEffectiveParams(VxInitialSoundParams* in_pInitialParams);
  // Brings the non-additive values up to date; called only while they are dirty.
  virtual void RefreshNonAdditive() {}
  virtual void CalculateMutedEffectiveVolume() { m_bMutedVolumeDirty = false; }
  // What the context cannot do with its spatial-audio voice, reported once at its creation.
  virtual void ReportSpatialAudioErrorCodes() {}
  void TermObjectMetadata();
  // The node's 2D record into the context's.
  void Set2DParams(const CVxParameterNodeBase::BaseGenParams& in_base);

  CVxModulatorData m_ModulatorData;
  const CVxModulatorData* m_pModulatorData = nullptr;  // borrowed; replaces the own data when set
  CVxSpatialAudioVoice* m_pSpatialAudioVoice = nullptr;  // owned
  VxArray<PluginRTPCSub*, PluginRTPCSub*> m_customMetadata;  // owned subscriptions
  CVxParameterNodeBase* m_pParamNode;
  CVxRegisteredObj* m_pGameObj;
  CVxBus* m_pOutputBus = nullptr;   // borrowed
  VxUInt32 m_uPipelineID;
  VxReal32 m_fMaxRadius = 0.0f;
  VxReal32 m_fMutedEffectiveVolume = 1.0f;
  VxReal32 m_fOutputBusVolumeLin = 1.0f;
  VxReal32 m_fOutputBusVolumeDB = 0.0f;
  VxUInt32 m_uOutputBusConversions = 0;
  VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&> m_auxSends;  // this frame's; capacity kept
  VxSoundParams m_EffectiveParams;
  bool m_bHoldsReferences;
  // A bus instance: it borrows its bus and game object but reads the bus's positioning as a
  // voice reads its node's (Get3DParams).
  bool m_bReadsNodePositioning = false;
  bool m_bAreParametersValid = false;
  bool m_bParamsRefreshedOnce = false;
  bool m_bRefreshPositioning = false;
  bool m_bMutedVolumeDirty = true;
  bool m_bPlayDirectly = false;
  bool m_bIsHDR = false;
  bool m_bForceVirtualized = false;
  bool m_bVirtualizedForInterruption = false;
  bool m_bInNodeList = false;
  bool m_bGameObjPositionCached = false;
  bool m_b3DParamsDirty = true;
  // Set while PreInit's parameter rebuild may take the 2D values Get3DParams has just read from
  // the same node under the same game-sync values: the rebuild then skips reading them again.
  bool m_b2DParamsJustRead = false;

  // Positioning.
  BaseGenParams m_BasePosParams;
  BaseGenParams m_PrevPosParams;
  VxPositioningParams m_posParams;
  VxRayVolumeDataArray m_Rays;          // this frame's; capacity kept
  VxUInt32 m_uPrevRayCount = 0;
  // The distance priority kept while deferred (see SetDistancePriorityDeferred).
  VxReal32 m_fDeferredPriorityDistance = 0.0f;
  bool m_bDeferDistancePriority = false;
  bool m_bDistancePriorityPending = false;
  VxArray<VxChannelEmitter, const VxChannelEmitter&> m_HeldEmitterPositions;
  CVx3DAutomationParams* m_p3DAutomation = nullptr;  // owned clone (category 5)
  VxPathInfo m_PathInfo;  // the path followed (the path manager owns it)
  // Leaves the path without touching the clone (a stop, Term, InvalidatePaths).
  void LeavePath();
  // The automation offset of every ray (its listener's frame for a sound on the listener, the
  // ray's own for an emitter), distances and angles again; the smallest distance.
  VxReal32 ApplyAutomationToRays();
  VxRtpcCurveRefArray m_attenuationRtpcCurves;
};
