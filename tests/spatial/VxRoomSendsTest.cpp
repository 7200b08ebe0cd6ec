// The game objects rooms are heard through and the room sends of emitters: the sends' shares from
// the portals around an emitter and its transition, the room's send into its own reverb, the
// kept and activated room game objects with their references, and what a failed allocation
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "spatial/RoomWorldFixture.h"

using namespace vxtest;

namespace {

TEST(VxRoomRayID, PathIDsFoldTheirTopByteAndLeaveTheLowByteToTheIndex) {
  struct Case {
    unsigned index, pathID;
    VxUInt32 id;
  } cases[] = {
      {3, 0x12345678, 0x26567803}, {0x105, 1, 0x105}, {1, 0xFF000000, 0xFF000001}, {0, 0, 0}, {0xFF, 0xFFFFFFFF, 0x00FFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.id, MakeRayID(c.index, c.pathID)) << std::hex << c.index << " " << c.pathID;
}

// An emitter object (40) with its spatial-audio component in a world of rooms.
struct SendWorld : RoomWorld {
  CVxSpatialAudioComponent* pEmitter = nullptr;
  explicit SendWorld(ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt) : RoomWorld(in_hooks) {
    EXPECT_EQ(VX_Success, registry.reg.RegisterObject(40, nullptr));
    pEmitter = registry.reg.GetObj(40)->CreateComponent<CVxSpatialAudioComponent>();
  }
  void EmitterIn(VxUInt64 in_room, VxUInt64 in_transition, float in_ratio, VxUInt64 in_portal = ~0ULL) {
    pEmitter->SetRooms(VxRoomID(in_room), in_transition == ~0ULL ? VxRoomID(in_room) : VxRoomID(in_transition), in_ratio,
                       in_portal == ~0ULL ? VxSpatialAudioID() : VxSpatialAudioID(in_portal), 0, 0, 0, 0, in_room,
                       VxVector64{0, 0, 0});
  }
  const VxRoomSendArray& Sends() const { return pEmitter->GetRoomSendsArray(); }
  const VxRoomRvbSend* SendTo(VxUInt64 in_room) const {
    for (VxUInt32 i = 0; i < Sends().Length(); ++i)
      if (Sends()[i].room == VxRoomID(in_room)) return &Sends()[i];
    return nullptr;
  }
  void ExpectSorted() const {
    for (VxUInt32 i = 1; i < Sends().Length(); ++i) EXPECT_GE(Sends()[i - 1].fWeight, Sends()[i].fWeight) << i;
  }
};

TEST(VxRoomSends, WhatThePortalsDoNotCoverGoesToTheEmittersRoomSplitWithItsTransitionRoom) {
  // Room 1 with a door (7) into room 2 at z = 0; room 3 a zone of room 1 with no door of its own.
  SendWorld w;
  w.Room(1, 11, 0.9f);
  w.Room(2, 12, 0.8f);
  w.Room(3, 13, 0.7f);
  ASSERT_EQ(VX_Success, w.db.SetReverbZone(VxRoomID(3), VxRoomID(1), 1.0f));
  w.Portal(7, Doorway(Vec3d(0, 0, 0), VxVector{0, 0, 1}, 2, 1));
  w.db.BuildVisibilityData();
  const Vec3d pos(0, 0, -3);  // in room 1, three units behind the door
  const float s = w.P(7)->GetSphericalSpreadRatio(pos);
  ASSERT_GT(s, 0.01f);
  ASSERT_LT(s, 0.5f);

  // Alone in its room, far from any door: everything to the room, occlusion 0.
  {
    SendWorld v;
    v.Room(1, 11, 0.9f);
    v.EmitterIn(1, ~0ULL, 1.0f);
    EXPECT_EQ(VX_Success, v.R(1)->GetRoomSendsAtPosition(pos, v.pEmitter, nullptr, v.mgmt));
    ASSERT_EQ(1u, v.Sends().Length());
    EXPECT_EQ(VxRoomID(1), v.Sends()[0].room);
    EXPECT_EQ(1.0f, v.Sends()[0].fWeight);
    EXPECT_EQ(0.0f, v.Sends()[0].fPathWeighted);
    EXPECT_EQ(11u, v.Sends()[0].reverbAuxBus);
    EXPECT_FLOAT_EQ(0.9f, v.Sends()[0].fReverbLevel);
    EXPECT_TRUE(v.mgmt.IsOccupied(VxRoomID(1)));
  }

  struct Case {
    const char* what;
    float ratio;      // the emitter's transition ratio
    bool transition;  // in the zone's transition region, toward room 3
    float occlusion;  // the door's
  } cases[] = {
      {"no transition", 1.0f, false, 0.0f},
      {"a quarter into the zone", 0.25f, true, 0.0f},
      {"an occluded door", 1.0f, false, 0.6f},
  };
  for (const Case& c : cases) {
    w.P(7)->SetObstructionAndOcclusion(0.0f, c.occlusion);
    w.EmitterIn(1, c.transition ? 3 : ~0ULL, c.ratio);
    EXPECT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, c.transition ? w.R(3) : nullptr, w.mgmt)) << c.what;
    // The door's share is weighted by the emitter's share of its own room.
    const float door = s * c.ratio;
    const float rest = 1.0f - door;
    const VxRoomRvbSend* p2 = w.SendTo(2);
    const VxRoomRvbSend* p1 = w.SendTo(1);
    ASSERT_NE(nullptr, p2) << c.what;
    ASSERT_NE(nullptr, p1) << c.what;
    EXPECT_NEAR(door, p2->fWeight, 1e-6f) << c.what;
    EXPECT_NEAR(c.occlusion, p2->fPathWeighted, 1e-6f) << c.what;  // the average of one door
    EXPECT_EQ(12u, p2->reverbAuxBus);
    EXPECT_NEAR(c.transition ? c.ratio * rest : rest, p1->fWeight, 1e-6f) << c.what;
    EXPECT_EQ(0.0f, p1->fPathWeighted);
    const VxRoomRvbSend* p3 = w.SendTo(3);
    if (c.transition) {
      ASSERT_NE(nullptr, p3) << c.what;
      EXPECT_NEAR((1.0f - c.ratio) * rest, p3->fWeight, 1e-6f) << c.what;
      EXPECT_EQ(13u, p3->reverbAuxBus);
    } else {
      EXPECT_EQ(nullptr, p3) << c.what;
    }
    EXPECT_EQ(c.transition ? 3u : 2u, w.Sends().Length()) << c.what;
    w.ExpectSorted();
    EXPECT_TRUE(w.mgmt.IsOccupied(VxRoomID(2)));
  }
}

// The share of the sphere around the position that an upright door's opening covers, worked in
// double from the door's box: the nearest point of the opening, the disc of the opening's area
// seen at that distance and foreshortened by the view's angle to the door's axis, and the cap of
// the sphere that cone covers (half the sphere on the opening).
double ReferenceShare(const Vec3d& in_pos, const Vec3d& in_door, const Vec3d& in_front, double in_hw, double in_hh) {
  const double kPiD = 3.14159265358979323846;
  const Vec3d up(0, 1, 0);
  const Vec3d side = up.Cross(in_front);
  const Vec3d e = in_pos - in_door;
  const double x = std::max(-in_hw, std::min(in_hw, e.Dot(side)));
  const double y = std::max(-in_hh, std::min(in_hh, e.Dot(up)));
  const Vec3d v = side * x + up * y - e;
  const double L = std::sqrt(v.Dot(v));
  const double radius = std::sqrt(4.0 * in_hw * in_hh / kPiD);
  const double half = L > 0.0 ? std::fabs(v.Dot(in_front)) / L * std::atan(radius / L) : kPiD / 2.0;
  return (1.0 - std::cos(half)) / 2.0;
}

TEST(VxRoomSends, EachOfManyPortalsGivesItsRoomTheShareOfTheSphereItCovers) {
  // Seven doors out of room 1 (one closed), of several sizes and facings: the shares come in
  // groups of four, and each must stay with its own door. Each share is worked here in double
  // from the door's box: the nearest point of the opening, the disc of the opening's area seen
  // at that distance and foreshortened by the view's angle to the door's axis, and the cap of
  // the sphere that cone covers.
  struct Door {
    VxUInt64 id, room;
    Vec3d pos;
    Vec3d front;
    double hw, hh;
    bool enabled;
  } doors[] = {
      {7, 2, Vec3d(0, 0, 3), Vec3d(0, 0, 1), 1.0, 1.0, true},
      {8, 3, Vec3d(3, 0, 0), Vec3d(1, 0, 0), 0.5, 1.5, true},
      {9, 4, Vec3d(-4, 1, 0), Vec3d(1, 0, 0), 2.0, 1.0, true},
      {10, 5, Vec3d(0, 0, -5), Vec3d(0, 0, 1), 1.0, 1.0, false},
      {11, 6, Vec3d(2, 0, -3), Vec3d(std::sqrt(0.5), 0, std::sqrt(0.5)), 1.0, 0.5, true},
      {12, 7, Vec3d(-2, -1, 4), Vec3d(0, 0, 1), 0.7, 0.7, true},
      {13, 8, Vec3d(5, 0, 5), Vec3d(1, 0, 0), 1.0, 2.0, true},
  };
  SendWorld w;
  w.Room(1, 11);
  for (const Door& d : doors) {
    w.Room(d.room, 10 + (VxUInt32)d.room);
    VxPortalParams p = Doorway(d.pos, VxVector{(float)d.front.x, (float)d.front.y, (float)d.front.z}, d.room, 1, d.enabled);
    p.Extent.halfWidth = (float)d.hw;
    p.Extent.halfHeight = (float)d.hh;
    w.Portal(d.id, p);
  }
  w.db.BuildVisibilityData();
  w.EmitterIn(1, ~0ULL, 1.0f);
  const Vec3d pos(0.3, 0.2, -0.5);
  ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, nullptr, w.mgmt));

  double total = 0.0;
  for (const Door& d : doors) {
    const VxRoomRvbSend* s = w.SendTo(d.room);
    if (!d.enabled) {
      EXPECT_EQ(nullptr, s) << d.id;
      continue;
    }
    const double share = ReferenceShare(pos, d.pos, d.front, d.hw, d.hh);
    ASSERT_NE(nullptr, s) << d.id;
    EXPECT_NEAR(share, s->fWeight, 1e-6) << d.id;
    total += share;
  }
  ASSERT_LT(total, 1.0);
  ASSERT_NE(nullptr, w.SendTo(1));
  EXPECT_NEAR(1.0 - total, w.SendTo(1)->fWeight, 1e-6);
  w.ExpectSorted();
}

TEST(VxRoomSends, DoorsIntoOneRoomAddUpInTheirOrderWhereverTheyStandAmongTheOthers) {
  // Six doors out of room 1: four into room 2, spread over both groups of four and with doors
  // into rooms 3 and 4 between them, each with its own occlusion. Room 2's send is the sum of its
  // doors' shares taken in the doors' order, its occlusion their weighted mean; the others get
  // their own door's.
  struct Door {
    VxUInt64 id, room;
    Vec3d pos;
    VxVector front;
    float occlusion;
  } doors[] = {
      {7, 2, Vec3d(0, 0, 3), VxVector{0, 0, 1}, 0.1f},   {8, 2, Vec3d(3, 0, 0), VxVector{1, 0, 0}, 0.2f},
      {9, 3, Vec3d(-4, 0, 0), VxVector{1, 0, 0}, 0.3f},  {10, 2, Vec3d(0, 0, -4), VxVector{0, 0, 1}, 0.4f},
      {11, 4, Vec3d(2, 0, -3), VxVector{1, 0, 0}, 0.5f}, {12, 2, Vec3d(-2, 0, 4), VxVector{0, 0, 1}, 0.6f},
  };
  SendWorld w;
  w.Room(1, 11);
  for (VxUInt64 r : {2, 3, 4}) w.Room(r, 10 + (VxUInt32)r);
  for (const Door& d : doors) w.Portal(d.id, Doorway(d.pos, d.front, d.room, 1));
  w.db.BuildVisibilityData();
  for (const Door& d : doors) w.P(d.id)->SetObstructionAndOcclusion(0.0f, d.occlusion);
  w.EmitterIn(1, ~0ULL, 1.0f);
  const Vec3d pos(0.3, 0.2, -0.5);
  ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, nullptr, w.mgmt));

  float weight[5] = {0, 0, 0, 0, 0}, occluded[5] = {0, 0, 0, 0, 0}, total = 0.0f;
  for (const Door& d : doors) {
    const float s = w.P(d.id)->GetSphericalSpreadRatio(pos);
    weight[d.room] += s;
    occluded[d.room] += d.occlusion * s;
    total += s;
  }
  ASSERT_EQ(4u, w.Sends().Length());
  for (VxUInt64 r : {2, 3, 4}) {
    const VxRoomRvbSend* s = w.SendTo(r);
    ASSERT_NE(nullptr, s) << r;
    EXPECT_EQ(weight[r], s->fWeight) << r;
    EXPECT_EQ(occluded[r] / weight[r], s->fPathWeighted) << r;
    EXPECT_EQ(10u + r, s->reverbAuxBus) << r;
  }
  ASSERT_NE(nullptr, w.SendTo(1));
  EXPECT_EQ(1.0f - total, w.SendTo(1)->fWeight);
  w.ExpectSorted();
  for (VxUInt64 r : {1, 2, 3, 4}) EXPECT_TRUE(w.mgmt.IsOccupied(VxRoomID(r))) << r;
}

// A door of the moving-emitter test as the test itself keeps it, for the reference below.
struct RefDoor {
  VxUInt64 id, room;
  Vec3d pos, front;
  double hw, hh;
  bool enabled;
  float occlusion;
};

// What an emitter at the position in room 1 must send, worked out in double from the doors alone:
// each open door takes its share (ReferenceShare), a room its doors' sum with their occlusion's
// weighted mean, room 1 the rest.
struct RefSends {
  double weight[16] = {}, occluded[16] = {};
};
RefSends ReferenceSends(const std::vector<RefDoor>& in_doors, const Vec3d& in_pos) {
  RefSends r;
  double total = 0.0;
  for (const RefDoor& d : in_doors) {
    if (!d.enabled) continue;
    const double share = ReferenceShare(in_pos, d.pos, d.front, d.hw, d.hh);
    r.weight[d.room] += share;
    r.occluded[d.room] += d.occlusion * share;
    total += share;
  }
  r.weight[1] = 1.0 - total;
  return r;
}

TEST(VxRoomSends, AMovingEmittersSharesFollowEveryChangeOfTheDoorsAroundIt) {
  // Room 1 with six doors (two into room 2, one closed), an emitter walking through it, and
  // between its steps the doors change as a game changes them: a door closes and opens, moves,
  // grows, is occluded, is deleted, a new one is added, and a room behind one is deleted. Every step's sends against the reference from the
  // test's own description of the doors, to 1e-6 (the vector arc tangent and cosine are within
  // 3e-7 of the exact ones, the shares are summed in float).
  std::vector<RefDoor> doors = {
      {7, 2, Vec3d(0, 0, 3), Vec3d(0, 0, 1), 1.0, 1.0, true, 0.1f},
      {8, 3, Vec3d(3, 0, 0), Vec3d(1, 0, 0), 0.5, 1.5, true, 0.0f},
      {9, 2, Vec3d(-4, 1, 0), Vec3d(1, 0, 0), 2.0, 1.0, true, 0.5f},
      {10, 4, Vec3d(0, 0, -5), Vec3d(0, 0, 1), 1.0, 1.0, false, 0.0f},
      {11, 5, Vec3d(2, 0, -3), Vec3d(std::sqrt(0.5), 0, std::sqrt(0.5)), 1.0, 0.5, true, 0.3f},
      {12, 6, Vec3d(-2, -1, 4), Vec3d(0, 0, 1), 0.7, 0.7, true, 0.0f},
  };
  SendWorld w;
  w.Room(1, 11);
  for (VxUInt64 r = 2; r <= 7; ++r) w.Room(r, 10 + (VxUInt32)r);
  auto place = [&](const RefDoor& d) {
    VxPortalParams p = Doorway(d.pos, VxVector{(float)d.front.x, (float)d.front.y, (float)d.front.z}, d.room, 1, d.enabled);
    p.Extent.halfWidth = (float)d.hw;
    p.Extent.halfHeight = (float)d.hh;
    w.Portal(d.id, p);
  };
  for (const RefDoor& d : doors) place(d);
  w.db.BuildVisibilityData();
  for (const RefDoor& d : doors) w.P(d.id)->SetObstructionAndOcclusion(0.0f, d.occlusion);
  w.EmitterIn(1, ~0ULL, 1.0f);

  auto door = [&](VxUInt64 id) -> RefDoor& {
    for (RefDoor& d : doors)
      if (d.id == id) return d;
    ADD_FAILURE() << id;
    return doors[0];
  };
  const std::function<void()> changes[] = {
      [] {},
      [&] { door(7).enabled = false, place(door(7)); },
      [&] { door(7).enabled = true, place(door(7)); },
      [&] { door(8).pos = Vec3d(2.5, 0.5, 1.0), place(door(8)); },
      [&] { door(9).hw = 0.6, door(9).hh = 2.2, place(door(9)); },
      [&] { door(11).occlusion = 0.9f, w.P(11)->SetObstructionAndOcclusion(0.0f, 0.9f); },
      [&] { door(10).enabled = true, place(door(10)); },
      [&] {
        ASSERT_EQ(VX_Success, w.db.DeletePortal(VxSpatialAudioID(12)));
        doors.erase(std::find_if(doors.begin(), doors.end(), [](const RefDoor& d) { return d.id == 12; }));
      },
      [&] {
        doors.push_back({13, 7, Vec3d(-1, 0, -2), Vec3d(0, 0, 1), 0.8, 1.2, true, 0.0f});
        place(doors.back());
      },
      [&] {
        // The room behind door 8 goes: the door leads nowhere.
        ASSERT_EQ(VX_Success, w.db.DeleteRoom(VxRoomID(3)));
        doors.erase(std::find_if(doors.begin(), doors.end(), [](const RefDoor& d) { return d.id == 8; }));
      },
  };
  int step = 0;
  for (const std::function<void()>& change : changes) {
    change();
    w.db.BuildVisibilityData();
    // Two frames of a walk at each step.
    for (int f = 0; f < 2; ++f, ++step) {
      const Vec3d pos(-1.0 + 0.23 * step, 0.1 * (step % 3), -0.8 + 0.11 * step);
      ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, nullptr, w.mgmt)) << step;
      const RefSends ref = ReferenceSends(doors, pos);
      VxUInt32 expected = 0;
      for (VxUInt64 r = 1; r <= 7; ++r) {
        const VxRoomRvbSend* s = w.SendTo(r);
        if (ref.weight[r] == 0.0) {
          EXPECT_EQ(nullptr, s) << "step " << step << " room " << r;
          continue;
        }
        ++expected;
        ASSERT_NE(nullptr, s) << "step " << step << " room " << r;
        EXPECT_NEAR(ref.weight[r], s->fWeight, 1e-6) << "step " << step << " room " << r;
        if (r != 1) {
          EXPECT_NEAR(ref.occluded[r] / ref.weight[r], s->fPathWeighted, 1e-6) << "step " << step << " room " << r;
          EXPECT_EQ(10u + r, s->reverbAuxBus) << r;
        }
      }
      EXPECT_EQ(expected, w.Sends().Length()) << step;
      w.ExpectSorted();
      // The openings laid out side by side give the same shares, to the bit, as the portals
      // read where they stand (the two roads of the sends).
      const VxAcousticPortal* portals[4];
      VxPortalSpreadLanes lanes;
      VxUInt32 n = 0;
      for (const RefDoor& d : doors) {
        if (n == 4) break;
        portals[n] = w.P(d.id);
        lanes.Set(n++, *w.P(d.id));
      }
      lanes.RepeatFirst(n);
      float a[4], b[4];
      VxAcousticPortal::GetSphericalSpreadRatios(portals, n, pos, a);
      VxAcousticPortal::GetSphericalSpreadRatios(lanes, n, pos, b);
      for (VxUInt32 k = 0; k < n; ++k) EXPECT_EQ(a[k], b[k]) << "step " << step << " lane " << k;
    }
  }
}

TEST(VxRoomSends, TheRoomsSentToAreMarkedOccupiedAgainOnceTheListForgotThem) {
  SendWorld w;
  w.Room(1, 11);
  w.Room(2, 12);
  w.Portal(7, Doorway(Vec3d(0, 0, 0), VxVector{0, 0, 1}, 2, 1));
  w.db.BuildVisibilityData();
  w.PlaceListener(Vec3d(0, 0, 5));
  w.ListenerIn(2);
  w.Propagate();
  w.EmitterIn(1, ~0ULL, 1.0f);
  const Vec3d pos(0, 0, -3);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, nullptr, w.mgmt)) << frame;
    ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, nullptr, w.mgmt)) << frame;
    EXPECT_EQ(2u, w.mgmt.NumOccupied()) << frame;
    EXPECT_TRUE(w.mgmt.IsOccupied(VxRoomID(1))) << frame;
    EXPECT_TRUE(w.mgmt.IsOccupied(VxRoomID(2))) << frame;
    w.mgmt.ManageRoomGameObjects(w.pSAListener, w.db);  // the frame's end forgets them
    EXPECT_EQ(0u, w.mgmt.NumOccupied()) << frame;
  }
  // Another listener's list marks the same rooms for itself.
  VxRoomGameObjectMgmt other;
  ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, nullptr, w.mgmt));
  ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, nullptr, other));
  EXPECT_EQ(2u, other.NumOccupied());
  ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(pos, w.pEmitter, nullptr, w.mgmt));
  EXPECT_EQ(2u, w.mgmt.NumOccupied());
  other.Term();
}

TEST(VxRoomSends, WithOneSendAllowedOnlyTheTransitionPortalsRoomIsSentTo) {
  SendWorld w;
  w.Room(1, 11);
  w.Room(2, 12);
  w.Room(4, 14);
  w.Portal(7, Doorway(Vec3d(0, 0, 0), VxVector{0, 0, 1}, 2, 1));
  w.Portal(8, Doorway(Vec3d(3, 0, 0), VxVector{1, 0, 0}, 4, 1));  // another open door, nearer
  w.db.BuildVisibilityData();
  g_SpatialAudioSettings.uMaxEmitterRoomAuxSends = 1;
  w.EmitterIn(1, 2, 0.3f, 7);  // inside door 7, 30 % of the way still in room 1
  EXPECT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(Vec3d(0, 0, -0.2), w.pEmitter, w.R(2), w.mgmt));
  ASSERT_EQ(2u, w.Sends().Length());
  EXPECT_EQ(VxRoomID(2), w.Sends()[0].room);
  EXPECT_NEAR(0.7f, w.Sends()[0].fWeight, 1e-6f);
  EXPECT_EQ(VxRoomID(1), w.Sends()[1].room);
  EXPECT_NEAR(0.3f, w.Sends()[1].fWeight, 1e-6f);
  EXPECT_EQ(nullptr, w.SendTo(4));
}

TEST(VxRoomSends, AFailedSendIsReportedAndTheGatheredOnesStaySortedAndAveraged) {
  // Three rooms, two doorways (one half occluded) and an emitter in the first room.
  const auto build = [](SendWorld& w) {
    w.Room(1, 11);
    w.Room(2, 12);
    w.Room(4, 14);
    w.Portal(7, Doorway(Vec3d(0, 0, 0), VxVector{0, 0, 1}, 2, 1));
    w.Portal(8, Doorway(Vec3d(3, 0, 0), VxVector{1, 0, 0}, 4, 1));
    w.db.BuildVisibilityData();
    w.P(7)->SetObstructionAndOcclusion(0.0f, 0.5f);
    w.EmitterIn(1, ~0ULL, 1.0f);
  };
  // The sends where nothing fails, for the runs whose failures left every send standing (a
  // refused layout of the room's portals among them: the pass then reads the portals).
  float clean[3] = {0, 0, 0};
  {
    SendWorld w;
    build(w);
    ASSERT_EQ(VX_Success, w.R(1)->GetRoomSendsAtPosition(Vec3d(1, 0, -1), w.pEmitter, nullptr, w.mgmt));
    ASSERT_EQ(3u, w.Sends().Length());
    for (VxUInt32 i = 0; i < 3; ++i) clean[i] = w.Sends()[i].fWeight;
  }
  bool bSawFailure = false;
  for (std::uint32_t call = 1; call < 40; ++call) {
    SendWorld w(ScopedMemoryMgr::Hooks_Failing);
    build(w);
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const VXRESULT res = w.R(1)->GetRoomSendsAtPosition(Vec3d(1, 0, -1), w.pEmitter, nullptr, w.mgmt);
    const bool bFailed = FailingMemHooks::FailedCalls() > 0;
    FailingMemHooks::Disarm();
    w.ExpectSorted();
    for (VxUInt32 i = 0; i < w.Sends().Length(); ++i) {
      EXPECT_GE(w.Sends()[i].fPathWeighted, 0.0f);
      EXPECT_LE(w.Sends()[i].fPathWeighted, 0.5f + 1e-6f);  // an average, never a sum
    }
    if (!bFailed) {
      EXPECT_EQ(VX_Success, res);
      EXPECT_EQ(3u, w.Sends().Length());
      break;
    }
    // The occupied-room marks may fail on their own; a send that could not be made must show.
    if (w.Sends().Length() < 3) {
      EXPECT_EQ(VX_Fail, res) << call;
      bSawFailure = true;
    } else {
      for (VxUInt32 i = 0; i < 3; ++i) EXPECT_EQ(clean[i], w.Sends()[i].fWeight) << call << " " << i;
    }
  }
  EXPECT_TRUE(bSawFailure);
}

TEST(VxRoomSends, ARoomSendsIntoItsOwnReverbOnlyWithASelfSendLevel) {
  RoomWorld w;
  w.Room(1, 11, 0.8f, 0.5f);
  w.Room(2, 12, 0.8f, 0.0f);
  VxAuxSendValue v{1234, 99, -1.0f};
  EXPECT_EQ(1u, w.R(1)->GetSendToSelf(&v));
  EXPECT_EQ(VxGameObjectID(1), v.listenerID);
  EXPECT_EQ(11u, v.auxBusID);
  EXPECT_FLOAT_EQ(0.4f, v.fControlValue);
  VxAuxSendValue u{1234, 99, -1.0f};
  EXPECT_EQ(0u, w.R(2)->GetSendToSelf(&u));
  EXPECT_EQ(1234u, u.listenerID);
  EXPECT_EQ(-1.0f, u.fControlValue);
  // The outdoors' object has the reserved ID.
  EXPECT_EQ(VxGameObjectID(~0ULL - 3), w.R(~0ULL) ? w.R(~0ULL)->GetRoomGameObjectID() : VxRoomID().AsGameObjectID());
}

TEST(VxRoomGameObject, KeepingItRegisteredTakesOneReferenceAndSetsItUp) {
  RoomWorld w;
  w.Room(1, 11, 0.8f, 0.5f);
  VxAcousticRoom* r = w.R(1);
  EXPECT_EQ(nullptr, r->pGameObj);
  r->KeepRoomGameObjRegistered(true, 30);
  r->KeepRoomGameObjRegistered(true, 30);
  CVxGameObject* pObj = r->pGameObj;
  ASSERT_NE(nullptr, pObj);
  EXPECT_EQ(VxGameObjectID(1), pObj->ID());
  EXPECT_EQ(2, pObj->RefCount());  // the registry's and the room's
  EXPECT_TRUE(r->KeepsRoomGameObjRegistered());
  // Its components: the room bound with its bus, a listener not spatialised, the ray hook, the
  // spatial-audio listener as its one listener, and its send into its own reverb.
  const CVxSpatialAudioRoomComponent* pRoomCmpt = pObj->GetComponent<CVxSpatialAudioRoomComponent>();
  ASSERT_NE(nullptr, pRoomCmpt);
  EXPECT_EQ(11u, pRoomCmpt->GetAuxID());
  EXPECT_EQ(static_cast<VxRoomGameObjectAware*>(r), pRoomCmpt->GetSpatialAudioRoom());
  ASSERT_NE(nullptr, pObj->GetComponent<CVxListener>());
  EXPECT_FALSE(pObj->GetComponent<CVxListener>()->IsSpatialized());
  ASSERT_NE(nullptr, pObj->GetComponent<CVxVolumeRayComponent>());
  EXPECT_EQ(&VxAcousticRoom::BuildCustomRays, pObj->GetComponent<CVxVolumeRayComponent>()->GetRayBuilderHook());
  const CVxConnectedListeners* pConnected = pObj->GetComponent<CVxConnectedListeners>();
  ASSERT_NE(nullptr, pConnected);
  ASSERT_EQ(1u, pConnected->GetUserAssocs().GetListeners().Length());
  EXPECT_EQ(VxGameObjectID(30), pConnected->GetUserAssocs().GetListeners()[0]);
  EXPECT_FLOAT_EQ(0.4f, RoomWorld::AuxGain(pObj, 1, 11));
  EXPECT_FALSE(pObj->HasComponent<CVxSpatialAudioEmitter>());

  r->KeepRoomGameObjRegistered(false, VX_INVALID_GAME_OBJECT);
  EXPECT_EQ(1, pObj->RefCount());
  EXPECT_FALSE(r->KeepsRoomGameObjRegistered());
  r->KeepRoomGameObjRegistered(false, VX_INVALID_GAME_OBJECT);
  EXPECT_EQ(1, pObj->RefCount());

  // Through the room's parameters, as the game sets them; removing the room lets the object go
  // and leaves it without a hook or a room.
  VxRoomParams rp;
  rp.ReverbAuxBus = 11;
  rp.KeepRegistered = true;
  ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(1), rp, "kept", 30));
  EXPECT_EQ(2, pObj->RefCount());
  pObj->AddRef();  // a holder besides the registry, so the object outlives the room
  ASSERT_EQ(VX_Success, w.db.DeleteRoom(VxRoomID(1)));
  EXPECT_EQ(2, pObj->RefCount());
  EXPECT_EQ(nullptr, pObj->GetComponent<CVxVolumeRayComponent>()->GetRayBuilderHook());
  EXPECT_EQ(nullptr, pObj->GetComponent<CVxSpatialAudioRoomComponent>()->GetSpatialAudioRoom());
  pObj->Release();
}

TEST(VxRoomGameObject, AnObjectThatCannotGetItsComponentsIsUnregisteredAndTriedAgain) {
  bool bSawFailure = false;
  for (std::uint32_t call = 1; call < 60; ++call) {
    RoomWorld w(ScopedMemoryMgr::Hooks_Failing);
    w.Room(1, 11);
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const bool bActivated = w.R(1)->RegisterAndActivateGameObject(w.pSAListener, w.mgmt);
    const bool bFailed = FailingMemHooks::FailedCalls() > 0;
    FailingMemHooks::Disarm();
    if (!bFailed) {
      EXPECT_TRUE(bActivated);
      break;
    }
    if (!bActivated) {
      bSawFailure = true;
      EXPECT_FALSE(w.mgmt.IsActive(1)) << call;
      CVxRegisteredObj* pLeft = w.registry.reg.GetObj(1);
      // Either no object is left (its registration or a component failed: it was unregistered
      // again), or it is complete and only its listing failed.
      if (pLeft) {
        EXPECT_NE(nullptr, pLeft->GetComponent<CVxSpatialAudioRoomComponent>()) << call;
        EXPECT_NE(nullptr, pLeft->GetComponent<CVxVolumeRayComponent>()) << call;
        EXPECT_EQ(static_cast<CVxGameObject*>(pLeft), w.R(1)->pGameObj) << call;
      } else {
        EXPECT_EQ(nullptr, w.R(1)->pGameObj) << call;
      }
      // The next frame tries again and succeeds.
      EXPECT_TRUE(w.R(1)->RegisterAndActivateGameObject(w.pSAListener, w.mgmt)) << call;
      EXPECT_TRUE(w.mgmt.IsActive(1)) << call;
    }
    // Whatever happened, an active object is complete.
    if (w.mgmt.IsActive(1)) {
      CVxGameObject* pObj = w.R(1)->pGameObj;
      ASSERT_NE(nullptr, pObj) << call;
      EXPECT_NE(nullptr, pObj->GetComponent<CVxListener>()) << call;
      EXPECT_NE(nullptr, pObj->GetComponent<CVxVolumeRayComponent>()) << call;
    }
  }
  EXPECT_TRUE(bSawFailure);
}

TEST(VxRoomGameObject, AnOccupiedRoomActivatesItsTreeAndTheRoomsOnItsWayToTheListener) {
  // The chain 100 - 101 - 102 - 103 along x (doors at x = 10, 20, 30); 104 a zone of 102.
  RoomWorld w;
  for (VxUInt64 id : {100, 101, 102, 103, 104}) w.Room(id);
  ASSERT_EQ(VX_Success, w.db.SetReverbZone(VxRoomID(104), VxRoomID(102), 1.0f));
  for (int i = 1; i <= 3; ++i) w.Portal(i, Doorway(Vec3d(10.0 * i, 0, 0), VxVector{1, 0, 0}, 100 + i, 100 + i - 1));
  w.db.BuildVisibilityData();
  w.PlaceListener(Vec3d(5, 0, 0));
  w.ListenerIn(100);
  w.Propagate();

  w.mgmt.MarkOccupied(VxRoomID(102));
  w.mgmt.ManageRoomGameObjects(w.pSAListener, w.db);
  for (VxUInt64 id : {100, 101, 102, 104}) {
    EXPECT_TRUE(w.mgmt.IsActive(id)) << id;
    ASSERT_NE(nullptr, w.R(id)->pGameObj) << id;
    EXPECT_EQ(2, w.R(id)->pGameObj->RefCount()) << id;
  }
  EXPECT_FALSE(w.mgmt.IsActive(103));
  EXPECT_EQ(4u, w.mgmt.NumActive());
  EXPECT_EQ(0u, w.mgmt.NumOccupied());  // forgotten for the next frame

  // The next frame keeps what stays occupied with one reference, and lets the rest go.
  CVxGameObject* p102 = w.R(102)->pGameObj;
  CVxGameObject* p100 = w.R(100)->pGameObj;
  w.mgmt.MarkOccupied(VxRoomID(100));
  w.mgmt.ManageRoomGameObjects(w.pSAListener, w.db);
  EXPECT_TRUE(w.mgmt.IsActive(100));
  EXPECT_EQ(2, p100->RefCount());
  EXPECT_FALSE(w.mgmt.IsActive(102));
  EXPECT_EQ(1, p102->RefCount());
  EXPECT_EQ(1u, w.mgmt.NumActive());
}

TEST(VxRoomGameObject, TheTransitionRoomIsTheNearestPortalRegionHoldingThePosition) {
  RoomWorld w;
  w.Room(1);
  w.Room(2);
  w.Room(3);
  w.Portal(7, Doorway(Vec3d(0, 0, 0), VxVector{0, 0, 1}, 2, 1));
  w.Portal(8, Doorway(Vec3d(0, 0, 0.6), VxVector{0, 0, 1}, 3, 1, false));  // disabled: never answers
  w.db.BuildVisibilityData();
  VxAcousticRoom *pRoom = nullptr, *pTrans = nullptr;
  float ratio = 0.0f;
  // Far away: none, the room itself, ratio 1.
  EXPECT_FALSE(w.R(1)->GetTransitionRoom(Vec3d(0, 0, -5), pRoom, pTrans, ratio).IsValid());
  EXPECT_EQ(w.R(1), pRoom);
  EXPECT_EQ(nullptr, pTrans);
  EXPECT_EQ(1.0f, ratio);
  // In the opening: door 7, between rooms 1 and 2.
  EXPECT_EQ(VxSpatialAudioID(7), w.R(1)->GetTransitionRoom(Vec3d(0, 0, 0.1), pRoom, pTrans, ratio));
  EXPECT_TRUE((pRoom == w.R(1) && pTrans == w.R(2)) || (pRoom == w.R(2) && pTrans == w.R(1)));
  EXPECT_GT(ratio, 0.0f);
  EXPECT_LE(ratio, 1.0f);
}

}  // namespace
