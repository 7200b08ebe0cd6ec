// The monitor and state-manager proxies: the subscription a connection starts with and the one
// a Monitor record sets, their replies, and state-group edits seen in the state manager.
#include <gtest/gtest.h>

#include "gamesync/VxStateMgr.h"
#include "monitor/VxMonitorDataCreator.h"
#include "proxies/ProxyTestSupport.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/ByteBuilder.h"

using namespace vxtest;

namespace {

ALMonitorProxyCommandData::Monitor MonitorRecord(VxUInt64 in_uMask) {
  ALMonitorProxyCommandData::Monitor rec;
  rec.m_param1 = in_uMask;
  return rec;
}

StateMgrProxyCommandData::GetState GetStateRecord(VxUInt32 in_group) {
  StateMgrProxyCommandData::GetState rec;
  rec.m_param1 = in_group;
  return rec;
}

// Posts one reply item (type 58) and one error message; returns the types the tool received.
std::vector<VxUInt8> PostReplyAndErrorThenDispatch(const RecordingChannel& in_channel) {
  {
    VxFixedLenDataCreator reply(VxMonitorData::MonitorDataCommandReturn, 4);
    reply.Put(static_cast<VxUInt32>(77));
  }
  VxMonitor::Monitor_PostString("noise", VX::Monitor::ErrorLevel_Error);
  VxMonitor::Get()->DispatchAll();
  std::vector<VxUInt8> types;
  for (const Bytes& item : in_channel.Items()) types.push_back(item[0]);
  return types;
}

class ServiceProxies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    m_fw->SetNotificationChannel(&m_channel);
  }
  void TearDown() override { m_fw->PeerDisconnected(); }
  Executed Run(const Message& in_msg) {
    const Executed ex = Execute(*m_fw, in_msg.Get());
    EXPECT_TRUE(ex.bAccepted);
    return ex;
  }

  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  RecordingChannel m_channel;  // outlives the framework that sends to it
  FrameworkScope m_fw;
};

TEST_F(ServiceProxies, RightAfterTheHandshakeOnlyReplyItemsReachTheToolAndGetStateAnswers) {
  const Executed ex = Run(Message().Add(Handshake()).Add(GetStateRecord(0x1234)));
  ASSERT_GE(ex.reply.size(), 4u);
  VxUInt32 uState = 0xFFFFFFFF;
  std::memcpy(&uState, ex.reply.data() + ex.reply.size() - 4, 4);
  EXPECT_EQ(g_pStateMgr->GetState(0x1234), uState);  // a group never set: the manager's value
  EXPECT_EQ(std::vector<VxUInt8>{58}, PostReplyAndErrorThenDispatch(m_channel));
  ASSERT_EQ(1u, m_channel.Replies().size());
  EXPECT_EQ(ByteBuilder().U32(77).b, m_channel.Replies()[0]);

  // After the tool leaves, nothing more is sent.
  m_fw->PeerDisconnected();
  EXPECT_EQ(1u, PostReplyAndErrorThenDispatch(m_channel).size());
}

TEST_F(ServiceProxies, TheMonitorMaskReplacesTheSubscriptionAndOnlyANonZeroMaskAnswers) {
  Run(Message().Add(Handshake()));
  EXPECT_TRUE(Run(Message().Add(MonitorRecord(0))).reply.empty());
  EXPECT_TRUE(PostReplyAndErrorThenDispatch(m_channel).empty());  // not even the replies

  const VxUInt64 errors = 1ull << VxMonitorData::MonitorDataMessage;
  EXPECT_EQ(ByteBuilder().U32(1).b, Run(Message().Add(MonitorRecord(errors))).reply);
  const std::vector<VxUInt8> types = PostReplyAndErrorThenDispatch(m_channel);
  EXPECT_EQ(std::vector<VxUInt8>{VxMonitorData::MonitorDataMessage}, types);
}

TEST(ServiceProxiesWithoutEngine, AMonitorRecordAnswersEvenWithoutAMonitor) {
  ScopedMemoryMgr mm;
  ASSERT_EQ(nullptr, VxMonitor::Get());
  FrameworkScope fw;
  ASSERT_TRUE(Execute(*fw, Message().Add(Handshake()).Get()).bAccepted);
  EXPECT_EQ(ByteBuilder().U32(1).b, Execute(*fw, Message().Add(MonitorRecord(1ull << 58)).Get()).reply);
  // Without a state manager GetState is read and answers nothing.
  const Executed ex = Execute(*fw, Message().Add(GetStateRecord(5)).Add(MonitorRecord(0)).Get());
  EXPECT_TRUE(ex.bAccepted);
  EXPECT_TRUE(ex.reply.empty());
}

TEST_F(ServiceProxies, ATransitionAddedBothWaysAndRemovedOneWayKeepsTheReverse) {
  using namespace StateMgrProxyCommandData;
  constexpr VxUInt32 kGroup = 77, kA = 1, kB = 2;
  AddStateGroup group;
  group.m_param1 = kGroup;
  AddStateTransition both;
  both.m_group = kGroup;
  both.m_from = kA;
  both.m_to = kB;
  both.m_iTimeMs = 500;
  both.m_bBothDirections = true;
  RemoveStateTransition oneWay;
  oneWay.m_group = kGroup;
  oneWay.m_from = kA;
  oneWay.m_to = kB;
  SetDefaultTransitionTime defaultTime;
  defaultTime.m_param1 = kGroup;
  defaultTime.m_param2 = 250;
  Run(Message().Add(Handshake()).Add(group).Add(both).Add(defaultTime));
  EXPECT_TRUE(g_pStateMgr->HasStateGroup(kGroup));
  EXPECT_EQ(2u, g_pStateMgr->NumStateTransitions());
  VxUInt32 uDefault = 0;
  EXPECT_TRUE(g_pStateMgr->GetDefaultTransitionTime(kGroup, uDefault));
  EXPECT_EQ(250u, uDefault);

  Run(Message().Add(oneWay));
  EXPECT_EQ(1u, g_pStateMgr->NumStateTransitions());
  Run(Message().Add(oneWay));  // the same pair again: nothing left to remove
  EXPECT_EQ(1u, g_pStateMgr->NumStateTransitions());
  RemoveStateTransition reverse;
  reverse.m_group = kGroup;
  reverse.m_from = kB;
  reverse.m_to = kA;
  Run(Message().Add(reverse));
  EXPECT_EQ(0u, g_pStateMgr->NumStateTransitions());

  // SetState goes through the engine's queue; GetState then answers the new state.
  SetState set;
  set.m_param1 = kGroup;
  set.m_param2 = kB;
  Run(Message().Add(set));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(ByteBuilder().U32(kB).b, Run(Message().Add(GetStateRecord(kGroup))).reply);

  RemoveStateGroup remove;
  remove.m_param1 = kGroup;
  Run(Message().Add(remove));
  EXPECT_FALSE(g_pStateMgr->HasStateGroup(kGroup));
}

}  // namespace
