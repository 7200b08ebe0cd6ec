// A bus's instance limit holds for every play routed through it (and through its child busses,
// unless a child ignores its parents' limits), like any node's global limit.
#include "PlayTestSupport.h"

#include "bank/VxBankMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "events/VxURenderer.h"
#include "vxbank/VxbBusWriter.h"

namespace vxtest {
namespace {

class PlayBusLimit : public PlayEngineTest {
 protected:
  static constexpr VxUniqueID kTop = 900, kChild = 901;
  // A top bus of the given limit and behaviour, a child bus of its own, and the sound on the
  // child bus.
  void LoadBusBank(VxUInt16 in_uTopMax, VxUInt8 in_uTopBehaviour, VxUInt8 in_uChildBehaviour) {
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, Bytes(256, 3));
    vxbank::BusRecipe top, child;
    top.id = kTop;
    top.maxInstances = in_uTopMax;
    top.behaviour = in_uTopBehaviour;
    child.id = kChild;
    child.parent = kTop;
    child.behaviour = in_uChildBehaviour;
    w.Record(vxbank::Hirc_Bus, vxbank::Bus(top));
    w.Record(vxbank::Hirc_Bus, vxbank::Bus(child));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = 256;
    vxbank::NodeBaseRecipe node;
    node.outputBus = kChild;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
};

TEST_F(PlayBusLimit, APlayOverTheBussLimitIsRefusedUnlessABusBelowIgnoresIt) {
  struct Case {
    VxUInt16 uTopMax;
    VxUInt8 uTopBehaviour, uChildBehaviour;
    VxUInt32 uPlaying;
  };
  const Case cases[] = {
      {1, 1, 0, 1},  // one at a time, the newest refused
      {0, 1, 0, 2},  // no limit
      {1, 1, 4, 2},  // the child bus ignores its parents' limits
      {2, 1, 0, 2},
  };
  JobVoice::s_iFramesToLive = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uTopMax * 100 + c.uChildBehaviour);
    LoadBusBank(c.uTopMax, c.uTopBehaviour, c.uChildBehaviour);
    ASSERT_NE(0u, Post());
    ASSERT_NE(0u, Post());
    Render();
    EXPECT_EQ(c.uPlaying, CVxURenderer::NumContexts());
    VX::SoundEngine::StopAll();
    Render(3);
    EXPECT_EQ(0u, CVxURenderer::NumContexts());
    ASSERT_EQ(VX_Success, g_pBankManager->UnloadBankNow(VxBankKey{kBank, 0, nullptr}));
  }
}

}  // namespace
}  // namespace vxtest
