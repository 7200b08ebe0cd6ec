// The calls that set what a game object sends towards its listeners, add and remove outputs, and
// ask where a playing ID's source is: their refusals (code and result) and what they change in
// the caller's values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "soundengine/VxSoundEngineOutputs.h"
#include "soundengine/VxSoundEnginePlayPosition.h"
#include "soundengine/VxSoundEngineResets.h"
#include "gamesync/VxGameSyncQuery.h"

namespace vxtest {
namespace {

using namespace VX::SoundEngine;

TEST(SoundEngineObjectCalls, BeforeInitEveryCallRefusesWith205) {
  ScopedMemoryMgr mem;
  ReportRecorder reports;
  VxAuxSendValue send = {1, 2, 0.5f};
  VxTimeMs pos = 9;
  VxUInt32 count = 0;
  VxInt32 buffering = 0;
  bool bBuffering = false;
  const std::vector<std::pair<std::string, std::function<VXRESULT()>>> calls = {
      {"SetGameObjectAuxSendValues", [&] { return SetGameObjectAuxSendValues(1, &send, 1); }},
      {"SetGameObjectOutputBusVolume", [] { return SetGameObjectOutputBusVolume(1, 2, 0.5f); }},
      {"SetObjectObstructionAndOcclusion", [] { return SetObjectObstructionAndOcclusion(1, 2, 0.5f, 0.5f); }},
      {"VX::SoundEngine::AddOutput", [] { return AddOutput(VxOutputSettings()); }},
      {"RemoveOutput", [] { return RemoveOutput(0); }},
      {"GetSourcePlayPosition", [&] { return GetSourcePlayPosition(1, &pos, false); }},
      {"GetSourcePlayPositions", [&] { return GetSourcePlayPositions(1, nullptr, &count, false); }},
      {"GetSourceStreamBuffering", [&] { return GetSourceStreamBuffering(1, buffering, bBuffering); }},
      {"ResetRTPC", [] { return ResetRTPC(1, 0); }},
      {"ResetSwitches", [] { return ResetSwitches(1); }},
  };
  for (const auto& c : calls) {
    reports.Clear();
    EXPECT_EQ(VX_NotInitialized, c.second()) << c.first;
    EXPECT_TRUE(reports.Saw(205, c.first)) << c.first;
  }
}

class SoundEngineObjectCallsTest : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  ReportRecorder m_reports;
};

TEST_F(SoundEngineObjectCallsTest, LevelsAreClampedAndValuesThatAreNotFiniteRefused) {
  ASSERT_EQ(VX_Success, m_engine.Result());
  // Sends: clamped into 0..16 in the caller's array; a level that is not finite stops the call.
  VxAuxSendValue sends[3] = {{VX_INVALID_GAME_OBJECT, 1, 20.0f}, {VX_INVALID_GAME_OBJECT, 2, -1.0f}, {5, 3, 0.25f}};
  EXPECT_EQ(VX_Success, SetGameObjectAuxSendValues(7, sends, 3));
  EXPECT_EQ(16.0f, sends[0].fControlValue);
  EXPECT_EQ(0.0f, sends[1].fControlValue);
  EXPECT_EQ(0.25f, sends[2].fControlValue);
  EXPECT_EQ(VX_Success, SetGameObjectAuxSendValues(7, nullptr, 0)) << "no sends at all";
  VxAuxSendValue bad[2] = {{1, 1, 30.0f}, {1, 2, NAN}};
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidFloatValue, SetGameObjectAuxSendValues(7, bad, 2));
  EXPECT_TRUE(m_reports.Saw(181, "in_aEnvironmentValues", "VX::SoundEngine::SetGameObjectAuxSendValues"));
  EXPECT_EQ(16.0f, bad[0].fControlValue) << "the level before the bad one was clamped";
  // A null array with a count, and more sends than one record holds, are refused.
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, SetGameObjectAuxSendValues(7, nullptr, 2));
  EXPECT_TRUE(m_reports.Saw(195, "in_aEnvironmentValues"));
  std::vector<VxAuxSendValue> many(70000, VxAuxSendValue{1, 1, 1.0f});
  EXPECT_EQ(VX_InvalidParameter, SetGameObjectAuxSendValues(7, many.data(), (VxUInt32)many.size()));
  // 129 with the count and the largest count that fits in the default queue's largest record.
  const std::string limit = std::to_string((g_pAudioMgr->GetMaximumMsgSize() - 16u) / 16u);
  bool bSawLimit = false;
  for (const Report& r : m_reports.All())
    bSawLimit |= r.code == 129 && r.args == std::vector<std::string>{"VX::SoundEngine::SetGameObjectAuxSendValues", "70000", limit};
  EXPECT_TRUE(bSawLimit);
  EXPECT_EQ(VX_InvalidParameter, SetGameObjectAuxSendValues(7, many.data(), 0xFFFFFFFFu)) << "a count that would wrap";

  struct Row {
    const char* what;
    std::function<VXRESULT()> call;
    const char* param;
  } refused[] = {
      {"output bus NaN", [] { return SetGameObjectOutputBusVolume(1, 2, NAN); }, "in_fControlValue"},
      {"output bus infinite", [] { return SetGameObjectOutputBusVolume(1, 2, -INFINITY); }, "in_fControlValue"},
      {"obstruction NaN", [] { return SetObjectObstructionAndOcclusion(1, 2, NAN, NAN); }, "in_fObstructionLevel"},
      {"occlusion infinite", [] { return SetObjectObstructionAndOcclusion(1, 2, 0.5f, INFINITY); }, "in_fOcclusionLevel"},
  };
  for (const Row& r : refused) {
    m_reports.Clear();
    EXPECT_EQ(VX_InvalidFloatValue, r.call()) << r.what;
    const std::vector<Report> all = m_reports.All();
    ASSERT_EQ(1u, all.size()) << r.what;
    EXPECT_EQ(181u, all[0].code) << r.what;
    EXPECT_EQ(r.param, all[0].arg1) << r.what;
    EXPECT_EQ(1u, all[0].gameObj) << r.what << ": the emitter is the context";
  }
  EXPECT_EQ(VX_Success, SetGameObjectOutputBusVolume(1, 2, 99.0f));
  EXPECT_EQ(VX_Success, SetObjectObstructionAndOcclusion(1, 2, -3.0f, 3.0f));
}

TEST_F(SoundEngineObjectCallsTest, AddOutputNamesItsOutputBeforeTheDeviceExists) {
  ASSERT_EQ(VX_Success, m_engine.Result());
  EXPECT_EQ(0x0000000300000005ull, MakeOutputDeviceID(5, 3));
  VxOutputDeviceID id = 77;
  VxOutputSettings settings;
  settings.idDevice = 3;
  EXPECT_EQ(VX_Success, AddOutput(settings, &id));
  EXPECT_EQ(0x0000000300000000ull, id);
  // A listener array with a count of 0 is refused before the share set is looked up.
  const VxGameObjectID listeners[2] = {10, 11};
  settings.audioDeviceShareset = 12345;
  m_reports.Clear();
  id = 77;
  EXPECT_EQ(VX_InvalidParameter, AddOutput(settings, &id, listeners, 0));
  EXPECT_EQ(1u, m_reports.CountOf(87));
  EXPECT_EQ(0u, m_reports.CountOf(126));
  EXPECT_EQ(77u, id);
  // A share set the index does not hold: 126 with its ID, and no output ID.
  m_reports.Clear();
  EXPECT_EQ(VX_IDNotFound, AddOutput(settings, &id, listeners, 2));
  const std::vector<Report> all = m_reports.All();
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(126u, all[0].code);
  EXPECT_EQ(12345u, all[0].objectID);
  EXPECT_EQ(77u, id);
  // Too many listeners for one record: 128 with the count and the limit.
  settings.audioDeviceShareset = 0;
  std::vector<VxGameObjectID> many(40000, 10);
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, AddOutput(settings, nullptr, many.data(), (VxUInt32)many.size()));
  ASSERT_EQ(1u, m_reports.CountOf(128));
  EXPECT_TRUE(m_reports.Saw(128, "VX::SoundEngine::AddOutput()", "40000"));
  EXPECT_EQ(VX_Success, RemoveOutput(0x0000000712345678ull)) << "an ID that names no device is not detected here";
  EXPECT_EQ(VX_Success, RenderAudio(true));
}

TEST_F(SoundEngineObjectCallsTest, PlayPositionQueryRefusals) {
  ASSERT_EQ(VX_Success, m_engine.Result());
  m_reports.Clear();
  EXPECT_EQ(VX_InvalidParameter, GetSourcePlayPosition(5, nullptr, true));
  EXPECT_TRUE(m_reports.Saw(195, "out_puPosition", "VX::SoundEngine::GetSourcePlayPosition"));
  m_reports.Clear();
  VxTimeMs pos = 123;
  EXPECT_EQ(VX_PlayingIDNotFound, GetSourcePlayPosition(5, &pos, true));
  EXPECT_EQ(0, pos);
  EXPECT_EQ(0u, m_reports.All().size()) << "not found is not reported";
}

// A reset clears the scope it names and leaves the others.
TEST_F(SoundEngineObjectCallsTest, ResetRTPCClearsTheObjectsValuesOnly) {
  ASSERT_EQ(VX_Success, m_engine.Result());
  ASSERT_EQ(VX_Success, RegisterGameObj(1));
  ASSERT_EQ(VX_Success, RegisterGameObj(2));
  ASSERT_EQ(VX_Success, SetRTPCValue(77, 5.0f, 1));
  ASSERT_EQ(VX_Success, SetRTPCValue(77, 6.0f, 2));
  ASSERT_EQ(VX_Success, SetRTPCValue(77, 2.0f));
  ASSERT_EQ(VX_Success, RenderAudio(true));
  auto value = [](VxGameObjectID in_go, Query::RTPCValue_type& out_type) {
    VxReal32 v = -1.0f;
    out_type = Query::RTPCValue_GameObject;
    EXPECT_EQ(VX_Success, Query::GetRTPCValue(77, in_go, 0, v, out_type));
    return v;
  };
  Query::RTPCValue_type type;
  EXPECT_EQ(5.0f, value(1, type));
  ASSERT_EQ(VX_Success, ResetRTPC(1));
  ASSERT_EQ(VX_Success, RenderAudio(true));
  EXPECT_EQ(2.0f, value(1, type)) << "the object's value is gone: the global one applies";
  EXPECT_EQ(Query::RTPCValue_Global, type);
  EXPECT_EQ(6.0f, value(2, type)) << "the other object keeps its own";
  EXPECT_EQ(Query::RTPCValue_GameObject, type);
  ASSERT_EQ(VX_Success, ResetSwitches(2));
  ASSERT_EQ(VX_Success, ResetSwitches());
  ASSERT_EQ(VX_Success, RenderAudio(true));
}

}  // namespace
}  // namespace vxtest
