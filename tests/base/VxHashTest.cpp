/*
 * Checks the engine's hash functions against fixed expected values and against small reference
 * versions written out here. The reference FNV-1 is itself held to known vectors and serves as the
 * yardstick for other texts, typed values and name IDs. For a name ID, the expected value is the
 * reference hash of the name after ASCII lower-casing. An FNVHash object carries its running value
 * from call to call, so the tests make a new object for each independent hash. MurmurHash3, its
 * finaliser and the bucket hash have their own tests, and no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/VxHash.h"

namespace {

// Textbook FNV-1, written independently of the engine's accumulator.
uint32_t RefFnv1_32(const std::string& s) {
  uint32_t h = 0x811C9DC5u;
  // Reading the bytes as unsigned char matters above 127: a signed 0x80 would widen to 0xFFFFFF80
  // and flip the upper bits as well.
  for (unsigned char c : s) {
    // FNV-1 multiplies first and then XORs; the other order would be FNV-1a and give different
    // hashes. The outer cast keeps the product modulo 2^32.
    h = static_cast<uint32_t>(static_cast<uint64_t>(h) * 16777619u);
    h ^= c;
  }
  return h;
}
uint64_t RefFnv1_64(const std::string& s) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : s) {
    h *= 0x100000001B3ull;
    h ^= c;
  }
  return h;
}
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

TEST(VxHash, FnvPublishedVectors) {
  struct Case {
    const char* text;
    uint32_t h32;
    uint64_t h64;
  } const cases[] = {
      {"", 0x811C9DC5u, 0xCBF29CE484222325ull},
      {"a", 0x050C5D7Eu, 0xAF63BD4C8601B7BEull},
      {"foobar", 0x31F0B262u, 0x340D8765A4DDA9C2ull},
  };
  for (const Case& c : cases) {
    VX::FNVHash<VX::Hash32> h32;
    VX::FNVHash<VX::Hash64> h64;
    EXPECT_EQ(c.h32, h32.Compute(c.text, std::strlen(c.text))) << c.text;
    EXPECT_EQ(c.h64, h64.Compute(c.text, std::strlen(c.text))) << c.text;
    EXPECT_EQ(c.h32, RefFnv1_32(c.text));
    EXPECT_EQ(c.h64, RefFnv1_64(c.text));
  }
}

TEST(VxHash, FnvMatchesReferenceAndContinues) {
  // The last text starts with a zero byte, so its length is spelled out, and the hashes take data
  // and size rather than stop at a terminator.
  const std::string texts[] = {"Play_Footstep", "x", std::string(300, 'Q'), std::string("\x00\xff\x80", 3)};
  for (const std::string& t : texts) {
    VX::FNVHash<VX::Hash32> h32;
    VX::FNVHash<VX::Hash64> h64;
    EXPECT_EQ(RefFnv1_32(t), h32.Compute(t.data(), t.size()));
    EXPECT_EQ(RefFnv1_64(t), h64.Compute(t.data(), t.size()));
  }

  // Successive calls continue one hash; Get gives the running value.
  VX::FNVHash<VX::Hash32> h(0x811C9DC5u);
  h.Compute("foo", 3);
  EXPECT_EQ(0x31F0B262u, h.Compute("bar", 3));
  EXPECT_EQ(0x31F0B262u, h.Get());

  // Values feed their own bytes (little-endian here).
  VX::FNVHash<VX::Hash32> hv;
  hv.Compute(static_cast<VxUInt32>(0x64636261u));  // "abcd"
  EXPECT_EQ(RefFnv1_32("abcd"), hv.Get());
  VX::FNVHash<VX::Hash64> hb;
  hb.Compute(static_cast<VxUInt8>('a'));
  EXPECT_EQ(0xAF63BD4C8601B7BEull, hb.Get());
  VX::FNVHash<VX::Hash64> h8;
  h8.Compute(static_cast<VxUInt64>(0x6867666564636261ull));
  EXPECT_EQ(RefFnv1_64("abcdefgh"), h8.Get());
}

TEST(VxHash, Fnv30FoldsReturnedValueOnly) {
  const std::string t = "Music_Bus";
  const uint32_t full = RefFnv1_32(t);
  VX::FNVHash<VX::Hash30> h(0x811C9DC5u);
  const uint32_t folded = h.Compute(t.data(), t.size());
  // The top two bits are XORed into the low 30: a full hash of 0xC0000001 would give 3 ^ 1 = 2.
  EXPECT_EQ((full >> 30) ^ (full & 0x3FFFFFFFu), folded);
  EXPECT_LT(folded, 1u << 30);
  EXPECT_EQ(full, h.Get());  // the running value stays unfolded
}

TEST(VxHash, NameIDs) {
  // Known IDs of two system names.
  EXPECT_EQ(0x2CA33BDBu, VX::SoundEngine::GetIDFromString("none"));
  EXPECT_EQ(0xE611314Au, VX::SoundEngine::GetIDFromString("System"));

  const char* names[] = {"Play_Music", "MIXED_case_Name_42", "a", "", "Z", "ÉTÉ", "@[`{"};
  for (const char* n : names) {
    // The ID of a name is the FNV-1 of its ASCII-lower-cased bytes, whatever its case.
    EXPECT_EQ(RefFnv1_32(AsciiLower(n)), VX::SoundEngine::GetIDFromString(n)) << n;
    EXPECT_EQ(VX::SoundEngine::GetIDFromString(AsciiLower(n).c_str()), VX::SoundEngine::GetIDFromString(n)) << n;
  }
  // An empty name hashes to the FNV start value, 0x811C9DC5 in hex, while a null pointer gives 0,
  // so the two stay distinguishable.
  EXPECT_EQ(2166136261u, VX::SoundEngine::GetIDFromString(""));
  EXPECT_EQ(0u, VX::SoundEngine::GetIDFromString(static_cast<const char*>(nullptr)));
  EXPECT_EQ(0u, VX::SoundEngine::GetIDFromString(static_cast<const wchar_t*>(nullptr)));

  // Only "A".."Z" fold: the neighbours of the range, digits, "_" and bytes above 127 do not.
  EXPECT_NE(VX::SoundEngine::GetIDFromString("@"), VX::SoundEngine::GetIDFromString("`"));
  EXPECT_NE(VX::SoundEngine::GetIDFromString("["), VX::SoundEngine::GetIDFromString("{"));
  EXPECT_EQ(RefFnv1_32("\xC3\x89"), VX::SoundEngine::GetIDFromString("\xC3\x89"));
  EXPECT_NE(VX::SoundEngine::GetIDFromString("\xC3\x89"), VX::SoundEngine::GetIDFromString("\xC3\xA9"));
  EXPECT_EQ(RefFnv1_32("_0_9"), VX::SoundEngine::GetIDFromString("_0_9"));
}

TEST(VxHash, WideNameIDs) {
  // The wide ASCII name must give the same ID as the narrow one, so its characters count as one
  // byte each in the hash.
  EXPECT_EQ(RefFnv1_32("play_music"), VX::SoundEngine::GetIDFromString(L"Play_Music"));
  EXPECT_EQ(2166136261u, VX::SoundEngine::GetIDFromString(L""));

  // A wide name longer than 259 characters is hashed on its first 259.
  const std::wstring longName(400, L'B');
  EXPECT_EQ(RefFnv1_32(std::string(259, 'b')), VX::SoundEngine::GetIDFromString(longName.c_str()));
}

TEST(VxHash, MurmurHash3) {
  // Reference values of MurmurHash3 x86 32-bit with the engine's seed, computed independently.
  struct Case {
    const char* text;
    uint32_t hash;
  } const cases[] = {
      {"", 0x40D3D470u},    {"a", 0x0C0C407Eu},      {"ab", 0xA86ACEFFu},   {"abc", 0xF4B7D363u},
      {"abcd", 0xAF9E5081u}, {"hello", 0x79256E10u}, {"The quick brown fox jumps over the lazy dog", 0xB129EE7Bu},
  };
  for (const Case& c : cases) {
    VxUInt32 out = 0;
    EXPECT_EQ(c.hash, VxHashMurMur32(out, c.text, std::strlen(c.text))) << c.text;
    EXPECT_EQ(c.hash, out) << c.text;
  }
  VxUInt32 out = 1;
  // A null pointer is accepted with length 0 and gives the same hash as the empty text.
  EXPECT_EQ(0x40D3D470u, VxHashMurMur32(out, nullptr, 0));
}

TEST(VxHash, MurmurMixAndBucketHash) {
  // The finaliser, spelled out.
  auto mix = [](uint32_t h) {
    h ^= h >> 16;
    h = static_cast<uint32_t>(static_cast<uint64_t>(h) * 0x85EBCA6Bu);
    h ^= h >> 13;
    h = static_cast<uint32_t>(static_cast<uint64_t>(h) * 0xC2B2AE35u);
    h ^= h >> 16;
    return h;
  };
  // Zero stays zero, since shifts, XORs and products of 0 are 0.
  for (uint32_t v : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) EXPECT_EQ(mix(v), VxHashMurMurMix32(v)) << v;

  // A 64-bit key keeps its low 32 bits: 0x100000002 gives 2. Keys that differ only in the upper
  // half therefore share a bucket hash.
  EXPECT_EQ(2u, VxHash(static_cast<VxUInt64>(0x100000002ull)));
  EXPECT_EQ(2u, VxHash(0x100000002ull));
  EXPECT_EQ(0xFFFFFFFFu, VxHash(static_cast<VxUInt32>(0xFFFFFFFFu)));
}
