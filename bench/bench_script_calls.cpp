// Script-call overhead: post_event_id and set_rtpc_value_id called through the binding layer
// (the bound method, resolved once as a script's compiled call site keeps it, called with Variant
// arguments; the typed form a call site that knows its argument types uses; and, for reference,
// the host's call by name) against the same
// engine calls made directly from C++, in one run. Both post into a started engine whose records
// are processed every 256 calls, untimed, so that the command queue never fills.
// The host's own floor: the same bound call, with the same arguments, to a method of a class this
// program registers that reads its arguments as the extension's method does and makes no engine
// call. binding - floor is what the extension's method adds to the engine call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "bench/support/BenchRatios.h"
#include "extension/src/register_types.h"
#include "extension/src/vexlo_gdextension.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "tools/vexlo-host/Host.h"
#include "vxbank/VxbBankWriter.h"

namespace {

constexpr VxUInt32 kEvent = 9001;
constexpr VxUInt32 kRtpc = 77;

// set_rtpc_value_id's signature and argument reads (the game object's ID), no engine call.
class RtpcCallFloor : public godot::Object {
  GDCLASS(RtpcCallFloor, godot::Object)
 public:
  bool set_rtpc_value_id(uint32_t id, float value, godot::Object* game_object) {
    sink = id + (VxUInt64)value + (game_object ? game_object->get_instance_id() : 0);
    return true;
  }
  VxUInt64 sink = 0;

 protected:
  static void _bind_methods() {
    godot::ClassDB::bind_method(godot::D_METHOD("set_rtpc_value_id", "id", "value", "game_object"),
                                &RtpcCallFloor::set_rtpc_value_id);
  }
};
RtpcCallFloor* g_pFloor = nullptr;

vexlo_host::Host* g_pHost = nullptr;
godot::Object* g_pVexlo = nullptr;
godot::Node3D* g_pNode = nullptr;
VxGameObjectID g_go = 0;

// The records written so far are processed on this thread (offline rendering), outside the timed
// part: only the calls are measured.
void Drain(benchmark::State& state) {
  state.PauseTiming();
  VX::SoundEngine::ProcessMessageQueue();
  state.ResumeTiming();
}

void BM_PostEventThroughBinding(benchmark::State& state) {
  const godot::Variant args[2] = {godot::Variant(int64_t(kEvent)), godot::Variant(g_pNode)};
  const godot::Variant* ptrs[2] = {&args[0], &args[1]};
  const vexlo_host::Host::BoundMethod m = g_pHost->resolve_method(g_pVexlo, "post_event_id");
  VxUInt32 n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_pHost->call(m, g_pVexlo, ptrs, 2));
    if ((++n & 255) == 0) Drain(state);
  }
}
BENCHMARK(BM_PostEventThroughBinding);

// The typed call a script makes when the argument types are known at its call site: no Variants,
// the arguments in their types' own forms (an integer as int64_t, the object as its pointer).
void BM_PostEventThroughTypedCall(benchmark::State& state) {
  const int64_t event = kEvent;
  godot::Object* node = g_pNode;
  const void* ptrs[2] = {&event, &node};
  const vexlo_host::Host::BoundMethod m = g_pHost->resolve_method(g_pVexlo, "post_event_id");
  int64_t playing = 0;
  VxUInt32 n = 0;
  for (auto _ : state) {
    g_pHost->ptrcall(m, g_pVexlo, ptrs, &playing);
    benchmark::DoNotOptimize(playing);
    if ((++n & 255) == 0) Drain(state);
  }
}
BENCHMARK(BM_PostEventThroughTypedCall);

// The same through the host's call by name (the method looked up on every call), for reference.
void BM_PostEventByName(benchmark::State& state) {
  const std::vector<godot::Variant> args = {godot::Variant(int64_t(kEvent)), godot::Variant(g_pNode)};
  VxUInt32 n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_pHost->call(g_pVexlo, "post_event_id", args));
    if ((++n & 255) == 0) Drain(state);
  }
}
BENCHMARK(BM_PostEventByName);

void BM_PostEventDirect(benchmark::State& state) {
  VxUInt32 n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VX::SoundEngine::PostEvent(kEvent, g_go));
    if ((++n & 255) == 0) Drain(state);
  }
}
BENCHMARK(BM_PostEventDirect);

void BM_SetRtpcThroughBinding(benchmark::State& state) {
  const godot::Variant args[3] = {godot::Variant(int64_t(kRtpc)), godot::Variant(0.5), godot::Variant(g_pNode)};
  const godot::Variant* ptrs[3] = {&args[0], &args[1], &args[2]};
  const vexlo_host::Host::BoundMethod m = g_pHost->resolve_method(g_pVexlo, "set_rtpc_value_id");
  VxUInt32 n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(g_pHost->call(m, g_pVexlo, ptrs, 3));
    if ((++n & 255) == 0) Drain(state);
  }
}
BENCHMARK(BM_SetRtpcThroughBinding);

void BM_SetRtpcThroughTypedCall(benchmark::State& state) {
  const int64_t id = kRtpc;
  const double value = 0.5;
  godot::Object* node = g_pNode;
  const void* ptrs[3] = {&id, &value, &node};
  const vexlo_host::Host::BoundMethod m = g_pHost->resolve_method(g_pVexlo, "set_rtpc_value_id");
  GDXBool ok = 0;
  VxUInt32 n = 0;
  for (auto _ : state) {
    g_pHost->ptrcall(m, g_pVexlo, ptrs, &ok);
    benchmark::DoNotOptimize(ok);
    if ((++n & 255) == 0) Drain(state);
  }
}
BENCHMARK(BM_SetRtpcThroughTypedCall);

void BM_SetRtpcDirect(benchmark::State& state) {
  VxUInt32 n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VX::SoundEngine::SetRTPCValue(kRtpc, 0.5f, g_go, 0, 4, false));
    if ((++n & 255) == 0) Drain(state);
  }
}
BENCHMARK(BM_SetRtpcDirect);

// The host's floor: the bound call to RtpcCallFloor, which makes no engine call.
void BM_SetRtpcFloorThroughBinding(benchmark::State& state) {
  const godot::Variant args[3] = {godot::Variant(int64_t(kRtpc)), godot::Variant(0.5), godot::Variant(g_pNode)};
  const godot::Variant* ptrs[3] = {&args[0], &args[1], &args[2]};
  const vexlo_host::Host::BoundMethod m = g_pHost->resolve_method(g_pFloor, "set_rtpc_value_id");
  for (auto _ : state) benchmark::DoNotOptimize(g_pHost->call(m, g_pFloor, ptrs, 3));
}
BENCHMARK(BM_SetRtpcFloorThroughBinding);

// Binding / direct in paired rounds: 255 calls through the bound method, then 255 direct calls,
// and again; the records are processed before each half, untimed. The median of the per-round
// ratios on this thread's CPU time is the figure to go by on a loaded machine.
template <class Bound, class Direct>
double PairedRatio(Bound&& in_bound, Direct&& in_direct) {
  constexpr int kRounds = 201, kCalls = 255;
  std::vector<double> ratios;
  for (int r = 0; r < kRounds; ++r) {
    VX::SoundEngine::ProcessMessageQueue();
    const double t0 = vxbench::ThreadCpuNs();
    for (int i = 0; i < kCalls; ++i) in_bound();
    const double t1 = vxbench::ThreadCpuNs();
    VX::SoundEngine::ProcessMessageQueue();
    const double t2 = vxbench::ThreadCpuNs();
    for (int i = 0; i < kCalls; ++i) in_direct();
    const double t3 = vxbench::ThreadCpuNs();
    if (t3 > t2) ratios.push_back((t1 - t0) / (t3 - t2));
  }
  VX::SoundEngine::ProcessMessageQueue();
  return vxbench::Median(ratios);
}

void PrintPairedRatios() {
  const vexlo_host::Host::BoundMethod post = g_pHost->resolve_method(g_pVexlo, "post_event_id");
  const vexlo_host::Host::BoundMethod rtpc = g_pHost->resolve_method(g_pVexlo, "set_rtpc_value_id");
  const godot::Variant postArgs[2] = {godot::Variant(int64_t(kEvent)), godot::Variant(g_pNode)};
  const godot::Variant* postPtrs[2] = {&postArgs[0], &postArgs[1]};
  const godot::Variant rtpcArgs[3] = {godot::Variant(int64_t(kRtpc)), godot::Variant(0.5), godot::Variant(g_pNode)};
  const godot::Variant* rtpcPtrs[3] = {&rtpcArgs[0], &rtpcArgs[1], &rtpcArgs[2]};
  const double post_ratio = PairedRatio([&] { benchmark::DoNotOptimize(g_pHost->call(post, g_pVexlo, postPtrs, 2)); },
                                        [] { benchmark::DoNotOptimize(VX::SoundEngine::PostEvent(kEvent, g_go)); });
  const double rtpc_ratio =
      PairedRatio([&] { benchmark::DoNotOptimize(g_pHost->call(rtpc, g_pVexlo, rtpcPtrs, 3)); },
                  [] { benchmark::DoNotOptimize(VX::SoundEngine::SetRTPCValue(kRtpc, 0.5f, g_go, 0, 4, false)); });
  std::printf("paired rounds: post_event_id binding / direct %.2f, set_rtpc_value_id binding / direct %.2f\n",
              post_ratio, rtpc_ratio);
  // The floor against the direct call, and the binding against floor + direct in the same rounds:
  // 1.0 would mean the extension's method adds nothing to the host's call and the engine's.
  const vexlo_host::Host::BoundMethod floor = g_pHost->resolve_method(g_pFloor, "set_rtpc_value_id");
  const double floor_ratio =
      PairedRatio([&] { benchmark::DoNotOptimize(g_pHost->call(floor, g_pFloor, rtpcPtrs, 3)); },
                  [] { benchmark::DoNotOptimize(VX::SoundEngine::SetRTPCValue(kRtpc, 0.5f, g_go, 0, 4, false)); });
  const double sum_ratio = PairedRatio(
      [&] { benchmark::DoNotOptimize(g_pHost->call(rtpc, g_pVexlo, rtpcPtrs, 3)); },
      [&] {
        benchmark::DoNotOptimize(g_pHost->call(floor, g_pFloor, rtpcPtrs, 3));
        benchmark::DoNotOptimize(VX::SoundEngine::SetRTPCValue(kRtpc, 0.5f, g_go, 0, 4, false));
      });
  std::printf("set_rtpc_value_id: host floor (the bound call, no engine call) / direct %.2f; "
              "binding / (floor + direct) %.2f\n",
              floor_ratio, sum_ratio);
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/vexlo-bench-project-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 1;
  const std::string banks = std::string(dir) + "/GeneratedSoundBanks/iOS";
  if (std::system(("mkdir -p '" + banks + "'").c_str()) != 0) return 1;
  {
    vxbank::BankWriter w(VX::SoundEngine::GetIDFromString("Bench"));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {}));
    const vxbank::Bytes b = w.Build();
    std::ofstream(banks + "/Bench.bnk", std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                                 (std::streamsize)b.size());
  }
  vexlo_host::HostOptions options;
  options.project_dir = dir;
  options.echo = false;
  int rc = 1;
  {
    vexlo_host::Host host(options);
    if (!host.load_extension_entry(&vexlo_library_init, "vexlo")) return 1;
    g_pHost = &host;
    g_pVexlo = host.singleton("Vexlo");
    Vexlo* vexlo = Vexlo::get_singleton();
    vexlo->init();
    g_pNode = static_cast<godot::Node3D*>(host.instantiate("Node3D"));
    g_go = g_pNode->get_instance_id();
    if (!vexlo->is_initialized() || !vexlo->load_bank("Bench") || !vexlo->register_game_obj(g_pNode, "bench")) {
      std::fprintf(stderr, "the engine did not start\n");
      return 1;
    }
    GDREGISTER_CLASS(RtpcCallFloor);
    g_pFloor = memnew(RtpcCallFloor);
    VX::SoundEngine::SetOfflineRendering(true);
    vxbench::TimeRecorder recorder(vxbench::TimeRecorder::CpuTime);
    rc = vxbench::RunWithRatios(
        argc, argv, recorder,
        [](const vxbench::TimeRecorder& in_times) {
          std::printf("\npost_event_id, binding / direct: %.2f (goal at most 1.5)\n",
                      in_times.Ratio("BM_PostEventThroughBinding", "BM_PostEventDirect"));
          std::printf("set_rtpc_value_id, binding / direct: %.2f (goal at most 1.5)\n",
                      in_times.Ratio("BM_SetRtpcThroughBinding", "BM_SetRtpcDirect"));
          std::printf("post_event_id, typed call / direct: %.2f (a call site that knows its types)\n",
                      in_times.Ratio("BM_PostEventThroughTypedCall", "BM_PostEventDirect"));
          std::printf("set_rtpc_value_id, typed call / direct: %.2f (a call site that knows its types)\n",
                      in_times.Ratio("BM_SetRtpcThroughTypedCall", "BM_SetRtpcDirect"));
          std::printf("post_event_id, call by name / direct: %.2f (the host's lookup included)\n",
                      in_times.Ratio("BM_PostEventByName", "BM_PostEventDirect"));
          std::printf("set_rtpc_value_id, host floor / direct: %.2f (the bound call to a method with no engine call)\n",
                      in_times.Ratio("BM_SetRtpcFloorThroughBinding", "BM_SetRtpcDirect"));
          PrintPairedRatios();
        },
        false);
    VX::SoundEngine::SetOfflineRendering(false);
    memdelete(g_pFloor);
    vexlo->unregister_game_obj(g_pNode);
    host.free_object(g_pNode);
    vexlo->shutdown();
  }
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  return rc;
}
