// The parametric EQ through the plug-in contract: its measured responses (an impulse through the
// effect, read at named frequencies and compared with the textbook formulas in double
// precision), its parameters, the memories it keeps per (object, channel) and drops in bulk, and
// the output level on the samples or on the objects' gain.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "dsp/VxBiquadDesign.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/parameq/VxParametricEQFX.h"
#include "plugins/effects/parameq/VxParametricEQFXParams.h"
#include "support/AssertRecorder.h"
#include "support/Goertzel.h"
#include "vxbank/VxbEffectBlocks.h"

namespace fxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
constexpr VxUInt32 kStereo = VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT;
// A ramp is stepped in single precision: over 1024 frames its rounding reaches about 3e-6 of the
// gain (as for the gain effect).
constexpr double kRampGainTolerance = 4e-6;

// The format of a bus whose configuration is audio objects.
VxChannelConfig ObjectsConfig() {
  // Sets nothing but the type: a default configuration counts as having no channels and is
  // refused, so the type alone decides whether this format is accepted.
  VxChannelConfig c;
  c.eConfigType = VX_ChannelConfigType_Objects;
  return c;
}

// Fields are given by name and laid out by the bank helper, so most tests don't depend on byte
// offsets. The block tests further down do patch and cut the raw bytes.
std::vector<VxUInt8> Block(const std::map<std::string, double>& in_fields) {
  return vxbank::BuiltInEffectBlock("parametricEQ", in_fields);
}

// The caller owns the result and wraps it in a unique_ptr. Several callers pass a temporary block
// whose bytes are gone when the statement ends, so nothing may read them after construction. An
// empty block leaves the effect on its parameter defaults.
ObjectEffectInstance* MakeEQ(const std::vector<VxUInt8>& in_block, VxChannelConfig in_config) {
  return new ObjectEffectInstance(CreateVxParametricEQFX, CreateVxParametricEQFXParams, in_block.data(),
                                  (VxUInt32)in_block.size(), kRate, in_config);
}

// Neither cast here is checked. Both hold only because MakeEQ passes the factories that create
// exactly these two types.
CVxParametricEQFX* EQ(ObjectEffectInstance& in_fx) { return static_cast<CVxParametricEQFX*>(in_fx.fx); }
CVxParameterEQFXParams* Params(ObjectEffectInstance& in_fx) {
  return static_cast<CVxParameterEQFXParams*>(in_fx.params);
}

// The effect's impulse response over in_uBuffers frames of one mono object.
std::vector<double> ImpulseResponse(const std::vector<VxUInt8>& in_block, VxUInt32 in_uBuffers) {
  // One instance runs through all the buffers, so the filter memories carry over and the frames
  // join into one response. The sixteen frames used below give 16384 samples, about 0.34 s at 48
  // kHz.
  std::unique_ptr<ObjectEffectInstance> fx(MakeEQ(in_block, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER)));
  EXPECT_EQ(VX_Success, fx->initResult);
  std::vector<double> h;
  OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
  ObjectSet objs({&buf});
  // The key stays the same from frame to frame. It is what leads Execute back to the memories of
  // the previous frame, and with a changing key every buffer would start from an empty filter.
  objs.objects[0].key = 0x1234;
  for (VxUInt32 n = 0; n < in_uBuffers; ++n) {
    // Execute works in place, so the last output is still in the buffer. It has to be cleared, or
    // it would be filtered again as input.
    std::fill(buf.Samples().begin(), buf.Samples().end(), 0.0f);
    if (n == 0) buf.Samples()[0] = 1.0f;
    buf.buffer.uValidFrames = kFrames;
    fx->fx->Execute(objs.set);
    h.insert(h.end(), buf.Samples().begin(), buf.Samples().end());
  }
  return h;
}

// |H(f)| in dB from the impulse response (a DFT bin at f, by the Goertzel recursion).
double ResponseDb(const std::vector<double>& in_h, double in_fHz) {
  const double n = (double)in_h.size();
  // The factor n² undoes the helper's normalisation by length and leaves the squared magnitude of
  // the plain sum. For an impulse response that is |H|², hence 10 and not 20 in front of the
  // logarithm.
  const double power = vxtest::GoertzelPower(in_h, 0, in_h.size(), in_fHz, kRate) * n * n;
  return 10.0 * std::log10(power);
}

// The cookbook peaking section in double precision with the given A, evaluated on the unit circle.
double PeakingFormulaDb(double in_fA, double in_f0, double in_fQ, double in_f) {
  // The leading coefficients are not divided out because only the ratio counts. At the centre
  // frequency the ratio reduces to A², so A = 10^(12/40) ≈ 1.995 gives 3.98, which is the full 12
  // dB.
  const double w0 = 2 * M_PI * in_f0 / kRate, alpha = std::sin(w0) / (2 * in_fQ), c = std::cos(w0);
  const double b[3] = {1 + alpha * in_fA, -2 * c, 1 - alpha * in_fA};
  const double a[3] = {1 + alpha / in_fA, -2 * c, 1 - alpha / in_fA};
  const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * in_f / kRate), z2 = z1 * z1;
  return 20 * std::log10(std::abs((b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2)));
}

// Switches the other two bands off, so that a measured response is that of band 0 alone.
const std::map<std::string, double> kOnlyBand0 = {{"band1On", 0}, {"band2On", 0}};

// A field present in both maps takes its value from in_more. The base comes in by value, so the
// shared constant is never changed.
std::map<std::string, double> With(std::map<std::string, double> in_base, std::map<std::string, double> in_more) {
  for (auto& kv : in_more) in_base[kv.first] = kv.second;
  return in_base;
}

TEST(VxParametricEQFX, MeasuredResponsesMatchTheDesigns) {
  // The formula gets the same approximated amplitude as the design. The comparison then tests the
  // filter and not the error of the fast power, which would otherwise use up part of the 0.05 dB
  // tolerance.
  const double fastA12 = DSP::BiquadShelfAmplitude(12.0f);  // the fast 10^(12/40) the design uses
  struct Case {
    const char* name;
    std::map<std::string, double> band0;
    double hz;  // 0: DC, the response's sum
    double expectedDb;
  };
  // The kinds are the raw numbers of the block: 0 low-pass, 1 high-pass, 4 low shelf, 6 peak. The
  // cutoff cases expect 20 log10(1/√2) = −3.0103 dB and name no Q.
  const Case cases[] = {
      {"peak +12 dB Q 2 at its centre", {{"band0Kind", 6}, {"band0Gain", 12}, {"band0Frequency", 1000}, {"band0Q", 2}},
       1000, 12.0},
      {"peak below", {{"band0Kind", 6}, {"band0Gain", 12}, {"band0Frequency", 1000}, {"band0Q", 2}}, 100,
       PeakingFormulaDb(fastA12, 1000, 2, 100)},
      {"peak above", {{"band0Kind", 6}, {"band0Gain", 12}, {"band0Frequency", 1000}, {"band0Q", 2}}, 10000,
       PeakingFormulaDb(fastA12, 1000, 2, 10000)},
      {"low shelf +6 dB at DC", {{"band0Kind", 4}, {"band0Gain", 6}, {"band0Frequency", 120}}, 0, 6.0},
      {"low shelf +6 dB far above", {{"band0Kind", 4}, {"band0Gain", 6}, {"band0Frequency", 120}}, 10000, 0.0},
      {"Butterworth low-pass at its cutoff", {{"band0Kind", 0}, {"band0Frequency", 1000}}, 1000, -3.0103},
      {"Butterworth high-pass at its cutoff", {{"band0Kind", 1}, {"band0Frequency", 1000}}, 1000, -3.0103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> h = ImpulseResponse(Block(With(kOnlyBand0, c.band0)), 16);
    double db;
    if (c.hz == 0) {
      // At 0 Hz every term of the transform has the factor 1, so the response is the plain sum of
      // the samples. A shelf of +6 dB should sum to about 1.995.
      double sum = 0;
      for (double x : h) sum += x;
      db = 20 * std::log10(std::fabs(sum));
    } else {
      db = ResponseDb(h, c.hz);
    }
    EXPECT_NEAR(c.expectedDb, db, 0.05);
  }
}

TEST(VxParametricEQFX, DefaultsPassTheSignalZeroPadded) {
  // An empty block, so the parameters checked next are the defaults, and the samples must come
  // through them bit for bit, not just within a tolerance.
  std::unique_ptr<ObjectEffectInstance> fx(MakeEQ({}, VxChannelConfig(2, kStereo)));
  ASSERT_EQ(VX_Success, fx->initResult);
  const VxParametricEQFXParams& p = Params(*fx)->m_params;
  EXPECT_EQ(4u, p.Band[0].eFilterType);
  EXPECT_EQ(120.0f, p.Band[0].fFrequency);
  EXPECT_EQ(6u, p.Band[1].eFilterType);
  EXPECT_EQ(2000.0f, p.Band[1].fFrequency);
  EXPECT_EQ(5u, p.Band[2].eFilterType);
  EXPECT_EQ(5000.0f, p.Band[2].fFrequency);
  OwnedBuffer buf(2, kStereo, kFrames);
  ObjectSet objs({&buf});
  for (int frame = 0; frame < 3; ++frame) {
    for (size_t i = 0; i < buf.Samples().size(); ++i) buf.Samples()[i] = (float)std::sin(0.37 * (double)i + frame);
    const std::vector<float> in = buf.Samples();
    // The last frame declares 100 valid frames while the sine still fills the whole buffer.
    // Execute must clear the samples from 100 on and report a full buffer, so stale input can't
    // pass as signal.
    buf.buffer.uValidFrames = frame == 2 ? 100 : kFrames;
    fx->fx->Execute(objs.set);
    EXPECT_EQ(kFrames, buf.buffer.uValidFrames);
    for (VxUInt32 c = 0; c < 2; ++c)
      for (VxUInt32 i = 0; i < kFrames; ++i) {
        const float expected = (frame == 2 && i >= 100) ? 0.0f : in[c * kFrames + i];
        ASSERT_EQ(expected, buf.Samples()[c * kFrames + i]) << "frame " << frame << " channel " << c << " at " << i;
      }
  }
}

// An object bus has no channels of its own and is welcome; any other format without channels is
// refused.
TEST(VxParametricEQFX, AFormatWithoutChannelsIsRefusedUnlessItCarriesObjects) {
  std::unique_ptr<ObjectEffectInstance> none(MakeEQ({}, VxChannelConfig()));
  EXPECT_EQ(VX_UnsupportedChannelConfig, none->initResult);
  std::unique_ptr<ObjectEffectInstance> obj(MakeEQ({}, ObjectsConfig()));
  EXPECT_EQ(VX_Success, obj->initResult);
  EXPECT_EQ(8u, EQ(*obj)->Table().uNumReservedEntries);  // room for 8 keys
}

TEST(VxParametricEQFX, AFrequencyAboveTheLimitIsDesignedAtIt) {
  std::unique_ptr<ObjectEffectInstance> fx(
      MakeEQ(Block({{"band0Kind", 6}, {"band0Frequency", 30000}, {"band0Gain", 6}}), VxChannelConfig(1, 0x4)));
  OwnedBuffer buf(1, 0x4, kFrames);
  ObjectSet objs({&buf});
  fx->fx->Execute(objs.set);
  // 30000 Hz lies above half the sample rate, where no such section exists. The reference is
  // designed at 21600 Hz, 0.45 times the rate, with the Q of 5 that band 0 has when the block
  // names none.
  const DSP::BiquadDesign d = DSP::ComputeBiquadDesign(DSP::FilterType_Peak, kRate, 21600.0f, 6.0f, 5.0f);
  const VX::VxBiquadCoefficients& c = EQ(*fx)->BandCoefs(0);
  EXPECT_EQ(d.fB0, c.fB0);
  EXPECT_EQ(d.fB1, c.fB1);
  EXPECT_EQ(d.fA1, c.fA1);
  // Rules out a section that merely passes the signal, which would show that the band had been
  // dropped and not moved to the limit.
  EXPECT_NE(1.0f, c.fB0);
}

// A design with no finite section (a Q of 0 or below, a frequency of 0 or below) passes the
// signal: nothing non-finite reaches the memories of the table.
TEST(VxParametricEQFX, ValuesWithoutAFiniteDesignPassTheSignal) {
  struct Case {
    const char* name;
    VxInt16 id;
    float value;
  };
  const Case cases[] = {{"Q 0", 3, 0.0f}, {"negative Q", 3, -2.0f}, {"frequency 0", 2, 0.0f}, {"negative frequency", 2, -50.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With 12 dB on band 0 a working design would visibly change the samples, so equal output
    // proves that the section was passed over. A Q of 0, for example, would divide by zero in
    // sin(w0) / (2Q).
    std::unique_ptr<ObjectEffectInstance> fx(MakeEQ(Block(With(kOnlyBand0, {{"band0Kind", 6}, {"band0Gain", 12}})),
                                                    VxChannelConfig(1, 0x4)));
    ASSERT_EQ(VX_Success, fx->params->SetParam(c.id, &c.value, 4));
    OwnedBuffer buf(1, 0x4, kFrames);
    ObjectSet objs({&buf});
    // The second frame starts from the memories the first one left. A NaN stored there would spoil
    // it even if the first output had looked right.
    for (int frame = 0; frame < 2; ++frame) {
      for (VxUInt32 i = 0; i < kFrames; ++i) buf.Samples()[i] = (float)std::sin(0.1 * i);
      const std::vector<float> in = buf.Samples();
      fx->fx->Execute(objs.set);
      for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ(in[i], buf.Samples()[i]) << i;
    }
  }
}

// Each band has five ids in a row, with kind, gain, frequency and Q at offsets 0 to 3, so id 13 is
// the Q of band 2 (2 × 5 + 3). Id 15 is the output level and 16 the LFE switch. A refused value
// must leave both the stored parameter and the change flags as they were.
TEST(VxParametricEQFXParams, SetParamClampsRefusesAndFlagsItsBand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    VxInt16 id;
    float value;
    VxUInt32 size;
    VXRESULT result;
    int changedBand;  // -1: none
  };
  const Case cases[] = {
      {"gain clamped", 6, 30.0f, 4, VX_Success, 1},        {"gain NaN: the upper bound", 11, nan, 4, VX_Success, 2},
      {"kind truncated", 0, 2.7f, 4, VX_Success, 0},       {"frequency unclamped", 7, 30000.0f, 4, VX_Success, 1},
      {"frequency NaN refused", 7, nan, 4, VX_InvalidParameter, -1}, {"Q infinite refused", 13, INFINITY, 4, VX_InvalidParameter, -1},
      {"a short value refused", 1, 3.0f, 2, VX_InvalidParameter, -1}, {"level clamped", 15, 30.0f, 4, VX_Success, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAllocator alloc;
    auto* p = static_cast<CVxParameterEQFXParams*>(CreateVxParametricEQFXParams(&alloc));
    ASSERT_EQ(VX_Success, p->Init(&alloc, nullptr, 0));
    const VxParametricEQFXParams before = p->m_params;
    // Cleared after Init, so that a flag found set below can only come from the SetParam under
    // test.
    for (bool& b : p->m_bBandChanged) b = false;
    vxtest::AssertRecorder rec;
    EXPECT_EQ(c.result, p->SetParam(c.id, &c.value, c.size));
    // Exactly the band that owns the parameter is flagged. The output level belongs to no band's
    // design, so it is stored without flagging one.
    for (int b = 0; b < 3; ++b) EXPECT_EQ(b == c.changedBand, p->m_bBandChanged[b]) << "band " << b;
    const VxParametricEQFXParams& after = p->m_params;
    switch (c.id) {
      case 6: EXPECT_EQ(24.0f, after.Band[1].fGain); break;
      case 11: EXPECT_EQ(24.0f, after.Band[2].fGain); break;
      case 0: EXPECT_EQ(2u, after.Band[0].eFilterType); break;
      // The frequency is stored as given, 30000 included, because the limit depends on the sample
      // rate and is applied when the band is designed.
      case 7: EXPECT_EQ(c.result == VX_Success ? 30000.0f : before.Band[1].fFrequency, after.Band[1].fFrequency); break;
      case 13: EXPECT_EQ(before.Band[2].fQFactor, after.Band[2].fQFactor); break;
      case 1: EXPECT_EQ(before.Band[0].fGain, after.Band[0].fGain); break;
      case 15: EXPECT_EQ(24.0f, after.fOutputLevel); break;
    }
    p->Term(&alloc);
  }
  TestAllocator alloc;
  auto* p = static_cast<CVxParameterEQFXParams*>(CreateVxParametricEQFXParams(&alloc));
  ASSERT_EQ(VX_Success, p->Init(&alloc, nullptr, 0));
  float v = 1.0f;
  // The LFE switch is set from a single byte, unlike the other values here, which are four-byte
  // floats, the kind among them.
  const VxUInt8 off = 0;
  {
    vxtest::AssertRecorder rec;
    // 17 and −1 are the first ids on either side of the valid range 0 to 16. The null pointer
    // below comes with a valid id and is told apart by its own assertion text.
    EXPECT_EQ(VX_InvalidParameter, p->SetParam(17, &v, 4));
    EXPECT_EQ(VX_InvalidParameter, p->SetParam(-1, &v, 4));
    EXPECT_TRUE(rec.Saw("Invalid parameter."));
    EXPECT_EQ(VX_InvalidParameter, p->SetParam(2, nullptr, 4));
    EXPECT_TRUE(rec.Saw("in_pValue != NULL"));
  }
  EXPECT_EQ(VX_Success, p->SetParam(16, &off, 1));
  EXPECT_FALSE(p->m_params.bProcessLFE);
  p->Term(&alloc);
}

TEST(VxParametricEQFXParams, BlocksGiveTheirValuesAndNeverReadPastTheirSize) {
  const std::vector<VxUInt8> full = Block({{"band0Kind", 1}, {"band0Gain", -30}, {"band1Frequency", 440},
                                           {"band2Q", 0.5}, {"band2On", 0}, {"outputLevel", -3}, {"processLFE", 0}});
  ASSERT_EQ(VX_PARAMEQ_BLOCK_SIZE, full.size());
  std::vector<VxUInt8> longer = full;
  longer.insert(longer.end(), {1, 2, 3, 4});
  // A band takes 17 bytes, so the kind of band 1 would need bytes 17 to 20 and only three of them
  // are there. Reading must stop at that field instead of running past the end.
  const std::vector<VxUInt8> shorter(full.begin(), full.begin() + 20);  // band 0 and 3 bytes of band 1
  std::vector<VxUInt8> nonFinite = full;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(&nonFinite[17 + 8], &nan, 4);  // band 1's frequency
  struct Case {
    const char* name;
    const std::vector<VxUInt8>* block;
    VxUInt32 kind0;
    float gain0, freq1, q2, level;
    bool on2, lfe;
  };
  const Case cases[] = {
      {"exact block, not clamped", &full, 1, -30, 440, 0.5f, -3, false, false},
      {"longer block: its first bytes", &longer, 1, -30, 440, 0.5f, -3, false, false},
      {"shorter block: the rest keeps its values", &shorter, 1, -30, 77, 9.0f, 1, true, true},
      {"a non-finite value takes its default", &nonFinite, 1, -30, 2000, 0.5f, -3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAllocator alloc;
    auto* p = static_cast<CVxParameterEQFXParams*>(CreateVxParametricEQFXParams(&alloc));
    // Marker values set before Init, none of them a default. Where the block is too short they
    // must survive, and where it holds a field they must be replaced. The NaN frequency gives band
    // 1's default of 2000, not the 77 set here.
    p->m_params.Band[1].fFrequency = 77;
    p->m_params.Band[2].fQFactor = 9;
    p->m_params.fOutputLevel = 1;
    for (bool& b : p->m_bBandChanged) b = false;
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_Success, p->Init(&alloc, c.block->data(), (VxUInt32)c.block->size()));
    // Any size other than the exact one raises an assertion, though Init still succeeds. The
    // non-finite value is replaced without one.
    EXPECT_EQ(c.block->size() != VX_PARAMEQ_BLOCK_SIZE, rec.Count() > 0);
    EXPECT_EQ(c.kind0, p->m_params.Band[0].eFilterType);
    EXPECT_EQ(c.gain0, p->m_params.Band[0].fGain);
    EXPECT_EQ(c.freq1, p->m_params.Band[1].fFrequency);
    EXPECT_EQ(c.q2, p->m_params.Band[2].fQFactor);
    EXPECT_EQ(c.on2, p->m_params.Band[2].bOnOff);
    EXPECT_EQ(c.level, p->m_params.fOutputLevel);
    EXPECT_EQ(c.lfe, p->m_params.bProcessLFE);
    // Every band is flagged even if the block brought no data for it, so all the sections are
    // designed anew from the resulting values.
    for (bool b : p->m_bBandChanged) EXPECT_TRUE(b);
    p->Term(&alloc);
  }
}

// MurmurHash3's finaliser, written out here.
VxUInt64 ExpectedKey(VxUInt64 in_k, VxUInt64 in_c) {
  // The low 56 bits come from the object's key and the top 8 from the channel, so object 7,
  // channel 1 is 0x0100000000000007 before mixing. The mixing is reversible, so different pairs
  // never share a key. It is repeated here so that the test does not lean on the effect's own
  // function.
  VxUInt64 x = (in_k & 0x00FFFFFFFFFFFFFFull) | (in_c << 56);
  x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDull;
  x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

bool TableHolds(const CVxParametricEQFX& in_fx, VxUInt64 in_key) {
  // A negative slot means that the key is not in the table.
  return VX::HashTable::GetFirstSlotForKey(&in_fx.Table(), in_key) >= 0;
}

// Keys missing from a frame are dropped together, and only when the frame lists fewer than 7/8 of
// the entries in use. In the first purge the table holds the four stereo keys and two new ones,
// and 2 is below 6 × 7/8 = 5.25. The steps build on each other's table contents, so their order
// matters.
TEST(VxParametricEQFX, MemoriesLiveInTheTablePerObjectAndChannel) {
  std::unique_ptr<ObjectEffectInstance> fx(MakeEQ(Block({{"band0Gain", 6}}), ObjectsConfig()));
  ASSERT_EQ(VX_Success, fx->initResult);
  std::vector<std::unique_ptr<OwnedBuffer>> bufs;
  for (int i = 0; i < 8; ++i) bufs.emplace_back(new OwnedBuffer(1, 0x4, 64));
  auto frame = [&](std::vector<int> in_present) {
    std::vector<OwnedBuffer*> p;
    for (int i : in_present) {
      bufs[i]->buffer.uValidFrames = 64;
      p.push_back(bufs[i].get());
    }
    ObjectSet objs(p);
    // The key follows the buffer's number and not its place in the list, so an object keeps its
    // memories wherever it appears in a frame.
    for (size_t k = 0; k < in_present.size(); ++k) objs.objects[k].key = 100 + in_present[k];
    fx->fx->Execute(objs.set);
  };
  const CVxParametricEQFX& eq = *EQ(*fx);
  // Two stereo objects of the same channel count: four keys.
  {
    OwnedBuffer a(2, kStereo, 64), b(2, kStereo, 64);
    ObjectSet objs({&a, &b});
    objs.objects[0].key = 7;
    objs.objects[1].key = 8;
    fx->fx->Execute(objs.set);
    EXPECT_EQ(4u, eq.Table().uNumUsedEntries);
    for (VxUInt64 k : {7, 8})
      for (VxUInt64 c : {0, 1}) EXPECT_TRUE(TableHolds(eq, ExpectedKey(k, c))) << k << "/" << c;
  }
  frame({0, 1});  // 2 listed of 6 keys, below 7/8: the two stereo objects go
  EXPECT_EQ(2u, eq.Table().uNumUsedEntries);
  frame({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(8u, eq.Table().uNumUsedEntries);
  frame({0, 1, 2, 3, 4, 5, 6});  // 7 of 8 listed: 7 is not below 8 × 7 / 8, nothing goes
  EXPECT_EQ(8u, eq.Table().uNumUsedEntries);
  EXPECT_TRUE(TableHolds(eq, ExpectedKey(107, 0)));
  frame({0, 1, 2, 3, 4, 5});  // 6 of 8: the two unseen keys go
  EXPECT_EQ(6u, eq.Table().uNumUsedEntries);
  EXPECT_FALSE(TableHolds(eq, ExpectedKey(106, 0)));
  EXPECT_FALSE(TableHolds(eq, ExpectedKey(107, 0)));
}

// An object missing for a frame, its entry kept, continues from its old memories: its output is
// that of one uninterrupted filter.
TEST(VxParametricEQFX, AnObjectThatComesBackContinuesFromItsMemories) {
  const std::vector<VxUInt8> block = Block(With(kOnlyBand0, {{"band0Kind", 6}, {"band0Gain", 9}, {"band0Q", 1}, {"band0Frequency", 3000}}));
  std::unique_ptr<ObjectEffectInstance> fx(MakeEQ(block, ObjectsConfig()));
  std::unique_ptr<ObjectEffectInstance> ref(MakeEQ(block, VxChannelConfig(1, 0x4)));
  // Seven companions make eight keys with the object under test. When it is away, 7 of 8 are
  // listed, which is just enough to keep its entry from being dropped.
  OwnedBuffer a(1, 0x4, 256), others[7] = {{1, 0x4, 256}, {1, 0x4, 256}, {1, 0x4, 256}, {1, 0x4, 256},
                                           {1, 0x4, 256}, {1, 0x4, 256}, {1, 0x4, 256}};
  OwnedBuffer r(1, 0x4, 256);
  ObjectSet refObjs({&r});
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<OwnedBuffer*> present;
    if (frame != 1) present.push_back(&a);
    for (OwnedBuffer& o : others) present.push_back(&o);
    for (OwnedBuffer* b : present) b->buffer.uValidFrames = 256;
    ObjectSet objs(present);
    // In the middle frame the others all move up one place in the list. Since their keys come from
    // their index in the array, they still find their own memories.
    for (size_t k = 0; k < present.size(); ++k) objs.objects[k].key = present[k] == &a ? 1 : 10 + (present[k] - others);
    for (int i = 0; i < 256; ++i) a.Samples()[i] = (float)std::sin(0.05 * (i + 256 * frame));
    fx->fx->Execute(objs.set);
    // The reference skips this frame too. Both filters therefore go from sample 255 of the sine
    // straight to sample 512, and equal output means that the memories were neither cleared nor
    // advanced in between.
    if (frame == 1) continue;  // 7 of 8 keys listed: a's entry stays
    for (int i = 0; i < 256; ++i) r.Samples()[i] = (float)std::sin(0.05 * (i + 256 * frame));
    r.buffer.uValidFrames = 256;
    ref->fx->Execute(refObjs.set);
    // One channel and eight channels a call run different kernels, which order the multiply-adds
    // differently: the two agree to single-precision rounding (about 1e-6 measured), not bit for bit.
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(r.Samples()[i], a.Samples()[i], 3e-6) << "frame " << frame << " at " << i;
  }
}

TEST(VxParametricEQFX, TheOutputLevelRampsOnTheSamplesOrJoinsTheObjectsGain) {
  // −6 dB as an amplitude factor: 10^(−6/20), about 0.501.
  const double g = std::pow(10.0, -0.3);
  for (bool bProcessLFE : {false, true}) {
    SCOPED_TRACE(bProcessLFE ? "process LFE: the objects' gain" : "LFE left alone: the samples");
    std::unique_ptr<ObjectEffectInstance> fx(
        MakeEQ(Block({{"processLFE", bProcessLFE ? 1.0 : 0.0}}), VxChannelConfig(6, kSpeaker51)));
    OwnedBuffer buf(6, kSpeaker51, kFrames);
    ObjectSet objs({&buf});
    const float level = -6.0f;
    // Set after Init, so the effect starts from a level of 1 and has to ramp. The first frame runs
    // from 1 to g and the second stays at g.
    ASSERT_EQ(VX_Success, fx->params->SetParam(VX_PARAMEQ_OUTPUTLEVEL_ID, &level, 4));
    for (int frame = 0; frame < 2; ++frame) {
      for (size_t i = 0; i < buf.Samples().size(); ++i) buf.Samples()[i] = 0.5f + 0.25f * (float)std::sin(0.01 * i);
      const std::vector<float> in = buf.Samples();
      // Written anew for each frame because Execute may multiply the level into it, and a second
      // frame would otherwise add to the first.
      objs.objects[0].cumulativeGain = VxRamp(0.8f, 0.9f);
      fx->fx->Execute(objs.set);
      // An object's gain applies to all of its channels, so it can carry the level only when the
      // LFE is included. The previous end gets the old level and the next end the new one: 0.8 and
      // 0.9 × 0.501 = 0.451 in the first frame, then 0.401 and 0.451.
      if (bProcessLFE) {
        EXPECT_FLOAT_EQ(frame == 0 ? 0.8f : 0.8f * (float)g, objs.objects[0].cumulativeGain.fPrev);
        EXPECT_FLOAT_EQ(0.9f * (float)g, objs.objects[0].cumulativeGain.fNext);
      } else {
        EXPECT_EQ(VxRamp(0.8f, 0.9f), objs.objects[0].cumulativeGain);
      }
      for (VxUInt32 c = 0; c < 6; ++c) {
        for (VxUInt32 i = 0; i < kFrames; ++i) {
          const double x = in[c * kFrames + i];
          double expected = x;
          // Channel 5 is the LFE and keeps its samples. On the other five the gain moves linearly,
          // so halfway through the first frame, at i = 512, it is about 0.751.
          if (!bProcessLFE && c < 5) expected = x * (frame == 0 ? 1.0 + i * (g - 1.0) / kFrames : g);
          ASSERT_NEAR(expected, buf.Samples()[c * kFrames + i], kRampGainTolerance)
              << "frame " << frame << " ch " << c << " at " << i;
        }
      }
    }
  }
}

// When the table cannot take the frame's keys, every buffer passes unfiltered and the level is
// still applied.
TEST(VxParametricEQFX, ATableThatCannotGrowLeavesTheBuffersUnfiltered) {
  std::unique_ptr<ObjectEffectInstance> fx(
      MakeEQ(Block({{"band0Gain", 12}, {"processLFE", 0}, {"outputLevel", -6}}), VxChannelConfig(1, 0x4)));
  ASSERT_EQ(VX_Success, fx->initResult);
  // Failures begin only after Init has succeeded. The two stereo objects then need four keys, more
  // than the table of this mono format can take without allocating.
  fx->alloc.FailAfter(0);
  OwnedBuffer a(2, kStereo, 64), b(2, kStereo, 64);
  ObjectSet objs({&a, &b});
  objs.objects[0].key = 1;
  objs.objects[1].key = 2;
  for (size_t i = 0; i < a.Samples().size(); ++i) a.Samples()[i] = b.Samples()[i] = (float)std::sin(0.2 * i);
  const std::vector<float> in = a.Samples();
  fx->fx->Execute(objs.set);
  const float g = VX::FX::DbToLin(-6.0f);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_FLOAT_EQ(in[i] * g, a.Samples()[i]) << i;
    ASSERT_FLOAT_EQ(in[i] * g, b.Samples()[i]) << i;
  }
  // Allocation works again before the instance is torn down.
  fx->alloc.FailAfter(-1);
}

}  // namespace
}  // namespace fxtest
