// Source plug-ins and their media while they play: a plug-in whose tone level is the first float
// of its media is heard at the new level once its media list is edited live to a loaded media; a
// restart for media it does not use leaves it alone; a bank of its media going away stops a
// plug-in that cannot move and moves one that can to another loaded copy; a plug-in without a time
// skip of its own still advances; markers it submits reach the game (at once on a virtual voice),
// and bad submissions are refused. Levels are read from the offline capture and compared with the
// media's values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "bus/VxEffectsMgr.h"
#include "bus/VxFxCustom.h"
#include "bus/VxPluginServices.h"
#include "events/VxURenderer.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/Goertzel.h"
#include "support/HookStreams.h"
#include "bank/VxBankMgr.h"
#include "support/ConnectedTool.h"
#include "support/StreamTestSupport.h"
#include "tests/bus/BusTestPlugins.h"
#include "voice/SourcePluginTestSupport.h"
#include "voice/VxMarkers.h"
#include "voice/VxSrcPhysModel.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbFxWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {
namespace {

constexpr double kHz = 440.0;
constexpr VxUInt32 kRate = 48000;
constexpr VxUInt32 kFixedPlugin = 30, kMovingPlugin = 31;
constexpr VxUInt32 kMediaQuiet = 601, kMediaLoud = 602, kMediaAbsent = 603;
constexpr float kQuiet = 0.25f, kLoud = 0.5f;

// One marker submission a plug-in makes in its third Execute. Offsets past kAtEnd are relative to
// the buffer's length: kAtEnd is the length itself, kAtEnd - 1 the last frame.
struct Submission {
  bool bNullMarkers = false;
  bool bNullOffsets = false;
  VxUInt32 uCount = 1;
  VxUInt32 uOffset = 0;
};
constexpr VxUInt32 kAtEnd = 0x80000000u;

// A sine of kHz whose amplitude is the first float of its media index 0 (silence without media).
class MediaTone : public ToneSourcePlugin {
 public:
  struct Shared {
    int inits = 0, executes = 0, relocations = 0;
    VxUInt64 frames = 0;  // of the last instance
    VX::IVxSourcePluginContext* pContext = nullptr;
    VX::IVxPluginServiceMarkers::IVxMarkerNotificationService* pMarkers = nullptr;
    std::vector<Submission> script;
    std::vector<VXRESULT> results;
    VxUInt16 uMaxFrames = 0;
  };
  static Shared& S() {
    static Shared s;
    return s;
  }

  explicit MediaTone(bool in_bMoves) : m_bMoves(in_bMoves) {}
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxSourcePluginContext* in_pContext, VX::IVxPluginParam*,
                VxAudioFormat& io_format) override {
    ++S().inits;
    S().pContext = in_pContext;
    m_uRate = io_format.uSampleRate;
    ReadLevel(in_pContext);
    m_pMarkers = VX::GetPluginServiceMarkers()->CreateMarkerNotificationService(in_pContext);
    S().pMarkers = m_pMarkers;
    return VX_Success;
  }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    if (S().pMarkers == m_pMarkers) S().pMarkers = nullptr;
    VX::GetPluginServiceMarkers()->TerminateMarkerNotificationService(m_pMarkers);
    return Destroy(this, in_pAllocator);
  }
  bool SupportMediaRelocation() const override { return m_bMoves; }
  VXRESULT RelocateMedia(VxUInt8* in_pNew, VxUInt8*) override {
    ++S().relocations;
    std::memcpy(&m_fLevel, in_pNew, 4);
    return VX_Success;
  }
  void Execute(VxAudioBuffer* io_pBuffer) override {
    const VxUInt16 uMax = io_pBuffer->MaxFrames();
    Fill(io_pBuffer, kHz, m_fLevel);
    S().frames = m_uFrame;
    if (++S().executes == 3) Submit(uMax);
  }
  template <bool MOVES>
  static VX::IVxPlugin* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(MediaTone), __FILE__, __LINE__);
    return p ? new (p) MediaTone(MOVES) : nullptr;
  }

 private:
  void ReadLevel(VX::IVxSourcePluginContext* in_pContext) {
    VxUInt8* pData = nullptr;
    VxUInt32 uSize = 0;
    in_pContext->GetPluginMedia(0, pData, uSize);
    m_fLevel = 0.0f;
    if (pData && uSize >= 4) std::memcpy(&m_fLevel, pData, 4);
  }
  void Submit(VxUInt16 in_uMaxFrames) {
    S().uMaxFrames = in_uMaxFrames;
    static const VxAudioMarker s_markers[2] = {{77, 0, nullptr, 0}, {78, 0, nullptr, 0}};
    for (const Submission& s : S().script) {
      VxUInt32 offsets[2];
      for (VxUInt32& o : offsets) o = s.uOffset >= kAtEnd / 2 ? in_uMaxFrames + (s.uOffset - kAtEnd) : s.uOffset;
      S().results.push_back(m_pMarkers ? m_pMarkers->SubmitMarkerNotifications(s.bNullMarkers ? nullptr : s_markers,
                                                                               s.bNullOffsets ? nullptr : offsets, s.uCount)
                                       : VX_Fail);
    }
  }

  bool m_bMoves;
  float m_fLevel = 0.0f;
  VX::IVxPluginServiceMarkers::IVxMarkerNotificationService* m_pMarkers = nullptr;
};

VxUInt32 PluginID(VxUInt32 in_plugin) {
  return CVxEffectsMgr::GetMergedID(VxPluginTypeSource, bustest::kTestCompany, in_plugin);
}

vxbank::Bytes Level(float in_f) {
  vxbank::Bytes b(4);
  std::memcpy(b.data(), &in_f, 4);
  return b;
}

// The sounds, their plug-in settings and events, without media: event 11 plays the plug-in that
// cannot move its media, 12 the one that can. Both name media 601 and loop for ever.
vxbank::Bytes SoundBank() {
  vxbank::BankWriter w(91);
  vxbank::NodeBaseRecipe looping;
  looping.props.push_back(vxbank::PropRecipe{VxPropID_Loop, 0, true, 0});
  const struct {
    std::uint32_t sound, settings, plugin;
  } plugins[] = {{111, 911, kFixedPlugin}, {112, 912, kMovingPlugin}};
  for (const auto& p : plugins) {
    vxbank::SourceRecord src;
    src.pluginID = PluginID(p.plugin);
    src.sourceID = p.settings;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(p.sound, src, vxbank::NodeBase(looping)));
    vxbank::FxRecordRecipe fx;
    fx.id = p.settings;
    fx.pluginID = PluginID(p.plugin);
    fx.media = {kMediaQuiet};
    w.Record(vxbank::Hirc_FxCustom, vxbank::FxRecord(fx));
  }
  for (std::uint32_t i = 0; i < 2; ++i) {
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(30 + i, 0x0403, 111 + i));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(11 + i, {30 + i}));
  }
  return w.Build();
}

// A bank of media only: the quiet level as 601, and the loud one as 602 unless left out.
vxbank::Bytes MediaBank(VxUInt32 in_bankID, bool in_bLoud) {
  vxbank::BankWriter w(in_bankID);
  w.Media(kMediaQuiet, Level(kQuiet));
  if (in_bLoud) w.Media(kMediaLoud, Level(kLoud));
  return w.Build();
}

std::vector<VxUInt32> g_markersHeard;
void OnCallback(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType == VX_MARKER) g_markersHeard.push_back(static_cast<VxMarkerCallbackInfo*>(in_pInfo)->uIdentifier);
}

class SourcePluginMedia : public OfflineEngineTestOver<HookStreams> {
 protected:
  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    MediaTone::S() = MediaTone::Shared();
    g_markersHeard.clear();
    CVxEffectsMgr::RegisterPlugin(VxPluginTypeSource, bustest::kTestCompany, kFixedPlugin, &MediaTone::Create<false>,
                                  bustest::CreateRecordingParam);
    CVxEffectsMgr::RegisterPlugin(VxPluginTypeSource, bustest::kTestCompany, kMovingPlugin, &MediaTone::Create<true>,
                                  bustest::CreateRecordingParam);
    m_banks[0] = Load(SoundBank());
    m_banks[1] = Load(MediaBank(92, true));
  }
  void TearDown() override {
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    // A capture a test left running would be finished by the engine's end into this fixture's
    // writer, which is gone by then.
    CVxOutputMgr::StopOutputCapture();
    for (VxBankID& id : m_banks)
      if (id) VX::SoundEngine::UnloadBank(id, nullptr);
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  VxBankID Load(const vxbank::Bytes& in_bank) {
    m_bytes.push_back(in_bank);
    VxBankID id = 0;
    EXPECT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bytes.back().data(), (VxUInt32)in_bank.size(), id));
    return id;
  }
  void Start(VxUniqueID in_event, VxUInt32 in_uFlags = 0) {
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("tone.wav"));
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(in_event, 42, in_uFlags, in_uFlags ? &OnCallback : nullptr, nullptr));
  }
  void Render(VxUInt32 in_uBuffers) {
    for (VxUInt32 i = 0; i < in_uBuffers; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  // The left channel captured so far, in [-1, 1), once the capture is stopped.
  std::vector<double> Finish() {
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(m_capture.m_files.files["tone.wav"])) out.push_back(v / 32768.0);
    m_capture.m_files.files.clear();
    return out;
  }
  // The 440 Hz amplitude over buffers [a, b).
  double Amplitude(const std::vector<double>& in_s, VxUInt32 a, VxUInt32 b) const {
    EXPECT_GE(in_s.size(), (size_t)b * m_uFrame);
    if (in_s.size() < (size_t)b * m_uFrame) return 0.0;
    return 2.0 * std::sqrt(GoertzelPower(in_s, a * m_uFrame, b * m_uFrame, kHz, kRate));
  }
  CVxSrcPhysModel* Host() const {
    return MediaTone::S().pContext
               ? static_cast<CVxSrcPhysModel*>(static_cast<VX::IVxSourcePluginContextEx*>(MediaTone::S().pContext))
               : nullptr;
  }
  CVxFxCustom* Settings(VxUInt32 in_id) const {
    return static_cast<CVxFxCustom*>(g_pIndex->GetFxCustom().AddRefIndexable(in_id));
  }

  MemoryCaptureWriterFactory m_capture;
  std::vector<vxbank::Bytes> m_bytes;
  VxBankID m_banks[3] = {0, 0, 0};
};

TEST_F(SourcePluginMedia, EditingTheMediaListToLoadedMediaRestartsThePluginAtTheNewLevel) {
  Start(11);
  Render(12);
  EXPECT_EQ(1, MediaTone::S().inits);
  CVxFxCustom* pSettings = Settings(911);
  ASSERT_NE(nullptr, pSettings);
  // Media that no bank holds: nothing to swap to, the plug-in keeps its own.
  const VxUInt32 absent = kMediaAbsent, loud = kMediaLoud;
  EXPECT_EQ(VX_Success, pSettings->SetMediaID(1, &absent));
  Render(4);
  EXPECT_EQ(1, MediaTone::S().inits);
  EXPECT_EQ(VX_Success, pSettings->SetMediaID(1, &loud));
  EXPECT_EQ(2, MediaTone::S().inits);
  Render(12);
  pSettings->Release();
  const std::vector<double> s = Finish();
  const double before = Amplitude(s, 4, 12), after = Amplitude(s, 20, 28);
  ASSERT_GT(before, 0.05);
  EXPECT_NEAR(20 * std::log10(kLoud / kQuiet), 20 * std::log10(after / before), 0.05);
}

// The authoring tool replaces the plug-in's media while it plays: once the new file is in, the
// plug-in restarts on it and is heard at the new level.
TEST_F(SourcePluginMedia, MediaTheToolReplacesRestartsThePluginOnTheNewBytes) {
  ConnectedTool tool;
  g_pBankManager->EnableLiveAssetSwap(true);
  Start(11);
  Render(12);
  EXPECT_EQ(1, MediaTone::S().inits);
  const vxbank::Bytes loud = Level(kLoud);
  m_stream.Hook().Set(std::to_string(kMediaQuiet), loud.data(), loud.size());
  EXPECT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMediaQuiet, 0x5A, CVxBankMgr::UpdateMode_Start, false));
  Render(1);
  EXPECT_EQ(0u, g_pBankManager->NumSwappingMedia());
  EXPECT_EQ(2, MediaTone::S().inits);
  Render(12);
  const std::vector<double> s = Finish();
  const double before = Amplitude(s, 4, 12), after = Amplitude(s, 16, 24);
  ASSERT_GT(before, 0.05);
  EXPECT_NEAR(20 * std::log10(kLoud / kQuiet), 20 * std::log10(after / before), 0.05);
  g_pBankManager->EnableLiveAssetSwap(false);
}

// Media no bank holds, fetched from the authoring tool when the plug-in's voice starts: the voice
// waits for it (pre-buffering) instead of failing, and the plug-in starts once on the new bytes.
TEST_F(SourcePluginMedia, AVoiceWhosePluginMediaIsStillLoadingWaitsAndThenPlaysIt) {
  ConnectedTool tool;
  // The bank's quiet copy, heard first as the reference level.
  Start(11);
  Render(12);
  const double quiet = Amplitude(Finish(), 4, 12);
  ASSERT_GT(quiet, 0.05);
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(m_banks[1], nullptr));
  m_banks[1] = 0;
  Render(2);
  // Now only the tool has the media, louder; at first it has no room to send it.
  g_pBankManager->EnableLiveAssetSwap(true);
  g_pBankManager->SetAuthoringMediaLimit(0);
  const vxbank::Bytes loud = Level(kLoud);
  m_stream.Hook().Set(std::to_string(kMediaQuiet), loud.data(), loud.size());
  MediaTone::S() = MediaTone::Shared();
  Start(11);
  Render(4);
  EXPECT_EQ(0, MediaTone::S().inits) << "waiting for its media";
  size_t uPlaying = 0;
  CVxURenderer::ForEachPBI([](CVxPBI*, void* in_p) { ++*static_cast<size_t*>(in_p); }, &uPlaying);
  EXPECT_EQ(1u, uPlaying) << "the voice waits, it did not fail";
  g_pBankManager->SetAuthoringMediaLimit(0xFFFFFFFFu);
  EXPECT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMediaQuiet, 0x5A, CVxBankMgr::UpdateMode_Start, false));
  Render(10);
  EXPECT_EQ(1, MediaTone::S().inits) << "started once, when its media was in";
  EXPECT_EQ(0u, g_pBankManager->NumSwappingMedia());
  const double after = Amplitude(Finish(), 6, 14);
  EXPECT_NEAR(20 * std::log10(kLoud / kQuiet), 20 * std::log10(after / quiet), 0.05);
  g_pBankManager->EnableLiveAssetSwap(false);
}

TEST_F(SourcePluginMedia, ARestartForMediaThePluginDoesNotUseLeavesItAlone) {
  Start(11);
  Render(2);
  CVxSrcPhysModel* pHost = Host();
  ASSERT_NE(nullptr, pHost);
  EXPECT_EQ(VX_PartialSuccess, pHost->RestartSourcePlugin(kMediaLoud));
  EXPECT_EQ(1, MediaTone::S().inits);
  EXPECT_EQ(VX_Success, pHost->RestartSourcePlugin(kMediaQuiet));
  EXPECT_EQ(2, MediaTone::S().inits);
  // Through the voice: a source plug-in using the media restarts, the chain is built again and plays.
  CVxVPLSrcCbxNode* pVoice = Host()->GetContext()->GetCbx();
  pVoice->UpdateSource(nullptr, kMediaLoud);
  EXPECT_EQ(2, MediaTone::S().inits);
  pVoice->UpdateSource(nullptr, kMediaQuiet);
  EXPECT_EQ(3, MediaTone::S().inits);
  EXPECT_TRUE(pVoice->PipelineAdded());
  Render(8);
  const std::vector<double> s = Finish();
  EXPECT_GT(Amplitude(s, 4, 10), 0.05);
}

TEST_F(SourcePluginMedia, APluginWithoutATimeSkipOfItsOwnStillAdvances) {
  Start(11);
  Render(2);
  CVxSrcPhysModel* pHost = Host();
  ASSERT_NE(nullptr, pHost);
  const VxUInt64 before = MediaTone::S().frames;
  VxUInt32 frames = 300;
  EXPECT_EQ(VX_DataReady, pHost->TimeSkip(frames));
  EXPECT_EQ(300u, frames);
  EXPECT_EQ(before + 300, MediaTone::S().frames);
}

// A second copy of media 601 comes with another bank; then the first copy is said to go away.
TEST_F(SourcePluginMedia, MediaGoingAwayStopsAPluginThatCannotMoveAndMovesOneThatCan) {
  const struct {
    VxUniqueID event;
    bool bHeardAfter;
    int relocations;
  } cases[] = {{11, false, 0}, {12, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    MediaTone::S() = MediaTone::Shared();
    Start(c.event);
    Render(8);
    m_banks[2] = Load(MediaBank(93, false));
    // What unloading the first bank tells the voices about its copy of the media.
    VxUInt8* pData = nullptr;
    VxUInt32 uSize = 0;
    ASSERT_NE(nullptr, Host());
    Host()->GetPluginMedia(0, pData, uSize);
    ASSERT_NE(nullptr, pData);
    CVxURenderer::StopAllUsingThisMedia(pData);
    Render(12);
    EXPECT_EQ(c.relocations, MediaTone::S().relocations);
    const std::vector<double> s = Finish();
    EXPECT_GT(Amplitude(s, 2, 8), 0.05);
    if (c.bHeardAfter)
      EXPECT_NEAR(Amplitude(s, 2, 8), Amplitude(s, 12, 20), 0.01 * Amplitude(s, 2, 8));
    else
      EXPECT_LT(Amplitude(s, 12, 20), 1e-4);
    ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(m_banks[2], nullptr));
    m_banks[2] = 0;
  }
}

TEST_F(SourcePluginMedia, MarkersReachTheGameWithTheBufferTheyWereSubmittedFor) {
  MediaTone::S().script = {{false, false, 2, kAtEnd - 1}};
  Start(11, VX_MARKER);
  Render(2);
  EXPECT_TRUE(g_markersHeard.empty());
  Render(2);
  ASSERT_EQ(1u, MediaTone::S().results.size());
  EXPECT_EQ(VX_Success, MediaTone::S().results[0]);
  EXPECT_EQ((std::vector<VxUInt32>{77, 78}), g_markersHeard);
  Finish();
}

TEST_F(SourcePluginMedia, BadMarkerSubmissionsAreRefusedAndQueueNothing) {
  MediaTone::S().script = {
      {false, false, 1, kAtEnd},      // at the buffer's length
      {false, false, 2, kAtEnd},      // both at the length
      {true, false, 1, 0},            // no markers
      {false, true, 1, 0},            // no offsets
      {false, false, 0, 0},           // none
  };
  Start(11, VX_MARKER);
  Render(6);
  ASSERT_EQ(5u, MediaTone::S().results.size());
  for (VXRESULT e : MediaTone::S().results) EXPECT_EQ(VX_InvalidParameter, e);
  EXPECT_TRUE(g_markersHeard.empty());
  EXPECT_EQ(0u, Host()->GetContext()->GetCbx()->GetPendingMarkersQueue().Length());
  Finish();
}

TEST_F(SourcePluginMedia, MarkersOfAVoiceNotRegisteredForThemAreRefused) {
  MediaTone::S().script = {{false, false, 1, 0}};
  Start(11);
  Render(4);
  ASSERT_EQ(1u, MediaTone::S().results.size());
  EXPECT_EQ(VX_NotInitialized, MediaTone::S().results[0]);
  Finish();
}

TEST_F(SourcePluginMedia, AVirtualVoiceNotifiesEveryMarkerAtOnceWithoutLookingAtOffsets) {
  Start(11, VX_MARKER);
  Render(2);
  CVxPBI* pCtx = Host()->GetContext();
  CVxVPLSrcCbxNode* pVoice = pCtx->GetCbx();
  pVoice->SetAudibleFlag(false);
  ASSERT_TRUE(pVoice->IsVirtualVoice());
  const VxAudioMarker markers[2] = {{5, 0, nullptr, 0}, {6, 0, nullptr, 0}};
  const VxUInt32 offsets[2] = {100000, 3};
  ASSERT_NE(nullptr, MediaTone::S().pMarkers);
  EXPECT_EQ(VX_Success, MediaTone::S().pMarkers->SubmitMarkerNotifications(markers, offsets, 2));
  EXPECT_EQ((std::vector<VxUInt32>{5, 6}), g_markersHeard);
  EXPECT_EQ(0u, pVoice->GetPendingMarkersQueue().Length());
  Finish();
}

}  // namespace
}  // namespace vxtest
