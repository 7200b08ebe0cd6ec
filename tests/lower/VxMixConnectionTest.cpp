// Mix connections and connected objects: defaults, the silence threshold, the two-frame fade to
// silence, filters, connected objects that survive one unseen frame, object keys, the inline
// first object, the speaker-matrix pair, and a sender's audibility.
#include <gtest/gtest.h>

#include <cmath>

#include "LowerEngineTestSupport.h"
#include "lower/VxVolumeThreshold.h"

using namespace vxtest;

namespace {
// A bus entry on the device for object 1, and a sender outside the graph whose only output is
// the connection under test (a bus entry is a mixable like a voice).
struct Edge {
  explicit Edge(LowerEngine& io_e, bool in_bStartSilent = false) {
    pEntry = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(io_e.Bus(1), io_e.Obj(1)), nullptr);
    EXPECT_EQ(VX_Success, sender.Init(VX::CVxBusCtx(io_e.Bus(2), io_e.Obj(1)), nullptr));
    EXPECT_EQ(VX_Success, sender.AddOutputBus(pEntry, ConnectionType_UserDefSend, in_bStartSilent));
    pSender = &sender;
    pConn = sender.BeginConnection();
  }
  VxVPL* pEntry;
  VxVPL sender;
  VxVPL* pSender;
  VxMixConnection* pConn;
};
}  // namespace

TEST(VxMixConnection, ANewConnectionStartsAtUnityWithSilentLevels) {
  LowerEngine e;
  Edge edge(e);
  const VxMixConnection& c = *edge.pConn;
  EXPECT_EQ(VxRamp(1.0f, 1.0f), c.MixVolume());
  EXPECT_EQ(VxRamp(1.0f, 1.0f), c.RayVolume());
  EXPECT_EQ(1.0f, c.GetVolume());
  EXPECT_EQ(-4096.0f, c.GetCumulativeDownstreamVolumeDB());
  EXPECT_EQ(-4096.0f, c.GetWindowTopDB());
  EXPECT_EQ(0.0f, c.GetLPF());
  EXPECT_EQ(0.0f, c.GetHPF());
  EXPECT_FALSE(c.GetFeedback());
  EXPECT_TRUE(c.IsAudible());
  EXPECT_EQ(1u, c.Objects().Length());  // the main signal
  EXPECT_EQ(0u, c.Objects()[0].InputKey());
  EXPECT_EQ(edge.pEntry, c.GetOutputBus());
  EXPECT_EQ(1u, edge.pEntry->Inputs());
  EXPECT_EQ(1u, c.GetListenerID());  // the output bus's game object
}

TEST(VxMixConnection, TheThresholdLevelIsSilentOnlyWhenSilenceIsAllowed) {
  LowerEngine e;
  Edge edge(e);
  struct Case {
    VxReal32 fDB;
    bool bAllow;
    bool bSilent;
  };
  const Case cases[] = {
      {-96.3f, true, true},     {-96.29f, true, false}, {-4096.0f, true, true},
      {-4096.0f, false, false}, {0.0f, true, false},
  };
  for (const Case& c : cases) {
    edge.pConn->SetCumulativeDownstreamVolumeDB(c.fDB, c.bAllow);
    EXPECT_EQ(c.bSilent, edge.pConn->IsNextSilent()) << c.fDB << " " << c.bAllow;
  }
  EXPECT_EQ(-96.3f, VxAudioLibSettings::g_fVolumeThresholdDB);
}

TEST(VxMixConnection, AConnectionFadesOutOverItsFirstSilentFrame) {
  LowerEngine e;
  Edge edge(e);
  VxMixConnection& c = *edge.pConn;
  c.UpdateVolumes(0.5f, 0.8f, -10.0f, true);
  EXPECT_EQ(VxRamp(1.0f, 0.0f), c.MixVolume());  // next set by the owner
  EXPECT_EQ(VxRamp(1.0f, 0.5f), c.RayVolume());
  EXPECT_EQ(0.8f, c.GetVolume());
  EXPECT_TRUE(c.IsAudible());
  c.UpdateVolumes(0.25f, 0.8f, -100.0f, true);  // first silent frame: still ramps to 0
  EXPECT_TRUE(c.IsNextSilent());
  EXPECT_FALSE(c.IsPrevSilent());
  EXPECT_TRUE(c.IsAudible());
  EXPECT_EQ(VxRamp(0.5f, 0.25f), c.RayVolume());
  c.UpdateVolumes(0.25f, 0.8f, -100.0f, true);  // second: inaudible
  EXPECT_TRUE(c.IsPrevSilent());
  EXPECT_FALSE(c.IsAudible());
  c.UpdateVolumes(1.0f, 1.0f, -3.0f, true);  // back: audible, fading in from silence
  EXPECT_TRUE(c.IsAudible());
  EXPECT_TRUE(c.IsPrevSilent());
}

TEST(VxMixConnection, AStartSilentConnectionIsInaudibleUntilItsFirstUpdate) {
  LowerEngine e;
  Edge edge(e, true);
  EXPECT_FALSE(edge.pConn->IsAudible());
  bool bAllNextSilent = false;
  EXPECT_FALSE(edge.pSender->EvaluateAudibility(bAllNextSilent));
  EXPECT_TRUE(bAllNextSilent);
  edge.pConn->UpdateVolumes(1.0f, 1.0f, -6.0f, true);
  EXPECT_TRUE(edge.pConn->IsAudible());
  EXPECT_TRUE(edge.pSender->EvaluateAudibility(bAllNextSilent));
  EXPECT_FALSE(bAllNextSilent);
}

TEST(VxMixConnection, ASenderStaysAudibleOneFrameAfterItsConnectionsFallSilent) {
  LowerEngine e;
  Edge edge(e);
  bool bAllNext = false;
  VxVPL lonely;
  ASSERT_EQ(VX_Success, lonely.Init(VX::CVxBusCtx(e.Bus(3), e.Obj(2)), nullptr));
  EXPECT_FALSE(lonely.EvaluateAudibility(bAllNext));  // no connection at all
  EXPECT_TRUE(bAllNext);
  edge.pSender->SetHasProcessedFrame(true);
  edge.pConn->UpdateVolumes(1.0f, 1.0f, -6.0f, true);
  edge.pConn->UpdateVolumes(1.0f, 1.0f, -200.0f, true);
  EXPECT_TRUE(edge.pSender->EvaluateAudibility(bAllNext));
  EXPECT_TRUE(bAllNext);
  edge.pConn->UpdateVolumes(1.0f, 1.0f, -200.0f, true);
  EXPECT_FALSE(edge.pSender->EvaluateAudibility(bAllNext));
}

TEST(VxMixConnection, FiltersTakeTheLargerOfTheBehaviouralAndThePositionalValue) {
  LowerEngine e;
  Edge edge(e);
  edge.pConn->SetBehavioralLPF(20.0f);
  edge.pConn->SetPositionDependentLPF(35.0f);
  edge.pConn->SetBehavioralHPF(40.0f);
  edge.pConn->SetPositionDependentHPF(10.0f);
  EXPECT_EQ(35.0f, edge.pConn->GetLPF());
  EXPECT_EQ(40.0f, edge.pConn->GetHPF());
}

TEST(VxMixConnection, MonitoringMarks) {
  LowerEngine e;
  Edge edge(e);
  VxMixConnection& c = *edge.pConn;
  struct Case {
    void (VxMixConnection::*op)();
    bool bMute, bSolo, bExplicit;
  };
  const Case cases[] = {{&VxMixConnection::SetMute, true, false, true},
                        {&VxMixConnection::SetSolo, false, true, true},
                        {&VxMixConnection::SetImplicitMute, true, false, false},
                        {&VxMixConnection::SetImplicitSolo, false, true, false}};
  for (const Case& k : cases) {
    (c.*k.op)();
    EXPECT_EQ(k.bMute, c.IsMonitoringMute());
    EXPECT_EQ(k.bSolo, c.IsMonitoringSolo());
    EXPECT_EQ(k.bExplicit, c.IsMuteSoloExplicit());
  }
  c.ClearMuteSolo(true);
  EXPECT_TRUE(c.IsMonitoringMute());
  EXPECT_FALSE(c.IsMonitoringSolo() || c.IsMuteSoloExplicit());
  c.Mute();
  EXPECT_EQ(VxRamp(0.0f, 0.0f), c.MixVolume());
}

// An object not seen for a frame is mixed once more marked last-frame, then erased (the last
// object takes its place); seen again in between, it stays.
TEST(VxMixConnection, UnseenConnectedObjectsLiveOneMoreFrame) {
  LowerEngine e;
  Edge edge(e);
  VxMixConnection& c = *edge.pConn;
  const VxChannelConfig stereo(2, 0x3);
  ASSERT_NE(nullptr, c.EnsureObjectExists(11, 0));
  ASSERT_NE(nullptr, c.EnsureObjectExists(12, 0));
  EXPECT_EQ(c.EnsureObjectExists(11, 0), c.EnsureObjectExists(11, 0));
  ASSERT_EQ(3u, c.Objects().Length());
  auto Frame = [&](std::vector<VxUInt64> in_seen) {
    c.InvalidateObjects();
    for (VxUInt64 k : in_seen) c.EnsureObjectExists(k, 0)->Validate(stereo);
    c.CollectObjects(stereo);
  };
  Frame({0, 12});  // 11 unseen
  ASSERT_EQ(3u, c.Objects().Length());
  EXPECT_TRUE(c.Objects()[1].IsLastFrame());
  EXPECT_TRUE(c.Objects()[1].IsValid());
  Frame({0, 11, 12});  // seen again: stays
  EXPECT_FALSE(c.Objects()[1].IsLastFrame());
  Frame({0, 12});
  Frame({0, 12});  // erased now: 12 moves into its place
  ASSERT_EQ(2u, c.Objects().Length());
  EXPECT_EQ(12u, c.Objects()[1].InputKey());
  EXPECT_EQ(c.Objects().End(), c.Objects().FindByObjectAndRayID(11, 0));
}

TEST(VxMixConnection, ObjectKeysComeFromOneCounterStartingAtOne) {
  const VxUInt64 first = VxConnectedObject::GenerateObjectKey();
  const VxUInt64 second = VxConnectedObject::GenerateObjectKey();
  EXPECT_EQ(first + 1, second);
  // In a process that made no object before, the first key is 1 (this test runs on its own).
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
    EXPECT_EQ(1u, first);
  }
  EXPECT_EQ(0u, VxConnectedObject().ObjectKey());
}

// An object a connection makes for an input is the one the constructor makes: the input key and
// ray as given, the next key of the counter, the bus's configuration as its output, a fresh audio
// object, and nothing of a previous frame.
TEST(VxMixConnection, AnObjectMadeForAnInputIsNamedAsAConstructedOne) {
  LowerEngine e;
  Edge edge(e);
  VxMixConnection& c = *edge.pConn;
  const VxChannelConfig out = c.GetOutputConfig();
  const struct {
    VxUInt64 inputKey;
    VxUInt32 rayID;
  } cases[] = {{5, 0}, {6, 3}, {0xFFFFFFFFFFull, 1}};
  for (const auto& k : cases) {
    const VxUInt64 uBefore = VxConnectedObject::GenerateObjectKey();
    VxConnectedObject* p = c.CreateObject(k.inputKey, k.rayID);
    ASSERT_NE(nullptr, p);
    const VxConnectedObject ref(out, k.inputKey, k.rayID);
    EXPECT_EQ(uBefore + 1, p->ObjectKey());
    EXPECT_EQ(uBefore + 2, ref.ObjectKey());
    EXPECT_EQ(ref.InputKey(), p->InputKey());
    EXPECT_EQ(ref.RayID(), p->RayID());
    EXPECT_EQ(ref.IsPerRay(), p->IsPerRay());
    EXPECT_EQ(k.rayID != 0, p->IsPerRay());
    EXPECT_TRUE(p->GetMxOutputConfig() == out);
    EXPECT_FALSE(p->IsValid());
    EXPECT_FALSE(p->IsLastFrame());
    EXPECT_FALSE(p->IsNewObject());
    EXPECT_FALSE(p->Mix().IsAllocated());
    EXPECT_EQ(nullptr, p->GetInputBuffer());
    EXPECT_EQ(0u, p->AudioObject().key);
    EXPECT_EQ(0xFFFFFFFFu, p->EmitterChannelMask());
    EXPECT_EQ(c.Objects().End(), c.Objects().FindByObjectAndRayID(k.inputKey, k.rayID + 1));
    EXPECT_EQ(p, &*c.Objects().FindByObjectAndRayID(k.inputKey, k.rayID));
  }
  e.TakeErrorCodes();
}

TEST(VxMixConnection, TheFirstConnectedObjectNeedsNoAllocation) {
  LowerEngine e;
  VxVPL* pEntry = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(e.Bus(1), e.Obj(1)), nullptr);
  VxVPL* pSender = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(e.Bus(2), e.Obj(1)), nullptr);
  FailingMemHooks::Reset();
  ASSERT_EQ(VX_Success, pSender->AddOutputBus(pEntry, ConnectionType_Direct));
  EXPECT_EQ(1u, FailingMemHooks::AllocCalls());  // the connection itself, its object inside it
  VxMixConnection* c = pSender->BeginConnection();
  EXPECT_EQ(1u, c->Objects().Length());
  FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(nullptr, c->CreateObject(5, 0));  // the second one needs storage
  FailingMemHooks::Disarm();
  EXPECT_EQ(1u, c->Objects().Length());
  ASSERT_NE(nullptr, c->CreateObject(5, 0));
  EXPECT_EQ(2u, c->Objects().Length());
  e.TakeErrorCodes();
}

TEST(VxMixConnection, TheMatrixPairSwapsAndReallocatesWhenTheChannelsChange) {
  LowerEngine e;
  VxAudioMix mix;
  EXPECT_EQ(2u * 6u * 4u * 4u, VxAudioMix::GetRequiredSize(6, 2));  // rows padded to four floats
  ASSERT_EQ(VX_Success, mix.Allocate(6, 2));
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(mix.Next()) % 16);
  EXPECT_EQ(mix.Next() + 6 * 4, mix.Prev());
  mix.ClearNext(6, 2);
  mix.ClearPrevious(6, 2);
  mix.Next()[0] = 0.5f;
  mix.Swap();
  EXPECT_EQ(0.5f, mix.Prev()[0]);
  mix.CopyPrevToNext(6, 2);
  EXPECT_EQ(0.5f, mix.Next()[0]);
  VxAudioMix other;
  other.Transfer(mix);
  EXPECT_FALSE(mix.IsAllocated());
  EXPECT_TRUE(other.IsAllocated());
  EXPECT_EQ(VX_Success, other.Allocate(0, 2));
  EXPECT_FALSE(other.IsAllocated());

  VxConnectedObject obj(VxChannelConfig(2, 0x3), 0, 0);
  obj.Validate(VxChannelConfig(1, 0x4));
  bool bChanged = false;
  ASSERT_EQ(VX_Success, obj.ResetMatrixAndFilters(bChanged));
  EXPECT_TRUE(bChanged);
  EXPECT_EQ(1u, obj.GetInputConfig().uNumChannels);
  ASSERT_TRUE(obj.Mix().IsAllocated());
  EXPECT_EQ(0.0f, obj.Mix().Next()[0]);
  EXPECT_EQ(0.0f, obj.Mix().Prev()[1]);
  ASSERT_EQ(VX_Success, obj.ResetMatrixAndFilters(bChanged));
  EXPECT_FALSE(bChanged);
  FailingMemHooks::FailOnCall(1);
  obj.Validate(VxChannelConfig(6, 0x60F));
  EXPECT_EQ(VX_Fail, obj.ResetMatrixAndFilters(bChanged));
  FailingMemHooks::Disarm();
  e.TakeErrorCodes();
}

// The two copies take every padded row of the matrix and nothing else; an unchanged channel
// count swaps the halves without reallocating.
TEST(VxMixConnection, MatrixCopiesTakeEveryPaddedRowAndAnUnchangedResetSwaps) {
  LowerEngine e;
  const struct { VxUInt32 uIn, uOut; } sizes[] = {{1, 2}, {6, 2}, {2, 6}, {3, 5}};
  for (const auto& sz : sizes) {
    VxAudioMix mix;
    ASSERT_EQ(VX_Success, mix.Allocate(sz.uIn, sz.uOut));
    const VxUInt32 n = sz.uIn * ((sz.uOut + 3u) / 4u * 4u);
    ASSERT_EQ(2u * n * sizeof(VxReal32), mix.Size());
    for (int dir = 0; dir < 2; ++dir) {
      VxReal32* pFrom = dir == 0 ? mix.Prev() : mix.Next();
      VxReal32* pTo = dir == 0 ? mix.Next() : mix.Prev();
      for (VxUInt32 i = 0; i < n; ++i) {
        pFrom[i] = 1.0f + (VxReal32)i + 100.0f * (VxReal32)dir;
        pTo[i] = -1.0f;
      }
      if (dir == 0)
        mix.CopyPrevToNext(sz.uIn, sz.uOut);
      else
        mix.CopyNextToPrev(sz.uIn, sz.uOut);
      for (VxUInt32 i = 0; i < n; ++i) ASSERT_EQ(pFrom[i], pTo[i]) << sz.uIn << "x" << sz.uOut << " at " << i;
    }
  }
  VxConnectedObject obj(VxChannelConfig(2, 0x3), 0, 0);
  obj.Validate(VxChannelConfig(1, 0x4));
  bool bChanged = false;
  ASSERT_EQ(VX_Success, obj.ResetMatrixAndFilters(bChanged));
  const VxReal32* pNext = obj.Mix().Next();
  const VxReal32* pPrev = obj.Mix().Prev();
  for (int k = 0; k < 2; ++k) {
    obj.Validate(VxChannelConfig(1, 0x4));
    ASSERT_EQ(VX_Success, obj.ResetMatrixAndFilters(bChanged));
    EXPECT_FALSE(bChanged);
    EXPECT_EQ(k == 0 ? pPrev : pNext, obj.Mix().Next());
    EXPECT_EQ(k == 0 ? pNext : pPrev, obj.Mix().Prev());
  }
  // Another count replaces them.
  obj.Validate(VxChannelConfig(2, 0x3));
  ASSERT_EQ(VX_Success, obj.ResetMatrixAndFilters(bChanged));
  EXPECT_TRUE(bChanged);
  EXPECT_EQ(2u, obj.GetInputConfig().uNumChannels);
  e.TakeErrorCodes();
}

// The sender's frame update: its first frame starts flat, later frames ramp from the previous
// gain, and a silent frame ramps to 0 before the connection goes quiet.
TEST(VxMixConnection, TheSendersUpdateRampsItsMixVolumeFromFrameToFrame) {
  LowerEngine e;
  Edge edge(e);
  struct Step {
    VxReal32 fGain;
    VxRamp expected;
  };
  const Step steps[] = {{0.5f, {0.5f, 0.5f}}, {0.25f, {0.5f, 0.25f}}, {0.0f, {0.25f, 0.0f}}, {0.0f, {0.0f, 0.0f}},
                        {1.0f, {0.0f, 1.0f}}};
  for (const Step& s : steps) {
    edge.sender.SetBehavioralVolume(s.fGain);
    edge.sender.UpdateConnections(false);
    EXPECT_EQ(s.expected, edge.pConn->MixVolume()) << s.fGain;
    edge.sender.SetHasProcessedFrame(true);
  }
}

TEST(VxMixConnection, ThePeakGainPerOutputChannelIsTheLargestMagnitude) {
  LowerEngine e;
  Edge edge(e);
  VxConnectedObject& obj = edge.pConn->Objects()[0];  // stereo output bus
  obj.Validate(VxChannelConfig(2, 0x3));
  bool bChanged = false;
  ASSERT_EQ(VX_Success, obj.ResetMatrixAndFilters(bChanged));
  VxReal32* pNext = obj.Mix().Next();
  pNext[0] = 0.25f;   // in 0 -> out 0
  pNext[1] = -0.75f;  // in 0 -> out 1
  pNext[4] = -0.5f;   // in 1 -> out 0 (rows padded to four)
  pNext[5] = 0.5f;
  VxReal32 out[2] = {9.0f, 9.0f};
  GetSrcOutputBusVolume(*edge.pConn, 2, out);
  EXPECT_EQ(0.5f, out[0]);
  EXPECT_EQ(0.75f, out[1]);
}

// A sender's positioning folded into a connected object's: centre and 3D share multiply, pans
// add, a named panner replaces the object's, height spread only when both ask for it, and the
// object keeps its own spatialisation mode.
TEST(VxMixConnection, ASendersPositioningFoldsIntoTheObjects) {
  struct Case {
    const char* name;
    VxBehavioralPositioningData sender;
    float center, spatMix, panX, panZ;
    VxSpeakerPanningType panType;
    bool bHeightSpread;
  };
  auto make = [](float c, float mix, float x, float z, VxSpeakerPanningType t, bool hs) {
    VxBehavioralPositioningData p;
    p.center = c;
    p.spatMix = mix;
    p.panX = x;
    p.panZ = z;
    p.panType = t;
    p.bHeightSpread = hs;
    p.spatMode = Vx3DSpatialization_PositionAndOrientation;
    return p;
  };
  const Case cases[] = {
      {"neutral", make(1, 1, 0, 0, VxSpeakerPanning_Direct, true), 0.5f, 0.8f, 0.25f, -0.5f, VxSpeakerPanning_Steering, true},
      {"halves", make(0.5f, 0.5f, 0.5f, 0.25f, VxSpeakerPanning_Direct, true), 0.25f, 0.4f, 0.75f, -0.25f,
       VxSpeakerPanning_Steering, true},
      {"panner and no height spread", make(1, 1, 0, 0, VxSpeakerPanning_BalanceFade, false), 0.5f, 0.8f, 0.25f, -0.5f,
       VxSpeakerPanning_BalanceFade, false},
  };
  for (const Case& c : cases) {
    VxConnectedObject o;
    VxBehavioralPositioningData& own = o.AudioObject().positioning.behavioral;
    own.center = 0.5f;
    own.spatMix = 0.8f;
    own.panX = 0.25f;
    own.panZ = -0.5f;
    own.panType = VxSpeakerPanning_Steering;
    own.spatMode = Vx3DSpatialization_Position;
    o.CombinePositioningData(c.sender);
    EXPECT_FLOAT_EQ(c.center, own.center) << c.name;
    EXPECT_FLOAT_EQ(c.spatMix, own.spatMix) << c.name;
    EXPECT_FLOAT_EQ(c.panX, own.panX) << c.name;
    EXPECT_FLOAT_EQ(c.panZ, own.panZ) << c.name;
    EXPECT_EQ(c.panType, own.panType) << c.name;
    EXPECT_EQ(c.bHeightSpread, own.bHeightSpread) << c.name;
    EXPECT_EQ(Vx3DSpatialization_Position, own.spatMode) << c.name;
  }
}
