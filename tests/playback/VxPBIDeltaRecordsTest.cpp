// The parameter-delta records a voice writes while the profiler watches them: the sound record
// of a refresh (with the precomputed parameters it took, the bus volume it moved and the stored
// modulator values), the node's precomputed-parameters record, and its fade and mute ratio in
// the records of pauses, resumes and fades.
#include "PlayTestSupport.h"

#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegistryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "playback/VxPBIParams.h"
#include "support/ObjectMonitorItems.h"

namespace vxtest {
namespace {

using namespace objitems;

using PlainSound = MemorySound;

class PBIDeltaRecords : public PlayEngineTest {
 protected:
  void SetUp() override {
    PlayEngineTest::SetUp();
    JobVoice::s_iFramesToLive = -1;  // the voice lives through the fades
    m_pSound = PlainSound::Create(201);
    VxPBIParams p;
    p.pGameObj = g_pRegistryMgr->GetObj(kObj);
    p.pInstigator = m_pSound;
    VxCustomParamType custom;
    p.userParams.Init(71, custom);
    g_pPlayingMgr->AddPlayingID(71, kObj, 1);
    ASSERT_EQ(VX_Success, CVxURenderer::Play(m_pSound, &m_pSound->Source(), p));
    m_pPBI = CVxURenderer::FirstContext();
    ASSERT_NE(nullptr, m_pPBI);
    VxMonitor::Get()->Register(&m_sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataParamDelta));
    VxDeltaMonitorEnabled::Enable(false);  // on, game syncs not logged
    Records();
  }
  void TearDown() override {
    VxDeltaMonitorEnabled::Disable();
    VxMonitor::Get()->Unregister(&m_sink);
    // The voice ends before its instance goes.
    JobVoice::s_iFramesToLive = 2;
    if (CVxURenderer::FirstContext()) m_pPBI->_Stop();
    Render(4);
    CVxURenderer::DestroyAllPBIs();
    m_pSound->Release();
    PlayEngineTest::TearDown();
  }
  // The delta records posted since the last call.
  std::vector<Bytes> Records() {
    VxMonitor::Get()->DispatchNotification();
    const std::vector<Bytes> out = DeltaRecordsOf(m_sink.Items());
    m_sink.Clear();
    return out;
  }

  PlainSound* m_pSound = nullptr;
  CVxPBI* m_pPBI = nullptr;
  RecordingSink m_sink;
};

TEST_F(PBIDeltaRecords, ARefreshWritesItsSoundRecordWithThePrecomputedNodeTheBusVolumeAndStoredModulators) {
  // Precomputed parameters down to the sound, with a bus volume a voice moves to its output bus
  // and modulator values.
  VxInitialSoundParams init;
  init.pFromNode = m_pSound;
  init.pControlBus = m_pPBI->GetControlBus();
  init.soundParams.SetBusVolume(-4.0f);
  init.modValues.fVolume = -2.0f;
  init.modValues.fLPF = 10.0f;
  m_pPBI->ForceParametersDirty();
  ASSERT_EQ(VX_Success, m_pPBI->CalcEffectiveParams(&init));
  std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  const Bytes& r = recs[0];
  ASSERT_EQ(5u + 5u + 3u * 10u, r.size());
  EXPECT_EQ(1u, r[0]) << "a sound record";
  EXPECT_EQ(m_pPBI->GetPipelineID(), At<std::uint32_t>(r, 1));
  EXPECT_EQ(34u, r[5]) << "the precomputed parameters taken";
  EXPECT_EQ(201u, At<std::uint32_t>(r, 6));
  struct Want {
    std::uint8_t type, prop;
    float value;
  };
  // The instance refreshed once already (at its start): the stored modulator values apply.
  const Want want[] = {{8, 13, -4.0f}, {16, 0, -2.0f}, {16, 3, 10.0f}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const PropertyDelta d = ReadPropertyDelta(r, 10 + 10 * i);
    EXPECT_EQ(want[i].type, d.type);
    EXPECT_EQ(want[i].prop, d.property);
    EXPECT_EQ(want[i].value, d.value);
  }

  // A refresh from the tree: no precomputed record, no bus volume, the same stored modulators.
  m_pPBI->ForceParametersDirty();
  ASSERT_EQ(VX_Success, m_pPBI->CalcEffectiveParams(nullptr));
  recs = Records();
  ASSERT_EQ(1u, recs.size());
  ASSERT_EQ(5u + 2u * 10u, recs[0].size());
  EXPECT_EQ(16u, ReadPropertyDelta(recs[0], 5).type);
  EXPECT_EQ(-2.0f, ReadPropertyDelta(recs[0], 5).value);
  EXPECT_EQ(10.0f, ReadPropertyDelta(recs[0], 15).value);
}

// A delta item the monitor could not take asks for a recap: the next frame computes every
// voice's parameters again in its own record, and the wish is gone.
TEST_F(PBIDeltaRecords, TheFrameAfterALostDeltaItemRecapsEveryVoice) {
  VxInitialSoundParams init;
  init.pFromNode = m_pSound;
  init.pControlBus = m_pPBI->GetControlBus();
  init.modValues.fVolume = -2.0f;
  m_pPBI->ForceParametersDirty();
  ASSERT_EQ(VX_Success, m_pPBI->CalcEffectiveParams(&init));
  Records();
  auto voiceRecords = [this]() {
    std::vector<Bytes> out;
    for (const Bytes& r : Records())
      if (r[0] == 1 && At<std::uint32_t>(r, 1) == m_pPBI->GetPipelineID()) out.push_back(r);
    return out;
  };
  Render();
  EXPECT_TRUE(voiceRecords().empty()) << "nothing changed: no record";
  VxMonitor::SetDeltaRecap();
  Render();
  const std::vector<Bytes> recs = voiceRecords();
  ASSERT_EQ(1u, recs.size());
  ASSERT_EQ(5u + 10u, recs[0].size());
  EXPECT_EQ(16u, ReadPropertyDelta(recs[0], 5).type) << "the stored modulator value";
  EXPECT_EQ(-2.0f, ReadPropertyDelta(recs[0], 5).value);
  EXPECT_FALSE(VxMonitor::NeedsDeltaRecap());
  Render();
  EXPECT_TRUE(voiceRecords().empty()) << "once";
}

// A state group no longer driving a playing node: the node and the group, then the pipeline of
// each of its voices and of each bus context, in a brace of the unset kind (4) for states (12).
TEST_F(PBIDeltaRecords, AStateUnsetNamesTheNodeTheGroupAndEveryPipeline) {
  VxDeltaMonitorEnabled::LogStateUnset(m_pSound, 42);
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  const Bytes& r = recs[0];
  ASSERT_GE(r.size(), 2u + 8u + 4u);
  EXPECT_EQ((Bytes{4, 12}), Bytes(r.begin(), r.begin() + 2));
  EXPECT_EQ(201u, At<std::uint32_t>(r, 2));
  EXPECT_EQ(42u, At<std::uint32_t>(r, 6));
  EXPECT_EQ(0u, (r.size() - 10) % 4);
  EXPECT_EQ(m_pPBI->GetPipelineID(), At<std::uint32_t>(r, 10)) << "the node's voice first";
  // A node that nothing plays logs nothing.
  PlainSound* pSilent = PlainSound::Create(202);
  VxDeltaMonitorEnabled::LogStateUnset(pSilent, 42);
  EXPECT_TRUE(Records().empty());
  pSilent->Release();
}

TEST_F(PBIDeltaRecords, ARefreshWithNothingToReportPostsNothing) {
  m_pPBI->ForceParametersDirty();
  ASSERT_EQ(VX_Success, m_pPBI->CalcEffectiveParams(nullptr));
  EXPECT_TRUE(Records().empty());
}

TEST_F(PBIDeltaRecords, PrecomputingANodesParametersNestsInTheRecordItIsComputedFor) {
  // Alone, a precomputation that logs nothing posts nothing.
  VxPBIParams p;
  p.pGameObj = g_pRegistryMgr->GetObj(kObj);
  p.PopulateInitialSoundParams(m_pSound);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(201u, p.initialSoundParams.pFromNode->ID());
  // Inside a voice's record it only nests: the voice's record goes out once, with its header.
  VxPBIParams q;
  q.pGameObj = g_pRegistryMgr->GetObj(kObj);
  VxDeltaMonitorEnabled::OpenSoundBrace(201, 5);
  q.PopulateInitialSoundParams(m_pSound);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, -1.0f);
  VxDeltaMonitorEnabled::CloseSoundBrace();
  const std::vector<Bytes> recs = Records();
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ(1u, recs[0][0]);
  EXPECT_EQ(5u + 10u, recs[0].size());
  // Its own record: type 5 and the node.
  VxDeltaMonitorEnabled::OpenPrecomputedParamsBrace(201);
  VxDeltaMonitorEnabled::LogDelta(VxDeltaType_Property, 0, -1.0f);
  VxDeltaMonitorEnabled::ClosePrecomputedParamsBrace();
  const std::vector<Bytes> own = Records();
  ASSERT_EQ(1u, own.size());
  EXPECT_EQ(5u, own[0][0]);
  EXPECT_EQ(201u, At<std::uint32_t>(own[0], 1));
}

TEST_F(PBIDeltaRecords, FadesAndMutesLogTheirRatioInTheirUpdateRecords) {
  // A pause with a fade: each step of the fade is a record of reason 30 (pause and resume) with
  // the ratio as property 7, falling to 0.
  m_pPBI->_Pause(TransParams(100, VxCurveInterpolation_Linear));
  for (int i = 0; i < 14; ++i) Render();  // one step a buffer: the fade ends within them
  std::vector<Bytes> recs = Records();
  ASSERT_GE(recs.size(), 2u);
  float last = 2.0f;
  for (const Bytes& r : recs) {
    const UpdateHeader h = ReadUpdateHeader(r);
    ASSERT_EQ(30u, h.reason);
    EXPECT_EQ(3u, h.kind);
    ASSERT_EQ(2u + 13u, r.size());
    const UpdateEntry e = ReadUpdateEntry(r, 2);
    EXPECT_EQ(201u, e.source);
    EXPECT_EQ(m_pPBI->GetPipelineID(), e.pipeline);
    EXPECT_EQ(7u, e.property);
    EXPECT_LT(e.value, last);
    last = e.value;
  }
  EXPECT_EQ(0.0f, last);

  // A resume without fade applies the ratio at once, in a record of reason 30.
  m_pPBI->_Resume(TransParams(), false);
  recs = Records();
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ(30u, ReadUpdateHeader(recs[0]).reason);
  EXPECT_EQ(1.0f, ReadUpdateEntry(recs[0], 2).value);

  // A mute inside the caller's record logs the voice's muted volume.
  const VxMutedMapItem key = VxMutedMapItem::Make(m_pSound, false, true, 0);
  VxDeltaMonitorEnabled::OpenUpdateBrace(VxDeltaType_Property, 0, VxDeltaType_MultiUpdate);
  ASSERT_EQ(VX_Success, m_pPBI->SetMuteMapEntry(key, 0.25f));
  VxDeltaMonitorEnabled::CloseUpdateBrace(0);
  recs = Records();
  ASSERT_EQ(1u, recs.size());
  const UpdateEntry e = ReadUpdateEntry(recs[0], 2);
  EXPECT_EQ(7u, e.property);
  EXPECT_EQ(0.25f, e.value);
}

}  // namespace
}  // namespace vxtest
