// CVxBusFXContext: what an effect on a bus sees of the engine: its bus instance (bus and game
// object), its slot, the device the bus reaches, its media and custom game data. One per effect
// slot of a bus instance's effect chain, owned by that chain (the bus effect node, borrowed).
// The mixer services and output objects belong to the bus effect node, which answers them.
// Audio thread; nothing here allocates or locks.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "bus/VxBusCtx.h"
#include "bus/VxFxBase.h"
#include "bus/VxPluginServices.h"

class CVxBusFX;

class CVxBusFXContext : public VX::IVxEffectPluginContext {
 public:
  // The slot's plug-in (merged ID) names the custom game data the effect reads.
  CVxBusFXContext(CVxBusFX* in_pBusFX, VxUInt32 in_uSlot, const VX::CVxBusCtx& in_busCtx, VxUInt32 in_pluginID = 0)
      : m_pBusFX(in_pBusFX), m_uSlot(in_uSlot), m_busCtx(in_busCtx), m_pluginID(in_pluginID) {}

  // Releases the media the effect asked for.
  ~CVxBusFXContext() override { CVxFxBase::ReleaseDataArray(m_dataArray); }
  CVxBusFXContext(const CVxBusFXContext&) = delete;
  CVxBusFXContext& operator=(const CVxBusFXContext&) = delete;

  CVxBusFX* GetBusFX() const { return m_pBusFX; }
  // Fills the media array from the effect's definition before its plug-in's Init (see
  // CVxFxBase::FetchDataArray); media the plug-in asks for later are fetched then.
  VXRESULT FetchMedia(CVxFxBase* in_pFx, bool in_bReevaluate) {
    return in_pFx ? in_pFx->FetchDataArray(m_dataArray, in_bReevaluate) : VX_Success;
  }
  // True when the effect must stop because media it holds go (see CVxEffectContextBase).
  bool NotifySlotUnloading(const CVxUsageSlot* in_pSlot, VX::IVxPlugin* in_pPlugin);
  bool NotifyMediaUnloading(const VxUInt8* in_pData, VX::IVxPlugin* in_pPlugin, bool in_bTryAlternate);
  const VxDataReferenceArray& DataArray() const { return m_dataArray; }
  VxUInt32 GetSlotIndex() const { return m_uSlot; }
  const VX::CVxBusCtx& GetBusContext() const { return m_busCtx; }
  // The frame length handed to the effect.
  VxUInt16 GetMaxBufferLength() const;

  // ---- IVxPluginContextBase ----
  VX::IVxGlobalPluginContext* GlobalContext() const override;
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override { return nullptr; }
  // The device share set and sink the bus reaches; both 0xFFFFFFFF and VX_Fail without one.
  VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const override;
  // The media of that index, fetched on the first request from the media ID the bus's effect
  // names for this slot; null and 0 when there is none or its payload cannot be found.
  void GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) override;
  void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override;
  VXRESULT PostMonitorData(void*, VxUInt32) override { return VX_Fail; }
  bool CanPostMonitorData() override { return false; }
  VXRESULT PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) override;
  VxReal32 GetDownstreamGain() override { return 1.f; }
  VXRESULT GetParentChannelConfig(VxChannelConfig& out_config) const override;
  VX::IVxProcessorFeatures* GetProcessorFeatures() override { return VX::VxRuntimeEnvironmentMgr::Instance(); }
  VxUInt32 GetAudioNodeID() const override { return m_busCtx.ID(); }
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override;

  // ---- IVxEffectPluginContext ----
  bool IsSendModeEffect() const override { return false; }
  VX::IVxVoicePluginInfo* GetVoiceInfo() override { return nullptr; }
  VX::IVxMixerPluginContext* GetMixerCtx() override { return nullptr; }
  VXRESULT CreateOutputObjects(VxChannelConfig, VxAudioObjects&) override { return VX_NotImplemented; }
  void GetOutputObjects(VxAudioObjects&) override {}
  // The global context's answers.
  VX::IVxStreamMgr* GetStreamMgr() const override;
  bool IsRenderingOffline() const override;

 private:
  CVxBusFX* m_pBusFX;  // borrowed: the node that owns this context
  VxUInt32 m_uSlot;
  VX::CVxBusCtx m_busCtx;
  VxUInt32 m_pluginID;
  VxDataReferenceArray m_dataArray;
};
