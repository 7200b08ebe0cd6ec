// The game-sync actions: set state (global whatever the scope), set switch (globally or on the
// event's game object), post trigger (on the game object, or everywhere without one) and the
// use-state toggles (only 0x1002 turns state use on).
#include <gtest/gtest.h>

#include <vector>

#include "events/ActionNodes.h"

using namespace vxtest;

namespace {

class GameSyncActions : public ActionWorld {};

constexpr VxUInt32 kGroup = 500, kStateA = 501, kStateB = 502;

TEST_F(GameSyncActions, SetStateChangesTheGroupForEveryGameObjectWhateverTheScope) {
  ASSERT_EQ(VX_Success, m_states.AddStateGroup(kGroup));
  for (VxUInt16 type : {0x1203, 0x1202}) {
    const VxUInt32 target = type == 0x1203 ? kStateA : kStateB;
    ASSERT_EQ(VX_Success, Run<CVxActionSetState>(type, 0, &a, [&](CVxActionSetState& s) {
                s.SetStateGroup(kGroup);
                s.SetTargetState(target);
              }));
    EXPECT_EQ(target, m_states.GetState(kGroup));
  }
}

TEST_F(GameSyncActions, SetSwitchIsGlobalOnEvenScopesAndPerObjectOnOdd) {
  struct Case {
    VxUInt16 type;
    VxUInt32 heardByA, heardByB;
  };
  // Global value 11 first, then a per-object 22 on a: b keeps hearing the global one.
  const Case cases[] = {{0x1902, 11, 11}, {0x1903, 22, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    const VxUInt32 target = c.type == 0x1902 ? 11u : 22u;
    ASSERT_EQ(VX_Success, Run<CVxActionSetSwitch>(c.type, 0, &a, [&](CVxActionSetSwitch& s) {
                s.SetSwitchGroup(kGroup);
                s.SetTargetSwitch(target);
              }));
    EXPECT_EQ(c.heardByA, m_gs.GetSwitch(kGroup, VxRTPCKey(&a)));
    EXPECT_EQ(c.heardByB, m_gs.GetSwitch(kGroup, VxRTPCKey(&b)));
  }
  // Group 0 is refused by the game-sync manager, and the action answers that.
  EXPECT_NE(VX_Success, Run<CVxActionSetSwitch>(0x1903, 0, &a, [](CVxActionSetSwitch& s) { s.SetTargetSwitch(5); }));
}

struct TriggerListener : IVxTriggerAware {
  void Trigger(VxUInt32 in_id) override { got.push_back(in_id); }
  std::vector<VxUInt32> got;
};

TEST_F(GameSyncActions, ATriggerFiresOnItsGameObjectOrEverywhereWithoutOne) {
  constexpr VxUInt32 kTrigger = 9;
  struct Case {
    VxUInt16 type;
    size_t firedOnA, firedOnB;
  };
  const Case cases[] = {{0x1B03, 1, 0}, {0x1B02, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    TriggerListener onA, onB;
    ASSERT_EQ(VX_Success, m_states.RegisterTrigger(&onA, kTrigger, &a));
    ASSERT_EQ(VX_Success, m_states.RegisterTrigger(&onB, kTrigger, &b));
    ASSERT_EQ(VX_Success, Run<CVxActionTrigger>(c.type, kTrigger, &a));
    EXPECT_EQ(c.firedOnA, onA.got.size());
    EXPECT_EQ(c.firedOnB, onB.got.size());
    m_states.UnregisterTrigger(&onA);
    m_states.UnregisterTrigger(&onB);
  }
}

TEST_F(GameSyncActions, OnlyTheExactUseStateCodeTurnsStatesOn) {
  struct Case {
    VxUInt16 type;
    bool initially, after;
  };
  const Case cases[] = {{0x1002, false, true}, {0x1003, false, false}, {0x1004, true, false},
                        {0x1102, true, false}, {0x1103, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    N(0).UseState(c.initially);
    ASSERT_EQ(VX_Success, Run<CVxActionUseState>(c.type, N(0).ID(), &a));
    EXPECT_EQ(c.after, N(0).IsUsingState());
  }
  // The live edit sets the type, which is what decides.
  CVxActionUseState* p = static_cast<CVxActionUseState*>(CVxAction::Create(0x1102));
  ASSERT_NE(nullptr, p);
  p->UseState(true);
  EXPECT_EQ(0x1002, p->ActionType());
  p->Release();
}

}  // namespace
