// Insert effects on a voice: the chain built from the sound's effect slots (in slot order, with
// the effects that cannot run left out and their codes), the effect running on the voice's buffer
// frame after frame, its tail after the source ends, bypass (per slot and for all), a slot rebuilt
// while the voice plays, and a game parameter of the voice's game object driving the effect.
// What reaches the bus is compared with the media's samples through the effect's own formula and
// the pan law, computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "bus/VxFXDesc.h"
#include "containers/VxSound.h"
#include "bus/VxFxShareSet.h"
#include "bus/VxPluginRTPCSub.h"
#include "gamesync/VxConversionTable.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "monitor/VxDeltaMonitor.h"
#include "support/DeltaLogCapture.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/IndexTestSupport.h"
#include "voice/VoiceTestSupport.h"
#include "voice/VxInsertFXContext.h"
#include "voice/VxVPLFilterNode.h"
#include "voice/VxVPLPitchNode.h"
#include "vxbank/VxbFxWriter.h"
#include "gameobjects/VxAttenuation.h"
#include "vxbank/VxbAttenuationWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr double kG2 = 0.70710677;  // a mono signal on both speakers of a stereo pair
constexpr VxUInt32 kCompany = 64;

// Parameters of the test effect: gain (ID 0) and the number of tail frames (ID 1), as floats.
class HalfSumParams : public VX::IVxPluginParam {
 public:
  VXRESULT SetParam(VxInt16 in_id, const void* in_pValue, VxUInt32 in_uSize) override {
    if (in_uSize != 4) return VX_InvalidParameter;
    std::memcpy(in_id == 0 ? &gain : &tail, in_pValue, 4);
    return VX_Success;
  }
  VX::IVxPluginParam* Clone(VX::IVxPluginMemAlloc* in_pAllocator) override {
    void* p = in_pAllocator->Malloc(sizeof(HalfSumParams), __FILE__, __LINE__);
    if (!p) return nullptr;
    HalfSumParams* c = new (p) HalfSumParams();
    c->gain = gain;
    c->tail = tail;
    return c;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, const void* in_pBlock, VxUInt32 in_uSize) override {
    if (in_uSize >= 4) std::memcpy(&gain, in_pBlock, 4);
    if (in_uSize >= 8) std::memcpy(&tail, static_cast<const VxUInt8*>(in_pBlock) + 4, 4);
    return VX_Success;
  }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~HalfSumParams();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT SetParamsBlock(const void*, VxUInt32) override { return VX_Success; }
  static VX::IVxPluginParam* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(HalfSumParams), __FILE__, __LINE__);
    return p ? new (p) HalfSumParams() : nullptr;
  }
  float gain = 1.0f;
  float tail = 0.0f;
};

// y[n] = gain × (x[n] + x[n−1]) / 2 on every channel, x[−1] = 0 after a reset; once its input has
// ended it rings for "tail" whole frames of the constant gain / 4.
class HalfSumEffect : public VX::IVxInPlaceEffect {
 public:
  struct Counts {
    int live = 0, inits = 0, resets = 0, executes = 0, skips = 0;
  };
  static Counts& C() {
    static Counts s;
    return s;
  }
  // What the next instances report.
  static VxPluginInfo& Info() {
    static VxPluginInfo s;
    return s;
  }
  static void ResetAll() {
    C() = Counts();
    Info() = VxPluginInfo();
    Info().eType = VxPluginTypeEffect;
    Info().uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    Info().bIsInPlace = true;
  }

  HalfSumEffect() { ++C().live; }
  ~HalfSumEffect() override { --C().live; }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext* in_pCtx, VX::IVxPluginParam* in_pParams,
                VxAudioFormat& io_format) override {
    ++C().inits;
    m_pParams = static_cast<HalfSumParams*>(in_pParams);
    m_pCtx = in_pCtx;
    m_uChannels = io_format.channelConfig.uNumChannels;
    return VX_Success;
  }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~HalfSumEffect();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override {
    ++C().resets;
    for (float& p : m_prev) p = 0.0f;
    m_iTailLeft = -1;
    return VX_Success;
  }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info = Info();
    return VX_Success;
  }
  void Execute(VxAudioBuffer* io_pBuffer) override {
    ++C().executes;
    const float g = m_pParams->gain;
    for (VxUInt32 c = 0; c < io_pBuffer->NumChannels() && c < 8; ++c) {
      VxReal32* x = io_pBuffer->GetChannel(c);
      for (VxUInt32 i = 0; i < io_pBuffer->uValidFrames; ++i) {
        const float in = x[i];
        x[i] = g * 0.5f * (in + m_prev[c]);
        m_prev[c] = in;
      }
    }
    if (io_pBuffer->eState != VX_NoMoreData) return;
    if (m_iTailLeft < 0) {
      m_iTailLeft = (int)m_pParams->tail;  // the input's last frame
    } else if (m_iTailLeft > 0) {
      for (VxUInt32 c = 0; c < io_pBuffer->NumChannels(); ++c)
        for (VxUInt32 i = 0; i < io_pBuffer->MaxFrames(); ++i) io_pBuffer->GetChannel(c)[i] = g * 0.25f;
      io_pBuffer->uValidFrames = io_pBuffer->MaxFrames();
      --m_iTailLeft;
    }
    io_pBuffer->eState = m_iTailLeft > 0 ? VX_DataReady : VX_NoMoreData;
  }
  VXRESULT TimeSkip(VxUInt32) override {
    ++C().skips;
    return VX_DataReady;
  }
  static VX::IVxPlugin* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(HalfSumEffect), __FILE__, __LINE__);
    return p ? new (p) HalfSumEffect() : nullptr;
  }
  VX::IVxEffectPluginContext* m_pCtx = nullptr;

 private:
  HalfSumParams* m_pParams = nullptr;
  float m_prev[8] = {};
  int m_iTailLeft = -1;
  VxUInt32 m_uChannels = 0;
};

// Out of place: keeps every other input frame (x[0], x[2], ...), in runs of at most 300 input
// frames a call, so that one output buffer takes several calls and several upstream buffers.
class DecimateEffect : public VX::IVxOutOfPlaceEffect {
 public:
  static int& Live() {
    static int s = 0;
    return s;
  }
  static int& Calls() {
    static int s = 0;
    return s;
  }
  DecimateEffect() { ++Live(); }
  ~DecimateEffect() override { --Live(); }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxEffectPluginContext*, VX::IVxPluginParam*, VxAudioFormat&) override {
    return VX_Success;
  }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    this->~DecimateEffect();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override {
    m_uPhase = 0;
    return VX_Success;
  }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = VxPluginTypeEffect;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    out_info.bIsInPlace = false;
    out_info.bChangesRate = true;
    return VX_Success;
  }
  void Execute(VxAudioBuffer* in_pIn, VxUInt32 in_uOffset, VxAudioBuffer* out_pOut) override {
    ++Calls();
    VxUInt32 uAvail = in_pIn->uValidFrames, k = 0, uTaken = 0;
    const VxReal32* src = in_pIn->HasData() ? in_pIn->GetChannel(0) + in_uOffset : nullptr;
    VxReal32* dst = out_pOut->GetChannel(0);
    while (uAvail > 0 && uTaken < 300 && out_pOut->uValidFrames < out_pOut->MaxFrames()) {
      if (m_uPhase == 0) dst[out_pOut->uValidFrames++] = src[k];
      m_uPhase ^= 1;
      ++k;
      --uAvail;
      ++uTaken;
    }
    in_pIn->uValidFrames = (VxUInt16)uAvail;
    if (out_pOut->uValidFrames == out_pOut->MaxFrames())
      out_pOut->eState = VX_DataReady;
    else if (in_pIn->eState == VX_NoMoreData && uAvail == 0)
      out_pOut->eState = VX_NoMoreData;
    else
      out_pOut->eState = VX_DataNeeded;
  }
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override {
    io_uFrames *= 2;
    return VX_DataReady;
  }
  static VX::IVxPlugin* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(DecimateEffect), __FILE__, __LINE__);
    return p ? new (p) DecimateEffect() : nullptr;
  }

 private:
  VxUInt32 m_uPhase = 0;
};

// A node that owns effect slots (not a sound: the instance reads nothing else from it).
class FxOwner : public CVxParameterNodeBase {
 public:
  explicit FxOwner(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  VxUInt32 NodeCategory() const override { return VxNodeCategory_ActorMixer; }
  void ExecuteAction(ActionParams&) override {}
  void DestroyIndexable() override {}  // the test owns the storage
};

// An instance of the owner's sound on a game object, scripted as the voice tests' instances are.
class FxPBI : public CVxPBI {
 public:
  FxPBI(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pObj) : CVxPBI(in_pNode, in_pObj, kVoicePlayingID) {}
  ~FxPBI() override {
    if (CVxVPLSrcCbxNode* v = GetCbx()) v->Term();
  }
  void SetBypassAll(VxUInt16 in_u) {
    VxSoundParams p = GetEffectiveParams();
    p.uBypassState = in_u;
    SetEffectiveParams(p);
  }
  void SetPriority(const PriorityInfo& in_info) { m_PriorityInfoCurrent = PriorityInfoCurrent(in_info); }
};

VxUInt32 FxPluginID(VxUInt32 in_uPlugin) { return CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, kCompany, in_uPlugin); }

class VoiceEffects : public VoiceFixture {
 protected:
  void SetUp() override {
    VoiceFixture::SetUp();
    HalfSumEffect::ResetAll();
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    ASSERT_EQ(VX_Success, m_gs.Init());
    PluginRTPCSub::SetGameSyncMgr(&m_gs);
    ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, 20, HalfSumEffect::Create,
                                                        HalfSumParams::Create));
  }
  void TearDown() override {
    m_voices.clear();
    for (CVxFxShareSet* p : m_fx) {
      m_index.GetFxShareSet().Lock().WriteLock();
      m_index.GetFxShareSet().RemoveUnsafe(p->ID(), p);
      m_index.GetFxShareSet().Lock().WriteUnlock();
      p->Release();
    }
    PluginRTPCSub::SetGameSyncMgr(nullptr);
    m_gs.Term();
    m_index.Term();
    g_pIndex = nullptr;
    VoiceFixture::TearDown();
    EXPECT_EQ(0, HalfSumEffect::C().live);
  }
  // A share set of the test effect (or of another plug-in) read from a writer record.
  void ShareSet(VxUniqueID in_id, float in_fGain, float in_fTail = 0.0f, VxUInt32 in_uPlugin = 20,
                std::vector<RtpcCurveRecipe> in_curves = {}) {
    FxRecordRecipe fields;
    fields.id = in_id;
    fields.pluginID = FxPluginID(in_uPlugin);
    ByteWriter w;
    w.f32(in_fGain).f32(in_fTail);
    fields.block = w.bytes();
    fields.curves = std::move(in_curves);
    CVxFxShareSet* p = CVxFxShareSet::Create(in_id);
    ASSERT_NE(nullptr, p);
    p->SetID(in_id);
    const Bytes rec = FxRecord(fields);
    const VxUInt8* d = rec.data();
    VxUInt32 n = (VxUInt32)rec.size();
    ASSERT_EQ(VX_Success, p->SetInitialValues(d, n));
    ASSERT_TRUE(AddToIndex(m_index.GetFxShareSet(), p));
    m_fx.push_back(p);
  }
  static Bytes Media(const std::vector<std::int16_t>& in_s) {
    VxmPcm m;
    m.channels = 1;
    m.data = PcmSamples(in_s);
    return WritePcmVxm(m);
  }
  // The voice of the instance on a stereo bus entry, chain built, started.
  CVxVPLSrcCbxNode* Play(FxPBI& io_pbi, Bytes& in_media, VxVPL* in_pEntry) {
    InMemory(io_pbi, in_media);
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_Success, v->AddSrc(&io_pbi, true));
    EXPECT_EQ(VX_Success, v->AddPipeline());
    EXPECT_EQ(VX_Success, v->AddOutputBus(in_pEntry, ConnectionType_Direct));
    v->Start();
    return v;
  }
  // The media through the effect: x in [-1, 1), y[n] = g (x[n] + x[n-1]) / 2 from frame in_uFrom
  // on (x[in_uFrom - 1] taken as 0: the effect starts from a reset there).
  static std::vector<double> HalfSum(const std::vector<std::int16_t>& in_s, double in_g, VxUInt32 in_uFrom = 0) {
    std::vector<double> y(in_s.size());
    for (size_t i = in_uFrom; i < in_s.size(); ++i) {
      const double prev = i > in_uFrom ? in_s[i - 1] / 32768.0 : 0.0;
      y[i] = in_g * 0.5 * (in_s[i] / 32768.0 + prev);
    }
    return y;
  }
  void ExpectBus(VxVPL* in_pEntry, VxUInt32 in_uFrom, VxUInt32 in_uTo, const std::vector<double>& in_want,
                 const char* in_what) {
    const std::vector<std::vector<float>>& out = m_mixed[in_pEntry];
    ASSERT_EQ(2u, out.size()) << in_what;
    ASSERT_GE(out[0].size(), in_uTo) << in_what;
    for (VxUInt32 ch = 0; ch < 2; ++ch)
      for (VxUInt32 i = in_uFrom; i < in_uTo; ++i) {
        const double want = i < in_want.size() ? in_want[i] * kG2 : 0.0;
        ASSERT_NEAR(want, out[ch][i], 1e-6) << in_what << ": channel " << ch << " frame " << i;
      }
  }
  int RunToEnd(CVxVPLSrcCbxNode* in_pVoice, int in_iMax = 20) {
    int frames = 0;
    while (in_pVoice->GetState() == CVxVPLSrcCbxNode::State_Playing && frames < in_iMax) {
      Frame({in_pVoice});
      ++frames;
    }
    return frames;
  }
  static std::vector<double> Dry(const std::vector<std::int16_t>& in_s) {
    std::vector<double> y(in_s.size());
    for (size_t i = 0; i < in_s.size(); ++i) y[i] = in_s[i] / 32768.0;
    return y;
  }

  CVxAudioLibIndex m_index;
  CVxGameSyncMgr m_gs;
  std::vector<CVxFxShareSet*> m_fx;
};

}  // namespace

TEST_F(VoiceEffects, AnInPlaceEffectRunsOnTheVoicesSamplesFrameAfterFrame) {
  const std::vector<std::int16_t> s = Sine16(3000, 1000.0, 48000);
  Bytes media = Media(s);
  ShareSet(900, 0.5f);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(0, 900, true, 0));
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  ASSERT_EQ(1u, v->GetNumEffects());
  EXPECT_EQ(1, HalfSumEffect::C().inits);
  EXPECT_EQ(1, HalfSumEffect::C().resets);  // initialised from a reset state
  EXPECT_EQ(3, RunToEnd(v));
  EXPECT_EQ(3, HalfSumEffect::C().executes);
  ExpectBus(pEntry, 0, 3 * 1024, HalfSum(s, 0.5), "through the effect");
  EXPECT_EQ(0u, m_log.Count());
}

TEST_F(VoiceEffects, TheEffectsTailKeepsTheVoiceAliveUntilTheEffectEnds) {
  const std::vector<std::int16_t> s = Sine16(1500, 500.0, 48000);
  Bytes media = Media(s);
  ShareSet(901, 0.8f, 2.0f);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(3, 901, true, 0));
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  EXPECT_EQ(4, RunToEnd(v));  // two frames of media, then two of the effect alone
  ExpectBus(pEntry, 0, 2 * 1024, HalfSum(s, 0.8), "the media");
  const std::vector<std::vector<float>>& out = m_mixed[pEntry];
  for (VxUInt32 ch = 0; ch < 2; ++ch)
    for (VxUInt32 i = 2 * 1024; i < 4 * 1024; ++i) ASSERT_NEAR(0.8 * 0.25 * kG2, out[ch][i], 1e-6) << i;
  CVxVPLFilterNodeBase* pNode = v->GetEffectNode(3);
  ASSERT_NE(nullptr, pNode);
  EXPECT_TRUE(pNode->IsInTail());
  VxUInt32 uFrames = 1024;
  EXPECT_EQ(VX_NoMoreData, pNode->TimeSkip(uFrames));  // the input has ended: the plug-in is not asked
  EXPECT_EQ(0, HalfSumEffect::C().skips);
}

TEST_F(VoiceEffects, ABypassPassesTheBufferUntouchedAndResetsThePluginOnce) {
  const std::vector<std::int16_t> s = Sine16(5000, 700.0, 48000);
  Bytes media = Media(s);
  ShareSet(902, 0.5f);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(1, 902, true, 0));
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  Frame({v});
  const int resetsBefore = HalfSumEffect::C().resets;
  pbi.NotifyBypassFX(1, true);  // the slot: from the next frame on
  Frame({v});
  Frame({v});
  EXPECT_EQ(resetsBefore + 1, HalfSumEffect::C().resets);  // once, however long the bypass
  EXPECT_EQ(1, HalfSumEffect::C().executes);
  pbi.NotifyBypassFX(1, false);
  Frame({v});
  pbi.SetBypassAll(1);  // every effect of the instance
  Frame({v});
  EXPECT_EQ(resetsBefore + 2, HalfSumEffect::C().resets);
  EXPECT_EQ(2, HalfSumEffect::C().executes);

  const std::vector<double> wet = HalfSum(s, 0.5), dry = Dry(s), fresh = HalfSum(s, 0.5, 3 * 1024);
  ExpectBus(pEntry, 0, 1024, wet, "before the bypass");
  ExpectBus(pEntry, 1024, 3 * 1024, dry, "bypassed");
  ExpectBus(pEntry, 3 * 1024, 4 * 1024, fresh, "after the bypass, from a reset state");
  ExpectBus(pEntry, 4 * 1024, 5000, dry, "bypass-all");
}

// A game parameter on one slot's bypass (the indexed property 48, the slot above the low byte)
// reaches that slot's effect node as a delta, and only that one; 49 counts on the instance.
TEST_F(VoiceEffects, ASlotBypassDeltaReachesThatSlotsEffectNodeOnly) {
  const std::vector<std::int16_t> s = Sine16(2048, 500.0, 48000);
  Bytes media = Media(s);
  ShareSet(903, 0.5f);
  ShareSet(904, 0.5f);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(0, 903, true, 0));
  ASSERT_EQ(VX_Success, sound.SetFX(2, 904, true, 0));
  FxPBI pbi(&sound, Obj(1));
  CVxVPLSrcCbxNode* v = Play(pbi, media, Entry(10));
  ASSERT_NE(nullptr, v->GetEffectNode(0));
  ASSERT_NE(nullptr, v->GetEffectNode(2));
  VxParamUpdateSrcInfo src(40, false, VxParamUpdateSrcType_Prop, 0);
  pbi.UpdateTargetParam(src, 48 | (2u << 8), 48 | (2u << 8), 1.0f, 1.0f);
  EXPECT_EQ(0, v->GetEffectNode(0)->GetBypassed());
  EXPECT_EQ(1, v->GetEffectNode(2)->GetBypassed());
  pbi.UpdateTargetParam(src, 48 | (2u << 8), 48 | (2u << 8), 0.0f, -1.0f);
  EXPECT_EQ(0, v->GetEffectNode(2)->GetBypassed());
  pbi.UpdateTargetParam(src, 48, 48, 1.0f, 1.0f);  // slot 0
  EXPECT_EQ(1, v->GetEffectNode(0)->GetBypassed());
  EXPECT_EQ(0, v->GetEffectNode(2)->GetBypassed());
  pbi.UpdateTargetParam(src, 49, 49, 1.0f, 1.0f);
  EXPECT_EQ(1, pbi.GetBypassAllFX());
}

TEST_F(VoiceEffects, TheChainFollowsSlotOrderAndLeavesOutEffectsThatCannotRun) {
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, 21, HalfSumEffect::Create,
                                                      HalfSumParams::Create));
  const std::vector<std::int16_t> s = Sine16(2048, 300.0, 48000);
  Bytes media = Media(s);
  ShareSet(910, 0.5f);
  ShareSet(911, 2.0f);
  ShareSet(912, 1.0f, 0.0f, 99);  // a plug-in nobody registered
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(5, 910, true, 0));
  ASSERT_EQ(VX_Success, sound.SetFX(0, 911, true, 0));
  ASSERT_EQ(VX_Success, sound.SetFX(2, 912, true, 0));
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  EXPECT_EQ(1u, Count(11));  // the unregistered plug-in: allocation failed, slot left out
  ASSERT_EQ(2u, v->GetNumEffects());
  struct Want {
    VxUInt32 uSlot, uObj;
  };
  const Want wants[] = {{0, 911}, {5, 910}};
  for (VxUInt32 i = 0; i < 2; ++i) {
    VxUInt32 slot = 0, fx = 0, obj = 0;
    v->GetEffectInfo(i, slot, fx, obj);
    EXPECT_EQ(wants[i].uSlot, slot);
    EXPECT_EQ(FxPluginID(20), fx);
    EXPECT_EQ(wants[i].uObj, obj);
  }
  // source → pitch → slot 0 → slot 5 → voice filter.
  CVxVPLFilterNodeBase* p0 = v->GetEffectNode(0);
  CVxVPLFilterNodeBase* p5 = v->GetEffectNode(5);
  ASSERT_TRUE(p0 && p5);
  EXPECT_EQ(p5, v->GetChain().m_BQF.GetInput());
  EXPECT_EQ(p0, p5->GetInput());
  EXPECT_EQ(v->GetPitchNode(), p0->GetInput());
  EXPECT_EQ(v, p0->GetContext().GetCbx());
  EXPECT_EQ(static_cast<VX::IVxVoicePluginInfo*>(v), p0->GetContext().GetVoiceInfo());
  EXPECT_EQ(0u, p0->GetContext().GetSlotIndex());
  EXPECT_EQ(5u, p5->GetContext().GetSlotIndex());
  RunToEnd(v);
  // Both effects in order: 2 × half-sum, then 0.5 × half-sum of that.
  const std::vector<double> first = HalfSum(s, 2.0);
  std::vector<double> both(first.size());
  for (size_t i = 0; i < first.size(); ++i) both[i] = 0.5 * 0.5 * (first[i] + (i ? first[i - 1] : 0.0));
  ExpectBus(pEntry, 0, 2048, both, "two effects in slot order");
}

// An effect asks its voice, through its context, for the priority the voice would have at a
// distance: the base priority moved by the attenuation's offset along the dry curve's range
// (0 to 100 here), within 0 to 100 and truncated. It reads its game object there too: the
// voice's, with the positions the game set.
TEST_F(VoiceEffects, AnEffectReadsItsVoicesPriorityAtADistanceAndItsGameObject) {
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, 21, HalfSumEffect::Create,
                                                      HalfSumParams::Create));
  const std::vector<std::int16_t> s = Sine16(1024, 300.0, 48000);
  Bytes media = Media(s);
  ShareSet(930, 1.0f);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(0, 930, true, 0));
  // The sound's attenuation as a bank holds it: a dry curve that ends at 100 m.
  constexpr VxUniqueID kAtt = 300;
  vxbank::AttenuationRecipe a;
  a.id = kAtt;
  a.curves.push_back({0, {{0, 0, 4}, {100, -96, 4}}});
  a.slots[0] = 0;
  const vxbank::Bytes record = vxbank::AttenuationRecord(a);
  CVxAttenuation* pAtt = CVxAttenuation::Create(kAtt);
  ASSERT_NE(nullptr, pAtt);
  ASSERT_EQ(VX_Success, pAtt->SetInitialValues(record.data(), (VxUInt32)record.size()));
  ASSERT_TRUE(AddToIndex(m_index.GetAttenuations(), pAtt));
  struct Case {
    VxReal32 base, offset, distance, expected;
  } cases[] = {
      {50.0f, -20.0f, 0.0f, 50.0f},  {50.0f, -20.0f, 50.0f, 40.0f},  {50.0f, -20.0f, 250.0f, 30.0f},
      {50.0f, -15.0f, 50.0f, 42.0f}, {10.0f, -20.0f, 100.0f, 0.0f},  {95.0f, 20.0f, 100.0f, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    FxPBI pbi(&sound, Obj(1));
    PriorityInfo info;
    info.priority = c.base;
    info.distanceOffset = c.offset;
    pbi.SetPriority(info);
    // The instance's positioning names the share set; it finds it in the index.
    pbi.PosParams().attenuationID = kAtt;
    ASSERT_EQ(pAtt, pbi.PosParams().GetRawAttenuation());
    CVxVPLSrcCbxNode* v = Play(pbi, media, Entry(10));
    CVxVPLFilterNodeBase* pNode = v->GetEffectNode(0);
    ASSERT_NE(nullptr, pNode);
    VX::IVxVoicePluginInfo* pInfo = pNode->GetContext().GetVoiceInfo();
    ASSERT_NE(nullptr, pInfo);
    EXPECT_EQ(c.base, pInfo->GetPriority());
    EXPECT_EQ(c.expected, pInfo->ComputePriorityWithDistance(c.distance));
  }
  m_index.GetAttenuations().Lock().WriteLock();
  m_index.GetAttenuations().RemoveUnsafe(kAtt, pAtt);
  m_index.GetAttenuations().Lock().WriteUnlock();
  pAtt->Release();

  VxWorldTransform where[2];
  where[0].SetPosition(1.0, 2.0, 3.0);
  where[1].SetPosition(-4.0, 5.0, 6.0);
  Obj(7);
  ASSERT_EQ(VX_Success, g_pRegistryMgr->SetPosition(7, where, 2, 1, 1));
  FxPBI pbi(&sound, Obj(7));
  CVxVPLSrcCbxNode* v = Play(pbi, media, Entry(10));
  CVxVPLFilterNodeBase* pNode = v->GetEffectNode(0);
  ASSERT_NE(nullptr, pNode);
  VX::IVxGameObjectPluginInfo* pObj = pNode->GetContext().GetGameObjectInfo();
  ASSERT_NE(nullptr, pObj);
  EXPECT_EQ(7u, pObj->GetGameObjectID());
  ASSERT_EQ(2u, pObj->GetNumGameObjectPositions());
  for (VxUInt32 i = 0; i < 2; ++i) {
    VxWorldTransform t;
    ASSERT_EQ(VX_Success, pObj->GetGameObjectPosition(i, t));
    EXPECT_EQ(where[i].Position().X, t.Position().X) << i;
    EXPECT_EQ(where[i].Position().Z, t.Position().Z) << i;
  }
  VxWorldTransform t;
  EXPECT_EQ(VX_InvalidParameter, pObj->GetGameObjectPosition(2, t));
}

TEST_F(VoiceEffects, EffectsThatCannotRunOnAVoiceAreRefusedWithTheirCodes) {
  const std::vector<std::int16_t> s = Sine16(1024, 300.0, 48000);
  Bytes media = Media(s);
  ShareSet(920, 0.5f);
  struct Case {
    const char* what;
    void (*script)(VxPluginInfo&);
    VxUInt32 uCode;
  };
  const Case cases[] = {
      {"build version too old", [](VxPluginInfo& i) { i.uBuildVersion = 0x7E600; }, 44},
      {"not an effect", [](VxPluginInfo& i) { i.eType = VxPluginTypeSource; }, 10},
      {"in place but changes its rate", [](VxPluginInfo& i) { i.bChangesRate = true; }, 10},
      {"a device effect", [](VxPluginInfo& i) { i.bDeviceOnly = true; }, 10},
  };
  for (const Case& c : cases) {
    HalfSumEffect::ResetAll();
    c.script(HalfSumEffect::Info());
    const size_t uBefore = Count(c.uCode);
    FxOwner sound(40);
    ASSERT_EQ(VX_Success, sound.SetFX(0, 920, true, 0));
    FxPBI pbi(&sound, Obj(1));
    VxVPL* pEntry = Entry(10);
    CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
    EXPECT_EQ(0u, v->GetNumEffects()) << c.what;
    EXPECT_EQ(uBefore + 1, Count(c.uCode)) << c.what;
    EXPECT_EQ(0, HalfSumEffect::C().live) << c.what;  // terminated at once
    m_mixed.clear();
    RunToEnd(v);
    ExpectBus(pEntry, 0, 1024, Dry(s), c.what);  // the voice plays without it
    m_voices.clear();
  }
}

TEST_F(VoiceEffects, ASlotRebuiltWhileTheVoicePlaysTakesItsNewEffectFromTheNextFrame) {
  const std::vector<std::int16_t> s = Sine16(4096, 440.0, 48000);
  Bytes media = Media(s);
  ShareSet(930, 0.5f);
  ShareSet(931, 1.5f);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(0, 930, true, 0));
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  Frame({v});
  ASSERT_EQ(VX_Success, sound.SetFX(0, 931, true, 0));
  pbi.UpdateFX(0);
  ASSERT_EQ(1u, v->GetNumEffects());
  EXPECT_EQ(1, HalfSumEffect::C().live);  // the old node went
  Frame({v});
  // A new effect in a new slot, then none in slot 0: the chain is rebuilt around each.
  ASSERT_EQ(VX_Success, sound.SetFX(0, 0, true, 0));
  pbi.UpdateFX(0);
  EXPECT_EQ(0u, v->GetNumEffects());
  EXPECT_EQ(v->GetPitchNode(), v->GetChain().m_BQF.GetInput());
  Frame({v});
  ASSERT_EQ(VX_Success, sound.SetFX(7, 930, true, 0));
  pbi.UpdateFX(7);
  ASSERT_EQ(1u, v->GetNumEffects());
  EXPECT_EQ(v->GetEffectNode(7), v->GetChain().m_BQF.GetInput());
  Frame({v});
  ExpectBus(pEntry, 0, 1024, HalfSum(s, 0.5), "the first effect");
  ExpectBus(pEntry, 1024, 2048, HalfSum(s, 1.5, 1024), "the new effect, from its reset state");
  ExpectBus(pEntry, 2048, 3072, Dry(s), "no effect");
  ExpectBus(pEntry, 3072, 4096, HalfSum(s, 0.5, 3072), "the effect of the new slot");
  EXPECT_EQ(0u, m_log.Count());
}

// The sound itself tells its voices: a new effect in a slot, a slot emptied, a bypass. An
// update for another game object leaves the voice as it is.
TEST_F(VoiceEffects, EffectChangesOnASoundReachItsPlayingVoice) {
  const std::vector<std::int16_t> s = Sine16(6144, 440.0, 48000);
  Bytes media = Media(s);
  ShareSet(932, 0.5f);
  ShareSet(933, 1.5f);
  CVxSound* pSound = CVxSound::Create(43);
  ASSERT_NE(nullptr, pSound);
  ASSERT_EQ(VX_Success, pSound->SetFX(0, 932, true, 0));
  {
    FxPBI pbi(pSound, Obj(1));
    pSound->AddPBI(&pbi);
    VxVPL* pEntry = Entry(10);
    CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
    Frame({v});
    // Another game object's update: nothing is rebuilt.
    const CVxVPLFilterNodeBase* pOld = v->GetEffectNode(0);
    pSound->UpdateFX(0, Obj(2));
    EXPECT_EQ(pOld, v->GetEffectNode(0));
    ASSERT_EQ(VX_Success, pSound->SetFX(0, 933, true, 0));  // the voice hears it from the sound
    ASSERT_EQ(1u, v->GetNumEffects());
    EXPECT_EQ(1, HalfSumEffect::C().live);
    Frame({v});
    ASSERT_EQ(VX_Success, pSound->MainBypassFX(0, true));
    Frame({v});
    ASSERT_EQ(VX_Success, pSound->MainBypassFX(0, false));
    ASSERT_EQ(VX_Success, pSound->SetFX(0, 0, true, 0));
    EXPECT_EQ(0u, v->GetNumEffects());
    Frame({v});
    ASSERT_EQ(VX_Success, pSound->SetFX(0, 932, true, 0));
    Frame({v});
    ASSERT_EQ(VX_Success, pSound->MainBypassAllFX(true));
    Frame({v});
    ExpectBus(pEntry, 0, 1024, HalfSum(s, 0.5), "the first effect");
    ExpectBus(pEntry, 1024, 2048, HalfSum(s, 1.5, 1024), "the sound's new effect");
    ExpectBus(pEntry, 2048, 3072, Dry(s), "bypassed by the sound");
    ExpectBus(pEntry, 3072, 4096, Dry(s), "the sound's slot emptied");
    ExpectBus(pEntry, 4096, 5120, HalfSum(s, 0.5, 4096), "an effect again");
    ExpectBus(pEntry, 5120, 6144, Dry(s), "every effect bypassed by the sound");
    pSound->RemovePBI(&pbi);
  }
  pSound->Release();
}

TEST_F(VoiceEffects, AGameParameterOfTheVoicesGameObjectDrivesItsEffect) {
  // The gain follows game parameter 77 through the identity (exclusive), per game object.
  RtpcCurveRecipe c;
  c.syncID = 77;
  c.accum = 1;
  c.paramID = 0;
  c.curveID = 1;
  c.points = {{0.f, 0.f, 4}, {10.f, 10.f, 4}};
  ShareSet(940, 1.0f, 0.0f, 20, {c});
  const std::vector<std::int16_t> s = Sine16(3072, 440.0, 48000);
  Bytes media = Media(s);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(0, 940, true, 0));
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  ASSERT_EQ(VX_Success, m_gs.SetGameParameterValue(77, VxRTPCKey(Obj(1)), 0.25f, nullptr, VxValueMeaning_Absolute, false));
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  Frame({v});
  // Another game object's value does not reach this voice; its own does.
  ASSERT_EQ(VX_Success, m_gs.SetGameParameterValue(77, VxRTPCKey(Obj(2)), 4.0f, nullptr, VxValueMeaning_Absolute, false));
  Frame({v});
  ASSERT_EQ(VX_Success, m_gs.SetGameParameterValue(77, VxRTPCKey(Obj(1)), 2.0f, nullptr, VxValueMeaning_Absolute, false));
  RunToEnd(v);
  std::vector<double> want = HalfSum(s, 0.25);
  const std::vector<double> later = HalfSum(s, 2.0);
  for (size_t i = 2048; i < want.size(); ++i) want[i] = later[i];
  ExpectBus(pEntry, 0, 3072, want, "the game object's own value");
  CVxVPLFilterNodeBase* p = v->GetEffectNode(0);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(40u, p->GetPluginParams().GetContextID());
  EXPECT_EQ(pbi.GetPipelineID(), p->GetPluginParams().GetContextPipelineID());
}

TEST_F(VoiceEffects, TheRecapReportsTheGameParameterDrivingAnEffectForTheVoicesGameObject) {
  RtpcCurveRecipe c;
  c.syncID = 77;
  c.accum = 1;
  c.paramID = 0;
  c.curveID = 1;
  c.points = {{0.f, 0.f, 4}, {10.f, 5.f, 4}};  // half the game parameter
  ShareSet(941, 1.0f, 0.0f, 20, {c});
  const std::vector<std::int16_t> s = Sine16(2048, 440.0, 48000);
  Bytes media = Media(s);
  FxOwner sound(41);
  ASSERT_EQ(VX_Success, sound.SetFX(0, 941, true, 0));
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  ASSERT_EQ(VX_Success, m_gs.SetGameParameterValue(77, VxRTPCKey(Obj(1)), 3.f, nullptr, VxValueMeaning_Absolute, false));
  ASSERT_EQ(VX_Success, m_gs.SetGameParameterValue(77, VxRTPCKey(Obj(2)), 9.f, nullptr, VxValueMeaning_Absolute, false));
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  Frame({v});
  v->RecapPluginParamDelta();  // the log is off: nothing
  {
    vxtest::DeltaLogCapture log;
    v->RecapPluginParamDelta();
    const std::vector<vxtest::objitems::Bytes> recs = log.Records();
    ASSERT_EQ(1u, recs.size());
    // One sound brace (its pipeline), one record for the effect.
    const VxUInt8* p = recs[0].data();
    ASSERT_EQ(5u + 18u, recs[0].size());
    VxUInt32 u = 0;
    float f = 0.f;
    EXPECT_EQ(1, p[0]);
    std::memcpy(&u, p + 1, 4);
    EXPECT_EQ(pbi.GetPipelineID(), u);
    EXPECT_EQ(9, p[5]);
    EXPECT_EQ(86, p[6]);
    std::memcpy(&f, p + 7, 4);
    EXPECT_FLOAT_EQ(1.5f, f);  // the curve's output for game object 1's value
    std::memcpy(&u, p + 11, 4);
    EXPECT_EQ(41u, u);
    std::memcpy(&u, p + 15, 4);
    EXPECT_EQ(77u, u);
    std::memcpy(&f, p + 19, 4);
    EXPECT_FLOAT_EQ(3.f, f);
  }
  RunToEnd(v);
}

TEST_F(VoiceEffects, AnOutOfPlaceEffectPullsAsMuchInputAsItsOutputNeeds) {
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, 22, DecimateEffect::Create,
                                                      HalfSumParams::Create));
  DecimateEffect::Live() = 0;
  DecimateEffect::Calls() = 0;
  const std::vector<std::int16_t> s = Sine16(3000, 250.0, 48000);
  Bytes media = Media(s);
  ShareSet(950, 1.0f, 0.0f, 22);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(0, 950, true, 0));
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  ASSERT_EQ(1u, v->GetNumEffects());
  EXPECT_EQ(2, RunToEnd(v));  // 1500 frames out of 3000 in
  EXPECT_GE(DecimateEffect::Calls(), 10);  // runs of 300 input frames at most
  std::vector<double> want(1500);
  for (size_t k = 0; k < want.size(); ++k) want[k] = s[2 * k] / 32768.0;
  ExpectBus(pEntry, 0, 2048, want, "every other sample");
  m_voices.clear();
  EXPECT_EQ(0, DecimateEffect::Live());
}

TEST_F(VoiceEffects, ABypassedOutOfPlaceEffectPassesItsInputThrough) {
  ASSERT_EQ(VX_Success, CVxEffectsMgr::RegisterPlugin(VxPluginTypeEffect, kCompany, 22, DecimateEffect::Create,
                                                      HalfSumParams::Create));
  const std::vector<std::int16_t> s = Sine16(2048, 250.0, 48000);
  Bytes media = Media(s);
  ShareSet(951, 1.0f, 0.0f, 22);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(0, 951, true, 0));
  ASSERT_EQ(VX_Success, sound.EffectSlots().SetBypass(0, true));  // authored bypass: the chain applies it
  FxPBI pbi(&sound, Obj(1));
  VxVPL* pEntry = Entry(10);
  CVxVPLSrcCbxNode* v = Play(pbi, media, pEntry);
  ASSERT_NE(nullptr, v->GetEffectNode(0));
  EXPECT_EQ(1, v->GetEffectNode(0)->GetBypassed());
  EXPECT_EQ(2, RunToEnd(v));
  ExpectBus(pEntry, 0, 2048, Dry(s), "bypassed: the input unchanged");
}

// A plug-in media replaced: only the slots whose effects name that media are rebuilt. Here the
// replacement is in no bank, so the rebuilt slots are left out and the chain closes around them;
// the other slot keeps its node.
TEST_F(VoiceEffects, SlotsWhoseEffectsUseAReplacedMediaAreRebuiltAndNoOthers) {
  const std::vector<std::int16_t> s = Sine16(2048, 440.0, 48000);
  Bytes media = Media(s);
  ShareSet(941, 1.0f);
  ShareSet(942, 1.0f);
  ShareSet(943, 1.0f);
  FxOwner sound(40);
  ASSERT_EQ(VX_Success, sound.SetFX(1, 941, true, 0));
  ASSERT_EQ(VX_Success, sound.SetFX(3, 942, true, 0));
  ASSERT_EQ(VX_Success, sound.SetFX(0, 943, true, 0));
  FxPBI pbi(&sound, Obj(1));
  CVxVPLSrcCbxNode* v = Play(pbi, media, Entry(10));
  Frame({v});
  ASSERT_EQ(3u, v->GetNumEffects());
  const VxUInt32 used = 700, other = 701;
  m_fx[0]->SetMediaID(1, &used);
  m_fx[1]->SetMediaID(1, &used);
  m_fx[2]->SetMediaID(1, &other);
  CVxVPLFilterNodeBase* p0 = v->GetEffectNode(0);
  v->UpdateFXUsingMedia(702);  // nobody's
  EXPECT_EQ(3u, v->GetNumEffects());
  v->UpdateFXUsingMedia(used);
  ASSERT_EQ(1u, v->GetNumEffects());
  EXPECT_EQ(p0, v->GetEffectNode(0));
  EXPECT_EQ(p0, v->GetChain().m_BQF.GetInput());
  EXPECT_EQ(1, HalfSumEffect::C().live);
  Frame({v});
}

// What a voice's insert context answers before it is bound to a voice with a sound: no media it
// did not fetch, no output, and a monitor message that goes nowhere yet succeeds.
TEST_F(VoiceEffects, AnInsertContextWithoutSoundAnswersNothingAndPostsNothing) {
  CVxInsertFXContext ctx;
  VxUInt8* pData = reinterpret_cast<VxUInt8*>(&ctx);
  VxUInt32 uSize = 9;
  ctx.GetPluginMedia(0, pData, uSize);
  EXPECT_EQ(nullptr, pData);
  EXPECT_EQ(0u, uSize);
  VxUInt32 device = 7, plugin = 8;
  EXPECT_EQ(VX_NotCompatible, ctx.GetOutputID(device, plugin));
  EXPECT_EQ(7u, device);
  EXPECT_EQ(8u, plugin);
  const size_t before = m_log.Outputs().size();
  EXPECT_EQ(VX_Success, ctx.PostMonitorMessage("from the plug-in", VX::Monitor::ErrorLevel_Error));
  EXPECT_EQ(before, m_log.Outputs().size());
}
