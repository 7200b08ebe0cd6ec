// Registry refusals that keep merged IDs unambiguous, and the global lock that public
// registrations take while the engine runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "bus/VxEffectsMgr.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxFXMemAlloc.h"
#include "soundengine/VxSoundEngine.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

struct TaggedPlugin : public VX::IVxPlugin {
  explicit TaggedPlugin(int in_tag) : tag(in_tag) {}
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~TaggedPlugin();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override { return VX_Success; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = VxPluginTypeEffect;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    return VX_Success;
  }
  int tag;
};
template <int TAG>
VX::IVxPlugin* CreateTagged(VX::IVxPluginMemAlloc* in_pAllocator) {
  void* p = in_pAllocator->Malloc(sizeof(TaggedPlugin), __FILE__, __LINE__);
  return p ? new (p) TaggedPlugin(TAG) : nullptr;
}
IVxSoftwareCodec* NoSrc(void*) { return nullptr; }

class PluginRegistrySafety : public ::testing::Test {
 protected:
  void SetUp() override { CVxEffectsMgr::Term(); }
  void TearDown() override { CVxEffectsMgr::Term(); }
  ScopedMemoryMgr m_mem;
};

// A company of 4096 or a plug-in of 65536 would land on another plug-in's key (company 4096,
// plug-in 0 is company 0, plug-in 1): refused, and the plug-in already there is the one created.
TEST_F(PluginRegistrySafety, IdsTheMergedIdCannotHoldAreRefused) {
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 4095, 65535, CreateTagged<9>, nullptr));
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 1, CreateTagged<1>, nullptr));
  struct Case {
    VxUInt32 company, plugin;
  } const cases[] = {{4096, 0}, {0, 65536}, {0x10000, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {4096, 65535}};
  const VxCodecDescriptor desc = {NoSrc, NoSrc, nullptr, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.company << "/" << c.plugin);
    EXPECT_EQ(VX_InvalidParameter,
              CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, c.company, c.plugin, CreateTagged<2>, nullptr));
    EXPECT_EQ(VX_InvalidParameter, CVxEffectsMgr::RegisterCodec(c.company, c.plugin, desc));
    EXPECT_EQ(VX_InvalidParameter,
              VX::SoundEngine::RegisterPlugin(VxPluginTypeEffect, c.company, c.plugin, CreateTagged<2>, nullptr));
    EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::RegisterCodec(c.company, c.plugin, NoSrc, NoSrc));
  }
  // Nothing new reached the codec table either (company 4096 codec 0 would be 0x10001).
  EXPECT_EQ(nullptr, CVxEffectsMgr::GetCodecDescriptor(0x10001));
  // Freeing the first slot would not help a colliding ID: register after emptying.
  CVxEffectsMgr::Term();
  EXPECT_EQ(VX_InvalidParameter,
            CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 4096, 0, CreateTagged<2>, nullptr));
  EXPECT_FALSE(CVxEffectsMgr::IsPluginRegistered(0x10003));
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, 0, 1, CreateTagged<1>, nullptr));
  VX::IVxPlugin* pPlugin = nullptr;
  VxPluginInfo info;
  ASSERT_EQ(VX_Success, CVxEffectsMgr::Alloc(0x10003, pPlugin, info));
  EXPECT_EQ(1, static_cast<TaggedPlugin*>(pPlugin)->tag);
  pPlugin->Term(VxFXMemAlloc::GetLower());
}

// While a frame holds the global lock, a public registration waits for the frame to end instead
// of growing the table the frame may be searching.
TEST_F(PluginRegistrySafety, ConcurrencyPublicRegistrationWaitsForTheFrame) {
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());

  std::atomic<int> stage{0};
  std::atomic<bool> release{false};
  std::thread frame([&] {
    VX::JobMgr::AcquireGlobalLock();
    stage = 1;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    VX::JobMgr::ReleaseGlobalLock();
  });
  while (stage.load() != 1) std::this_thread::yield();

  std::atomic<int> done{0};
  std::thread caller([&] {
    EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterPlugin(VxPluginTypeEffect, 0, 77, CreateTagged<3>, nullptr));
    done.fetch_add(1);
    EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterCodec(0, 77, NoSrc, NoSrc));
    done.fetch_add(1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(0, done.load());  // still waiting for the frame
  release = true;
  frame.join();
  caller.join();
  EXPECT_EQ(2, done.load());
  EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeEffect, 0, 77));
  EXPECT_TRUE(VX::SoundEngine::IsPluginRegistered(VxPluginTypeCodec, 0, 77));
}

}  // namespace
