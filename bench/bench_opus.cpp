// The vxm Opus codec's decoding cost: 10 s of 48 kHz stereo vxm Opus media decoded whole by
// CVxCodecVxmOpus into its planar float buffers (packet lookup, the library's decode, the planar
// copy, pre-skip and end trim), against opusfile's op_read_float decoding the same packets in Ogg
// form (page demux, the same library decode, its interleaved copy). Goal: at most 1.1×. Then the
// same codec on stereo and mono media against libopus's single-stream opus_decode_float run over
// the same packets (a fresh decoder a round, every decoded sample read), the floor of any
// decode: goal at most 1.0×. Both sides read every frame they hand out. Paired rounds on this
// thread's CPU clock, median ratio.
#include <benchmark/benchmark.h>
#include <opus.h>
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

constexpr unsigned kDefaultRounds = 41;
constexpr std::uint32_t kFrames = 480000;

struct Media {
  vxbank::OpusEncoded enc;
  vxbank::Bytes vxm, ogg;
  explicit Media(std::uint16_t in_uChannels) {
    // A chord, so that the encoder spends its bits as on music rather than on one sine.
    std::vector<float> s = vxbank::SineSignal(kFrames, in_uChannels, 220.0, 0.3);
    const std::vector<float> t = vxbank::SineSignal(kFrames, in_uChannels, 1375.0, 0.2);
    for (size_t i = 0; i < s.size(); ++i) s[i] += t[i];
    enc = vxbank::EncodeOpus(s, in_uChannels, in_uChannels == 1 ? 0x4 : 0x3, 960, in_uChannels * 48000);
    vxbank::VxmOpus m;
    m.enc = enc;
    vxm = vxbank::WriteOpusVxm(m);
    ogg = vxbank::WriteOggOpusStream(enc);
  }
};
const Media& TheMedia() {
  static const Media s_media(2);
  return s_media;
}
const Media& TheMonoMedia() {
  static const Media s_media(1);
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
    const VxUInt32 uChannels = bi.Buffer.uValidFrames ? bi.Buffer.NumChannels() : 0;
    for (VxUInt32 c = 0; c < uChannels; ++c) fSum += vxbench::SumSamples(bi.Buffer.GetChannel(c), bi.Buffer.uValidFrames);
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

// Every packet through a fresh single-stream decoder; the sum of every decoded sample.
float DecodeSingleStream(const vxbank::OpusEncoded& in_enc) {
  int err = 0;
  OpusDecoder* d = opus_decoder_create(48000, in_enc.channels, &err);
  if (!d) return 0.0f;
  static float s_buf[5760 * 2];
  float fSum = 0.0f;
  for (const vxbank::Bytes& p : in_enc.packets) {
    const int n = opus_decode_float(d, p.data(), (opus_int32)p.size(), s_buf, 5760, 0);
    if (n <= 0) break;
    fSum += vxbench::SumSamples(s_buf, (size_t)n * in_enc.channels);
  }
  opus_decoder_destroy(d);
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
void BM_OpusDecodeFloat(benchmark::State& state) {
  const vxbank::OpusEncoded& enc = TheMedia().enc;
  for (auto _ : state) benchmark::DoNotOptimize(DecodeSingleStream(enc));
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_VxmOpusDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpReadFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpusDecodeFloat)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  unsigned uRounds = kDefaultRounds;  // "--rounds R"
  std::vector<VxUInt32> unusedSizes;
  vxbench::ParseSizesAndRounds(argc, argv, unusedSizes, uRounds);
  vxbench::TimeRecorder rec(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, rec, [uRounds](const vxbench::TimeRecorder&) {
    vxbank::Bytes vxm = TheMedia().vxm;
    const vxbank::Bytes& ogg = TheMedia().ogg;
    volatile float sink = 0.0f;
    const vxbench::InstructionCounter counter;
    const vxbench::PairedResult r = vxbench::RunPairedRounds(
        uRounds, &vxbench::ThreadCpuNs, &counter, [&] { sink = sink + DecodeVxm(vxm); }, [&] { sink = sink + DecodeOgg(ogg); });
    std::printf("\nvxm Opus codec / op_read_float, 10 s of 48 kHz stereo, %u paired rounds: %.3fx CPU time (goal <= 1.1x)",
                uRounds, r.timeRatio);
    if (counter.Available())
      std::printf(", %.3fx instructions\n", r.instructionRatio);
    else
      std::printf(", instructions n/a\n");
    for (const Media* pMedia : {&TheMedia(), &TheMonoMedia()}) {
      vxbank::Bytes media = pMedia->vxm;
      const vxbench::PairedResult s = vxbench::RunPairedRounds(
          uRounds, &vxbench::ThreadCpuNs, &counter, [&] { sink = sink + DecodeVxm(media); },
          [&] { sink = sink + DecodeSingleStream(pMedia->enc); });
      std::printf("vxm Opus codec / opus_decode_float, 10 s of 48 kHz %s, %u paired rounds: %.3fx CPU time (goal <= 1.0x)",
                  pMedia->enc.channels == 1 ? "mono" : "stereo", uRounds, s.timeRatio);
      if (counter.Available())
        std::printf(", %.3fx instructions\n", s.instructionRatio);
      else
        std::printf(", instructions n/a\n");
    }
  });
}
