// ADPCM decoding: one second of 44.1 kHz mono media decoded in 1024-frame calls, the way the
// ADPCM source decodes an engine frame from a stream buffer: the engine's IMA decoder and its
// second-order decoder against libsndfile reading an IMA ADPCM WAVE of the same second (written
// by libsndfile itself into memory, read back through its virtual I/O with sf_readf_short).
// Rounds are paired (engine, then reference, then engine, ...) on the thread's CPU time; printed:
// the median of the per-round ratios (goal: 1.0 or below), and each side's nanoseconds per frame.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "voice/PtADPCM.h"
#include "voice/VxADPCMCodec.h"
#include "vxbank/VxbAdpcmWriter.h"

namespace {

constexpr unsigned kRate = 44100;
constexpr unsigned kChunk = 1024;
constexpr unsigned kRounds = 31;

std::vector<std::int16_t> Second() {
  std::vector<std::int16_t> v(kRate);
  for (unsigned i = 0; i < kRate; ++i)
    v[i] = (std::int16_t)std::lrint(9000.0 * std::sin(2.0 * M_PI * 441.0 * i / kRate) +
                                    3000.0 * std::sin(2.0 * M_PI * 3300.0 * i / kRate));
  return v;
}

// A growable in-memory file for libsndfile's virtual I/O.
struct MemFile {
  std::vector<unsigned char> bytes;
  sf_count_t pos = 0;
};
sf_count_t VLen(void* p) { return (sf_count_t) static_cast<MemFile*>(p)->bytes.size(); }
sf_count_t VSeek(sf_count_t off, int whence, void* p) {
  MemFile& f = *static_cast<MemFile*>(p);
  f.pos = whence == SEEK_SET ? off : (whence == SEEK_CUR ? f.pos + off : (sf_count_t)f.bytes.size() + off);
  return f.pos;
}
sf_count_t VRead(void* dst, sf_count_t n, void* p) {
  MemFile& f = *static_cast<MemFile*>(p);
  const sf_count_t left = (sf_count_t)f.bytes.size() - f.pos;
  if (n > left) n = left < 0 ? 0 : left;
  std::memcpy(dst, f.bytes.data() + f.pos, (size_t)n);
  f.pos += n;
  return n;
}
sf_count_t VWrite(const void* src, sf_count_t n, void* p) {
  MemFile& f = *static_cast<MemFile*>(p);
  if ((size_t)(f.pos + n) > f.bytes.size()) f.bytes.resize((size_t)(f.pos + n));
  std::memcpy(f.bytes.data() + f.pos, src, (size_t)n);
  f.pos += n;
  return n;
}
sf_count_t VTell(void* p) { return static_cast<MemFile*>(p)->pos; }
SF_VIRTUAL_IO g_vio = {VLen, VSeek, VRead, VWrite, VTell};

// libsndfile over its own IMA ADPCM WAVE of the second, opened once; a round reads it all.
class Reference {
 public:
  Reference() {
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM;
    SNDFILE* w = sf_open_virtual(&g_vio, SFM_WRITE, &info, &m_file);
    if (!w) return;
    const std::vector<std::int16_t> pcm = Second();
    sf_writef_short(w, pcm.data(), (sf_count_t)pcm.size());
    sf_close(w);
    m_file.pos = 0;
    std::memset(&info, 0, sizeof(info));
    m_pFile = sf_open_virtual(&g_vio, SFM_READ, &info, &m_file);
    m_out.resize(kChunk);
    m_bOk = m_pFile && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_IMA_ADPCM;
  }
  ~Reference() {
    if (m_pFile) sf_close(m_pFile);
  }
  bool Ok() const { return m_bOk; }
  // Frames decoded.
  unsigned Round() {
    sf_seek(m_pFile, 0, SEEK_SET);
    unsigned total = 0;
    for (;;) {
      const sf_count_t n = sf_readf_short(m_pFile, m_out.data(), kChunk);
      benchmark::DoNotOptimize(m_out.data());
      if (n <= 0) break;
      total += (unsigned)n;
    }
    return total;
  }

 private:
  MemFile m_file;
  SNDFILE* m_pFile = nullptr;
  std::vector<short> m_out;
  bool m_bOk = false;
};

// The engine's decoder of a tag over the writer's blocks of the same second.
class Engine {
 public:
  explicit Engine(std::uint16_t in_uTag) : m_uTag(in_uTag), m_out(kChunk) {
    const std::vector<std::int16_t> pcm = Second();
    m_blocks = in_uTag == vxbank::kAdpcmTagIma ? vxbank::EncodeImaAdpcm(pcm, 1) : vxbank::EncodeSecondOrderAdpcm(pcm, 1);
  }
  unsigned Round() {
    const unsigned blocks = (unsigned)(m_blocks.size() / 36);
    const unsigned per = kChunk / 64;
    for (unsigned b = 0; b < blocks; b += per) {
      const unsigned n = std::min(per, blocks - b);
      if (m_uTag == vxbank::kAdpcmTagIma)
        CVxADPCMCodec::Decode(m_blocks.data() + (size_t)b * 36, m_out.data(), n, 36, 1);
      else
        PtADPCM::DecodeBlocks(m_out.data(), m_blocks.data() + (size_t)b * 36, n * 64, 36, 1);
      benchmark::DoNotOptimize(m_out.data());
    }
    return blocks * 64;
  }

 private:
  std::uint16_t m_uTag;
  vxbank::Bytes m_blocks;
  std::vector<VxInt16> m_out;
};

struct Figures {
  double ratio = 0, engineNsPerFrame = 0, refNsPerFrame = 0;
  bool bOk = false;
};
std::map<std::string, Figures> g_figures;

void BM_Decode(benchmark::State& state, std::uint16_t in_uTag, const char* in_pszName) {
  Reference ref;
  Engine eng(in_uTag);
  Figures& fig = g_figures[in_pszName];
  if (!ref.Ok()) {
    state.SkipWithError("libsndfile could not write or read its IMA ADPCM WAVE");
    return;
  }
  unsigned engFrames = 0, refFrames = 0;
  for (int i = 0; i < 3; ++i) {  // warm caches and tables
    engFrames = eng.Round();
    refFrames = ref.Round();
  }
  for (auto _ : state) {
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        kRounds, &vxbench::ThreadCpuNs, nullptr, [&] { eng.Round(); }, [&] { ref.Round(); });
    // Per frame, since the two files hold slightly different frame counts (64- and 1017-frame blocks).
    fig.engineNsPerFrame = r.aNs / engFrames;
    fig.refNsPerFrame = r.bNs / refFrames;
    fig.ratio = r.timeRatio * ((double)refFrames / engFrames);
    state.SetIterationTime(r.aNs * 1e-9);
  }
  fig.bOk = true;
}

void Print(const vxbench::TimeRecorder&) {
  std::printf("\nADPCM decoding, 1 s of 44.1 kHz mono in 1024-frame calls; engine / libsndfile (IMA ADPCM WAVE), "
              "median of %u paired rounds on thread CPU time (goal: 1.0 or below)\n",
              kRounds);
  std::printf("%-12s %12s %12s %8s\n", "decoder", "ns/frame", "sndfile ns", "ratio");
  for (const auto& kv : g_figures)
    if (kv.second.bOk)
      std::printf("%-12s %12.3f %12.3f %8.3f\n", kv.first.c_str(), kv.second.engineNsPerFrame, kv.second.refNsPerFrame,
                  kv.second.ratio);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_Decode/ima", &BM_Decode, vxbank::kAdpcmTagIma, "ima")
      ->Iterations(1)
      ->UseManualTime();
  benchmark::RegisterBenchmark("BM_Decode/second-order", &BM_Decode, vxbank::kAdpcmTagSecondOrder, "second-order")
      ->Iterations(1)
      ->UseManualTime();
  vxbench::TimeRecorder recorder;
  return vxbench::RunWithRatios(argc, argv, recorder, &Print);
}
