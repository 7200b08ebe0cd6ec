// VxSystemOutputMeta: the system output metadata a sound designer attaches to objects or busses
// to choose where their audio objects go on a 3D-audio output (let the engine decide, the main
// mix, the passthrough mix, or a system audio object). A parameter-only plug-in of the metadata
// type (company 0, plug-in 900); its parameter block is one little-endian 32-bit destination.
// No lock; lives in plug-in allocator memory.
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "bus/VxPluginTypes.h"

enum VxAudioObjectDestination : VxUInt32 {
  eDefault = 0,
  eMainMixOutput = 1,
  ePassthroughOutput = 2,
  eSystemAudioObject = 3,
};

class VxSystemOutputMeta : public VX::IVxPluginParam {
 public:
  static constexpr VxUInt32 kPluginID = 900;
  static constexpr VxUInt8 kAllChanged = 0xFF;

  // ID 0 only (a 32-bit destination); a null value or another ID asserts and gives
  // VX_InvalidParameter with the destination unchanged.
  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  // The same destination, everything flagged changed; null when out of memory. Allocates.
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override;
  // Size 0: eDefault with everything flagged changed; otherwise SetParamsBlock.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  // Reads the destination (a shorter block leaves it); a block longer than 4 bytes asserts.
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;

  VxAudioObjectDestination GetDeviceDestination() const { return m_eDestination; }
  // One bit per parameter (bit 0: the destination); read and cleared by the owner.
  VxUInt8 ChangedParams() const { return m_uChanged; }
  void ClearChanged() { m_uChanged = 0; }

 private:
  VxUInt8 m_uChanged = 0;
  VxAudioObjectDestination m_eDestination = eDefault;
};

// The parameter factory of the registration; null when the allocator gives nothing.
VX::IVxPluginParam* CreateVxSystemOutputMeta(VX::IVxPluginMemAlloc* in_pAllocator);
extern VX::PluginRegistration VxSystemOutputMetaRegistration;
