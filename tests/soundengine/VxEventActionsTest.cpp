// The game's commands on posted events and playing IDs: the records they write (read back from the
// queue before the audio thread runs them), what those records do once drained, the MIDI post's
// playing-ID rules, their refusals, and the engine hooks' installers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CommandTargets.h"
#include "QueuedRecords.h"
#include "bank/VxBankMgr.h"
#include "gamesync/VxStateMgr.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxCommandDispatch.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "voice/VxStreamCachePinning.h"

using namespace vxtest;

namespace {

// The default game object of these tests; object 43 stands in as the second one wherever a case
// needs the object to differ.
constexpr VxGameObjectID kGO = 42;
constexpr VxUniqueID kNode = 100;
// Hashed from the lower-case spelling, while the tests pass "Play_Hit" and L"PLAY_HIT". The name
// forms reach this event only because names are hashed without regard to case. It is const rather
// than constexpr because the hash is a function call.
const VxUniqueID kEvent = VX::SoundEngine::GetIDFromString("play_hit");

// Holds a command with its arguments already bound, so that a table row can run it later. It may
// be null, and the loop that runs the name forms skips null ones.
typedef std::function<VXRESULT()> Call;

// Reads the type from the message header at the front of the copied bytes, so the record must not
// be empty. The callers assert that there is exactly one record first.
VxUInt16 TypeOf(const std::vector<VxUInt8>& in_record) {
  return reinterpret_cast<const VxQueuedMsg*>(in_record.data())->type;
}

// Gives each test one event whose play action targets one recording node, plus the event's
// reference count at rest. Comparing against that count at the end of a test shows whether a
// record, a playing ID or the cache kept a reference.
class EventActions : public CommandTargetTest {
 protected:
  void SetUp() override {
    CommandTargetTest::SetUp();
    m_pNode = AddNode(kNode);
    m_pEvent = AddPlayEvent(kEvent, 10, kNode);
    // Taken after the event is built and registered, so the references held by the setup itself
    // are part of the baseline.
    m_iRefs = m_pEvent->GetRefCount();
    // Zeroed, so that two records written alike compare byte for byte (padding included).
    VxLockLessMsgQueue& q = g_pAudioMgr->Queue();
    // The memset below overwrites the whole buffer, so a record still waiting there would be
    // destroyed along with the reference it holds.
    ASSERT_TRUE(q.IsEmpty());
    memset(q.Begin(), 0, q.GetMaxQueueSize());
  }
  RecordingNode* m_pNode = nullptr;
  CVxEvent* m_pEvent = nullptr;
  VxInt32 m_iRefs = 0;
};

// One row of the record table: the same command in up to three forms, the record type expected,
// and a check of the payload. The checks capture locals of the test by reference, so the table
// must not outlive the test body.
struct RecordCase {
  const char* label;
  Call byID;
  Call byName;  // the narrow-name form (null: none)
  Call byWide;  // the wide-name form
  VxUInt16 type;
  std::function<void(const std::vector<VxUInt8>&)> check;
};

// Every event command writes its record with the event's reference in it, and each name form
// writes the very record of the ID form.
TEST_F(EventActions, EachCommandWritesItsRecordAndTheNameFormsTheSameOne) {
  using namespace VX::SoundEngine;
  // The records hold the event through its base type, so the checks compare against a pointer of
  // that type.
  CVxIndexable* const pEvent = m_pEvent;
  const RecordCase cases[] = {
      {"action on event", [] { return ExecuteActionOnEvent(kEvent, VxActionOnEventType_Pause, kGO, 250, 6, 9); },
       [] { return ExecuteActionOnEvent("Play_Hit", VxActionOnEventType_Pause, kGO, 250, 6, 9); },
       [] { return ExecuteActionOnEvent(L"Play_Hit", VxActionOnEventType_Pause, kGO, 250, 6, 9); }, 34,
       [&](const std::vector<VxUInt8>& r) {
         const auto* pl = RecordPayload<VxQueuedMsg_EventAction>(r);
         EXPECT_EQ(kGO, VX_LOAD_FIELD(pl->gameObjID));
         EXPECT_EQ(pEvent, pl->pEvent.Get());
         EXPECT_EQ(kEvent, pl->eventID);
         // Pause is stored as its number, 1; the playing ID test expects the same value in its own
         // record.
         EXPECT_EQ(1u, pl->eActionToExecute);
         EXPECT_EQ(250, pl->uTransitionDuration);
         EXPECT_EQ(6u, pl->eFadeCurve);
         EXPECT_EQ(9u, pl->playingID);
       }},
      {"seek in ms", [] { return SeekOnEvent(kEvent, kGO, (VxTimeMs)1500, true, 9); },
       [] { return SeekOnEvent("Play_Hit", kGO, (VxTimeMs)1500, true, 9); },
       [] { return SeekOnEvent(L"Play_Hit", kGO, (VxTimeMs)1500, true, 9); }, 40,
       [&](const std::vector<VxUInt8>& r) {
         const auto* pl = RecordPayload<VxQueuedMsg_Seek>(r);
         EXPECT_EQ(pEvent, pl->pEvent.Get());
         EXPECT_EQ(1500, pl->position.iPosition);
         // This flag tells the two seek forms apart, as both write type 40: 0 goes with a position
         // in milliseconds, 1 with a fraction of the duration. The argument's type picks the
         // overload, hence the VxTimeMs cast here and the float literal in the next case.
         EXPECT_EQ(0u, pl->bIsSeekRelativeToDuration);
         EXPECT_EQ(1u, pl->bSnapToMarker);
         EXPECT_EQ(9u, pl->playingID);
       }},
      {"seek by fraction", [] { return SeekOnEvent(kEvent, kGO, 0.25f); },
       [] { return SeekOnEvent("Play_Hit", kGO, 0.25f); }, [] { return SeekOnEvent(L"Play_Hit", kGO, 0.25f); }, 40,
       [&](const std::vector<VxUInt8>& r) {
         const auto* pl = RecordPayload<VxQueuedMsg_Seek>(r);
         // 0.25 has an exact binary form, so comparing with plain equality is sound.
         EXPECT_EQ(0.25f, pl->position.fPercent);
         EXPECT_EQ(1u, pl->bIsSeekRelativeToDuration);
         // The call left out the snap flag and the playing ID; both defaults arrive as 0.
         EXPECT_EQ(0u, pl->bSnapToMarker);
         EXPECT_EQ(0u, pl->playingID);
       }},
      {"pin", [] { return PinEventInStreamCache(kEvent, 60, -10); }, [] { return PinEventInStreamCache("Play_Hit", 60, -10); },
       [] { return PinEventInStreamCache(L"Play_Hit", 60, -10); }, 37,
       [&](const std::vector<VxUInt8>& r) {
         const auto* pl = RecordPayload<VxQueuedMsg_LockUnlockStreamCache>(r);
         // Pinning concerns the event's files and not one object, so the call takes no game object
         // and the record carries the invalid one.
         EXPECT_EQ(VX_INVALID_GAME_OBJECT, VX_LOAD_FIELD(pl->gameObjID));
         EXPECT_EQ(pEvent, pl->pEvent.Get());
         EXPECT_EQ(60, pl->uActivePriority);
         // The negative value shows that the priority keeps its sign on the way into the record.
         EXPECT_EQ(-10, pl->uInactivePriority);
         EXPECT_EQ(1u, pl->bPin);
       }},
      {"unpin", [] { return UnpinEventInStreamCache(kEvent); }, [] { return UnpinEventInStreamCache("Play_Hit"); },
       [] { return UnpinEventInStreamCache(L"Play_Hit"); }, 37,
       [&](const std::vector<VxUInt8>& r) {
         const auto* pl = RecordPayload<VxQueuedMsg_LockUnlockStreamCache>(r);
         EXPECT_EQ(VX_INVALID_GAME_OBJECT, VX_LOAD_FIELD(pl->gameObjID));
         // Pin and unpin share record type 37, and this flag alone says which of the two is meant.
         EXPECT_EQ(0u, pl->bPin);
       }},
      {"MIDI stop of one event", [] { return StopMIDIOnEvent(kEvent, kGO, 9); }, nullptr, nullptr, 36,
       [&](const std::vector<VxUInt8>& r) {
         const auto* pl = RecordPayload<VxQueuedMsg_EventStopMIDI>(r);
         EXPECT_EQ(pEvent, pl->pEvent.Get());
         EXPECT_EQ(kEvent, pl->eventID);
         EXPECT_EQ(9u, pl->playingID);
       }},
      {"MIDI stop of every event", [] { return StopMIDIOnEvent(0, kGO); }, nullptr, nullptr, 36,
       [&](const std::vector<VxUInt8>& r) {
         const auto* pl = RecordPayload<VxQueuedMsg_EventStopMIDI>(r);
         // Event ID 0 means every event. It is not looked up, so the record has a null event,
         // holds no reference, and is not refused as an unknown ID would be.
         EXPECT_EQ(nullptr, pl->pEvent.Get());
         EXPECT_EQ(0u, pl->eventID);
         EXPECT_EQ(kGO, VX_LOAD_FIELD(pl->gameObjID));
       }},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(VX_Success, c.byID());
    // Must be read while the record is still in the queue, because taking the records out releases
    // the reference they hold.
    const VxInt32 iHeld = m_pEvent->GetRefCount() - m_iRefs;
    const auto byID = TakeRecords();
    ASSERT_EQ(1u, byID.size());
    EXPECT_EQ(c.type, TypeOf(byID[0]));
    // Each record in the table can be read as VxQueuedMsg_EventTarget, whatever its type, so one
    // line covers all rows. The expected count is 1 for a named event and 0 for the MIDI stop of
    // every event.
    EXPECT_EQ(RecordPayload<VxQueuedMsg_EventTarget>(byID[0])->pEvent.IsNull() ? 0 : 1, iHeld)
        << "the record holds one reference on the event it names";
    // The record is now only a byte copy that owns no reference. Its event pointer is still good
    // to compare because the fixture keeps the event alive.
    c.check(byID[0]);
    EXPECT_EQ(m_iRefs, m_pEvent->GetRefCount()) << "the dropped record gave its reference back";
    for (const Call& form : {c.byName, c.byWide}) {
      if (!form) continue;
      EXPECT_EQ(VX_Success, form());
      // Compares the number of records and every byte of them, event pointer and padding included.
      // This relies on the queue having been zeroed in SetUp, since padding would otherwise hold
      // leftover bytes.
      EXPECT_EQ(byID, TakeRecords());
    }
  }
}

// Drained, the records reach the event's play target (or the stream cache) on the right object,
// and every reference they held is given back.
TEST_F(EventActions, DrainedCommandsReachTheEventsTargetsAndThePinnedFileCache) {
  using namespace VX::SoundEngine;
  // Three commands are queued before a single drain, so the order of the node's requests also
  // shows that records run in the order they were posted.
  ASSERT_EQ(VX_Success, ExecuteActionOnEvent(kEvent, VxActionOnEventType_Resume, kGO, 0, 4, 7));
  ASSERT_EQ(VX_Success, SeekOnEvent(kEvent, 43, (VxTimeMs)800));
  ASSERT_EQ(VX_Success, SeekOnEvent(kEvent, VX_INVALID_GAME_OBJECT, 0.75f, true));
  Drain();
  ASSERT_EQ(3u, m_pNode->m_requests.size());
  // The node records kind 2 for the resume action and kind 4 for a seek.
  EXPECT_EQ(2u, m_pNode->m_requests[0].kind);
  EXPECT_EQ(7u, m_pNode->m_requests[0].playingID);
  EXPECT_EQ(Obj(kGO), m_pNode->m_requests[0].pGameObj);
  EXPECT_EQ(4u, m_pNode->m_requests[1].kind);
  EXPECT_EQ(800, m_pNode->m_requests[1].seekMs);
  EXPECT_EQ(Obj(43), m_pNode->m_requests[1].pGameObj);
  EXPECT_TRUE(m_pNode->m_requests[2].isPercent);
  EXPECT_EQ(0.75f, m_pNode->m_requests[2].seekPercent);
  EXPECT_TRUE(m_pNode->m_requests[2].snap);
  // The invalid game object reaches the node as a null object pointer, not as a lookup that fails
  // and drops the command.
  EXPECT_EQ(nullptr, m_pNode->m_requests[2].pGameObj);

  // The pin goes to the stream cache, not to the node, and takes effect only once drained. That is
  // why a drain comes before each IsPinned check.
  ASSERT_EQ(VX_Success, PinEventInStreamCache(kEvent, 30, 2));
  Drain();
  VxInt8 active = 0, inactive = 0;
  EXPECT_TRUE(VxStreamCachePinning::IsPinned(kEvent, &active, &inactive));
  EXPECT_EQ(30, active);
  EXPECT_EQ(2, inactive);
  ASSERT_EQ(VX_Success, UnpinEventInStreamCache(kEvent));
  Drain();
  EXPECT_FALSE(VxStreamCachePinning::IsPinned(kEvent));
  // After the unpin, neither the drained records nor the cache still hold the event.
  EXPECT_EQ(m_iRefs, m_pEvent->GetRefCount());
}

// The pinned event's status comes from the cache at once: not pinned, 0 % and false with
// VX_Fail; pinned, the cache's answer (this event plays no streamed file: 100 %).
TEST_F(EventActions, PinnedEventStatusIsTheCachesAnswerAndFailsWhenNotPinned) {
  using namespace VX::SoundEngine;
  // Both outputs start with values the call must not leave behind, so the checks below prove that
  // they are written even when the call fails.
  VxReal32 f = -1.0f;
  bool bFull = true;
  EXPECT_EQ(VX_Fail, GetBufferStatusForPinnedEvent(kEvent, f, bFull));
  EXPECT_EQ(0.0f, f);
  EXPECT_FALSE(bFull);
  ASSERT_EQ(VX_Success, PinEventInStreamCache(kEvent, 1, 0));
  f = -1.0f;
  EXPECT_EQ(VX_Fail, GetBufferStatusForPinnedEvent(kEvent, f, bFull)) << "the pin waits for the next drain";
  Drain();
  EXPECT_EQ(VX_Success, GetBufferStatusForPinnedEvent("Play_Hit", f, bFull));
  EXPECT_EQ(100.0f, f);
  // The flag stays false although the buffer status is 100 percent, so it must not be read as
  // "fully buffered".
  EXPECT_FALSE(bFull);
  EXPECT_EQ(VX_Success, GetBufferStatusForPinnedEvent(L"PLAY_HIT", f, bFull));
  ASSERT_EQ(VX_Success, UnpinEventInStreamCache(kEvent));
  Drain();
  EXPECT_EQ(m_iRefs, m_pEvent->GetRefCount());
}

// Builds a note-on: 0x90 is the MIDI note-on status, followed by the note number and a velocity of
// 100. The empty braces zero the remaining fields, the channel among them.
VxMIDIPost NoteOn(VxUInt8 in_note, VxUInt64 in_offset) {
  VxMIDIPost p = {};
  p.byType = 0x90;
  p.abyData[0] = in_note;
  p.abyData[1] = 100;
  p.uOffset = in_offset;
  return p;
}

// A MIDI post copies its posts in order and registers a playing ID before the record is
// published; a post naming a playing ID of the same event and object joins it (nothing new is
// registered), one of another object gets a new playing ID.
TEST_F(EventActions, MidiPostsCarryTheirNotesInOrderAndJoinOnlyTheirOwnPlayingID) {
  using namespace VX::SoundEngine;
  // Absolute ticks a minute ahead: the posts are still queued when counted after the drains.
  const VxMIDIPost posts[3] = {NoteOn(60, 2880000), NoteOn(64, 2880100), NoteOn(67, 2880200)};
  // The last argument marks the offsets as absolute. At 2880000 ticks to the minute, or 48000 to
  // the second, the three notes lie about 2 ms apart.
  const VxPlayingID first = PostMIDIOnEvent(kEvent, kGO, posts, 3, true);
  ASSERT_NE(0u, first);
  EXPECT_TRUE(g_pPlayingMgr->IsActive(first)) << "registered before the call returns";
  {
    // Looks at the record in place and does not end the read, so the drain below still finds and
    // runs it. The pointer is confined to this block because it is of no use after that drain.
    VxQueuedMsg* p = g_pAudioMgr->Queue().BeginRead();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(35u, p->type);
    // The record takes 32 fixed bytes plus 20 for each post: 32 + 3 * 20 = 92.
    EXPECT_EQ(32u + 3u * 20u, p->size);
    const auto* pl = p->Payload<VxQueuedMsg_EventPostMIDI>();
    EXPECT_EQ(first, pl->playingID);
    EXPECT_EQ(1u, pl->bAbsoluteOffsets);
    EXPECT_EQ(3u, pl->uNumPosts);
    // The posts follow directly after the fixed payload, so pl + 1 is the first of them.
    EXPECT_EQ(0, memcmp(pl + 1, posts, sizeof(posts)));
  }
  Drain();
  EXPECT_EQ(3u, CVxMidiDeviceMgr::Get()->NumQueuedEvents(kNode));

  struct Case {
    const char* label;
    VxPlayingID given;
    VxGameObjectID go;
    bool joins;
  };
  const VxPlayingID other = GetNewPlayingID();
  // Registered by hand on the same object, so that the event is the only thing that differs in the
  // "another event" case.
  ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(other, kGO, kEvent + 1));  // another event's
  const Case cases[] = {
      {"same event and object", first, kGO, true},
      {"another object", first, 43, false},
      {"another event", other, kGO, false},
      {"no playing ID", 0, kGO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Counted anew for each case, since every case that does not join leaves one more playing ID
    // registered.
    const VxUInt32 before = g_pPlayingMgr->NumPlayingIDs();
    const VxPlayingID got = PostMIDIOnEvent(kEvent, c.go, posts, 1, false, 0, nullptr, nullptr, c.given);
    ASSERT_NE(0u, got);
    // With no playing ID given, the comparison is against 0, which the assertion above has ruled
    // out, so that case counts as not joining.
    EXPECT_EQ(c.joins, got == c.given);
    EXPECT_EQ(before + (c.joins ? 0u : 1u), g_pPlayingMgr->NumPlayingIDs());
    Drain();
  }
  // Event 0 with the invalid object stops every event on every object. Both are needed because the
  // cases above queued notes on objects 42 and 43.
  ASSERT_EQ(VX_Success, StopMIDIOnEvent(0, VX_INVALID_GAME_OBJECT));
  Drain();
  EXPECT_EQ(0u, CVxMidiDeviceMgr::Get()->NumQueuedEvents(kNode));
  EXPECT_FALSE(g_pPlayingMgr->IsActive(first)) << "the stop ended the notes and their playing ID";
  // No post ever used this playing ID, so the stop does not end it and the count added by hand is
  // taken back here.
  g_pPlayingMgr->RemoveItemActiveCount(other);
  EXPECT_EQ(m_iRefs, m_pEvent->GetRefCount());
}

// One row of the refusal table: a call, its result, and the code of the single report it must
// make. Empty args mean that the report's arguments are not compared.
struct RefusalCase {
  const char* label;
  Call call;
  VXRESULT expected;
  VxUInt32 code;
  std::vector<std::string> args;  // the report's first arguments
};

// Refused on the caller's thread: the result, one report, no record.
TEST_F(EventActions, UnknownEventsAndMissingPostsAreRefusedAndNothingIsQueued) {
  using namespace VX::SoundEngine;
  // A valid post, so that each MIDI row has a single reason to be refused: the unknown event, the
  // count of 0, or the null pointer given with a count of 2.
  const VxMIDIPost post = NoteOn(60, 0);
  const VxUniqueID kNone = 0xBAD;
  VxReal32 f = 0.0f;
  bool b = false;
  // PostMIDIOnEvent returns a playing ID, with 0 for failure. This turns it into a result code so
  // that the MIDI rows fit the same table.
  auto asResult = [](VxPlayingID in_id) { return in_id ? VX_Success : VX_Fail; };
  const RefusalCase cases[] = {
      {"action", [=] { return ExecuteActionOnEvent(kNone, VxActionOnEventType_Stop); }, VX_IDNotFound, 45, {}},
      {"action by name", [] { return ExecuteActionOnEvent("nothing", VxActionOnEventType_Stop); }, VX_IDNotFound, 45, {}},
      {"seek", [=] { return SeekOnEvent(kNone, kGO, (VxTimeMs)0); }, VX_IDNotFound, 45, {}},
      {"seek fraction", [=] { return SeekOnEvent(kNone, kGO, 0.5f); }, VX_IDNotFound, 45, {}},
      {"pin", [=] { return PinEventInStreamCache(kNone, 1, 0); }, VX_IDNotFound, 45, {}},
      {"unpin", [=] { return UnpinEventInStreamCache(kNone); }, VX_IDNotFound, 45, {}},
      {"MIDI stop", [=] { return StopMIDIOnEvent(kNone, kGO); }, VX_IDNotFound, 45, {}},
      {"status", [&] { return GetBufferStatusForPinnedEvent(kNone, f, b); }, VX_IDNotFound, 45, {}},
      {"MIDI unknown event", [&] { return asResult(PostMIDIOnEvent(kNone, kGO, &post, 1)); }, VX_Fail, 45, {}},
      {"MIDI no post", [&] { return asResult(PostMIDIOnEvent(kEvent, kGO, &post, 0)); }, VX_Fail, 195,
       {"in_uNumPosts", "VX::SoundEngine::PostMIDIOnEvent"}},
      {"MIDI null posts", [&] { return asResult(PostMIDIOnEvent(kEvent, kGO, nullptr, 2)); }, VX_Fail, 195,
       {"in_pPosts", "VX::SoundEngine::PostMIDIOnEvent"}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Created anew for every case, so a report from an earlier row cannot be counted here.
    ReportRecorder reports;
    EXPECT_EQ(c.expected, c.call());
    const std::vector<Report> all = reports.All();
    // Asserted, not merely expected, because the checks below read the first report.
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(c.code, all[0].code);
    if (!c.args.empty()) {
      EXPECT_EQ(c.args, all[0].args);
    }
    if (c.code == 45) {
      // Only checked for being non-zero, as the row that passes a name has a hashed ID instead of
      // kNone.
      EXPECT_NE(0u, all[0].objectID) << "the event ID is the report's object";
    }
    EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  }
  EXPECT_EQ(m_iRefs, m_pEvent->GetRefCount());
}

// Playing ID 0 names nothing: no record and no report; any other writes record 58.
TEST_F(EventActions, ActionOnPlayingIDZeroQueuesNothingAndAnotherWritesItsRecord) {
  ReportRecorder reports;
  VX::SoundEngine::ExecuteActionOnPlayingID(VxActionOnEventType_Break, 0);
  VX::SoundEngine::StopPlayingID(0);
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  EXPECT_TRUE(reports.All().empty());
  // Nothing in this test registers playing ID 77, yet the record is written: the call tests only
  // for 0 and does not look the ID up.
  VX::SoundEngine::ExecuteActionOnPlayingID(VxActionOnEventType_Pause, 77, 120, 2);
  const auto records = TakeRecords();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(58u, TypeOf(records[0]));
  const auto* pl = RecordPayload<VxQueuedMsg_PlayingIDAction>(records[0]);
  EXPECT_EQ(1u, pl->eActionToExecute);
  EXPECT_EQ(77u, pl->playingID);
  EXPECT_EQ(120, pl->uTransitionDuration);
  EXPECT_EQ(2u, pl->eFadeCurve);
}

// Provides memory and streaming but no running engine, so that a test can choose its own settings
// or call in before Init. The memory manager is declared first and therefore outlives the stream
// manager, and an engine local to a test ends before both.
class EventActionsLimits : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
  FakeStreamMgr m_stm;
};

// More posts than one record can hold: code 133 with the event, the count and the largest count
// that fits the largest record; the event's reference is given back.
TEST_F(EventActionsLimits, TooManyMidiPostsReportTheLargestCountThatFits) {
  // Small enough that 300 posts cannot fit: 32 + 300 * 20 = 6032 bytes against 4096.
  const VxUInt32 kQueue = 4096;
  ScopedEngine engine(SyncSettings(kQueue));
  ASSERT_EQ(VX_Success, engine.Result());
  CVxEvent* pEvent = CVxEvent::Create(kEvent);
  // PostMIDIOnEvent finds the event through the index, so without this step the call would be
  // refused as an unknown event and never reach the size check.
  ASSERT_TRUE(AddToIndex(g_pIndex->GetEvents(), pEvent));
  const VxInt32 iRefs = pEvent->GetRefCount();
  std::vector<VxMIDIPost> posts(300, NoteOn(60, 0));
  ReportRecorder reports;
  EXPECT_EQ(0u, VX::SoundEngine::PostMIDIOnEvent(kEvent, kGO, posts.data(), 300));
  const std::vector<Report> all = reports.All();
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(133u, all[0].code);
  // The last argument is (4096 - 32) / 20 = 203, rounded down: 203 posts take 4092 bytes, while
  // 204 would take 4112.
  EXPECT_EQ((std::vector<std::string>{"VX::SoundEngine::PostMIDIOnEvent", std::to_string(kEvent), "300",
                                      std::to_string((kQueue - 32) / 20)}),
            all[0].args);
  EXPECT_EQ(kGO, all[0].gameObj);
  EXPECT_TRUE(g_pAudioMgr->Queue().IsEmpty());
  EXPECT_EQ(iRefs, pEvent->GetRefCount());
  // Gives back the reference from Create while the engine is still running; the engine ends after
  // this, when the scope closes.
  pEvent->Release();
}

// Each hook installer replaces what the last one installed; null uninstalls.
TEST(EngineHooks, EachInstallerReplacesTheLastHook) {
  // Two functions for each hook signature, so that a replacement can be told from the first
  // installation by address. The test compares only the stored pointers and never calls them, so
  // their return values play no part.
  struct Fns {
    static VXRESULT Bank1(const VxSubHircSection&, VX::VxBankCursor&, CVxUsageSlot*, VxUInt32&, VxUInt32&) { return VX_Success; }
    static VXRESULT Bank2(const VxSubHircSection&, VX::VxBankCursor&, CVxUsageSlot*, VxUInt32&, VxUInt32&) { return VX_Fail; }
    static void Profile1() {}
    static void Profile2() {}
    static bool State1(VxUInt32, VxUInt32) { return true; }
    static bool State2(VxUInt32, VxUInt32) { return false; }
    static void Unload1(CVxUsageSlot*) {}
    static void Unload2(CVxUsageSlot*) {}
    static void Media1(VxUInt8*, bool) {}
    static void Media2(VxUInt8*, bool) {}
  };
  using namespace VX::SoundEngine;
  AddExternalBankHandler(&Fns::Bank1);
  AddExternalBankHandler(&Fns::Bank2);
  EXPECT_EQ(&Fns::Bank2, g_pExternalBankHandlerCallback);
  AddExternalProfileHandler(&Fns::Profile1);
  AddExternalProfileHandler(&Fns::Profile2);
  EXPECT_EQ(&Fns::Profile2, g_pExternalProfileHandlerCallback);
  AddExternalStateHandler(&Fns::State1);
  AddExternalStateHandler(&Fns::State2);
  EXPECT_EQ(&Fns::State2, g_pExternalStateHandler);
  AddExternalUnloadBankHandler(&Fns::Unload1);
  AddExternalUnloadBankHandler(&Fns::Unload2);
  EXPECT_EQ(&Fns::Unload2, g_pExternalUnloadBankHandlerCallback);
  AddExternalUnloadMediaHandler(&Fns::Media1);
  AddExternalUnloadMediaHandler(&Fns::Media2);
  EXPECT_EQ(&Fns::Media2, g_pExternalUnloadMediaHandlerCallback);
  // The hooks are globals that outlive this test, so leaving them installed would let later tests
  // call into these functions.
  AddExternalBankHandler(nullptr);
  AddExternalProfileHandler(nullptr);
  AddExternalStateHandler(nullptr);
  AddExternalUnloadBankHandler(nullptr);
  AddExternalUnloadMediaHandler(nullptr);
  EXPECT_EQ(nullptr, g_pExternalBankHandlerCallback);
  EXPECT_EQ(nullptr, g_pExternalProfileHandlerCallback);
  EXPECT_EQ(nullptr, g_pExternalStateHandler);
}

// The resource-monitor registration is the monitor's own: refused before Init, and an
// unregistration of a callback not registered is refused.
TEST_F(EventActionsLimits, ResourceMonitorCallbacksRegisterThroughTheEngine) {
  struct Fns {
    static void Summary(const VxResourceMonitorDataSummary*) {}
  };
  // Must come before the engine is created, as the same call succeeds once it runs.
  EXPECT_EQ(VX_Fail, VX::SoundEngine::RegisterResourceMonitorCallback(&Fns::Summary));
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  EXPECT_EQ(VX_Success, VX::SoundEngine::RegisterResourceMonitorCallback(&Fns::Summary));
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnregisterResourceMonitorCallback(&Fns::Summary));
  // The first unregistration removed the callback, so the second finds nothing. It returns
  // VX_InvalidParameter, which sets it apart from the VX_Fail given before Init.
  EXPECT_EQ(VX_InvalidParameter, VX::SoundEngine::UnregisterResourceMonitorCallback(&Fns::Summary));
}

}  // namespace
