// What the upper renderer answers and does for all its voices, and what a voice's context holds
// besides its parameters: the largest radius of every game object, a full recap of the
// parameters, the pending actions a bank unload cancels with the voices, the release command and
// the context's object-metadata clones.
#include "PlayTestSupport.h"

#include <cstdint>
#include <vector>

#include "bus/BusTestPlugins.h"
#include "bus/VxEffectSlots.h"
#include "bus/VxFxShareSet.h"
#include "vxbank/VxbFxWriter.h"
#include "containers/VxSound.h"
#include "events/VxURenderer.h"
#include "bank/VxUsageSlot.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/TestNode.h"
#include "hierarchy/VxSoundGathering.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/FailingMemHooks.h"

namespace vxtest {
namespace {

using Dst = VX::SoundEngine::Query::GameObjDst;
typedef VxArray<Dst, const Dst&> DstArray;

// A sound whose attenuation reaches in_fRadius, playing media 500. Indexed nowhere.
class RadiusSound : public CVxSound {
 public:
  static RadiusSound* Create(VxUniqueID in_id, VxReal32 in_fRadius) {
    RadiusSound* p = VxNew(VxMemID_Structure, RadiusSound(in_id));
    p->m_fRadius = in_fRadius;
    p->Init();
    VxMediaInformation info;
    info.SetDefault(SrcTypeMemory, 500);
    p->Source().SetSource(0x00040001, info);
    return p;
  }
  bool GetMaxRadius(VxReal32& out_fRadius) const override {
    out_fRadius = m_fRadius;
    return true;
  }

 private:
  explicit RadiusSound(VxUniqueID in_id) : CVxSound(in_id) {}
  VxReal32 m_fRadius = 0.0f;
};

class PlayQueries : public PlayEngineTest {
 protected:
  CVxRegisteredObj* Obj(VxGameObjectID in_id) { return g_pRegistryMgr->GetObj(in_id); }
  VXRESULT Start(CVxSound* in_pSound, VxGameObjectID in_obj, VxPlayingID in_id) {
    VxPBIParams p;
    p.pGameObj = Obj(in_obj);
    p.pInstigator = in_pSound;
    VxCustomParamType custom;
    p.userParams.Init(in_id, custom);
    g_pPlayingMgr->AddPlayingID(in_id, in_obj, 1);
    return CVxURenderer::Play(in_pSound, &in_pSound->Source(), p);
  }
};

TEST_F(PlayQueries, EveryGameObjectComesOnceWithItsLargestRadiusInTheOrderOfItsFirstVoice) {
  const VxGameObjectID kOther = 44;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kOther));
  Render();
  RadiusSound* pNear = RadiusSound::Create(201, 50.0f);
  RadiusSound* pFar = RadiusSound::Create(202, 100.0f);
  DstArray radii;
  ASSERT_NE(nullptr, radii.AddLast(Dst(999, 7.0f)));  // what the caller had goes
  ASSERT_EQ(VX_Success, CVxURenderer::GetMaxRadius(radii));
  EXPECT_EQ(0u, radii.Length());

  ASSERT_EQ(VX_Success, Start(pNear, kObj, 71));
  ASSERT_EQ(VX_Success, Start(pNear, kOther, 72));
  ASSERT_EQ(VX_Success, Start(pFar, kObj, 73));
  ASSERT_EQ(VX_Success, Start(pNear, kObj, 74));
  ASSERT_EQ(VX_Success, CVxURenderer::GetMaxRadius(radii));
  ASSERT_EQ(2u, radii.Length());
  EXPECT_EQ(kObj, radii[0].m_gameObjID);
  EXPECT_EQ(100.0f, radii[0].m_dst);  // the later, farther voice wins
  EXPECT_EQ(kOther, radii[1].m_gameObjID);
  EXPECT_EQ(50.0f, radii[1].m_dst);
  EXPECT_EQ(100.0f, CVxURenderer::GetMaxRadius(kObj));  // the one-object query agrees

  // No room for the map: nothing of the caller's array changes.
  DstArray kept;
  ASSERT_NE(nullptr, kept.AddLast(Dst(999, 7.0f)));
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_InsufficientMemory, CVxURenderer::GetMaxRadius(kept));
  FailingMemHooks::Disarm();
  ASSERT_EQ(1u, kept.Length());
  EXPECT_EQ(999u, kept[0].m_gameObjID);
  kept.Term();
  radii.Term();
  CVxURenderer::DestroyAllPBIs();
  pNear->Release();
  pFar->Release();
}

TEST_F(PlayQueries, ARecapRebuildsEveryVoicesParametersFromTheTree) {
  RadiusSound* pSound = RadiusSound::Create(201, 10.0f);
  ASSERT_EQ(VX_Success, Start(pSound, kObj, 71));
  ASSERT_EQ(VX_Success, Start(pSound, kObj, 72));
  std::vector<CVxPBI*> voices;
  CVxURenderer::ForEachPBI([](CVxPBI* p, void* c) { static_cast<std::vector<CVxPBI*>*>(c)->push_back(p); }, &voices);
  ASSERT_EQ(2u, voices.size());
  EXPECT_EQ(71u, voices[0]->GetPlayingID());  // start order
  // The voices hold values the tree no longer gives; the recap takes the tree's again.
  for (CVxPBI* p : voices) {
    VxSoundParams params = p->GetEffectiveParams();
    params.AddToVolume(-12.0f);
    p->SetEffectiveParams(params);
  }
  CVxURenderer::RecapParamDelta();
  for (CVxPBI* p : voices) {
    EXPECT_TRUE(p->AreParametersValid());
    EXPECT_EQ(0.0f, p->GetEffectiveParams().Volume());
  }
  CVxURenderer::DestroyAllPBIs();
  pSound->Release();
}

TEST_F(PlayQueries, ReleaseCommandsReachTheVoicesModulatorData) {
  RadiusSound* pSound = RadiusSound::Create(201, 10.0f);
  ASSERT_EQ(VX_Success, Start(pSound, kObj, 71));
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  EXPECT_FALSE(pPBI->GetOwnModulatorData().IsReleasePending());
  ActionParams release;
  release.eType = 5;
  pPBI->ProcessCommand(release);
  EXPECT_TRUE(pPBI->GetOwnModulatorData().IsReleasePending());
  EXPECT_EQ(0u, pPBI->GetOwnModulatorData().GetReleaseOffset());
  CVxURenderer::DestroyAllPBIs();
  pSound->Release();
}

TEST_F(PlayQueries, TheSoundsMutesBypassesAndKeyedCallsReachItsVoicesOfTheGameObject) {
  const VxGameObjectID kOther = 44;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kOther));
  Render();
  RadiusSound* pSound = RadiusSound::Create(201, 10.0f);
  ASSERT_EQ(VX_Success, Start(pSound, kObj, 71));
  ASSERT_EQ(VX_Success, Start(pSound, kOther, 72));
  CVxPBI* pMine = CVxURenderer::FirstContext();
  CVxPBI* pOther = pMine->pNextItem;
  ASSERT_EQ(72u, pOther->GetPlayingID());
  static const int s_muter = 0;
  const VxMutedMapItem item = VxMutedMapItem::Make(&s_muter, false, false, 0);
  pSound->MuteNotification(0.5f, Obj(kOther), item, false);
  EXPECT_EQ(1.0f, pMine->GetMutedEffectiveVolume());
  EXPECT_EQ(0.5f, pOther->GetMutedEffectiveVolume());
  pSound->MuteNotification(0.25f, VxMutedMapItem::Make(&s_muter, true, false, 0), true);  // every voice
  EXPECT_EQ(0.25f, pMine->GetMutedEffectiveVolume());
  pSound->NotifyBypassAllFX(true, Obj(kObj));
  EXPECT_EQ(1u, pMine->GetBypassAllFX());
  EXPECT_EQ(0u, pOther->GetBypassAllFX());

  struct Visit {
    static void Add(CVxPBI* p, const VxRTPCKey&, void* c) { static_cast<std::vector<VxPlayingID>*>(c)->push_back(p->GetPlayingID()); }
  };
  const struct {
    VxRTPCKey key;
    std::vector<VxPlayingID> expected;
  } cases[] = {
      {VxRTPCKey(), {72, 71}},  // every voice (newest first in the node's list)
      {VxRTPCKey(Obj(kObj)), {71}},
      {VxRTPCKey(Obj(kOther), 72), {72}},
      {VxRTPCKey(Obj(kOther), 71), {}},  // no voice of that object has that playing ID
      {VxRTPCKey(nullptr, 0, 0, VxMidiNoteChannelPair(), pOther), {72}},  // names one voice
  };
  for (const auto& c : cases) {
    std::vector<VxPlayingID> seen;
    pSound->ForAllPBI(&Visit::Add, c.key, &seen);
    EXPECT_EQ(c.expected, seen);
  }
  CVxURenderer::DestroyAllPBIs();
  pSound->Release();
}

TEST_F(PlayQueries, OnlyStreamedSoundsAreGatheredAndTheStopNodeAddsNothing) {
  RadiusSound* pSound = RadiusSound::Create(201, 10.0f);  // in memory
  VxSoundGathering gathering;
  VxSoundGathering::Sources& active = gathering.active;
  VxSoundGathering::Sources& inactive = gathering.inactive;
  pSound->GatherSounds(gathering, true);
  EXPECT_EQ(0u, active.Length() + inactive.Length());
  pSound->SetSource(501, 0x00040001, "501.vxm", 501, SrcTypeFile);
  pSound->GatherSounds(gathering, true);
  pSound->GatherSounds(gathering, false);
  ASSERT_EQ(1u, active.Length());
  ASSERT_EQ(1u, inactive.Length());
  EXPECT_EQ(pSound->GetSrcTypeInfo(), active[0]);
  gathering.Term();

  VxSoundParams params;
  VxMutedMap muted;
  params.AddToVolume(-3.0f);
  EXPECT_EQ(VX_Success, pSound->GetAudioParameters(params, muted, VxRTPCKey(), nullptr, nullptr, true, pSound));
  EXPECT_EQ(-3.0f, params.Volume());
  pSound->Release();
}

// A note-tracking sound with root note 60 (flags bits 3 and 4 of its node-base record).
TEST_F(PlayQueries, ANoteOfATrackingSoundRaisesThePitchByItsDistanceToTheRoot) {
  vxbank::NodeBaseRecipe node;
  node.flags = 8 | 16;
  vxbank::PropRecipe root;
  root.id = 75;
  root.isInt = true;
  root.intValue = 60;
  node.props = {root};
  LoadSoundBank(node);
  CVxParameterNodeBase* pSound = CVxParameterNodeBase::GetNodePtrAndAddRef(kSound, 0);
  ASSERT_NE(nullptr, pSound);
  const struct {
    VxUInt8 note, channel;
    VxReal32 cents;
  } cases[] = {{72, 0, 1200.0f}, {57, 3, -300.0f}, {60, 0, 0.0f}, {255, 0, 0.0f} /* no note */, {72, 255, 0.0f} /* no MIDI */};
  for (const auto& c : cases) {
    VxSoundParams params;
    VxMutedMap muted;
    params.wanted.EnableDefaultProps();
    ASSERT_EQ(VX_Success, pSound->GetAudioParameters(params, muted, VxRTPCKey(Obj(kObj), 0, 0, VxMidiNoteChannelPair(c.note, c.channel)),
                                                     nullptr, nullptr, true, nullptr));
    EXPECT_EQ(c.cents, params.Pitch()) << (int)c.note << "/" << (int)c.channel;
  }
  pSound->Release();
}

TEST_F(PlayQueries, TheVoiceReadsTheSoundsTrimsFadesAndLoopCrossfade) {
  auto Real = [](std::uint8_t id, float v) {
    vxbank::PropRecipe p;
    p.id = id;
    p.value = v;
    return p;
  };
  auto Int = [](std::uint8_t id, std::int32_t v) {
    vxbank::PropRecipe p;
    p.id = id;
    p.isInt = true;
    p.intValue = v;
    return p;
  };
  vxbank::NodeBaseRecipe node;
  node.props = {Real(66, 0.1f), Real(67, 0.2f), Real(68, 0.3f), Real(69, 0.4f), Int(70, 4), Int(71, 5), Real(72, 0.05f), Int(74, 3)};
  LoadSoundBank(node);
  CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(kSound, 0);
  ASSERT_NE(nullptr, pNode);
  ASSERT_EQ(VX_Success, Start(static_cast<CVxSound*>(pNode), kObj, 71));
  const CVxPBI* pPBI = CVxURenderer::FirstContext();
  VxReal32 fBegin = 0, fEnd = 0, fIn = 0, fOut = 0;
  VxUInt32 eIn = 0, eOut = 0;
  pPBI->GetTrimSeconds(fBegin, fEnd);
  EXPECT_EQ(0.1f, fBegin);
  EXPECT_EQ(0.2f, fEnd);
  pPBI->GetSourceFade(fIn, eIn, fOut, eOut);
  EXPECT_EQ(0.3f, fIn);
  EXPECT_EQ(4u, eIn);
  EXPECT_EQ(0.4f, fOut);
  EXPECT_EQ(5u, eOut);
  EXPECT_EQ(0.05f, pPBI->GetLoopCrossfadeSeconds());
  pPBI->LoopCrossfadeCurveShape(eIn, eOut);
  EXPECT_EQ(1u, eIn);  // 73 absent
  EXPECT_EQ(3u, eOut);
  EXPECT_EQ(0u, pPBI->GetBusOutputProfilingID());  // the sound mixes into no bus here
  CVxURenderer::DestroyAllPBIs();
  pNode->Release();
}

// Where an instance's members lie in its block. Pointers to members named through a derived
// class reach the protected members of any instance.
struct PBILayout : CVxPBI {
  struct Member {
    const char* what;
    size_t uOffset;
  };
  static size_t At(const CVxPBI& in_p, const void* in_m) {
    return (size_t)(static_cast<const char*>(in_m) - reinterpret_cast<const char*>(&in_p));
  }
  // What the voice's start, its volumes, the source's and pitch node's buffers, the limiter pass
  // and the epilogue read of every instance in every buffer.
  static std::vector<Member> Frame(const CVxPBI& p) {
    return {{"voice", At(p, &(p.*(&PBILayout::m_pCbx)))},
            {"playing ID", At(p, &(p.*(&PBILayout::m_UserParams)))},
            {"media format", At(p, &(p.*(&PBILayout::m_mediaFormat)))},
            {"playback speed", At(p, &(p.*(&PBILayout::m_fPlaybackSpeed)))},
            {"stop offset", At(p, &(p.*(&PBILayout::m_uStopOffset)))},
            {"frame offset", At(p, &(p.*(&PBILayout::m_iFrameOffset)))},
            {"source offset", At(p, &(p.*(&PBILayout::m_uSourceOffset)))},
            {"additional gain", At(p, &(p.*(&PBILayout::m_fAdditionalGaindB)))},
            {"modulator values", At(p, &(p.*(&PBILayout::m_ModValues)))},
            {"priority and sequence", At(p, &(p.*(&PBILayout::m_PriorityInfoCurrent)))},
            {"pitch shift type", At(p, &(p.*(&PBILayout::m_uPitchShiftType)))},
            {"loop count", At(p, &(p.*(&PBILayout::m_LoopCount)))},
            {"cached behaviour", At(p, &(p.*(&PBILayout::m_eCachedBelowThresholdBehavior)))},
            {"kicked", At(p, &(p.*(&PBILayout::m_bWasKicked)))},
            {"virtual", At(p, &(p.*(&PBILayout::m_bIsVirtual)))},
            {"exempted", At(p, &(p.*(&PBILayout::m_bExemptedFromLimiter)))},
            {"modulated", At(p, &(p.*(&PBILayout::m_bModulated)))},
            {"stopped", At(p, &(p.*(&PBILayout::m_bWasStopped)))},
            {"stop notified", At(p, &(p.*(&PBILayout::m_bStopNotified)))},
            {"paused", At(p, &(p.*(&PBILayout::m_bWasPaused)))},
            {"seek requested", At(p, &(p.*(&PBILayout::m_bRequiresSourceSeek)))},
            {"fade-in", At(p, &(p.*(&PBILayout::m_bNeedsFadeIn)))},
            {"own sequence", At(p, &(p.*(&PBILayout::m_bDrewOwnSequence)))},
            {"sequence handed on", At(p, &(p.*(&PBILayout::m_bHandsSequenceOn)))}};
  }
  // What the end of every voice's frame reads (the frame's last hint asks for these lines).
  static std::vector<Member> EndFlags(const CVxPBI& p) {
    return {{"stopped", At(p, &(p.*(&PBILayout::m_bWasStopped)))},
            {"stop notified", At(p, &(p.*(&PBILayout::m_bStopNotified)))},
            {"paused", At(p, &(p.*(&PBILayout::m_bWasPaused)))},
            {"own sequence", At(p, &(p.*(&PBILayout::m_bDrewOwnSequence)))},
            {"sequence handed on", At(p, &(p.*(&PBILayout::m_bHandsSequenceOn)))}};
  }
  // Members no frame reads, among the first and the last the instance declares.
  static std::vector<Member> Cold(const CVxPBI& p) {
    return {{"renderer list", At(p, &p.pNextItem)},
            {"pending notifications", At(p, &p.m_pNextPendingNotif)},
            {"instigator", At(p, &(p.*(&PBILayout::m_pInstigator)))},
            {"play history", At(p, &(p.*(&PBILayout::m_CntrHistArray)))},
            {"limiters", At(p, &(p.*(&PBILayout::m_LimiterArray)))},
            {"source description", At(p, &(p.*(&PBILayout::m_srcTypeInfo)))},
            {"playing flag", At(p, &(p.*(&PBILayout::m_bPlaying)))}};
  }
};

// Every voice reads its instance's frame fields in every buffer, so they lie together in one
// block after the behavioural context's own, before anything no frame reads: at the 16-byte
// alignment the renderer's instance blocks get, the block touches at most three cache lines. (A
// bare instance on the stack has only the class's own alignment, 8 bytes: for it the lines are
// counted at its real address.)
TEST_F(PlayQueries, TheFieldsEveryFrameReadsOfAnInstanceLieInOneBlockOfAtMostThreeLines) {
  RadiusSound* pSound = RadiusSound::Create(301, 10.0f);
  ASSERT_EQ(VX_Success, Start(pSound, kObj, 71));
  const CVxPBI* pPooled = CVxURenderer::FirstContext();
  ASSERT_NE(nullptr, pPooled);
  ASSERT_TRUE(pPooled->IsPooled());
  {
    const CVxPBI bare(pSound, Obj(kObj));  // a bare instance, as the lower engine's tests make
    for (const CVxPBI* p : {pPooled, &bare}) {
      const std::uintptr_t uAddr = reinterpret_cast<std::uintptr_t>(p);
      if (p == pPooled) {
        EXPECT_EQ(0u, uAddr % 16);
      }
      const size_t uBegin = PBILayout::At(*p, p->FrameBlockBegin());
      const size_t uEnd = PBILayout::At(*p, p->FrameBlockEnd());
      EXPECT_LE(uEnd - uBegin + 48, 3u * 64) << uEnd - uBegin << " bytes";  // wherever a 16-byte block starts
      EXPECT_LE((uAddr + uBegin) % 64 + (uEnd - uBegin), 3u * 64);
      for (const PBILayout::Member& m : PBILayout::Frame(*p)) {
        EXPECT_GE(m.uOffset, uBegin) << m.what;
        EXPECT_LT(m.uOffset, uEnd) << m.what;
      }
      for (const PBILayout::Member& m : PBILayout::Cold(*p)) EXPECT_GE(m.uOffset, uEnd) << m.what;
      // The frame's end asks for the stop, pause and sequence flags from the block's last 16 bytes.
      for (const PBILayout::Member& m : PBILayout::EndFlags(*p)) EXPECT_GE(m.uOffset + 16, uEnd) << m.what;
      // The context's frame state comes before the block: its effective parameters.
      EXPECT_LT(PBILayout::At(*p, &p->GetEffectiveParams()), uBegin);
    }
  }
  CVxURenderer::DestroyAllPBIs();
  pSound->Release();
}

// An event whose first play starts the sound at once and whose second waits a second.
class UnloadPending : public PlayEngineTest {
 protected:
  void LoadBankWithADelayedPlay() {
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, Bytes(256, 3));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = 256;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    vxbank::ActionRecipe delayed;
    delayed.id = kAction + 1;
    delayed.type = 0x0403;
    delayed.target = kSound;
    delayed.props = {vxbank::IntProp(vxbank::ActionProp_Delay, 1000)};
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecordOf(delayed));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction, kAction + 1}));
    const Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
};

TEST_F(UnloadPending, StoppingTheVoicesOfAnUnloadingSlotCancelsTheirSoundsPendingPlays) {
  LoadBankWithADelayedPlay();
  JobVoice::s_iFramesToLive = -1;
  ASSERT_NE(0u, Post());
  Render();
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  ASSERT_EQ(1u, g_pPendingActionMgr->NumPending());
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  CVxUsageSlot* pSlot = pPBI->GetMediaRef().pUsageSlot;
  ASSERT_NE(nullptr, pSlot);
  pSlot->SetUnloadRequested();
  CVxURenderer::StopAllUsingThisSlot(pSlot);
  EXPECT_TRUE(pPBI->WasStopped());
  EXPECT_EQ(0u, g_pPendingActionMgr->NumPending());  // the second play will not start it again
  // Media that nobody plays cancels nothing.
  ASSERT_NE(0u, Post());
  Render();
  ASSERT_EQ(1u, g_pPendingActionMgr->NumPending());
  static const VxUInt8 other[4] = {};
  CVxURenderer::StopAllUsingThisMedia(other);
  EXPECT_EQ(1u, g_pPendingActionMgr->NumPending());
}

// Share set 900 runs the test effect (one parameter object each); 901 names no plug-in, so it has
// no parameter object to clone.
class ObjectMetadata : public PlayEngineTest {
 protected:
  void SetUp() override {
    PlayEngineTest::SetUp();
    bustest::RegisterTestPlugins();
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, Bytes(256, 3));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = 256;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src));
    vxbank::FxRecordRecipe fx;
    fx.id = 900;
    fx.pluginID = bustest::TestEffectID();
    w.Record(16, vxbank::FxRecord(fx));
    fx.id = 901;
    fx.pluginID = 0xFFFFFFFF;
    w.Record(16, vxbank::FxRecord(fx));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
    m_pSound = CVxParameterNodeBase::GetNodePtrAndAddRef(kSound, 0);
    ASSERT_NE(nullptr, m_pSound);
  }
  void TearDown() override {
    if (m_pSound) m_pSound->Release();
    PlayEngineTest::TearDown();
  }
  CVxParameterNodeBase* m_pSound = nullptr;
};

TEST_F(ObjectMetadata, AVoiceClonesTheSoundsMetadataPluginsAndFetchesThemInOrder) {
  const VxEffectUpdate list[] = {{900, 0, true}, {0, 1, false}, {900, 2, true}};  // an empty entry between
  ASSERT_EQ(VX_Success, m_pSound->UpdateMetadata(3, list));
  const int iParamsBefore = bustest::RecordingParam::Live();
  JobVoice::s_iFramesToLive = 3;
  ASSERT_NE(0u, Post());
  Render();
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  CVxPBI* pPBI = CVxURenderer::FirstContext();
  ASSERT_EQ(2u, pPBI->GetCustomMetadata().Length());
  EXPECT_EQ(iParamsBefore + 2, bustest::RecordingParam::Live());  // one clone each
  VxAudioObject::CustomMetadata out[2];
  ASSERT_EQ(2u, pPBI->FetchCustomMetadata(out, 2));
  for (const VxAudioObject::CustomMetadata& m : out) {
    EXPECT_EQ(bustest::TestEffectID(), m.pluginID);
    EXPECT_EQ(kSound, m.contextID);
    EXPECT_NE(nullptr, m.pParam);
  }
  EXPECT_NE(out[0].pParam, out[1].pParam);
  EXPECT_EQ(pPBI->GetCustomMetadata()[1]->GetParam(), out[1].pParam);
  for (int i = 0; i < 8 && CVxURenderer::NumContexts(); ++i) Render();
  ASSERT_EQ(0u, CVxURenderer::NumContexts());
  EXPECT_EQ(iParamsBefore, bustest::RecordingParam::Live());  // the clones went with the voice
}

TEST_F(ObjectMetadata, AFailedCloneFailsTheInitButKeepsTheOthers) {
  const VxEffectUpdate list[] = {{900, 0, true}, {901, 1, true}, {900, 2, true}};
  ASSERT_EQ(VX_Success, m_pSound->UpdateMetadata(3, list));
  CVxPBI pbi(m_pSound, g_pRegistryMgr->GetObj(kObj));
  EXPECT_EQ(VX_Fail, pbi.InitObjectMetadata());
  ASSERT_EQ(2u, pbi.GetCustomMetadata().Length());
  for (VxUInt32 i = 0; i < 2; ++i) EXPECT_EQ(900u, pbi.GetCustomMetadata()[i]->GetFx()->ID());
  // A node without metadata: nothing to clone, no failure.
  ASSERT_EQ(VX_Success, m_pSound->UpdateMetadata(0, nullptr));
  CVxPBI bare(m_pSound, g_pRegistryMgr->GetObj(kObj));
  EXPECT_EQ(VX_Success, bare.InitObjectMetadata());
  EXPECT_EQ(0u, bare.GetCustomMetadata().Length());
}

}  // namespace
}  // namespace vxtest
