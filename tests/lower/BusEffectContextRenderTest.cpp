// What an effect on a bus of a playing bank learns from its context, heard and read end to end:
// two looping tones play, one into a bus and one into an auxiliary bus, each bus running a probe
// effect, each bus instance that of the game object playing. The probe reads, at every buffer, the custom data the game set for its bus, the device
// its bus reaches, its bus instance's game object, whether it runs in send mode and its media 0 (a gain, the first float), which
// it applies; it posts its bus's custom byte as monitor data, and once a message. The gain's media is loaded only
// once the tones play: the bus's tone then falls by the media's gain in the offline capture.
#include "LoopingToneRenderTest.h"

#include "BusEffectPlugins.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxPostEvent.h"
#include "support/MonitorTestSupport.h"
#include "vxbank/VxbFxWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6600, kBus = 6601, kAux = 6602, kBusFx = 6610, kAuxFx = 6611, kGainMedia = 6620;
constexpr VxUInt32 kProbeID = 9;
constexpr VxGameObjectID kObj = 42;  // registered by the engine fixture
constexpr double kBusHz = 750.0, kAuxHz = 1500.0;  // whole periods in a 1024-sample buffer
constexpr float kMediaGain = 0.5f;

// What a probe last read of its context, by the bus it runs on (the audio node ID).
struct Seen {
  VxUInt32 customSize = 0;
  VxUInt8 customByte = 0;
  VXRESULT outputResult = VX_Fail;
  VxUInt32 deviceID = 0, sinkID = 0;
  bool sendMode = false;
  bool mediaSeen = false;
  VxGameObjectID gameObj = 0;
  VxReal64 posX = 0.0;
};
std::map<VxUInt32, Seen>& SeenByBus() {
  static std::map<VxUInt32, Seen> s;
  return s;
}

class ProbeFx : public VX::IVxInPlaceEffect {
 public:
  VXRESULT GetPluginInfo(VxPluginInfo& out) override { return bustest::InPlaceEffectInfo(out); }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext* in_pContext, VX::IVxPluginParam*,
                VxAudioFormat&) override {
    m_pCtx = in_pContext;
    return VX_Success;
  }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAlloc) override {
    this->~ProbeFx();
    in_pAlloc->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override { return VX_Success; }
  void Execute(VxAudioBuffer* io_p) override {
    Seen& s = SeenByBus()[m_pCtx->GetAudioNodeID()];
    void* pData = nullptr;
    m_pCtx->GetPluginCustomGameData(pData, s.customSize);
    s.customByte = pData && s.customSize ? *static_cast<VxUInt8*>(pData) : 0;
    s.outputResult = m_pCtx->GetOutputID(s.deviceID, s.sinkID);
    s.sendMode = m_pCtx->IsSendModeEffect();
    if (VX::IVxGameObjectPluginInfo* pObj = m_pCtx->GetGameObjectInfo()) {
      s.gameObj = pObj->GetGameObjectID();
      VxWorldTransform t;
      if (pObj->GetGameObjectPosition(0, t) == VX_Success) s.posX = t.Position().X;
    }
    VxUInt8* pMedia = nullptr;
    VxUInt32 uSize = 0;
    m_pCtx->GetPluginMedia(0, pMedia, uSize);
    float fGain = 1.0f;
    if (pMedia && uSize >= sizeof fGain) {
      std::memcpy(&fGain, pMedia, sizeof fGain);
      s.mediaSeen = true;
    }
    bustest::ApplyGain(io_p, fGain);
    if (m_pCtx->CanPostMonitorData()) m_pCtx->PostMonitorData(&s.customByte, 1);
    if (!m_bMessagePosted) m_pCtx->PostMonitorMessage("probe", VX::Monitor::ErrorLevel_Error);
    m_bMessagePosted = true;
  }
  VXRESULT TimeSkip(VxUInt32) override { return VX_DataReady; }

 private:
  VX::IVxEffectPluginContext* m_pCtx = nullptr;
  bool m_bMessagePosted = false;
};

VxUInt32 ProbeMergedID() { return bustest::MergedID(kProbeID); }

vxbank::Bytes InitBank() {
  vxbank::BusRecipe bus;
  bus.id = kBus;
  bus.parent = kMaster;
  bus.fx.slots.push_back({0, kBusFx, 2});
  vxbank::BusRecipe aux;
  aux.id = kAux;
  aux.parent = kMaster;
  aux.fx.slots.push_back({0, kAuxFx, 2});
  return SystemInitBank(kMaster, {bus}, {aux});
}

// The two probes' share sets; the bus's names the gain media, which no bank holds yet.
vxbank::Bytes EffectsBank() {
  vxbank::BankWriter w(vxbank::IdOf("Effects"));
  vxbank::FxRecordRecipe fx;
  fx.id = kBusFx;
  fx.pluginID = ProbeMergedID();
  fx.media = {kGainMedia};
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  fx.id = kAuxFx;
  fx.media.clear();
  w.Record(vxbank::Hirc_FxShareSet, vxbank::FxRecord(fx));
  return w.Build();
}

// A plug-in data item (type 36) as the profiler reads it: its context, then the block.
struct PluginDataItem {
  VxUInt32 nodeID = 0, contextKind = 0, pluginID = 0, fxID = 0;
  VxGameObjectID gameObj = 0;
  bool shareSet = false;
  std::vector<VxUInt8> data;
};
PluginDataItem ReadPluginData(const std::vector<VxUInt8>& in_item) {
  PluginDataItem out;
  if (in_item.size() < 36) return out;
  out.nodeID = ReadU32(in_item, 4);
  out.contextKind = ReadU32(in_item, 8);
  out.gameObj = ReadU64(in_item, 12);
  out.pluginID = ReadU32(in_item, 20);
  out.fxID = ReadU32(in_item, 24);
  out.shareSet = in_item[28] != 0;
  const VxUInt32 uSize = ReadU32(in_item, 32);
  if (in_item.size() >= 36 + (size_t)uSize) out.data.assign(in_item.begin() + 36, in_item.begin() + 36 + uSize);
  return out;
}

class BusEffectContextRender : public LoopingToneRenderTest {
 protected:
  void SetUp() override {
    LoopingToneRenderTest::SetUp();
    SeenByBus().clear();
    CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, bustest::kCompany, kProbeID, &bustest::CreateFx<ProbeFx>,
                                  &bustest::CreateFloatParam);
    Load(InitBank());
    Load(EffectsBank());
    Load(LoopingToneBank("Tones", kBus, {{kBusHz, -6.0f, kBus}, {kAuxHz, -6.0f, kAux}}, 24.0 * 1024 / kRate));
  }
};

}  // namespace

TEST_F(BusEffectContextRender, ABusEffectOfAPlayingBankGetsTheContextOfItsBus) {
  constexpr int kPhase = 6;
  RecordingSink sink;
  ASSERT_NE(nullptr, VxMonitor::Get());
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataPlugin) |
                                        VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  // The game's data for each bus's probe: for the bus instance of the game object that plays, and
  // for the auxiliary bus whatever its game object.
  const VxUInt8 busData[4] = {11, 12, 13, 14}, auxData[2] = {21, 22};
  ASSERT_EQ(VX_Success, VX::SoundEngine::SendPluginCustomGameData(kBus, kObj, VxPluginTypeEffect,
                                                                  bustest::kCompany, kProbeID, busData, sizeof busData));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SendPluginCustomGameData(kAux, VX_INVALID_GAME_OBJECT, VxPluginTypeEffect,
                                                                  bustest::kCompany, kProbeID, auxData, sizeof auxData));
  VxWorldTransform where;
  where.SetPosition(7.5, 0.0, 0.0);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kObj, where));
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("ctx.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(950, kObj));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(951, kObj));
  for (int f = 0; f < kPhase; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_FALSE(SeenByBus()[kBus].mediaSeen) << "no bank holds the media yet";
  Load(FloatMediaBank("GainMedia", kGainMedia, kMediaGain));
  for (int f = 0; f < kPhase; ++f) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  VxMonitor::Get()->DispatchAll();
  VxMonitor::Get()->Unregister(&sink);

  // The device both busses reach, as it names itself.
  ASSERT_NE(nullptr, CVxOutputMgr::GetPrimaryDevice());
  VxUInt32 uDevice = 0, uSink = 0;
  CVxOutputMgr::GetPrimaryDevice()->GetOutputID(uDevice, uSink);
  ASSERT_NE(0xFFFFFFFFu, uDevice);
  struct Row {
    const char* what;
    VxUInt32 bus, fx;
    const VxUInt8* data;
    VxUInt32 size;
    bool sendMode, media;
  } rows[] = {
      {"bus", kBus, kBusFx, busData, sizeof busData, false, true},
      {"auxiliary bus", kAux, kAuxFx, auxData, sizeof auxData, true, false},
  };
  const std::vector<std::vector<VxUInt8>> items = sink.Items(VxMonitorData::MonitorDataPlugin);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(1u, SeenByBus().count(r.bus)) << "the probe ran";
    const Seen& s = SeenByBus()[r.bus];
    EXPECT_EQ(r.size, s.customSize);
    EXPECT_EQ(r.data[0], s.customByte);
    EXPECT_EQ(VX_Success, s.outputResult);
    EXPECT_EQ(uDevice, s.deviceID);
    EXPECT_EQ(uSink, s.sinkID);
    EXPECT_EQ(r.sendMode, s.sendMode);
    EXPECT_EQ(r.media, s.mediaSeen);
    EXPECT_EQ(kObj, s.gameObj);  // the bus instance's, where the game put it
    EXPECT_EQ(7.5, s.posX);
    // Every buffer's block reached the profiler, tagged with its bus and effect.
    int uPosts = 0;
    for (const std::vector<VxUInt8>& item : items) {
      const PluginDataItem d = ReadPluginData(item);
      if (d.nodeID != r.bus) continue;
      ++uPosts;
      EXPECT_EQ((VxUInt32)VxMonitorData::PluginContext_Bus, d.contextKind);
      EXPECT_EQ(kObj, d.gameObj);  // the bus instance's
      EXPECT_EQ(ProbeMergedID(), d.pluginID);
      EXPECT_EQ(r.fx, d.fxID);
      EXPECT_TRUE(d.shareSet);
      EXPECT_EQ(std::vector<VxUInt8>{r.data[0]}, d.data);
    }
    EXPECT_GE(uPosts, 2 * kPhase - 1);
    // Its message, once: a plug-in error of the bus, with no playing ID or game object.
    int uMessages = 0;
    for (const std::vector<VxUInt8>& item : sink.Items(VxMonitorData::MonitorDataMessage)) {
      const ErrorItemFields e = ParseErrorItem(item);
      if (e.code != VX::Monitor::ErrorCode_PluginMsgWithShareSet || e.objectID != r.bus) continue;
      ++uMessages;
      EXPECT_EQ(1u, e.isBus);
      EXPECT_EQ(0u, e.playingID);
      EXPECT_EQ(VX_INVALID_GAME_OBJECT, e.gameObjID);
      EXPECT_EQ((VxUInt32)VX::Monitor::ErrorLevel_Error, e.level);
    }
    EXPECT_EQ(1, uMessages);
  }

  // The bus's tone falls by the media's gain from the buffer the media arrived in; the auxiliary
  // bus's, without media, stays.
  const std::vector<double> out = TakeLeftChannel("ctx.wav");
  ASSERT_GE(out.size(), (size_t)2 * kPhase * m_uFrame);
  const double busBefore = LevelDB(out, kPhase - 1, kBusHz, kRate), busAfter = LevelDB(out, 2 * kPhase - 1, kBusHz, kRate);
  const double auxBefore = LevelDB(out, kPhase - 1, kAuxHz, kRate), auxAfter = LevelDB(out, 2 * kPhase - 1, kAuxHz, kRate);
  ASSERT_GT(busBefore, -40.0);
  ASSERT_GT(auxBefore, -40.0);
  EXPECT_NEAR(20.0 * std::log10(kMediaGain), busAfter - busBefore, 0.1);
  EXPECT_NEAR(0.0, auxAfter - auxBefore, 0.1);
}

}  // namespace vxtest
