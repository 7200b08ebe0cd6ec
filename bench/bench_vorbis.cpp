// The Vorbis decoder's cost: the same streams decoded whole from memory to float by the engine
// (the media codec over a memory stream: packet walk, the decode core, planar output), by
// libvorbis's file reader (ov_read_float over the stream in Ogg form) and by stb_vorbis
// (stb_vorbis_get_samples_float). Every side reads every sample it hands out. Streams: 60 s of
// 44.1 kHz stereo at q5, 20 s of 48 kHz mono at q3, 10 s of 48 kHz 5.1 at q4. Paired rounds on
// this thread's CPU clock, median ratios. Goals: at most 0.8x libvorbis's time, at most 1.0x
// stb_vorbis's.
#include <benchmark/benchmark.h>
#include <stb_vorbis.h>
// The reference's header leaves its one-letter channel macros behind.
#undef L
#undef C
#undef R
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/BenchSamples.h"
#include "bench/support/BenchVorbisFile.h"
#include "codecs/vorbis/VxSrcMediaCodecVorbis.h"
#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcMediaStream.h"
#include "vxbank/VxbVorbisWriter.h"

namespace {

constexpr unsigned kRounds = 15;

struct Stream {
  const char* name;
  std::uint16_t channels;
  std::uint32_t mask, rate;
  float quality;
  double seconds;
  vxbank::VorbisEncoded enc;
  vxbank::Bytes vxm, ogg;
};

std::vector<Stream>& Streams() {
  static std::vector<Stream> s_streams = [] {
    std::vector<Stream> v = {{"stereo 44.1 kHz q5 60 s", 2, 0x3, 44100, 0.5f, 60.0, {}, {}, {}},
                             {"mono 48 kHz q3 20 s", 1, 0x4, 48000, 0.3f, 20.0, {}, {}, {}},
                             {"5.1 48 kHz q4 10 s", 6, 0x60F, 48000, 0.4f, 10.0, {}, {}, {}}};
    for (Stream& s : v) {
      const std::uint32_t frames = (std::uint32_t)(s.seconds * s.rate);
      // A chord over a sweep, so that the encoder spends its bits as on music.
      std::vector<float> sig = vxbank::ChordSignal(frames, s.channels, s.rate, 196.0, 0.4);
      const std::vector<float> sw = vxbank::SweepSignal(frames, s.channels, s.rate, 60.0, s.rate * 0.4, 0.2);
      for (size_t i = 0; i < sig.size(); ++i) sig[i] += sw[i];
      s.enc = vxbank::EncodeVorbis(sig, s.channels, s.rate, s.quality, s.mask);
      vxbank::VorbisVxm m;
      m.enc = s.enc;
      s.vxm = vxbank::WriteVorbisVxm(m);
      s.ogg = vxbank::WriteOggVorbisStream(s.enc);
    }
    return v;
  }();
  return s_streams;
}


// The engine: the media codec over one memory buffer holding the data, as for media in a bank.
float DecodeVxm(vxbank::Bytes& io_vxm) {
  VX::SrcMedia::Header h;
  VxFileParser::Parse(io_vxm.data(), (VxUInt32)io_vxm.size(), h.FormatInfo, nullptr, h.uLoopStart, h.uLoopEnd,
                      h.uDataSize, h.uDataOffset, nullptr, &h.seekInfo, false);
  CVxSrcMediaCodecVorbis codec;
  VX::SrcMedia::CodecInfo info;
  const IVxSrcMediaCodec::InitialCodecState st{{0.0f, 0}, 1};
  if (codec.Init(h, info, st).eResult != VX_Success) return 0.0f;
  VX::SrcMedia::Stream::State s = vxbench::MemoryStreamOver(io_vxm.data() + h.uDataOffset, h.uDataSize);
  float fSum = 0.0f;
  if (codec.Warmup(s).eResult == VX_Success) {
    const VxUInt32 uCh = info.format.channelConfig.uNumChannels;
    VXRESULT e = VX_DataReady;
    while (e == VX_DataReady) {
      IVxSrcMediaCodec::BufferInfo bi;
      e = codec.GetBuffer(s, 1024, bi).eResult;
      for (VxUInt32 c = 0; bi.Buffer.uValidFrames && c < uCh; ++c) fSum += vxbench::SumSamples(bi.Buffer.GetChannel(c), bi.Buffer.uValidFrames);
      codec.ReleaseBuffer(s);
    }
  }
  codec.Term();
  return fSum;
}

float DecodeOv(const vxbank::Bytes& in_ogg) {
  vxbench::MemoryFile f{&in_ogg, 0};
  OggVorbis_File vf;
  if (ov_open_callbacks(&f, &vf, nullptr, 0, vxbench::MemoryFileStraightCallbacks()) != 0) return 0.0f;
  const int ch = ov_info(&vf, -1)->channels;
  float fSum = 0.0f;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n <= 0) break;
    for (int c = 0; c < ch; ++c) fSum += vxbench::SumSamples(pcm[c], (size_t)n);
  }
  ov_clear(&vf);
  return fSum;
}

float DecodeStb(const vxbank::Bytes& in_ogg) {
  int err = 0;
  stb_vorbis* v = stb_vorbis_open_memory(in_ogg.data(), (int)in_ogg.size(), &err, nullptr);
  if (!v) return 0.0f;
  const int ch = stb_vorbis_get_info(v).channels;
  static float s_buf[8][4096];
  float* planes[8];
  for (int c = 0; c < 8; ++c) planes[c] = s_buf[c];
  float fSum = 0.0f;
  int n;
  while ((n = stb_vorbis_get_samples_float(v, ch, planes, 4096)) > 0)
    for (int c = 0; c < ch; ++c) fSum += vxbench::SumSamples(planes[c], (size_t)n);
  stb_vorbis_close(v);
  return fSum;
}

void BM_VorbisDecode(benchmark::State& state) {
  Stream& s = Streams()[(size_t)state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(DecodeVxm(s.vxm));
  state.SetLabel(s.name);
}
void BM_OvReadFloat(benchmark::State& state) {
  const Stream& s = Streams()[(size_t)state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(DecodeOv(s.ogg));
  state.SetLabel(s.name);
}
void BM_StbVorbis(benchmark::State& state) {
  const Stream& s = Streams()[(size_t)state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(DecodeStb(s.ogg));
  state.SetLabel(s.name);
}
BENCHMARK(BM_VorbisDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OvReadFloat)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbVorbis)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The platform settings the engine runs with by default: the audio thread's stack size decides
  // whether the synthesis works on the stack, as it does in the engine.
  VX::SoundEngine::GetDefaultPlatformInitSettings(g_PDSettings);
  vxbench::TimeRecorder rec(vxbench::TimeRecorder::CpuTime);
  return vxbench::RunWithRatios(argc, argv, rec, [](const vxbench::TimeRecorder&) {
    volatile float sink = 0.0f;
    const vxbench::InstructionCounter counter;
    std::printf("\n");
    for (Stream& s : Streams()) {
      const vxbench::PairedResult ov = vxbench::RunPairedRounds(
          kRounds, &vxbench::ThreadCpuNs, &counter, [&] { sink = sink + DecodeVxm(s.vxm); }, [&] { sink = sink + DecodeOv(s.ogg); });
      const vxbench::PairedResult stb = vxbench::RunPairedRounds(
          kRounds, &vxbench::ThreadCpuNs, &counter, [&] { sink = sink + DecodeVxm(s.vxm); }, [&] { sink = sink + DecodeStb(s.ogg); });
      std::printf("%s, %u paired rounds: engine / ov_read_float %.3fx CPU time (goal <= 0.8x), "
                  "engine / stb_vorbis %.3fx (goal <= 1.0x)\n",
                  s.name, kRounds, ov.timeRatio, stb.timeRatio);
    }
  });
}
