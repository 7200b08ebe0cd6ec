// The recorder's parameters: the downmix levels, the file's format and path, and what is applied
// before writing. The path is held as given (bounded by its field) with its true length, so the
// effect can refuse one that did not fit. Owned by the host; the recorder borrows it.
#pragma once

#include "plugins/effects/common/VxFxParamsOf.h"

constexpr VxUInt32 VX_RECORDERFX_PATH_FIELD = 260;  // bytes, NUL included
constexpr VxUInt32 VX_RECORDERFX_MAX_PATH = 258;    // longest path the recorder opens

enum VxRecorderFileFormat : VxInt16 { VxRecorderFileFormat_WAV = 0, VxRecorderFileFormat_VXM = 1 };

struct VxRecorderFXParamsStruct {
  VxReal32 fCenter = -3.0f;    // dB
  VxReal32 fFront = 0.0f;      // dB
  VxReal32 fSurround = -3.0f;  // dB
  VxReal32 fRear = -3.0f;      // dB
  VxReal32 fLFE = -96.3f;      // dB
  VxInt16 iFormat = VxRecorderFileFormat_VXM;
  VxInt16 iAmbisonicConversion = 0;  // 1: to FuMa order
  char szFilePath[VX_RECORDERFX_PATH_FIELD] = {};
  VxUInt32 uFilePathLength = 0;  // the source's length, which may exceed the field
  bool bDownmixToStereo = true;
  bool bApplyDownstreamVolume = false;
};

enum VxRecorderFXParamID : VxInt16 {
  VX_RECORDERFXPARAM_CENTER_ID = 0,
  VX_RECORDERFXPARAM_REAR_ID = 1,
  VX_RECORDERFXPARAM_UNUSED_ID = 2,
  VX_RECORDERFXPARAM_DOWNMIX_ID = 3,
  VX_RECORDERFXPARAM_FRONT_ID = 4,
  VX_RECORDERFXPARAM_SURROUND_ID = 5,
  VX_RECORDERFXPARAM_LFE_ID = 6,
  VX_RECORDERFXPARAM_FORMAT_ID = 7,
  VX_RECORDERFXPARAM_DOWNSTREAM_ID = 8,
  VX_RECORDERFXPARAM_PATH_ID = 9,
  VX_RECORDERFXPARAM_AMBISONIC_ID = 10,
};

class CVxRecorderFXParams : public VX::FX::VxFxParamsOf<CVxRecorderFXParams> {
 public:
  CVxRecorderFXParams() = default;
  CVxRecorderFXParams(const CVxRecorderFXParams&) = default;
  ~CVxRecorderFXParams() override = default;

  VXRESULT SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) override;
  // levels (5 × f32 dB), format (i16), path (NUL-terminated), downmix, downstream (u8), ambisonic
  // conversion (i16): 27 bytes plus the path's length.
  VXRESULT SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) override;
  void ResetToDefaults() { m_params = VxRecorderFXParamsStruct(); }

  // Copies at most in_uSize bytes of in_pSrc (up to its first NUL) into the path field, every byte
  // that does not form valid UTF-8 replaced by '?', and keeps the source's length.
  void SetPath(const char* in_pSrc, VxUInt32 in_uSize);

  VxRecorderFXParamsStruct m_params;
};

// A path the recorder may open: relative to the I/O hook's base path and never leaving it (not
// absolute, no drive, no ".." component).
bool VxRecorderIsConfinedPath(const char* in_pszPath);

// Allocates through the allocator; null when it fails.
VX::IVxPluginParam* CreateVxRecorderFXParams(VX::IVxPluginMemAlloc* in_pAllocator);
