/*
 * Holds the recorder's settings, filled from a packed block or one at a time by ID, and decides
 * which output paths are acceptable. Both routes pass the path through SetPath, which bounds it,
 * repairs malformed characters and stores the source length beside the text. Mix levels stay in
 * decibels; the effect converts them as it mixes. The path check is a separate function, which the
 * effect calls at Init and again before opening the file.
 */
#include "plugins/effects/recorder/VxRecorderFXParams.h"

#include <cstring>

#include "plugins/effects/common/VxFxParamUtils.h"

VX::IVxPluginParam* CreateVxRecorderFXParams(VX::IVxPluginMemAlloc* in_pAllocator) {
  return CVxRecorderFXParams::Create(in_pAllocator);
}

namespace {
// Length of a valid UTF-8 sequence starting at in_p (at most in_uLeft bytes), 0 when invalid.
VxUInt32 Utf8SequenceLength(const VxUInt8* in_p, VxUInt32 in_uLeft) {
  // The lead byte gives the length and each following byte must look like 10xxxxxx. E2 82 AC
  // returns 3; a lone 82, or E2 with only one byte left, returns 0.
  const VxUInt8 c = in_p[0];
  VxUInt32 n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > in_uLeft) return 0;
  for (VxUInt32 i = 1; i < n; ++i)
    if ((in_p[i] & 0xC0) != 0x80) return 0;
  return n;
}
}  // namespace

void CVxRecorderFXParams::SetPath(const char* in_pSrc, VxUInt32 in_uSize) {
  const VxUInt8* p = reinterpret_cast<const VxUInt8*>(in_pSrc);
  VxUInt32 uLength = 0;
  while (uLength < in_uSize && p[uLength] != 0) ++uLength;
  // Counts source bytes, even those that will not fit below: Init uses it to refuse overlong
  // paths, and the block's size check relies on it.
  m_params.uFilePathLength = uLength;
  VxUInt32 uIn = 0, uOut = 0;
  // The spare byte in both limits is kept for the terminating NUL.
  while (uIn < uLength && uOut + 1 < VX_RECORDERFX_PATH_FIELD) {
    const VxUInt32 n = Utf8SequenceLength(p + uIn, uLength - uIn);
    if (n == 0 || uOut + n + 1 > VX_RECORDERFX_PATH_FIELD) {
      if (n != 0) break;  // a whole character that no longer fits
      // One bad byte becomes one '?', so a path that fits keeps its length and decoding resumes at
      // the next byte.
      m_params.szFilePath[uOut++] = '?';
      ++uIn;
      continue;
    }
    std::memcpy(m_params.szFilePath + uOut, p + uIn, n);
    uIn += n;
    uOut += n;
  }
  m_params.szFilePath[uOut] = 0;
}

VXRESULT CVxRecorderFXParams::SetParamsBlock(const void* in_pParamsBlock, VxUInt32 in_uBlockSize) {
  const VxRecorderFXParamsStruct defaults;
  VX::FX::ParamBlockReader r(in_pParamsBlock, in_uBlockSize);
  r.F32(m_params.fCenter, defaults.fCenter);
  r.F32(m_params.fFront, defaults.fFront);
  r.F32(m_params.fSurround, defaults.fSurround);
  r.F32(m_params.fRear, defaults.fRear);
  r.F32(m_params.fLFE, defaults.fLFE);
  VxUInt8 b[2];
  // The five floats read above occupy bytes 0 to 19; the format follows them.
  VxUInt32 uAt = 20;
  if (in_pParamsBlock && in_uBlockSize >= uAt + 2) {
    std::memcpy(&m_params.iFormat, static_cast<const VxUInt8*>(in_pParamsBlock) + uAt, 2);
    uAt += 2;
  }
  // The path runs to its NUL, never past the block.
  VxUInt32 uPathEnd = uAt;
  const VxUInt8* pBlock = static_cast<const VxUInt8*>(in_pParamsBlock);
  if (pBlock && uAt < in_uBlockSize) {
    while (uPathEnd < in_uBlockSize && pBlock[uPathEnd] != 0) ++uPathEnd;
    SetPath(reinterpret_cast<const char*>(pBlock + uAt), uPathEnd - uAt);
    // Skips the NUL. With a 5-character path, the text is at 22 to 26, the NUL at 27, the two
    // flags at 28 and 29, and the ambisonic choice at 30 and 31. Without a NUL this lands past the
    // block, and the trailing fields keep their values.
    uAt = uPathEnd + 1;
    if (uAt + 2 <= in_uBlockSize) {
      std::memcpy(b, pBlock + uAt, 2);
      m_params.bDownmixToStereo = b[0] != 0;
      m_params.bApplyDownstreamVolume = b[1] != 0;
    }
    // The path's length decides this offset, which may be odd, so the value is copied bytewise.
    if (uAt + 4 <= in_uBlockSize) std::memcpy(&m_params.iAmbisonicConversion, pBlock + uAt + 2, 2);
  }
  // 27 is 20 bytes of levels, 2 of format, the NUL, 2 flags and 2 for the ambisonic choice.
  VX_ASSERT(in_uBlockSize == 0 || in_uBlockSize == 27 + m_params.uFilePathLength);
  return VX_Success;
}

VXRESULT CVxRecorderFXParams::SetParam(VxInt16 in_paramID, const void* in_pValue, VxUInt32 in_uParamSize) {
  VX_ASSERT(in_pValue != NULL);
  if (!in_pValue) return VX_InvalidParameter;
  VxRecorderFXParamsStruct& p = m_params;
  switch (in_paramID) {
    case VX_RECORDERFXPARAM_UNUSED_ID:
      return VX_Success;
    case VX_RECORDERFXPARAM_PATH_ID:
      // The string starts 4 bytes into the value; it is read no further than the value's size.
      if (in_uParamSize < 4) return VX_InvalidParameter;
      // A size of exactly 4 gives an empty path, which the effect takes as nothing to record.
      SetPath(static_cast<const char*>(in_pValue) + 4, in_uParamSize - 4);
      return VX_Success;
    case VX_RECORDERFXPARAM_FORMAT_ID:
    case VX_RECORDERFXPARAM_AMBISONIC_ID:
      if (in_uParamSize < 2) return VX_InvalidParameter;
      std::memcpy(in_paramID == VX_RECORDERFXPARAM_FORMAT_ID ? &p.iFormat : &p.iAmbisonicConversion, in_pValue, 2);
      return VX_Success;
    case VX_RECORDERFXPARAM_DOWNMIX_ID:
    case VX_RECORDERFXPARAM_DOWNSTREAM_ID:
      if (in_uParamSize < 1) return VX_InvalidParameter;
      (in_paramID == VX_RECORDERFXPARAM_DOWNMIX_ID ? p.bDownmixToStereo : p.bApplyDownstreamVolume) =
          *static_cast<const VxUInt8*>(in_pValue) != 0;
      return VX_Success;
    case VX_RECORDERFXPARAM_CENTER_ID:
    case VX_RECORDERFXPARAM_REAR_ID:
    case VX_RECORDERFXPARAM_FRONT_ID:
    case VX_RECORDERFXPARAM_SURROUND_ID:
    case VX_RECORDERFXPARAM_LFE_ID: {
      VxReal32 f;
      const VXRESULT e = VX::FX::ReadParamF32(in_pValue, in_uParamSize, f);
      // Leaving before the store keeps the previous level when the value cannot be read.
      if (e != VX_Success) return e;
      VxReal32* pTarget = in_paramID == VX_RECORDERFXPARAM_CENTER_ID  ? &p.fCenter
                          : in_paramID == VX_RECORDERFXPARAM_REAR_ID  ? &p.fRear
                          : in_paramID == VX_RECORDERFXPARAM_FRONT_ID ? &p.fFront
                          : in_paramID == VX_RECORDERFXPARAM_SURROUND_ID ? &p.fSurround
                                                                        : &p.fLFE;
      *pTarget = f;
      return VX_Success;
    }
    default:
      VX_ASSERT(!"Invalid parameter.");
      return VX_InvalidParameter;
  }
}

bool VxRecorderIsConfinedPath(const char* in_pszPath) {
  if (!in_pszPath) return false;
  // A leading separator of either kind would make the path absolute.
  if (in_pszPath[0] == '/' || in_pszPath[0] == '\\') return false;
  if (std::strchr(in_pszPath, ':')) return false;  // a drive or a scheme
  const char* p = in_pszPath;
  while (*p) {
    const char* q = p;
    while (*q && *q != '/' && *q != '\\') ++q;
    // Only a component of exactly two dots is refused: "a/../b" fails, while "a/..b" and "..."
    // pass. An empty path has no components and passes too.
    if (q - p == 2 && p[0] == '.' && p[1] == '.') return false;
    // Steps over the separator, or stays on the NUL so that the loop ends.
    p = *q ? q + 1 : q;
  }
  return true;
}
