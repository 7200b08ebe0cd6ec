// The transform against a direct form, and what the setup and packet readers refuse or skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "VorbisBits.h"
#include "VorbisCoreFixture.h"
#include "codecs/vorbis/VxVorbisLibrary.h"
#include "codecs/vorbis/VxVorbisMdct.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {
using namespace VX::Vorbis;

TEST(VorbisMdct, EverySizeMatchesADoublePrecisionDirectForm) {
  std::mt19937 rng(3);
  for (VxInt32 n = 256; n <= 4096; n *= 2) {
    const VxInt32 N = n / 2;
    for (VxInt32 limit : {N, N - 16 * 3}) {
      alignas(16) static VxInt32 work[2048], workS[2048];
      alignas(16) static float curve[2048], curveS[2048];
      std::vector<double> X(N, 0.0);
      for (VxInt32 k = 0; k < N; ++k) {
        work[k] = (VxInt32)(rng() % 1025) - 512;
        curve[k] = (float)((rng() % 1000) / 1000.0 / std::sqrt((double)N));
        if (k < limit) X[k] = (double)work[k] * curve[k] / 256.0;
      }
      std::copy(work, work + N, workS);
      std::copy(curve, curve + N, curveS);
      mdct_backward(n, work, curve, limit);
      mdct_backward_scalar(n, workS, curveS, limit);
      const float* out = reinterpret_cast<const float*>(work);
      const float* outS = reinterpret_cast<const float*>(workS);
      double maxErr = 0, maxTwin = 0;
      for (VxInt32 j = 0; j < N; ++j) {
        // Folded: work[j] = x[n/4-1-j], work[n/4+j] = x[3n/4-1-j].
        const VxInt32 i = j < N / 2 ? N / 2 - 1 - j : 3 * N / 2 - 1 - (j - N / 2);
        double x = 0;
        for (VxInt32 k = 0; k < N; ++k) x += X[k] * std::cos(M_PI / N * (i + 0.5 + N / 2.0) * (k + 0.5));
        maxErr = std::max(maxErr, std::fabs(x - out[j]));
        maxTwin = std::max(maxTwin, (double)std::fabs(out[j] - outS[j]));
      }
      EXPECT_LE(maxErr, 1e-5) << "n " << n << " limit " << limit;
      EXPECT_LE(maxTwin, 1e-6) << "n " << n;
    }
  }
}

// The overlap of two blocks against its definition: the previous block's right half and the
// current block's left half from their folded forms, windowed by the shared slope computed here in
// double precision, for every pair of block sizes and output ranges cut anywhere; the vector build
// must give exactly the scalar twin's floats.
TEST(VorbisMdct, TheOverlapIsTheWindowedSumOfBothBlocksForEveryPairOfSizes) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> val(-1.0f, 1.0f);
  for (VxInt32 bs0 = 256; bs0 <= 4096; bs0 *= 2)
    for (VxInt32 bs1 = bs0; bs1 <= 4096; bs1 *= 2)
      for (VxInt32 prevLong = 0; prevLong < 2; ++prevLong)
        for (VxInt32 curLong = 0; curLong < 2; ++curLong) {
          const VxInt32 pn = prevLong ? bs1 : bs0, cn = curLong ? bs1 : bs0;
          const VxInt32 pq = pn / 4, cq = cn / 4, ls = std::min(pn, cn) / 2;
          std::vector<float> ov((size_t)pq), work((size_t)cn / 2);
          for (float& v : ov) v = val(rng);
          for (float& v : work) v = val(rng);
          const VxInt32 frames = pq + cq;
          const VxInt32 pre = pn > cn ? pq - cq : 0;
          std::vector<double> want((size_t)frames);
          for (VxInt32 t = 0; t < frames; ++t) {
            // x_p[pn/2 + i] and x_c[i] of the folded forms.
            auto prevRight = [&](VxInt32 i) { return (double)(i < pq ? ov[(size_t)(pq - 1 - i)] : ov[(size_t)(i - pq)]); };
            auto curLeft = [&](VxInt32 i) { return (double)(i < cq ? work[(size_t)(cq - 1 - i)] : -work[(size_t)(i - cq)]); };
            auto slope = [&](VxInt32 k) {
              const double x = std::sin(M_PI * (k + 0.5) / (2 * ls));
              return std::sin(M_PI / 2 * x * x);
            };
            const VxInt32 k = t - pre;
            if (k < 0)
              want[(size_t)t] = prevRight(t);
            else if (k < ls)
              want[(size_t)t] = prevRight(pq - ls / 2 + k) * slope(ls - 1 - k) + curLeft(cq - ls / 2 + k) * slope(k);
            else
              want[(size_t)t] = curLeft(cq - ls / 2 + k);
          }
          // Whole, then in three pieces cut at random frames.
          std::vector<VxInt32> cuts = {0, frames};
          for (int r = 0; r < 2; ++r) cuts.push_back((VxInt32)(rng() % (VxUInt32)(frames + 1)));
          std::sort(cuts.begin(), cuts.end());
          for (const bool whole : {true, false}) {
            std::vector<float> got((size_t)frames + 1, 7.0f), twin((size_t)frames + 1, 7.0f);
            auto run = [&](VxInt32 a, VxInt32 z) {
              mdct_unroll_lap(bs0, bs1, prevLong, curLong, work.data(), ov.data(), got.data() + a, a, z);
              mdct_unroll_lap_scalar(bs0, bs1, prevLong, curLong, work.data(), ov.data(), twin.data() + a, a, z);
            };
            if (whole)
              run(0, frames);
            else
              for (size_t c = 0; c + 1 < cuts.size(); ++c) run(cuts[c], cuts[c + 1]);
            double maxErr = 0;
            for (VxInt32 t = 0; t < frames; ++t) maxErr = std::max(maxErr, std::fabs(got[(size_t)t] - want[(size_t)t]));
            EXPECT_LE(maxErr, 1e-6) << bs0 << "/" << bs1 << " prev " << prevLong << " cur " << curLong;
            EXPECT_EQ(0, std::memcmp(got.data(), twin.data(), sizeof(float) * got.size()))
                << bs0 << "/" << bs1 << " prev " << prevLong << " cur " << curLong;
            EXPECT_EQ(7.0f, got[(size_t)frames]) << "written past the frames asked for";
          }
        }
}

// The smallest setup: one book, one floor without partitions, one residue, one mapping, one mode.
std::vector<std::uint8_t> MinimalSetup(int in_residueType, int in_modeMapping, bool in_coupling, VxUInt32 in_book = 0) {
  vxtest::LsbBitWriter w;
  w.put(0, 8), w.put(in_book, 10);                          // one library book
  w.put(0, 6), w.put(0, 5), w.put(0, 2), w.put(4, 4);       // floor: no partitions, multiplier 1, range 16
  w.put(0, 6), w.put((std::uint32_t)in_residueType, 2);     // residue
  w.put(0, 24), w.put(64, 24), w.put(15, 24), w.put(0, 6), w.put(0, 8), w.put(0, 3), w.put(0, 1);
  w.put(0, 6), w.put(0, 1), w.put(in_coupling ? 1 : 0, 1);  // mapping
  if (in_coupling) w.put(0, 8);                             // one step, channel fields of ilog(0) = 0 bits
  w.put(0, 2), w.put(0, 8), w.put(0, 8), w.put(0, 8);
  w.put(0, 6), w.put(0, 1), w.put((std::uint32_t)in_modeMapping, 8);  // one short mode
  const size_t size = w.b.size();
  w.b.resize(size + 8);
  return w.b;
}

struct SetupCase {
  const char* what;
  VxUInt32 exp0, exp1;
  int residueType, channels, modeMapping;
  bool coupling;
  VxUInt32 book;
  VxInt32 expected;
};

TEST(VorbisSetup, RefusesWhatItCannotDecode) {
  vxtest::ScopedMemoryMgr mem;
  const SetupCase cases[] = {
      {"smallest valid setup", 8, 11, 1, 1, 0, false, 0, VX_VORBIS_OK},
      {"exponents 8 and 12", 8, 12, 1, 1, 0, false, 0, VX_VORBIS_OK},
      {"block size 64", 6, 11, 1, 1, 0, false, 0, VX_VORBIS_EBADHEADER},
      {"block size 128", 7, 11, 1, 1, 0, false, 0, VX_VORBIS_EBADHEADER},
      {"block size 8192", 8, 13, 1, 1, 0, false, 0, VX_VORBIS_EBADHEADER},
      {"exponents 5 and 14", 5, 14, 1, 1, 0, false, 0, VX_VORBIS_EBADHEADER},
      {"short above long", 11, 8, 1, 1, 0, false, 0, VX_VORBIS_EBADHEADER},
      {"mode naming the mapping count", 8, 11, 1, 1, 1, false, 0, VX_VORBIS_EBADHEADER},
      {"mono with coupling", 8, 11, 1, 1, 0, true, 0, VX_VORBIS_EBADHEADER},
      {"stereo with a type 1 residue", 8, 11, 1, 2, 0, false, 0, VX_VORBIS_EBADHEADER},
      {"stereo with a type 0 residue", 8, 11, 0, 2, 0, false, 0, VX_VORBIS_EBADHEADER},
      {"stereo with a type 2 residue", 8, 11, 2, 2, 0, false, 0, VX_VORBIS_OK},
      {"six channels with a type 2 residue", 8, 11, 2, 6, 0, false, 0, VX_VORBIS_OK},
      {"library index past the count", 8, 11, 1, 1, 0, false, g_packedCodebookCount, VX_VORBIS_EBADHEADER},
  };
  for (const SetupCase& c : cases) {
    const std::vector<std::uint8_t> s = MinimalSetup(c.residueType, c.modeMapping, c.coupling, c.book);
    codec_setup_info info;
    CVxVorbisAllocator alloc;
    EXPECT_EQ(c.expected, VxVorbisUnpackSetup(&info, alloc, s.data(), (VxUInt32)s.size() - 8, c.channels, c.exp0,
                                              c.exp1, 1 << 20))
        << c.what;
    vorbis_setup_clear(&info, alloc);
  }
}

TEST(VorbisSetup, TheBudgetTheWriterMeasuresIsExactlyEnough) {
  vxtest::ScopedMemoryMgr mem;
  const vxtest::VorbisRefStream s = vxtest::EncodeVorbisRef(vxtest::VorbisSignal::Chord, 2, 44100, 0.5f, 4096);
  vxtest::VorbisCore core;
  ASSERT_EQ(0, core.Open(s));
  std::vector<std::uint8_t> padded = core.repacked.setup;
  padded.resize(padded.size() + 8);
  for (VxUInt32 budget : {core.repacked.setupAllocSize, core.repacked.setupAllocSize - 1}) {
    codec_setup_info info;
    CVxVorbisAllocator alloc;
    EXPECT_EQ(budget == core.repacked.setupAllocSize ? VX_VORBIS_OK : VX_VORBIS_ENOMEM,
              VxVorbisUnpackSetup(&info, alloc, padded.data(), (VxUInt32)core.repacked.setup.size(), 2, 8, 11, budget));
    vorbis_setup_clear(&info, alloc);
  }
}

// Every allocation failing in turn gives out of memory (or, for the book array, a bad header) and
// leaves no block behind.
TEST(VorbisSetup, FailedAllocationsLeaveNothing) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  const VxInt64 baseline = vxtest::BlocksInUse();
  const vxtest::VorbisRefStream s = vxtest::EncodeVorbisRef(vxtest::VorbisSignal::Chord, 1, 44100, 0.5f, 4096);
  vxbank::VorbisIdInfo id;
  vxbank::VorbisRepacked rp;
  std::string err;
  ASSERT_TRUE(vxbank::ParseVorbisIdHeader(s.idHeader.data(), s.idHeader.size(), id, err));
  ASSERT_TRUE(vxbank::RepackVorbisSetup(id, s.setupHeader.data(), s.setupHeader.size(), rp, err));
  std::vector<std::uint8_t> padded = rp.setup;
  padded.resize(padded.size() + 8);
  for (std::uint32_t call = 1;; ++call) {
    vxtest::FailingMemHooks::Reset();
    vxtest::FailingMemHooks::FailOnCall(call);
    codec_setup_info info;
    CVxVorbisAllocator alloc;
    const VxInt32 r = VxVorbisUnpackSetup(&info, alloc, padded.data(), (VxUInt32)rp.setup.size(), 1, id.blockExp0,
                                          id.blockExp1, rp.setupAllocSize);
    vorbis_setup_clear(&info, alloc);
    if (vxtest::FailingMemHooks::FailedCalls() == 0) {
      EXPECT_EQ(VX_VORBIS_OK, r);
      break;
    }
    EXPECT_TRUE(r == VX_VORBIS_ENOMEM || r == VX_VORBIS_EBADHEADER) << "call " << call << ": " << r;
    EXPECT_EQ(baseline, vxtest::BlocksInUse()) << "call " << call;
  }
}

TEST(VorbisPackets, AModeTheSetupLacksSkipsThePacket) {
  vxtest::ScopedMemoryMgr mem;
  const std::vector<std::uint8_t> s = MinimalSetup(1, 0, false);
  codec_setup_info info;
  CVxVorbisAllocator alloc;
  ASSERT_EQ(VX_VORBIS_OK, VxVorbisUnpackSetup(&info, alloc, s.data(), (VxUInt32)s.size() - 8, 1, 8, 11, 1 << 20));
  vorbis_dsp_state dsp;
  ASSERT_EQ(0, vorbis_dsp_init(&dsp, &info, 1));
  vorbis_dsp_restart(&dsp, 0, 0);
  alignas(16) static float work[2048];
  const std::uint8_t good[1 + 8] = {0x00};  // mode 0, floor unused
  const std::uint8_t bad[1 + 8] = {0x01};   // mode 1: the setup has one mode
  vorbis_dsp_synthesis(&dsp, vorbis_packet{good, 1, false}, work, sizeof(work));
  vorbis_dsp_synthesis(&dsp, vorbis_packet{good, 1, false}, work, sizeof(work));
  EXPECT_EQ(128, vorbis_dsp_pcmout(&dsp, nullptr, 0, 2));
  float out[256];
  EXPECT_EQ(128, vorbis_dsp_pcmout(&dsp, out, 256, 2));
  dsp.bDecoded = false;
  vorbis_dsp_synthesis(&dsp, vorbis_packet{bad, 1, false}, work, sizeof(work));
  EXPECT_FALSE(dsp.bDecoded);
  EXPECT_EQ(0, vorbis_dsp_pcmout(&dsp, nullptr, 0, 2));
  vorbis_dsp_synthesis(&dsp, vorbis_packet{good, 1, false}, work, sizeof(work));
  EXPECT_EQ(128, vorbis_dsp_pcmout(&dsp, out, 256, 2));
  for (int i = 0; i < 128; ++i) EXPECT_EQ(0.0f, out[i]);
  vorbis_dsp_clear(&dsp);
  vorbis_setup_clear(&info, alloc);
}

TEST(VorbisPackets, RestartSkipTrimAndOutputOrder) {
  vxtest::ScopedMemoryMgr mem;
  const vxtest::VorbisRefStream s = vxtest::EncodeVorbisRef(vxtest::VorbisSignal::Chord, 6, 48000, 0.4f, 48000);
  vxtest::VorbisCore core;
  ASSERT_EQ(0, core.Open(s));
  ASSERT_EQ(2048, core.info.blocksizes[1]);
  std::vector<std::vector<std::uint8_t>> pk;
  std::vector<int> flags;
  for (auto& p : s.packets) {
    int f = 0;
    pk.push_back(core.Rewrite(p, f));
    flags.push_back(f);
  }
  int frames = 0;
  // A skip of half the long block or more: the first packet is not even decoded.
  VX::Vorbis::vorbis_dsp_restart(&core.dsp, 1024, 0);
  core.Decode(pk[0], frames);
  EXPECT_EQ(0, frames);
  EXPECT_FALSE(core.dsp.bDecoded);
  // A skip equal to the second packet's span: decoded, nothing delivered; then the LFE (stored
  // channel 3) is on the last plane and the others move down.
  VX::Vorbis::vorbis_dsp_restart(&core.dsp, 0, 0);
  core.Decode(pk[0], frames);
  EXPECT_EQ(0, frames);
  const int span1 = core.info.blocksizes[flags[0]] / 4 + core.info.blocksizes[flags[1]] / 4;
  VX::Vorbis::vorbis_dsp_restart(&core.dsp, 0, 0);
  core.Decode(pk[0], frames);
  core.dsp.skip_frames = span1;
  core.Decode(pk[1], frames);
  EXPECT_EQ(0, frames);
  EXPECT_TRUE(core.dsp.bDecoded);
  std::vector<float> pcm = core.Decode(pk[2], frames, false, 3);
  ASSERT_EQ(s.ref[2][0].size(), (size_t)frames);
  const int planeOf[6] = {0, 1, 2, 5, 3, 4};
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < frames; ++i) ASSERT_NEAR(s.ref[2][c][i], pcm[(size_t)planeOf[c] * frames + i], 1e-4) << c;
  // A small capacity writes that many frames; the rest follow in the next call.
  VX::Vorbis::vorbis_dsp_restart(&core.dsp, 0, 0);
  core.Decode(pk[0], frames);
  {
    std::vector<std::uint8_t> padded = pk[1];
    padded.resize(padded.size() + 8);
    VX::Vorbis::vorbis_dsp_synthesis(&core.dsp, VX::Vorbis::vorbis_packet{padded.data(), (VxInt32)pk[1].size(), false},
                                     core.Work(), core.WorkSize());
    const int pending = VX::Vorbis::vorbis_dsp_pcmout(&core.dsp, nullptr, 0, 7);
    ASSERT_EQ((int)s.ref[1][0].size(), pending);
    std::vector<float> a(100 * 6), b((size_t)(pending - 100) * 6);
    EXPECT_EQ(100, VX::Vorbis::vorbis_dsp_pcmout(&core.dsp, a.data(), 100, 7));
    EXPECT_EQ(pending - 100, VX::Vorbis::vorbis_dsp_pcmout(&core.dsp, b.data(), pending - 100, 7));
    for (int c = 0; c < 6; ++c) {
      for (int i = 0; i < 100; ++i) ASSERT_NEAR(s.ref[1][c][i], a[(size_t)c * 100 + i], 1e-4);
      for (int i = 100; i < pending; ++i) ASSERT_NEAR(s.ref[1][c][i], b[(size_t)c * (pending - 100) + i - 100], 1e-4);
    }
  }
  // A trim larger than the last packet's span delivers nothing.
  VX::Vorbis::vorbis_dsp_restart(&core.dsp, 0, 100000);
  core.Decode(pk[0], frames);
  core.Decode(pk[1], frames, true);
  EXPECT_EQ(0, frames);
}

TEST(VorbisPackets, CutAndDamagedPacketsStayInsideTheirBuffers) {
  vxtest::ScopedMemoryMgr mem;
  const vxtest::VorbisRefStream s = vxtest::EncodeVorbisRef(vxtest::VorbisSignal::Noise, 2, 44100, 0.5f, 20000);
  vxtest::VorbisCore core;
  ASSERT_EQ(0, core.Open(s));
  VX::Vorbis::vorbis_dsp_restart(&core.dsp, 0, 0);
  std::mt19937 rng(5);
  for (size_t p = 0; p < s.packets.size(); ++p) {
    int f = 0, frames = 0;
    std::vector<std::uint8_t> pk = core.Rewrite(s.packets[p], f);
    if (p % 3 == 1) pk.resize(pk.size() / 3);
    if (p % 3 == 2)
      for (auto& b : pk) b = (std::uint8_t)(b ^ (rng() & rng()));
    // Exactly 8 spare bytes behind the data: the sanitizer builds see any read past them.
    std::vector<float> pcm = core.Decode(pk, frames);
    for (float v : pcm) ASSERT_TRUE(std::isfinite(v));
  }
}

}  // namespace

namespace {

// A residue whose end lies past half the block: decoding is bounded at n/2 (the work vectors hold
// no more), with blocks of 256 so that the work buffer is exactly that long.
TEST(VorbisPackets, AResidueEndPastHalfTheBlockIsBoundedThere) {
  vxtest::ScopedMemoryMgr mem;
  int classBook = -1, vectorBook = -1;
  for (VxUInt32 i = 0; i < g_packedCodebookCount && (classBook < 0 || vectorBook < 0); ++i) {
    VxUInt32 size = 0;
    const VxUInt8* p = VxVorbisLibraryBook(i, size);
    CVxVorbisAllocator alloc;
    codebook b;
    oggpack_buffer r;
    oggpack_readinit(&r, p, (VxInt32)size);
    if (vorbis_book_unpack(&r, &b, alloc, 1)) continue;
    if (!b.pResidueParams && b.dim == 1 && classBook < 0) classBook = (int)i;
    if (b.pResidueParams && b.dim >= 4 && b.uMaxLength <= 8 && vectorBook < 0) vectorBook = (int)i;
    vorbis_book_clear(&b);
  }
  ASSERT_GE(classBook, 0);
  ASSERT_GE(vectorBook, 0);
  vxtest::LsbBitWriter w;
  w.put(1, 8), w.put((VxUInt32)classBook, 10), w.put((VxUInt32)vectorBook, 10);
  w.put(0, 6), w.put(0, 5), w.put(0, 2), w.put(7, 4);              // floor: two posts, range 128
  w.put(0, 6), w.put(1, 2), w.put(0, 24), w.put(100000, 24);        // type 1, end far past n/2
  w.put(15, 24), w.put(0, 6), w.put(0, 8), w.put(1, 3), w.put(0, 1), w.put(1, 8);  // stage 0: vector book
  w.put(0, 6), w.put(0, 1), w.put(0, 1), w.put(0, 2), w.put(0, 8), w.put(0, 8), w.put(0, 8);
  w.put(0, 6), w.put(0, 1), w.put(0, 8);
  const size_t setupSize = w.b.size();
  w.b.resize(setupSize + 8);
  codec_setup_info info;
  CVxVorbisAllocator alloc;
  ASSERT_EQ(VX_VORBIS_OK, VxVorbisUnpackSetup(&info, alloc, w.b.data(), (VxUInt32)setupSize, 1, 8, 8, 1 << 20));
  vorbis_dsp_state dsp;
  ASSERT_EQ(0, vorbis_dsp_init(&dsp, &info, 1));
  vorbis_dsp_restart(&dsp, 0, 0);
  // Exactly the work buffer the state asks for: anything past n/2 values lands outside it.
  std::vector<float> work(vorbis_dsp_work_size(&info, 1) / 4);
  ASSERT_EQ(128u, work.size());
  std::mt19937 rng(9);
  for (int k = 0; k < 20; ++k) {
    std::vector<std::uint8_t> pk(200 + 8);
    for (auto& b : pk) b = (std::uint8_t)rng();
    pk[0] = (std::uint8_t)((pk[0] & ~1u) | 2u);  // mode 0, floor in use
    vorbis_dsp_synthesis(&dsp, vorbis_packet{pk.data(), 200, false}, work.data(), (VxUInt32)work.size() * 4);
    std::vector<float> out(256);
    const VxInt32 frames = vorbis_dsp_pcmout(&dsp, out.data(), 256, 2);
    EXPECT_EQ(k == 0 ? 0 : 128, frames);
    for (VxInt32 i = 0; i < frames; ++i) ASSERT_TRUE(std::isfinite(out[(size_t)i]));
  }
  vorbis_dsp_clear(&dsp);
  vorbis_setup_clear(&info, alloc);
}

TEST(VorbisPacker, AStreamWithACodebookTheLibraryLacksIsRefusedByName) {
  vxtest::ScopedMemoryMgr mem;
  const vxtest::VorbisRefStream s = vxtest::EncodeVorbisRef(vxtest::VorbisSignal::Chord, 1, 44100, 0.5f, 2048);
  vxbank::VorbisIdInfo id;
  vxbank::VorbisRepacked rp;
  std::string err;
  ASSERT_TRUE(vxbank::ParseVorbisIdHeader(s.idHeader.data(), s.idHeader.size(), id, err));
  ASSERT_TRUE(vxbank::RepackVorbisSetup(id, s.setupHeader.data(), s.setupHeader.size(), rp, err)) << err;
  // One codeword length of the first book changed: a book of the same shape the library lacks.
  std::vector<std::uint8_t> changed = s.setupHeader;
  changed[16] ^= 0x10;
  EXPECT_FALSE(vxbank::RepackVorbisSetup(id, changed.data(), changed.size(), rp, err));
  EXPECT_NE(std::string::npos, err.find("codebook 0 is not in the decoder's codebook library")) << err;
}

}  // namespace
