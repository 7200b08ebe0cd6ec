// The listener, spatialization, probe and multiple-obstruction calls: the records they write (read
// back from the queue), their limits and refusals, what the listener calls do once drained, and
// every new call's refusal before Init.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "music/VxMidiDeviceMgr.h"
#include "soundengine/QueuedRecords.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxCommandDispatch.h"
#include "soundengine/VxDynamicDialogue.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "soundengine/VxSoundEnginePlayPosition.h"

using namespace vxtest;

namespace {

typedef std::function<VXRESULT()> Call;
constexpr VxGameObjectID kEmitter = 5, kListener = 6;

class ListenerCalls : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
};

// The engine running, with what its Init queued already drained.
class ListenerCallsOnEngine : public ListenerCalls {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  ScopedEngine m_engine;
};

struct NotInitCase {
  const char* name;  // in the code-205 report
  Call call;
  VXRESULT expected;
};

// Before Init every call posts code 205 with its own name and queues nothing; the void calls do
// so whatever their playing ID.
TEST_F(ListenerCalls, EveryNewCallBeforeInitPostsCode205WithItsName) {
  using namespace VX::SoundEngine;
  const VxMIDIPost post = {};
  VxReal32 f;
  bool b;
  VxInt32 i;
  VxUInt32 u1, u2;
  VxUniqueID node;
  void* info;
  VxObstructionOcclusionValues values[1] = {{0.5f, 0.5f}};
  auto ok = [](bool in_b) { return in_b ? VX_Success : VX_Fail; };
  const NotInitCase cases[] = {
      {"ExecuteActionOnEvent", [] { return ExecuteActionOnEvent(1u, VxActionOnEventType_Stop); }, VX_NotInitialized},
      {"ExecuteActionOnEvent", [] { return ExecuteActionOnEvent(L"e", VxActionOnEventType_Stop); }, VX_NotInitialized},
      {"PostMIDIOnEvent", [&] { return ok(PostMIDIOnEvent(1, 2, &post, 1) == 0); }, VX_Success},
      {"StopMIDIOnEvent", [] { return StopMIDIOnEvent(); }, VX_NotInitialized},
      {"SeekOnEvent", [] { return SeekOnEvent(1u, 2, (VxTimeMs)5); }, VX_NotInitialized},
      {"SeekOnEvent", [] { return SeekOnEvent("e", 2, 0.5f); }, VX_NotInitialized},
      {"PinEventInStreamCache", [] { return PinEventInStreamCache(1u, 1, 0); }, VX_NotInitialized},
      {"UnpinEventInStreamCache", [] { return UnpinEventInStreamCache(L"e"); }, VX_NotInitialized},
      {"GetBufferStatusForPinnedEvent", [&] { return GetBufferStatusForPinnedEvent(1u, f, b); }, VX_NotInitialized},
      {"GetSourceStreamBuffering", [&] { return GetSourceStreamBuffering(1, i, b); }, VX_NotInitialized},
      {"ExecuteActionOnPlayingID", [] { ExecuteActionOnPlayingID(VxActionOnEventType_Stop, 0); return VX_Success; }, VX_Success},
      {"ExecuteActionOnPlayingID", [] { ExecuteActionOnPlayingID(VxActionOnEventType_Stop, 3); return VX_Success; }, VX_Success},
      {"StopPlayingID", [] { StopPlayingID(3); return VX_Success; }, VX_Success},
      {"AddRemoveOrSetListeners", [] { return AddListener(kEmitter, kListener); }, VX_NotInitialized},
      {"AddRemoveOrSetListeners", [] { return RemoveListener(kEmitter, kListener); }, VX_NotInitialized},
      {"AddRemoveOrSetListeners", [] { return SetListeners(kEmitter, nullptr, 0); }, VX_NotInitialized},
      {"AddRemoveOrSetDefaultListeners", [] { return AddDefaultListener(kListener); }, VX_NotInitialized},
      {"AddRemoveOrSetDefaultListeners", [] { return SetDefaultListeners(nullptr, 0); }, VX_NotInitialized},
      {"ResetListenersToDefault", [] { return ResetListenersToDefault(kEmitter); }, VX_NotInitialized},
      {"SetDistanceProbe", [] { return SetDistanceProbe(kListener, kEmitter); }, VX_NotInitialized},
      {"SetListenerSpatialization", [] { return SetListenerSpatialization(kListener, true, VxChannelConfig()); },
       VX_NotInitialized},
      {"SetMultipleObstructionAndOcclusion", [&] { return SetMultipleObstructionAndOcclusion(1, 2, values, 1); },
       VX_NotInitialized},
      {"Open", [=] { return ok(DynamicSequence::Open(kEmitter) == 0); }, VX_Success},
      {"_DynamicSequenceCommand", [] { return DynamicSequence::Play(3); }, VX_NotInitialized},
      {"_DynamicSequenceCommand", [] { return DynamicSequence::Close(3); }, VX_NotInitialized},
      {"Seek", [] { return DynamicSequence::Seek(3, 0.5f); }, VX_NotInitialized},
      {"GetPauseTimes", [&] { return DynamicSequence::GetPauseTimes(3, u1, u2); }, VX_NotInitialized},
      {"GetPlayingItem", [&] { return DynamicSequence::GetPlayingItem(3, node, info); }, VX_NotInitialized},
      {"LockPlaylist", [=] { return ok(DynamicSequence::LockPlaylist(3) == nullptr); }, VX_Success},
      {"UnlockPlaylist", [] { return DynamicSequence::UnlockPlaylist(3); }, VX_NotInitialized},
      {"ResolveDialogueEvent", [=] { return ok(DynamicDialogue::ResolveDialogueEvent("d", nullptr, 0) == 0); }, VX_Success},
  };
  ReportRecorder reports;
  for (const NotInitCase& c : cases) {
    SCOPED_TRACE(c.name);
    reports.Clear();
    EXPECT_EQ(c.expected, c.call());
    const std::vector<Report> all = reports.All();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(205u, all[0].code);
    EXPECT_EQ(c.name, all[0].arg1);
  }
}

struct ListenerCase {
  const char* label;
  Call call;
  VxUInt16 type;
  VxUInt32 operation;
  std::vector<VxGameObjectID> listeners;
};

// Set, add and remove are operations 0, 1 and 2 of records 14 (per emitter, IDs at offset 20)
// and 16 (the default set, IDs at offset 12).
TEST_F(ListenerCallsOnEngine, ListenerSetsWriteTheirOperationAndListenersInOrder) {
  using namespace VX::SoundEngine;
  static const VxGameObjectID three[3] = {9, 7, 8};
  const ListenerCase cases[] = {
      {"set", [] { return SetListeners(kEmitter, three, 3); }, 14, 0, {9, 7, 8}},
      {"set none", [] { return SetListeners(kEmitter, nullptr, 0); }, 14, 0, {}},
      {"add", [] { return AddListener(kEmitter, 11); }, 14, 1, {11}},
      {"remove", [] { return RemoveListener(kEmitter, 12); }, 14, 2, {12}},
      {"default set", [] { return SetDefaultListeners(three, 3); }, 16, 0, {9, 7, 8}},
      {"default add", [] { return AddDefaultListener(11); }, 16, 1, {11}},
      {"default remove", [] { return RemoveDefaultListener(12); }, 16, 2, {12}},
  };
  for (const ListenerCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(VX_Success, c.call());
    const auto records = TakeRecords();
    ASSERT_EQ(1u, records.size());
    const std::vector<VxUInt8>& r = records[0];
    EXPECT_EQ(c.type, Field<VxUInt16>(r, 2));
    const size_t head = c.type == 14 ? 12 : 4;  // the operation follows the emitter
    if (c.type == 14) {
      EXPECT_EQ(kEmitter, Field<VxGameObjectID>(r, 4));
    }
    EXPECT_EQ(c.operation, Field<VxUInt32>(r, head));
    const VxUInt32 n = (VxUInt32)c.listeners.size();
    ASSERT_EQ(n, Field<VxUInt32>(r, head + 4));
    ASSERT_EQ(c.type == 14 ? VxQueuedMsg::Sizeof_GameObjActiveListeners(n) : VxQueuedMsg::Sizeof_DefaultActiveListeners(n),
              r.size());
    for (size_t i = 0; i < c.listeners.size(); ++i) EXPECT_EQ(c.listeners[i], Field<VxGameObjectID>(r, head + 8 + 8 * i));
  }
  EXPECT_EQ(VX_Success, ResetListenersToDefault(kEmitter));
  EXPECT_EQ(VX_Success, SetDistanceProbe(kListener, kEmitter));
  const auto records = TakeRecords();
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(17u, Field<VxUInt16>(records[0], 2));
  EXPECT_EQ(kEmitter, Field<VxGameObjectID>(records[0], 4));
  EXPECT_EQ(62u, Field<VxUInt16>(records[1], 2));
  EXPECT_EQ(kListener, Field<VxGameObjectID>(records[1], 4));
  EXPECT_EQ(kEmitter, Field<VxGameObjectID>(records[1], 12));
}

// Drained, the set, the add and the remove change the emitter's listeners as they say, and the
// reset gives it the default set back.
TEST_F(ListenerCallsOnEngine, DrainedListenerCallsChangeTheEmittersListeners) {
  using namespace VX::SoundEngine;
  for (VxGameObjectID go : {kEmitter, (VxGameObjectID)7, (VxGameObjectID)8, (VxGameObjectID)9})
    ASSERT_EQ(VX_Success, RegisterGameObj(go));
  const VxGameObjectID set[2] = {7, 8};
  ASSERT_EQ(VX_Success, SetDefaultListeners(set, 1));
  ASSERT_EQ(VX_Success, SetListeners(kEmitter, set, 2));
  ASSERT_EQ(VX_Success, AddListener(kEmitter, 9));
  ASSERT_EQ(VX_Success, RemoveListener(kEmitter, 7));
  ASSERT_EQ(VX_Success, RenderAudio());
  CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(kEmitter);
  ASSERT_NE(nullptr, pObj);
  auto listens = [&](VxGameObjectID in_l) { return pObj->GetListeners().Exists(in_l) != nullptr; };
  EXPECT_FALSE(listens(7));
  EXPECT_TRUE(listens(8));
  EXPECT_TRUE(listens(9));
  ASSERT_EQ(VX_Success, ResetListenersToDefault(kEmitter));
  ASSERT_EQ(VX_Success, RenderAudio());
  EXPECT_TRUE(listens(7));
  EXPECT_FALSE(listens(8));
  EXPECT_FALSE(listens(9));
}

// Count limits: listeners (code 128, limit = the largest record / a one-listener record), aux
// sends and obstruction pairs (code 129, limit = the items that fit after the record's head).
TEST_F(ListenerCallsOnEngine, ArraysLargerThanOneRecordReportTheirLimit) {
  using namespace VX::SoundEngine;
  const VxUInt32 uMax = g_pAudioMgr->GetMaximumMsgSize();
  const VxUInt32 kMany = 9000;
  std::vector<VxGameObjectID> ids(kMany, 1);
  std::vector<VxAuxSendValue> sends(kMany, VxAuxSendValue{1, 2, 1.0f});
  std::vector<VxObstructionOcclusionValues> pairs(kMany, VxObstructionOcclusionValues{0.5f, 0.5f});
  struct Case {
    const char* label;
    Call call;
    VxUInt32 code;
    std::string func;
    VxUInt32 limit;
    VxGameObjectID go;
  };
  const Case cases[] = {
      {"listeners", [&] { return SetListeners(kEmitter, ids.data(), kMany); }, 128, "VX::SoundEngine::SetListeners()",
       uMax / 36, VX_INVALID_GAME_OBJECT},
      {"default listeners", [&] { return SetDefaultListeners(ids.data(), kMany); }, 128,
       "VX::SoundEngined::SetDefaultListeners()", uMax / 28, VX_INVALID_GAME_OBJECT},
      {"aux sends", [&] { return SetGameObjectAuxSendValues(kEmitter, sends.data(), kMany); }, 129,
       "VX::SoundEngine::SetGameObjectAuxSendValues", (uMax - 16) / 16, kEmitter},
      {"obstruction pairs", [&] { return SetMultipleObstructionAndOcclusion(kEmitter, kListener, pairs.data(), kMany); }, 129,
       "VX::SoundEngine::SetMultipleObstructionAndOcclusion", (uMax - 24) / 8, VX_INVALID_GAME_OBJECT},
  };
  ReportRecorder reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reports.Clear();
    EXPECT_EQ(VX_InvalidParameter, c.call());
    const std::vector<Report> all = reports.All();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(c.code, all[0].code);
    EXPECT_EQ((std::vector<std::string>{c.func, std::to_string(kMany), std::to_string(c.limit)}), all[0].args);
    EXPECT_EQ(c.go, all[0].gameObj);
    EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  }
}

// A null array with a count names the array (code 195, VX_InvalidParameter) and queues nothing.
TEST_F(ListenerCallsOnEngine, NullArraysWithACountAreRefusedByName) {
  using namespace VX::SoundEngine;
  VxUInt32 count = 2;
  struct Case {
    const char* label;
    Call call;
    std::string param;
  };
  const Case cases[] = {
      {"listeners", [] { return SetListeners(kEmitter, nullptr, 2); }, "in_pListenerGameObjs"},
      {"default listeners", [] { return SetDefaultListeners(nullptr, 1); }, "in_pListenerGameObjs"},
      {"sends", [] { return SetGameObjectAuxSendValues(kEmitter, nullptr, 3); }, "in_aEnvironmentValues"},
      {"obstruction", [] { return SetMultipleObstructionAndOcclusion(kEmitter, kListener, nullptr, 2); },
       "in_fObstructionOcclusionValues"},
      {"positions", [] { return SetMultiplePositions(kEmitter, (const VxChannelEmitter*)nullptr, 2); }, "in_pPositions"},
      {"play positions", [&] { return GetSourcePlayPositions(1, nullptr, &count); }, "out_puPositions"},
  };
  ReportRecorder reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reports.Clear();
    EXPECT_EQ(VX_InvalidParameter, c.call());
    const std::vector<Report> all = reports.All();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(195u, all[0].code);
    EXPECT_EQ(c.param, all[0].arg1);
    EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  }
  // The engine goes on: a valid call still queues.
  const VxGameObjectID one = 7;
  EXPECT_EQ(VX_Success, SetListeners(kEmitter, &one, 1));
  EXPECT_EQ(1u, TakeRecords().size());
}

// Obstruction pairs are clamped into 0..1 in the caller's array, obstruction before occlusion;
// a value that is not finite stops the call (code 181 naming which) with what came before it
// clamped.
TEST_F(ListenerCallsOnEngine, MultipleObstructionIsClampedInPlaceAndNotFiniteValuesStopTheCall) {
  using namespace VX::SoundEngine;
  VxObstructionOcclusionValues v[3] = {{-0.5f, 2.0f}, {0.25f, 0.75f}, {7.0f, -1.0f}};  // {occlusion, obstruction}
  ASSERT_EQ(VX_Success, SetMultipleObstructionAndOcclusion(kEmitter, kListener, v, 3));
  const float expected[3][2] = {{0.0f, 1.0f}, {0.25f, 0.75f}, {1.0f, 0.0f}};
  auto records = TakeRecords();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(22u, Field<VxUInt16>(records[0], 2));
  EXPECT_EQ(kEmitter, Field<VxGameObjectID>(records[0], 4));
  EXPECT_EQ(kListener, Field<VxGameObjectID>(records[0], 12));
  ASSERT_EQ(3u, Field<VxUInt32>(records[0], 20));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i][0], v[i].occlusion);
    EXPECT_EQ(expected[i][1], v[i].obstruction);
    EXPECT_EQ(expected[i][0], Field<VxReal32>(records[0], 24 + 8 * i));
    EXPECT_EQ(expected[i][1], Field<VxReal32>(records[0], 28 + 8 * i));
  }
  const VxReal32 nan = std::numeric_limits<VxReal32>::quiet_NaN();
  struct Case {
    const char* label;
    VxObstructionOcclusionValues second;
    const char* param;
  };
  const Case cases[] = {{"obstruction", {nan, nan}, "obstruction"}, {"occlusion", {INFINITY, 0.5f}, "occlusion"}};
  ReportRecorder reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reports.Clear();
    VxObstructionOcclusionValues w[2] = {{3.0f, 3.0f}, c.second};
    EXPECT_EQ(VX_InvalidFloatValue, SetMultipleObstructionAndOcclusion(kEmitter, kListener, w, 2));
    EXPECT_TRUE(reports.Saw(181, c.param, "VX::SoundEngine::SetMultipleObstructionAndOcclusion"));
    EXPECT_EQ(1.0f, w[0].occlusion);
    EXPECT_EQ(1.0f, w[0].obstruction);
    EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  }
}

// The offsets travel in a vector the record owns: 16-byte aligned, 4 × ceil(n / 4) floats, the
// caller's n first and zeros after; a configuration of no channel queues the flag alone; an
// offset that is not finite is refused (code 181).
TEST_F(ListenerCallsOnEngine, SpatializationOffsetsTravelInAPaddedAlignedVector) {
  using namespace VX::SoundEngine;
  const VxReal32 offsets[6] = {-1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f};
  struct Case {
    const char* label;
    VxChannelConfig config;
    const VxReal32* offsets;
    VxUInt16 flag;
    VxUInt32 floats;  // of the vector; 0: none
  };
  const Case cases[] = {
      {"5.1 with offsets", VxChannelConfig(6, 0x60F), offsets, 1, 8},
      {"stereo with offsets", VxChannelConfig(2, 0x3), offsets, 1, 4},
      {"no channel with offsets", VxChannelConfig(), offsets, 1, 0},
      {"stereo without offsets", VxChannelConfig(2, 0x3), nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(VX_Success, SetListenerSpatialization(kListener, true, c.config, c.offsets));
    VxQueuedMsg* p = g_pAudioMgr->Queue().BeginRead();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(18u, p->type);
    const auto* pl = p->Payload<VxQueuedMsg_ListenerSpatialization>();
    EXPECT_EQ(kListener, VX_LOAD_FIELD(pl->gameObjID));
    EXPECT_EQ(1u, pl->bSpatialized);
    EXPECT_EQ(c.config.Serialize(), pl->uChannelConfig);
    EXPECT_EQ(c.flag, pl->bSetVolumes);
    const VxReal32* v = pl->pVolumeOffsets.Get();
    if (c.floats == 0) {
      EXPECT_EQ(nullptr, v);
    } else {
      ASSERT_NE(nullptr, v);
      EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(v) % 16);
      for (VxUInt32 i = 0; i < c.floats; ++i) EXPECT_EQ(i < c.config.uNumChannels ? offsets[i] : 0.0f, v[i]) << i;
    }
    TakeRecords();  // frees the vector
  }
  ReportRecorder reports;
  const VxReal32 bad[2] = {0.0f, std::numeric_limits<VxReal32>::infinity()};
  EXPECT_EQ(VX_InvalidFloatValue, SetListenerSpatialization(kListener, false, VxChannelConfig(2, 0x3), bad));
  EXPECT_TRUE(reports.Saw(181, "in_pVolumeOffsets", "VX::SoundEngine::SetListenerSpatialization"));
  // Only the configuration's channels are read: a third value is none of the call's business.
  EXPECT_EQ(VX_Success, SetListenerSpatialization(kListener, false, VxChannelConfig(1, 0x4), bad));
  EXPECT_EQ(1u, TakeRecords().size());
}

// Each channel emitter's position travels with its own input channels; a plain transform's with
// every channel (0x3FF3F). An invalid third transform cancels the whole record.
TEST_F(ListenerCallsOnEngine, ChannelEmittersCarryTheirInputChannels) {
  using namespace VX::SoundEngine;
  VxChannelEmitter e[3];
  const VxUInt32 masks[3] = {0x1, 0x2, 0x600};
  for (int i = 0; i < 3; ++i) {
    e[i].position.SetPosition((VxReal32)i, 0.0f, 1.0f);
    e[i].uInputChannels = masks[i];
  }
  ASSERT_EQ(VX_Success, SetMultiplePositions(kEmitter, e, 3, 2, 1));
  ASSERT_EQ(VX_Success, SetMultiplePositions(kEmitter, &e[0].position, 1));
  const auto records = TakeRecords();
  ASSERT_EQ(2u, records.size());
  const std::vector<VxUInt8>& r = records[0];
  EXPECT_EQ(39u, Field<VxUInt16>(r, 2));
  EXPECT_EQ(3u, Field<VxUInt32>(r, 12));
  EXPECT_EQ(1u, r[16]);  // flags
  EXPECT_EQ(2u, r[17]);  // multi-position type
  ASSERT_EQ(20u + 3u * 56u, r.size());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(0, std::memcmp(r.data() + 20 + 56 * i, &e[i].position, sizeof(VxWorldTransform)));
    EXPECT_EQ(masks[i], Field<VxUInt32>(r, 20 + 56 * i + 48));
  }
  EXPECT_EQ(0x3FF3Fu, Field<VxUInt32>(records[1], 20 + 48));
  e[2].position.SetPosition(std::numeric_limits<VxReal32>::quiet_NaN(), 0.0f, 0.0f);
  ReportRecorder reports;
  EXPECT_EQ(VX_InvalidParameter, SetMultiplePositions(kEmitter, e, 3));
  EXPECT_EQ(1u, reports.CountOf(132));
  const auto cancelled = TakeRecords();
  ASSERT_EQ(1u, cancelled.size());
  EXPECT_EQ(64u, Field<VxUInt16>(cancelled[0], 2));
}

// Drained, the listener's offsets are those the call gave (the memory manager's leak check at
// the scope's end shows the record's vector was freed).
TEST_F(ListenerCallsOnEngine, DrainedSpatializationReachesTheListener) {
  using namespace VX::SoundEngine;
  ASSERT_EQ(VX_Success, RegisterGameObj(kListener));
  const VxReal32 offsets[2] = {-6.0f, 0.0f};
  ASSERT_EQ(VX_Success, SetListenerSpatialization(kListener, false, VxChannelConfig(2, 0x3), offsets));
  ASSERT_EQ(VX_Success, RenderAudio());
  bool bSpatialized = true;
  const VxReal32* pOffsets = nullptr;
  VxChannelConfig config;
  ASSERT_EQ(VX_Success, CVxListener::GetListenerSpatialization(kListener, bSpatialized, pOffsets, config));
  EXPECT_FALSE(bSpatialized);
  ASSERT_NE(nullptr, pOffsets);
  EXPECT_EQ(-6.0f, pOffsets[0]);
  EXPECT_EQ(0.0f, pOffsets[1]);
  EXPECT_EQ(2u, config.uNumChannels);
}

}  // namespace
