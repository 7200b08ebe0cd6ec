// CVxBehavioralCtx: the behavioural context of a voice's playback instance or of a bus instance:
// who plays (node, game object), where it goes (output bus, listener-relative routing) and the
// aux sends it collects. The lower engine reads it on the audio thread; no lock of its own.
#pragma once

#include "modulators/VxModulatorData.h"

#include "base/VxCommonTypes.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "hierarchy/VxSoundParams.h"

class CVxParameterNodeBase;
class CVxRegisteredObj;
class CVxBus;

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

class CVxBehavioralCtx {
 public:
  // A context for a node played on a game object (either may be null; both borrowed).
  CVxBehavioralCtx(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj);
  virtual ~CVxBehavioralCtx();
  CVxBehavioralCtx(const CVxBehavioralCtx&) = delete;
  CVxBehavioralCtx& operator=(const CVxBehavioralCtx&) = delete;

  virtual VXRESULT Init() { return VX_Success; }
  virtual void Term(bool /*in_bFlag*/) {}

  // Identity.
  CVxRegisteredObj* GetGameObjectPtr() const { return m_pGameObj; }
  CVxParameterNodeBase* GetParameterNode() const { return m_pNode; }
  // The node's (or bus's) ID; 0 without a node.
  VxUniqueID GetSoundID() const;
  // The ID the profiler shows for this context, unique per process.
  VxUInt32 GetPipelineID() const { return m_uPipelineID; }
  VxUniqueID GetAttenuationID() const { return 0; }

  // Effective sound parameters. Until the node tree computes them, CalcEffectiveParams keeps the
  // parameters last set on the context. No allocation.
  virtual VXRESULT CalcEffectiveParams() { return VX_Success; }
  const VxSoundParams& GetEffectiveParams() const { return m_EffectiveParams; }
  void SetEffectiveParams(const VxSoundParams& in_params) { m_EffectiveParams = in_params; }

  // Routing: the output bus (borrowed; null: none) and whether the sound reaches it once per
  // listener of its game object.
  CVxBus* GetOutputBusPtr() const { return m_pOutputBus; }
  void SetOutputBus(CVxBus* in_pBus) { m_pOutputBus = in_pBus; }
  bool HasListenerRelativeRouting() const { return m_bListenerRelativeRouting; }
  void SetListenerRelativeRouting(bool in_b) { m_bListenerRelativeRouting = in_b; }

  // Aux sends: the user-defined sends set on this context (at most kMaxAuxSends; above that a
  // send is dropped and false returned). No allocation.
  static constexpr VxUInt32 kMaxAuxSends = 8;
  bool AddUserAuxSend(const VxAuxSendValueEx& in_send);
  void ClearAuxSends() { m_uNumAuxSends = 0; }
  // Copies the sends into out_pSends (room for kMaxAuxSends) and returns how many there are.
  VxUInt32 GetAuxSendsValues(VxAuxSendValueEx* out_pSends) const;

  // The modulators of this context (empty data when it has none). Borrowed: the modulator
  // engine owns what it installs, and removes it before destroying it. No allocation.
  const CVxModulatorData& GetModulatorData() const { return m_pModulatorData ? *m_pModulatorData : s_emptyModulatorData; }
  void SetModulatorData(const CVxModulatorData* in_pData) { m_pModulatorData = in_pData; }

  // ---- What a voice's mixable reads (audio thread; no allocation) ----
  // The behavioural volume of the effective parameters is at most the volume threshold.
  bool IsInitiallyUnderThreshold();
  // Room for one volume ray of the frame: VX_Success, or VX_Fail when none can be had.
  virtual VXRESULT EnsureOneRayReserved() { return VX_Success; }
  // Virtual voice forced by a limit.
  bool IsForcedVirtualized() const { return m_bForcedVirtual; }
  void SetForcedVirtualized(bool in_b) { m_bForcedVirtual = in_b; }
  // The positioning of the last volume computation: the next comparison reports a change once
  // it is invalidated (a connection added or removed, a seek).
  void InvalidatePrevPosParams() { m_bPrevPosParamsValid = false; }
  void UpdatePrevPosParams() { m_bPrevPosParamsValid = true; }
  bool PosParamsChanged() const { return !m_bPrevPosParamsValid; }

 protected:
  static const CVxModulatorData s_emptyModulatorData;
  const CVxModulatorData* m_pModulatorData = nullptr;
  CVxParameterNodeBase* m_pNode;    // borrowed
  CVxRegisteredObj* m_pGameObj;     // borrowed
  CVxBus* m_pOutputBus = nullptr;   // borrowed
  bool m_bListenerRelativeRouting = false;
  VxUInt32 m_uPipelineID;
  VxAuxSendValueEx m_aAuxSends[kMaxAuxSends];
  VxSoundParams m_EffectiveParams;
  VxUInt32 m_uNumAuxSends = 0;
  bool m_bForcedVirtual = false;
  bool m_bPrevPosParamsValid = false;
};
