// The modulator engine's frame for N contexts (half 20 Hz LFOs whose voices take their per-sample
// buffers, half envelopes computed once per frame), 1024-sample frames at 48 kHz, against STK's
// SineWave and ADSR ticking N oscillators and envelopes sample by sample: the work a voice would
// otherwise do to get the same modulation. Ratios per kind come from paired rounds (engine,
// reference, engine, ...) on this thread's CPU time; timed frames must allocate nothing.
#include <benchmark/benchmark.h>

#include <stk/ADSR.h>
#include <stk/SineWave.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/BenchRatios.h"
#include "bench/support/CountingMemHooks.h"
#include "lower/VxLEngine.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorCtx.h"
#include "modulators/VxModulatorData.h"
#include "modulators/VxModulatorEngine.h"
#include "modulators/VxModulatorTriggerParams.h"

namespace {

constexpr VxUInt32 kFrame = 1024;
constexpr VxUInt32 kRate = 48000;

// The transform a node gives a modulator on its volume, as a voice's trigger asks for it.
struct VolumeXfrm : IVxModulatorXfrmProvider {
  void GetModulatorParamXfrms(VxModulatorParamXfrmArray& io_a, VxUniqueID) const override {
    VxModulatorParamXfrm x;
    x.xfrm = VxModulatorXfrm(0.25f, 0.75f);
    x.rtpcParamID = 0;
    io_a.AddLast(x);
  }
  VxUniqueID GetModulatorXfrmsProviderID() const override { return 1; }
};

// N contexts in one engine: in_uLfos 20 Hz LFOs taken as buffers by their voice, in_uEnvs envelopes.
struct EngineSide {
  CVxModulatorEngine engine;
  std::vector<CVxModulator*> mods;
  std::vector<std::unique_ptr<CVxModulatorData>> voices;
  VolumeXfrm xfrm;

  EngineSide(VxUInt32 in_uLfos, VxUInt32 in_uEnvs) {
    for (VxUInt32 i = 0; i < in_uLfos + in_uEnvs; ++i) {
      const bool bLfo = i < in_uLfos;
      CVxModulator* m = CVxModulator::Create(bLfo ? VxModulatorType_LFO : VxModulatorType_Envelope, 1000 + i);
      if (bLfo) {
        m->SetVxProp(VxModulatorPropID_LfoFrequency, 20.0f, 0.0f, 0.0f);
        m->SetVxProp(VxModulatorPropID_LfoDepth, 50.0f, 0.0f, 0.0f);
      } else {
        m->SetVxProp(VxModulatorPropID_EnvAttackTime, 2.0f, 0.0f, 0.0f);
        m->SetVxProp(VxModulatorPropID_EnvDecayTime, 3.0f, 0.0f, 0.0f);
        m->SetVxProp(VxModulatorPropID_EnvSustainLevel, 60.0f, 0.0f, 0.0f);
      }
      mods.push_back(m);
      voices.emplace_back(new CVxModulatorData());
      VxModulatorTriggerParams p;
      p.pGameObj = reinterpret_cast<CVxRegisteredObj*>(0x1000);
      p.playingID = 1 + i;
      p.pPBI = reinterpret_cast<CVxPBI*>(0x100000 + 64 * (uintptr_t)i);
      VxModulatorProviderInfo info(nullptr, VxModulatorScope_Voice);
      info.pXfrmProvider = bLfo ? &xfrm : nullptr;
      CVxModulatorCtx* c = nullptr;
      bool bNew = false, bTrig = false;
      m->Trigger(info, p, voices.back().get(), c, bNew, bTrig);
      if (c && bNew) engine.AddContext(c);
    }
    for (int f = 0; f < 4; ++f) engine.ProcessModulators(kFrame);  // batches and buffers made
  }
  ~EngineSide() {
    voices.clear();
    engine.Term();
    for (CVxModulator* m : mods) m->Release();
  }
  void Frame() { engine.ProcessModulators(kFrame); }
};

// The same modulation computed per sample with STK.
struct StkSide {
  std::vector<stk::SineWave> sines;
  std::vector<stk::ADSR> envs;
  std::vector<float> out = std::vector<float>(kFrame);
  StkSide(VxUInt32 in_uLfos, VxUInt32 in_uEnvs) : sines(in_uLfos), envs(in_uEnvs) {
    for (stk::SineWave& s : sines) s.setFrequency(20.0);
    for (stk::ADSR& e : envs) {
      e.setAllTimes(2.0, 3.0, 0.6, 1.0);
      e.keyOn();
    }
  }
  void Frame() {
    for (stk::SineWave& s : sines)
      for (VxUInt32 i = 0; i < kFrame; ++i) out[i] = (float)(0.25 + 0.75 * 0.5 * (1.0 + 0.5 * s.tick()));
    for (stk::ADSR& e : envs) {
      float last = 0.0f;
      for (VxUInt32 i = 0; i < kFrame; ++i) last = (float)e.tick();
      out[0] = last;
    }
    benchmark::DoNotOptimize(out.data());
  }
};

void BM_ModulatorEngine(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  EngineSide e(n / 2, n / 2);
  for (auto _ : state) e.Frame();
}
void BM_StkSineAdsr(benchmark::State& state) {
  const VxUInt32 n = (VxUInt32)state.range(0);
  StkSide s(n / 2, n / 2);
  for (auto _ : state) s.Frame();
}
BENCHMARK(BM_StkSineAdsr)->Arg(64)->Arg(256)->Arg(1024)->MinTime(0.2);
BENCHMARK(BM_ModulatorEngine)->Arg(64)->Arg(256)->Arg(1024)->MinTime(0.2);

}  // namespace

int main(int argc, char** argv) {
  VxAudioLibSettings::g_pipelineCoreFrequency = kRate;
  VxAudioLibSettings::g_uNumSamplesPerFrame = kFrame;
  stk::Stk::setSampleRate(kRate);
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  if (vxbench::InitCountingMemoryMgr(settings) != VX_Success) return 1;
  vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
  const int rc = vxbench::RunWithRatios(
      argc, argv, recorder,
      [](const vxbench::TimeRecorder& in_times) {
        const char* names[] = {"64", "256", "1024"};
        for (const char* n : names)
          std::printf("\nN = %s: engine frame / STK per-sample: %.4f\n", n,
                      in_times.Ratio((std::string("BM_ModulatorEngine/") + n).c_str(),
                                     (std::string("BM_StkSineAdsr/") + n).c_str()));
        // Per kind, in paired rounds: buffer-mode LFOs against SineWave (goal at most 0.5) and
        // single-value envelopes against ADSR (goal at most 0.02), with the allocations counted
        // over the engine's timed frames (goal 0).
        const VxUInt32 sizes[] = {64, 256, 1024};
        for (VxUInt32 n : sizes) {
          EngineSide lfo(n / 2, 0), env(0, n / 2);
          StkSide sine(n / 2, 0), adsr(0, n / 2);
          const VxUInt64 a0 = vxbench::g_uAllocs.load();
          const vxbench::PairedResult rl = vxbench::RunPairedRounds(
              41, &vxbench::ThreadCpuNs, nullptr, [&] { for (int i = 0; i < 8; ++i) lfo.Frame(); },
              [&] { for (int i = 0; i < 8; ++i) sine.Frame(); });
          const vxbench::PairedResult re = vxbench::RunPairedRounds(
              41, &vxbench::ThreadCpuNs, nullptr, [&] { for (int i = 0; i < 8; ++i) env.Frame(); },
              [&] { for (int i = 0; i < 8; ++i) adsr.Frame(); });
          const VxUInt64 uAllocs = vxbench::g_uAllocs.load() - a0;
          std::printf("N = %u: buffer-mode LFO / STK SineWave: %.3f (goal at most 0.5); single-value envelope / STK "
                      "ADSR: %.4f (goal at most 0.02); allocations in timed frames: %llu (goal 0)\n",
                      n, rl.timeRatio, re.timeRatio, (unsigned long long)uAllocs);
        }
      },
      false);
  VX::MemoryMgr::Term();
  return rc;
}
