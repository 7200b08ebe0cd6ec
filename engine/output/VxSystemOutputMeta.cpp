#include "output/VxSystemOutputMeta.h"

#include <cstring>

#include "base/VxAssert.h"
#include "output/VxSinkParams.h"

VXRESULT VxSystemOutputMeta::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  if (!in_pValue) {
    VX_ASSERT(!"Invalid parameter.");
    return VX_InvalidParameter;
  }
  if (in_paramID != 0) {
    VX_ASSERT(!"Invalid parameter.");
    return VX_InvalidParameter;
  }
  VxInt32 iValue = 0;
  std::memcpy(&iValue, in_pValue, in_uParamSize < sizeof(iValue) ? in_uParamSize : sizeof(iValue));
  m_eDestination = (VxAudioObjectDestination)iValue;
  m_uChanged |= 1u;
  return VX_Success;
}

VX::IVxPluginParam* VxSystemOutputMeta::Clone(VX::IVxPluginMemAlloc* in_pAllocator) {
  VxSystemOutputMeta* p = VxPluginNew<VxSystemOutputMeta>(in_pAllocator);
  if (!p) return nullptr;
  p->m_eDestination = m_eDestination;
  p->m_uChanged = kAllChanged;
  return p;
}

VXRESULT VxSystemOutputMeta::Init(VX::IVxPluginMemAlloc*, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  if (in_uBlockSize != 0) return SetParamsBlock(in_pParamsBlock, in_uBlockSize);
  m_eDestination = eDefault;
  m_uChanged = kAllChanged;
  return VX_Success;
}

VXRESULT VxSystemOutputMeta::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  VxPluginDelete(in_pAllocator, this);
  return VX_Success;
}

VXRESULT VxSystemOutputMeta::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  VX_ASSERT(in_uBlockSize <= sizeof(VxInt32) && "Invalid parameter block size.");
  // Little-endian bytes, read one by one: a short or missing block leaves the destination.
  const VxUInt8* p = static_cast<const VxUInt8*>(in_pParamsBlock);
  if (p && in_uBlockSize >= sizeof(VxInt32))
    m_eDestination = (VxAudioObjectDestination)((VxUInt32)p[0] | ((VxUInt32)p[1] << 8) | ((VxUInt32)p[2] << 16) |
                                                ((VxUInt32)p[3] << 24));
  m_uChanged = kAllChanged;
  return VX_Success;
}

VX::IVxPluginParam* CreateVxSystemOutputMeta(VX::IVxPluginMemAlloc* in_pAllocator) {
  VX_ASSERT(in_pAllocator);
  return VxPluginNew<VxSystemOutputMeta>(in_pAllocator);
}
