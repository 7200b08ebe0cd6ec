// A frame that starts many plays costs each of them about what it costs one: the work a play does
// on the nodes it registers on stays flat whatever the crowd. Shown by counting the registrations a
// bus looks at or moves while the crowd starts in one frame and stops in another (a count of work,
// not a time), for crowds of a thousand to tens of thousands of plays on one game object.
#include "PlayTestSupport.h"

#include "events/VxURenderer.h"
#include "hierarchy/VxParameterNodeBase.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kMostPlays = 30000;

class PlayCrowdFrame : public PlayEngineTest {
 protected:
  static constexpr VxUniqueID kBus = 900;
  // Room in the command queue for every post of the largest crowd (well under 128 bytes a post).
  PlayCrowdFrame() : PlayEngineTest(kMostPlays * 128u + (1u << 20)) {}

  void LoadBusBank() {
    vxbank::BusRecipe bus;
    bus.id = kBus;
    vxbank::NodeBaseRecipe node;
    node.outputBus = kBus;
    LoadSoundBank(node, kMedia, {bus});
  }
  // The registrations the bus has looked at or moved so far, and how many it holds.
  static void BusWork(VxUInt64& out_uWork, VxUInt32& out_uRegs) {
    CVxParameterNodeBase* p = CVxParameterNodeBase::GetNodePtrAndAddRef(kBus, CVxParameterNodeBase::NodeType_Bus);
    ASSERT_NE(nullptr, p);
    const CVxParamTargetRegistrationArray* pRegs = p->GetParamTargets();
    out_uWork = pRegs ? pRegs->WorkDone() : 0;
    out_uRegs = pRegs ? pRegs->Length() : 0;
    p->Release();
  }
};

TEST_F(PlayCrowdFrame, EachPlayOfACrowdDoesAsMuchWorkOnItsBusAsOnePlay) {
  // Each play finds, adds and later removes its registration through two tables kept at most half
  // full, where linear probing looks at 2.5 entries on average for an absent key and 1.5 for a
  // present one; with the tables' growth (each entry moved once a doubling) and the removal's
  // shift back, a play's start or stop looks at a few registrations on average. The bound leaves
  // room for the luck of the probes and lies far under even the smallest crowd's size.
  constexpr double kMostWorkPerPlay = 32.0;
  JobVoice::s_iFramesToLive = -1;  // plays until stopped
  LoadBusBank();
  VxMonitor::Get()->Unregister(&m_sink);  // no notification per play
  for (const VxUInt32 n : {1000u, 10000u, kMostPlays}) {
    SCOPED_TRACE(n);
    VxUInt64 uWork0 = 0, uWork1 = 0, uWork2 = 0;
    // Beside the plays, the bus's own mix registers on it while it exists (it stays a while after
    // the last voice).
    VxUInt32 uRegs0 = 0, uRegs = 0;
    BusWork(uWork0, uRegs0);
    for (VxUInt32 i = 0; i < n; ++i) ASSERT_NE(0u, Post());
    Render();  // every play starts in this one frame
    BusWork(uWork1, uRegs);
    ASSERT_EQ(n, CVxURenderer::NumContexts());
    ASSERT_GE(uRegs, n);
    ASSERT_LE(uRegs, n + 1);
    VX::SoundEngine::StopAll();
    Render(3);
    BusWork(uWork2, uRegs);
    ASSERT_EQ(0u, CVxURenderer::NumContexts());
    EXPECT_LE(uRegs, 1u);
    EXPECT_LE((double)(uWork1 - uWork0) / n, kMostWorkPerPlay) << "starting";
    EXPECT_LE((double)(uWork2 - uWork1) / n, kMostWorkPerPlay) << "stopping";
  }
}

}  // namespace
}  // namespace vxtest
