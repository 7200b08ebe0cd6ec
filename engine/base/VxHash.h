// Hashing: the FNV-1 family (32, 30 and 64 bits) that turns names into IDs and composite keys into
// hashes, MurmurHash3 for the memory manager's tables, and the bucket hash of integer keys.
// Every function here is pure: no allocation, no lock, safe on any thread including audio.
#pragma once

#include <type_traits>

#include "base/VxTypes.h"

namespace VX {

// Width descriptors of FNVHash: the running value's type, the prime, the standard offset basis
// and the number of bits of the value Compute returns (folded when below the running width).
struct Hash32 {
  typedef VxUInt32 HashType;
  static constexpr VxUInt32 kBits = 32;
  static constexpr HashType kPrime = 16777619u;             // 0x01000193
  static constexpr HashType kOffsetBasis = 2166136261u;     // 0x811C9DC5
};
struct Hash30 {
  typedef VxUInt32 HashType;
  static constexpr VxUInt32 kBits = 30;
  static constexpr HashType kPrime = 16777619u;
  static constexpr HashType kOffsetBasis = 2166136261u;     // callers normally pass their own
};
struct Hash64 {
  typedef VxUInt64 HashType;
  static constexpr VxUInt32 kBits = 64;
  static constexpr HashType kPrime = 1099511628211ull;              // 0x100000001B3
  static constexpr HashType kOffsetBasis = 14695981039346656037ull;  // 0xCBF29CE484222325
};

// FNV-1 accumulator: for each byte, h = h * prime, then h ^= byte. The running value keeps the
// unfolded state so that successive Compute calls continue one hash.
template <class HashParams>
class FNVHash {
 public:
  typedef typename HashParams::HashType HashType;

  explicit FNVHash(HashType in_uBase = HashParams::kOffsetBasis) : m_uHash(in_uBase) {}

  // Feeds the bytes and returns the (folded) hash so far.
  HashType Compute(const void* in_pData, size_t in_uDataSize) {
    const unsigned char* pData = static_cast<const unsigned char*>(in_pData);
    HashType uHash = m_uHash;
    for (size_t i = 0; i < in_uDataSize; ++i) {
      uHash *= HashParams::kPrime;
      uHash ^= static_cast<HashType>(pData[i]);
    }
    m_uHash = uHash;
    return Fold(uHash);
  }

  // Feeds the value's own bytes in memory order (a byte, an integer, a pointer, a double, an
  // enumeration such as a game-sync type).
  template <class T>
  HashType Compute(const T& in_value) {
    static_assert(std::is_arithmetic<T>::value || std::is_enum<T>::value || std::is_pointer<T>::value,
                  "FNVHash::Compute(value) takes scalar values only");
    return Compute(&in_value, sizeof(T));
  }

  HashType Get() const { return m_uHash; }

  // The name hash: 32-bit FNV-1 from the standard basis over the text up to its terminator,
  // ASCII capitals "A".."Z" folded to lower case and every other byte hashed unchanged.
  // A null text gives 0.
  static HashType ComputeLowerCase(const char* in_pszText) {
    static_assert(std::is_same<HashParams, Hash32>::value, "the name hash is 32 bits");
    if (!in_pszText) return 0;
    VxUInt32 uHash = Hash32::kOffsetBasis;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(in_pszText); *p; ++p) {
      VxUInt32 uByte = *p;
      if (uByte >= 'A' && uByte <= 'Z') uByte += 32;
      uHash *= Hash32::kPrime;
      uHash ^= uByte;
    }
    return uHash;
  }

 private:
  static HashType Fold(HashType in_uHash) {
    constexpr VxUInt32 kWidth = sizeof(HashType) * 8;
    if constexpr (HashParams::kBits < kWidth) {
      constexpr HashType kMask = (static_cast<HashType>(1) << HashParams::kBits) - 1;
      return (in_uHash >> HashParams::kBits) ^ (in_uHash & kMask);
    } else {
      return in_uHash;
    }
  }

  HashType m_uHash;
};

namespace SoundEngine {
// The ID of a name: the lower-case FNV-1 32-bit hash; 0 for a null name.
VxUInt32 GetIDFromString(const char* in_pszString);
// Wide form: 0 for a null name; else the name narrowed to at most 259 characters and hashed.
VxUInt32 GetIDFromString(const wchar_t* in_pszString);
}  // namespace SoundEngine

}  // namespace VX

// Seed every MurmurHash3 call of the engine uses.
constexpr VxUInt32 VX_MURMUR_SEED = 0x41545731u;

// MurmurHash3 (x86, 32-bit) of the bytes with VX_MURMUR_SEED; stores the hash in out_uHash and
// returns it. A null pointer is accepted only with a zero length.
VxUInt32 VxHashMurMur32(VxUInt32& out_uHash, const void* in_pData, size_t in_uLength);

// MurmurHash3's final avalanche mix of one 32-bit value.
inline VxUInt32 VxHashMurMurMix32(VxUInt32 in_uValue) {
  VxUInt32 h = in_uValue;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// Bucket hash of an integer key: a 32-bit key is itself, a 64-bit key its low 32 bits. Record
// keys (spatial-audio IDs) give their own overloads beside their types.
template <class T, typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value, int>::type = 0>
inline VxUInt32 VxHash(T in_key) {
  return static_cast<VxUInt32>(in_key);
}
