// The 3D audio bed mixer over the engine's 3D-audio mixer service, with a host context that makes
// and lists output objects: the bed and passthrough made on the first frame with input, a
// system-eligible input copied into an output object that stays its own across frames, outputs
// ended when their input stops being eligible or when no input comes, parameter changes, system
// objects switched off, and a bus of thousands of objects on a small stack.
#include <gtest/gtest.h>

#include <memory>

#include "DynamicsTestSupport.h"
#include "plugins/effects/bedmixer/Vx3DAudioBedMixerFX.h"
#include "plugins/effects/bedmixer/Vx3DAudioBedMixerFXParams.h"

namespace dyntest {
namespace {

constexpr VxUInt16 kFrames = 64;

// A bus as the bed mixer sees it: a 3D-audio output (objects, a stereo bed, room for system
// objects, passthrough on request) and the output objects the effect asks for.
class BedMixerContext : public fxtest::RecordingEffectContext {
 public:
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override {
    out_config.SetObject();
    out_caps.Clear();
    out_caps.channelConfig = VxChannelConfig(2, 0x3);
    out_caps.uMaxSystemAudioObjects = uMaxSystemObjects;
    out_caps.uAvailableSystemAudioObjects = uMaxSystemObjects;
    out_caps.bHasPassthroughMix = bPassthrough;
    return VX_Success;
  }
  VXRESULT CreateOutputObjects(VxChannelConfig in_config, VxAudioObjects& io_objects) override {
    for (VxUInt32 i = 0; i < io_objects.uNumObjects; ++i) {
      buffers.emplace_back(new OwnedBuffer(in_config.uNumChannels, in_config.uChannelMask, kFrames));
      buffers.back()->buffer.channelConfig = in_config;
      objects.emplace_back(new VxAudioObject);
      objects.back()->key = uNextKey++;
      io_objects.ppObjectBuffers[i] = &buffers.back()->buffer;
      io_objects.ppObjects[i] = objects.back().get();
    }
    ++uCreateCalls;
    return VX_Success;
  }
  void GetOutputObjects(VxAudioObjects& io_objects) override {
    if (io_objects.uNumObjects == 0) {
      io_objects.uNumObjects = (VxUInt32)buffers.size();
      return;
    }
    for (VxUInt32 i = 0; i < io_objects.uNumObjects && i < buffers.size(); ++i) {
      io_objects.ppObjectBuffers[i] = &buffers[i]->buffer;
      io_objects.ppObjects[i] = objects[i].get();
    }
  }
  // The output set the host hands to Execute: every output object made so far.
  Objects Outputs() {
    std::vector<VxAudioBuffer*> b;
    for (auto& p : buffers) b.push_back(&p->buffer);
    Objects o(b);
    for (size_t i = 0; i < objects.size(); ++i) o.pointers[i] = objects[i].get();
    return o;
  }
  VxAudioBuffer* BufferOf(VxUInt64 in_key) {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->key == in_key) return &buffers[i]->buffer;
    return nullptr;
  }
  VxUInt32 uMaxSystemObjects = 8;
  bool bPassthrough = false;
  VxUInt64 uNextKey = 1000;
  int uCreateCalls = 0;
  std::vector<std::unique_ptr<OwnedBuffer>> buffers;
  std::vector<std::unique_ptr<VxAudioObject>> objects;
};

struct BedMixer {
  explicit BedMixer(BedMixerContext& io_ctx, VxUInt16 in_uSystemMode = 0, VxUInt16 in_uMax = 20) : ctx(io_ctx) {
    params = static_cast<Vx3DAudioBedMixerFXParams*>(CreateVx3DAudioBedMixerFXParams(&alloc));
    params->Init(&alloc, nullptr, 0);
    params->m_params.uSystemObjectsMode = in_uSystemMode;
    params->m_params.uMaxSystemObjects = in_uMax;
    fx = static_cast<Vx3DAudioBedMixerFX*>(CreateVx3DAudioBedMixerFX(&alloc));
    format.uSampleRate = 48000;
    format.channelConfig.SetObject();
    initResult = fx->Init(&alloc, &ctx, params, format);
  }
  ~BedMixer() {
    fx->Term(&alloc);
    params->Term(&alloc);
  }
  void Run(Objects& in_inputs) {
    Objects out = ctx.Outputs();
    fx->Execute(in_inputs.set, out.set);
  }
  TestAllocator alloc;
  BedMixerContext& ctx;
  Vx3DAudioBedMixerFXParams* params = nullptr;
  Vx3DAudioBedMixerFX* fx = nullptr;
  VxAudioFormat format;
  VXRESULT initResult = VX_Fail;
};

// A mono object placed in 3D (eligible as a system object) and a stereo one that is not.
struct Inputs {
  Inputs() : mono(1, VX_SPEAKER_FRONT_CENTER, kFrames), stereo(2, 0x3, kFrames), objs({&mono.buffer, &stereo.buffer}) {
    objs.objects[0].key = 42;
    objs.objects[0].positioning.behavioral.spatMode = Vx3DSpatialization_Position;
    objs.objects[0].positioning.behavioral.spatMix = 1.0f;
    objs.objects[1].key = 43;
  }
  void Fill(float in_f) {
    for (VxUInt32 k = 0; k < kFrames; ++k) {
      mono.Channel(0)[k] = in_f + 0.001f * k;
      stereo.Channel(0)[k] = -in_f;
      stereo.Channel(1)[k] = 0.5f * in_f;
    }
  }
  OwnedBuffer mono, stereo;
  Objects objs;
};

TEST(Vx3DAudioBedMixerFX, EligibleInputKeepsItsOutputAcrossFrames) {
  vxtest::ScopedMemoryMgr mem;
  TempAllocScope temp;
  BedMixerContext ctx;
  BedMixer m(ctx);
  ASSERT_EQ(VX_Success, m.initResult);
  ASSERT_EQ(VX_ChannelConfigType_Objects, (VxUInt32)m.format.channelConfig.eConfigType);
  ASSERT_EQ(VX_Success, m.fx->Reset());
  EXPECT_EQ(20u, m.fx->MixerCapabilities().uMaxSystemAudioObjects) << "the parameter's limit";
  Inputs in;
  VxUInt64 systemKey = 0;
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    in.Fill(0.1f * (f + 1));
    m.Run(in.objs);
    ASSERT_EQ(2u, ctx.objects.size()) << "a bed and one system object, made once";
    ASSERT_EQ(1u, m.fx->NumMappings());
    VxAudioBuffer* pBed = ctx.BufferOf(m.fx->BedKey());
    ASSERT_NE(nullptr, pBed);
    EXPECT_EQ(VX_DataReady, pBed->eState);
    EXPECT_EQ(kFrames, pBed->uValidFrames);
    // The stereo input maps one to one into the stereo bed.
    EXPECT_FLOAT_EQ(-0.1f * (f + 1), pBed->GetChannel(0)[10]);
    EXPECT_FLOAT_EQ(0.05f * (f + 1), pBed->GetChannel(1)[10]);
    const VxUInt64 key = ctx.objects[1]->key;
    if (f == 0) systemKey = key;
    EXPECT_EQ(systemKey, key);
    VxAudioBuffer* pSys = ctx.BufferOf(systemKey);
    EXPECT_EQ(std::vector<float>(in.mono.Channel(0), in.mono.Channel(0) + kFrames),
              std::vector<float>(pSys->GetChannel(0), pSys->GetChannel(0) + kFrames));
    EXPECT_EQ(Vx3DSpatialization_Position, ctx.objects[1]->positioning.behavioral.spatMode);
  }
  // No longer passed on (the mixer lists only the stereo input now): its output ends and its
  // mapping goes.
  Objects stereoOnly({&in.stereo.buffer});
  stereoOnly.objects[0].key = 43;
  m.Run(stereoOnly);
  EXPECT_EQ(VX_NoMoreData, ctx.BufferOf(systemKey)->eState);
  EXPECT_EQ(0, ctx.BufferOf(systemKey)->uValidFrames);
  EXPECT_EQ(0u, m.fx->NumMappings());
}

TEST(Vx3DAudioBedMixerFX, NoInputEndsEveryOutputAndTheNextInputMakesANewBed) {
  vxtest::ScopedMemoryMgr mem;
  TempAllocScope temp;
  BedMixerContext ctx;
  ctx.bPassthrough = true;
  BedMixer m(ctx);
  ASSERT_EQ(VX_Success, m.fx->Reset());
  Inputs in;
  in.Fill(0.2f);
  m.Run(in.objs);
  const VxUInt64 bed = m.fx->BedKey(), passthrough = m.fx->PassthroughKey();
  ASSERT_NE(~0ULL, bed);
  ASSERT_NE(~0ULL, passthrough);
  // The unplaced stereo input goes to the passthrough mix.
  EXPECT_FLOAT_EQ(-0.2f, ctx.BufferOf(passthrough)->GetChannel(0)[3]);
  Objects none(std::vector<VxAudioBuffer*>{});
  m.Run(none);
  for (auto& b : ctx.buffers) EXPECT_EQ(VX_NoMoreData, b->buffer.eState);
  EXPECT_EQ(~0ULL, m.fx->BedKey());
  m.Run(in.objs);
  EXPECT_NE(bed, m.fx->BedKey());
  EXPECT_EQ(VX_DataReady, ctx.BufferOf(m.fx->BedKey())->eState);
}

TEST(Vx3DAudioBedMixerFX, SystemObjectsOffAndParameterChanges) {
  vxtest::ScopedMemoryMgr mem;
  TempAllocScope temp;
  BedMixerContext ctx;
  BedMixer m(ctx, 2);  // system objects off
  ASSERT_EQ(VX_Success, m.fx->Reset());
  EXPECT_EQ(0u, m.fx->MixerCapabilities().uMaxSystemAudioObjects);
  Inputs in;
  in.Fill(0.3f);
  Objects stereoOnly({&in.stereo.buffer});
  stereoOnly.objects[0].key = 43;
  m.Run(stereoOnly);
  EXPECT_EQ(1u, ctx.objects.size()) << "a bed only";
  // A parameter change: every output ends in that frame, the mixer is rebuilt, nothing is copied.
  BedMixerContext ctx2;
  BedMixer m2(ctx2);
  ASSERT_EQ(VX_Success, m2.fx->Reset());
  m2.Run(in.objs);
  ASSERT_EQ(2u, ctx2.objects.size());
  const float two = 2.0f;
  ASSERT_EQ(VX_Success, m2.params->SetParam(VX_BEDMIXERFXPARAM_PASSTHROUGH_ID, &two, 4));
  EXPECT_EQ(1u << VX_BEDMIXERFXPARAM_PASSTHROUGH_ID, m2.params->m_params.uChangeFlags);
  const VxUInt64 sys = ctx2.objects[1]->key;
  in.Fill(0.4f);
  m2.Run(in.objs);
  EXPECT_EQ(VX_NoMoreData, ctx2.BufferOf(sys)->eState) << "not copied in the frame of the change";
  EXPECT_EQ(0, m2.params->m_params.uChangeFlags);
}

// Thousands of eligible inputs on a worker with a small stack: the frame's object lists come from
// the frame's temporary memory.
TEST(Vx3DAudioBedMixerFX, ThousandsOfObjectsOnASmallStack) {
  vxtest::ScopedMemoryMgr mem;
  TempAllocScope temp;
  BedMixerContext ctx;
  constexpr VxUInt32 kObjects = 6000;
  ctx.uMaxSystemObjects = kObjects;
  BedMixer m(ctx, 1, (VxUInt16)kObjects);
  ASSERT_EQ(VX_Success, m.fx->Reset());
  std::vector<std::unique_ptr<OwnedBuffer>> bufs;
  std::vector<VxAudioBuffer*> ptrs;
  for (VxUInt32 i = 0; i < kObjects; ++i) {
    bufs.emplace_back(new OwnedBuffer(1, VX_SPEAKER_FRONT_CENTER, kFrames));
    ptrs.push_back(&bufs.back()->buffer);
  }
  Objects in(ptrs);
  for (VxUInt32 i = 0; i < kObjects; ++i) {
    in.objects[i].key = i;
    in.objects[i].positioning.behavioral.spatMode = Vx3DSpatialization_Position;
    in.objects[i].positioning.behavioral.spatMix = 1.0f;
  }
  m.Run(in);  // first frame on this thread: the bed and every system object made
  ASSERT_EQ(kObjects + 1, ctx.objects.size());
  ASSERT_TRUE(RunOnSmallStack([&] { m.Run(in); }));
  EXPECT_EQ(kObjects + 1, ctx.objects.size());
  EXPECT_EQ(kObjects, m.fx->NumMappings());
}

}  // namespace
}  // namespace dyntest
