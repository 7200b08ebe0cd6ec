// What the modulators tell the parameter-delta log: a context's key when it appears and goes,
// its value every frame as the brace its targets log into, the recap of every context, and the
// factor each modulator gives a voice's peak, for every provider that declared it.
#include <gtest/gtest.h>

#include <vector>

#include "bank/BankTestSupport.h"
#include "gamesync/VxGameSyncMgr.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorCtx.h"
#include "modulators/VxModulatorData.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "monitor/VxDeltaMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/DeltaLogCapture.h"
#include "vxbank/VxbModulatorWriter.h"

using namespace vxtest;
using objitems::At;
using objitems::Bytes;

namespace {

constexpr VxUInt32 kLfo = 711;
const VxGameSyncID kLfoSync(VxGameSyncType_Modulator, kLfo);

vxbank::PropRecipe FloatProp(VxUInt8 in_id, float in_f) { return vxbank::PropRecipe{in_id, in_f, false, 0}; }

// Volume and make-up gain lines of one provider: gain = offset + scale x modulator value.
class LineProvider : public IVxModulatorXfrmProvider {
 public:
  LineProvider(VxUniqueID in_id, float in_fOffset, float in_fScale) : m_id(in_id), m_fOffset(in_fOffset), m_fScale(in_fScale) {}
  void GetModulatorParamXfrms(VxModulatorParamXfrmArray& io_xfrms, VxUniqueID) const override {
    for (VxUInt32 param : {0u, 5u}) {
      VxModulatorParamXfrm x;
      x.xfrm.m_fOffset = m_fOffset;
      x.xfrm.m_fScale = m_fScale;
      x.rtpcParamID = param;
      io_xfrms.AddLast(x);
    }
  }
  VxUniqueID GetModulatorXfrmsProviderID() const override { return m_id; }

 private:
  VxUniqueID m_id;
  float m_fOffset, m_fScale;
};

// This modulator's records only (the log may hold other game syncs' too).
std::vector<Bytes> OfLfo(const std::vector<Bytes>& in_records) {
  std::vector<Bytes> out;
  for (const Bytes& r : in_records)
    if (r.size() >= 10 && At<VxUInt8>(r, 1) == 13) out.push_back(r);
  return out;
}

class ModulatorDeltaLog : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    // A 0 Hz sine of depth 0.8 without attack: its value is 0.4 from the first frame.
    vxbank::ModulatorRecipe lfo;
    lfo.id = kLfo;
    lfo.props = {FloatProp(VxModulatorPropID_LfoFrequency, 0.0f), FloatProp(VxModulatorPropID_LfoDepth, 80.0f),
                 FloatProp(VxModulatorPropID_LfoAttack, 0.0f)};
    vxbank::BankWriter w(71);
    w.Record(vxbank::Hirc_LFOModulator, vxbank::ModulatorRecord(lfo));
    ASSERT_EQ(Load(w.Build()), VX_Success);
    ASSERT_NE(g_pModulatorMgr, nullptr);
  }
  void TearDown() override {
    if (g_pModulatorMgr) g_pModulatorMgr->TermModulatorEngine();
    EXPECT_EQ(Unload(71), VX_Success);
    BankTest::TearDown();
  }
  // A global instance (no game object, no voice).
  void Trigger(CVxModulatorData& io_data, const VxModulatorProviderInfo& in_info) {
    VxModulatorTriggerParams p;
    g_pModulatorMgr->Trigger(in_info, kLfo, p, &io_data);
    ASSERT_NE(io_data.Data(), nullptr);
  }
  static VxUInt64 GlobalHash() { return VxDeltaMonitorEnabled::ComputeRtpcKeyHash(kLfoSync, VxRTPCKey()); }
  static void ExpectValue(const Bytes& in_r, float in_f) {
    ASSERT_EQ(18u, in_r.size());
    EXPECT_EQ(3, At<VxUInt8>(in_r, 0));
    EXPECT_EQ(GlobalHash(), At<VxUInt64>(in_r, 2));
    EXPECT_EQ(kLfo, At<VxUInt32>(in_r, 10));
    EXPECT_NEAR(in_f, At<float>(in_r, 14), 1e-6);
  }
};

}  // namespace

TEST_F(ModulatorDeltaLog, AContextsKeyComesAndGoesAndItsValueIsLoggedEachFrame) {
  DeltaLogCapture log(true);
  CVxModulatorData data;
  Trigger(data, VxModulatorProviderInfo(nullptr, VxModulatorScope_Voice));
  std::vector<Bytes> r = OfLfo(log.Records());
  ASSERT_EQ(1u, r.size());
  ASSERT_EQ(15u, r[0].size());
  EXPECT_EQ(6, At<VxUInt8>(r[0], 0));
  EXPECT_EQ(GlobalHash(), At<VxUInt64>(r[0], 2));
  EXPECT_EQ(kLfo, At<VxUInt32>(r[0], 10));
  EXPECT_EQ(0, At<VxUInt8>(r[0], 14));
  // Two frames, two values (sent every frame, changed or not).
  for (int frame = 0; frame < 2; ++frame) {
    g_pModulatorMgr->ProcessModulators();
    r = OfLfo(log.Records());
    ASSERT_EQ(1u, r.size());
    ExpectValue(r[0], 0.4f);
  }
  // The context goes: its key is removed, by the hash it was added with.
  data.ReleaseData();
  g_pModulatorMgr->TermModulatorEngine();
  r = OfLfo(log.Records());
  ASSERT_EQ(1u, r.size());
  ASSERT_EQ(10u, r[0].size());
  EXPECT_EQ(7, At<VxUInt8>(r[0], 0));
  EXPECT_EQ(GlobalHash(), At<VxUInt64>(r[0], 2));
}

TEST_F(ModulatorDeltaLog, ARecapGivesEveryContextsKeyAndValue) {
  CVxModulatorData data;
  Trigger(data, VxModulatorProviderInfo(nullptr, VxModulatorScope_Voice));
  g_pModulatorMgr->ProcessModulators();
  DeltaLogCapture log(true);
  EXPECT_TRUE(OfLfo(log.Records()).empty());
  // The game-sync manager's recap reaches the modulators.
  ASSERT_NE(g_pGameSyncMgr, nullptr);
  g_pGameSyncMgr->RecapGameSyncValues();
  const std::vector<Bytes> r = OfLfo(log.Records());
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ(6, At<VxUInt8>(r[0], 0));
  EXPECT_EQ(GlobalHash(), At<VxUInt64>(r[0], 2));
  ExpectValue(r[1], 0.4f);
}

TEST_F(ModulatorDeltaLog, APeakLogsEachFactorOncePerProvider) {
  // Two providers declare lines for the same context: 0.25 + 0.5 m and 0.1 + 2 m.
  LineProvider first(4001, 0.25f, 0.5f), second(4002, 0.1f, 2.0f);
  CVxModulatorData data;
  VxModulatorProviderInfo a(nullptr, VxModulatorScope_Voice), b(nullptr, VxModulatorScope_Voice);
  a.pXfrmProvider = &first;
  b.pXfrmProvider = &second;
  Trigger(data, a);
  Trigger(data, b);
  g_pModulatorMgr->ProcessModulators();
  const float m = 0.4f;
  const float f1 = 0.25f + 0.5f * m, f2 = 0.1f + 2.0f * m;
  VxModulatorPropertyMask volume(1ull);  // parameter 0 only
  DeltaLogCapture log(false);
  // Outside a voice's brace: the product, nothing logged.
  EXPECT_NEAR(f1 * f2, data.GetPeakOutput(volume), 1e-6);
  EXPECT_TRUE(log.Records().empty());
  float fPeak = 0.0f;
  {
    VxDeltaMonitorSoundBrace brace(55, 66);
    fPeak = data.GetPeakOutput(volume);
  }
  EXPECT_NEAR(f1 * f2, fPeak, 1e-6);
  const std::vector<Bytes> r = log.Records();
  ASSERT_EQ(1u, r.size());
  // Header (1, pipeline), then type 13, property, factor, provider, modulator, its output: each
  // of the two factors once per provider.
  ASSERT_EQ(5u + 4u * 18u, r[0].size());
  EXPECT_EQ(1, At<VxUInt8>(r[0], 0));
  EXPECT_EQ(66u, At<VxUInt32>(r[0], 1));
  const struct {
    float factor;
    VxUInt32 provider;
  } want[] = {{f1, 4001}, {f1, 4002}, {f2, 4001}, {f2, 4002}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const size_t o = 5 + 18 * i;
    EXPECT_EQ(13, At<VxUInt8>(r[0], o));
    EXPECT_EQ(0, At<VxUInt8>(r[0], o + 1));
    EXPECT_NEAR(want[i].factor, At<float>(r[0], o + 2), 1e-6);
    EXPECT_EQ(want[i].provider, At<VxUInt32>(r[0], o + 6));
    EXPECT_EQ(kLfo, At<VxUInt32>(r[0], o + 10));
    EXPECT_NEAR(m, At<float>(r[0], o + 14), 1e-6);
  }
}
