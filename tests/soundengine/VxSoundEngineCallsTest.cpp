// Public calls through the queue to their handlers, the call frame's refusals, and the frame's
// buffers-to-render arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "lower/VxLEngine.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

class SoundEngineCalls : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
};

// One public call with the arguments of a case; void calls answer VX_Success.
typedef std::function<VXRESULT()> Call;

VxWorldTransform ValidTransform() {
  VxWorldTransform t;
  t.SetPosition(1.0f, 2.0f, 3.0f);
  return t;
}

struct NotInitCase {
  const char* reportedName;  // the call's own name in the code-205 report
  Call call;
  VXRESULT expected;
};

TEST_F(SoundEngineCalls, EveryCallBeforeInitIsRefusedWithCode205AndItsName) {
  static const VxWorldTransform t = ValidTransform();
  const NotInitCase cases[] = {
      {"RenderAudio", [] { return VX::SoundEngine::RenderAudio(); }, VX_NotInitialized},
      {"ProcessMessageQueue", [] { VX::SoundEngine::ProcessMessageQueue(); return VX_Success; }, VX_Success},
      {"_SetRTPCValue", [] { return VX::SoundEngine::SetRTPCValue(1u, 0.5f); }, VX_NotInitialized},
      {"_SetRTPCValue", [] { return VX::SoundEngine::SetRTPCValue("x", 0.5f); }, VX_NotInitialized},
      {"SetRTPCValueByPlayingID", [] { return VX::SoundEngine::SetRTPCValueByPlayingID(1u, 0.5f, 3); }, VX_NotInitialized},
      {"ResetRTPCValue", [] { return VX::SoundEngine::ResetRTPCValue(1u); }, VX_NotInitialized},
      {"SetSwitch", [] { return VX::SoundEngine::SetSwitch(1u, 2u, 5); }, VX_NotInitialized},
      {"SetSwitch", [] { return VX::SoundEngine::SetSwitch("a", "b", 5); }, VX_NotInitialized},
      {"PostTrigger", [] { return VX::SoundEngine::PostTrigger(1u, 5); }, VX_NotInitialized},
      {"PostTrigger", [] { return VX::SoundEngine::PostTrigger("t", 5); }, VX_NotInitialized},
      {"SetState", [] { return VX::SoundEngine::SetState(1u, 2u); }, VX_NotInitialized},
      {"SetState", [] { return VX::SoundEngine::SetState("g", "s"); }, VX_NotInitialized},
      {"RegisterGameObj", [] { return VX::SoundEngine::RegisterGameObj(5, "n"); }, VX_NotInitialized},
      {"UnregisterGameObj", [] { return VX::SoundEngine::UnregisterGameObj(5); }, VX_NotInitialized},
      {"UnregisterAllGameObj", [] { return VX::SoundEngine::UnregisterAllGameObj(); }, VX_NotInitialized},
      {"SetPositionInternal", [] { return VX::SoundEngine::SetPosition(5, t); }, VX_NotInitialized},
      {"_SetMultiplePositions", [] { return VX::SoundEngine::SetMultiplePositions(5, &t, 1); }, VX_NotInitialized},
      {"SetScalingFactor", [] { return VX::SoundEngine::SetScalingFactor(5, 2.0f); }, VX_NotInitialized},
      {"StopAll", [] { VX::SoundEngine::StopAll(); return VX_Success; }, VX_Success},
      {"StopPlayingID", [] { VX::SoundEngine::StopPlayingID(0); return VX_Success; }, VX_Success},
      {"SetRandomSeed", [] { return VX::SoundEngine::SetRandomSeed(7); }, VX_NotInitialized},
      {"SetOfflineRenderingFrameTime", [] { return VX::SoundEngine::SetOfflineRenderingFrameTime(0.01f); }, VX_NotInitialized},
      {"SetOfflineRendering", [] { return VX::SoundEngine::SetOfflineRendering(true); }, VX_NotInitialized},
  };
  ReportRecorder reports;
  for (const NotInitCase& c : cases) {
    SCOPED_TRACE(c.reportedName);
    reports.Clear();
    EXPECT_EQ(c.expected, c.call());
    const std::vector<Report> all = reports.All();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(205u, all[0].code);
    EXPECT_EQ(c.reportedName, all[0].arg1);
    EXPECT_EQ((VxUInt32)VX::Monitor::ErrorLevel_Error, all[0].level);
  }
}

struct RefusalCase {
  const char* label;
  Call call;
  VXRESULT expected;
  VxUInt32 code;
  std::vector<std::string> args;  // the report's arguments, in template order
  VxGameObjectID gameObj;          // the report's game object
};

// Refusals on the caller's thread: the result, one report with its code and arguments, and no
// record in the queue.
TEST_F(SoundEngineCalls, BadArgumentsAreRefusedWithTheirCodeAndNothingIsQueued) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  const VxReal32 nan = std::numeric_limits<VxReal32>::quiet_NaN();
  const VxReal32 inf = std::numeric_limits<VxReal32>::infinity();
  const VxReal32 fmax = std::numeric_limits<VxReal32>::max();
  const VxGameObjectID none = VX_INVALID_GAME_OBJECT;
  const VxGameObjectID reserved = 0xFFFFFFFFFFFFFFE0ULL;
  static const VxWorldTransform good = ValidTransform();
  static VxWorldTransform bad = ValidTransform();
  bad.SetPosition(nan, 0, 0);
  const std::string sRtpc = "VX::SoundEngine::SetRTPCValue";
  const RefusalCase cases[] = {
      {"rtpc nan", [=] { return VX::SoundEngine::SetRTPCValue(1u, nan, 9); }, VX_InvalidFloatValue, 181, {"in_Value", sRtpc}, 9},
      {"rtpc inf", [=] { return VX::SoundEngine::SetRTPCValue(1u, -inf); }, VX_InvalidFloatValue, 181, {"in_Value", sRtpc}, none},
      {"rtpc largest float", [=] { return VX::SoundEngine::SetRTPCValue(1u, fmax); }, VX_InvalidFloatValue, 181, {"in_Value", sRtpc}, none},
      {"rtpc by name nan", [=] { return VX::SoundEngine::SetRTPCValue("hp", nan); }, VX_InvalidFloatValue, 181, {"in_Value", sRtpc}, none},
      {"rtpc null name", [] { return VX::SoundEngine::SetRTPCValue((const char*)nullptr, 1.0f, 4); }, VX_InvalidID, 195,
       {"in_pszRtpcName", sRtpc}, 4},
      {"rtpc unknown playing id", [] { return VX::SoundEngine::SetRTPCValueByPlayingID(1u, 1.0f, 4242); },
       VX_PlayingIDNotFound, 131, {"4242", "VX::SoundEngine::SetRTPCValueByPlayingID"}, none},
      {"switch null group", [] { return VX::SoundEngine::SetSwitch(nullptr, "s", 4); }, VX_InvalidID, 195,
       {"in_pszSwitchGroup", "VX::SoundEngine::SetSwitch"}, 4},
      {"switch null state", [] { return VX::SoundEngine::SetSwitch("g", nullptr, 4); }, VX_InvalidID, 195,
       {"in_pszSwitchState", "VX::SoundEngine::SetSwitch"}, 4},
      {"trigger null", [] { return VX::SoundEngine::PostTrigger((const char*)nullptr, 4); }, VX_InvalidID, 195,
       {"in_pszTrigger", "VX::SoundEngine::PostTrigger"}, 4},
      {"state null group", [] { return VX::SoundEngine::SetState(nullptr, "x"); }, VX_InvalidID, 195,
       {"in_pszStateGroup", "VX::SoundEngine::SetState"}, none},
      {"state null state", [] { return VX::SoundEngine::SetState("g", nullptr); }, VX_InvalidID, 195,
       {"in_pszState", "VX::SoundEngine::SetState"}, none},
      {"register reserved", [=] { return VX::SoundEngine::RegisterGameObj(reserved); }, VX_InvalidParameter, 195,
       {"in_GameObj", "VX::SoundEngine::RegisterGameObj"}, reserved},
      {"unregister none", [=] { return VX::SoundEngine::UnregisterGameObj(none); }, VX_InvalidParameter, 195,
       {"in_GameObj", "VX::SoundEngine::UnregisterGameObj"}, none},
      {"position reserved", [=] { return VX::SoundEngine::SetPosition(reserved, good); }, VX_InvalidParameter, 195,
       {"in_GameObj", "VX::SoundEngine::SetPosition"}, reserved},
      {"position no flag", [] { return VX::SoundEngine::SetPosition(5, good, 0); }, VX_InvalidParameter, 195,
       {"in_eFlags", "VX::SoundEngine::SetPosition"}, 5},
      {"position nan", [] { return VX::SoundEngine::SetPosition(5, bad); }, VX_InvalidParameter, 132,
       {"VX::SoundEngine::SetPosition"}, 5},
      {"positions null", [] { return VX::SoundEngine::SetMultiplePositions(5, (const VxWorldTransform*)nullptr, 2); }, VX_InvalidParameter, 195,
       {"in_pPositions", "VX::SoundEngine::SetMultiplePositions"}, 5},
      {"positions type", [] { return VX::SoundEngine::SetMultiplePositions(5, &good, 1, 3); }, VX_InvalidParameter, 195,
       {"in_eMultiPositionType", "VX::SoundEngine::SetMultiplePositions"}, 5},
      {"positions no flag", [] { return VX::SoundEngine::SetMultiplePositions(5, &good, 1, 1, 0); }, VX_InvalidParameter,
       195, {"in_eFlags", "VX::SoundEngine::SetMultiplePositions"}, 5},
      {"scaling zero", [] { return VX::SoundEngine::SetScalingFactor(5, 0.0f); }, VX_InvalidParameter, 195,
       {"in_fAttenuationScalingFactor", "VX::SoundEngine::SetScalingFactor"}, 5},
      {"scaling -inf", [=] { return VX::SoundEngine::SetScalingFactor(5, -inf); }, VX_InvalidParameter, 195,
       {"in_fAttenuationScalingFactor", "VX::SoundEngine::SetScalingFactor"}, 5},
      {"scaling nan", [=] { return VX::SoundEngine::SetScalingFactor(5, nan); }, VX_InvalidFloatValue, 181,
       {"in_fAttenuationScalingFactor", "VX::SoundEngine::SetScalingFactor"}, 5},
      {"scaling inf", [=] { return VX::SoundEngine::SetScalingFactor(5, inf); }, VX_InvalidFloatValue, 181,
       {"in_fAttenuationScalingFactor", "VX::SoundEngine::SetScalingFactor"}, 5},
      {"offline frame time nan", [=] { return VX::SoundEngine::SetOfflineRenderingFrameTime(nan); }, VX_InvalidFloatValue,
       181, {"in_fFrameTimeInSeconds", "VX::SoundEngine::SetOfflineRenderingFrameTime"}, none},
  };
  ReportRecorder reports;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    reports.Clear();
    EXPECT_EQ(c.expected, c.call());
    const std::vector<Report> all = reports.All();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(c.code, all[0].code);
    const size_t n = std::min(c.args.size(), all[0].args.size());
    EXPECT_EQ(c.args, std::vector<std::string>(all[0].args.begin(), all[0].args.begin() + (long)n));
    EXPECT_EQ(c.gameObj, all[0].gameObj);
    EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  }
}

// Values at the edges that must pass, and the silent cases that queue nothing.
TEST_F(SoundEngineCalls, EdgeValuesAreAcceptedAndPlayingIdZeroIsIgnored) {
  ScopedEngine engine;
  ReportRecorder reports;
  EXPECT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(1u, -3.4e38f));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(0xFFFFFFFFFFFFFFDFULL));
  EXPECT_EQ(VX_Success, VX::SoundEngine::SetMultiplePositions(5, (const VxWorldTransform*)nullptr, 0));  // no position at all
  EXPECT_EQ(VX_Success, VX::SoundEngine::SetSwitch("", "s", 5));                // the empty name's hash is not 0
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterAllGameObj());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  VX::SoundEngine::StopPlayingID(0);
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  for (const Report& r : reports.All()) EXPECT_NE(195u, r.code);
}

// A record already reserved when a later position turns out invalid is cancelled as a whole.
TEST_F(SoundEngineCalls, InvalidThirdPositionCancelsTheWholeRecord) {
  ScopedEngine engine;
  ReportRecorder reports;
  VxWorldTransform t[3] = {ValidTransform(), ValidTransform(), ValidTransform()};
  t[2].SetPosition(std::numeric_limits<VxReal32>::infinity(), 0, 0);
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::SetMultiplePositions(5, t, 3));
  EXPECT_EQ(1u, reports.CountOf(132));
  VxQueuedMsg* p = g_pAudioMgr->Queue().BeginRead();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(64u, p->type);  // the reader skips it
  EXPECT_EQ(4u + 16u + 56u * 3u, p->size);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
}

// A record of more positions than the queue can hold is refused before anything is reserved, with
// the count and the largest count that fits.
TEST_F(SoundEngineCalls, TooManyPositionsReportTheLimitThatFits) {
  const VxUInt32 kQueue = 4096;
  ScopedEngine engine(SyncSettings(kQueue));
  ASSERT_EQ(VX_Success, engine.Result());
  ReportRecorder reports;
  std::vector<VxWorldTransform> t(100, ValidTransform());
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::SetMultiplePositions(5, t.data(), 100));
  const std::vector<Report> all = reports.All();
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(129u, all[0].code);
  ASSERT_EQ(3u, all[0].args.size());
  EXPECT_EQ("VX::SoundEngine::SetMultiplePositions", all[0].args[0]);
  EXPECT_EQ("100", all[0].args[1]);
  EXPECT_EQ(std::to_string((kQueue - 20) / 56), all[0].args[2]);  // head of 20 bytes, 56 a position
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
}

// A name longer than the queue is refused by the queue itself (code 64).
TEST_F(SoundEngineCalls, NameTooLongForTheQueueIsCommandTooLarge) {
  ScopedEngine engine(SyncSettings(1024));
  ReportRecorder reports;
  const std::string name(2000, 'n');
  EXPECT_EQ(VX_CommandTooLarge, VX::SoundEngine::RegisterGameObj(5, name.c_str()));
  EXPECT_EQ(1u, reports.CountOf(64));
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
}

TEST_F(SoundEngineCalls, RecordsReachTheirManagersAndNamesAreHashed) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(100, "hero"));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue("Health", 0.25f, 100));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(77u, 3.0f));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch("Surface", "Gravel", 100));
  // State groups exist once a bank declares them.
  ASSERT_EQ(VX_Success, g_pStateMgr->AddStateGroup(VX::SoundEngine::GetIDFromString("music")));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetState("Music", "Calm"));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(100);
  ASSERT_NE(nullptr, pObj);
  VxReal32 f = 0;
  // "Health" hashes like its lower-case form.
  ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_GameParameter, VX::SoundEngine::GetIDFromString("health")),
                                       VxRTPCKey(pObj), f));
  EXPECT_EQ(0.25f, f);
  ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_GameParameter, 77), VxRTPCKey(), f));
  EXPECT_EQ(3.0f, f);
  ASSERT_TRUE(g_pGameSyncMgr->GetValue(VxGameSyncID(VxGameSyncType_Switch, VX::SoundEngine::GetIDFromString("surface")),
                                       VxRTPCKey(pObj), f));
  EXPECT_EQ(VX::SoundEngine::GetIDFromString("gravel"), VxGSValue::SafeFloatToUInt(f));  // the switch ID's bits
  EXPECT_EQ(VX::SoundEngine::GetIDFromString("calm"), g_pStateMgr->GetState(VX::SoundEngine::GetIDFromString("music")));
}

// A value set by playing ID is scoped to the game object the playing ID was posted on too; a
// playing ID posted on the invalid object is still known, and one that has ended is not.
TEST_F(SoundEngineCalls, RtpcByPlayingIdCarriesThePlayingIdsGameObject) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_NE(nullptr, g_pPlayingMgr);
  ReportRecorder reports;
  const VxPlayingID onObj = VX::SoundEngine::GetNewPlayingID();
  const VxPlayingID onNone = VX::SoundEngine::GetNewPlayingID();
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(onObj, 100, 9));
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(onNone, VX_INVALID_GAME_OBJECT, 9));
  EXPECT_EQ(100u, g_pPlayingMgr->GetGameObjectFromPlayingID(onObj));

  struct Case {
    VxPlayingID playingID;
    VxTimeMs duration;
    VxUInt16 type;
    VxGameObjectID gameObj;
  };
  const Case cases[] = {{onObj, 0, 2, 100}, {onObj, 250, 3, 100}, {onNone, 0, 2, VX_INVALID_GAME_OBJECT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValueByPlayingID(7u, 0.5f, c.playingID, c.duration));
    VxQueuedMsg* p = g_pAudioMgr->Queue().BeginRead();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.type, p->type);
    VxQueuedMsg_Rtpc* pl = p->Payload<VxQueuedMsg_Rtpc>();
    EXPECT_EQ(c.gameObj, VX_LOAD_FIELD(pl->gameObjID));
    EXPECT_EQ(c.playingID, pl->PlayingID);
    EXPECT_EQ(7u, pl->ParamID);
    EXPECT_EQ(0.5f, pl->Value);
    g_pAudioMgr->Queue().EndRead(p->size);
  }
  EXPECT_TRUE(reports.All().empty());

  g_pPlayingMgr->RemoveItemActiveCount(onObj);
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, g_pPlayingMgr->GetGameObjectFromPlayingID(onObj));
  EXPECT_EQ(VX_PlayingIDNotFound, VX::SoundEngine::SetRTPCValueByPlayingID(7u, 0.5f, onObj));
  EXPECT_EQ(1u, reports.CountOf(131));
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  g_pPlayingMgr->RemoveItemActiveCount(onNone);
}

TEST_F(SoundEngineCalls, UnregisteredGameObjectIsReportedWithCode57AndSkipped) {
  ScopedEngine engine;
  ReportRecorder reports;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetSwitch(1u, 2u, 999));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(3u, 1.0f, 999));
  ASSERT_EQ(VX_Success, VX::SoundEngine::PostTrigger(4u, 999));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_TRUE(reports.Saw(57, "SetSwitch"));
  EXPECT_TRUE(reports.Saw(57, "SetRTPCValue"));
  EXPECT_TRUE(reports.Saw(57, "PostTrigger"));
  EXPECT_EQ(0u, g_pStateMgr->GetTriggerCount());
  for (const Report& r : reports.All()) {
    if (r.code == 57) {
      EXPECT_EQ(999u, r.gameObj);
    }
  }
}

TEST_F(SoundEngineCalls, PlayingIDsAreUniqueAndNeverZero) {
  const VxPlayingID a = VX::SoundEngine::GetNewPlayingID();
  const VxPlayingID b = VX::SoundEngine::GetNewPlayingID();
  EXPECT_NE(0u, a);
  EXPECT_GT(b, a);
}

// Offline rendering at 48 kHz, 512 samples and 16 ms per frame is 1.5 buffers a pass: the carried
// fraction alternates 1 and 2 buffers, and the queue is drained once per buffer plus once.
TEST_F(SoundEngineCalls, OfflineRenderingCarriesTheFraction) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(0.016f));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const double perPass = 48000.0 * 0.016 / 512.0;  // reference: 1.5
  // The pass that enabled offline rendering already rendered with the new pace (its records change
  // the device set-up, so that pass recomputes its buffers) and carried its fraction.
  double carried = perPass - std::floor(perPass);
  std::vector<int> expected, got;
  for (int i = 0; i < 6; ++i) {
    const VxUInt32 before = CVxLEngine::GetBuffersRendered();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    got.push_back((int)(CVxLEngine::GetBuffersRendered() - before));
    carried += perPass;
    expected.push_back((int)std::floor(carried));
    carried -= std::floor(carried);
  }
  EXPECT_EQ(expected, got);
}

TEST_F(SoundEngineCalls, SynchronousRenderAudioRendersOneBufferPerPassAndMessagesOnlyNone) {
  ScopedEngine engine;
  const VxUInt32 t0 = g_pAudioMgr->GetBufferTick();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(t0 + 2, g_pAudioMgr->GetBufferTick());
  VX::SoundEngine::ProcessMessageQueue();  // without offline rendering: closes the batch only
  EXPECT_EQ(t0 + 2, g_pAudioMgr->GetBufferTick());
}

// Every buffer tells the monitor how much audio has been rendered (in ms, truncated) with a
// time-stamp item; a replay's tick reset does the same.
TEST_F(SoundEngineCalls, EveryBufferStampsTheMonitorWithTheRenderedTime) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ReportRecorder reports;  // makes sure a monitor runs
  ASSERT_NE(nullptr, VxMonitor::Get());
  RecordingSink sink;
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataTimeStamp));
  VxMonitor::Get()->DispatchAll();
  sink.Clear();  // the registration's own recap

  const VxUInt64 rate = VxAudioLibSettings::g_pipelineCoreFrequency;
  const VxUInt64 samples = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  ASSERT_NE(0u, rate);
  auto msOf = [&](VxUInt64 in_tick) { return (VxUInt32)(in_tick * samples * 1000 / rate); };
  std::vector<VxUInt32> expected;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    expected.push_back(msOf(g_pAudioMgr->GetBufferTick()));
    EXPECT_EQ(expected.back(), VxMonitor::GetThreadTime());
  }
  const VxUInt32 replayTick = g_pAudioMgr->GetBufferTick() + 1000;
  g_pAudioMgr->ResetBufferTick(replayTick);
  expected.push_back(msOf(replayTick));
  EXPECT_EQ(expected.back(), VxMonitor::GetThreadTime());

  VxMonitor::Get()->DispatchAll();
  std::vector<VxUInt32> got;
  for (const auto& item : sink.Items(VxMonitorData::MonitorDataTimeStamp)) {
    ASSERT_GE(item.size(), 8u);
    VxUInt32 ms;
    memcpy(&ms, item.data() + 4, 4);
    got.push_back(ms);
  }
  EXPECT_EQ(expected, got);
  VxMonitor::Get()->Unregister(&sink);
}

}  // namespace

namespace {

TEST(SoundEngineAccessors, RemoveFileExtensionCutsAtTheLastDot) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"Init.bnk", "Init"}, {"a.b.bnk", "a.b"}, {"NoDot", "NoDot"}, {".bnk", ""}, {"trail.", "trail"}, {"", ""}};
  for (const Case& c : cases) {
    std::string name = c.in;
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    EXPECT_EQ(std::strlen(c.in), VX::SoundEngine::RemoveFileExtension(buf.data())) << c.in;
    EXPECT_STREQ(c.out, buf.data()) << c.in;
  }
  EXPECT_EQ(0u, VX::SoundEngine::RemoveFileExtension(nullptr));
}

TEST(SoundEngineAccessors, GetMonitorAnswersWithoutAnEngine) {
  ScopedMemoryMgr mem;
  ASSERT_FALSE(VX::SoundEngine::IsInitialized());
  VX::IALMonitor* pMonitor = VX::SoundEngine::GetMonitor();
  EXPECT_NE(nullptr, pMonitor);
  EXPECT_EQ(static_cast<VX::IALMonitor*>(VxMonitor::Get()), pMonitor);
  VxMonitor::Destroy();
}

}  // namespace
