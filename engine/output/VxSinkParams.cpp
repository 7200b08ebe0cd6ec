#include "output/VxSinkParams.h"

#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxFXMemAlloc.h"


namespace OfflineRendering {
bool g_bOfflineAllow3DAudio = false;
Vx3DAudioSinkCapabilities g_offlineSinkCapabilities = [] {
  Vx3DAudioSinkCapabilities caps;
  caps.Clear();
  caps.channelConfig = VxChannelConfig(2, 0x3);
  return caps;
}();
}  // namespace OfflineRendering

// ---- device subscriptions ----

VxSinkPluginParams& VxSinkPluginParams::operator=(const VxSinkPluginParams&) {
  VX_ASSERT(false && "VxSinkPluginParams cannot use assignment operator!");
  return *this;
}

void VxSinkPluginParams::Term() {
  if (m_sink) {
    VX::IVxSinkPluginBase* p = m_sink;
    m_sink = nullptr;
    p->Term(VxFXMemAlloc::GetLower());
  }
  PluginRTPCSub::Term();
}

void VxSinkPluginParams::TakeFrom(VxSinkPluginParams& io_other) {
  if (m_sink) {
    VX::IVxSinkPluginBase* p = m_sink;
    m_sink = nullptr;
    p->Term(VxFXMemAlloc::GetLower());
  }
  VX::IVxSinkPluginBase* pSink = io_other.m_sink;
  io_other.m_sink = nullptr;
  PluginRTPCSub::TakeFrom(io_other);
  m_sink = pSink;
}

VxAudioDeviceEffectParams& VxAudioDeviceEffectParams::operator=(const VxAudioDeviceEffectParams&) {
  VX_ASSERT(false && "VxSinkPluginParams cannot use assignment operator!");
  return *this;
}

void VxAudioDeviceEffectParams::Term() {
  if (m_effect) {
    VX::IVxDeviceEffectPlugin* p = m_effect;
    m_effect = nullptr;
    p->Term(VxFXMemAlloc::GetLower());
  }
  PluginRTPCSub::Term();
}

void VxAudioDeviceEffectParams::TakeFrom(VxAudioDeviceEffectParams& io_other) {
  if (m_effect) {
    VX::IVxDeviceEffectPlugin* p = m_effect;
    m_effect = nullptr;
    p->Term(VxFXMemAlloc::GetLower());
  }
  VX::IVxDeviceEffectPlugin* pEffect = io_other.m_effect;
  io_other.m_effect = nullptr;
  PluginRTPCSub::TakeFrom(io_other);
  m_effect = pEffect;
}

// ---- parameter objects ----

VXRESULT VxSinkPluginParam::Init(VX::IVxPluginMemAlloc*, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  if (in_uBlockSize == 0) return VX_Success;
  return SetParamsBlock(in_pParamsBlock, in_uBlockSize);
}

VXRESULT VxSinkPluginParam::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  VxPluginDelete(in_pAllocator, this);
  return VX_Success;
}

DummySinkParams::DummySinkParams() {
  m_Capabilities.Clear();
  m_Capabilities.channelConfig = VxChannelConfig(2, 0x3);
  if (OfflineRendering::g_bOfflineRenderingEnabled) {
    m_bAllow3DAudio = OfflineRendering::g_bOfflineAllow3DAudio;
    m_Capabilities = OfflineRendering::g_offlineSinkCapabilities;
    VX_ASSERT(m_Capabilities.channelConfig.IsValid());
  }
}

VX::IVxPluginParam* DummySinkParams::Clone(VX::IVxPluginMemAlloc* in_pAllocator) {
  DummySinkParams* p = VxPluginNew<DummySinkParams>(in_pAllocator);
  if (p) {
    p->m_Capabilities = m_Capabilities;
    p->m_bAllow3DAudio = m_bAllow3DAudio;
  }
  return p;
}

SystemSinkParams::SystemSinkParams()
    : m_headphoneConfig(12, kDefaultConfigMask), m_surroundConfig(12, kDefaultConfigMask) {}

VXRESULT SystemSinkParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32) {
  if (!in_pValue) return VX_InvalidParameter;
  const VxUInt8* p = static_cast<const VxUInt8*>(in_pValue);
  switch (in_paramID) {
    case ParamID_Allow3DAudio: {
      const bool b = (p[0] & 1) != 0;
      UpdateParam(in_paramID, m_bAllow3DAudio, b);
      break;
    }
    case ParamID_EnableObjects: {
      const bool b = (p[0] & 1) != 0;
      UpdateParam(in_paramID, m_bEnableObjects, b);
      break;
    }
    case ParamID_HeadphoneConfig:
    case ParamID_SurroundConfig: {
      VxUInt32 uWord;
      std::memcpy(&uWord, p, sizeof(uWord));
      VxChannelConfig config;
      config.Deserialize(uWord);
      UpdateParam(in_paramID, in_paramID == ParamID_HeadphoneConfig ? m_headphoneConfig : m_surroundConfig, config);
      break;
    }
    case ParamID_Count: {
      VxUInt16 u;
      std::memcpy(&u, p, sizeof(u));
      UpdateParam(in_paramID, m_uCount, u);
      break;
    }
    default:
      return VX_InvalidParameter;
  }
  return VX_Success;
}

VX::IVxPluginParam* SystemSinkParams::Clone(VX::IVxPluginMemAlloc* in_pAllocator) {
  SystemSinkParams* p = VxPluginNew<SystemSinkParams>(in_pAllocator);
  if (p) {
    p->m_bAllow3DAudio = m_bAllow3DAudio;
    p->m_headphoneConfig = m_headphoneConfig;
    p->m_surroundConfig = m_surroundConfig;
    p->m_bEnableObjects = m_bEnableObjects;
    p->m_uCount = m_uCount;
    p->m_uChanged = 0;
  }
  return p;
}

VXRESULT SystemSinkParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  // Fields one after another, each only when the block still holds it (a short block keeps the
  // values of the fields it lacks).
  const VxUInt8* p = static_cast<const VxUInt8*>(in_pParamsBlock);
  if (!p) return VX_Success;
  VxUInt32 uAt = 0;
  auto fits = [&](VxUInt32 in_uSize) { return uAt + in_uSize <= in_uBlockSize; };
  if (fits(1)) m_bAllow3DAudio = (p[uAt] & 1) != 0, uAt += 1;
  auto le32 = [&](VxUInt32 in_u) {
    return (VxUInt32)p[in_u] | ((VxUInt32)p[in_u + 1] << 8) | ((VxUInt32)p[in_u + 2] << 16) | ((VxUInt32)p[in_u + 3] << 24);
  };
  if (fits(4)) m_headphoneConfig.Deserialize(le32(uAt)), uAt += 4;
  if (fits(4)) m_surroundConfig.Deserialize(le32(uAt)), uAt += 4;
  if (fits(1)) m_bEnableObjects = (p[uAt] & 1) != 0, uAt += 1;
  if (fits(2)) m_uCount = (VxUInt16)(p[uAt] | (p[uAt + 1] << 8)), uAt += 2;
  VX_ASSERT(in_uBlockSize == uAt && "in_ulBlockSize == 0 || eResult != VX_Success");
  return VX_Success;
}

VXRESULT BGMSinkParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32) {
  if (in_paramID != 0 || !in_pValue) return VX_InvalidParameter;
  m_bFlag = (static_cast<const VxUInt8*>(in_pValue)[0] & 1) != 0;
  return VX_Success;
}

VX::IVxPluginParam* BGMSinkParams::Clone(VX::IVxPluginMemAlloc* in_pAllocator) {
  BGMSinkParams* p = VxPluginNew<BGMSinkParams>(in_pAllocator);
  if (p) p->m_bFlag = m_bFlag;
  return p;
}

VXRESULT BGMSinkParams::Init(VX::IVxPluginMemAlloc*, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  if (in_uBlockSize == 0) {
    m_bFlag = true;
    return VX_Success;
  }
  return SetParamsBlock(in_pParamsBlock, in_uBlockSize);
}

VXRESULT BGMSinkParams::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  VxPluginDelete(in_pAllocator, this);
  return VX_Success;
}

VXRESULT BGMSinkParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  if (in_pParamsBlock && in_uBlockSize >= 1) m_bFlag = (static_cast<const VxUInt8*>(in_pParamsBlock)[0] & 1) != 0;
  VX_ASSERT(in_uBlockSize <= 1 && "in_ulBlockSize == 0 || eResult != VX_Success");
  return VX_Success;
}

VX::IVxPluginParam* VxCreateSystemSinkParam(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VxPluginNew<SystemSinkParams>(in_pAllocator);
}
VX::IVxPluginParam* VxCreateDummySinkParam(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VxPluginNew<DummySinkParams>(in_pAllocator);
}
VX::IVxPluginParam* VxCreateBGMSinkParam(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VxPluginNew<BGMSinkParams>(in_pAllocator);
}
