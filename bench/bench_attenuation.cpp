// Sounds placed in 3D, through the whole engine: N = 64, 256 and 1024 emitters, each a looping
// 44.1 kHz mono sound with a random pitch of +-300 cents, relative to one listener, with an
// attenuation share set (a distance curve, a cone, occlusion curves for volume and low-pass) and
// 30 % occlusion. Every buffer each emitter moves on its own circle of 2 to 60 m around the
// listener and turns along it, then one 1024-frame buffer of 48 kHz stereo is rendered offline
// (drain, rays and their gains, filters, pan, mix, device).
//
// The reference, in the same rounds: OpenAL Soft on a loopback device (float stereo, 48 kHz,
// no HRTF) with the same sources, positions and directions, AL_INVERSE_DISTANCE_CLAMPED, the same
// cone angles and outside gain, an EFX low-pass on each source's direct path for the occlusion,
// and its linear resampler. Printed per N: the median of the rounds' time ratios (thread CPU
// time; goal at most 0.6) and the system allocations the engine made in the timed buffers (goal 0).
// --rounds R sets the rounds (default 15), --voices a,b,c the sizes.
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
#include <string>
#include <vector>

#include "bench/support/BenchEngine.h"
#include "bench/support/BenchOpenAL.h"
#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "events/VxURenderer.h"
#include "hierarchy/VxPropBundle.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "stream/VxStreamMgr.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace {

constexpr VxUInt32 kFrames = 1024, kRate = 48000, kMediaRate = 44100, kBuffersPerRound = 4;
constexpr VxGameObjectID kListener = 1, kFirstEmitter = 100;
constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kAtt = 300, kBus = 900;
constexpr float kOcclusion = 0.3f;
// The cone: full angles in degrees, and the gain outside it.
constexpr float kInsideAngle = 90.0f, kOutsideAngle = 180.0f, kOutsideDB = -12.0f;
// At 30 % occlusion the curves below give -6 dB and a low-pass value of 24; the reference's
// low-pass gets a similar high-frequency cut.
constexpr float kOcclusionGain = 0.5f, kOcclusionGainHF = 0.7f;

std::vector<std::int16_t> Tone() {
  std::vector<std::int16_t> t(kMediaRate);  // one second, a whole number of periods
  for (size_t k = 0; k < t.size(); ++k) t[k] = (std::int16_t)(8000.0 * std::sin(2.0 * M_PI * 441.0 * (double)k / kMediaRate));
  return t;
}

// Where emitter i of n stands after in_uBuffer buffers: a circle of 2 to 60 m in the horizontal
// plane, walked at its own speed, its front along the circle.
struct Placement {
  double x, z;
  float fx, fz;
};
Placement Place(VxUInt32 in_i, VxUInt32 in_n, VxUInt32 in_uBuffer) {
  const double r = 2.0 + 58.0 * (in_n > 1 ? (double)in_i / (in_n - 1) : 0.0);
  const double a = 0.7 * in_i + (0.002 + 0.0001 * (in_i % 17)) * in_uBuffer;
  return {r * std::cos(a), r * std::sin(a), (float)-std::sin(a), (float)std::cos(a)};
}

// The engine as the offline benches run it: RenderAudio renders one buffer on the caller.
struct Engine {
  explicit Engine(VxUInt32 in_uMax) : scope(kFrames, kFirstEmitter, 0) {
    if (VX::SoundEngine::RegisterGameObj(kListener) != VX_Success) std::abort();
    VxWorldTransform origin;
    VX::SoundEngine::SetPosition(kListener, origin);
    if (VX::SoundEngine::SetDefaultListeners(&kListener, 1) != VX_Success) std::abort();
    LoadBank();
    for (VxUInt32 i = 0; i < in_uMax; ++i)
      if (VX::SoundEngine::RegisterGameObj(kFirstEmitter + i) != VX_Success) std::abort();
    VX::SoundEngine::RenderAudio();
  }
  static void LoadBank() {
    vxbank::BankWriter w(7);
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = kMediaRate;
    m.data = vxbank::PcmSamples(Tone());
    const vxbank::Bytes media = vxbank::WritePcmVxm(m);
    w.Media(kMedia, media);
    vxbank::AttenuationRecipe a;
    a.id = kAtt;
    a.coneEnabled = true;
    a.insideAngle = kInsideAngle;
    a.outsideAngle = kOutsideAngle;
    a.outsideVolume = kOutsideDB;
    a.coneLPF = 30;
    a.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}, {60, -30, 4}}});
    a.curves.push_back({0, {{0, 0, 4}, {100, -20, 4}}});
    a.curves.push_back({0, {{0, 0, 4}, {100, 80, 4}}});
    a.slots[0] = 0;
    a.slots[10] = 1;
    a.slots[11] = 2;
    w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    vxbank::NodeBaseRecipe node = vxbank::LoopingPositionedNode(kBus, kAtt);
    vxbank::RangeRecipe pitch;
    pitch.id = VxPropID_Pitch;
    pitch.min = -300.f;
    pitch.max = 300.f;
    node.ranges.push_back(pitch);
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 bankID = 0;
    if (VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID) != VX_Success) std::abort();
  }
  // Emitters played until in_n are (each placed and occluded first).
  void FillTo(VxUInt32 in_n) {
    for (; uPlaying < in_n; ++uPlaying) {
      const VxGameObjectID id = kFirstEmitter + uPlaying;
      VX::SoundEngine::SetObjectObstructionAndOcclusion(id, kListener, 0.0f, kOcclusion);
      if (VX::SoundEngine::PostEvent(kEvent, id, 0, nullptr, nullptr) == 0) std::abort();
    }
    Buffer(in_n);
  }
  // Every emitter moved, then one buffer rendered.
  void Buffer(VxUInt32 in_n) {
    for (VxUInt32 i = 0; i < in_n; ++i) {
      const Placement p = Place(i, in_n, uBuffer);
      VxWorldTransform t;
      t.Set(VxVector64{p.x, 0, p.z}, VxVector{p.fx, 0, p.fz}, VxVector{0, 1, 0});
      VX::SoundEngine::SetPosition(kFirstEmitter + i, t);
    }
    VX::SoundEngine::RenderAudio();
    ++uBuffer;
  }
  vxbench::OfflineEngineScope scope;
  VxUInt32 uPlaying = 0, uBuffer = 0;
};

// The reference: OpenAL Soft's loopback device, float stereo at 48 kHz.
class Reference {
 public:
  explicit Reference(VxUInt32 in_uMax) : m_al((ALCint)kRate, (ALCint)in_uMax), m_out(kFrames * 2) {
    if (!m_al.Ok()) return;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    const std::vector<std::int16_t> t = Tone();
    alGenBuffers(1, &m_buffer);
    alBufferData(m_buffer, AL_FORMAT_MONO16, t.data(), (ALsizei)(t.size() * sizeof(std::int16_t)), (ALsizei)kMediaRate);
    alGenFilters(1, &m_filter);
    alFilteri(m_filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(m_filter, AL_LOWPASS_GAIN, kOcclusionGain);
    alFilterf(m_filter, AL_LOWPASS_GAINHF, kOcclusionGainHF);
    m_iLinear = vxbench::OpenALLoopback::LinearResampler();
    m_bOk = alGetError() == AL_NO_ERROR && m_iLinear >= 0;
  }
  ~Reference() { vxbench::DeleteObjects(m_sources, m_filter, &m_buffer, 1); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;
  bool Ok() const { return m_bOk; }
  void FillTo(VxUInt32 in_n) {
    while (m_sources.size() < in_n) {
      ALuint s = 0;
      alGenSources(1, &s);
      alSourcei(s, AL_BUFFER, (ALint)m_buffer);
      alSourcei(s, AL_LOOPING, AL_TRUE);
      alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, m_iLinear);
      alSourcef(s, AL_PITCH, std::pow(2.0f, m_cents(m_rng) / 1200.0f));
      alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
      alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
      alSourcef(s, AL_MAX_DISTANCE, 60.0f);
      alSourcef(s, AL_CONE_INNER_ANGLE, kInsideAngle);
      alSourcef(s, AL_CONE_OUTER_ANGLE, kOutsideAngle);
      alSourcef(s, AL_CONE_OUTER_GAIN, std::pow(10.0f, kOutsideDB / 20.0f));
      alSourcei(s, AL_DIRECT_FILTER, (ALint)m_filter);
      alSourcePlay(s);
      m_sources.push_back(s);
    }
    m_bOk = m_bOk && alGetError() == AL_NO_ERROR;
    Buffer(in_n);
  }
  // Every source moved, then one buffer rendered. The engine's z axis points ahead of the
  // listener, OpenAL's behind it: z changes sign.
  void Buffer(VxUInt32 in_n) {
    for (VxUInt32 i = 0; i < in_n; ++i) {
      const Placement p = Place(i, in_n, m_uBuffer);
      alSource3f(m_sources[i], AL_POSITION, (float)p.x, 0.0f, (float)-p.z);
      alSource3f(m_sources[i], AL_DIRECTION, p.fx, 0.0f, -p.fz);
    }
    m_al.Render(m_out.data(), (ALCsizei)kFrames);
    benchmark::DoNotOptimize(m_out.data());
    ++m_uBuffer;
  }

 private:
  vxbench::OpenALLoopback m_al;
  ALuint m_buffer = 0, m_filter = 0;
  ALint m_iLinear = -1;
  std::vector<ALuint> m_sources;
  std::vector<float> m_out;
  std::mt19937 m_rng{12345};
  std::uniform_real_distribution<float> m_cents{-300.0f, 300.0f};
  VxUInt32 m_uBuffer = 0;
  bool m_bOk = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<VxUInt32> sizes = {64, 256, 1024};
  unsigned uRounds = 15;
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
      std::printf("emitters moving on circles of 2-60 m, attenuation curve, cone, 30 %% occlusion; %u frames of 48 kHz "
                  "stereo a buffer, %u buffers a round, %u rounds\n",
                  kFrames, kBuffersPerRound, uRounds);
      std::printf("emitters | voices | engine us/buffer | OpenAL Soft us/buffer | ratio (goal at most 0.6) | "
                  "system allocations in timed buffers (goal 0)\n");
      for (VxUInt32 n : sizes) {
        engine.FillTo(n);
        al.FillTo(n);
        for (int i = 0; i < 8; ++i) {  // pools and ramps settle
          engine.Buffer(n);
          al.Buffer(n);
        }
        const VxUInt64 uAllocs0 = vxbench::g_uAllocs.load();
        const vxbench::PairedResult r = vxbench::RunPairedRounds(
            uRounds, vxbench::ThreadCpuNs, nullptr,
            [&] {
              for (VxUInt32 b = 0; b < kBuffersPerRound; ++b) engine.Buffer(n);
            },
            [&] {
              for (VxUInt32 b = 0; b < kBuffersPerRound; ++b) al.Buffer(n);
            });
        const VxUInt64 uAllocs = vxbench::g_uAllocs.load() - uAllocs0;
        std::printf("%8u | %6u | %16.1f | %21.1f | %24.2f | %llu\n", n, (unsigned)CVxURenderer::NumContexts(),
                    r.aNs / kBuffersPerRound / 1000.0, r.bNs / kBuffersPerRound / 1000.0, r.timeRatio,
                    (unsigned long long)uAllocs);
        if (CVxURenderer::NumContexts() != n) rc = 1;
      }
    }
  }
  VX::MemoryMgr::Term();
  return rc;
}
