// A bank in memory decoded into an equivalent bank of PCM media: a bank without media is copied
// chunk by chunk; PCM media are moved to 16-byte boundaries with the index rewritten and the gaps
// zeroed, and the copy plays what the original played; compressed media hold what decoding at
// load gives; a prefetch-only media is copied; chunks, entries and totals that lie are refused
// without reading or writing outside the two blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bank/VxBankMgr.h"
#include "codecs/vorbis/VxVorbisRegistration.h"
#include "soundengine/VxDecodeBank.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/MediaPlayback.h"
#include "vxbank/VxbOpusWriter.h"
#include "vxbank/VxbVorbisWriter.h"

namespace vxtest {
namespace {

using VX::SoundEngine::DecodeBank;

constexpr std::uint32_t kCodecPCM = 0x00010001, kCodecVorbis = 0x00040001, kCodecVxmOpus = 0x00140001;
constexpr VxMemID kNoPool = -1;

std::uint32_t Rd32(const VxUInt8* in_p) {
  return (std::uint32_t)in_p[0] | ((std::uint32_t)in_p[1] << 8) | ((std::uint32_t)in_p[2] << 16) |
         ((std::uint32_t)in_p[3] << 24);
}
void Wr32(vxbank::Bytes& io_b, size_t in_at, std::uint32_t in_u) { std::memcpy(&io_b[in_at], &in_u, 4); }

// The offset of a chunk's header in a bank, or npos.
size_t ChunkAt(const vxbank::Bytes& in_bank, const char* in_tag) {
  for (size_t at = 0; at + 8 <= in_bank.size(); at += 8 + Rd32(&in_bank[at + 4]))
    if (std::memcmp(&in_bank[at], in_tag, 4) == 0) return at;
  return std::string::npos;
}

// The bank's media by the index, in index order.
struct IndexedMedia {
  std::uint32_t id, offset, size;
  vxbank::Bytes bytes;
};
std::vector<IndexedMedia> MediaOfBank(const vxbank::Bytes& in_bank) {
  std::vector<IndexedMedia> out;
  const size_t didx = ChunkAt(in_bank, "DIDX"), data = ChunkAt(in_bank, "DATA");
  if (didx == std::string::npos || data == std::string::npos) return out;
  const std::uint32_t n = Rd32(&in_bank[didx + 4]) / 12;
  for (std::uint32_t i = 0; i < n; ++i) {
    const VxUInt8* e = &in_bank[didx + 8 + 12 * i];
    IndexedMedia m{Rd32(e), Rd32(e + 4), Rd32(e + 8), {}};
    const size_t at = data + 8 + m.offset;
    m.bytes.assign(in_bank.begin() + (std::ptrdiff_t)at, in_bank.begin() + (std::ptrdiff_t)(at + m.size));
    out.push_back(m);
  }
  return out;
}

vxbank::Bytes PcmMedia(std::uint32_t in_frames, std::int16_t in_level) {
  vxbank::VxmPcm pcm;
  pcm.channels = 1;
  pcm.data = vxbank::PcmSamples(vxbank::SineSamples(440.0, in_level / 32768.0, in_frames / 48000.0, 48000));
  return vxbank::WritePcmVxm(pcm);
}

class DecodeBankTest : public MediaPlaybackTest {
 protected:
  // The decoded copy of a bank, in a block of the engine's (pool 0); empty on failure.
  vxbank::Bytes Decoded(const vxbank::Bytes& in_bank, VXRESULT in_want = VX_Success) {
    void* p = nullptr;
    VxUInt32 uSize = 0;
    EXPECT_EQ(in_want, DecodeBank(in_bank.data(), (VxUInt32)in_bank.size(), VxMemID_Object, p, uSize));
    if (!p) return {};
    vxbank::Bytes out(static_cast<VxUInt8*>(p), static_cast<VxUInt8*>(p) + uSize);
    VxFree(VxMemID_Object, p);
    return out;
  }
  VxUInt32 SizeQuery(const vxbank::Bytes& in_bank, VXRESULT in_want = VX_Success) {
    void* p = nullptr;
    VxUInt32 uSize = 0xDEAD;
    EXPECT_EQ(in_want, DecodeBank(in_bank.data(), (VxUInt32)in_bank.size(), kNoPool, p, uSize));
    EXPECT_EQ(nullptr, p);
    return uSize;
  }
};

TEST_F(DecodeBankTest, ABankWithoutMediaIsCopiedChunkByChunk) {
  vxbank::BankWriter w(61);
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(5001, {}));
  const vxbank::Bytes bank = w.Build();
  ASSERT_EQ(std::string::npos, ChunkAt(bank, "DATA"));
  EXPECT_EQ(bank.size(), SizeQuery(bank));
  EXPECT_EQ(bank, Decoded(bank));
}

TEST_F(DecodeBankTest, PcmMediaMoveTo16ByteBoundariesAndTheCopyPlaysTheSame) {
  const std::vector<vxbank::Bytes> media = {PcmMedia(4801, 9000), PcmMedia(77, 3000), PcmMedia(2999, 12000)};
  const std::vector<Sound> sounds = {{901, 301, 401, 501, kCodecPCM, false, 1},
                                     {902, 302, 402, 502, kCodecPCM, false, 1},
                                     {903, 303, 403, 503, kCodecPCM, false, 1}};
  const vxbank::Bytes bank = Bank(62, sounds, media);
  // Into the caller's block, filled beforehand, so that a gap left unwritten shows.
  const VxUInt32 uSize = SizeQuery(bank);
  std::vector<VxUInt8> block(uSize, 0xAA);
  void* p = block.data();
  VxUInt32 uWritten = 0;
  ASSERT_EQ(VX_Success, DecodeBank(bank.data(), (VxUInt32)bank.size(), kNoPool, p, uWritten));
  EXPECT_EQ(uSize, uWritten);
  const vxbank::Bytes copy(block.begin(), block.end());
  const std::vector<IndexedMedia> got = MediaOfBank(copy);
  ASSERT_EQ(3u, got.size());
  const size_t data = ChunkAt(copy, "DATA");
  std::uint32_t expectOffset = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sounds[i].media, got[i].id);
    EXPECT_EQ(expectOffset, got[i].offset) << "each media on the next 16-byte boundary";
    EXPECT_EQ(media[i], got[i].bytes);
    const std::uint32_t uEnd = got[i].offset + got[i].size;
    expectOffset = (uEnd + 15) & ~15u;
    for (std::uint32_t k = uEnd; k < expectOffset; ++k) EXPECT_EQ(0, copy[data + 8 + k]) << "gap byte " << k;
  }
  EXPECT_EQ(expectOffset, Rd32(&copy[data + 4])) << "the data chunk's size";
  // The copy loads as a view and plays the samples the original played.
  const std::vector<std::int16_t> original = [&] {
    const VxBankID id = LoadBank(bank, {});
    const std::vector<std::int16_t> s = Play(503, "original.wav");
    UnloadBank(id);
    return s;
  }();
  VxBankID viewID = 0;
  ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryView(block.data(), uWritten, viewID));
  const std::vector<std::int16_t> fromCopy = Play(503, "copy.wav");
  VX::SoundEngine::StopAll();
  VX::SoundEngine::RenderAudio();
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(viewID, block.data()));
  ASSERT_GT(original.size(), 2000u);
  EXPECT_EQ(original, fromCopy);
}

TEST_F(DecodeBankTest, CompressedMediaHoldWhatDecodingAtLoadGivesAndAPrefetchIsCopied) {
  ASSERT_NE(nullptr, g_VorbisCodecDescriptor.pFileDecoderCreator);
  vxbank::VorbisVxm vorbis;
  vorbis.enc = vxbank::EncodeVorbis(vxbank::ChordSignal(20000, 2, 48000, 330.0, 0.8), 2, 48000, 0.5f, 0x3);
  const vxbank::Bytes vorbisMedia = vxbank::WriteVorbisVxm(vorbis);
  vxbank::VxmOpus opus;
  opus.enc = vxbank::EncodeOpus(vxbank::SineSignal(9600, 1, 440.0, 0.5), 1, 0x4);
  const vxbank::Bytes opusMedia = vxbank::WriteOpusVxm(opus);
  // The first 400 bytes of another Vorbis media: its data runs past what the bank holds.
  const vxbank::Bytes prefetch(vorbisMedia.begin(), vorbisMedia.begin() + 400);
  const std::vector<Sound> sounds = {{911, 311, 411, 511, kCodecVorbis, false, 1},
                                     {912, 312, 412, 512, kCodecVxmOpus, false, 1},
                                     {913, 313, 413, 513, kCodecVorbis, false, 1}};
  const vxbank::Bytes bank = Bank(63, sounds, {vorbisMedia, opusMedia, prefetch});
  const std::vector<IndexedMedia> got = MediaOfBank(Decoded(bank));
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(prefetch, got[2].bytes) << "a prefetch is copied as it stands";
  // Decoding at load of the same bank gives the same media.
  m_stream.Hook().Set("Same.bnk", bank.data(), bank.size());
  ASSERT_EQ(VX_Success, VX::SoundEngine::PrepareBank(VX::SoundEngine::Preparation_LoadAndDecode, "Same",
                                                     VX::SoundEngine::VxBankContent_All));
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    VxMediaRef ref;
    g_pBankManager->GetMedia(got[i].id, SrcTypeMemory, ref);
    ASSERT_TRUE(ref.HasData());
    const vxbank::Bytes atLoad(ref.pData, ref.pData + ref.uSize);
    ASSERT_EQ(atLoad.size(), got[i].bytes.size());
    size_t firstDiff = 0;
    while (firstDiff < atLoad.size() && atLoad[firstDiff] == got[i].bytes[firstDiff]) ++firstDiff;
    EXPECT_EQ(atLoad.size(), firstDiff) << "first difference";
    EXPECT_EQ(0xFFFEu, (std::uint32_t)(got[i].bytes[20] | (got[i].bytes[21] << 8))) << "16-bit PCM";
    g_pBankManager->ReleaseMedia(ref);
  }
  EXPECT_EQ(VX_Success, VX::SoundEngine::PrepareBank(VX::SoundEngine::Preparation_Unload, "Same"));
}

TEST_F(DecodeBankTest, BanksThatLieAreRefusedWithoutReadingOrWritingOutside) {
  const std::vector<Sound> sounds = {{921, 321, 421, 521, kCodecPCM, false, 1}, {922, 322, 422, 522, kCodecPCM, false, 1}};
  const vxbank::Bytes good = Bank(64, sounds, {PcmMedia(300, 5000), PcmMedia(200, 5000)});
  const size_t didx = ChunkAt(good, "DIDX"), data = ChunkAt(good, "DATA");
  ASSERT_NE(std::string::npos, didx);
  ASSERT_NE(std::string::npos, data);
  ASSERT_LT(didx, data);
  struct Case {
    const char* what;
    vxbank::Bytes bank;
    VXRESULT want;
  };
  std::vector<Case> cases;
  {
    vxbank::Bytes b = good;
    Wr32(b, data + 4, (std::uint32_t)(b.size() - data));  // 8 bytes past the end
    cases.push_back({"a chunk past the block", b, VX_InvalidFile});
  }
  {
    vxbank::Bytes b = good;
    Wr32(b, didx + 8 + 12 + 4, Rd32(&good[data + 4]));  // the second media starts at the data's end
    cases.push_back({"an entry past the data", b, VX_InvalidFile});
  }
  {
    vxbank::Bytes b = good;
    Wr32(b, didx + 8 + 12 + 8, 0xFFFFFFF0u);  // a size that wraps the offset
    cases.push_back({"an entry whose size wraps", b, VX_InvalidFile});
  }
  {
    // The data chunk moved before the index.
    vxbank::Bytes b(good.begin(), good.begin() + (std::ptrdiff_t)didx);
    const vxbank::Bytes index(good.begin() + (std::ptrdiff_t)didx, good.begin() + (std::ptrdiff_t)data);
    const size_t dataEnd = data + 8 + Rd32(&good[data + 4]);
    b.insert(b.end(), good.begin() + (std::ptrdiff_t)data, good.begin() + (std::ptrdiff_t)dataEnd);
    b.insert(b.end(), index.begin(), index.end());
    b.insert(b.end(), good.begin() + (std::ptrdiff_t)dataEnd, good.end());
    cases.push_back({"data before its index", b, VX_InvalidFile});
  }
  {
    vxbank::Bytes b = good;
    b.insert(b.end(), {'J', 'U', 'N'});  // a header cut short at the end
    cases.push_back({"a cut chunk header", b, VX_InvalidFile});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copied to a block of its exact size, so that a read past it is seen by the sanitizers.
    std::vector<VxUInt8> exact(c.bank.begin(), c.bank.end());
    void* p = nullptr;
    VxUInt32 uSize = 0;
    EXPECT_EQ(c.want, DecodeBank(exact.data(), (VxUInt32)exact.size(), VxMemID_Object, p, uSize));
    EXPECT_EQ(nullptr, p) << "nothing kept on failure";
    EXPECT_EQ(c.want, DecodeBank(exact.data(), (VxUInt32)exact.size(), kNoPool, p, uSize));
  }
}

TEST_F(DecodeBankTest, DecodedSizesThatPassFourGigabytesAreRefusedNotWrapped) {
  // Three Vorbis media whose records claim 1.5 GiB of PCM each: 4.5 GiB together.
  vxbank::VorbisVxm vorbis;
  vorbis.enc = vxbank::EncodeVorbis(vxbank::ChordSignal(4000, 2, 48000, 330.0, 0.8), 2, 48000, 0.5f, 0x3);
  vxbank::Bytes media = vxbank::WriteVorbisVxm(vorbis);
  ASSERT_EQ(0xFFFFu, (std::uint32_t)(media[20] | (media[21] << 8)));
  Wr32(media, 20 + 24, 0x18000000u);  // total frames × 2 channels × 2 bytes = 1.5 GiB
  const std::vector<Sound> sounds = {{931, 331, 431, 531, kCodecVorbis, false, 1},
                                     {932, 332, 432, 532, kCodecVorbis, false, 1},
                                     {933, 333, 433, 533, kCodecVorbis, false, 1}};
  const vxbank::Bytes bank = Bank(65, sounds, {media, media, media});
  SizeQuery(bank, VX_InsufficientMemory);
  void* p = nullptr;
  VxUInt32 uSize = 0;
  EXPECT_EQ(VX_InsufficientMemory, DecodeBank(bank.data(), (VxUInt32)bank.size(), VxMemID_Object, p, uSize));
  EXPECT_EQ(nullptr, p);
}

}  // namespace
}  // namespace vxtest
