// The shapes of actor-mixer tree that banks can hold but no walk over the tree survives: a loop of
// parents (any length, closed within one bank or by a second one) and a chain deeper than the
// engine's threads' stacks. Each is refused where the bank is read, with the result and a message
// naming the node, and whatever loaded beside it plays, stops and unloads; the banks are loaded,
// played and rendered on a thread with the stack the engine gives its own threads.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hierarchy/VxParameterNodeBase.h"
#include "playback/PlayTestSupport.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/EngineThreadStack.h"
#include "support/HangWatchdog.h"
#include "vxbank/VxbActorMixerWriter.h"
#include "vxbank/VxbBusWriter.h"

using namespace vxtest;

namespace {

class NodeTreeShape : public PlayEngineTest {
 protected:
  static constexpr VxUniqueID kFirstMixer = 1000, kStopEvent = 2, kStopAction = 11;

  void SetUp() override {
    PlayEngineTest::SetUp();
    JobVoice::s_iFramesToLive = -1;  // plays until stopped
  }

  enum SoundPlace { Sound_None, Sound_After, Sound_First };
  // A bank with the busses' records, the mixers' records and, unless told not to, a sound under
  // in_soundParent (0: none) routed to in_outputBus (0: none), after the mixers or before them,
  // with its media, a play event and a stop event on it.
  static Bytes BankWith(VxUInt32 in_bankID, const std::vector<Bytes>& in_mixers, SoundPlace in_ePlace,
                        VxUniqueID in_soundParent = 0, const std::vector<Bytes>& in_busses = {},
                        VxUniqueID in_outputBus = 0) {
    vxbank::BankWriter w(in_bankID);
    for (const Bytes& r : in_busses) w.Record(vxbank::Hirc_Bus, r);
    auto sound = [&] {
      w.Media(kMedia, Bytes(256, 3));
      vxbank::SourceRecord src;
      src.sourceID = kMedia;
      src.inMemorySize = 256;
      vxbank::NodeBaseRecipe node;
      node.parent = in_soundParent;
      node.outputBus = in_outputBus;
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    };
    if (in_ePlace == Sound_First) sound();
    for (const Bytes& r : in_mixers) w.Record(vxbank::Hirc_ActorMixer, r);
    if (in_ePlace == Sound_After) sound();
    if (in_ePlace != Sound_None) {
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
      w.Record(vxbank::Hirc_Action, vxbank::ActiveActionRecord(kStopAction, 0x0102, kSound, 0, 4, 0));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kStopEvent, {kStopAction}));
    }
    return w.Build();
  }
  static VXRESULT Load(const Bytes& in_bank, VxUInt32& out_uID) {
    return VX::SoundEngine::LoadBankMemoryCopy(in_bank.data(), (VxUInt32)in_bank.size(), out_uID);
  }
  static VxInt16 PlayCountOf(VxUniqueID in_id, VxUInt32 in_eType = CVxParameterNodeBase::NodeType_Audio) {
    CVxParameterNodeBase* p = CVxParameterNodeBase::GetNodePtrAndAddRef(in_id, in_eType);
    if (!p) return -1;
    const VxInt16 n = p->GetPlayCount();
    p->Release();
    return n;
  }
  // The sound plays (its play counted on every node above it, and up its bus chain when it has
  // one), stops, and its event ends.
  void PlayAndStop(VxUniqueID in_topMixer, VxUniqueID in_topBus = 0) {
    EndOfEventCalls().clear();
    const VxPlayingID id = Post();
    EXPECT_NE(0u, id);
    Render(3);
    EXPECT_EQ(1, PlayCountOf(kSound));
    EXPECT_EQ(1, PlayCountOf(in_topMixer));
    if (in_topBus) {
      EXPECT_EQ(1, PlayCountOf(in_topBus, CVxParameterNodeBase::NodeType_Bus));
    }
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(kStopEvent, kObj));
    Render(3);
    EXPECT_EQ(0, PlayCountOf(kSound));
    EXPECT_EQ(0, PlayCountOf(in_topMixer));
    if (in_topBus) {
      EXPECT_EQ(0, PlayCountOf(in_topBus, CVxParameterNodeBase::NodeType_Bus));
    }
    EXPECT_EQ(std::vector<VxUInt32>{id}, EndOfEventCalls());
  }
  // The texts of the messages that name the object.
  std::vector<std::string> MessagesOn(VxUniqueID in_id) const {
    std::vector<std::string> out;
    for (const Report& r : m_reports.All())
      if (r.code == VX::Monitor::ErrorCode_GameMessage && r.objectID == in_id) out.push_back(r.arg1);
    return out;
  }

  ReportRecorder m_reports;
};

// ---- Loops of parents -------------------------------------------------------------------------

struct LoopCase {
  VxUInt32 uLength;
  bool bAcrossBanks;  // the record that closes the loop comes in a second bank
};

class ParentLoops : public NodeTreeShape, public ::testing::WithParamInterface<LoopCase> {};

// Mixers kFirstMixer + 0 .. n - 1, each the parent of the next; the last one lists the first as
// its child, which closes the loop. The sound sits under the first mixer.
TEST_P(ParentLoops, TheClosingLinkIsRefusedAndTheRestPlaysAndUnloads) {
  const LoopCase c = GetParam();
  HangWatchdog watchdog("ParentLoops", std::chrono::seconds(60));
  std::vector<Bytes> chain = vxbank::NestedActorMixers(kFirstMixer, c.uLength);
  const VxUniqueID last = kFirstMixer + c.uLength - 1;
  vxbank::ActorMixerRecipe closing;
  closing.id = last;
  closing.node.parent = last - 1;
  closing.children = {kFirstMixer};
  chain.back() = vxbank::ActorMixerRecord(closing);
  const std::vector<Bytes> first(chain.begin(), chain.end() - (c.bAcrossBanks ? 1 : 0));
  OnEngineThreadStack([&] {
    VxUInt32 uBank1 = 0, uBank2 = 0;
    if (c.bAcrossBanks) {
      ASSERT_EQ(VX_Success, Load(BankWith(kBank, first, Sound_After, kFirstMixer), uBank1));
      EXPECT_EQ(VX_CannotAddItselfAsAChild, Load(BankWith(kBank + 1, {chain.back()}, Sound_None), uBank2));
      // The first bank's tree is whole and plays.
      PlayAndStop(kFirstMixer);
      EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(uBank1, nullptr));
    } else {
      EXPECT_EQ(VX_CannotAddItselfAsAChild, Load(BankWith(kBank, first, Sound_After, kFirstMixer), uBank1));
      Post();
      Render(3);
      EXPECT_EQ(-1, PlayCountOf(kSound));  // nothing of the bank stayed
    }
  });
  const std::vector<std::string> texts = MessagesOn(kFirstMixer);
  ASSERT_EQ(1u, texts.size());
  EXPECT_NE(std::string::npos, texts[0].find("Object " + std::to_string(kFirstMixer) + " not added under object " +
                                             std::to_string(last)));
  EXPECT_NE(std::string::npos, texts[0].find("loop of parents"));
  for (VxUInt32 i = 0; i < c.uLength; ++i) EXPECT_EQ(-1, PlayCountOf(kFirstMixer + i)) << i;
}

INSTANTIATE_TEST_SUITE_P(Lengths, ParentLoops,
                         ::testing::Values(LoopCase{2, false}, LoopCase{3, false}, LoopCase{17, false}, LoopCase{2, true},
                                           LoopCase{3, true}, LoopCase{17, true}),
                         [](const ::testing::TestParamInfo<LoopCase>& in_info) {
                           return "Length" + std::to_string(in_info.param.uLength) +
                                  (in_info.param.bAcrossBanks ? "AcrossBanks" : "InOneBank");
                         });

// ---- Depth ------------------------------------------------------------------------------------

enum ChainKind {
  Chain_TopFirst,     // mixers from the top down, each naming its parent
  Chain_BottomFirst,  // mixers from the deepest up, each adopting the one below as its child
  Chain_Busses,       // mixers as deep as the bound, and the sound routed to a chain of busses
};
struct DepthCase {
  VxUInt32 uDepth;  // mixers above the sound, or busses in the chain it is routed to
  ChainKind eKind;
};

class DeepChains : public NodeTreeShape, public ::testing::WithParamInterface<DepthCase> {
 protected:
  static constexpr VxUniqueID kFirstBus = 5000000;
};

TEST_P(DeepChains, AChainPastTheBoundIsRefusedAndOneAtTheBoundPlays) {
  const DepthCase c = GetParam();
  const bool bBusses = c.eKind == Chain_Busses;
  const VxUInt32 uMixers = bBusses ? VX_MAX_NODE_TREE_DEPTH : c.uDepth;
  std::vector<Bytes> mixers = vxbank::NestedActorMixers(kFirstMixer, uMixers, c.eKind == Chain_BottomFirst);
  const VxUniqueID deepest = kFirstMixer + uMixers - 1;
  Bytes bank;
  if (c.eKind == Chain_BottomFirst) {
    // The sound comes first, its parent not loaded; the deepest mixer lists it as its child.
    vxbank::ActorMixerRecipe m;
    m.id = deepest;
    m.children = {kSound};
    mixers.front() = vxbank::ActorMixerRecord(m);
    bank = BankWith(kBank, mixers, Sound_First);
  } else if (bBusses) {
    // The busses first, each under the one before; the sound under the mixers and routed to the
    // deepest bus.
    std::vector<Bytes> busses;
    for (VxUInt32 i = 0; i < c.uDepth; ++i) {
      vxbank::BusRecipe bus;
      bus.id = kFirstBus + i;
      bus.parent = i ? bus.id - 1 : 0;
      busses.push_back(vxbank::Bus(bus));
    }
    bank = BankWith(kBank, mixers, Sound_After, deepest, busses, kFirstBus + c.uDepth - 1);
  } else {
    bank = BankWith(kBank, mixers, Sound_After, deepest);
  }
  // The deepest bus of n sits n - 1 levels down; the sound under n mixers, n levels down.
  const bool bFits = bBusses ? c.uDepth - 1 <= VX_MAX_NODE_TREE_DEPTH : c.uDepth <= VX_MAX_NODE_TREE_DEPTH;
  OnEngineThreadStack([&] {
    VxUInt32 uBank = 0;
    if (bFits) {
      ASSERT_EQ(VX_Success, Load(bank, uBank));
      PlayAndStop(kFirstMixer, bBusses ? kFirstBus : 0);
      EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(uBank, nullptr));
    } else {
      EXPECT_EQ(VX_MaxReached, Load(bank, uBank));
      EXPECT_EQ(0u, VX::SoundEngine::PostEvent(kEvent, kObj));  // the event went with the bank
      Render(3);
    }
  });
  EXPECT_EQ(-1, PlayCountOf(kSound));
  EXPECT_EQ(-1, PlayCountOf(kFirstMixer));
  EXPECT_EQ(-1, PlayCountOf(kFirstBus, CVxParameterNodeBase::NodeType_Bus));
  if (bFits) return;
  // The first node placed too deep: top first, the one a level past the bound (the sound when
  // the chain is just one level too long); bottom first, the mixer whose subtree would be a
  // level too deep under its new parent; in a bus chain, the bus a level past the bound.
  VxUniqueID refused = kFirstMixer + VX_MAX_NODE_TREE_DEPTH + 1;
  if (c.eKind == Chain_BottomFirst)
    refused = deepest + 1 - VX_MAX_NODE_TREE_DEPTH;
  else if (bBusses)
    refused = kFirstBus + VX_MAX_NODE_TREE_DEPTH + 1;
  else if (c.uDepth == VX_MAX_NODE_TREE_DEPTH + 1)
    refused = kSound;
  const std::vector<std::string> texts = MessagesOn(refused);
  ASSERT_EQ(1u, texts.size());
  EXPECT_NE(std::string::npos, texts[0].find("Object " + std::to_string(refused) + " not added under object "));
  EXPECT_NE(std::string::npos,
            texts[0].find(" levels deep, more than the limit of " + std::to_string(VX_MAX_NODE_TREE_DEPTH)));
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DeepChains,
    ::testing::Values(DepthCase{VX_MAX_NODE_TREE_DEPTH, Chain_TopFirst}, DepthCase{VX_MAX_NODE_TREE_DEPTH, Chain_BottomFirst},
                      DepthCase{VX_MAX_NODE_TREE_DEPTH + 1, Chain_Busses}, DepthCase{VX_MAX_NODE_TREE_DEPTH + 1, Chain_TopFirst},
                      DepthCase{VX_MAX_NODE_TREE_DEPTH + 1, Chain_BottomFirst},
                      DepthCase{VX_MAX_NODE_TREE_DEPTH + 2, Chain_Busses}, DepthCase{1000, Chain_TopFirst},
                      DepthCase{1000, Chain_BottomFirst}, DepthCase{1000, Chain_Busses}, DepthCase{100000, Chain_TopFirst},
                      DepthCase{100000, Chain_BottomFirst}, DepthCase{100000, Chain_Busses}),
    [](const ::testing::TestParamInfo<DepthCase>& in_info) {
      const ChainKind e = in_info.param.eKind;
      return std::to_string(in_info.param.uDepth) +
             (e == Chain_TopFirst ? "MixersTopFirst" : e == Chain_BottomFirst ? "MixersBottomFirst" : "Busses");
    });

}  // namespace
