// The plug-in interfaces as a plug-in implements them: sinks tell their kind apart through
// GetSinkPluginType; source defaults; an in-place effect created through the registry runs.
#include <gtest/gtest.h>

#include <new>

#include "bus/IVxPluginInterfaces.h"
#include "bus/VxEffectsMgr.h"
#include "memory/VxFXMemAlloc.h"
#include "tests/soundengine/SoundEngineFixture.h"
#include "tests/support/NullSinkPlugin.h"

using namespace vxtest;

namespace {

struct ChannelSink : public NullSinkPlugin<ChannelSink, VX::IVxSinkPlugin> {
  // The buffer is never read, so the test can pass null. Only the ramp's end value is kept: a ramp
  // from 0.25 to 0.5 leaves 0.5 in lastGain.
  void Consume(VxAudioBuffer*, VxRamp in_gain) override { lastGain = in_gain.fNext; }
  float lastGain = 0.f;
};
struct ObjectSink : public NullSinkPlugin<ObjectSink, VX::IVx3DAudioSinkPlugin> {
  VXRESULT Get3DAudioCapabilities(Vx3DAudioSinkCapabilities&) override { return VX_Success; }
  void Consume(VxAudioBuffer*, VxAudioBuffer*, const VxAudioObjects&, VxRamp) override {}
};
// Construction is placed in memory from the caller's allocator, and a refused allocation comes
// back as null before any constructor runs.
template <class T>
VX::IVxPlugin* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
  void* p = in_pAllocator->Malloc(sizeof(T), __FILE__, __LINE__);
  return p ? new (p) T() : nullptr;
}

// Overrides nothing beyond the calls listed here, so the envelope, looping, seek, skip and
// relocation answers tested below come from the interface itself. Term frees nothing, which suits
// an instance living on the stack.
struct Silence : public VX::IVxSourcePlugin {
  VXRESULT Term(VX::IVxPluginMemAlloc*) override { return VX_Success; }
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo&) override { return VX_Success; }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxSourcePluginContext*, VX::IVxPluginParam*, VxAudioFormat&) override {
    return VX_Success;
  }
  VxReal32 GetDuration() const override { return 0.f; }
  void Execute(VxAudioBuffer*) override {}
};

TEST(PluginInterfaces, SinksTellTheirKindAndSourcesHaveDefaults) {
  ScopedMemoryMgr mem;
  CVxEffectsMgr::Term();
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 0, 174, Create<ChannelSink>, nullptr));
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeSink, 0, 175, Create<ObjectSink>, nullptr));
  // The merged ID holds the plug-in ID from bit 16 up, the company in the twelve bits below and
  // the type in the low four: 174 is 0xAE, company 0, sink type 7, giving 0xAE0007.
  struct Case {
    VxUInt32 id;
    VxUInt32 kind;
  } const cases[] = {{0xAE0007, 0}, {0xAF0007, 1}};
  for (const Case& c : cases) {
    VX::IVxPlugin* p = nullptr;
    VxPluginInfo info;
    ASSERT_EQ(VX_Success, CVxEffectsMgr::Alloc(c.id, p, info));
    EXPECT_EQ(0u, CVxEffectsMgr::ValidatePluginInfo(c.id, VxPluginTypeSink, info));
    VX::IVxSinkPluginBase* pSink = static_cast<VX::IVxSinkPluginBase*>(p);
    EXPECT_EQ(c.kind, pSink->GetSinkPluginType());
    // The kind must be known before the downcast, because static_cast checks nothing at run time
    // and the two sinks' Consume signatures differ.
    if (c.kind == 0) {
      VxRamp gain;
      gain.fPrev = 0.25f;
      gain.fNext = 0.5f;
      static_cast<VX::IVxSinkPlugin*>(pSink)->Consume(nullptr, gain);
      EXPECT_EQ(0.5f, static_cast<ChannelSink*>(pSink)->lastGain);
    }
    EXPECT_EQ(VX_Success, p->Term(VxFXMemAlloc::GetLower()));
  }
  Silence src;
  VxUInt32 frames = 10;
  EXPECT_EQ(1.f, src.GetEnvelope());
  EXPECT_EQ(VX_Success, src.StopLooping());
  EXPECT_EQ(VX_Success, src.Seek(5));
  EXPECT_EQ(VX_NotImplemented, src.TimeSkip(frames));
  EXPECT_FALSE(src.SupportMediaRelocation());
  EXPECT_EQ(VX_NotImplemented, src.RelocateMedia(nullptr, nullptr));
  // Empties the static registry while mem is still in scope.
  CVxEffectsMgr::Term();
}

}  // namespace
