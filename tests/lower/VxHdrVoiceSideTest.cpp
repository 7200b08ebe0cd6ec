// The voice's side of an HDR bus, one frame at a time: the level each connection reports, the
// one peak entry per HDR bus however many connections reach it, and the correction each
// connection then receives. Window tops are computed here from the bus's threshold-and-ratio
// curve, gains with 10^(dB/20).
#include <gtest/gtest.h>

#include <cmath>

#include "BusTestSupport.h"
#include "bus/VxBus.h"
#include "lower/VxHdrBus.h"

namespace vxtest {
namespace {

constexpr double kThreshold = -12.0, kRatio = 4.0, kDownstream = -3.0;

// A voice's sending side whose envelope and per-frame HDR bookkeeping the test drives.
class HdrSender : public TestSender {
 public:
  HdrSender() : TestSender(VxChannelConfig(1, 0x4), 512) {}
  void SetEnvelope(VxReal32 in_fDB) { m_fEnvelope = in_fDB; }
  void NewFrame() { m_peaksPerHdrBus.RemoveAll(); }
  // One connection's evaluation at in_fDB: its level and silence, then its HDR share.
  void Evaluate(VxMixConnection& io_conn, VxReal32 in_fDB, VxReal32 in_fActiveRange) {
    io_conn.UpdateVolumes(1.0f, 0.8f, in_fDB, false);
    TrackHdrPeak(io_conn, in_fDB, in_fActiveRange, 1.0f);
  }
  VxUInt32 NumPeakEntries() const { return m_peaksPerHdrBus.Length(); }
  VxReal32 PeakOf(VxHdrBus* in_pBus) const {
    const PeakPerHDRBus* p = m_peaksPerHdrBus.Exists(in_pBus);
    return p ? p->fPeakDB : -9999.0f;
  }
};

// The top a voice at in_dB asks of the bus: the threshold over the bus's gain, plus the excess
// over it compressed by the ratio.
double TopFor(double in_dB) {
  const double base = kDownstream + kThreshold;
  return in_dB > base ? base + (1.0 - 1.0 / kRatio) * (in_dB - base) : base;
}

class HdrVoiceSide : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, e.InitResult());
    CVxBus* pHdrBus = e.Bus(30);
    pHdrBus->SetHdrBus(true);
    pHdrBus->Props().SetVxProp(VxPropID_HdrThreshold, VxPropValue((float)kThreshold));
    pHdrBus->Props().SetVxProp(VxPropID_HdrRatio, VxPropValue((float)kRatio));
    pHdrBus->Props().SetVxProp(VxPropID_HdrReleaseTime, VxPropValue(0.0f));
    pHdrBus->SetHdrCompressorDirty();
    hdr = VxNew(VxMemID_Processing, VxHdrBus(pHdrBus));
    ASSERT_NE(nullptr, hdr);
    ASSERT_EQ(VX_Success, hdr->Init(VX::CVxBusCtx(pHdrBus, e.Obj(1)), nullptr));
    hdr->SetDownstreamGainDB((float)kDownstream);
    // A bus below the HDR bus: a connection into it reaches the HDR bus too.
    child.reset(MakeEntry(e.Bus(31, pHdrBus), e.Obj(1), hdr));
    ASSERT_NE(nullptr, child);
    ASSERT_EQ(hdr, child->GetHdrBus());
    sender.reset(new HdrSender());
    ASSERT_EQ(VX_Success, sender->AddOutputBus(hdr, ConnectionType_Direct));
    direct = sender->BeginConnection();
    ASSERT_EQ(VX_Success, sender->AddOutputBus(child.get(), ConnectionType_Direct));
    viaChild = sender->BeginConnection();
    ASSERT_EQ(hdr, direct->GetHdrBus());
    ASSERT_EQ(hdr, viaChild->GetHdrBus());
  }
  void TearDown() override {
    sender.reset();
    child.reset();
    if (hdr) VxDelete(VxMemID_Processing, hdr);
  }

  LowerEngine e;
  VxHdrBus* hdr = nullptr;
  EntryPtr child;
  std::unique_ptr<HdrSender> sender;
  VxMixConnection* direct = nullptr;
  VxMixConnection* viaChild = nullptr;
};

// A voice far below its envelope's peak (-envelope beyond the active range) pushes no level, so
// the window stays at the threshold; its peak entry is still made, holding its own top.
TEST_F(HdrVoiceSide, TheActiveRangeDecidesThePushNotThePeakEntry) {
  struct Case {
    const char* what;
    float envelope, range;
    bool pushed;
  };
  const Case cases[] = {{"-20 dB under a range of 12", -20.0f, 12.0f, false},
                        {"-12 dB: at the range's edge", -12.0f, 12.0f, false},
                        {"-5 dB: inside the range", -5.0f, 12.0f, true}};
  const double level = -1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sender->NewFrame();
    sender->SetEnvelope(c.envelope);
    sender->Evaluate(*direct, (float)level, c.range);
    hdr->ComputeHdrAttenuation();
    const double window = c.pushed ? TopFor(level + c.envelope) : kDownstream + kThreshold;
    EXPECT_NEAR(window, hdr->GetHdrWindowTop(), 1e-4);
    EXPECT_EQ(1u, sender->NumPeakEntries());
    EXPECT_NEAR(TopFor(level), sender->PeakOf(hdr), 1e-4);
  }
}

TEST_F(HdrVoiceSide, TwoConnectionsIntoOneHdrBusMakeOneEntryWithTheLargerTop) {
  for (bool bLouderFirst : {false, true}) {
    SCOPED_TRACE(bLouderFirst ? "louder first" : "louder second");
    sender->NewFrame();
    sender->Evaluate(*direct, bLouderFirst ? 2.0f : -1.0f, 12.0f);
    sender->Evaluate(*viaChild, bLouderFirst ? -1.0f : 2.0f, 12.0f);
    EXPECT_EQ(1u, sender->NumPeakEntries());
    EXPECT_NEAR(TopFor(2.0), sender->PeakOf(hdr), 1e-4);
  }
}

// After the bus's computation each connection into it is scaled by 10^((D - top)/20), with top
// the larger of the bus's window and the voice's own peak; its level moves by D - top and its
// window top reads top - D.
TEST_F(HdrVoiceSide, EachConnectionIsScaledByTheDistanceFromTheTop) {
  struct Case {
    const char* what;
    double otherVoice;  // a louder voice elsewhere raises the window (dB; none when below)
  };
  const Case cases[] = {{"the voice's own peak is the top", -100.0}, {"a louder voice's window is the top", 9.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sender->NewFrame();
    sender->Evaluate(*direct, -1.0f, 12.0f);
    sender->Evaluate(*viaChild, 2.0f, 12.0f);
    hdr->PushEffectiveVoiceVolume((float)c.otherVoice);
    hdr->ComputeHdrAttenuation();
    const double top = std::max(TopFor(std::max(2.0, c.otherVoice)), TopFor(2.0));
    ASSERT_NEAR(top, hdr->GetHdrWindowTop() > sender->PeakOf(hdr) ? hdr->GetHdrWindowTop() : sender->PeakOf(hdr), 1e-4);
    sender->UpdateHDR();
    const double gainDB = kDownstream - top;
    const double gain = std::pow(10.0, gainDB / 20.0);
    for (VxMixConnection* p : {direct, viaChild}) {
      // The engine converts dB with its fast power of ten, documented within 0.25 % of 10^x.
      EXPECT_NEAR(0.8 * gain, p->GetVolume(), 2.5e-3 * 0.8 * gain);
      EXPECT_NEAR(top - kDownstream, p->GetWindowTopDB(), 1e-4);
    }
    EXPECT_NEAR(-1.0 + gainDB, direct->GetCumulativeDownstreamVolumeDB(), 1e-4);
    EXPECT_NEAR(2.0 + gainDB, viaChild->GetCumulativeDownstreamVolumeDB(), 1e-4);
  }
}

}  // namespace
}  // namespace vxtest
