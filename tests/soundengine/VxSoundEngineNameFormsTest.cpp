// The wide-name and flag forms of the public calls: each wide form writes the very record its
// narrow form writes (names narrowed to 259 characters) and refuses what it refuses with the same
// texts; the name forms of the game-parameter calls hash like the others; the state flags reach
// the record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

typedef std::function<VXRESULT()> Call;

class NameForms : public ::testing::Test {
 protected:
  // Drains what Init queued and clears the ring, so that bytes a record leaves unwritten (its
  // padding) read as zero and two records can be compared byte for byte.
  void ClearQueue() {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    VxLockLessMsgQueue& q = g_pAudioMgr->Queue();
    ASSERT_TRUE(q.IsEmpty());
    memset(q.Begin(), 0, q.GetMaxQueueSize());
  }
  // The records the call wrote, as bytes, consumed from the queue.
  std::vector<std::vector<VxUInt8>> Records(const Call& in_call, VXRESULT in_expected = VX_Success) {
    EXPECT_EQ(in_expected, in_call());
    std::vector<std::vector<VxUInt8>> out;
    VxLockLessMsgQueue& q = g_pAudioMgr->Queue();
    while (VxQueuedMsg* p = q.BeginRead()) {
      const VxUInt8* b = reinterpret_cast<const VxUInt8*>(p);
      out.emplace_back(b, b + p->size);
      q.EndRead(p->size);
    }
    return out;
  }

  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
};

struct PairCase {
  const char* label;
  Call narrow;
  Call wide;
  VxUInt16 type;  // the record both write
};

TEST_F(NameForms, EachWideFormWritesTheRecordOfItsNarrowForm) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ClearQueue();
  const VxPlayingID pid = VX::SoundEngine::GetNewPlayingID();
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(pid, 100, 9));
  using namespace VX::SoundEngine;
  // 300 characters: both forms keep the first 259.
  const std::string longNarrow = std::string(259, 'k');
  const std::wstring longWide = std::wstring(259, L'k') + std::wstring(41, L'z');
  const PairCase cases[] = {
      {"rtpc", [] { return SetRTPCValue("Health", 0.25f, 100); }, [] { return SetRTPCValue(L"Health", 0.25f, 100); }, 2},
      {"rtpc with transition", [] { return SetRTPCValue("Health", -3.0f, 100, 250, 6, true); },
       [] { return SetRTPCValue(L"Health", -3.0f, 100, 250, 6, true); }, 3},
      {"rtpc long name", [&] { return SetRTPCValue(longNarrow.c_str(), 1.0f); },
       [&] { return SetRTPCValue(longWide.c_str(), 1.0f); }, 2},
      {"rtpc by playing id", [=] { return SetRTPCValueByPlayingID("Speed", 2.0f, pid); },
       [=] { return SetRTPCValueByPlayingID(L"Speed", 2.0f, pid); }, 2},
      {"rtpc by playing id with transition", [=] { return SetRTPCValueByPlayingID("Speed", 2.0f, pid, 40, 1); },
       [=] { return SetRTPCValueByPlayingID(L"Speed", 2.0f, pid, 40, 1); }, 3},
      {"reset rtpc", [] { return ResetRTPCValue("Health", 100); }, [] { return ResetRTPCValue(L"Health", 100); }, 5},
      {"reset rtpc with transition", [] { return ResetRTPCValue("Health", 100, 0, 4, true); },
       [] { return ResetRTPCValue(L"Health", 100, 0, 4, true); }, 6},
      {"switch", [] { return SetSwitch("Surface", "Gravel", 100); },
       [] { return SetSwitch(L"Surface", L"Gravel", 100); }, 8},
      {"switch empty names", [] { return SetSwitch("", "", 100); }, [] { return SetSwitch(L"", L"", 100); }, 8},
      {"trigger", [] { return PostTrigger("Jump", 100); }, [] { return PostTrigger(L"Jump", 100); }, 10},
      {"state", [] { return SetState("Music", "Calm"); }, [] { return SetState(L"Music", L"Calm"); }, 7},
      {"state with flags", [] { return SetState("Music", "Calm", true, false); },
       [] { return SetState(L"Music", L"Calm", true, false); }, 7},
      {"state second flag", [] { return SetState("Music", "Calm", false, true); },
       [] { return SetState(L"Music", L"Calm", false, true); }, 7},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto narrow = Records(c.narrow);
    const auto wide = Records(c.wide);
    ASSERT_EQ(1u, narrow.size());
    ASSERT_EQ(1u, wide.size());
    EXPECT_EQ(c.type, reinterpret_cast<const VxQueuedMsg*>(narrow[0].data())->type);
    EXPECT_EQ(narrow[0], wide[0]);
  }
  g_pPlayingMgr->RemoveItemActiveCount(pid);
}

// A name form writes the record of the ID form with the name's hash.
TEST_F(NameForms, GameParameterNameFormsWriteTheRecordOfTheirHashedId) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ClearQueue();
  const VxPlayingID pid = VX::SoundEngine::GetNewPlayingID();
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(pid, 100, 9));
  using namespace VX::SoundEngine;
  const VxUInt32 speed = GetIDFromString("speed");
  const PairCase cases[] = {
      {"rtpc by playing id", [=] { return SetRTPCValueByPlayingID("SPEED", 2.0f, pid, 10); },
       [=] { return SetRTPCValueByPlayingID(speed, 2.0f, pid, 10); }, 3},
      {"reset rtpc", [=] { return ResetRTPCValue("Speed", 7); }, [=] { return ResetRTPCValue(speed, 7); }, 5},
      {"state flags by id", [=] { return SetState("speed", "speed", true, true); },
       [=] { return SetState(speed, speed, true, true); }, 7},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto byName = Records(c.narrow);
    const auto byId = Records(c.wide);
    ASSERT_EQ(1u, byName.size());
    ASSERT_EQ(1u, byId.size());
    EXPECT_EQ(byId[0], byName[0]);
  }
  // The flags as the record carries them.
  const auto rec = Records([] { return VX::SoundEngine::SetState(3u, 4u, true, false); });
  ASSERT_EQ(1u, rec.size());
  VxQueuedMsg_State st;
  memcpy(&st, rec[0].data() + 4, sizeof(st));
  EXPECT_EQ(3u, st.StateGroupID);
  EXPECT_EQ(4u, st.StateID);
  EXPECT_EQ(1u, st.bSkipTransition);
  EXPECT_EQ(0u, st.bSkipExtension);
  g_pPlayingMgr->RemoveItemActiveCount(pid);
}

struct RefusalCase {
  const char* label;
  Call call;
  VXRESULT expected;
  VxUInt32 code;
  std::string arg1, arg2;
};

// Null and zero names are refused by every form with the narrow form's texts; nothing is queued.
TEST_F(NameForms, RefusalsOfNameFormsUseTheNarrowTexts) {
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ClearQueue();
  using namespace VX::SoundEngine;
  const wchar_t* const wnull = nullptr;
  const char* const cnull = nullptr;
  const RefusalCase cases[] = {
      {"wide rtpc null", [=] { return SetRTPCValue(wnull, 1.0f); }, VX_InvalidID, 195, "in_pszRtpcName",
       "VX::SoundEngine::SetRTPCValue"},
      {"rtpc by playing id null", [=] { return SetRTPCValueByPlayingID(cnull, 1.0f, 5); }, VX_InvalidID, 195,
       "in_pszRtpcName", "VX::SoundEngine::SetRTPCValueByPlayingID"},
      {"wide rtpc by playing id null", [=] { return SetRTPCValueByPlayingID(wnull, 1.0f, 5); }, VX_InvalidID, 195,
       "in_pszRtpcName", "VX::SoundEngine::SetRTPCValueByPlayingID"},
      {"wide rtpc by unknown playing id", [] { return SetRTPCValueByPlayingID(L"x", 1.0f, 4242); },
       VX_PlayingIDNotFound, 131, "4242", "VX::SoundEngine::SetRTPCValueByPlayingID"},
      {"reset null", [=] { return ResetRTPCValue(cnull, 4); }, VX_InvalidID, 195, "in_pszRtpcName",
       "VX::SoundEngine::ResetRTPCValue"},
      {"wide reset null", [=] { return ResetRTPCValue(wnull, 4); }, VX_InvalidID, 195, "in_pszRtpcName",
       "VX::SoundEngine::ResetRTPCValue"},
      {"wide switch null group", [=] { return SetSwitch(wnull, L"s", 4); }, VX_InvalidID, 195, "in_pszSwitchGroup",
       "VX::SoundEngine::SetSwitch"},
      {"wide switch null state", [=] { return SetSwitch(L"g", wnull, 4); }, VX_InvalidID, 195, "in_pszSwitchState",
       "VX::SoundEngine::SetSwitch"},
      {"wide trigger null", [=] { return PostTrigger(wnull, 4); }, VX_InvalidID, 195, "in_pszTrigger",
       "VX::SoundEngine::PostTrigger"},
      {"wide state null group", [=] { return SetState(wnull, L"s"); }, VX_InvalidID, 195, "in_pszStateGroup",
       "VX::SoundEngine::SetState"},
      {"state flags null state", [=] { return SetState("g", cnull, true, true); }, VX_InvalidID, 195, "in_pszState",
       "VX::SoundEngine::SetState"},
      {"wide rtpc nan", [] { return SetRTPCValue(L"x", __builtin_nanf("")); }, VX_InvalidFloatValue, 181, "in_Value",
       "VX::SoundEngine::SetRTPCValue"},
  };
  ReportRecorder reports;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    reports.Clear();
    EXPECT_TRUE(Records(c.call, c.expected).empty());
    const std::vector<Report> all = reports.All();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(c.code, all[0].code);
    EXPECT_EQ(c.arg1, all[0].arg1);
    EXPECT_EQ(c.arg2, all[0].arg2);
  }
}

TEST_F(NameForms, BeforeInitEveryFormReportsTheNarrowName) {
  using namespace VX::SoundEngine;
  struct Case {
    const char* name;
    Call call;
  } const cases[] = {
      {"_SetRTPCValue", [] { return SetRTPCValue(L"x", 1.0f); }},
      {"SetRTPCValueByPlayingID", [] { return SetRTPCValueByPlayingID("x", 1.0f, 3); }},
      {"SetRTPCValueByPlayingID", [] { return SetRTPCValueByPlayingID(L"x", 1.0f, 3); }},
      {"ResetRTPCValue", [] { return ResetRTPCValue("x"); }},
      {"ResetRTPCValue", [] { return ResetRTPCValue(L"x"); }},
      {"SetSwitch", [] { return SetSwitch(L"g", L"s", 5); }},
      {"PostTrigger", [] { return PostTrigger(L"t", 5); }},
      {"SetState", [] { return SetState(L"g", L"s"); }},
      {"SetState", [] { return SetState(1u, 2u, true, true); }},
      {"SetState", [] { return SetState("g", "s", false, true); }},
  };
  ReportRecorder reports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.Clear();
    EXPECT_EQ(VX_NotInitialized, c.call());
    const std::vector<Report> all = reports.All();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(205u, all[0].code);
    EXPECT_EQ(c.name, all[0].arg1);
  }
}

}  // namespace
