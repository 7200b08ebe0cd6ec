// Moving event nodes: 1,000 VxEvent3D nodes in the host's tree, each moved along its own circle
// every frame, and one frame's _process of all of them as the host runs it (the notification, the
// node's virtual called through the binding with its delta, the global transform, set_3d_position
// into the command queue). The queued records are processed after each frame, untimed, on this
// thread (offline rendering), so that only what the game thread pays is measured.
//
// The reference, in the same rounds: OpenAL Soft on a loopback device (float stereo, 48 kHz)
// with 1,000 sources, whose positions and directions are set for the same movement with
// alSource3f(AL_POSITION) and alSource3f(AL_DIRECTION). Printed: the median of the rounds' ratios
// of thread CPU time, engine / reference (goal at most 2).
// --rounds R sets the rounds (default 101), --nodes N the node count (default 1000).
#include <benchmark/benchmark.h>

#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <godot_cpp/classes/node3d.hpp>

#include "bench/support/BenchOpenAL.h"
#include "bench/support/BenchRatios.h"
#include "extension/src/register_types.h"
#include "extension/src/scene/vx_event.h"
#include "extension/src/vexlo_gdextension.h"
#include "soundengine/VxSoundEngine.h"
#include "tools/vexlo-host/Host.h"

namespace {

// Where node i stands in frame f, and which way it faces: its own circle of 2 to 60 m.
struct Pose {
  float x, y, z, dx, dz;
};
Pose PoseOf(unsigned in_i, unsigned in_frame) {
  const float r = 2.0f + 58.0f * (float)(in_i % 97) / 96.0f;
  const float a = 0.01f * (float)in_frame + 0.37f * (float)in_i;
  const float c = std::cos(a), s = std::sin(a);
  return {r * c, 1.0f + 0.01f * (float)(in_i % 7), r * s, -s, c};
}

// How a frame reaches a node's _process: the host's notification (which looks the virtual up by
// name on every call), or the virtual resolved once per node and called with the frame's delta,
// as the engine keeps it per instance.
enum class Road { Notification, ResolvedVirtual };

struct Nodes {
  std::vector<VxEvent3D*> nodes;
  std::vector<GDXVirtualCall> process;  // each node's _process, resolved once
};

// The nodes' side: move every node (untimed), then time one frame's _process of all of them;
// then the records go to the engine, untimed.
double EngineFrame(const Nodes& in, unsigned in_frame, Road in_road) {
  const std::vector<VxEvent3D*>& in_nodes = in.nodes;
  for (unsigned i = 0; i < in_nodes.size(); ++i) {
    const Pose p = PoseOf(i, in_frame);
    // Facing along (dx, 0, dz): the turn about +Y that takes the node's front, its local -Z, there.
    const float turn = std::atan2(-p.dx, -p.dz);
    in_nodes[i]->set_transform(godot::Transform3D(godot::Basis(godot::Vector3(0, 1, 0), turn), godot::Vector3(p.x, p.y, p.z)));
  }
  const godot::Variant delta(1.0 / 60.0);
  const GDXConstVariantPtr args[1] = {&delta};
  const double t0 = vxbench::ThreadCpuNs();
  if (in_road == Road::Notification) {
    for (VxEvent3D* n : in_nodes) n->notification(godot::Node::NOTIFICATION_PROCESS);
  } else {
    for (size_t i = 0; i < in_nodes.size(); ++i) in.process[i](in_nodes[i], args, 1, nullptr);
  }
  const double t1 = vxbench::ThreadCpuNs();
  VX::SoundEngine::ProcessMessageQueue();
  return t1 - t0;
}

double ReferenceFrame(const std::vector<ALuint>& in_sources, unsigned in_frame) {
  const double t0 = vxbench::ThreadCpuNs();
  for (unsigned i = 0; i < in_sources.size(); ++i) {
    const Pose p = PoseOf(i, in_frame);
    alSource3f(in_sources[i], AL_POSITION, p.x, p.y, p.z);
    alSource3f(in_sources[i], AL_DIRECTION, p.dx, 0.0f, p.dz);
  }
  const double t1 = vxbench::ThreadCpuNs();
  return t1 - t0;
}

unsigned ParseArg(int argc, char** argv, const char* in_name, unsigned in_default) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], in_name) == 0) return (unsigned)std::strtoul(argv[i + 1], nullptr, 10);
  return in_default;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned rounds = ParseArg(argc, argv, "--rounds", 101), count = ParseArg(argc, argv, "--nodes", 1000);
  char tmpl[] = "/tmp/vexlo-bench-nodes-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 1;
  vexlo_host::HostOptions options;
  options.project_dir = dir;
  options.echo = false;
  int rc = 1;
  {
    vexlo_host::Host host(options);
    if (!host.load_extension_entry(&vexlo_library_init, "vexlo")) return 1;
    Vexlo* vexlo = Vexlo::get_singleton();
    vexlo->init();
    if (!vexlo->is_initialized()) {
      std::fprintf(stderr, "the engine did not start\n");
      return 1;
    }
    VX::SoundEngine::SetOfflineRendering(true);
    Nodes nodes;
    for (unsigned i = 0; i < count; ++i) {
      VxEvent3D* n = static_cast<VxEvent3D*>(host.instantiate("VxEvent3D"));
      host.root()->add_child(n);  // registers its game object
      nodes.nodes.push_back(n);
      nodes.process.push_back(godot::internal::gdx.object_get_virtual(n, "_process"));
      if (!nodes.process.back()) {
        std::fprintf(stderr, "VxEvent3D has no _process\n");
        return 1;
      }
    }
    VX::SoundEngine::ProcessMessageQueue();
    {
      vxbench::OpenALLoopback al(48000, (ALCint)count);
      if (!al.Ok()) {
        std::fprintf(stderr, "no OpenAL loopback device\n");
        return 1;
      }
      std::vector<ALuint> sources(count);
      alGenSources((ALsizei)count, sources.data());
      if (alGetError() != AL_NO_ERROR) {
        std::fprintf(stderr, "OpenAL could not make %u sources\n", count);
        return 1;
      }
      // Warm both sides, then the paired rounds: engine frame, reference frame, and again.
      for (unsigned f = 0; f < 5; ++f) {
        EngineFrame(nodes, f, Road::ResolvedVirtual);
        ReferenceFrame(sources, f);
      }
      for (Road road : {Road::ResolvedVirtual, Road::Notification}) {
        std::vector<double> ratios, engine_ns, reference_ns;
        for (unsigned r = 0; r < rounds; ++r) {
          const double e = EngineFrame(nodes, 10 + r, road), ref = ReferenceFrame(sources, 10 + r);
          if (e > 0 && ref > 0) {
            ratios.push_back(e / ref);
            engine_ns.push_back(e / count);
            reference_ns.push_back(ref / count);
          }
        }
        const bool resolved = road == Road::ResolvedVirtual;
        std::printf("%u moving VxEvent3D nodes, one frame's _process (%s): %.0f ns a node; OpenAL Soft setting "
                    "AL_POSITION and AL_DIRECTION: %.0f ns a source\n",
                    count, resolved ? "the virtual resolved once per node" : "through the host's notification",
                    vxbench::Median(engine_ns), vxbench::Median(reference_ns));
        std::printf("engine / reference, median of %u paired rounds (thread CPU time): %.2f%s\n", rounds,
                    vxbench::Median(ratios), resolved ? " (goal at most 2)" : " (the host's lookups included)");
      }
      vxbench::DeleteObjects(sources, 0, nullptr, 0);
    }
    VX::SoundEngine::SetOfflineRendering(false);
    for (VxEvent3D* n : nodes.nodes) host.free_object(n);
    vexlo->shutdown();
    rc = 0;
  }
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  return rc;
}
