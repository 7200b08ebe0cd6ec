// Mixing: N voices (64, 256, 1024, 4096), each a looping mono 16-bit sound in memory, a constant
// pan into a stereo master bus; one frame renders one 1024-frame buffer of 48 kHz stereo float
// offline through the whole lower-engine frame (voice jobs, filter batch, bus job, device push).
// Each voice is the engine's own PCM voice, made by the lower engine's play commands from an
// instance whose media was written by the bank writer (tools/vxbank): media source, PCM codec,
// pitch, filter and volume automation nodes, then its mix connection's volumes and 2D pan matrix.
// Rows, each the road some real content takes:
//   unity     48 kHz media at unity pitch, the deferred 16-bit road on (the bus mix reads the
//             media's frames itself)
//   unity-f32 the same with that road switched off (the pitch node converts to float)
//   44k1      44.1 kHz media into the 48 kHz pipeline (the resampler at a fixed ratio; the deferred
//             16-bit road on: the bus mix reads the media at the step itself)
//   pitch+100 48 kHz media pitched up 100 cents (the same road)
//   *-f32     the row before the dash with the deferred 16-bit road off (the pitch node writes
//             floats), printed beside it
//   lpf40     48 kHz media at unity pitch through the voice's low-pass filter at 40
//   *-bus     the row before the dash with the early mix off: the bus job mixes every voice
//             instead of each voice going into its bus as soon as it has run (the general road
//             the early mix replaces, printed beside it)
//   adpcm-ima 44.1 kHz IMA ADPCM media (decoded by the ADPCM source), each voice at its own
//             random pitch in ±600 cents, through the voice's low-pass at 25 (goal: 0.7 or
//             below); the reference plays the writer's standard IMA4 copy (AL_FORMAT_MONO_IMA4)
//             at the same pitches through its linear resampler and an EFX low-pass
//   adpcm-pt  the same with second-order ADPCM media (the reference again IMA4)
//   opus      vxm Opus media in memory (mono, 960-frame packets, decoded by the vxm Opus codec),
//             random pitch ±600 cents, low-pass 25 (goal: 0.9 or below). Opus decodes at 48 kHz
//             whatever rate its media was made at, so there is no 44.1 kHz Opus media: the rate
//             the resampler meets is 48 kHz times each voice's pitch, a ratio other than 1 on
//             every voice as with 44.1 kHz media. The reference decodes the same packets in Ogg
//             form with opusfile (op_read_float, a reader per source) into buffer queues of each
//             source, refilled as they play, at the same pitches through its linear resampler and
//             an EFX low-pass
//   vorbis    Vorbis media in memory (mono 44.1 kHz, 3 s of a chord over a sweep encoded at
//             quality 5, as bench_vorbis measures its decoder on; decoded by the engine's Vorbis
//             media codec), random pitch ±600 cents, low-pass 25 (goal: 0.5 or below, as the
//             PCM rows: the engine's decoder takes well under the reference's time). The
//             reference decodes the same stream in Ogg form with libvorbis's file reader
//             (ov_read_float, a reader per source over the stream in memory) into buffer queues of
//             each source, refilled as they play, at the same pitches through its linear resampler
//             and an EFX low-pass; its decode (libvorbis and libogg) is about 70 % of its time
//   vorbis-stereo the same with stereo media (made as bench_vorbis makes its stereo stream, 3 s
//             long; the same goal)
//   stream    48 kHz 16-bit PCM at unity pitch streamed from a file (the same loop's vxm file,
//             served from memory by an I/O hook on a stream device of its own, its I/O thread
//             reading ahead as a game's streamed sounds read; offline rendering on, so that a
//             voice whose next buffer is late waits for it instead of starving and the row never
//             times silence). The reference streams the same frames as a game streams into
//             OpenAL Soft: each source's buffer queue refilled with the next 1024 frames of the
//             loop as its buffers play (alBufferData, alSourceQueueBuffers)
// Reference in the same process: OpenAL Soft in loopback, N looping sources (mono, stereo for
// vorbis-stereo) doing the same
// (buffer at the media's rate, AL_PITCH, a low-pass direct filter), HRTF off.
//
// Rounds are paired: engine frames, then as many reference frames, then engine again, ..., on
// the thread's CPU time (both sides render on the calling thread alone; on a shared machine the
// wall clock also counts the time other processes held the core), and the ratio printed is the
// median of the per-round ratios (goal: 0.5 or below). Also printed: the instructions per voice
// per buffer of both and their ratio (the kernel's hardware counter, "n/a" where the machine has
// none; then `valgrind --tool=callgrind` gives the count), the engine's time per voice at 4096
// voices against 64 (goal: 1.2 or below) beside the reference's own (the sizes run at different
// times: on a shared machine both move with the load), and the heap allocations the engine made over the
// timed frames (goal: 0; temporary-allocator blocks made before the timed frames are reused).
//
// bench_mixing --monitor: the general rows' frames (N = 64, 256, 1024 unless --voices says
// otherwise) with the monitor accepting the bus side's profiler items every frame (pipeline,
// meter watches of the voices' bus and the device, sends, audio objects), against the same frames
// with nothing watched, in paired rounds on the thread's CPU time (goal: 1.25 or below). Both
// sides run the monitor's per-frame tick; the monitor's thread hands the items to the sink.
//
// bench_mixing --workers 1,2,4,8: the same frames (every row, N = 4096 unless --voices says
// otherwise) with that many workers lent to the job manager by a worker pool, rounds of the
// counts alternated, on the wall clock (the calling thread only waits); printed: each count's
// speed against one lent worker (goal: 3 or above at 4 workers). --rounds R sets the rounds,
// --voices a,b,.. the sizes, --rows a,b,.. the rows (by name) in either mode.
#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <benchmark/benchmark.h>
#include <opusfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchOpenAL.h"
#include "bench/support/BenchRatios.h"
#include "bench/support/BenchVorbisFile.h"
#include "bench/support/BenchWorkerLender.h"
#include "bench/support/CountingMemHooks.h"
#include "bus/VxBus.h"
#include "bus/VxEffectsMgr.h"
#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxLEngineCmds.h"
#include "lower/VxPipelineBufferBase.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorSink.h"
#include "monitor/VxPerf.h"
#include "output/VxOutputMgr.h"
#include "panning/VxPositioningData.h"
#include "playback/VxPBI.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "fuzz/MemoryFileHook.h"
#include "stream/VxStreamMgr.h"
#include "tests/support/StreamTestSupport.h"
#include "voice/VxVPLPitchNode.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "vxbank/VxbAdpcmWriter.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbOpusWriter.h"
#include "vxbank/VxbVorbisWriter.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt32 kFrames = 1024;
constexpr double kToneHz = 441.0;  // a whole number of periods in one second at 48 and 44.1 kHz

// One road of real content, as the engine and the reference are told to take it.
struct Row {
  const char* name;
  const char* label;
  VxUInt32 uMediaRate;
  VxReal32 fCents;     // the voice's pitch
  VxReal32 fLPF;       // the voice's low-pass, 0..100 (0: off)
  bool bDeferredI16;   // the pitch node's deferred 16-bit output
  ALfloat fALGainHF;   // the reference's low-pass direct filter (1: none)
  bool bEarlyMix = true;      // voices mixed into their bus as soon as they have run
  VxUInt16 uAdpcmTag = 0;     // ADPCM media of this format tag (0: PCM); the reference plays IMA4
  bool bRandomPitch = false;  // each voice's pitch drawn in ±fCents (the same for the reference)
  bool bOpus = false;         // vxm Opus media (48 kHz); the reference plays opusfile's decode
  bool bHdr = false;          // the voices' bus is in HDR (threshold -12 dB, ratio 4, release 0.5 s)
  bool b3D = false;           // voices on k3DObjects emitters that move every buffer (see Placement)
  VxUInt16 uVorbisChannels = 0;  // Vorbis media of this many channels (44.1 kHz); the reference plays libvorbis's decode
  bool bStreamed = false;     // PCM media streamed from a file; the reference queues the same frames
};
const Row kRows[] = {
    {"unity", "unity pitch, 48 kHz 16-bit PCM (deferred 16-bit road on)", 48000, 0.0f, 0.0f, true, 1.0f, true},
    {"unity-f32", "the same, deferred 16-bit road off", 48000, 0.0f, 0.0f, false, 1.0f, true},
    {"44k1", "44.1 kHz media into 48 kHz", 44100, 0.0f, 0.0f, true, 1.0f, true},
    {"pitch+100", "pitch +100 cents", 48000, 100.0f, 0.0f, true, 1.0f, true},
    {"44k1-f32", "44k1, deferred 16-bit road off", 44100, 0.0f, 0.0f, false, 1.0f, true},
    {"pitch+100-f32", "pitch+100, deferred 16-bit road off", 48000, 100.0f, 0.0f, false, 1.0f, true},
    {"lpf40", "voice low-pass 40", 48000, 0.0f, 40.0f, true, 0.25f, true},
    {"unity-bus", "unity, early mix off", 48000, 0.0f, 0.0f, true, 1.0f, false},
    {"unity-f32-bus", "unity-f32, early mix off", 48000, 0.0f, 0.0f, false, 1.0f, false},
    {"44k1-bus", "44k1, early mix off", 44100, 0.0f, 0.0f, true, 1.0f, false},
    {"pitch+100-bus", "pitch+100, early mix off", 48000, 100.0f, 0.0f, true, 1.0f, false},
    {"adpcm-ima", "44.1 kHz IMA ADPCM, random pitch ±600 cents, low-pass 25", 44100, 600.0f, 25.0f, true, 0.5f,
     true, 2, true},
    {"adpcm-pt", "44.1 kHz second-order ADPCM, random pitch ±600 cents, low-pass 25", 44100, 600.0f, 25.0f, true,
     0.5f, true, 0x8311, true},
    {"opus", "vxm Opus (decoded at 48 kHz), random pitch ±600 cents, low-pass 25", 48000, 600.0f, 25.0f, true, 0.5f,
     true, 0, true, true},
    {"general", "44.1 kHz PCM, random pitch ±600 cents, low-pass 25", 44100, 600.0f, 25.0f, true, 0.5f, true, 0, true},
    {"general-hdr", "the same through an HDR bus", 44100, 600.0f, 25.0f, true, 0.5f, true, 0, true, false, true},
    {"general-3d", "44.1 kHz PCM, random pitch ±600 cents, 3D: 256 emitters moved every buffer, distance attenuation",
     44100, 600.0f, 0.0f, true, 1.0f, true, 0, true, false, false, true},
    {"vorbis", "44.1 kHz mono Vorbis q5, random pitch ±600 cents, low-pass 25", 44100, 600.0f, 25.0f, true, 0.5f,
     true, 0, true, false, false, false, 1},
    {"vorbis-stereo", "the same, stereo", 44100, 600.0f, 25.0f, true, 0.5f, true, 0, true, false, false, false, 2},
    {"stream", "48 kHz 16-bit PCM streamed from a file, unity pitch", 48000, 0.0f, 0.0f, true, 1.0f, true, 0, false,
     false, false, false, 0, true},
};

// Voice i's pitch in cents: the row's, or drawn in ±the row's for a random-pitch row.
VxReal32 CentsOf(const Row& in_row, VxUInt32 in_i) {
  if (!in_row.bRandomPitch) return in_row.fCents;
  const VxUInt32 h = (in_i + 1) * 2654435761u;
  return in_row.fCents * (2.0f * (VxReal32)(h >> 8) / 16777216.0f - 1.0f);
}

// One second of the tone at the media's rate: the loop crosses buffer edges.
std::vector<VxInt16> MakeLoop(VxUInt32 in_uRate) {
  std::vector<VxInt16> v(in_uRate);
  for (VxUInt32 i = 0; i < in_uRate; ++i) v[i] = (VxInt16)std::lrint(8000.0 * std::sin(2.0 * M_PI * kToneHz * i / in_uRate));
  return v;
}
const std::vector<VxInt16>& Loop(VxUInt32 in_uRate) {
  static std::map<VxUInt32, std::vector<VxInt16>> s_loops;
  auto it = s_loops.find(in_uRate);
  if (it == s_loops.end()) it = s_loops.emplace(in_uRate, MakeLoop(in_uRate)).first;
  return it->second;
}

VxUInt32 AdpcmLoopFrames(VxUInt32 in_uRate) { return in_uRate - in_uRate % vxbank::kAdpcmFramesPerBlock; }

// The loop as the engine's media file: mono 16-bit, looping over all its frames.
const vxbank::Bytes& LoopMedia(VxUInt32 in_uRate) {
  static std::map<VxUInt32, vxbank::Bytes> s_media;
  auto it = s_media.find(in_uRate);
  if (it != s_media.end()) return it->second;
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = in_uRate;
  m.data = vxbank::PcmSamples(std::vector<std::int16_t>(Loop(in_uRate).begin(), Loop(in_uRate).end()));
  m.hasLoop = true;
  m.loopStart = 0;
  m.loopEnd = in_uRate - 1;
  return s_media.emplace(in_uRate, vxbank::WritePcmVxm(m)).first->second;
}

// The loop as ADPCM media of a format tag: its whole blocks (the loop of the nearest whole
// number of 64-frame blocks), looping over all of them.
const vxbank::Bytes& AdpcmLoopMedia(VxUInt16 in_uTag, VxUInt32 in_uRate) {
  static std::map<VxUInt32, vxbank::Bytes> s_media;
  auto it = s_media.find(in_uTag);
  if (it != s_media.end()) return it->second;
  const std::vector<VxInt16>& loop = Loop(in_uRate);
  const std::vector<std::int16_t> pcm(loop.begin(), loop.begin() + AdpcmLoopFrames(in_uRate));
  return s_media.emplace(in_uTag, vxbank::WriteAdpcmVxm(in_uTag, 1, in_uRate, pcm)).first->second;
}

// The loop encoded with libopus (mono, 48 kHz, 960-frame packets), once for both sides.
const vxbank::OpusEncoded& OpusLoop() {
  static const vxbank::OpusEncoded s_enc = [] {
    const std::vector<VxInt16>& loop = Loop(kRate);
    std::vector<float> f(loop.size());
    for (size_t i = 0; i < loop.size(); ++i) f[i] = (float)loop[i] / 32768.0f;
    return vxbank::EncodeOpus(f, 1, 0x4);
  }();
  return s_enc;
}
// The engine's vxm Opus media of it, looping over all its frames.
const vxbank::Bytes& OpusLoopMedia() {
  static const vxbank::Bytes s_media = [] {
    vxbank::VxmOpus m;
    m.enc = OpusLoop();
    m.hasLoop = true;
    m.loopStart = 0;
    m.loopEnd = m.enc.totalFrames - 1;
    return vxbank::WriteOpusVxm(m);
  }();
  return s_media;
}

// Three seconds of a chord over a sweep (as bench_vorbis encodes, so that the encoder spends its
// bits as on music) at 44.1 kHz, encoded with libvorbisenc at quality 5, once for both sides.
const vxbank::VorbisEncoded& VorbisLoop(VxUInt16 in_uChannels) {
  static std::map<VxUInt16, vxbank::VorbisEncoded> s_enc;
  auto it = s_enc.find(in_uChannels);
  if (it != s_enc.end()) return it->second;
  constexpr std::uint32_t kVorbisRate = 44100, kVorbisFrames = 3 * kVorbisRate;
  std::vector<float> sig = vxbank::ChordSignal(kVorbisFrames, in_uChannels, kVorbisRate, 196.0, 0.4);
  const std::vector<float> sw = vxbank::SweepSignal(kVorbisFrames, in_uChannels, kVorbisRate, 60.0, kVorbisRate * 0.4, 0.2);
  for (size_t i = 0; i < sig.size(); ++i) sig[i] += sw[i];
  const std::uint32_t uMask = in_uChannels == 1 ? 0x4 : 0x3;
  return s_enc.emplace(in_uChannels, vxbank::EncodeVorbis(sig, in_uChannels, kVorbisRate, 0.5f, uMask)).first->second;
}
// The engine's Vorbis media of it, looping over all its frames.
const vxbank::Bytes& VorbisLoopMedia(VxUInt16 in_uChannels) {
  static std::map<VxUInt16, vxbank::Bytes> s_media;
  auto it = s_media.find(in_uChannels);
  if (it != s_media.end()) return it->second;
  vxbank::VorbisVxm m;
  m.enc = VorbisLoop(in_uChannels);
  m.hasLoop = true;
  m.loopStart = 0;
  m.loopEnd = m.enc.totalFrames - 1;
  return s_media.emplace(in_uChannels, vxbank::WriteVorbisVxm(m)).first->second;
}

// 3D rows: the voices are spread over this many emitters (voice i on emitter i % k3DObjects),
// heard by one listener at the origin facing -z. Emitter k circles it at its own radius and
// speed; both sides place it the same way before every buffer.
constexpr VxUInt32 k3DObjects = 256;
constexpr VxGameObjectID kFirst3DObject = 100;
constexpr float k3DMaxDistance = 60.0f;  // the engine's curve and OpenAL's clamped model reach their floor here
void Placement(VxUInt32 in_k, VxUInt32 in_uFrame, float out_xyz[3]) {
  const double a = 0.013 * (double)in_uFrame * (1.0 + 0.1 * (double)(in_k % 7)) + 0.7 * (double)in_k;
  const double r = 1.0 + 0.2 * (double)(in_k % 250);
  out_xyz[0] = (float)(r * std::cos(a));
  out_xyz[1] = 0.25f * (float)(in_k % 4);
  out_xyz[2] = (float)(r * std::sin(a));
}

// Where voice i starts in its loop: voices out of phase.
VxUInt32 SeekOf(VxUInt32 in_i, VxUInt32 in_uLoopFrames) { return (in_i * 977u) % in_uLoopFrames; }

// The engine with N voices of a row. With in_uMaxWorkers > 0, the job manager gets that many
// workers lent by in_pLender (SetWorkers picks how many of them a frame may use).
class Engine {
 public:
  Engine(const Row& in_row, VxUInt32 in_uVoices, vxbench::WorkerLender* in_pLender = nullptr, VxUInt32 in_uMaxWorkers = 0) {
    VxJobMgrSettings settings;
    VX::JobMgr::GetDefaultSettings(settings);
    if (in_pLender && in_uMaxWorkers) vxbench::LendWorkers(settings, *in_pLender, in_uMaxWorkers);
    settings.uInitialSlabCount = 16;
    VX::JobMgr::Init(settings);
    // Media in memory is read through the stream manager's memory streams.
    VxStreamMgrSettings streamSettings;
    VX::StreamMgr::ResetUsingIOThread();
    m_pStream = VX::StreamMgr::Create(streamSettings);
    if (m_pStream && in_row.bStreamed) StartStreamDevice(in_row, in_uVoices);
    m_pMonitor = VxMonitor::Instance();
    if (m_pMonitor) m_pMonitor->StartMonitoring(0);
    g_pRegistryMgr = &m_registry;
    m_registry.RegisterObject(1, nullptr);
    if (in_row.b3D) Setup3D();
    VxAudioLibSettings::SetAudioBufferSettings(kRate, kFrames);
    // As the engine's own Init: the plug-in registry first (in the software init), then the main
    // output, whose sink is one of its plug-ins.
    m_bOk = m_pStream && CVxLEngine::SoftwareInit() == VX_Success;
    VxAudioLibSettings::SetAudioBufferSettings(kRate, kFrames);
    m_bOk = m_bOk && CVxOutputMgr::InitMainDevice(VxOutputSettings()) == VX_Success;
    VxPipelineBufferBase::InitFreeListBuckets();
    CVxLEngine::SetVoiceFactory(nullptr);  // the engine's own PCM voice
    // Set while no voice runs; the engine's own switch, as an integration would set it.
    CVxVPLPitchNode::SetDeferI16Enabled(in_row.bDeferredI16);
    CVxLEngine::SetEarlyMixEnabled(in_row.bEarlyMix);
    m_pBus = CVxBus::Create(1);
    if (m_pBus && in_row.bHdr) {
      m_pBus->SetHdrBus(true);
      m_pBus->Props().SetVxProp(VxPropID_HdrThreshold, VxPropValue(-12.0f));
      m_pBus->Props().SetVxProp(VxPropID_HdrRatio, VxPropValue(4.0f));
      m_pBus->Props().SetVxProp(VxPropID_HdrReleaseTime, VxPropValue(0.5f));
      m_pBus->SetHdrCompressorDirty();
    }
    const vxbank::Bytes& media = in_row.bOpus             ? OpusLoopMedia()
                                 : in_row.uVorbisChannels ? VorbisLoopMedia(in_row.uVorbisChannels)
                                 : in_row.uAdpcmTag       ? AdpcmLoopMedia(in_row.uAdpcmTag, in_row.uMediaRate)
                                                          : LoopMedia(in_row.uMediaRate);
    const VxUInt32 uLoopFrames = in_row.bOpus             ? OpusLoop().totalFrames
                                 : in_row.uVorbisChannels ? VorbisLoop(in_row.uVorbisChannels).totalFrames
                                 : in_row.uAdpcmTag       ? AdpcmLoopFrames(in_row.uMediaRate)
                                                          : in_row.uMediaRate;
    for (VxUInt32 i = 0; i < in_uVoices; ++i) {
      m_pbis.emplace_back(new CVxPBI(nullptr, m_registry.GetObj(in_row.b3D ? kFirst3DObject + i % k3DObjects : 1), i + 1));
      CVxPBI& pbi = *m_pbis.back();
      if (in_row.b3D) {
        // Routed relative to its emitter's listener, placed by position, through the share set.
        pbi.SetListenerRelativeRouting(true);
        pbi.PosParams().settings.uBits = (VxUInt16)(Vx3DSpatialization_Position << 3);
        pbi.PosParams().settings.SetBit(VxPositioningSettings::kAttenuationEnabled, true);
        pbi.PosParams().attenuationID = kAttenuationID;
      }
      VxSrcTypeInfo info;
      info.sourceID = 1;
      // vxm Opus, Vorbis, ADPCM or PCM
      info.pluginID = in_row.bOpus             ? 0x00140001
                      : in_row.uVorbisChannels ? 0x00040001
                      : in_row.uAdpcmTag       ? 0x00020001
                                               : 0x00010001;
      if (in_row.bStreamed) {
        info.fileID = kStreamFileID;
        info.SetType(SrcTypeFile);
        pbi.SetSrcTypeInfo(info);
      } else {
        info.SetType(SrcTypeMemory);
        pbi.SetSrcTypeInfo(info);
        pbi.GetMediaRef().pData = const_cast<VxUInt8*>(media.data());
        pbi.GetMediaRef().uSize = (VxUInt32)media.size();
      }
      pbi.SetLooping(0);  // for ever
      pbi.SetSourceSeekFrames(SeekOf(i, uLoopFrames), false);
      VxSoundParams p = pbi.GetEffectiveParams();
      p.values[1] = CentsOf(in_row, i);
      p.values[2] = in_row.fLPF;
      if (in_row.bHdr) {
        // A voice node in an HDR hierarchy would give its context these two.
        pbi.SetHDR(true);
        p.SetHDRActiveRange(12.0f);
      }
      pbi.SetEffectiveParams(p);
      pbi.SetOutputBus(m_pBus);
      pbi._Play();
    }
    CVxLEngineCmds::IncrementSyncCount();
    if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
    CVxLEngineCmds::ProcessAllCommands();
    // A voice whose start lies in the next frame waits among the disconnected sources until then.
    for (int i = 0; i < 8; ++i) Frame();  // connections, matrices and frame memory settle
    m_bOk = m_bOk && m_bStreamOk && CVxLEngine::Sources().Length() == in_uVoices;
    // A 3D voice hears its listener through one ray: without it the row would time silence.
    for (VxUInt32 i = 0; in_row.b3D && m_bOk && i < in_uVoices; ++i) {
      VxUInt32 uRays = 0;
      m_pbis[i]->GetRays(uRays);
      m_bOk = uRays == 1;
    }
  }
  ~Engine() {
    CVxLEngine::Stop();
    m_pbis.clear();
    for (CVxRegisteredObj* pObj : m_held) pObj->Release();
    if (m_pAttenuation) {
      m_pAttenuation->Release();
      VxReadWriteLock::AutoWriteLock lock(m_index.GetAttenuations().Lock());
      m_index.GetAttenuations().RemoveUnsafe(kAttenuationID);
    }
    if (m_bIndex) {
      m_index.Term();
      g_pIndex = nullptr;
    }
    CVxLEngine::SetVoiceFactory(nullptr);
    CVxLEngine::SoftwareTerm();
    CVxOutputMgr::Term();
    if (m_pBus) m_pBus->Release();
    m_registry.Term();
    g_pRegistryMgr = nullptr;
    CVxEffectsMgr::Term();
    VxPipelineBufferBase::TermFreeListBuckets();
    VxMonitor::Destroy();
    if (m_device != VX_INVALID_DEVICE_ID) VX::StreamMgr::DestroyDevice(m_device);
    if (m_pStream) m_pStream->Destroy();
    if (m_device != VX_INVALID_DEVICE_ID) OfflineRendering::g_bOfflineRenderingEnabled = false;
    VX::JobMgr::Term();
    CVxVPLPitchNode::SetDeferI16Enabled(true);
    CVxLEngine::SetEarlyMixEnabled(true);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  bool Ok() const { return m_bOk; }
  void Frame() {
    if (m_b3D) Move3D();
    CVxLEngine::RenderFrameOnThisThread();
  }
  static void SetWorkers(VxUInt32 in_uWorkers) {
    for (VxUInt32 t = 0; t < VX_NUM_EXTERNAL_JOB_TYPES; ++t) VX::JobMgr::SetMaxActiveWorkers(t, in_uWorkers);
  }

 private:
  static constexpr VxUniqueID kAttenuationID = 77;
  static constexpr VxFileID kStreamFileID = 1;
  // The streamed rows' device: the loop's file served from memory, I/O memory for every voice's
  // buffering (the default 380 ms of 16 KB transfers: three a voice, four with a read ahead).
  void StartStreamDevice(const Row& in_row, VxUInt32 in_uVoices) {
    const vxbank::Bytes& media = LoopMedia(in_row.uMediaRate);
    m_hook.Set(std::to_string(kStreamFileID), media.data(), media.size());
    VxDeviceSettings d = vxtest::OrdinaryPriorityDeviceSettings();
    d.uIOMemorySize = std::max<VxUInt32>(d.uIOMemorySize, in_uVoices * 4 * d.uGranularity);
    if (VX::StreamMgr::CreateDevice(d, &m_hook, m_device) != VX_Success) m_device = VX_INVALID_DEVICE_ID;
    OfflineRendering::g_bOfflineRenderingEnabled = m_device != VX_INVALID_DEVICE_ID;
    m_bStreamOk = m_device != VX_INVALID_DEVICE_ID;
  }
  // The listener, the emitters toward it and a share set with a dry-volume curve falling 1/d
  // from 1 m to k3DMaxDistance (OpenAL's clamped inverse-distance model at reference distance 1).
  void Setup3D() {
    m_b3D = true;
    m_bIndex = m_index.Init();
    if (!m_bIndex) return;
    g_pIndex = &m_index;
    vxbank::AttenuationRecipe recipe;
    vxbank::AttenuationCurveRecipe dry;
    dry.scaling = 2;  // dB
    for (float d : {0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f, k3DMaxDistance})
      dry.points.push_back({d, d <= 1.0f ? 0.0f : -20.0f * std::log10(d), 4});
    recipe.curves.push_back(dry);
    recipe.slots[AttenuationCurveID_VolumeDry] = 0;
    bool bExists = false;
    m_pAttenuation = m_index.GetAttenuations().CreateInIndex<CVxAttenuation>(kAttenuationID, bExists);
    const vxbank::Bytes rec = vxbank::AttenuationRecord(recipe);
    if (m_pAttenuation && m_pAttenuation->SetInitialValues(rec.data(), (VxUInt32)rec.size()) != VX_Success) m_bOk = false;
    VxListenerSet listeners;
    listeners.Set(1);
    for (VxUInt32 k = 0; k < k3DObjects; ++k) {
      m_registry.RegisterObject(kFirst3DObject + k, nullptr);
      m_registry.UpdateListeners(kFirst3DObject + k, listeners, VxListenerOp_Set);
      // The reference a game voice's context holds on its object (the bench's bare contexts
      // borrow theirs): the emitter is then among those the frame's start places.
      if (CVxRegisteredObj* pObj = m_registry.GetObj(kFirst3DObject + k)) {
        pObj->AddRef();
        m_held.push_back(pObj);
      }
    }
    listeners.Term();
    VxChannelEmitter at;
    at.position.Set(VxVector64{0.0, 0.0, 0.0}, VxVector{0.0f, 0.0f, -1.0f}, VxVector{0.0f, 1.0f, 0.0f});
    at.uInputChannels = 0xFFFFFFFFu;
    m_registry.SetPosition(1, &at, 1, 1, VxSetPositionFlags_Default);
    Move3D();
  }
  // What the game and the audio manager do before a buffer: every emitter placed, the
  // listeners' moves told, the emitters' rays made again.
  void Move3D() {
    ++m_u3DFrame;
    for (VxUInt32 k = 0; k < k3DObjects; ++k) {
      float xyz[3];
      Placement(k, m_u3DFrame, xyz);
      VxChannelEmitter at;
      at.position.Set(VxVector64{xyz[0], xyz[1], xyz[2]}, VxVector{0.0f, 0.0f, 1.0f}, VxVector{0.0f, 1.0f, 0.0f});
      at.uInputChannels = 0xFFFFFFFFu;
      m_registry.SetPosition(kFirst3DObject + k, &at, 1, 1, VxSetPositionFlags_Emitter);
    }
    CVxListener::OnBeginFrame();
    m_registry.UpdateGameObjectPositions();
  }

  VX::IVxStreamMgr* m_pStream = nullptr;
  vxfuzz::MemoryFileHook m_hook;
  VxDeviceID m_device = VX_INVALID_DEVICE_ID;
  bool m_bStreamOk = true;
  VxMonitor* m_pMonitor = nullptr;
  CVxRegistryMgr m_registry;
  CVxAudioLibIndex m_index;
  bool m_bIndex = false;
  CVxAttenuation* m_pAttenuation = nullptr;
  bool m_b3D = false;
  VxUInt32 m_u3DFrame = 0;
  std::vector<CVxRegisteredObj*> m_held;
  CVxBus* m_pBus = nullptr;
  std::vector<std::unique_ptr<CVxPBI>> m_pbis;
  bool m_bOk = false;
};

// Each source's played buffers, unqueued and handed to in_queue (voice, source, buffer), which
// fills and queues each again.
template <class QueueFn>
void RefillPlayed(const std::vector<ALuint>& in_sources, QueueFn&& in_queue) {
  for (VxUInt32 i = 0; i < in_sources.size(); ++i) {
    ALint iDone = 0;
    alGetSourcei(in_sources[i], AL_BUFFERS_PROCESSED, &iDone);
    for (; iDone > 0; --iDone) {
      ALuint b = 0;
      alSourceUnqueueBuffers(in_sources[i], 1, &b);
      in_queue(i, in_sources[i], b);
    }
  }
}

// The reference with N sources of a row: OpenAL Soft's loopback device rendering float stereo.
class Reference {
 public:
  Reference(const Row& in_row, VxUInt32 in_uVoices) : m_al((ALCint)kRate, (ALCint)in_uVoices), m_out(kFrames * 2) {
    if (!m_al.Ok()) return;
    const std::vector<VxInt16>& loop = Loop(in_row.uMediaRate);
    alGenBuffers(1, &m_buffer);
    VxUInt32 uLoopFrames = in_row.uMediaRate;
    if (in_row.bOpus) {
      m_opus.reset(new OpusQueues(in_uVoices));
      m_iResampler = vxbench::OpenALLoopback::LinearResampler();
    } else if (in_row.bStreamed) {
      m_pcm.reset(new PcmQueues(in_uVoices, loop, in_row.uMediaRate));
    } else if (in_row.uVorbisChannels) {
      m_vorbis.reset(new VorbisQueues(in_uVoices, VorbisLoop(in_row.uVorbisChannels)));
      m_iResampler = vxbench::OpenALLoopback::LinearResampler();
    } else if (in_row.uAdpcmTag) {
      // The writer's standard IMA4 copy of the same loop (65-frame blocks).
      uLoopFrames = AdpcmLoopFrames(in_row.uMediaRate) / 65 * 65;
      const vxbank::Bytes ima4 = vxbank::EncodeStandardIma4(std::vector<std::int16_t>(loop.begin(), loop.begin() + uLoopFrames));
      alBufferData(m_buffer, AL_FORMAT_MONO_IMA4, ima4.data(), (ALsizei)ima4.size(), (ALsizei)in_row.uMediaRate);
      m_iResampler = vxbench::OpenALLoopback::LinearResampler();
    } else {
      alBufferData(m_buffer, AL_FORMAT_MONO16, loop.data(), (ALsizei)(loop.size() * sizeof(VxInt16)),
                   (ALsizei)in_row.uMediaRate);
    }
    if (in_row.fALGainHF < 1.0f) {
      alGenFilters(1, &m_filter);
      alFilteri(m_filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
      alFilterf(m_filter, AL_LOWPASS_GAIN, 1.0f);
      alFilterf(m_filter, AL_LOWPASS_GAINHF, in_row.fALGainHF);
    }
    m_sources.resize(in_uVoices);
    alGenSources((ALsizei)in_uVoices, m_sources.data());
    for (VxUInt32 i = 0; i < in_uVoices; ++i) {
      const ALuint s = m_sources[i];
      if (m_opus) {
        m_opus->Start(i, s, SeekOf(i, OpusLoop().totalFrames));
      } else if (m_vorbis) {
        m_vorbis->Start(i, s, SeekOf(i, VorbisLoop(in_row.uVorbisChannels).totalFrames));
      } else if (m_pcm) {
        m_pcm->Start(i, s, SeekOf(i, uLoopFrames));
      } else {
        alSourcei(s, AL_BUFFER, (ALint)m_buffer);
        alSourcei(s, AL_LOOPING, AL_TRUE);
      }
      if (in_row.b3D) {
        alSourcef(s, AL_MAX_DISTANCE, k3DMaxDistance);
      } else {
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0.0f, 0.0f, -1.0f);  // constant, straight ahead
      }
      alSourcef(s, AL_PITCH, std::pow(2.0f, CentsOf(in_row, i) / 1200.0f));
      if (m_filter) alSourcei(s, AL_DIRECT_FILTER, (ALint)m_filter);
      if (m_iResampler >= 0) alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, m_iResampler);
      if (!m_opus && !m_vorbis && !m_pcm) alSourcei(s, AL_SAMPLE_OFFSET, (ALint)SeekOf(i, uLoopFrames));
    }
    m_b3D = in_row.b3D;
    if (m_b3D) alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alSourcePlayv((ALsizei)in_uVoices, m_sources.data());
    m_bOk = alGetError() == AL_NO_ERROR;
    for (int i = 0; i < 8; ++i) Frame();
  }
  ~Reference() {
    if (!m_sources.empty()) alDeleteSources((ALsizei)m_sources.size(), m_sources.data());
    m_opus.reset();
    m_vorbis.reset();
    m_pcm.reset();
    if (m_filter) alDeleteFilters(1, &m_filter);
    if (m_buffer) alDeleteBuffers(1, &m_buffer);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  bool Ok() const { return m_bOk; }
  void Frame() {
    if (m_opus) m_opus->Refill(m_sources);
    if (m_vorbis) m_vorbis->Refill(m_sources);
    if (m_pcm) m_pcm->Refill(m_sources);
    // The reference has no emitters: each source is placed where its engine voice's emitter is.
    if (m_b3D) {
      ++m_u3DFrame;
      for (VxUInt32 i = 0; i < m_sources.size(); ++i) {
        float xyz[3];
        Placement(i % k3DObjects, m_u3DFrame, xyz);
        alSource3f(m_sources[i], AL_POSITION, xyz[0], xyz[1], xyz[2]);
      }
    }
    m_al.Render(m_out.data(), (ALCsizei)kFrames);
    benchmark::DoNotOptimize(m_out.data());
  }

 private:
  // Opus sources: each its own opusfile reader over the loop's Ogg Opus stream, decoding one
  // packet into each queued buffer; a played buffer is refilled with the next packet and queued
  // again, and the reader goes back to frame 0 at the end of the stream.
  class OpusQueues {
   public:
    static constexpr int kQueued = 4;  // 3840 frames: more than a buffer at +600 cents reads
    explicit OpusQueues(VxUInt32 in_uVoices)
        : m_ogg(vxbank::WriteOggOpusStream(OpusLoop())), m_readers(in_uVoices, nullptr), m_pcm(5760) {
      m_buffers.resize((size_t)in_uVoices * kQueued);
      alGenBuffers((ALsizei)m_buffers.size(), m_buffers.data());
    }
    ~OpusQueues() {
      for (OggOpusFile* f : m_readers)
        if (f) op_free(f);
      alDeleteBuffers((ALsizei)m_buffers.size(), m_buffers.data());
    }
    OpusQueues(const OpusQueues&) = delete;
    OpusQueues& operator=(const OpusQueues&) = delete;
    void Start(VxUInt32 in_i, ALuint in_source, VxUInt32 in_uFrame) {
      int err = 0;
      m_readers[in_i] = op_open_memory(m_ogg.data(), m_ogg.size(), &err);
      if (m_readers[in_i]) op_pcm_seek(m_readers[in_i], (ogg_int64_t)in_uFrame);
      for (int k = 0; k < kQueued; ++k) Queue(in_i, in_source, m_buffers[(size_t)in_i * kQueued + k]);
    }
    void Refill(const std::vector<ALuint>& in_sources) {
      RefillPlayed(in_sources, [this](VxUInt32 i, ALuint s, ALuint b) { Queue(i, s, b); });
    }

   private:
    void Queue(VxUInt32 in_i, ALuint in_source, ALuint in_buffer) {
      OggOpusFile* f = m_readers[in_i];
      int n = f ? op_read_float(f, m_pcm.data(), (int)m_pcm.size(), nullptr) : 0;
      if (n <= 0 && f && op_pcm_seek(f, 0) == 0) n = op_read_float(f, m_pcm.data(), (int)m_pcm.size(), nullptr);
      if (n <= 0) return;
      alBufferData(in_buffer, AL_FORMAT_MONO_FLOAT32, m_pcm.data(), (ALsizei)(n * sizeof(float)), (ALsizei)kRate);
      alSourceQueueBuffers(in_source, 1, &in_buffer);
    }
    const vxbank::Bytes m_ogg;
    std::vector<OggOpusFile*> m_readers;
    std::vector<ALuint> m_buffers;
    std::vector<float> m_pcm;
  };

  // Vorbis sources: each its own libvorbis file reader over the loop's Ogg Vorbis stream in memory,
  // decoding kChunk frames (several packets' worth, across the loop's end) into each queued buffer;
  // a played buffer is refilled with the next frames and queued again, and the reader goes back
  // to frame 0 at the end of the stream.
  class VorbisQueues {
   public:
    static constexpr int kQueued = 4;
    static constexpr int kChunk = 1024;  // 4096 frames queued: more than a buffer at +600 cents reads
    VorbisQueues(VxUInt32 in_uVoices, const vxbank::VorbisEncoded& in_enc)
        : m_ogg(vxbank::WriteOggVorbisStream(in_enc)), m_readers(in_uVoices), m_uChannels(in_enc.channels),
          m_uRate(in_enc.rate), m_pcm((size_t)kChunk * in_enc.channels) {
      m_buffers.resize((size_t)in_uVoices * kQueued);
      alGenBuffers((ALsizei)m_buffers.size(), m_buffers.data());
    }
    ~VorbisQueues() {
      for (Reader& r : m_readers)
        if (r.bOpen) ov_clear(&r.vf);
      alDeleteBuffers((ALsizei)m_buffers.size(), m_buffers.data());
    }
    VorbisQueues(const VorbisQueues&) = delete;
    VorbisQueues& operator=(const VorbisQueues&) = delete;
    void Start(VxUInt32 in_i, ALuint in_source, VxUInt32 in_uFrame) {
      Reader& r = m_readers[in_i];
      r.file = {&m_ogg, 0};
      r.bOpen = ov_open_callbacks(&r.file, &r.vf, nullptr, 0, vxbench::MemoryFileSeekableCallbacks()) == 0;
      if (r.bOpen) ov_pcm_seek(&r.vf, (ogg_int64_t)in_uFrame);
      for (int k = 0; k < kQueued; ++k) Queue(in_i, in_source, m_buffers[(size_t)in_i * kQueued + k]);
    }
    void Refill(const std::vector<ALuint>& in_sources) {
      RefillPlayed(in_sources, [this](VxUInt32 i, ALuint s, ALuint b) { Queue(i, s, b); });
    }

   private:
    struct Reader {
      vxbench::MemoryFile file{nullptr, 0};
      OggVorbis_File vf;
      bool bOpen = false;
    };
    // kChunk frames of the reader, interleaved as the buffer's format takes them.
    void Queue(VxUInt32 in_i, ALuint in_source, ALuint in_buffer) {
      Reader& r = m_readers[in_i];
      int n = 0;
      bool bRewound = false;
      while (r.bOpen && n < kChunk) {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&r.vf, &pcm, kChunk - n, &section);
        if (got <= 0) {
          if (bRewound || ov_pcm_seek(&r.vf, 0) != 0) break;  // a stream that yields nothing from its start
          bRewound = true;
          continue;
        }
        bRewound = false;
        for (long f = 0; f < got; ++f)
          for (VxUInt32 c = 0; c < m_uChannels; ++c) m_pcm[(size_t)(n + f) * m_uChannels + c] = pcm[c][f];
        n += (int)got;
      }
      if (n <= 0) return;
      alBufferData(in_buffer, m_uChannels == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32, m_pcm.data(),
                   (ALsizei)((size_t)n * m_uChannels * sizeof(float)), (ALsizei)m_uRate);
      alSourceQueueBuffers(in_source, 1, &in_buffer);
    }
    const vxbank::Bytes m_ogg;
    std::vector<Reader> m_readers;
    std::vector<ALuint> m_buffers;
    const VxUInt32 m_uChannels;
    const VxUInt32 m_uRate;
    std::vector<float> m_pcm;
  };

  // Streamed PCM sources: each source's queue holds kQueued buffers of kChunk frames of the loop,
  // a played buffer refilled with the frames after the last queued (across the loop's end) and
  // queued again, as a game streams PCM into OpenAL.
  class PcmQueues {
   public:
    static constexpr int kQueued = 4;
    static constexpr VxUInt32 kChunk = 1024;
    PcmQueues(VxUInt32 in_uVoices, const std::vector<VxInt16>& in_loop, VxUInt32 in_uRate)
        : m_loop(in_loop), m_uRate(in_uRate), m_next(in_uVoices, 0), m_chunk(kChunk) {
      m_buffers.resize((size_t)in_uVoices * kQueued);
      alGenBuffers((ALsizei)m_buffers.size(), m_buffers.data());
    }
    ~PcmQueues() { alDeleteBuffers((ALsizei)m_buffers.size(), m_buffers.data()); }
    PcmQueues(const PcmQueues&) = delete;
    PcmQueues& operator=(const PcmQueues&) = delete;
    void Start(VxUInt32 in_i, ALuint in_source, VxUInt32 in_uFrame) {
      m_next[in_i] = in_uFrame;
      for (int k = 0; k < kQueued; ++k) Queue(in_i, in_source, m_buffers[(size_t)in_i * kQueued + k]);
    }
    void Refill(const std::vector<ALuint>& in_sources) {
      RefillPlayed(in_sources, [this](VxUInt32 i, ALuint s, ALuint b) { Queue(i, s, b); });
    }

   private:
    void Queue(VxUInt32 in_i, ALuint in_source, ALuint in_buffer) {
      const VxUInt32 uLoop = (VxUInt32)m_loop.size();
      VxUInt32 at = m_next[in_i];
      for (VxUInt32 n = 0; n < kChunk;) {
        const VxUInt32 take = std::min(kChunk - n, uLoop - at);
        std::memcpy(&m_chunk[n], &m_loop[at], take * sizeof(VxInt16));
        n += take;
        at = (at + take) % uLoop;
      }
      m_next[in_i] = at;
      alBufferData(in_buffer, AL_FORMAT_MONO16, m_chunk.data(), (ALsizei)(kChunk * sizeof(VxInt16)), (ALsizei)m_uRate);
      alSourceQueueBuffers(in_source, 1, &in_buffer);
    }
    const std::vector<VxInt16>& m_loop;
    const VxUInt32 m_uRate;
    std::vector<VxUInt32> m_next;
    std::vector<ALuint> m_buffers;
    std::vector<VxInt16> m_chunk;
  };

  vxbench::OpenALLoopback m_al;
  std::unique_ptr<OpusQueues> m_opus;
  std::unique_ptr<VorbisQueues> m_vorbis;
  std::unique_ptr<PcmQueues> m_pcm;
  ALuint m_buffer = 0;
  ALuint m_filter = 0;
  ALint m_iResampler = -1;  // the linear resampler's index, when the implementation names it
  bool m_b3D = false;
  VxUInt32 m_u3DFrame = 0;
  std::vector<ALuint> m_sources;
  std::vector<float> m_out;
  bool m_bOk = false;
};

// ---- Options ----

struct Options {
  std::vector<VxUInt32> voices = {64, 256, 1024, 4096};
  std::vector<VxUInt32> workers;  // empty: the paired engine / reference measure
  std::vector<std::string> rows;  // empty: every row
  unsigned rounds = 15;
  bool monitor = false;  // the profiler items' cost instead of the reference
};
Options g_options;

std::vector<std::string> ParseNames(const std::string& in_s) {
  std::vector<std::string> v;
  size_t at = 0;
  while (at <= in_s.size()) {
    const size_t end = std::min(in_s.find(',', at), in_s.size());
    if (end > at) v.push_back(in_s.substr(at, end - at));
    at = end + 1;
  }
  return v;
}
// Takes this program's own options out of argv (the rest goes to Google Benchmark).
void ParseOptions(int& io_argc, char** io_argv) {
  int out = 1;
  for (int i = 1; i < io_argc; ++i) {
    const std::string a = io_argv[i];
    const bool bHasValue = i + 1 < io_argc;
    if (a == "--workers" && bHasValue) {
      g_options.workers = vxbench::ParseList(io_argv[++i]);
      if (std::find(g_options.workers.begin(), g_options.workers.end(), 1u) == g_options.workers.end())
        g_options.workers.insert(g_options.workers.begin(), 1u);  // the one-thread baseline
      if (g_options.voices.size() == 4) g_options.voices = {4096};
    } else if (a == "--voices" && bHasValue) {
      g_options.voices = vxbench::ParseList(io_argv[++i]);
    } else if (a == "--rows" && bHasValue) {
      g_options.rows = ParseNames(io_argv[++i]);
    } else if (a == "--monitor") {
      g_options.monitor = true;
      if (g_options.voices.size() == 4) g_options.voices = {64, 256, 1024};
      if (g_options.rows.empty()) g_options.rows = {"general", "general-hdr"};
    } else if (a == "--rounds" && bHasValue) {
      g_options.rounds = (unsigned)std::max(1, std::atoi(io_argv[++i]));
    } else {
      io_argv[out++] = io_argv[i];
    }
  }
  io_argc = out;
}
bool RowSelected(const Row& in_row) {
  return g_options.rows.empty() ||
         std::find(g_options.rows.begin(), g_options.rows.end(), std::string(in_row.name)) != g_options.rows.end();
}

// Frames per round: about 8192 voice-buffers, at least 2 frames.
unsigned FramesPerRound(VxUInt32 in_uVoices) { return std::max(2u, 8192u / in_uVoices); }

// ---- The paired measure ----

struct PairedFigures {
  vxbench::PairedResult res;
  unsigned uFramesPerRound = 0;
  VxUInt64 uAllocs = 0;
  bool bOk = false;
};
std::map<std::pair<std::string, VxUInt32>, PairedFigures> g_paired;
const vxbench::InstructionCounter* g_pCounter = nullptr;

void BM_Mixing(benchmark::State& state, const Row* in_pRow, VxUInt32 in_uVoices) {
  PairedFigures& fig = g_paired[{in_pRow->name, in_uVoices}];
  std::unique_ptr<Engine> pEngine(new Engine(*in_pRow, in_uVoices));
  Reference ref(*in_pRow, in_uVoices);
  if (!pEngine->Ok() || !ref.Ok()) {
    state.SkipWithError(pEngine->Ok() ? "OpenAL setup failed" : "engine did not start");
    return;
  }
  const unsigned uFrames = FramesPerRound(in_uVoices);
  VxUInt64 uAllocs = 0;
  for (auto _ : state) {
    fig.res = vxbench::RunPairedRounds(
        g_options.rounds, &vxbench::ThreadCpuNs, g_pCounter,
        [&] {
          const VxUInt64 uBefore = vxbench::g_uAllocs.load();
          for (unsigned f = 0; f < uFrames; ++f) pEngine->Frame();
          uAllocs += vxbench::g_uAllocs.load() - uBefore;
        },
        [&] {
          for (unsigned f = 0; f < uFrames; ++f) ref.Frame();
        });
    state.SetIterationTime(fig.res.aNs * 1e-9 / uFrames);
  }
  fig.uFramesPerRound = uFrames;
  fig.uAllocs = uAllocs;
  fig.bOk = true;
  state.counters["ratio"] = fig.res.timeRatio;
  state.counters["allocs"] = (double)uAllocs;
}

void PrintPaired() {
  const bool bInstr = g_pCounter && g_pCounter->Available();
  std::printf("\nMixing, one 1024-frame 48 kHz stereo float buffer; engine / OpenAL Soft, median of %u paired rounds "
              "on thread CPU time\n",
              g_options.rounds);
  std::printf("%-13s %6s %10s %10s %7s %11s %11s %7s %7s\n", "row", "voices", "us/voice", "AL us/v", "ratio", "instr/v/buf",
              "AL instr", "iratio", "allocs");
  for (const Row& row : kRows) {
    if (!RowSelected(row)) continue;
    for (VxUInt32 n : g_options.voices) {
      auto it = g_paired.find({row.name, n});
      if (it == g_paired.end() || !it->second.bOk) {
        std::printf("%-13s %6u  (did not run)\n", row.name, n);
        continue;
      }
      const PairedFigures& f = it->second;
      const double perVoice = 1.0 / ((double)f.uFramesPerRound * n);
      char instr[3][32];
      if (bInstr) {
        std::snprintf(instr[0], sizeof(instr[0]), "%.0f", f.res.aInstructions * perVoice);
        std::snprintf(instr[1], sizeof(instr[1]), "%.0f", f.res.bInstructions * perVoice);
        std::snprintf(instr[2], sizeof(instr[2]), "%.3f", f.res.instructionRatio);
      } else {
        for (auto& s : instr) std::snprintf(s, sizeof(s), "n/a");
      }
      std::printf("%-13s %6u %10.4f %10.4f %7.3f %11s %11s %7s %7llu\n", row.name, n, f.res.aNs * perVoice * 1e-3,
                  f.res.bNs * perVoice * 1e-3, f.res.timeRatio, instr[0], instr[1], instr[2], (unsigned long long)f.uAllocs);
    }
  }
  const VxUInt32 uLo = g_options.voices.front(), uHi = g_options.voices.back();
  if (uLo != uHi) {
    // The two sizes run at different times: on a shared machine the reference's own growth,
    // measured beside each, shows how much of the engine's is the machine's.
    std::printf("\nTime per voice at %u voices against %u, engine (goal: 1.2 or below) / OpenAL Soft:", uHi, uLo);
    for (const Row& row : kRows) {
      if (!RowSelected(row)) continue;
      const auto lo = g_paired.find({row.name, uLo}), hi = g_paired.find({row.name, uHi});
      if (lo == g_paired.end() || hi == g_paired.end() || !lo->second.bOk || !hi->second.bOk) continue;
      const double hiFrames = (double)hi->second.uFramesPerRound * uHi, loFrames = (double)lo->second.uFramesPerRound * uLo;
      const double a = hi->second.res.aNs / hiFrames, b = lo->second.res.aNs / loFrames;
      const double c = hi->second.res.bNs / hiFrames, d = lo->second.res.bNs / loFrames;
      std::printf("  %s %.3f / %.3f", row.name, b > 0 ? a / b : 0.0, d > 0 ? c / d : 0.0);
    }
    std::printf("\n");
  }
  // What HDR costs: the engine's time per voice through the HDR bus against the same voices
  // through a plain one (goal 1.1 or below).
  bool bHdrTitle = false;
  for (VxUInt32 n : g_options.voices) {
    const auto off = g_paired.find({"general", n}), on = g_paired.find({"general-hdr", n});
    if (off == g_paired.end() || on == g_paired.end() || !off->second.bOk || !on->second.bOk) continue;
    if (!bHdrTitle) std::printf("\nEngine time with HDR on / off (goal: 1.1 or below):");
    bHdrTitle = true;
    const double a = on->second.res.aNs / on->second.uFramesPerRound, b = off->second.res.aNs / off->second.uFramesPerRound;
    std::printf("  %u voices %.3f", n, b > 0 ? a / b : 0.0);
  }
  if (bHdrTitle) std::printf("\n");
  if (!bInstr) std::printf("(instructions: n/a, no hardware counter on this machine; use valgrind --tool=callgrind)\n");
}

// ---- The profiler's items ----

// Takes every item and keeps nothing, as a connection that sends them on would.
class DiscardingSink : public VX::IALMonitorSink {
 public:
  void MonitorNotification(const VxMonitorData::MonitorDataItem&, VxUInt32 in_uSize, bool) override {
    m_uBytes.fetch_add(in_uSize, std::memory_order_relaxed);
  }
  void FlushAccumulated() override {}
  std::atomic<VxUInt64> m_uBytes{0};  // the monitor's thread writes, the bench reads
};

struct MonitorFigures {
  vxbench::PairedResult res;
  unsigned uFramesPerRound = 0;
  VxUInt64 uBytesPerFrame = 0;
  bool bOk = false;
};
std::map<std::pair<std::string, VxUInt32>, MonitorFigures> g_monitor;

void BM_MixingMonitor(benchmark::State& state, const Row* in_pRow, VxUInt32 in_uVoices) {
  MonitorFigures& fig = g_monitor[{in_pRow->name, in_uVoices}];
  std::unique_ptr<Engine> pEngine(new Engine(*in_pRow, in_uVoices));
  VxMonitor* pMonitor = VxMonitor::Get();
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  if (!pEngine->Ok() || !pMonitor || !pDevice) {
    state.SkipWithError("engine did not start");
    return;
  }
  using VxMonitorData::TypeBit;
  const VxUInt64 uItems = TypeBit(VxMonitorData::MonitorDataPipeline) | TypeBit(VxMonitorData::MonitorDataMeter) |
                          TypeBit(VxMonitorData::MonitorDataSends) | TypeBit(VxMonitorData::MonitorDataAudioObjects);
  const VxUInt32 uShareSet = (VxUInt32)(pDevice->GetOutputID() & 0xFFFFFFFFu);
  const VxMonitorData::MeterWatch watches[] = {{1, 0, 0x01 | 0x02 | 0x04 | 0x08 | 0x10}, {uShareSet, 1, 0x01 | 0x04}};
  DiscardingSink sink;
  const unsigned uFrames = FramesPerRound(in_uVoices);
  // The frames alone are timed: the monitor's thread hands the items on meanwhile, as it would
  // in a game; switching the watches and emptying the queue happen between the timed stretches.
  auto frames = [&] {
    const double t0 = vxbench::ThreadCpuNs();
    for (unsigned f = 0; f < uFrames; ++f) {
      pEngine->Frame();
      VxPerf::TickAudio();
    }
    return vxbench::ThreadCpuNs() - t0;
  };
  auto watch = [&](bool in_b) {
    pMonitor->DispatchAll();
    if (in_b) {
      pMonitor->SetMeterWatches(watches, 2);
      pMonitor->Register(&sink, uItems);
    } else {
      pMonitor->Unregister(&sink);
      pMonitor->SetMeterWatches(nullptr, 0);
    }
    pEngine->Frame();  // the bus meters follow the watches from the next frame on
    VxPerf::TickAudio();
    pMonitor->DispatchAll();
  };
  for (auto _ : state) {
    std::vector<double> on, off, ratios;
    VxUInt64 uBytes = 0;
    for (unsigned r = 0; r < g_options.rounds; ++r) {
      watch(true);
      const VxUInt64 u0 = sink.m_uBytes.load();
      on.push_back(frames());
      pMonitor->DispatchAll();
      uBytes = (sink.m_uBytes.load() - u0) / uFrames;
      watch(false);
      off.push_back(frames());
      if (off.back() > 0) ratios.push_back(on.back() / off.back());
    }
    fig.res.aNs = vxbench::Median(on);
    fig.res.bNs = vxbench::Median(off);
    fig.res.timeRatio = vxbench::Median(ratios);
    state.SetIterationTime(fig.res.aNs * 1e-9 / uFrames);
    fig.uBytesPerFrame = uBytes;
  }
  pMonitor->Unregister(&sink);
  pMonitor->SetMeterWatches(nullptr, 0);
  fig.uFramesPerRound = uFrames;
  fig.bOk = sink.m_uBytes > 0;
  state.counters["ratio"] = fig.res.timeRatio;
}

void PrintMonitor() {
  std::printf("\nMixing with the profiler's bus items watched / not watched, one 1024-frame buffer, median of %u "
              "paired rounds on thread CPU time (goal: 1.25 or below)\n",
              g_options.rounds);
  std::printf("%-13s %6s %12s %12s %7s %12s\n", "row", "voices", "us/frame on", "us/frame off", "ratio", "bytes/frame");
  for (const Row& row : kRows) {
    if (!RowSelected(row)) continue;
    for (VxUInt32 n : g_options.voices) {
      auto it = g_monitor.find({row.name, n});
      if (it == g_monitor.end() || !it->second.bOk) {
        std::printf("%-13s %6u  (did not run)\n", row.name, n);
        continue;
      }
      const MonitorFigures& f = it->second;
      std::printf("%-13s %6u %12.1f %12.1f %7.3f %12llu\n", row.name, n, f.res.aNs / f.uFramesPerRound * 1e-3,
                  f.res.bNs / f.uFramesPerRound * 1e-3, f.res.timeRatio, (unsigned long long)f.uBytesPerFrame);
    }
  }
}

// ---- Lent workers ----

struct WorkerFigures {
  std::map<VxUInt32, double> speedup;  // workers -> median of per-round t(1) / t(workers)
  std::map<VxUInt32, double> frameUs;  // workers -> median wall time of a frame
  bool bOk = false;
};
std::map<std::pair<std::string, VxUInt32>, WorkerFigures> g_workers;

void BM_MixingWorkers(benchmark::State& state, const Row* in_pRow, VxUInt32 in_uVoices) {
  WorkerFigures& fig = g_workers[{in_pRow->name, in_uVoices}];
  const std::vector<VxUInt32>& counts = g_options.workers;
  const VxUInt32 uMax = *std::max_element(counts.begin(), counts.end());
  vxbench::WorkerLender lender(uMax);
  {
    Engine engine(*in_pRow, in_uVoices, &lender, uMax);
    if (!engine.Ok()) {
      state.SkipWithError("engine did not start");
      return;
    }
    const unsigned uFrames = FramesPerRound(in_uVoices);
    for (auto _ : state) {
      std::map<VxUInt32, std::vector<double>> times;
      std::vector<double> ratios[64];
      for (unsigned r = 0; r < g_options.rounds; ++r) {
        std::map<VxUInt32, double> round;
        for (VxUInt32 w : counts) {
          Engine::SetWorkers(w);
          engine.Frame();  // the graph is built for the new count
          const double t0 = vxbench::WallNs();
          for (unsigned f = 0; f < uFrames; ++f) engine.Frame();
          round[w] = (vxbench::WallNs() - t0) / uFrames;
          times[w].push_back(round[w]);
        }
        for (size_t k = 0; k < counts.size() && k < 64; ++k) ratios[k].push_back(round[1] / round[counts[k]]);
      }
      for (size_t k = 0; k < counts.size() && k < 64; ++k) {
        fig.speedup[counts[k]] = vxbench::Median(ratios[k]);
        fig.frameUs[counts[k]] = vxbench::Median(times[counts[k]]) * 1e-3;
      }
      state.SetIterationTime(fig.frameUs[1] * 1e-6);
    }
    Engine::SetWorkers(uMax);
  }
  fig.bOk = true;
}

void PrintWorkers() {
  std::printf("\nMixing with lent workers: wall time of one 1024-frame buffer, and speed against one worker "
              "(median of %u rounds of the counts alternated; goal: 3 or above at 4 workers, 4096 voices)\n",
              g_options.rounds);
  std::printf("%-13s %6s", "row", "voices");
  for (VxUInt32 w : g_options.workers) std::printf(" %8s%-2u %6s", "us, w=", w, "speed");
  std::printf("\n");
  for (const Row& row : kRows) {
    if (!RowSelected(row)) continue;
    for (VxUInt32 n : g_options.voices) {
      auto it = g_workers.find({row.name, n});
      if (it == g_workers.end() || !it->second.bOk) continue;
      std::printf("%-13s %6u", row.name, n);
      for (VxUInt32 w : g_options.workers) std::printf(" %10.1f %6.2f", it->second.frameUs[w], it->second.speedup[w]);
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  ParseOptions(argc, argv);
  // The platform settings the engine runs with by default: the audio thread's stack size decides
  // whether the Vorbis synthesis works on the stack, as it does in the engine.
  VX::SoundEngine::GetDefaultPlatformInitSettings(g_PDSettings);
  // Before the engine's memory is set up: --help exits from here, and must find nothing to tear down.
  benchmark::Initialize(&argc, argv);
  if (vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  vxbench::InstructionCounter counter;
  g_pCounter = &counter;
  const bool bWorkers = !g_options.workers.empty();
  const bool bMonitor = g_options.monitor && !bWorkers;
  for (const Row& row : kRows) {
    if (!RowSelected(row)) continue;
    for (VxUInt32 n : g_options.voices) {
      const char* pszKind = bWorkers ? "BM_MixingWorkers/" : bMonitor ? "BM_MixingMonitor/" : "BM_Mixing/";
      const std::string name = std::string(pszKind) + row.name + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(name.c_str(), bWorkers ? &BM_MixingWorkers : bMonitor ? &BM_MixingMonitor : &BM_Mixing, &row, n)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  if (bWorkers)
    PrintWorkers();
  else if (bMonitor)
    PrintMonitor();
  else
    PrintPaired();
  benchmark::Shutdown();
  VX::MemoryMgr::Term();
  return 0;
}
