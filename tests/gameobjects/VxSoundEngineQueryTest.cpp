// The game's synchronous queries read what the last processed frame left: positions, dry levels,
// obstruction, aux sends, switches and states, the audio objects of an event, a node's positioning
// and custom properties, active objects, radii and the relations of playing IDs.
#include <cstring>

#include "gameobjects/VxSoundEngineQuery.h"
#include "gamesync/VxGameSyncQuery.h"
#include "gamesync/VxStateMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "playback/PlayTestSupport.h"
#include "soundengine/VxSoundEngineListeners.h"

namespace vxtest {
namespace {

using namespace VX::SoundEngine;

// The tests drive the engine as a game would: setters queue changes, Render processes frames that
// apply them, and the Query functions are then checked for both their result code and their out
// values. The playback support supplies kObj, kSound, kEvent, Post and Render, and the fixture
// adds two more registered objects, which serve as listeners or as an object with no values of its
// own. A query made between a setter and the next Render still gives the old answer, so that order
// matters throughout. kUnregistered is left out of the registration to reach the VX_IDNotFound
// answers.
class SoundEngineQuery : public PlayEngineTest {
 protected:
  static constexpr VxGameObjectID kListenerA = 50, kListenerB = 51, kUnregistered = 999;
  void SetUp() override {
    PlayEngineTest::SetUp();
    ASSERT_EQ(VX_Success, RegisterGameObj(kListenerA));
    ASSERT_EQ(VX_Success, RegisterGameObj(kListenerB));
  }
};

TEST_F(SoundEngineQuery, PositionIsTheFirstEmitterPositionOrTheDefault) {
  VxWorldTransform t;
  EXPECT_EQ(VX_IDNotFound, Query::GetPosition(kUnregistered, t));
  // kObj is registered but was given no position, so the query succeeds with the default: the
  // origin, front along +Z and top along +Y.
  ASSERT_EQ(VX_Success, Query::GetPosition(kObj, t));
  EXPECT_EQ(0.0, t.Position().X);
  EXPECT_EQ(0.0, t.Position().Y);
  EXPECT_EQ(0.0, t.Position().Z);
  EXPECT_EQ(1.0f, t.OrientationFront().Z);
  EXPECT_EQ(1.0f, t.OrientationTop().Y);

  VxWorldTransform placed;
  // Front is turned to +X, so the later check of OrientationFront().X cannot pass on the default,
  // whose front is +Z.
  placed.Set(VxVector64{3.0, 4.0, -5.0}, VxVector{1.0f, 0.0f, 0.0f}, VxVector{0.0f, 1.0f, 0.0f});
  ASSERT_EQ(VX_Success, SetPosition(kObj, placed));
  // Queued commands are not seen until a frame processes them.
  ASSERT_EQ(VX_Success, Query::GetPosition(kObj, t));
  EXPECT_EQ(0.0, t.Position().X);
  Render(1);
  ASSERT_EQ(VX_Success, Query::GetPosition(kObj, t));
  EXPECT_EQ(3.0, t.Position().X);
  EXPECT_EQ(-5.0, t.Position().Z);
  EXPECT_EQ(1.0f, t.OrientationFront().X);
}

TEST_F(SoundEngineQuery, DryLevelAndObstructionDefaultUntilTheGameSetsThem) {
  // The -1 values match no expected result, so a passing check shows that the query wrote the
  // value.
  VxReal32 fDry = -1.0f, fObs = -1.0f, fOcc = -1.0f;
  EXPECT_EQ(VX_IDNotFound, Query::GetGameObjectDryLevelValue(kUnregistered, kListenerA, fDry));
  EXPECT_EQ(VX_IDNotFound, Query::GetObjectObstructionAndOcclusion(kUnregistered, kListenerA, fObs, fOcc));
  // kListenerA is not yet a listener of kObj here; the pair still answers with success and zeros.
  ASSERT_EQ(VX_Success, Query::GetObjectObstructionAndOcclusion(kObj, kListenerA, fObs, fOcc));
  EXPECT_EQ(0.0f, fObs);
  EXPECT_EQ(0.0f, fOcc);

  const VxGameObjectID listeners[] = {kListenerA, kListenerB};
  ASSERT_EQ(VX_Success, SetListeners(kObj, listeners, 2));
  // The level and the obstruction are set toward kListenerA only, so the queries toward kListenerB
  // show that values are kept per emitter and listener pair.
  ASSERT_EQ(VX_Success, SetGameObjectOutputBusVolume(kObj, kListenerA, 0.25f));
  ASSERT_EQ(VX_Success, SetObjectObstructionAndOcclusion(kObj, kListenerA, 0.5f, 0.75f));
  Render(1);
  ASSERT_EQ(VX_Success, Query::GetGameObjectDryLevelValue(kObj, kListenerA, fDry));
  EXPECT_EQ(0.25f, fDry);
  ASSERT_EQ(VX_Success, Query::GetGameObjectDryLevelValue(kObj, kListenerB, fDry));
  EXPECT_EQ(1.0f, fDry) << "a listener without a level set hears the emitter at full level";
  ASSERT_EQ(VX_Success, Query::GetObjectObstructionAndOcclusion(kObj, kListenerA, fObs, fOcc));
  EXPECT_EQ(0.5f, fObs);
  EXPECT_EQ(0.75f, fOcc);
  ASSERT_EQ(VX_Success, Query::GetObjectObstructionAndOcclusion(kObj, kListenerB, fObs, fOcc));
  EXPECT_EQ(0.0f, fObs);
  EXPECT_EQ(0.0f, fOcc);
}

TEST_F(SoundEngineQuery, AuxSendsAreCutToTheCapacityAndAnAllListenersSendGivesOnePerListener) {
  const VxGameObjectID listeners[] = {kListenerA, kListenerB};
  ASSERT_EQ(VX_Success, SetListeners(kObj, listeners, 2));
  // The second send names no listener, so it expands to one send for each of the two listeners: 1
  // to bus 700 plus 2 to bus 701 makes the 3 expected below.
  VxAuxSendValue sends[2] = {{kListenerA, 700, 0.5f}, {VX_INVALID_GAME_OBJECT, 701, 0.25f}};
  ASSERT_EQ(VX_Success, SetGameObjectAuxSendValues(kObj, sends, 2));
  Render(1);

  VxAuxSendValue out[4] = {};
  // uCount carries the array's capacity in and the number of sends out. A capacity of 0 is refused
  // even with a valid array.
  VxUInt32 uCount = 0;
  EXPECT_EQ(VX_InvalidParameter, Query::GetGameObjectAuxSendValues(kObj, out, uCount));
  uCount = 4;
  EXPECT_EQ(VX_InvalidParameter, Query::GetGameObjectAuxSendValues(kObj, nullptr, uCount));
  EXPECT_EQ(VX_IDNotFound, Query::GetGameObjectAuxSendValues(kUnregistered, out, uCount));

  // uCount must still be 4 after the refused calls; with a capacity below 3 this call would cut
  // the list.
  ASSERT_EQ(VX_Success, Query::GetGameObjectAuxSendValues(kObj, out, uCount));
  ASSERT_EQ(3u, uCount);
  // Sends are counted by bus because the test relies on no order in the array. The two flags, with
  // the count of 2, rule out two sends to the same listener on bus 701.
  int iToBus700 = 0, iToBus701 = 0;
  bool bSeenA = false, bSeenB = false;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    if (out[i].auxBusID == 700) {
      ++iToBus700;
      EXPECT_EQ(kListenerA, out[i].listenerID);
      EXPECT_EQ(0.5f, out[i].fControlValue);
    } else {
      ASSERT_EQ(701u, out[i].auxBusID);
      ++iToBus701;
      EXPECT_EQ(0.25f, out[i].fControlValue);
      bSeenA |= out[i].listenerID == kListenerA;
      bSeenB |= out[i].listenerID == kListenerB;
    }
  }
  EXPECT_EQ(1, iToBus700);
  EXPECT_EQ(2, iToBus701);
  EXPECT_TRUE(bSeenA && bSeenB);

  // The capacity of 2 is below the 3 sends present. Success and a count of 2 come back, so a
  // caller whose array is filled cannot tell from this call whether more sends exist.
  uCount = 2;
  EXPECT_EQ(VX_Success, Query::GetGameObjectAuxSendValues(kObj, out, uCount)) << "cut off, still a success";
  EXPECT_EQ(2u, uCount);
}

TEST_F(SoundEngineQuery, SwitchesAndStatesAnswerTheirScope) {
  constexpr VxUInt32 kGroup = 300, kValue = 301, kStateGroup = 400, kState = 401;
  VxUInt32 uOut = 1;
  ASSERT_EQ(VX_Success, SetSwitch(kGroup, kValue, kObj));
  Render(1);
  EXPECT_EQ(VX_Success, Query::GetSwitch(kGroup, kObj, uOut));
  EXPECT_EQ(kValue, uOut);
  EXPECT_NE(VX_Success, Query::GetSwitch(kGroup, kListenerA, uOut)) << "no value at the other object's scope";

  // Reset so that the next check proves a failed GetState still writes its out value.
  uOut = 1;
  EXPECT_EQ(VX_IDNotFound, Query::GetState(kStateGroup, uOut));
  EXPECT_EQ(748895195u, uOut);
  EXPECT_EQ(VX_IDNotFound, Query::GetState("no such group", uOut));
  EXPECT_EQ(748895195u, uOut);
  ASSERT_NE(nullptr, g_pStateMgr);
  // Without a bank the group is added to the state manager directly; until then the same query
  // gave VX_IDNotFound.
  ASSERT_EQ(VX_Success, g_pStateMgr->AddStateGroup(kStateGroup));
  ASSERT_EQ(VX_Success, SetState(kStateGroup, kState));
  Render(1);
  EXPECT_EQ(VX_Success, Query::GetState(kStateGroup, uOut));
  EXPECT_EQ(kState, uOut);
}

TEST_F(SoundEngineQuery, NodesEventsAndPlayingIDs) {
  vxbank::NodeBaseRecipe node;
  float fAuthored = 1.5f;
  VxInt32 iBits = 0;
  // Copies the float's bytes without converting: 1.5f becomes 0x3FC00000, or 1069547520 as an
  // integer.
  std::memcpy(&iBits, &fAuthored, 4);
  // Custom properties are stored after the built-in ones, so index 3 in the queries below is
  // VxPropID_NUM + 3 here.
  node.props = {{VxPropID_NUM + 3, 1.5f}};
  // With -1 the voice does not run out during the renders below; the end of the test sets a finite
  // count.
  JobVoice::s_iFramesToLive = -1;
  LoadSoundBank(node);

  VxInt32 iValue = 7;
  VxReal32 fValue = 7.0f;
  // An unknown node gives VX_IDNotFound, while a known node lacking the property gives
  // VX_PartialSuccess.
  EXPECT_EQ(VX_IDNotFound, Query::GetCustomPropertyValue(12345, 3, iValue));
  EXPECT_EQ(VX_PartialSuccess, Query::GetCustomPropertyValue(kSound, 4, iValue));
  EXPECT_EQ(7, iValue) << "untouched without the property";
  ASSERT_EQ(VX_Success, Query::GetCustomPropertyValue(kSound, 3, fValue));
  EXPECT_EQ(1.5f, fValue);
  ASSERT_EQ(VX_Success, Query::GetCustomPropertyValue(kSound, 3, iValue));
  EXPECT_EQ(iBits, iValue) << "the stored bytes, whatever form is asked";

  Query::VxPositioningInfo info;
  EXPECT_EQ(VX_IDNotFound, Query::GetPositioningInfo(12345, info));
  EXPECT_EQ(VX_Success, Query::GetPositioningInfo(kSound, info));

  VxObjectInfo objects[4] = {};
  VxUInt32 uCount = 4;
  EXPECT_EQ(VX_InvalidParameter, Query::QueryAudioObjectIDs(kEvent, uCount, nullptr));
  EXPECT_EQ(VX_IDNotFound, Query::QueryAudioObjectIDs(12345u, uCount, objects));
  // A null name is answered like an unknown event, whereas a null output array is an invalid
  // parameter.
  EXPECT_EQ(VX_IDNotFound, Query::QueryAudioObjectIDs(static_cast<const char*>(nullptr), uCount, objects));
  ASSERT_EQ(VX_Success, Query::QueryAudioObjectIDs(kEvent, uCount, objects));
  ASSERT_EQ(1u, uCount);
  EXPECT_EQ(kSound, objects[0].objID);

  // Registration alone does not make an object active, so this check has to come before Post.
  EXPECT_FALSE(Query::GetIsGameObjectActive(kObj));
  const VxPlayingID id = Post();
  ASSERT_NE(0u, id);
  Render(2);
  EXPECT_TRUE(Query::GetIsGameObjectActive(kObj));
  EXPECT_FALSE(Query::GetIsGameObjectActive(kUnregistered));
  Query::GameObjectIDArray active;
  ASSERT_EQ(VX_Success, Query::GetActiveGameObjects(active));
  bool bListed = false;
  // Other objects may be listed too, so the test only looks for kObj.
  for (VxUInt32 i = 0; i < active.Length(); ++i) bListed |= active[i] == kObj;
  EXPECT_TRUE(bListed);
  active.Term();
  EXPECT_EQ(-1.0f, Query::GetMaxRadius(kUnregistered));

  EXPECT_EQ(kEvent, Query::GetEventIDFromPlayingID(id));
  EXPECT_EQ(kObj, Query::GetGameObjectFromPlayingID(id));
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, Query::GetGameObjectFromPlayingID(id + 1000));
  VxPlayingID ids[2] = {};
  // uCount held the 1 from the audio object query and has to be set to the capacity of ids again.
  uCount = 2;
  ASSERT_EQ(VX_Success, Query::GetPlayingIDsFromGameObject(kObj, uCount, ids));
  ASSERT_EQ(1u, uCount);
  EXPECT_EQ(id, ids[0]);
  // A playing-ID scope asked with the invalid object reads the playing ID's own object.
  ASSERT_EQ(VX_Success, SetRTPCValue(88, 5.0f, kObj));
  Render(1);
  VxReal32 fParam = 0.0f;
  // type goes in as the scope asked for and comes back as the scope where a value was found.
  // Nothing was set on the playing ID itself, so the search falls back to its object's 5 and
  // reports RTPCValue_GameObject.
  Query::RTPCValue_type type = Query::RTPCValue_PlayingID;
  ASSERT_EQ(VX_Success, Query::GetRTPCValue(88, VX_INVALID_GAME_OBJECT, id, fParam, type));
  EXPECT_EQ(5.0f, fParam);
  EXPECT_EQ(Query::RTPCValue_GameObject, type);
  JobVoice::s_iFramesToLive = 2;  // the voice ends
  // Four frames outlast the voice's two, so it can end before the test does.
  Render(4);
}

// The scope asked for decides where a game parameter's value is read: global scope never sees a
// value set on one object; the default form never sees a set value; a parameter nobody knows is
// unavailable whatever the scope.
TEST_F(SoundEngineQuery, GameParameterScopes) {
  constexpr VxUniqueID kOnObject = 61, kEverywhere = 62, kUnknown = 63;
  ASSERT_EQ(VX_Success, SetRTPCValue(kOnObject, 4.0f, kObj));
  ASSERT_EQ(VX_Success, SetRTPCValue(kEverywhere, 2.0f));
  // The global 2 and the object's 7 differ, so the value read shows which scope supplied it.
  ASSERT_EQ(VX_Success, SetRTPCValue(kEverywhere, 7.0f, kObj));
  Render(1);
  // asked is the scope put into the query and found the one it must report. In the second row the
  // 4 sits on kObj only, so a global query passes it by and succeeds with RTPCValue_Default and 0.
  const struct {
    VxUniqueID param;
    Query::RTPCValue_type asked;
    VXRESULT result;
    Query::RTPCValue_type found;
    VxReal32 value;
  } cases[] = {
      {kOnObject, Query::RTPCValue_GameObject, VX_Success, Query::RTPCValue_GameObject, 4.0f},
      {kOnObject, Query::RTPCValue_Global, VX_Success, Query::RTPCValue_Default, 0.0f},
      {kEverywhere, Query::RTPCValue_Global, VX_Success, Query::RTPCValue_Global, 2.0f},
      {kEverywhere, Query::RTPCValue_GameObject, VX_Success, Query::RTPCValue_GameObject, 7.0f},
      {kEverywhere, Query::RTPCValue_Default, VX_Success, Query::RTPCValue_Default, 0.0f},
      {kUnknown, Query::RTPCValue_Default, VX_IDNotFound, Query::RTPCValue_Unavailable, -1.0f},
      {kUnknown, Query::RTPCValue_GameObject, VX_IDNotFound, Query::RTPCValue_Unavailable, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "parameter " << c.param << " asked " << c.asked);
    VxReal32 v = -1.0f;
    // A copy, because the query overwrites the scope it is given.
    Query::RTPCValue_type type = c.asked;
    // kObj is passed in every row, so the global rows show that the scope asked for, not the
    // object argument, decides where the search starts.
    EXPECT_EQ(c.result, Query::GetRTPCValue(c.param, kObj, 0, v, type));
    EXPECT_EQ(c.found, type);
    // The value is compared on success only; the -1 in the failing rows is never checked.
    if (c.result == VX_Success) {
      EXPECT_EQ(c.value, v);
    }
  }
}

}  // namespace
}  // namespace vxtest
