// The action proxies over whole messages: the binding keeps an indexed action only when its full
// type matches and replaces it otherwise; the delay arrives in milliseconds and is kept in
// samples at the core rate; methods 16 to 19 mean what the action kind says; the kinds without
// methods of their own refuse them; every record cut anywhere is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "events/VxActionActive.h"
#include "events/VxActionKinds.h"
#include "events/VxActionPause.h"
#include "events/VxActionResume.h"
#include "events/VxActionStop.h"
#include "lower/VxLEngine.h"
#include "proxies/EngineProxyTest.h"
#include "proxies/ProxyTestSupport.h"
#include "proxies/VxActionProxyRecords.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/AssertRecorder.h"

using namespace vxtest;
namespace A = ActionProxyCommandData;

namespace {

// Drives engine actions as the tool does, with serialized messages, and checks the outcome on the
// action objects themselves. A helper fills a typed record, BytesOf addresses and serializes it,
// Run hands the bytes to the framework, and Indexed fetches the resulting action from the engine's
// index. The helpers address their records to the single proxy ID kToolID, so a test releases its
// proxy before it creates another. The pipeline rate is a process-wide setting that one test
// changes, so the fixture saves and restores it around each test.
constexpr VxUInt32 kActionType = ObjectProxyStoreCommandData::ObjectType_Action;
// The tool's name for the proxy, used to address messages. It is separate from kActionID, the
// engine object's own ID, by which the index is searched.
constexpr VxUInt32 kToolID = 91;
constexpr VxUniqueID kActionID = 7001;

// RecordBytes writes the tool ID into the record itself, so a named record passed here comes back
// with its m_objectID changed. The bytes are a finished copy: later edits to the record, or the
// end of arrays it points to, do not affect them.
template <class R>
Bytes BytesOf(R&& in_rec) {
  return RecordBytes(kToolID, in_rec);
}
// The method number is a template argument because it belongs to the record's type. The same bool
// can thus be sent as method 16, 17, 18 or 19, and what it means depends on the action type behind
// the proxy.
template <VxUInt16 M>
Bytes Bool(bool in_b) {
  A::BoolValue<M> rec;
  rec.m_param1 = in_b;
  return BytesOf(rec);
}
template <VxUInt16 M>
Bytes U8(VxUInt8 in_v) {
  A::U8Value<M> rec;
  rec.m_param1 = in_v;
  return BytesOf(rec);
}
template <VxUInt16 M>
Bytes U32(VxUInt32 in_v) {
  A::U32Value<M> rec;
  rec.m_param1 = in_v;
  return BytesOf(rec);
}
// The value travels together with its random range, so an edit that leaves out the bounds sends 0
// and 0 for them.
Bytes IntProp(VxUInt32 in_prop, VxInt32 in_v, VxInt32 in_min = 0, VxInt32 in_max = 0) {
  A::SetIntValue rec;
  rec.m_propID = in_prop;
  rec.m_value = in_v;
  rec.m_min = in_min;
  rec.m_max = in_max;
  return BytesOf(rec);
}

class ActionProxy : public EngineProxyTest {
 protected:
  void SetUp() override {
    // A failed ASSERT in the base SetUp returns only from that function. The rate is still saved
    // on the next line, so TearDown never writes back the initial 0.
    EngineProxyTest::SetUp();
    m_uOldRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  }
  // Runs before the fixture's members are destroyed, so the engine shuts down with the rate it had
  // at set-up. The base fixture has no TearDown of its own to call.
  void TearDown() override { VxAudioLibSettings::g_pipelineCoreFrequency = m_uOldRate; }
  // Mind the order: the action type comes first here but last in CreateToolProxy. A failed ASSERT
  // inside these helpers ends only the helper, not the test that called it.
  void CreateProxy(VxUInt16 in_eType, VxUniqueID in_id = kActionID) { CreateToolProxy(kToolID, kActionType, in_id, in_eType); }
  void ReleaseProxy() { ReleaseToolProxy(kToolID); }
  // The indexed action of the ID (no reference kept).
  CVxAction* Indexed(VxUniqueID in_id = kActionID) { return IndexedIn<CVxAction>(g_pIndex->GetActions(), in_id); }

  VxUInt32 m_uOldRate = 0;
};

TEST_F(ActionProxy, AnIndexedActionOfAnotherScopeIsReplacedByOneOfTheProxysType) {
  // 0x0401 and the proxy's 0x0403 differ only in the low byte, so a comparison of the high byte
  // alone would wrongly keep this action.
  CVxAction* pOld = CVxAction::Create(0x0401, kActionID);
  ASSERT_NE(nullptr, pOld);
  pOld->SetID(kActionID);
  bool bExists = false;
  {
    // The inner block releases the write lock before the proxy is created and looks up the same
    // index.
    VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetActions().Lock());
    ASSERT_TRUE(g_pIndex->GetActions().AddUnsafe(pOld, bExists));
  }
  // Its one reference stands for the bank that loaded it.
  CreateProxy(0x0403);
  CVxAction* pNew = Indexed();
  ASSERT_NE(nullptr, pNew);
  EXPECT_NE(pOld, pNew);
  EXPECT_EQ(0x0403, pNew->ActionType());
  // Indexed has already given back its own reference, so the count shows only what others hold.
  EXPECT_EQ(1, pNew->GetRefCount());  // the proxy's
  EXPECT_EQ(0u, pOld->ID());          // no longer found by ID
  EXPECT_EQ(1, pOld->GetRefCount());  // the proxy's look-up reference given back
  pOld->Release();                    // the bank lets it go: it dies outside the index
  // Both objects were created under the same ID. The old one's end must not take the new one's
  // index entry with it.
  EXPECT_EQ(pNew, Indexed());

  // A proxy of the same type binds the indexed action itself.
  ReleaseProxy();
  EXPECT_EQ(nullptr, Indexed());
  CVxAction* pKept = CVxAction::Create(0x0403, kActionID);
  pKept->SetID(kActionID);
  {
    VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetActions().Lock());
    ASSERT_TRUE(g_pIndex->GetActions().AddUnsafe(pKept, bExists));
  }
  CreateProxy(0x0403);
  EXPECT_EQ(pKept, Indexed());
  // One reference from Create, still held by the test, and one from the proxy. Releasing the proxy
  // must therefore leave the action alive with a count of 1.
  EXPECT_EQ(2, pKept->GetRefCount());
  ReleaseProxy();
  EXPECT_EQ(1, pKept->GetRefCount());
  {
    VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetActions().Lock());
    // The entry is taken out while the test's reference still keeps the object alive; the Release
    // below then gives up that last reference.
    g_pIndex->GetActions().RemoveUnsafe(kActionID, pKept);
  }
  pKept->Release();
}

TEST_F(ActionProxy, TheDelayArrivesInMillisecondsAndIsKeptInSamplesTruncatedTowardZero) {
  // Samples are milliseconds × rate / 1000. At 44100, 1 ms is 44.1 and becomes 44, 3 ms is 132.3
  // and becomes 132, and −1 ms is −44.1 and becomes −44, where rounding down would give −45. The
  // bounds are converted like the value.
  const struct {
    VxUInt32 rate;
    VxUInt32 prop;
    VxInt32 value, min, max;
    VxInt32 stored, storedMin, storedMax;
  } cases[] = {
      {48000, 57, 1000, 0, 0, 48000, 0, 0},
      {44100, 57, 1, -1, 3, 44, -44, 132},
      {44100, 57, -1, 0, 0, -44, 0, 0},
      {44100, 58, 1000, -5, 5, 1000, -5, 5},  // the fade time stays in milliseconds
  };
  // One proxy serves all the cases, so each edit overwrites the value and range left by the one
  // before. The conversion uses the rate in force when the message runs.
  CreateProxy(0x0403);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " prop " + std::to_string(c.prop) + " value " + std::to_string(c.value));
    VxAudioLibSettings::g_pipelineCoreFrequency = c.rate;
    ASSERT_TRUE(Run(IntProp(c.prop, c.value, c.min, c.max)).bAccepted);
    EXPECT_EQ(c.stored, Indexed()->GetPropInt((VxUInt8)c.prop));
    VxInt32 iMin = 0, iMax = 0;
    Indexed()->GetRangeInt((VxUInt8)c.prop, iMin, iMax);
    EXPECT_EQ(c.storedMin, iMin);
    EXPECT_EQ(c.storedMax, iMax);
  }
  // The float form converts nothing.
  A::SetValue f;
  f.m_propID = 57;
  f.m_value = 1000.0f;
  // The rate is still 44100 from the last case, so a conversion would turn 1000 into 44100 and
  // show up here.
  ASSERT_TRUE(Run(BytesOf(f)).bAccepted);
  EXPECT_FLOAT_EQ(1000.0f, Indexed()->GetPropReal(57));
}

TEST_F(ActionProxy, APropertyBeyondTheTablesIsReadWholeAndChangesNothing) {
  CreateProxy(0x0403);
  A::SetValue f;
  f.m_propID = 86;
  f.m_value = 3.0f;
  A::SetElementID target;
  target.m_param1.id = 4242;
  // The later record of the buffer runs: the refused ones were consumed whole.
  Bytes msg = IntProp(86, 9);
  // IDs are 32 bits on the wire but the action's getters take 8, so the largest ID is tried as
  // well as 86. The target edit goes last on purpose.
  const Bytes more[] = {IntProp(0xFFFFFFFFu, 9), BytesOf(f), BytesOf(target)};
  for (const Bytes& b : more) msg.insert(msg.end(), b.begin(), b.end());
  ASSERT_TRUE(Run(msg).bAccepted);
  // The proxy's action is new, so an empty property set shows that none of the three refused edits
  // was stored. The target below shows that the reader stood at the right offset after them.
  EXPECT_TRUE(Indexed()->Props().IsEmpty());
  EXPECT_EQ(4242u, Indexed()->ElementID());
}

// One record for a new action of the given type, and the test of its effect. The checks downcast
// with static_cast, which verifies nothing: type must name the class that check casts to, or the
// behaviour is undefined.
struct KindCase {
  const char* name;
  VxUInt16 type;
  Bytes record;
  std::function<bool(CVxAction&)> check;
};

TEST_F(ActionProxy, MethodsSixteenToNineteenAreTheKindsOwn) {
  A::SetValueMeaning<A::MethodKind1> value;
  value.m_fValue = 3.5f;
  value.m_eMeaning = 1;
  value.m_fMin = -1.0f;
  value.m_fMax = 2.0f;
  A::SeekPercent percent;
  percent.m_value = 0.25f;
  A::SeekTime time;
  time.m_value = 1500;
  A::SetFXTarget fx;
  fx.m_param1 = 777;
  fx.m_param2 = true;
  ProxyCommandData::WireValue<VexloObjectIDext> except[2] = {};
  except[0].id = 11;
  except[1].id = 12;
  except[1].bIsBus = true;
  A::SetExceptions exceptions;
  // The record only borrows the array. It must live until BytesOf has serialized the list, which
  // happens while the cases table is built.
  exceptions.m_param1.m_pItems = except;
  exceptions.m_param1.m_uCount = 2;
  A::SetElementID target;
  target.m_param1.id = 99;
  target.m_param1.bIsBus = true;
  // The same number recurs with different payloads: 16 is a list for stop and mute, a group ID for
  // state and switch, and a bool for use state. The curve case sends 4 | 32 = 36 and expects 4, so
  // bit 32 must not reach the stored curve.
  const KindCase cases[] = {
      {"stop 17: state transitions", 0x0103, Bool<A::MethodKind1>(true),
       [](CVxAction& a) { return static_cast<CVxActionStop&>(a).AppliesToStateTransitions(); }},
      {"stop 18: dynamic sequences", 0x0103, Bool<A::MethodKind2>(true),
       [](CVxAction& a) { return static_cast<CVxActionStop&>(a).AppliesToDynamicSequence(); }},
      {"stop 16: exceptions", 0x0103, BytesOf(exceptions),
       [](CVxAction& a) {
         const VxActionExceptionList& l = static_cast<CVxActionExcept&>(a).Exceptions();
         return l.Length() == 2 && l[0].id == 11 && !l[0].bIsBus && l[1].id == 12 && l[1].bIsBus;
       }},
      {"pause 17: pending resumes", 0x0203, Bool<A::MethodKind1>(false),
       [](CVxAction& a) { return !static_cast<CVxActionPause&>(a).IncludesPendingResume(); }},
      {"resume 17: master resume", 0x0303, Bool<A::MethodKind1>(true),
       [](CVxAction& a) { return static_cast<CVxActionResume&>(a).IsMasterResume(); }},
      {"set property 17: four values", 0x0803, BytesOf(value),
       [](CVxAction& a) {
         const CVxActionSetVxProp& p = static_cast<CVxActionSetVxProp&>(a);
         return p.Base() == 3.5f && p.ValueMeaning() == 1 && p.Min() == -1.0f && p.Max() == 2.0f;
       }},
      {"set game parameter 18: bypass transition", 0x1303, Bool<A::MethodKind2>(true),
       [](CVxAction& a) { return static_cast<CVxActionSetGameParameter&>(a).BypassTransition(); }},
      {"bypass 17: bool", 0x3303, Bool<A::MethodKind1>(true), [](CVxAction& a) { return static_cast<CVxActionBypassFX&>(a).Bypass(); }},
      {"bypass 18: u8 slot", 0x3303, U8<A::MethodKind2>(3), [](CVxAction& a) { return static_cast<CVxActionBypassFX&>(a).Slot() == 3; }},
      {"seek 17: percent", 0x1E03, BytesOf(percent),
       [](CVxAction& a) {
         // The two seek forms share one position field, so the flag has to be checked with it:
         // 0.25 is a fraction of the duration, while the integer 1500 of the next case reads back
         // as 1500.0 with the flag off.
         const CVxActionSeek& s = static_cast<CVxActionSeek&>(a);
         return s.IsRelativeToDuration() && s.Position() == 0.25f;
       }},
      {"seek 18: absolute time", 0x1E03, BytesOf(time),
       [](CVxAction& a) {
         const CVxActionSeek& s = static_cast<CVxActionSeek&>(a);
         return !s.IsRelativeToDuration() && s.Position() == 1500.0f;
       }},
      {"seek 19: nearest marker", 0x1E03, Bool<A::MethodKind3>(true),
       [](CVxAction& a) { return static_cast<CVxActionSeek&>(a).SnapToNearestMarker(); }},
      {"set effect 17: u8 slot", 0x3103, U8<A::MethodKind1>(2), [](CVxAction& a) { return static_cast<CVxActionSetFX&>(a).Slot() == 2; }},
      {"set effect 18: device", 0x3103, Bool<A::MethodKind2>(true),
       [](CVxAction& a) { return static_cast<CVxActionSetFX&>(a).IsAudioDeviceElement(); }},
      {"set effect 19: target", 0x3103, BytesOf(fx),
       [](CVxAction& a) {
         const CVxActionSetFX& s = static_cast<CVxActionSetFX&>(a);
         return s.FxID() == 777 && s.IsShareSet();
       }},
      {"set state 16: group", 0x1203, U32<A::MethodSetExceptions>(900),
       [](CVxAction& a) { return static_cast<CVxActionSetState&>(a).GroupID() == 900; }},
      {"set state 17: state", 0x1203, U32<A::MethodKind1>(901),
       [](CVxAction& a) { return static_cast<CVxActionSetState&>(a).TargetSyncID() == 901; }},
      {"set switch 16: group", 0x1903, U32<A::MethodSetExceptions>(800),
       [](CVxAction& a) { return static_cast<CVxActionSetSwitch&>(a).GroupID() == 800; }},
      {"set switch 17: switch", 0x1903, U32<A::MethodKind1>(801),
       [](CVxAction& a) { return static_cast<CVxActionSetSwitch&>(a).TargetSyncID() == 801; }},
      {"use state 16: unuse", 0x1002, Bool<A::MethodSetExceptions>(false), [](CVxAction& a) { return a.ActionType() == 0x1102; }},
      {"mute 16: exceptions", 0x0603, BytesOf(exceptions),
       [](CVxAction& a) { return static_cast<CVxActionExcept&>(a).Exceptions().Length() == 2; }},
      {"play 14: target", 0x0403, BytesOf(target), [](CVxAction& a) { return a.ElementID() == 99 && a.IsBusTarget(); }},
      {"play 15: curve", 0x0403, U32<A::MethodCurveType>(4 | 32), [](CVxAction& a) { return a.CurveType() == 4; }},
  };
  VxUniqueID id = kActionID;
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine ID per case, starting at 7002, gives each its own action, so no earlier edit
    // can make a check pass.
    CreateProxy(c.type, ++id);
    ASSERT_TRUE(Run(c.record).bAccepted);
    CVxAction* pAction = Indexed(id);
    ASSERT_NE(nullptr, pAction);
    // Sending false to a use-state action turns its type from 0x1002 into 0x1102. That one change
    // is mapped back before the comparison; any other change of type fails.
    EXPECT_EQ(c.type, pAction->ActionType() == 0x1102 ? 0x1002 : pAction->ActionType());
    EXPECT_TRUE(c.check(*pAction));
    ReleaseProxy();
  }
}

TEST_F(ActionProxy, SimpleBreakAndMuteProxiesTakeOnlyTheCommonMethods) {
  // Left empty: for the break it is enough that method 16 is accepted. The same method number is
  // refused by the play action in the first row.
  A::SetExceptions none;
  const struct {
    VxUInt16 type;
    Bytes record;
    bool accepted;
  } cases[] = {
      {0x0403, U32<A::MethodSetExceptions>(1), false},  // play: no list
      {0x1B03, Bool<A::MethodKind1>(true), false},       // trigger
      {0x1A03, BytesOf(none), true},                     // break: list taken
      {0x1A03, Bool<A::MethodKind1>(true), false},
      {0x0603, Bool<A::MethodKind1>(true), false},  // mute
      {0x0703, Bool<A::MethodKind2>(true), false},  // unmute
      {0x0603, Bool<A::MethodKind3>(true), false},
  };
  VxUniqueID id = kActionID;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " method " + std::to_string(c.record[2]));
    CreateProxy(c.type, ++id);
    // Created after the proxy and read before its release, so the count covers just the message
    // under test.
    AssertRecorder asserts;
    EXPECT_EQ(c.accepted, Run(c.record).bAccepted);
    EXPECT_EQ(0u, asserts.Count()) << "the tool's bytes are input: refused, never asserted";
    // The release asserts that its own message is accepted, so it also shows that the framework
    // still works after a refusal.
    ReleaseProxy();
  }
}

TEST_F(ActionProxy, ABreaksExceptionListIsReadWholeAndDropped) {
  // A break keeps no exception list: the edit is consumed, the next record of the buffer runs.
  CreateProxy(0x1A03);
  ProxyCommandData::WireValue<VexloObjectIDext> except[1] = {};
  except[0].id = 5;
  A::SetExceptions list;
  list.m_param1.m_pItems = except;
  list.m_param1.m_uCount = 1;
  A::SetElementID target;
  target.m_param1.id = 31;
  // Both records share one message. If the break left the list's item unread, the target edit
  // would be parsed from the wrong offset.
  Bytes msg = BytesOf(list);
  const Bytes t = BytesOf(target);
  msg.insert(msg.end(), t.begin(), t.end());
  ASSERT_TRUE(Run(msg).bAccepted);
  EXPECT_EQ(31u, Indexed()->ElementID());
}

TEST_F(ActionProxy, EveryRecordCutAnywhereIsRefusedWithoutAReadPastIt) {
  // Contents do not matter here, only the layout and length of each record, so the fields keep
  // their defaults. The list gets two items so that cuts also fall inside and between them.
  A::SetValueMeaning<A::MethodKind1> value;
  A::SeekTime time;
  A::SetFXTarget fx;
  ProxyCommandData::WireValue<VexloObjectIDext> except[2] = {};
  A::SetExceptions exceptions;
  exceptions.m_param1.m_pItems = except;
  exceptions.m_param1.m_uCount = 2;
  A::SetElementID target;
  A::SetValue f;
  const struct {
    VxUInt16 type;
    Bytes record;
  } records[] = {
      {0x0403, IntProp(57, 10)}, {0x0403, BytesOf(f)},        {0x0403, BytesOf(target)},   {0x0403, U32<A::MethodCurveType>(1)},
      {0x0103, BytesOf(exceptions)}, {0x0803, BytesOf(value)}, {0x1E03, BytesOf(time)},     {0x3103, BytesOf(fx)},
      {0x3303, U8<A::MethodKind2>(1)}, {0x1203, U32<A::MethodSetExceptions>(3)}, {0x0203, Bool<A::MethodKind3>(true)},
  };
  VxUniqueID id = kActionID;
  for (const auto& r : records) {
    CreateProxy(r.type, ++id);
    // Tries each length from 1 byte to one short of the whole, so cuts land in the header as well
    // as in the payload.
    for (size_t cut = 1; cut < r.record.size(); ++cut) {
      SCOPED_TRACE(std::to_string(r.type) + ": " + std::to_string(cut) + " of " + std::to_string(r.record.size()));
      // The piece is copied into a vector of its own, so the bytes that were cut off do not lie
      // behind it where an overlong read would find them.
      const Bytes part(r.record.begin(), r.record.begin() + cut);
      EXPECT_FALSE(Run(part).bAccepted);
    }
    // The whole record is accepted by the same proxy, which shows that the cut caused the refusals
    // and that they left the proxy usable.
    EXPECT_TRUE(Run(r.record).bAccepted);
    ReleaseProxy();
  }
}

}  // namespace
