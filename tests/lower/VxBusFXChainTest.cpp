// The bus effect chain with registered test plug-ins on busses whose effect slots the test sets:
// an in-place effect on the mix, an out-of-place upmixer changing the bus's output and keeping its
// input object alive through its tail, replacing an effect (only its slot, or everything behind
// it), bypass deltas and bypass-all with their single resets, an effect failing its Init (its
// code once, the slot skipped until a rebuild), an object's gain folded in before an effect, an
// object processor, and output-object requests on a wrong slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BusEffectPlugins.h"
#include "BusTestSupport.h"
#include "FrameTestSupport.h"
#include "bank/VxBankMgr.h"
#include "bus/VxBusCallbackMgr.h"
#include "bus/VxEffectSlots.h"
#include "bus/VxFxCustom.h"
#include "bus/VxPluginRTPCSub.h"
#include "gamesync/VxGameSyncMgr.h"
#include "memory/VxFXMemAlloc.h"
#include "monitor/VxDeltaMonitor.h"
#include "support/DeltaLogCapture.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "monitor/VxPerf.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/BusMonitorItems.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/IndexTestSupport.h"

using namespace vxtest;
using namespace bustest;

namespace {

constexpr VxUInt16 kFrames = 512;

class VxBusFXChain : public ::testing::Test {
 protected:
  VxBusFXChain() : m_settings(48000, kFrames) {
    EXPECT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    RegisterChainTestPlugins();
  }
  ~VxBusFXChain() override {
    m_entries.clear();
    m_senders.clear();
    for (CVxFxCustom* p : m_fx) p->Release();
    m_index.Term();
    g_pIndex = nullptr;
  }
  // An effect definition of the plug-in with its parameter, in the index under in_id.
  void Effect(VxUniqueID in_id, VxUInt32 in_plugin, float in_fParam) {
    CVxFxCustom* p = CVxFxCustom::Create(in_id);
    ASSERT_NE(nullptr, p);
    VX::IVxPluginParam* pParam = CreateFloatParam(VxFXMemAlloc::GetUpper());
    static_cast<FloatParam*>(pParam)->value = in_fParam;
    p->SetFX(MergedID(in_plugin), pParam);
    ASSERT_TRUE(AddToIndex(m_index.GetFxCustom(), p));
    m_fx.push_back(p);
  }
  // A bus whose slots hold the effects (slot i: in_fxIDs[i]).
  CVxBus* BusWith(VxUniqueID in_id, const std::vector<VxUniqueID>& in_fxIDs, bool in_bObjects = false) {
    CVxBus* p = m_engine.Bus(in_id);
    VxChannelConfig cfg(2, 0x3);
    if (in_bObjects) {
      cfg = VxChannelConfig();
      cfg.eConfigType = VX_ChannelConfigType_Objects;
    }
    p->ChannelConfig(cfg);
    for (size_t i = 0; i < in_fxIDs.size(); ++i)
      EXPECT_EQ(VX_Success, p->EffectSlots().SetFX((VxUInt8)i, (VxUInt32)in_fxIDs[i], false, SharedSetOverride_SDK));
    return p;
  }
  VxVPL* Entry(CVxBus* in_pBus) {
    m_entries.emplace_back(MakeEntry(in_pBus, m_engine.Obj(1)));
    return m_entries.back().get();
  }
  TestSender* Sender(VxVPL* in_pEntry, VxChannelConfig in_cfg, float in_fValue) {
    m_senders.emplace_back(new TestSender(in_cfg, kFrames));
    m_senders.back()->FillByChannel(in_fValue);
    std::vector<float> row(in_cfg.uNumChannels * 2, 0.0f);
    for (VxUInt32 c = 0; c < in_cfg.uNumChannels && c < 2; ++c) row[c * 2 + c] = 1.0f;
    if (in_cfg.uNumChannels == 1) row = {1.0f, 1.0f};
    if (in_pEntry->IsObjectsBus()) row = std::vector<float>(in_cfg.uNumChannels, 1.0f);
    m_senders.back()->ConnectTo(in_pEntry, row, row);
    return m_senders.back().get();
  }
  // One frame of the node alone: consume, chain and outputs, release.
  static void Frame(VxVPL* io_p, bool in_bRelease = true) {
    io_p->ConsumeInputConnectionsWithNoFeedbackAsync();
    ASSERT_EQ(VX_Success, io_p->ProcessInputAndPushToConnections());
    if (in_bRelease) io_p->ReleaseBuffer();
  }

  ScopedBufferSettings m_settings;
  LowerEngine m_engine;
  CVxAudioLibIndex m_index;
  std::vector<CVxFxCustom*> m_fx;
  std::vector<std::unique_ptr<TestSender>> m_senders;
  std::vector<EntryPtr> m_entries;
};

TEST_F(VxBusFXChain, AnInPlaceEffectRunsOnTheMixObject) {
  Effect(10, kGainID, 0.5f);
  VxVPL* pBus = Entry(BusWith(100, {10}));
  Sender(pBus, VxChannelConfig(1, 0x4), 0.8f);
  Frame(pBus, false);
  EXPECT_EQ(1u, pBus->GetNumEffects());
  ASSERT_NE(nullptr, pBus->GetProcessor(1));
  EXPECT_EQ(1u, pBus->GetProcessor(1)->GetNumFxInstances());
  EXPECT_TRUE(pBus->GetProcessor(1)->GetOutputObjects().IsEmpty());
  EXPECT_EQ(&pBus->InputObjects(), &pBus->GetOutputObjects());
  for (VxUInt32 c = 0; c < 2; ++c) EXPECT_FLOAT_EQ(0.4f, pBus->InputObjects()[0].Buffer().GetChannel(c)[200]);
  EXPECT_EQ(1, CountersOf(kGainID).executes.load());
}

// The upmixer's output object is 5.1 and becomes the bus's output; after its input stops, the
// input object stays (no valid frames, no more data) while the tail plays, and the input object,
// the instance and its output go at the release where the tail ends.
TEST_F(VxBusFXChain, AnOutOfPlaceTailKeepsItsInputObjectAlive) {
  Effect(20, kUpmixID, 2.0f);  // two frames of tail
  VxVPL* pBus = Entry(BusWith(100, {20}));
  TestSender* pVoice = Sender(pBus, VxChannelConfig(1, 0x4), 0.25f);
  Frame(pBus, false);
  EXPECT_EQ(0x60Fu, pBus->GetOutputConfig().uChannelMask);
  ASSERT_EQ(1u, pBus->GetOutputObjects().Length());
  EXPECT_NE(&pBus->InputObjects(), &pBus->GetOutputObjects());
  EXPECT_FLOAT_EQ(0.25f, pBus->GetOutputObjects()[0].Buffer().GetChannel(0)[3]);
  pBus->ReleaseBuffer();
  pVoice->Buffer().eState = VX_NoDataReady;  // the voice produces nothing any more
  for (int tail = 0; tail < 2; ++tail) {
    Frame(pBus, false);
    ASSERT_EQ(1u, pBus->InputObjects().Length()) << "tail frame " << tail;
    EXPECT_EQ(0, pBus->InputObjects()[0].Buffer().uValidFrames);
    EXPECT_EQ(VX_NoMoreData, pBus->InputObjects()[0].Buffer().eState);
    EXPECT_FLOAT_EQ(0.001f * (float)(2 - tail), pBus->GetOutputObjects()[0].Buffer().GetChannel(0)[0]);  // the tail
    EXPECT_EQ(1u, pBus->GetProcessor(1)->GetNumFxInstances());
    pBus->ReleaseBuffer();
  }
  EXPECT_TRUE(pBus->InputObjects().IsEmpty());
  EXPECT_EQ(0u, pBus->GetProcessor(1)->GetNumFxInstances());
  EXPECT_TRUE(pBus->GetProcessor(1)->GetOutputObjects().IsEmpty());
  EXPECT_EQ(0, CountersOf(kUpmixID).live.load());
  EXPECT_FALSE(pBus->IsActive());
}

// Slots 0, 1, 2 hold in place, in place, out of place. Another in-place effect in slot 1
// re-creates slot 1 alone; an out-of-place one in slot 1 rebuilds slots 1 and 2.
TEST_F(VxBusFXChain, ReplacingAnEffectRebuildsOnlyWhatItMust) {
  Effect(10, kGainID, 1.0f);
  Effect(11, kGainID, 0.5f);
  Effect(20, kUpmixID, 0.0f);
  Effect(21, kUpmixID, 0.0f);
  CVxBus* pDef = BusWith(100, {10, 10, 20});
  VxVPL* pBus = Entry(pDef);
  Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
  Frame(pBus);
  const int iUpmixInits = CountersOf(kUpmixID).inits.load();
  const int iGainInits = CountersOf(kGainID).inits.load();
  ASSERT_EQ(2, iGainInits);
  pDef->EffectSlots().SetFX(1, 11, false, SharedSetOverride_SDK);
  pBus->SetInsertFx(1);
  EXPECT_EQ(iGainInits + 1, CountersOf(kGainID).inits.load());
  EXPECT_EQ(iUpmixInits, CountersOf(kUpmixID).inits.load());  // slot 2 untouched
  Frame(pBus, false);
  EXPECT_FLOAT_EQ(0.25f, pBus->GetOutputObjects()[0].Buffer().GetChannel(0)[9]);
  pBus->ReleaseBuffer();
  pDef->EffectSlots().SetFX(1, 21, false, SharedSetOverride_SDK);
  pBus->SetInsertFx(1);
  EXPECT_EQ(iUpmixInits + 2, CountersOf(kUpmixID).inits.load());  // slot 1 anew and slot 2 behind it
  EXPECT_EQ(1, CountersOf(kUpmixID).live.load() - 1);
}

// Two deltas of 1 keep a slot bypassed until both are gone; the bypass starting resets the
// plug-in once and leaving it resets nothing; bypass-all passes the input objects.
TEST_F(VxBusFXChain, BypassDeltasAddUpAndResetOnce) {
  Effect(10, kGainID, 0.5f);
  VxVPL* pBus = Entry(BusWith(100, {10}));
  Sender(pBus, VxChannelConfig(1, 0x4), 0.8f);
  Frame(pBus);
  const int iResets = CountersOf(kGainID).resets.load();
  pBus->UpdateBypass(0, 1);
  pBus->UpdateBypass(0, 1);
  pBus->UpdateBypass(0, -1);
  EXPECT_TRUE(pBus->IsBypassChanged());
  Frame(pBus, false);
  EXPECT_FLOAT_EQ(0.8f, pBus->InputObjects()[0].Buffer().GetChannel(0)[1]);  // bypassed
  pBus->ReleaseBuffer();
  Frame(pBus);
  EXPECT_EQ(iResets + 1, CountersOf(kGainID).resets.load());
  pBus->UpdateBypass(0, -1);
  Frame(pBus, false);
  EXPECT_FLOAT_EQ(0.4f, pBus->InputObjects()[0].Buffer().GetChannel(0)[1]);
  EXPECT_EQ(iResets + 1, CountersOf(kGainID).resets.load());
  pBus->ReleaseBuffer();
  // Bypass-all: the input objects leave the bus, the plug-in is reset once.
  Effect(20, kUpmixID, 0.0f);
  VxVPL* pUp = Entry(BusWith(101, {20}));
  Sender(pUp, VxChannelConfig(1, 0x4), 0.8f);
  Frame(pUp);
  const int iUpResets = CountersOf(kUpmixID).resets.load();
  pUp->SetInsertFxBypassAll(true);
  Frame(pUp, false);
  EXPECT_EQ(&pUp->InputObjects(), &pUp->GetOutputObjects());
  EXPECT_EQ(0x3u, pUp->GetOutputConfig().uChannelMask);
  pUp->ReleaseBuffer();
  Frame(pUp);
  EXPECT_EQ(iUpResets + 1, CountersOf(kUpmixID).resets.load());
}

// The bus's effects follow their definition: a game parameter driving the gain's property through
// a curve reaches the instance of every object of a per-object chain (and the render follows),
// and a live edit of an undriven parameter reaches them all as well.
class VxBusFXSubscriptions : public VxBusFXChain {
 protected:
  static constexpr VxUInt32 kGameParam = 77;
  VxBusFXSubscriptions() {
    EXPECT_EQ(VX_Success, m_gs.Init());
    PluginRTPCSub::SetGameSyncMgr(&m_gs);
  }
  ~VxBusFXSubscriptions() override {
    m_entries.clear();  // the instances leave the game-sync manager before it goes
    PluginRTPCSub::SetGameSyncMgr(nullptr);
    m_gs.Term();
  }
  // The last effect's property 3 (exclusive) follows the game parameter: 1 at 0, 0 at 100.
  void DriveLastEffect() {
    CVxFxCustom* pFx = m_fx.back();
    ASSERT_EQ(VX_Success, pFx->InitPropertyValue(3, 1.0f, 1));
    VxRtpcCurveParams params;
    params.syncID = kGameParam;
    params.accum = 1;
    params.paramID = 3;
    params.curveID = 1;
    params.numPoints = 2;
    const VxRTPCGraphPoint pts[2] = {{0.f, 1.f, 4}, {100.f, 0.f, 4}};
    ASSERT_EQ(VX_Success, pFx->AddRtpcCurve(params, pts));
  }
  void SetGP(float in_fValue) {
    ASSERT_EQ(VX_Success,
              m_gs.SetGameParameterValue(kGameParam, VxRTPCKey(), in_fValue, nullptr, VxValueMeaning_Absolute, false));
  }
  CVxGameSyncMgr m_gs;
};

TEST_F(VxBusFXSubscriptions, AGameParameterReachesEveryInstanceOfAPerObjectChain) {
  Effect(10, kGainID, 1.0f);
  DriveLastEffect();
  VxVPL* pBus = Entry(BusWith(100, {10}, true));
  const float inputs[3] = {0.8f, 0.4f, 0.2f};
  std::vector<TestSender*> senders;
  for (float f : inputs) senders.push_back(Sender(pBus, VxChannelConfig(1, 0x4), f));
  Frame(pBus);
  ASSERT_EQ(3u, pBus->GetProcessor(1)->GetNumFxInstances());
  for (float gp : {75.f, 10.f, 50.f}) {
    SCOPED_TRACE(gp);
    SetGP(gp);
    const float gain = 1.f - gp / 100.f;
    for (VxUInt32 k = 0; k < 3; ++k) {
      float value = -1.f;
      ASSERT_TRUE(pBus->GetProcessor(1)->GetFxInstance(k)->GetPropertyValue(3, value)) << k;
      EXPECT_NEAR(gain, value, 1e-6f) << k;
    }
    for (VxUInt32 i = 0; i < 3; ++i) senders[i]->FillByChannel(inputs[i]);  // the gain works in place
    Frame(pBus, false);
    ASSERT_EQ(3u, pBus->InputObjects().Length());
    for (VxUInt32 i = 0; i < 3; ++i)
      EXPECT_NEAR(inputs[i] * gain, pBus->InputObjects()[i].Buffer().GetChannel(0)[100], 1e-6f) << "object " << i;
    pBus->ReleaseBuffer();
  }
  // An instance made after the change starts from the game parameter's current value.
  Sender(pBus, VxChannelConfig(1, 0x4), 1.0f);
  Frame(pBus, false);
  ASSERT_EQ(4u, pBus->InputObjects().Length());
  EXPECT_NEAR(0.5f, pBus->InputObjects()[3].Buffer().GetChannel(0)[7], 1e-6f);
}

// The profiler's recap: one record of the bus (its pipeline), holding each instance's game
// parameter and curve output, named after the bus.
TEST_F(VxBusFXSubscriptions, TheRecapHoldsEveryInstancesGameParameter) {
  Effect(10, kGainID, 1.0f);
  DriveLastEffect();
  VxVPL* pBus = Entry(BusWith(100, {10}, true));
  Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
  Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
  Frame(pBus);
  SetGP(40.f);
  pBus->RecapPluginParamDelta();  // the log is off: nothing
  vxtest::DeltaLogCapture log;
  pBus->RecapPluginParamDelta();
  const std::vector<vxtest::objitems::Bytes> recs = log.Records();
  ASSERT_EQ(1u, recs.size());
  const VxUInt8* p = recs[0].data();
  constexpr VxUInt32 kHeader = 5, kEntry = 18;  // bracket: type, pipeline; entries as the recap writes them
  ASSERT_EQ(kHeader + 2 * kEntry, recs[0].size());
  EXPECT_EQ(VxDeltaType_SoundBrace, p[0]);
  VxUInt32 pipeline = 0;
  std::memcpy(&pipeline, p + 1, 4);
  EXPECT_EQ(pBus->GetContext()->GetPipelineID(), pipeline);
  for (VxUInt32 k = 0; k < 2; ++k) {
    const VxUInt8* e = p + kHeader + k * kEntry;
    float out = 0.f, in = 0.f;
    VxUInt32 object = 0, sync = 0;
    std::memcpy(&out, e + 2, 4);
    std::memcpy(&object, e + 6, 4);
    std::memcpy(&sync, e + 10, 4);
    std::memcpy(&in, e + 14, 4);
    EXPECT_EQ(PluginRTPCSub::kRecapPropertyID, e[1]) << k;
    EXPECT_FLOAT_EQ(0.6f, out) << k;
    EXPECT_EQ(100u, object) << k;
    EXPECT_EQ(kGameParam, sync) << k;
    EXPECT_FLOAT_EQ(40.f, in) << k;
  }
}

TEST_F(VxBusFXSubscriptions, ALiveEditReachesEveryInstance) {
  Effect(10, kGainID, 1.0f);
  VxVPL* pA = Entry(BusWith(100, {10}, true));
  VxVPL* pB = Entry(BusWith(101, {10}));
  Sender(pA, VxChannelConfig(1, 0x4), 0.8f);
  Sender(pA, VxChannelConfig(1, 0x4), 0.8f);
  Sender(pB, VxChannelConfig(1, 0x4), 0.8f);
  Frame(pA);
  Frame(pB);
  const float f = 0.25f;
  m_fx.back()->SetFXParam(5, &f, sizeof(f), false);
  Frame(pA, false);
  Frame(pB, false);
  for (VxUInt32 i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(0.2f, pA->InputObjects()[i].Buffer().GetChannel(0)[3]) << i;
  EXPECT_FLOAT_EQ(0.2f, pB->InputObjects()[0].Buffer().GetChannel(0)[3]);
}

// Media going away or changing under bus effects: only the bus entries whose effects fetched that
// media block are touched; a swap in place rebuilds their effects, an unload drops them.
TEST_F(VxBusFXChain, MediaServicesTouchOnlyTheChainsUsingTheMedia) {
  CVxBankMgr banks;
  ASSERT_EQ(VX_Success, banks.Init());
  CVxBankMgr* pSavedBanks = g_pBankManager;
  g_pBankManager = &banks;
  static VxUInt8 media[64] = {1, 2, 3};
  static VxUInt8 unused[64] = {4, 5, 6};
  VxSourceSettings set = {0x222, media, sizeof(media)};
  ASSERT_EQ(VX_Success, banks.AddMediaToTable(&set, 1));
  Effect(10, kGainID, 0.5f);
  const VxUInt32 mediaID = 0x222;
  ASSERT_EQ(VX_Success, m_fx.back()->SetMediaID(1, &mediaID));
  Effect(11, kGainID, 0.5f);
  VxVPL* pUses = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(BusWith(100, {10}), m_engine.Obj(1)), nullptr);
  VxVPL* pOther = CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(BusWith(101, {11}), m_engine.Obj(1)), nullptr);
  ASSERT_NE(nullptr, pUses);
  ASSERT_NE(nullptr, pOther);
  for (VxVPL* p : {pUses, pOther}) {
    Sender(p, VxChannelConfig(1, 0x4), 0.8f);
    Frame(p);
    ASSERT_EQ(1u, p->GetProcessor(1)->GetNumFxInstances());
  }
  const int iInits = CountersOf(kGainID).inits.load();

  CVxLEngine::DropMixBussesUsingThisMedia(unused);
  CVxLEngine::ResetMixBussesUsingThisMedia(unused);
  EXPECT_EQ(iInits, CountersOf(kGainID).inits.load());
  for (VxVPL* p : {pUses, pOther}) {
    EXPECT_TRUE(p->IsEffectChainBuilt());
    EXPECT_EQ(1u, p->GetProcessor(1)->GetNumFxInstances());
  }

  CVxLEngine::ResetMixBussesUsingThisMedia(media);
  EXPECT_EQ(iInits + 1, CountersOf(kGainID).inits.load());  // the user's effect anew, the other untouched
  EXPECT_EQ(1u, pUses->GetProcessor(1)->GetNumFxInstances());

  CVxLEngine::DropMixBussesUsingThisMedia(media);
  EXPECT_FALSE(pUses->IsEffectChainBuilt());
  EXPECT_EQ(0u, pUses->GetProcessor(1)->GetNumFxInstances());
  EXPECT_TRUE(pOther->IsEffectChainBuilt());
  EXPECT_EQ(1u, pOther->GetProcessor(1)->GetNumFxInstances());

  m_senders.clear();
  CVxLEngine::DestroyAllVPLMixBusses();  // their media references go before the bank manager
  EXPECT_EQ(VX_Success, banks.RemoveMediaFromTable(&set, 1));
  banks.Term();
  g_pBankManager = pSavedBanks;
}

// An effect whose Init fails posts its code once and is skipped for every object until the chain
// is rebuilt, which tries it again.
TEST_F(VxBusFXChain, AFailingEffectIsSkippedUntilARebuild) {
  const struct {
    VXRESULT eInit;
    VxUInt32 uCode;
  } cases[] = {{VX_UnsupportedChannelConfig, VX::Monitor::ErrorCode_PluginUnsupportedChannelConfiguration},
               {VX_PluginMediaNotAvailable, VX::Monitor::ErrorCode_PluginMediaUnavailable},
               {VX_Fail, VX::Monitor::ErrorCode_PluginInitialisationFailed}};
  VxUniqueID id = 30;
  for (const auto& c : cases) {
    Effect(id, kFailingID, (float)c.eInit);
    Effect(id + 100, kGainID, 0.5f);
    VxVPL* pBus = Entry(BusWith(200 + id, {id, id + 100}, true));
    Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
    Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
    m_engine.TakeErrorCodes();
    Frame(pBus, false);
    EXPECT_EQ(std::vector<VxUInt32>{c.uCode}, m_engine.TakeErrorCodes()) << c.eInit;
    EXPECT_EQ(0u, pBus->GetProcessor(1)->GetNumFxInstances());
    EXPECT_EQ(2u, pBus->GetProcessor(2)->GetNumFxInstances());  // the effect behind it still runs
    EXPECT_FLOAT_EQ(0.25f, pBus->InputObjects()[1].Buffer().GetChannel(0)[5]);
    pBus->ReleaseBuffer();
    pBus->SetAllInsertFx();
    EXPECT_EQ(std::vector<VxUInt32>{c.uCode}, m_engine.TakeErrorCodes());
    ++id;
  }
}

// Effects refused before their Init: by what their information says, or because the plug-in
// could not be created. Each posts its code once and runs nowhere.
TEST_F(VxBusFXChain, RefusedEffectsPostTheirCode) {
  const struct {
    VxUInt32 uPlugin;
    int iKind;
    bool bObjectsBus;
    VxUInt32 uCode;
  } cases[] = {{kBadInfoID, 0, false, VX::Monitor::ErrorCode_PluginVersionMismatch},
               {kBadInfoID, 1, false, VX::Monitor::ErrorCode_PluginExecutionInvalid},
               {kBadInfoID, 2, false, VX::Monitor::ErrorCode_PluginExecutionInvalid},
               {kBadInfoID, 3, true, VX::Monitor::ErrorCode_PluginCannotRunOnObjectConfig},
               {kNullID, 0, false, VX::Monitor::ErrorCode_PluginAllocationFailed}};
  VxUniqueID id = 50;
  for (const auto& c : cases) {
    BadInfoFx::s_iKind = c.iKind;
    Effect(id, c.uPlugin, 1.0f);
    VxVPL* pBus = Entry(BusWith(300 + id, {id}, c.bObjectsBus));
    Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
    Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
    m_engine.TakeErrorCodes();
    Frame(pBus);
    std::vector<VxUInt32> codes = m_engine.TakeErrorCodes();
    EXPECT_EQ(1, std::count(codes.begin(), codes.end(), c.uCode)) << "case " << id;
    EXPECT_EQ(0u, pBus->GetProcessor(1)->GetNumFxInstances());
    ++id;
  }
  EXPECT_EQ(0, CountersOf(kBadInfoID).inits.load());
  EXPECT_EQ(0, CountersOf(kBadInfoID).live.load());
}

// On an audio-objects bus an object's gain (1 → 0.5) is applied, as a linear ramp over its valid
// frames, before an effect that does not apply gains itself; the object then carries unity.
TEST_F(VxBusFXChain, AnObjectsGainRampsInBeforeTheEffect) {
  Effect(10, kGainID, 1.0f);
  VxVPL* pBus = Entry(BusWith(100, {10}, true));
  TestSender* pVoice = Sender(pBus, VxChannelConfig(1, 0x4), 1.0f);
  pVoice->BeginConnection()->MixVolume() = VxRamp(1.0f, 0.5f);
  Frame(pBus, false);
  const CVxBusFX::Object& obj = pBus->InputObjects()[0];
  EXPECT_EQ(VxRamp(), obj.CumulativeGain());
  for (VxUInt32 k : {0u, 1u, 256u, 511u}) EXPECT_NEAR(1.0 - 0.5 * k / kFrames, obj.Buffer().GetChannel(0)[k], 1e-6) << k;
}

// An object processor holds one instance for all objects; output objects can be requested only
// by an out-of-place object processor.
TEST_F(VxBusFXChain, AnObjectProcessorTakesTheWholeSet) {
  Effect(40, kObjectGainID, 0.5f);
  Effect(10, kGainID, 1.0f);
  VxVPL* pBus = Entry(BusWith(100, {40, 10}, true));
  for (VxUInt32 i = 0; i < 3; ++i) {
    TestSender* pSender = Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
    VxAudioObject sent;
    sent.instigatorID = 10 + i;
    pSender->BeginConnection()->Objects()[0].CopyAudioObject(sent);
  }
  Frame(pBus, false);
  EXPECT_TRUE(pBus->GetProcessor(1)->IsObjectProcessor());
  EXPECT_EQ(1u, pBus->GetProcessor(1)->GetNumFxInstances());
  EXPECT_EQ(3u, ObjectGainFx::uLastCount);
  // The plug-in sees each buffer's audio object beside it.
  std::vector<VxUInt32> instigators = ObjectGainFx::s_lastInstigators;
  std::sort(instigators.begin(), instigators.end());
  EXPECT_EQ((std::vector<VxUInt32>{10, 11, 12}), instigators);
  for (VxUInt32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(0.25f, pBus->InputObjects()[i].Buffer().GetChannel(0)[7]);
  // Its context leads to the bus instance's mixer context.
  ASSERT_NE(nullptr, ObjectGainFx::s_pLastCtx);
  EXPECT_EQ(static_cast<VX::IVxMixerPluginContext*>(pBus), ObjectGainFx::s_pLastCtx->GetMixerCtx());
  // ... and names its effect and slot.
  VxUInt32 uFxID = 0, uSlot = 99;
  ASSERT_TRUE(pBus->FindFXByContext(ObjectGainFx::s_pLastCtx, uFxID, uSlot));
  EXPECT_EQ(pBus->GetProcessor(1)->FXID(), uFxID);
  EXPECT_EQ(0u, uSlot);
  VxAudioBuffer* apBuffers[2] = {nullptr, nullptr};
  EXPECT_EQ(VX_Fail, pBus->CreateOutputObjects(0, VxChannelConfig(2, 0x3), 2, apBuffers));  // in place
  EXPECT_EQ(VX_Fail, pBus->CreateOutputObjects(1, VxChannelConfig(2, 0x3), 2, apBuffers));  // not an object processor
  EXPECT_EQ(VX_Fail, pBus->CreateOutputObjects(9, VxChannelConfig(2, 0x3), 2, apBuffers));  // no such slot
}

}  // namespace

namespace {

// A bus with a metering callback: one call per output object and one for the bus's summed
// loudness, every frame; each object's peak is its level at the bus volume.
std::vector<VxBusMeteringCallbackInfo> g_meterCalls;
void OnMeter(VxBusMeteringCallbackInfo* in_p) { g_meterCalls.push_back(*in_p); }

TEST_F(VxBusFXChain, TwoObjectsWithAMeteringCallbackGiveThreeCallsAFrame) {
  CVxBusCallbackMgr callbacks;
  g_pBusCallbackMgr = &callbacks;
  CVxBus* pDef = BusWith(100, {}, true);
  ASSERT_TRUE(AddToIndex(m_index.GetBusses(), pDef));
  VxVPL* pBus = Entry(pDef);
  Sender(pBus, VxChannelConfig(1, 0x4), 0.5f);
  Sender(pBus, VxChannelConfig(2, 0x3), 0.25f);
  const VxMeteringFlags eFlags = (VxMeteringFlags)(VxMeteringFlags_Peak | VxMeteringFlags_KPower);
  ASSERT_EQ(VX_Success, callbacks.SetMeteringCallback(100, &OnMeter, eFlags, nullptr));
  g_meterCalls.clear();
  for (int f = 0; f < 2; ++f) Frame(pBus);
  EXPECT_EQ(6u, g_meterCalls.size());
  ASSERT_GE(g_meterCalls.size(), 3u);
  EXPECT_EQ(1u, g_meterCalls[2].channelConfig.uNumChannels);  // the bus-level call comes last
  ASSERT_NE(nullptr, g_meterCalls[0].pMetering);
  callbacks.SetMeteringCallback(100, nullptr, eFlags, nullptr);
  g_pBusCallbackMgr = nullptr;
  m_index.GetBusses().Lock().WriteLock();
  m_index.GetBusses().RemoveUnsafe(100, pDef);
  m_index.GetBusses().Lock().WriteUnlock();
}

}  // namespace

// While the profiler watches audio objects, each stage reports the objects it hands on: the mix
// object before any effect, the same object after the in-place gain of slot 0, and the upmixer's
// 5.1 output after slot 1, each with its stage's effect and its own meters.
TEST_F(VxBusFXChain, EachStageReportsTheObjectsItHandsOn) {
  RecordingSink sink;
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataAudioObjects));
  VxPerf::ResetAudioObjectFrameCount();  // a complete frame: every field, with meters
  Effect(10, kGainID, 0.5f);
  Effect(20, kUpmixID, 0.0f);
  VxVPL* pBus = Entry(BusWith(100, {10, 20}));
  Sender(pBus, VxChannelConfig(1, 0x4), 0.8f);
  Frame(pBus, false);
  const auto& ser = pBus->GetAudioObjectSerializer();
  const std::vector<VxUInt8> bytes(ser.Bytes(), ser.Bytes() + ser.Count());
  ItemReader r(bytes, 0);
  std::vector<AudioObjectRecord> recs;
  while (!r.AtEnd() && !r.bad) recs.push_back(ReadAudioObjectRecord(r, 0));
  ASSERT_FALSE(r.bad);
  ASSERT_EQ(3u, recs.size());
  EXPECT_EQ(3u, pBus->GetNumAudioObjectSerialized());
  const struct {
    VxUInt8 stage;
    VxUInt32 effectID;
    VxUInt32 channels;
    double peak;
  } expected[] = {{0, 0xFFFFFFFFu, 2, 0.8}, {1, MergedID(kGainID), 2, 0.4}, {2, MergedID(kUpmixID), 6, 0.4}};
  constexpr double kCorrection = 1.0009619;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].stage, recs[i].stage);
    EXPECT_EQ(expected[i].effectID, recs[i].effectID);
    EXPECT_EQ(expected[i].channels, ConfigChannels(recs[i].config));
    ASSERT_EQ(expected[i].channels, recs[i].peak.size());
    EXPECT_NEAR(expected[i].peak * kCorrection, recs[i].peak[0], 1e-4);
  }
  EXPECT_EQ(recs[0].key, recs[1].key) << "the in-place stage reports the mix object itself";
  VxMonitor::Get()->Unregister(&sink);
}

// The pipeline item lists a bus's effects: plug-in, the effect object it runs, its instances.
TEST_F(VxBusFXChain, ThePipelineListsABussesEffects) {
  RecordingSink sink;
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataPipeline));
  Effect(10, kGainID, 0.5f);
  Effect(20, kUpmixID, 0.0f);
  CVxBus* pBus = BusWith(100, {10, 20});
  // A voice that plays: the chain's instances are made for the bus's mix object.
  CVxLEngine::SetVoiceFactory(&SignalVoice::Create);
  SignalVoice::s_script = SignalVoice::Script();
  SignalVoice::s_script.signal = [](VxUInt32, VxUInt64) { return 0.5f; };
  TestPBI pbi(m_engine.Obj(1), pBus, 7);
  ASSERT_EQ(VX_Success, pbi._Play());
  CVxLEngineCmds::IncrementSyncCount();
  m_engine.Pass();
  m_engine.Pass();
  VX::JobMgr::AcquireGlobalLock();
  CVxLEngine::GetPipelineData();
  VX::JobMgr::ReleaseGlobalLock();
  VxMonitor::Get()->DispatchAll();
  const auto items = sink.Items(VxMonitorData::MonitorDataPipeline);
  VxMonitor::Get()->Unregister(&sink);
  ASSERT_EQ(1u, items.size());
  const PipelineItem item = ParsePipelineItem(items[0]);
  ASSERT_TRUE(item.ok);
  ASSERT_EQ(1u, item.busses.size());
  const PipelineBus& b = item.busses[0];
  EXPECT_EQ(100u, b.busID);
  ASSERT_EQ(2u, b.fx.size());
  EXPECT_EQ(MergedID(kGainID), b.fx[0].pluginID);
  EXPECT_EQ(10u, b.fx[0].objectID);
  EXPECT_EQ(1u, b.fx[0].instances);
  EXPECT_EQ(MergedID(kUpmixID), b.fx[1].pluginID);
  EXPECT_EQ(20u, b.fx[1].objectID);
  EXPECT_EQ(1u, b.fx[1].instances);
}
