#include "base/VxHash.h"

#include "base/VxPlatform.h"

namespace {
inline VxUInt32 RotL32(VxUInt32 in_x, int in_r) { return (in_x << in_r) | (in_x >> (32 - in_r)); }

// Longest narrow name hashed from a wide name, without its terminator.
constexpr VxUInt32 kMaxNarrowedNameChars = 259;
}  // namespace

VxUInt32 VxHashMurMur32(VxUInt32& out_uHash, const void* in_pData, size_t in_uLength) {
  constexpr VxUInt32 c1 = 0xCC9E2D51u;
  constexpr VxUInt32 c2 = 0x1B873593u;
  const unsigned char* pData = static_cast<const unsigned char*>(in_pData);
  if (!pData) in_uLength = 0;

  VxUInt32 h = VX_MURMUR_SEED;
  const size_t uBlocks = in_uLength / 4;
  for (size_t i = 0; i < uBlocks; ++i) {
    const unsigned char* b = pData + i * 4;
    // Blocks are read little-endian whatever the host order, so hashes agree across platforms.
    VxUInt32 k = static_cast<VxUInt32>(b[0]) | (static_cast<VxUInt32>(b[1]) << 8) |
                 (static_cast<VxUInt32>(b[2]) << 16) | (static_cast<VxUInt32>(b[3]) << 24);
    k *= c1;
    k = RotL32(k, 15);
    k *= c2;
    h ^= k;
    h = RotL32(h, 13);
    h = h * 5 + 0xE6546B64u;
  }

  const unsigned char* pTail = pData + uBlocks * 4;
  VxUInt32 k = 0;
  switch (in_uLength & 3) {
    case 3:
      k ^= static_cast<VxUInt32>(pTail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= static_cast<VxUInt32>(pTail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= static_cast<VxUInt32>(pTail[0]);
      k *= c1;
      k = RotL32(k, 15);
      k *= c2;
      h ^= k;
      break;
    default:
      break;
  }

  h ^= static_cast<VxUInt32>(in_uLength);
  out_uHash = VxHashMurMurMix32(h);
  return out_uHash;
}

namespace VX {
namespace SoundEngine {

VxUInt32 GetIDFromString(const char* in_pszString) {
  if (!in_pszString) return 0;
  return FNVHash<Hash32>::ComputeLowerCase(in_pszString);
}

VxUInt32 GetIDFromString(const wchar_t* in_pszString) {
  if (!in_pszString) return 0;
  char szNarrow[kMaxNarrowedNameChars + 1];
  szNarrow[0] = 0;
  // The buffer size counts the terminator: at most 259 characters are converted.
  VXPLATFORM::VxWideCharToChar(in_pszString, sizeof(szNarrow), szNarrow);
  szNarrow[kMaxNarrowedNameChars] = 0;  // terminated whatever the conversion left
  return FNVHash<Hash32>::ComputeLowerCase(szNarrow);
}

}  // namespace SoundEngine
}  // namespace VX
