// Room tones as a game makes them: a sound posted on a room's own game object (the object whose
// ID is the room's) is heard by a listener in the next room through the door between them, once
// the frame has asked for the listener's paths to that door; how far it reaches is the sound's
// attenuation. The door ray's path, virtual position and diffraction are worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SpatialAudioEngineFixture.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "lower/VxLEngine.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr VxGameObjectID kListener = 1;
constexpr VxUInt64 kListenerRoom = 100;
constexpr VxUInt64 kToneRoom = 101;
constexpr VxUInt64 kOutdoors = ~0ULL;
constexpr VxGameObjectID kOutdoorsObject = ~0ULL - 3;  // the outdoors room's game object
constexpr VxUniqueID kSound = 500, kMedia = 501, kAction = 502, kEvent = 503, kBus = 504, kAtt = 505;
constexpr VxReal32 kReach = 30.0f;  // where the sound's attenuation curve reaches silence

struct DoorRay {
  VxUInt8 category;
  VxVector64 position;
  VxReal32 diffraction;
};

class RoomToneFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, engine.Result());
    ASSERT_EQ(VX_Success, SA::Init(VxSpatialAudioInitSettings()));
    // Frames render offline, one buffer each, so the sound plays on as the frames go.
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)(
                              (double)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF) / VxAudioLibSettings::g_pipelineCoreFrequency)));
    LoadBank();
  }
  void TearDown() override { VX::SoundEngine::SetOfflineRendering(false); }
  void Frame() { VX::SoundEngine::RenderAudio(); }
  void Register(VxGameObjectID in_id) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(in_id));
    Frame();
  }
  // A looping sound positioned relative to its listener, silent (-200 dB) from kReach on.
  void LoadBank() {
    vxbank::BankWriter w(7);
    std::vector<std::int16_t> s(4800);
    for (size_t i = 0; i < s.size(); ++i) s[i] = (std::int16_t)std::lround(8000.0 * std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
    const vxbank::Bytes media = vxbank::WriteMonoPcmVxm(s, 48000);
    w.Media(kMedia, media);
    vxbank::AttenuationRecipe a;
    a.id = kAtt;
    a.curves.push_back({0, {{0, 0, 4}, {kReach, -200, 4}}});
    a.slots[0] = 0;
    w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    w.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kBus));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(vxbank::LoopingPositionedNode(kBus, kAtt))));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    VxUInt32 id = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
  }
  // The listener's room and the room of the tone (its game object kept registered by the room),
  // joined by a 2 x 2 door at x = 10 facing +x, the tone's room in front.
  void MakeRooms(VxUInt64 in_toneRoom) {
    VxRoomParams listenerRoom;
    ASSERT_EQ(VX_Success, SA::SetRoom(kListenerRoom, listenerRoom, "hall"));
    VxRoomParams toneRoom;
    toneRoom.KeepRegistered = true;
    ASSERT_EQ(VX_Success, SA::SetRoom(in_toneRoom, toneRoom, "tone"));
    SetDoor(1, 10, 0, in_toneRoom, kListenerRoom);
  }
  // A 2 x 2 door (half a unit deep) centred at (x, y, 0), facing +x toward its front room.
  void SetDoor(VxUInt64 in_id, double x, double y, VxUInt64 in_front, VxUInt64 in_back) {
    VxPortalParams door;
    door.Transform.SetPosition(x, y, 0);
    door.Transform.SetOrientation(VxVector{1, 0, 0}, VxVector{0, 1, 0});
    door.Extent.halfWidth = door.Extent.halfHeight = 1.0f;
    door.Extent.halfDepth = 0.5f;
    door.bEnabled = true;
    door.FrontRoom = VxRoomID(in_front);
    door.BackRoom = VxRoomID(in_back);
    ASSERT_EQ(VX_Success, SA::SetPortal(VxSpatialAudioID(in_id), door, "door"));
  }
  void PlaceListener(double x, double y, double z) {
    Register(kListener);
    ASSERT_EQ(VX_Success, SA::RegisterListener(kListener));
    m_listener = VxVector64{x, y, z};
    Place();
    ASSERT_EQ(VX_Success, SA::SetGameObjectInRoom(kListener, kListenerRoom));
  }
  void Place() {
    VxWorldTransform t;
    t.SetPosition(m_listener.X, m_listener.Y, m_listener.Z);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kListener, t));
  }
  // The audio manager runs the spatial-audio update in frames where a message was queued: the
  // listener is set where it stands.
  void Frames(int in_n) {
    for (int i = 0; i < in_n; ++i) {
      Place();
      Frame();
    }
  }
  // The rays the room's game object is heard by toward the listener, through its door.
  std::vector<DoorRay> DoorRays(VxGameObjectID in_roomObject) {
    std::vector<DoorRay> out;
    CVxRegisteredObj* pObj = Obj(in_roomObject);
    EXPECT_NE(nullptr, pObj);
    CVxVolumeRayComponent* pRays = pObj ? pObj->GetComponent<CVxVolumeRayComponent>() : nullptr;
    EXPECT_NE(nullptr, pRays);
    if (!pRays) return out;
    pRays->BuildCachedVolumeRays();
    for (VxUInt32 i = 0; i < pRays->GetRays().Length(); ++i) {
      const VxUInt8 c = pRays->GetCategories()[i];
      const VxRayVolumeData& r = pRays->GetRays()[i];
      if (r.ListenerID() != kListener || (c != VxRayCategory_Diffraction && c != VxRayCategory_Diffraction2)) continue;
      out.push_back(DoorRay{c, r.Position(), r.Diffraction()});
    }
    return out;
  }
  const PortalPathsStruct* ListenerToDoor() {
    CVxSpatialAudioListener* p = Obj(kListener)->GetComponent<CVxSpatialAudioListener>();
    EXPECT_NE(nullptr, p);
    return p ? p->GetPathsToPortals().Get(VxSpatialAudioID(1)) : nullptr;
  }
  const VxSoundGeometry& Geo() { return SA::g_pInstance->GetGeometryConst(); }
  void Play(VxGameObjectID in_obj) { ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, in_obj, 0, nullptr, nullptr)); }

  ScopedMemoryMgr memory{ScopedMemoryMgr::Hooks_Failing};
  StreamMgrScope stream;  // the bank's media are read through it
  ScopedEngine engine;
  VxVector64 m_listener{0, 0, 0};
};

// The listener at (9, 8, 0), above the door: the path ends at the opening's point nearest the
// listener, (10, 1, 0), moved half the door's depth into the room, (10.5, 1, 0), and bends over
// the opening's top edge at (10, 1, 0) on the way: by acos(1/√50), which over π is the ray's
// diffraction (45.5 percent). The ray comes from the virtual source as far along the listener's
// first leg as the whole path is long (√50 + 0.5).
void ExpectBentDoorRay(const std::vector<DoorRay>& in_rays, const VxVector64& in_listener) {
  ASSERT_EQ(1u, in_rays.size());
  const double in[3] = {10.0 - in_listener.X, 1.0 - in_listener.Y, 0.0 - in_listener.Z};
  const double out[3] = {0.5, 0.0, 0.0};
  const double lin = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
  const double lout = 0.5;
  const double bend = std::acos((in[0] * out[0] + in[1] * out[1] + in[2] * out[2]) / (lin * lout));
  const double k = (lin + lout) / lin;
  EXPECT_EQ(VxRayCategory_Diffraction2, in_rays[0].category);
  EXPECT_NEAR(in_listener.X + in[0] * k, in_rays[0].position.X, 1e-3);
  EXPECT_NEAR(in_listener.Y + in[1] * k, in_rays[0].position.Y, 1e-3);
  EXPECT_NEAR(in_listener.Z + in[2] * k, in_rays[0].position.Z, 1e-3);
  EXPECT_NEAR(100.0 * bend / kPi, in_rays[0].diffraction, 1e-2);
}

}  // namespace

TEST_F(RoomToneFrame, ASoundOnARoomsObjectIsHeardThroughItsDoorFromTheNextRoom) {
  MakeRooms(kToneRoom);
  PlaceListener(9, 8, 0);
  Frames(2);
  ASSERT_NE(nullptr, Obj(kToneRoom)) << "the room keeps its game object registered";
  EXPECT_EQ(nullptr, ListenerToDoor()) << "nothing plays in the room yet";
  Play(kToneRoom);
  Frames(4);

  CVxSpatialAudioComponent* pTone = Obj(kToneRoom)->GetComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pTone) << "the playing sound's voice makes the room object's component";
  ASSERT_NE(nullptr, pTone->FirstVoice()) << "still playing";
  EXPECT_FLOAT_EQ(kReach, pTone->GetMaxAttenuation());
  EXPECT_EQ(nullptr, Obj(kToneRoom)->GetComponent<CVxSpatialAudioEmitter>()) << "a room's object is never an emitter";
  const PortalPathsStruct* pToDoor = ListenerToDoor();
  ASSERT_NE(nullptr, pToDoor) << "the room tone asked for the listener's paths to the door";
  // The path to the door is asked as long as the tone reaches (the door's own part taken off).
  EXPECT_GT(pToDoor->GetMaxPathLength(), 0.0f);
  EXPECT_LE(pToDoor->GetMaxPathLength(), kReach);
  EXPECT_GE(Obj(kListener)->GetComponent<CVxSpatialAudioListener>()->GetVisibilityRadius(), kReach);
  ExpectBentDoorRay(DoorRays(kToneRoom), m_listener);
}

// Nothing playing on the room's object (its component made by a call that plays nothing): the
// tone reaches nowhere, and the listener is never asked for paths to the door.
TEST_F(RoomToneFrame, ARoomObjectWithNothingAudibleAsksForNoPaths) {
  MakeRooms(kToneRoom);
  PlaceListener(9, 8, 0);
  Frames(1);
  ASSERT_EQ(VX_Success, SA::SetEarlyReflectionsVolume(kToneRoom, 0.5f));
  Frames(4);
  CVxSpatialAudioComponent* pTone = Obj(kToneRoom)->GetComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pTone);
  EXPECT_EQ(0.0f, pTone->GetMaxAttenuation());
  EXPECT_EQ(nullptr, ListenerToDoor());
  EXPECT_TRUE(DoorRays(kToneRoom).empty());
}

// The outdoors room's tone plays on its own game object (2^64 - 4): the door out is heard as a
// room's door is.
TEST_F(RoomToneFrame, TheOutdoorsToneIsHeardThroughTheDoorOut) {
  MakeRooms(kOutdoors);
  PlaceListener(9, 8, 0);
  Frames(2);
  ASSERT_NE(nullptr, Obj(kOutdoorsObject)) << "the outdoors keeps its game object registered";
  Play(kOutdoorsObject);
  Frames(4);
  ASSERT_NE(nullptr, ListenerToDoor());
  ExpectBentDoorRay(DoorRays(kOutdoorsObject), m_listener);
}

// Two doors away: rooms 100, 102 and the tone's 103 in a row, door 1 at x = 10 (y from -1 to 1)
// and door 2 at x = 20 raised by 1.5 (y from 0.5 to 2.5). From the listener at (5, 0, 0) the
// path ends at door 2's point nearest the listener, (20, 0.5, 0), half a depth into the room.
// Assembled toward door 2's centre, the node on door 1 sits at y = 0.5; tightened, it slides down
// onto the straight line from the listener to door 2's lower edge, y = 1/6, and the path bends
// only there, by atan(0.5 / 15), heard from √(15² + 0.5²) + 0.5 away along the first leg.
TEST_F(RoomToneFrame, ATwoDoorPathIsTightenedBeforeItIsHeard) {
  constexpr VxUInt64 kMiddle = 102, kFar = 103;
  VxRoomParams plain;
  ASSERT_EQ(VX_Success, SA::SetRoom(kListenerRoom, plain, "hall"));
  ASSERT_EQ(VX_Success, SA::SetRoom(kMiddle, plain, "corridor"));
  VxRoomParams tone;
  tone.KeepRegistered = true;
  ASSERT_EQ(VX_Success, SA::SetRoom(kFar, tone, "tone"));
  SetDoor(1, 10, 0, kMiddle, kListenerRoom);
  SetDoor(2, 20, 1.5, kFar, kMiddle);
  PlaceListener(5, 0, 0);
  Frames(2);
  Play(kFar);
  Frames(6);

  const std::vector<DoorRay> rays = DoorRays(kFar);
  ASSERT_EQ(1u, rays.size());
  const CVxDiffractionPaths& paths =
      Geo().GetPortal(VxSpatialAudioID(2))->GetDiffractionPaths(Geo().GetRoom(VxRoomID(kFar)));
  ASSERT_EQ(1u, paths.NumPaths());
  const VxDiffractionPath& p = paths[0];
  ASSERT_EQ(2u, p.nodeCount);
  EXPECT_NEAR(10.0, p.nodes[0].x, 1e-9);
  EXPECT_NEAR(1.0 / 6.0, p.nodes[0].y, 1e-4) << "tightened from 0.5";
  EXPECT_NEAR(20.0, p.nodes[1].x, 1e-9);
  EXPECT_NEAR(0.5, p.nodes[1].y, 1e-6);
  const double first = std::hypot(15.0, 0.5), length = first + 0.5;
  EXPECT_NEAR(length, p.totLength, 1e-4);
  EXPECT_NEAR(100.0 * std::atan(0.5 / 15.0) / kPi, rays[0].diffraction, 1e-3);
  EXPECT_NEAR(5.0 + 15.0 * length / first, rays[0].position.X, 1e-3);
  EXPECT_NEAR(0.5 * length / first, rays[0].position.Y, 1e-3);
}
