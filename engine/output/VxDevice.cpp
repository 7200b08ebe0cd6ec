#include "output/VxDevice.h"

#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "panning/VxSpeakerPan.h"
#include "bus/VxBusCtx.h"
#include "lower/VxVPL.h"

void VxDevice::Term() {
  while (m_pCaptureHead) {
    BaseCaptureCallbackStruct* p = m_pCaptureHead;
    m_pCaptureHead = p->pNextItem;
    VxDelete(VxMemID_Processing, p);
  }
  m_pFileCapture = nullptr;
  if (m_pAngles) VxFree(VxMemID_Processing, m_pAngles);
  m_pAngles = nullptr;
  m_uNumAngles = 0;
  m_speakerInfo.Term();
  m_listeners.Term();
  // The extra mix node belongs to the lower engine's entries; only the links go.
  m_pExtraMixNode = nullptr;
  m_bTopNodeConnected = false;
  m_bSinkStarved = false;
}

CVxSpeakerPan::SpeakerInfo* VxDevice::GetSpeakerInfo() {
  if (!m_speakerInfo.GetAnglesRad()) {
    VxReal32 aDefault[3], fHeight;
    CVxSpeakerPan::GetDefaultSpeakerAngles(m_settings.channelConfig, aDefault, fHeight);
    m_speakerInfo.SetSpeakerAngles(aDefault, 3, fHeight);  // without memory the panner writes nothing
  }
  return &m_speakerInfo;
}

VXRESULT VxDevice::Open(const VxOutputSettings& in_settings, const VxListenerSet* in_pListeners) {
  m_settings = in_settings;
  m_outputID = ((VxOutputDeviceID)in_settings.idDevice << 32) | in_settings.audioDeviceShareset;
  m_ePanningRule = (VxUInt8)in_settings.ePanningRule;
  m_speakerInfo.SetPanningRule(m_ePanningRule);
  m_listeners.RemoveAll();
  if (in_pListeners)
    for (VxUInt32 i = 0; i < in_pListeners->Length(); ++i)
      if (!m_listeners.Set((*in_pListeners)[i])) return VX_InsufficientMemory;
  return VX_Success;
}

void VxDevice::OverrideEffect(VxUInt32 in_uSlot, VxUniqueID in_shareSetID) {
  if (in_uSlot < kNumFXSlots) m_aFX[in_uSlot] = in_shareSetID;
}

VXRESULT VxDevice::SetSpeakerAngles(const VxReal32* in_pAngles, VxUInt32 in_uNumAngles, VxReal32 in_fHeightAngle) {
  if (!(in_fHeightAngle >= -90.0f && in_fHeightAngle <= 90.0f)) {
    VX_ASSERT_MSG("!\"Invalid height layer angle\"");
    return VX_InvalidParameter;
  }
  if (!in_pAngles || in_uNumAngles == 0) return VX_InvalidParameter;
  const VXRESULT eValid = CVxSpeakerPan::ValidateSpeakerAngles(in_pAngles, in_uNumAngles);
  if (eValid != VX_Success) return eValid;
  VxReal32* p = (VxReal32*)VxAlloc(VxMemID_Processing, in_uNumAngles * sizeof(VxReal32));
  if (!p) return VX_InsufficientMemory;
  memcpy(p, in_pAngles, in_uNumAngles * sizeof(VxReal32));
  if (m_pAngles) VxFree(VxMemID_Processing, m_pAngles);
  m_pAngles = p;
  m_uNumAngles = in_uNumAngles;
  m_fHeightAngle = in_fHeightAngle;
  return m_speakerInfo.SetSpeakerAngles(in_pAngles, in_uNumAngles, in_fHeightAngle);
}

VXRESULT VxDevice::GetSpeakerAngles(VxReal32* out_pAngles, VxUInt32& io_uNum, VxReal32& out_fHeightAngle) const {
  if (!m_pAngles) return VX_Fail;
  if (out_pAngles) {
    if (io_uNum > m_uNumAngles) io_uNum = m_uNumAngles;
    memcpy(out_pAngles, m_pAngles, io_uNum * sizeof(VxReal32));
  } else {
    io_uNum = m_uNumAngles;
  }
  out_fHeightAngle = m_fHeightAngle;
  return VX_Success;
}

VxChannelConfig VxDevice::GetSpeakerConfig() const {
  if (m_settings.channelConfig.IsValid()) return m_settings.channelConfig;
  return VxChannelConfig(2, 0x3);
}

VxVPL* VxDevice::ConnectMix(bool& out_bCreated) {
  out_bCreated = false;
  if (!GetSpeakerConfig().IsValid()) return nullptr;
  if (!m_bTopNodeConnected) {
    m_bTopNodeConnected = true;
    return nullptr;
  }
  if (!m_pExtraMixNode) {
    VxVPL* pNode = VxNew(VxMemID_Processing, VxVPL());
    if (!pNode) return nullptr;
    if (pNode->Init(VX::CVxBusCtx::ForDevice(m_outputID), nullptr) != VX_Success) {
      VxDelete(VxMemID_Processing, pNode);
      return nullptr;
    }
    m_pExtraMixNode = pNode;
    out_bCreated = true;
  }
  return m_pExtraMixNode;
}

void VxDevice::DeleteDeviceAndDisconnectMix() {
  VxVPL* pNode = m_pExtraMixNode;
  m_pExtraMixNode = nullptr;
  const bool bMark = m_bTopNodeConnected;
  if (pNode) VxDelete(VxMemID_Processing, pNode);
  m_bTopNodeConnected = bMark;
}

void VxDevice::TopNodeDeleted() {
  m_bTopNodeConnected = false;
  m_pExtraMixNode = nullptr;
  MeterSilence();
}
