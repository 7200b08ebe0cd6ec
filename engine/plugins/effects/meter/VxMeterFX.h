// The meter effect: measures the level of the signal through it (peak or RMS, weighted by the
// objects' cumulative gain and optionally the downstream volume), applies ballistics (attack,
// hold, release, range) and leaves the value to the meter manager, which publishes it as a game
// parameter. The audio passes unchanged. Audio thread; Execute takes the manager's lock only when
// its game parameter or game object changes, and allocates only its metering record from the
// frame's temporary memory.
#pragma once

#include "base/VxCommonTypes.h"
#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"

class CVxMeterFXParams;
class CVxMeterManager;

class CVxMeterFX : public VX::IVxInPlaceObjectEffect {
 public:
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  // Hands the meter to its manager, which publishes its last value once more and frees it.
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(const VxAudioObjects& io_objects) override;

  VxReal32 Value() const { return m_fMeterValue; }

 private:
  friend class CVxMeterManager;
  VxGameObjectID GameObjectOf() const;
  void Ballistics(VxReal32 in_fInputDb, VxUInt32 in_uFrames);

  CVxMeterFX* pNextItem = nullptr;  // the manager's list
  CVxMeterFXParams* m_pParams = nullptr;            // borrowed from the host
  VX::IVxEffectPluginContext* m_pContext = nullptr;  // borrowed
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;     // borrowed
  CVxMeterManager* m_pManager = nullptr;            // the process-wide manager
  VxUInt32 m_uSampleRate = 48000;
  VxReal32 m_fHoldTime = 0.0f;  // s
  VxReal32 m_fHoldMax = 0.0f;   // dB
  VxReal32 m_fMeterValue = 0.0f;  // dB, what is published
  VxReal32 m_fHoldHistory[8] = {};
  VxReal32 m_fTermValue = 0.0f;  // dB, published after Term
  VxUInt32 m_uGameParamID = 0;
  VxGameObjectID m_gameObjectID = VX_INVALID_GAME_OBJECT;
  VxUInt32 m_uNodeID = 0;
  VxUInt32 m_eMode = 0;
  bool m_bTerminated = false;
  VxReal32 m_fPrevDownstreamGain = 1.0f;
  bool m_bFirstFrame = true;
  bool m_bObjectConfig = false;
};

// Allocates through the allocator; null when it fails.
VX::IVxPlugin* CreateVxMeterFX(VX::IVxPluginMemAlloc* in_pAllocator);
// The record's global-callback hook: registers the manager's frame callback at registration and
// removes it at termination.
void VxMeterFXRegisterCallback(VX::IVxGlobalPluginContext* in_pContext, VxGlobalCallbackLocation in_eLocation,
                               void* in_pCookie);
