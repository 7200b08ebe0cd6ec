// A bus's volume callback: once the game registered one, the bus instance shows the matrix and
// base volume of its connection into its parent (playing ID 0, the registered cookie) when it
// computes them.
#include <gtest/gtest.h>

#include <vector>

#include "LowerEngineTestSupport.h"
#include "bus/VxBusCallbackMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/IndexTestSupport.h"

using namespace vxtest;

namespace {

struct VolumeCalls {
  static inline std::vector<VxSpeakerVolumeMatrixCallbackInfo> calls;
  static void Func(VxSpeakerVolumeMatrixCallbackInfo* in_p) { calls.push_back(*in_p); }
};

}  // namespace

TEST(BusVolumeCallback, ABusWithACallbackShowsItsConnectionToTheGame) {
  LowerEngine e;
  CVxAudioLibIndex index;
  ASSERT_TRUE(index.Init());
  g_pIndex = &index;
  CVxPlayingMgr playing;
  ASSERT_EQ(VX_Success, playing.Init());
  VolumeCalls::calls.clear();
  {
    CVxBus* pA = e.Bus(1);
    CVxBus* pB = e.Bus(2, pA);
    ASSERT_TRUE(AddToIndex(index.GetBusses(), pA));
    ASSERT_TRUE(AddToIndex(index.GetBusses(), pB));
    CVxRegisteredObj* pObj = e.Obj(1);
    VxVPL* d = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(nullptr, pObj), nullptr);
    VxVPL* a = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pA, pObj), d);
    VxVPL* b = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(pB, pObj), a);
    ASSERT_TRUE(d && a && b);
    // The frame may retire mix busses that have nothing to mix: read what the check needs first.
    const VxUInt32 uParentChannels = a->GetMixConfig().uNumChannels;
    int cookie = 0;
    ASSERT_EQ(VX_Success, playing.GetBusCallbackMgr().SetVolumeCallback(2, &VolumeCalls::Func, &cookie));
    e.Frame();
    // Bus 2's one connection (into bus 1), one object: one call. Bus 1 has none registered.
    EXPECT_EQ(1u, VolumeCalls::calls.size());
    for (const VxSpeakerVolumeMatrixCallbackInfo& i : VolumeCalls::calls) {
      EXPECT_EQ(&cookie, i.pCookie);
      EXPECT_EQ(0u, i.playingID);
      EXPECT_EQ(0u, i.eventID);
      EXPECT_EQ(1u, i.gameObjID);
      EXPECT_NE(nullptr, i.pVolumes);
      EXPECT_NE(nullptr, i.pfBaseVolume);
      EXPECT_EQ(uParentChannels, i.outputConfig.uNumChannels);
    }
    EXPECT_EQ(VX_Success, playing.GetBusCallbackMgr().SetVolumeCallback(2, nullptr, nullptr));
    EXPECT_FALSE(CVxLEngine::IsVolumeCallbackEnabled(2));
    for (CVxBus* p : {pA, pB}) {
      index.GetBusses().Lock().WriteLock();
      index.GetBusses().RemoveUnsafe(p->ID(), p);
      index.GetBusses().Lock().WriteUnlock();
    }
  }
  playing.Term();
  index.Term();
  g_pIndex = nullptr;
}
