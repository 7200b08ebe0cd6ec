/*
 * Answers an effect's questions from one of two places: the effect node m_pBusFX when there is
 * one, otherwise the bus context and the output device found through it. Panning, output objects
 * and game object info need the node and fail or come back empty without it, while the channel
 * configuration queries can fall back on the device. Media, custom data and monitor posts are
 * looked up by the IDs of the bus context and by the slot index, so these must match the slot the
 * effect runs in.
 */
#include "bus/VxBusFXContext.h"

#include "bus/VxBus.h"
#include "bus/VxCustomPluginDataStore.h"
#include "bus/VxFXDesc.h"
#include "lower/VxBusFX.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxOutputRecords.h"

// The result type is 16 bits wide, so only the low 16 bits of the frame length are passed on.
VxUInt16 CVxBusFXContext::GetMaxBufferLength() const { return (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF); }

VXRESULT CVxBusFXContext::_Compute3DPositioning(const VxTransform& in_transform, VxReal32 in_fCenterPerc,
                                                VxReal32 in_fSpread, VxReal32 in_fFocus, VxReal32* out_pVolumes,
                                                VxChannelConfig in_in, VxUInt32 in_uChanMask, VxChannelConfig in_out) {
  if (!m_pBusFX) return VX_Fail;
  return m_pBusFX->_Compute3DPositioning(in_transform, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes, in_in,
                                         in_uChanMask, in_out);
}

VXRESULT CVxBusFXContext::ComputeSpeakerVolumesDirect(VxChannelConfig in_in, VxChannelConfig in_out,
                                                      VxReal32 in_fCenterPerc, VxReal32* out_pVolumes) {
  return m_pBusFX ? m_pBusFX->ComputeSpeakerVolumesDirect(in_in, in_out, in_fCenterPerc, out_pVolumes) : VX_Fail;
}

VX::IVxGameObjectPluginInfo* CVxBusFXContext::GetGameObjectInfo() {
  return m_pBusFX ? m_pBusFX->GetGameObjectInfo() : nullptr;
}

VXRESULT CVxBusFXContext::GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const {
  // Both outputs start as 0xFFFFFFFF and keep that value when no device is found. The return value
  // is VX_Success either way, so callers have to test the IDs.
  out_uDeviceID = out_uPluginID = 0xFFFFFFFF;
  if (VxDevice* pDevice = CVxOutputMgr::FindDevice(m_busCtx)) pDevice->GetOutputID(out_uDeviceID, out_uPluginID);
  return VX_Success;
}

void CVxBusFXContext::GetPluginMedia(VxUInt32 in_uDataIndex, VxUInt8*& out_pData, VxUInt32& out_uSize) {
  // An entry fetched before Init while no bank held the media waits without data: asked for, it
  // is acquired again, so media loaded while the effect plays reach it.
  const VxDataReference* pRef = m_dataArray.Exists(in_uDataIndex);
  // An entry that already has data is used as it is, so the effect lookup and the bank manager are
  // only involved while data is lacking.
  if (!pRef || !pRef->ref.HasData()) {
    VxUInt32 sourceID = 0xFFFFFFFF;
    // The media ID comes from the effect now in force in the slot for this game object. It stays
    // 0xFFFFFFFF without a bus or an effect, and then nothing is fetched.
    m_busCtx.GetFXDataID(m_uSlotIdx, in_uDataIndex, sourceID);
    if (sourceID != 0xFFFFFFFF) AcquireData(m_dataArray, in_uDataIndex, sourceID, true);
  }
  // Looks the entry up again instead of using pRef, because AcquireData may have added, filled or
  // removed it.
  PluginMediaOf(m_dataArray, in_uDataIndex, out_pData, out_uSize);
}

// With a node, the ID comes from the node's search for this very context, and the ID given at
// construction is not used. The search also yields a slot, which is ignored here.
VxUInt32 CVxBusFXContext::PluginID() const {
  VxUInt32 uFxID = m_pluginID, uSlot = 0;
  if (m_pBusFX) {
    // Preset to the invalid ID before the search, so m_pluginID is not what the search starts
    // from.
    uFxID = 0xFFFFFFFF;
    m_pBusFX->FindFXByContext(this, uFxID, uSlot);
  }
  return uFxID;
}

// Reads the slot's effect afresh on each call, so an override of the slot shows up in the next
// monitor post.
void CVxBusFXContext::EffectObject(VxUniqueID& out_fxID, bool& out_bShareSet) const {
  VxFXDesc desc;
  m_busCtx.GetFX(m_uSlotIdx, desc);
  out_fxID = desc.pFx ? desc.pFx->ID() : 0;
  out_bShareSet = desc.pFx ? desc.pFx->IsShareSet() : false;
}

void CVxBusFXContext::GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) {
  // Without a game object the key holds VX_INVALID_GAME_OBJECT, under which the store keeps the
  // block meant for every game object.
  VxCustomPluginDataStore::GetPluginCustomGameData(m_busCtx.ID(), m_busCtx.GameObjectID(), PluginID(), out_pData,
                                                   out_uSize);
}

VXRESULT CVxBusFXContext::PostMonitorData(void* in_pData, VxUInt32 in_uSize) {
  VxUniqueID fxID = 0;
  bool bShareSet = false;
  EffectObject(fxID, bShareSet);
  VxMonitor::Monitor_PluginSendData(in_pData, in_uSize, m_busCtx.ID(), 1, m_busCtx.GameObjectID(), PluginID(), fxID,
                                    bShareSet);
  return VX_Success;
}

VXRESULT CVxBusFXContext::PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) {
  VxUniqueID fxID = 0;
  bool bShareSet = false;
  EffectObject(fxID, bShareSet);
  // Unlike PostMonitorData, this passes VX_INVALID_GAME_OBJECT, so the message names the bus but
  // not the game object it is mixed for.
  VxMonitor::Monitor_PostPluginError(in_pszMessage, in_eLevel, PluginID(), fxID, 0, VX_INVALID_GAME_OBJECT,
                                     m_busCtx.ID(), true);
  return VX_Success;
}

VxReal32 CVxBusFXContext::GetDownstreamGain() { return m_pBusFX ? m_pBusFX->GetDownstreamGain() : 1.0f; }

// Without a node there are two steps: the configuration of the mixing bus above, then the main mix
// of the device. For example, a bus with no parent gets an empty configuration first and then
// takes the device's.
VXRESULT CVxBusFXContext::GetParentChannelConfig(VxChannelConfig& out_config) const {
  if (m_pBusFX) return m_pBusFX->GetParentChannelConfig(out_config);
  const VX::CVxBusCtx parent = m_busCtx.FindParentCtx();
  out_config = parent.HasBus() ? parent.GetChannelConfig() : VxChannelConfig();
  // Also reached when a parent exists but its configuration is not valid yet, so the device's main
  // mix stands in for both cases.
  if (!out_config.IsValid()) {
    VxDevice* pDevice = CVxOutputMgr::FindDevice(m_busCtx);
    if (pDevice) out_config = pDevice->GetMainMixChannelConfig();
  }
  return out_config.IsValid() ? VX_Success : VX_Fail;
}

// Without a node the capabilities are defaults with only the channel configuration filled in from
// the device's speakers. Without a device the configuration is cleared as well, so no stale value
// is left in the caller's variable.
VXRESULT CVxBusFXContext::GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const {
  if (m_pBusFX) return m_pBusFX->GetSinkChannelConfig(out_config, out_caps);
  out_caps = Vx3DAudioSinkCapabilities();
  VxDevice* pDevice = CVxOutputMgr::FindDevice(m_busCtx);
  if (!pDevice) {
    out_config.Clear();
    return VX_Fail;
  }
  out_config = pDevice->GetSpeakerConfig();
  out_caps.channelConfig = out_config;
  return VX_Success;
}

// The node itself is the mixer context, so the result is null without a node and must not be kept
// longer than the node lives.
VX::IVxMixerPluginContext* CVxBusFXContext::GetMixerCtx() { return m_pBusFX; }

VXRESULT CVxBusFXContext::CreateOutputObjects(VxChannelConfig in_config, VxAudioObjects& io_objects) {
  if (!m_pBusFX) return VX_NotImplemented;
  // The slot index tells the node which effect of its chain is asking; the count and the two
  // arrays are passed from the caller's structure.
  return m_pBusFX->CreateOutputObjects(m_uSlotIdx, in_config, io_objects.uNumObjects, io_objects.ppObjectBuffers,
                                       io_objects.ppObjects);
}

void CVxBusFXContext::GetOutputObjects(VxAudioObjects& io_objects) {
  if (!m_pBusFX) {
    // The count is zeroed so that a caller looping over the objects does nothing; the array
    // pointers are left as they were.
    io_objects.uNumObjects = 0;
    return;
  }
  m_pBusFX->GetOutputObjects(m_uSlotIdx, io_objects);
}
