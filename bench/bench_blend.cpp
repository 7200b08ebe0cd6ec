// One change of a game parameter driving many playing blend containers, through the engine: N = 64,
// 256 and 1024 game objects each play a blend container of three looping 44.1 kHz children (each
// voice at its own random pitch in +-600 cents, through a low-pass), whose two layers both follow
// "Speed" with a fade curve per child. One change of the global Speed value reaches every layer
// part of every playback record, and each pushes its child's new fade ratio to the child's voice:
// 2 x 3N ratios a change. Between rounds the engine renders a buffer, so that the voices use what
// was pushed; the rendering is not timed.
//
// The reference, in the same rounds: OpenAL Soft with 3N playing sources of the same media, pitch
// and an EFX low-pass, setting AL_GAIN on every source from the same two curves (evaluated in a
// plain loop, their product the gain) for the same value. Printed per N: the median of the rounds'
// time ratios (thread CPU time; goal at most 3) and the system allocations the engine made in the
// timed changes (goal 0). --rounds R sets the rounds (default 31), --voices a,b,c the sizes.
#include <benchmark/benchmark.h>

#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/BenchEngine.h"
#include "bench/support/BenchOpenAL.h"
#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "containers/VxSoundBase.h"
#include "events/VxURenderer.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxPropBundle.h"
#include "playback/VxPBI.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "stream/VxStreamMgr.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBlendWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxUInt32 kFrames = 1024, kRate = 48000, kMediaRate = 44100, kChildren = 3, kChangesPerRound = 8;
constexpr VxGameObjectID kFirstObject = 100;
constexpr VxUniqueID kBlend = 200, kFirstSound = 300, kFirstMedia = 500, kEvent = 1, kAction = 10, kBus = 900;
constexpr VxUniqueID kLayer1 = 61, kLayer2 = 62;

// The two layers' fade curves per child, over Speed in [0, 100]: the first layer crossfades the
// three children (low, middle, high), the second dips each a little in its own stretch. Linear
// segments only, so the reference evaluates them with the same interpolation.
const std::vector<vxbank::GraphPoint> kCurves[2][kChildren] = {
    {{{0, 1, 4}, {50, 0.05f, 4}, {100, 0.02f, 4}},
     {{0, 0.02f, 4}, {50, 1, 4}, {100, 0.02f, 4}},
     {{0, 0.02f, 4}, {50, 0.05f, 4}, {100, 1, 4}}},
    {{{0, 0.9f, 4}, {100, 0.5f, 4}}, {{0, 0.6f, 4}, {100, 0.8f, 4}}, {{0, 0.5f, 4}, {100, 0.95f, 4}}}};

float Evaluate(const std::vector<vxbank::GraphPoint>& in_c, float in_x) {
  if (in_x <= in_c.front().from) return in_c.front().to;
  for (size_t i = 1; i < in_c.size(); ++i)
    if (in_x <= in_c[i].from) {
      const float t = (in_x - in_c[i - 1].from) / (in_c[i].from - in_c[i - 1].from);
      return in_c[i - 1].to + t * (in_c[i].to - in_c[i - 1].to);
    }
  return in_c.back().to;
}

std::vector<std::int16_t> Tone(double in_hz) {
  std::vector<std::int16_t> t(kMediaRate);  // one second, a whole number of periods
  for (size_t k = 0; k < t.size(); ++k) t[k] = (std::int16_t)(8000.0 * std::sin(2.0 * M_PI * in_hz * (double)k / kMediaRate));
  return t;
}
const double kHz[kChildren] = {220.0, 441.0, 882.0};

// The Speed values of the changes: a walk of random steps inside (5, 95), never twice the same.
class SpeedWalk {
 public:
  float Next() {
    float f;
    do f = std::min(95.0f, std::max(5.0f, m_f + m_step(m_rng)));
    while (f == m_f);
    return m_f = f;
  }

 private:
  std::mt19937 m_rng{4242};
  std::uniform_real_distribution<float> m_step{-12.0f, 12.0f};
  float m_f = 50.0f;
};

// The engine as the offline benches run it: RenderAudio renders one buffer on the caller.
struct Engine {
  explicit Engine(VxUInt32 in_uMax) : scope(kFrames, kFirstObject, in_uMax) {
    LoadBank();
    VX::SoundEngine::RenderAudio();
  }
  static void LoadBank() {
    vxbank::BankWriter w(7);
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));
    vxbank::BlendRecipe b;
    b.id = kBlend;
    b.layers.resize(2);
    b.layers[0].id = kLayer1;
    b.layers[1].id = kLayer2;
    for (auto& l : b.layers) l.syncID = vxbank::IdOf("Speed");
    for (VxUInt32 c = 0; c < kChildren; ++c) {
      vxbank::VxmPcm m;
      m.channels = 1;
      m.sampleRate = kMediaRate;
      m.data = vxbank::PcmSamples(Tone(kHz[c]));
      const vxbank::Bytes media = vxbank::WritePcmVxm(m);
      w.Media(kFirstMedia + c, media);
      vxbank::SourceRecord src;
      src.sourceID = kFirstMedia + c;
      src.inMemorySize = (std::uint32_t)media.size();
      vxbank::NodeBaseRecipe node;
      node.outputBus = kBus;
      vxbank::PropRecipe loop;
      loop.id = 84;  // loop count: 0 for ever
      loop.isInt = true;
      node.props.push_back(loop);
      vxbank::PropRecipe lpf;
      lpf.id = VxPropID_LPF;
      lpf.value = 25.0f;
      node.props.push_back(lpf);
      vxbank::RangeRecipe pitch;
      pitch.id = VxPropID_Pitch;
      pitch.min = -600.f;
      pitch.max = 600.f;
      node.ranges.push_back(pitch);
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kFirstSound + c, src, vxbank::NodeBase(node)));
      b.children.push_back(kFirstSound + c);
      for (int l = 0; l < 2; ++l) b.layers[l].assocs.push_back({kFirstSound + c, kCurves[l][c], -1});
    }
    w.Record(vxbank::Hirc_LayerCntr, vxbank::BlendRecordOf(b));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kBlend));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 bankID = 0;
    if (VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID) != VX_Success) std::abort();
  }
  void FillTo(VxUInt32 in_n) {
    for (; uPlaying < in_n; ++uPlaying)
      if (VX::SoundEngine::PostEvent(kEvent, kFirstObject + uPlaying, 0, nullptr, nullptr) == 0) std::abort();
    VX::SoundEngine::RenderAudio();
  }
  // The value set as the drain of the command queue sets it: every target of Speed hears it.
  void Change(float in_f) {
    g_pGameSyncMgr->SetGameParameterValue(vxbank::IdOf("Speed"), VxRTPCKey(), in_f, nullptr, VxValueMeaning_Absolute, false);
    fLast = in_f;
  }
  // Whether every voice's mute factor is the product of its child's two curves at the last value
  // (the pushes did the work the reference's gains stand for).
  bool VoicesFollow() const {
    for (VxUInt32 c = 0; c < kChildren; ++c) {
      CVxIndexable* p = g_pIndex->GetAudioNode().AddRefIndexable(kFirstSound + c);
      if (!p) return false;
      const float fWant = Evaluate(kCurves[0][c], fLast) * Evaluate(kCurves[1][c], fLast);
      bool bOk = true;
      for (CVxBehavioralCtx* x = static_cast<CVxSoundBase*>(p)->FirstPBI(); x; x = x->pNextLightItem)
        bOk = bOk && std::fabs(static_cast<CVxPBI*>(x)->GetMutedMap().Product() - fWant) < 1e-5f;
      p->Release();
      if (!bOk) return false;
    }
    return true;
  }
  float fLast = 0.0f;
  vxbench::OfflineEngineScope scope;
  VxUInt32 uPlaying = 0;
};

// The reference: OpenAL Soft's loopback device, float stereo at 48 kHz.
class Reference {
 public:
  explicit Reference(VxUInt32 in_uMax) : m_al((ALCint)kRate, (ALCint)(in_uMax * kChildren)), m_out(kFrames * 2) {
    if (!m_al.Ok()) return;
    for (VxUInt32 c = 0; c < kChildren; ++c) {
      const std::vector<std::int16_t> t = Tone(kHz[c]);
      alGenBuffers(1, &m_buffers[c]);
      alBufferData(m_buffers[c], AL_FORMAT_MONO16, t.data(), (ALsizei)(t.size() * sizeof(std::int16_t)), (ALsizei)kMediaRate);
    }
    alGenFilters(1, &m_filter);
    alFilteri(m_filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(m_filter, AL_LOWPASS_GAINHF, 0.5f);
    m_iLinear = vxbench::OpenALLoopback::LinearResampler();
    m_bOk = alGetError() == AL_NO_ERROR && m_iLinear >= 0;
  }
  ~Reference() { vxbench::DeleteObjects(m_sources, m_filter, m_buffers, sizeof(m_buffers) / sizeof(m_buffers[0])); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  bool Ok() const { return m_bOk; }
  void FillTo(VxUInt32 in_n) {
    while (m_sources.size() < in_n * kChildren) {
      const VxUInt32 c = (VxUInt32)(m_sources.size() % kChildren);
      ALuint s = 0;
      alGenSources(1, &s);
      alSourcei(s, AL_BUFFER, (ALint)m_buffers[c]);
      alSourcei(s, AL_LOOPING, AL_TRUE);
      alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, m_iLinear);
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      alSourcef(s, AL_PITCH, std::pow(2.0f, m_cents(m_rng) / 1200.0f));
      alSourcei(s, AL_DIRECT_FILTER, (ALint)m_filter);
      alSourcePlay(s);
      m_sources.push_back(s);
    }
    m_bOk = m_bOk && alGetError() == AL_NO_ERROR;
    Render();
  }
  // The gain of every source from the two curves of its child at the value.
  void Change(float in_f) {
    float gains[kChildren];
    for (VxUInt32 c = 0; c < kChildren; ++c) gains[c] = Evaluate(kCurves[0][c], in_f) * Evaluate(kCurves[1][c], in_f);
    for (size_t i = 0; i < m_sources.size(); ++i) alSourcef(m_sources[i], AL_GAIN, gains[i % kChildren]);
  }
  void Render() {
    m_al.Render(m_out.data(), (ALCsizei)kFrames);
    benchmark::DoNotOptimize(m_out.data());
  }

 private:
  vxbench::OpenALLoopback m_al;
  ALuint m_buffers[kChildren] = {};
  ALuint m_filter = 0;
  ALint m_iLinear = -1;
  std::vector<ALuint> m_sources;
  std::vector<float> m_out;
  std::mt19937 m_rng{12345};
  std::uniform_real_distribution<float> m_cents{-600.0f, 600.0f};
  bool m_bOk = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<VxUInt32> sizes = {64, 256, 1024};
  unsigned uRounds = 31;
  vxbench::ParseSizesAndRounds(argc, argv, sizes, uRounds);
  if (sizes.empty() || vxbench::InitCountingMemoryMgr() != VX_Success) return 1;
  VxUInt32 uMax = 0;
  for (VxUInt32 n : sizes) uMax = std::max(uMax, n);
  int rc = 0;
  {
    Engine engine(uMax);
    Reference al(uMax);
    if (!al.Ok()) {
      std::printf("no OpenAL Soft loopback device with a linear resampler: skipped\n");
    } else {
      std::printf("blend containers of 3 looping 44.1 kHz children (random pitch, low-pass), 2 layers on Speed; "
                  "%u changes of Speed a round, %u rounds\n",
                  kChangesPerRound, uRounds);
      std::printf("blends | voices | engine us/change | OpenAL Soft us/change | ratio (goal at most 3) | "
                  "system allocations in timed changes (goal 0)\n");
      SpeedWalk walkE, walkR;
      for (VxUInt32 n : sizes) {
        engine.FillTo(n);
        al.FillTo(n);
        for (int i = 0; i < 8; ++i) {  // every voice's muted map holds its layers' entries
          engine.Change(walkE.Next());
          VX::SoundEngine::RenderAudio();
          al.Change(walkR.Next());
          al.Render();
        }
        VxUInt64 uAllocs = 0;
        const vxbench::PairedResult r = vxbench::RunPairedRounds(
            uRounds, vxbench::ThreadCpuNs, nullptr,
            [&] {
              const VxUInt64 u0 = vxbench::g_uAllocs.load();
              for (VxUInt32 k = 0; k < kChangesPerRound; ++k) engine.Change(walkE.Next());
              uAllocs += vxbench::g_uAllocs.load() - u0;
            },
            [&] {
              for (VxUInt32 k = 0; k < kChangesPerRound; ++k) al.Change(walkR.Next());
            });
        // The voices take the last values (not timed).
        VX::SoundEngine::RenderAudio();
        al.Render();
        std::printf("%6u | %6u | %16.2f | %21.2f | %22.2f | %llu\n", n, (unsigned)CVxURenderer::NumContexts(),
                    r.aNs / kChangesPerRound / 1000.0, r.bNs / kChangesPerRound / 1000.0, r.timeRatio,
                    (unsigned long long)uAllocs);
        if (CVxURenderer::NumContexts() != n * kChildren || uAllocs != 0) rc = 1;
        if (!engine.VoicesFollow()) {
          std::printf("a voice's mute factor is not its curves' product at the last value\n");
          rc = 1;
        }
      }
    }
  }
  VX::MemoryMgr::Term();
  return rc;
}
