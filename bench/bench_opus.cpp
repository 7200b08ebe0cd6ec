// The vxm Opus codec's decoding cost: 10 s of 48 kHz stereo vxm Opus media decoded whole by
// CVxCodecVxmOpus into its planar float buffers (packet lookup, the library's decode, the planar
// copy, pre-skip and end trim), against opusfile's op_read_float decoding the same packets in Ogg
// form (page demux, the same library decode, its interleaved copy). Both read every frame they
// hand out. Paired rounds on this thread's CPU clock, median ratio. Goal: at most 1.1×.
#include <benchmark/benchmark.h>
#include <opusfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/BenchSamples.h"
#include "codecs/opus/VxCodecVxmOpus.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcMediaStream.h"
#include "vxbank/VxbOpusWriter.h"

namespace {

constexpr unsigned kRounds = 41;
constexpr std::uint32_t kFrames = 480000;

struct Media {
  vxbank::OpusEncoded enc;
  vxbank::Bytes vxm, ogg;
  Media() {
    // A chord, so that the encoder spends its bits as on music rather than on one sine.
    std::vector<float> s = vxbank::SineSignal(kFrames, 2, 220.0, 0.3);
    const std::vector<float> t = vxbank::SineSignal(kFrames, 2, 1375.0, 0.2);
    for (size_t i = 0; i < s.size(); ++i) s[i] += t[i];
    enc = vxbank::EncodeOpus(s, 2, 0x3, 960, 96000);
    vxbank::VxmOpus m;
    m.enc = enc;
    vxm = vxbank::WriteOpusVxm(m);
    ogg = vxbank::WriteOggOpusStream(enc);
  }
};
const Media& TheMedia() {
  static const Media s_media;
  return s_media;
}


// Decodes the whole vxm media through the voice codec over a memory stream; the sum of the last
// frame of every buffer.
float DecodeVxm(vxbank::Bytes& io_vxm) {
  VX::SrcMedia::Header h;
  VxFileParser::Parse(io_vxm.data(), (VxUInt32)io_vxm.size(), h.FormatInfo, nullptr, h.uLoopStart, h.uLoopEnd,
                      h.uDataSize, h.uDataOffset, nullptr, &h.seekInfo, false);
  CVxCodecVxmOpus codec;
  VX::SrcMedia::CodecInfo info;
  const IVxSrcMediaCodec::InitialCodecState st{{0.0f, 0}, 1};
  if (codec.Init(h, info, st).eResult != VX_Success) return 0.0f;
  VX::SrcMedia::Stream::State s = vxbench::MemoryStreamOver(io_vxm.data() + h.uDataOffset, h.uDataSize);
  float fSum = 0.0f;
  VXRESULT e = VX_DataReady;
  while (e == VX_DataReady) {
    IVxSrcMediaCodec::BufferInfo bi;
    e = codec.GetBuffer(s, 1024, bi).eResult;
    for (VxUInt32 c = 0; bi.Buffer.uValidFrames && c < 2; ++c) fSum += vxbench::SumSamples(bi.Buffer.GetChannel(c), bi.Buffer.uValidFrames);
  }
  codec.Term();
  return fSum;
}

float DecodeOgg(const vxbank::Bytes& in_ogg) {
  int err = 0;
  OggOpusFile* f = op_open_memory(in_ogg.data(), in_ogg.size(), &err);
  if (!f) return 0.0f;
  static float s_buf[5760 * 2];
  float fSum = 0.0f;
  int n;
  while ((n = op_read_float(f, s_buf, 5760 * 2, nullptr)) > 0) fSum += vxbench::SumSamples(s_buf, 2 * (size_t)n);
  op_free(f);
  return fSum;
}

void BM_VxmOpusDecode(benchmark::State& state) {
  vxbank::Bytes vxm = TheMedia().vxm;
  for (auto _ : state) benchmark::DoNotOptimize(DecodeVxm(vxm));
  state.SetItemsProcessed(state.iterations() * kFrames);
}
void BM_OpReadFloat(benchmark::State& state) {
  const vxbank::Bytes& ogg = TheMedia().ogg;
  for (auto _ : state) benchmark::DoNotOptimize(DecodeOgg(ogg));
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_VxmOpusDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpReadFloat)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vxbench::TimeRecorder rec(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, rec, [](const vxbench::TimeRecorder&) {
    vxbank::Bytes vxm = TheMedia().vxm;
    const vxbank::Bytes& ogg = TheMedia().ogg;
    volatile float sink = 0.0f;
    const vxbench::InstructionCounter counter;
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        kRounds, &vxbench::ThreadCpuNs, &counter, [&] { sink = sink + DecodeVxm(vxm); }, [&] { sink = sink + DecodeOgg(ogg); });
    std::printf("\nvxm Opus codec / op_read_float, 10 s of 48 kHz stereo, %u paired rounds: %.3fx CPU time (goal <= 1.1x)",
                kRounds, r.timeRatio);
    if (counter.Available())
      std::printf(", %.3fx instructions\n", r.instructionRatio);
    else
      std::printf(", instructions n/a\n");
  });
}
