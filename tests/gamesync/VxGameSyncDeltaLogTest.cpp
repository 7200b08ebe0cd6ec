// What the game-sync manager tells the parameter-delta log: keys that gain and lose a value, each
// value change as the brace its targets log into, defaults, and the recap of every key's value.
#include <gtest/gtest.h>

#include <vector>

#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "monitor/VxDeltaMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/DeltaLogCapture.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;
using objitems::At;
using objitems::Bytes;

namespace {

constexpr VxUInt32 kParam = 1201;
const VxGameSyncID kGP(VxGameSyncType_GameParameter, kParam);

// A target that logs one pipeline ID whenever it is told of a change.
class LoggingTarget : public IVxGameSyncTarget {
 public:
  explicit LoggingTarget(const VxRTPCKey& in_key) : key(in_key) {}
  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return key; }
  void OnGameSyncValueChanged(VxGameSyncID, const VxRTPCKey&, const VxGSValue&, const VxGSValue&) override {
    VxDeltaMonitorEnabled::LogPipelineID(0x5151);
  }
  VxRTPCKey key;
};

// Records as (kind, reason, key hash, the rest).
struct Rec {
  VxUInt8 kind, reason;
  VxUInt64 hash;
};
Rec Head(const Bytes& in_r) { return {At<VxUInt8>(in_r, 0), At<VxUInt8>(in_r, 1), At<VxUInt64>(in_r, 2)}; }

VxUInt64 HashOf(const VxRTPCKey& in_key) { return VxDeltaMonitorEnabled::ComputeRtpcKeyHash(kGP, in_key); }

// Kind, reason (a game parameter's), key hash and, where the record has it, this parameter's ID.
void ExpectHead(const Bytes& in_r, VxUInt8 in_uKind, const VxRTPCKey& in_key) {
  const Rec h = Head(in_r);
  EXPECT_EQ(in_uKind, h.kind);
  EXPECT_EQ(9, h.reason);
  EXPECT_EQ(HashOf(in_key), h.hash);
  if (in_uKind != 7) {
    EXPECT_EQ(kParam, At<VxUInt32>(in_r, 10));
  }
}
void ExpectKeyAdded(const Bytes& in_r, const VxRTPCKey& in_key, VxUInt8 in_uFields) {
  ExpectHead(in_r, 6, in_key);
  EXPECT_EQ(in_uFields, At<VxUInt8>(in_r, 14));
}
void ExpectValue(const Bytes& in_r, const VxRTPCKey& in_key, float in_f, size_t in_uExtra = 0) {
  ASSERT_EQ(2u + 16u + in_uExtra, in_r.size());
  ExpectHead(in_r, 3, in_key);
  EXPECT_EQ(in_f, At<float>(in_r, 14));
}
void ExpectKeyRemoved(const Bytes& in_r, const VxRTPCKey& in_key) {
  ASSERT_EQ(10u, in_r.size());
  ExpectHead(in_r, 7, in_key);
}

class GameSyncDeltaLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_mgr.Init());
    g_pGameSyncMgr = &m_mgr;
    g_pTransitionManager = &m_tm;
  }
  void TearDown() override {
    m_tm.Term();
    m_mgr.Term();
    g_pGameSyncMgr = nullptr;
    g_pTransitionManager = nullptr;
  }
  VXRESULT Set(const VxRTPCKey& in_key, float in_f) {
    return m_mgr.SetGameSyncValue(kGP, in_key, in_f, nullptr, VxValueMeaning_Absolute, false);
  }

  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Crt};
  CVxTransitionManager m_tm;
  CVxGameSyncMgr m_mgr;
  CVxRegisteredObj G{100};
};

}  // namespace

TEST_F(GameSyncDeltaLog, KeysAndValuesAreLoggedAsTheyComeAndGo) {
  DeltaLogCapture log(true);
  const VxRTPCKey global, atG(&G);
  // The first value: the entry's global key, the object's key, then the change 0 -> 5.
  ASSERT_EQ(VX_Success, Set(atG, 5.f));
  std::vector<Bytes> r = log.Records();
  ASSERT_EQ(3u, r.size());
  ExpectKeyAdded(r[0], global, 0);
  EXPECT_EQ(15u, r[0].size());
  ExpectKeyAdded(r[1], atG, 1);
  ASSERT_EQ(15u + 16u, r[1].size());
  EXPECT_EQ(100u, At<VxUInt64>(r[1], 15));
  EXPECT_EQ((VxUInt64)(VxUIntPtr)&G, At<VxUInt64>(r[1], 23));
  ExpectValue(r[2], atG, 5.f);
  // The same bits again at a known key: nothing.
  ASSERT_EQ(VX_Success, Set(atG, 5.f));
  EXPECT_TRUE(log.Records().empty());
  // Unset: back to the default (a change), then the key goes.
  ASSERT_EQ(VX_Success, m_mgr.UnsetGameSyncValue(kGP, atG, nullptr));
  r = log.Records();
  ASSERT_EQ(2u, r.size());
  ExpectValue(r[0], atG, 0.f);
  ExpectKeyRemoved(r[1], atG);
  // A new key whose value equals what it inherits: added, and its value logged all the same.
  ASSERT_EQ(VX_Success, Set(atG, 0.f));
  r = log.Records();
  ASSERT_EQ(2u, r.size());
  ExpectKeyAdded(r[0], atG, 1);
  ExpectValue(r[1], atG, 0.f);
  // A default is the global key's value.
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(kGP, 2.5f));
  r = log.Records();
  ASSERT_EQ(1u, r.size());
  ExpectValue(r[0], global, 2.5f);
}

TEST_F(GameSyncDeltaLog, TargetsLogIntoTheBraceOfTheChange) {
  const VxRTPCKey atG(&G);
  LoggingTarget t(atG);
  ASSERT_EQ(VX_Success, m_mgr.RegisterGameSyncTarget(kGP, &t));
  {
    // Game syncs are not logged: only what a target adds makes the change worth posting.
    DeltaLogCapture log(false);
    ASSERT_EQ(VX_Success, Set(atG, 3.f));
    std::vector<Bytes> r = log.Records();
    ASSERT_EQ(1u, r.size());
    ExpectValue(r[0], atG, 3.f, 4);
    EXPECT_EQ(0x5151u, At<VxUInt32>(r[0], 18));
    // Nothing reaches the target: nothing at all.
    ASSERT_EQ(VX_Success, Set(VxRTPCKey(&G, 7), 3.f));
    EXPECT_TRUE(log.Records().empty());
  }
  m_mgr.UnregisterGameSyncTarget(kGP, &t);
}

TEST_F(GameSyncDeltaLog, ARecapGivesEveryKeyAndItsValue) {
  const VxRTPCKey global, atG(&G);
  ASSERT_TRUE(m_mgr.SetDefaultGameSyncValue(kGP, 1.5f));
  ASSERT_EQ(VX_Success, Set(atG, 4.f));
  DeltaLogCapture log(true);
  EXPECT_TRUE(log.Records().empty());
  m_mgr.RecapGameSyncValues();
  // Entries the manager makes for itself recap too; this parameter's records come in this order.
  std::vector<Bytes> r;
  for (const Bytes& b : log.Records())
    if (b.size() >= 14 && At<VxUInt32>(b, 10) == kParam) r.push_back(b);
  ASSERT_EQ(4u, r.size());
  ExpectKeyAdded(r[0], global, 0);
  ExpectValue(r[1], global, 1.5f);
  ExpectKeyAdded(r[2], atG, 1);
  ExpectValue(r[3], atG, 4.f);
}
