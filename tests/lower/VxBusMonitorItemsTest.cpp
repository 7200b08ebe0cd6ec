// What the profiler receives of the bus side: the pipeline item's records, the meters it
// watches, every send, and the audio objects of every bus frame by frame. Items are read back
// with the test's own parsers; meter values are computed here from the signal the voice plays.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "FrameTestSupport.h"
#include "bus/VxBus.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxHdrBus.h"
#include "monitor/VxPerf.h"
#include "support/BusMonitorItems.h"

namespace vxtest {
namespace {

using VxMonitorData::TypeBit;

constexpr double kPi = 3.14159265358979323846;
// Peak and RMS expectations are multiplied by this once, a loudness expectation twice because it
// is a power. With it a sine of amplitude 0.353553 is expected to read about 0.353893.
constexpr double kMeterCorrection = 1.0009619;
constexpr VxUniqueID kMaster = 10, kChild = 11, kAux = 20, kAux2 = 21;
// Kept as a float because one test compares the reported gain with it exactly, after AsFloat24. A
// double would bring in other low bits.
constexpr float kSide = 0.70710677f;  // the scripted voices' mono-to-stereo row

// A sink for the bus items, registered for the test's scope.
class ItemSink {
 public:
  // The monitor is given the address of the member, so an ItemSink must stay where it was built.
  // The destructor body runs before the members are destroyed, so the sink is unregistered while
  // it still exists.
  explicit ItemSink(VxUInt64 in_uMask) { VxMonitor::Get()->Register(&sink, in_uMask); }
  ~ItemSink() { VxMonitor::Get()->Unregister(&sink); }
  // Dispatches what is queued, then picks out one type. The clear drops the items of every other
  // type too, so two calls in a row for two types would leave the second one empty. Each call
  // therefore returns only what was posted since the last one.
  std::vector<std::vector<VxUInt8>> Take(VxUInt8 in_type) {
    VxMonitor::Get()->DispatchAll();
    auto out = sink.Items(in_type);
    sink.Clear();
    return out;
  }
  RecordingSink sink;
};

// The builders run under the global lock, as in the monitor's tick.
template <class F>
void UnderGlobalLock(F in_f) {
  // A fatal assertion inside in_f returns from in_f alone, so the release below is still reached.
  VX::JobMgr::AcquireGlobalLock();
  in_f();
  VX::JobMgr::ReleaseGlobalLock();
}

// Gives the first instance of the bus in the engine's list, or null while the bus has none. Tests
// call it after Start, once a voice has brought the bus into the graph.
VxVPL* Entry(VxUniqueID in_busID) {
  for (VxUInt32 i = 0; i < CVxLEngine::VPLs().Length(); ++i)
    if (CVxLEngine::VPLs()[i]->BusID() == in_busID) return CVxLEngine::VPLs()[i];
  return nullptr;
}

// The result points into in_item, so the caller must keep the parsed item in a named variable for
// as long as it uses the bus.
const PipelineBus* FindBus(const PipelineItem& in_item, VxUInt32 in_busID) {
  for (const PipelineBus& b : in_item.busses)
    if (b.busID == in_busID) return &b;
  return nullptr;
}

// A voice on the child bus of a master bus, both on game object 1, a 750 Hz sine (16 whole
// periods in 1024 samples) of amplitude 0.5 panned to both sides.
struct TwoBusScene {
  // The frame size sets how many sine periods a buffer holds: one period is 48000 / 750 = 64
  // samples, so 1024 samples hold 16 and 512 hold 8. Either way each buffer has whole periods, and
  // its RMS is the amplitude over the square root of 2.
  explicit TwoBusScene(VxUInt32 in_uFrames = 1024, VxUInt32 in_uQueue = 0) : s(in_uFrames, 0, in_uQueue) {
    // The master is created without a parent, which makes it the top-level bus, and must exist
    // before the child that names it.
    master = s.e.Bus(kMaster);
    child = s.e.Bus(kChild, master);
    // The channel argument is ignored and n counts samples. The script is a static, not a part of
    // this scene, and is set here before any voice plays. The crest falls exactly on a sample (n =
    // 16 gives sin(pi / 2)), so the sample peak is the true amplitude.
    SignalVoice::s_script.signal = [](VxUInt32, VxUInt64 n) { return (float)(0.5 * std::sin(2.0 * kPi * 750.0 * (double)n / 48000.0)); };
  }
  SignalVoiceEngine s;
  CVxBus* master = nullptr;
  CVxBus* child = nullptr;
};

// ---- The pipeline ----

TEST(BusMonitorItems, ThePipelineDescribesBussesVoicesAndTheDevice) {
  TwoBusScene scene;
  ItemSink items(TypeBit(VxMonitorData::MonitorDataPipeline));
  scene.s.Play(5, scene.child);
  scene.s.Start();
  scene.s.e.Pass();
  UnderGlobalLock([] { CVxLEngine::GetPipelineData(); });
  const auto all = items.Take(VxMonitorData::MonitorDataPipeline);
  ASSERT_EQ(1u, all.size());
  const PipelineItem item = ParsePipelineItem(all[0]);
  // Everything below reads parsed fields, which mean something only if the parser consumed the
  // item exactly.
  ASSERT_TRUE(item.ok) << "the counts describe every byte";
  ASSERT_EQ(2u, item.busses.size());
  ASSERT_EQ(1u, item.voices.size());
  ASSERT_EQ(1u, item.devices.size());

  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pDevice);
  const PipelineBus* pChild = FindBus(item, kChild);
  const PipelineBus* pMaster = FindBus(item, kMaster);
  ASSERT_NE(nullptr, pChild);
  ASSERT_NE(nullptr, pMaster);
  // The child names the device although it reaches it only through the master.
  EXPECT_EQ(pDevice->GetOutputID(), pChild->deviceID);
  EXPECT_EQ(0, pMaster->depth);
  EXPECT_EQ(1, pChild->depth);
  EXPECT_EQ(0u, pChild->pad);
  EXPECT_EQ(2u, ConfigChannels(pChild->config));
  EXPECT_EQ(1u, pChild->mixingVoices);
  EXPECT_EQ(0u, pMaster->numConnections) << "a top-level bus feeds its device directly";
  ASSERT_EQ(1u, pChild->connections.size());
  const PipelineConnection& up = pChild->connections[0];
  // The child's one connection goes up to the master with its two channels. No feedback was set on
  // it, so its delay bits are 0.
  EXPECT_EQ(kMaster, up.outputBusID);
  EXPECT_EQ(pDevice->GetOutputID(), up.outputDeviceID);
  EXPECT_EQ(0u, up.feedbackBits);
  EXPECT_EQ(0u, up.type);
  EXPECT_EQ(2u, up.numChannels);

  const PipelineVoice& v = item.voices[0];
  EXPECT_EQ(5u, v.playingID);
  EXPECT_EQ(1u, v.gameObj);
  ASSERT_EQ(1u, v.connections.size());
  const PipelineConnection& c = v.connections[0];
  EXPECT_EQ(kChild, c.outputBusID);
  // The voice's connection names the bus twice: by its ID and by the pipeline ID of the instance,
  // which must match the one in that bus's own record.
  EXPECT_EQ(pChild->pipelineID, c.outputPipelineID);
  ASSERT_EQ(2u, c.channelGains.size());
  // The largest gain into each output channel: the voice's matrix row.
  EXPECT_EQ(AsFloat24(kSide), c.channelGains[0]);
  EXPECT_EQ(AsFloat24(kSide), c.channelGains[1]);

  EXPECT_EQ(pDevice->GetOutputID(), item.devices[0].deviceID);
  EXPECT_EQ(pDevice->Listeners().Length(), item.devices[0].listeners.size());
}

TEST(BusMonitorItems, AFeedbackConnectionReportsHowLateItArrives) {
  struct Case {
    VxUInt32 frames;
    VxUInt8 bits;
  };
  // The significant bits of (frames - 1).
  const Case cases[] = {{1024, 10}, {512, 9}, {1, 0}};
  // Worked through: 1024 - 1 = 1023 needs 10 bits, 512 - 1 = 511 needs 9, and 1 - 1 = 0 needs
  // none.
  TwoBusScene scene;
  ItemSink items(TypeBit(VxMonitorData::MonitorDataPipeline));
  scene.s.Play(5, scene.child);
  scene.s.Start();
  VxVPL* pChild = Entry(kChild);
  ASSERT_NE(nullptr, pChild);
  ASSERT_NE(nullptr, pChild->BeginConnection());
  // The flag is set by hand on the child's ordinary connection to its master. The graph has no
  // loop; the item builder only reads the flag.
  pChild->BeginConnection()->SetFeedback(true);
  const VxUInt32 uSaved = VxAudioLibSettings::g_uNumSamplesPerFrame;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frames);
    // The global frame size is changed for the builder call alone and put back before any
    // assertion, so a failed one cannot leave the wrong size behind for the engine's teardown or
    // later tests.
    VxAudioLibSettings::g_uNumSamplesPerFrame = k.frames;
    UnderGlobalLock([] { CVxLEngine::GetPipelineData(); });
    VxAudioLibSettings::g_uNumSamplesPerFrame = uSaved;
    const auto all = items.Take(VxMonitorData::MonitorDataPipeline);
    ASSERT_EQ(1u, all.size());
    const PipelineItem item = ParsePipelineItem(all[0]);
    ASSERT_TRUE(item.ok);
    const PipelineBus* pBus = FindBus(item, kChild);
    ASSERT_NE(nullptr, pBus);
    ASSERT_EQ(1u, pBus->connections.size());
    EXPECT_EQ(k.bits, pBus->connections[0].feedbackBits);
  }
  // The connection gets its plain state back before the scene is torn down.
  pChild->BeginConnection()->SetFeedback(false);
}

// An item that cannot be written whole (the queue's largest item is 4064 bytes here) is not
// posted at all; a smaller one from the same engine is.
TEST(BusMonitorItems, APipelineThatDoesNotFitIsNotPostedInPart) {
  // The frame size is the default, spelled out only to reach the second argument, the small queue.
  TwoBusScene scene(1024, 8192);
  ItemSink items(TypeBit(VxMonitorData::MonitorDataPipeline));
  // The first half shows that the sink, the mask and the queue deliver an item with ten voices.
  // Without it, the empty result at the end could also come from a broken setup.
  for (VxPlayingID id = 1; id <= 10; ++id) scene.s.Play(id, scene.child);
  scene.s.Start();
  UnderGlobalLock([] { CVxLEngine::GetPipelineData(); });
  auto all = items.Take(VxMonitorData::MonitorDataPipeline);
  ASSERT_EQ(1u, all.size());
  EXPECT_TRUE(ParsePipelineItem(all[0]).ok);
  EXPECT_EQ(10u, ParsePipelineItem(all[0]).voices.size());

  for (VxPlayingID id = 11; id <= 60; ++id) scene.s.Play(id, scene.child);  // about 6 KB of voices
  // The pass brings the fifty new voices into the graph before the pipeline is read, so the item
  // has to describe sixty voices and outgrows the limit.
  scene.s.e.Pass();
  UnderGlobalLock([] { CVxLEngine::GetPipelineData(); });
  EXPECT_TRUE(items.Take(VxMonitorData::MonitorDataPipeline).empty());
}

// More listeners than the count can hold: the count reads 0xFFFF and 0xFFFF IDs follow.
TEST(BusMonitorItems, ADevicesListenersAreCappedAt0xFFFF) {
  // The queue is 4 MB because an item that does not fit is dropped whole: 65535 listener IDs must
  // fit for the cap to be seen. No voice is played, as the device is listed even when nothing
  // feeds it.
  TwoBusScene scene(1024, 4u << 20);
  ItemSink items(TypeBit(VxMonitorData::MonitorDataPipeline));
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pDevice);
  // This is the device's live set, not a copy. The test overwrites it and has to restore it, so
  // its IDs are first copied one by one into saved.
  VxListenerSet& listeners = pDevice->MutableListeners();
  VxListenerSet saved;
  for (VxUInt32 i = 0; i < listeners.Length(); ++i) saved.Set(listeners[i]);
  struct Case {
    VxUInt32 listeners;
    VxUInt16 count;
    size_t ids;
  };
  // The cases step across the cap: one below it, exactly at it, and past it, where 70000 - 65535 =
  // 4465 listeners are left out.
  const Case cases[] = {{3, 3, 3}, {0xFFFE, 0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFF, 0xFFFF}, {70000, 0xFFFF, 0xFFFF}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.listeners);
    listeners.RemoveAll();
    for (VxUInt32 i = 0; i < k.listeners; ++i) ASSERT_NE(nullptr, listeners.Set(1000 + i));
    // No pass runs between filling the set and building the item, so the builder sees exactly the
    // IDs placed above.
    UnderGlobalLock([] { CVxLEngine::GetPipelineData(); });
    const auto all = items.Take(VxMonitorData::MonitorDataPipeline);
    ASSERT_EQ(1u, all.size());
    const PipelineItem item = ParsePipelineItem(all[0]);
    ASSERT_TRUE(item.ok);
    ASSERT_EQ(1u, item.devices.size());
    EXPECT_EQ(k.count, item.devices[0].numListeners);
    ASSERT_EQ(k.ids, item.devices[0].listeners.size());
    // The IDs start at 1000, so the front one shows that the list is cut at its end, not at its
    // start.
    EXPECT_EQ(1000u, item.devices[0].listeners.front());
  }
  // The original listeners go back before the scene ends, and the temporary set is then emptied
  // with Term.
  listeners.RemoveAll();
  for (VxUInt32 i = 0; i < saved.Length(); ++i) listeners.Set(saved[i]);
  saved.Term();
}

// ---- Meter watches ----

// |H(e^jw)|^2 of the two K-weighting stages at f, from their cookbook coefficients.
double KWeightingPowerGain(double in_f, double in_fs) {
  // Evaluates a biquad whose coefficients are already divided by a0, which is why the denominator
  // starts with 1. z1 is the one-sample delay at frequency f, a unit vector turned by -2 pi f /
  // fs.
  auto response = [&](double b0, double b1, double b2, double a1, double a2) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * in_f / in_fs), z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
  };
  // The first stage is a high shelf. A is 10^(dB / 40), so 10^0.1 stands for a gain of 4 dB, and
  // dividing by 1.42 is dividing by 2Q with Q = 0.71.
  double w0 = 2.0 * kPi * 1502.9 / in_fs, A = std::pow(10.0, 0.1), c = std::cos(w0);
  double alpha = std::sin(w0) / 1.42, s = 2.0 * std::sqrt(A) * alpha;
  double a0 = (A + 1) - (A - 1) * c + s;
  const std::complex<double> shelf = response(A * ((A + 1) + (A - 1) * c + s) / a0, -2 * A * ((A - 1) + (A + 1) * c) / a0,
                                              A * ((A + 1) + (A - 1) * c - s) / a0, 2 * ((A - 1) - (A + 1) * c) / a0,
                                              ((A + 1) - (A - 1) * c - s) / a0);
  // The second stage, a high-pass, reuses w0, c, s and a0 with new values, and s now means
  // sin(w0). The shelf's response must be finished before this point.
  w0 = 2.0 * kPi * 38.0 / in_fs;
  c = std::cos(w0);
  s = std::sin(w0);  // Q 0.5: alpha = sin(w0)
  a0 = 1 + s;
  const std::complex<double> hp = response((1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - s) / a0);
  // The stages run in series, so their complex responses multiply. std::norm gives the squared
  // magnitude, a power gain and not an amplitude gain.
  return std::norm(shelf * hp);
}

TEST(BusMonitorItems, MeterWatchesCarryTheBussesAndTheDevicesMeters) {
  TwoBusScene scene;
  ItemSink items(TypeBit(VxMonitorData::MonitorDataMeter));
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pDevice);
  // The watch names the device by the low 32 bits of its output ID. The record's qualifier,
  // checked at the end, carries the sink plug-in ID.
  const VxUInt32 uShareSet = (VxUInt32)(pDevice->GetOutputID() & 0xFFFFFFFFu);
  // The second field tells a bus (0) from a device (1), and item.Find takes the same value. Five
  // bits are asked of the bus, so five entries are expected.
  const VxMonitorData::MeterWatch watches[] = {{kChild, 0, 0x01 | 0x02 | 0x04 | 0x10 | 0x20}, {uShareSet, 1, 0x01}};
  // Watches reach a bus at a frame's analysis, so they are set before the first frame and are in
  // force through the whole warm-up.
  VxMonitor::Get()->SetMeterWatches(watches, 2);
  scene.s.Play(5, scene.child);
  scene.s.Start();
  for (int i = 0; i < 8; ++i) scene.s.e.Pass();  // the filters' start has died away
  UnderGlobalLock([] { CVxLEngine::PostMeterWatches(); });
  const auto all = items.Take(VxMonitorData::MonitorDataMeter);
  ASSERT_EQ(1u, all.size());
  const MeterItem item = ParseMeterItem(all[0]);
  ASSERT_TRUE(item.ok);
  EXPECT_FALSE(item.hdr);
  EXPECT_EQ(nullptr, item.Find(0, kMaster)) << "a bus with no watched meter has no record";
  const MeterRecord* pBus = item.Find(0, kChild);
  ASSERT_NE(nullptr, pBus);
  EXPECT_EQ(1u, pBus->qualifier) << "the bus instance's game object";
  ASSERT_EQ(5u, pBus->entries.size());
  // Entries do not follow the order of their bits: RMS (0x04) comes before true peak (0x02).
  EXPECT_EQ(0x01, pBus->entries[0].type);
  EXPECT_EQ(0x04, pBus->entries[1].type);
  EXPECT_EQ(0x02, pBus->entries[2].type);

  const double amp = 0.5 * kSide;  // each side's sine
  const MeterEntry* pPeak = pBus->Find(0x01);
  const MeterEntry* pRMS = pBus->Find(0x04);
  const MeterEntry* pTrue = pBus->Find(0x02);
  ASSERT_EQ(2u, pPeak->values.size());
  for (VxUInt32 c = 0; c < 2; ++c) {
    EXPECT_NEAR(amp * kMeterCorrection, pPeak->values[c], 1e-4) << c;
    EXPECT_NEAR(amp / std::sqrt(2.0) * kMeterCorrection, pRMS->values[c], 1e-4) << c;
    // True peak looks between samples too, so it may not fall below the sample peak. The upper
    // bound allows 1 percent for its interpolation.
    EXPECT_GE(pTrue->values[c], pPeak->values[c] - 1e-4) << c;
    EXPECT_LE(pTrue->values[c], amp * kMeterCorrection * 1.01) << c;
  }
  // 3D asked of a stereo bus: the entry is there, with no configuration and no value.
  const MeterEntry* p3D = pBus->Find(0x20);
  ASSERT_NE(nullptr, p3D);
  EXPECT_EQ(0u, p3D->config);
  EXPECT_TRUE(p3D->values.empty());
  // Loudness: both sides' K-weighted power of the sine in its steady state.
  const MeterEntry* pK = pBus->Find(0x10);
  ASSERT_NE(nullptr, pK);
  ASSERT_EQ(1u, pK->values.size());
  EXPECT_EQ(1u, ConfigChannels(pK->config));
  // Each side has a mean power of amp * amp / 2 = 0.0625, so both give 0.125. That is scaled by
  // the squared correction and by the K-weighting gain at 750 Hz.
  const double kPower = kMeterCorrection * kMeterCorrection * 2.0 * (amp * amp / 2.0) * KWeightingPowerGain(750.0, 48000.0);
  EXPECT_NEAR(kPower, pK->values[0], 0.005 * kPower);

  const MeterRecord* pMain = item.Find(1, uShareSet);
  ASSERT_NE(nullptr, pMain);
  EXPECT_EQ((VxUInt64)pDevice->GetSinkPluginID(), pMain->qualifier);
  const MeterEntry* pDevPeak = pMain->Find(0x01);
  ASSERT_NE(nullptr, pDevPeak);
  ASSERT_EQ(2u, pDevPeak->values.size());
  // Nothing changes the level between the child and the device, so the device reads the child's
  // peak, here with a wider tolerance.
  EXPECT_NEAR(amp * kMeterCorrection, pDevPeak->values[0], 1e-3);
  // The monitor outlives this block, so the watches are withdrawn explicitly.
  VxMonitor::Get()->SetMeterWatches(nullptr, 0);
}

// An HDR bus watched for its window: the top less the bus's gain. With release 0 and no voice
// pushing a level, the window sits at the threshold.
TEST(BusMonitorItems, AnHdrBusReportsItsWindow) {
  TwoBusScene scene;
  scene.child->SetHdrBus(true);
  scene.child->Props().SetVxProp(VxPropID_HdrThreshold, VxPropValue(-12.0f));
  scene.child->Props().SetVxProp(VxPropID_HdrRatio, VxPropValue(4.0f));
  scene.child->Props().SetVxProp(VxPropID_HdrReleaseTime, VxPropValue(0.0f));
  // Marked dirty only after threshold, ratio and release have all been written.
  scene.child->SetHdrCompressorDirty();
  ItemSink items(TypeBit(VxMonitorData::MonitorDataMeter));
  const VxMonitorData::MeterWatch watch = {kChild, 0, 0x08};
  VxMonitor::Get()->SetMeterWatches(&watch, 1);
  scene.s.Play(5, scene.child);
  scene.s.Start();
  scene.s.e.Pass();
  VxVPL* pEntry = Entry(kChild);
  ASSERT_NE(nullptr, pEntry);
  ASSERT_TRUE(pEntry->IsHDR());
  UnderGlobalLock([] { CVxLEngine::PostMeterWatches(); });
  const auto all = items.Take(VxMonitorData::MonitorDataMeter);
  ASSERT_EQ(1u, all.size());
  const MeterItem item = ParseMeterItem(all[0]);
  ASSERT_TRUE(item.ok);
  // The flag belongs to the item as a whole. The previous test, which watches no HDR window,
  // expects it false.
  EXPECT_TRUE(item.hdr);
  const MeterRecord* pBus = item.Find(0, kChild);
  ASSERT_NE(nullptr, pBus);
  ASSERT_EQ(1u, pBus->entries.size());
  EXPECT_EQ(0x08, pBus->entries[0].type);
  ASSERT_EQ(1u, pBus->entries[0].values.size());
  EXPECT_NEAR(-12.0, pBus->entries[0].values[0], 1e-3);
  VxMonitor::Get()->SetMeterWatches(nullptr, 0);
}

// An audio-objects bus: its summed loudness first, then one entry per watched meter holding
// every object's channels one after another (at most 255 values).
TEST(BusMonitorItems, AnAudioObjectsBusReportsItsLoudnessThenItsObjectsMeters) {
  struct Case {
    VxUInt32 voices;
    size_t values;
  };
  // Two channels per object: 3 voices give 6 values, while 130 would give 260 and are cut to 255.
  const Case cases[] = {{3, 6}, {130, 255}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.voices);
    // Each case gets a fresh engine, destroyed at the end of the iteration, so no voice of the
    // first case is counted in the second.
    SignalVoiceEngine s(512);
    CVxBus* pBus = s.e.Bus(kMaster);
    VxChannelConfig objects;
    objects.SetObject();
    // The bus is turned into an objects bus before any voice plays into it. Each voice then stays
    // an object of its own, where a plain bus would mix them into one.
    pBus->ChannelConfig(objects);
    SignalVoice::s_script.config = VxChannelConfig(2, 0x3);
    SignalVoice::s_script.row = {1.0f, 1.0f};
    // The second channel is negative on purpose: its meters must still read +0.25.
    SignalVoice::s_script.signal = [](VxUInt32 c, VxUInt64) { return c == 0 ? 0.5f : -0.25f; };
    ItemSink items(TypeBit(VxMonitorData::MonitorDataMeter));
    const VxMonitorData::MeterWatch watch = {kMaster, 0, 0x01 | 0x04 | 0x10};
    VxMonitor::Get()->SetMeterWatches(&watch, 1);
    for (VxPlayingID id = 1; id <= k.voices; ++id) s.Play(id, pBus);
    s.Start();
    s.e.Pass();
    UnderGlobalLock([] { CVxLEngine::PostMeterWatches(); });
    const auto all = items.Take(VxMonitorData::MonitorDataMeter);
    ASSERT_EQ(1u, all.size());
    const MeterItem item = ParseMeterItem(all[0]);
    ASSERT_TRUE(item.ok);
    const MeterRecord* pRec = item.Find(0, kMaster);
    ASSERT_NE(nullptr, pRec);
    ASSERT_EQ(3u, pRec->entries.size());
    // On this bus loudness leads the record. On the stereo bus tested above, peak, RMS and true
    // peak come first.
    EXPECT_EQ(0x10, pRec->entries[0].type);
    EXPECT_EQ(1u, ConfigChannels(pRec->entries[0].config));
    for (VxUInt8 type : {VxUInt8(0x01), VxUInt8(0x04)}) {
      const MeterEntry* e = pRec->Find(type);
      ASSERT_NE(nullptr, e);
      EXPECT_EQ((VxUInt32)VX_ChannelConfigType_Objects, ConfigType(e->config));
      // At the cap the last index is 254, an even one, so the list ends on the first channel of
      // the 128th object and its second channel is missing.
      ASSERT_EQ(k.values, e->values.size());
      // Each object's two channels in turn: 0.5 and 0.25 (a constant: peak and RMS alike).
      for (size_t i = 0; i < e->values.size(); ++i)
        EXPECT_NEAR((i % 2 ? 0.25 : 0.5) * kMeterCorrection, e->values[i], 1e-4) << i;
    }
    VxMonitor::Get()->SetMeterWatches(nullptr, 0);
  }
}

// ---- Sends ----

TEST(BusMonitorItems, EverySendIsListedWithItsIndex) {
  TwoBusScene scene;
  CVxBus* aux = scene.s.e.Bus(kAux, scene.master);
  CVxBus* aux2 = scene.s.e.Bus(kAux2, scene.master);
  ItemSink items(TypeBit(VxMonitorData::MonitorDataSends));
  TestPBI* p = scene.s.Play(5, scene.child);
  // ASSERT_TRUE in here leaves only the lambda, so a send that is refused is reported and the test
  // goes on to the count check.
  auto send = [&](CVxBus* in_pBus, float in_fVolume, VxUInt32 in_eType) {
    VxAuxSendValueEx s;
    s.auxBusID = in_pBus->ID();
    s.pAuxBus = in_pBus;
    s.listenerID = 1;
    s.fControlValue = in_fVolume;
    s.eConnectionType = in_eType;
    ASSERT_TRUE(p->AddUserAuxSend(s));
  };
  // User-defined sends are numbered from 0 among themselves, game-defined ones from 4, and a
  // reflections send gets -1. The third send is thus index 1, being the second user-defined one.
  // Each aux bus is used twice with different types, and both of its sends must keep their own
  // record.
  send(aux, 0.5f, ConnectionType_UserDefSend);
  send(aux2, 0.25f, ConnectionType_GameDefSend);
  send(aux2, 0.125f, ConnectionType_UserDefSend);
  send(aux, 0.75f, ConnectionType_ReflectionsSend);
  scene.s.Start();
  UnderGlobalLock([] { CVxLEngine::PostSendsData(); });
  const auto all = items.Take(VxMonitorData::MonitorDataSends);
  ASSERT_EQ(1u, all.size());
  bool ok = false;
  const std::vector<SendRecord> sends = ParseSendsItem(all[0], ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(4u, sends.size());
  const struct {
    VxUInt32 bus;
    float volume;
    VxInt32 index;
  } expected[] = {{kAux, 0.5f, 0}, {kAux2, 0.25f, 4}, {kAux2, 0.125f, 1}, {kAux, 0.75f, -1}};
  // Records are expected in the order the sends were added. The volumes are exact binary
  // fractions, so they can be compared without a tolerance.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p->GetPipelineID(), sends[i].pipelineID);
    EXPECT_EQ(1u, sends[i].gameObj);
    EXPECT_EQ(expected[i].bus, sends[i].auxBusID);
    EXPECT_EQ(expected[i].volume, sends[i].volume);
    EXPECT_EQ(1u, sends[i].listenerID);
    EXPECT_EQ(expected[i].index, sends[i].index);
  }
}

// ---- Audio objects ----

// Each posted frame's item, through the monitor's per-frame tick.
std::vector<AudioObjectItem> TickAndTake(ItemSink& io_items) {
  // The result holds one entry per item posted since the last take, and is empty for a frame that
  // posted none.
  VxPerf::TickAudio();
  std::vector<AudioObjectItem> out;
  for (const auto& bytes : io_items.Take(VxMonitorData::MonitorDataAudioObjects)) out.push_back(ParseAudioObjectItem(bytes, 2));
  return out;
}

TEST(BusMonitorItems, AudioObjectFramesAreCompleteEvery32AndMeteredEvery4) {
  TwoBusScene scene(512);
  // The cadence runs on a counter shared beyond this test. Starting it at 0 makes the index in
  // posted equal to the frame number the monitor counts.
  VxPerf::ResetAudioObjectFrameCount();
  ItemSink items(TypeBit(VxMonitorData::MonitorDataAudioObjects));
  scene.s.Play(5, scene.child);
  scene.s.Start();
  // Start already produces the first frame, so the loop adds 39 passes to reach 40.
  std::vector<AudioObjectItem> posted = TickAndTake(items);
  for (int f = 1; f < 40; ++f) {
    scene.s.e.Pass();
    for (AudioObjectItem& it : TickAndTake(items)) posted.push_back(it);
  }
  ASSERT_EQ(40u, posted.size());
  for (size_t i = 0; i < posted.size(); ++i) {
    SCOPED_TRACE(i);
    const AudioObjectItem& it = posted[i];
    ASSERT_TRUE(it.ok);
    EXPECT_EQ(i % 32 == 0, it.complete);
    EXPECT_EQ(2u, it.total);
    const AudioObjectBus* pChild = it.Find(kChild);
    ASSERT_NE(nullptr, pChild);
    ASSERT_EQ(1u, pChild->records.size()) << "the bus's mix object at its mixing stage";
    const AudioObjectRecord& r = pChild->records[0];
    EXPECT_EQ(0u, r.stage);
    // Frames 0 and 32 carry every field, 4, 8 and so on only the metered ones, and frames such as
    // 1 to 3 nothing. Frame 32 is also a multiple of 4, so the test for 32 has to come first.
    const VxUInt16 expected = i % 32 == 0 ? 0x8FFF : i % 4 == 0 ? 0x80C0 : 0x0000;
    EXPECT_EQ(expected, r.mask);
    // Peak values are present only when the top bit is set, so they are read only then.
    if (r.mask & 0x8000) {
      ASSERT_EQ(2u, r.peak.size());
      EXPECT_NEAR(0.5 * kSide * kMeterCorrection, r.peak[0], 1e-3);
    }
  }
  VxPerf::ResetAudioObjectFrameCount();
}

// No object anywhere: nothing is posted, and the first frame posted after it is complete.
TEST(BusMonitorItems, AfterAFrameWithoutObjectsTheNextItemIsComplete) {
  TwoBusScene scene(512);
  VxPerf::ResetAudioObjectFrameCount();
  // The voice ends after five buffers, well inside the twenty frames run below.
  SignalVoice::s_script.uFrames = 5;
  ItemSink items(TypeBit(VxMonitorData::MonitorDataAudioObjects));
  scene.s.Play(5, scene.child);
  scene.s.Start();
  std::vector<AudioObjectItem> posted = TickAndTake(items);
  int silentFrames = 0;
  for (int f = 1; f < 20; ++f) {
    scene.s.e.Pass();
    const auto now = TickAndTake(items);
    if (now.empty()) ++silentFrames;
    for (const AudioObjectItem& it : now) {
      // Once a frame has posted nothing, no later frame may post again until a new voice plays.
      EXPECT_EQ(0, silentFrames) << "items stop once the busses are idle";
      posted.push_back(it);
    }
  }
  ASSERT_GE(posted.size(), 3u);
  EXPECT_GT(silentFrames, 0);
  // Fewer than 32 frames have run, so the last item before the silence is a partial one. The
  // complete item below can then only be due to the gap, not to the regular cadence.
  EXPECT_FALSE(posted.back().complete);

  scene.s.Play(6, scene.child);
  CVxLEngineCmds::IncrementSyncCount();
  scene.s.e.Pass();
  const auto next = TickAndTake(items);
  ASSERT_EQ(1u, next.size());
  EXPECT_TRUE(next[0].ok);
  EXPECT_TRUE(next[0].complete);
  const AudioObjectBus* pChild = next[0].Find(kChild);
  ASSERT_NE(nullptr, pChild);
  ASSERT_EQ(1u, pChild->records.size());
  EXPECT_EQ(0x8FFF, pChild->records[0].mask);
  VxPerf::ResetAudioObjectFrameCount();
}

// The recap forgets what every bus reported: the item goes out whole at once, and the next
// frame's records are whole again.
TEST(BusMonitorItems, ARecapSendsEverythingAgain) {
  TwoBusScene scene(512);
  VxPerf::ResetAudioObjectFrameCount();
  ItemSink items(TypeBit(VxMonitorData::MonitorDataAudioObjects));
  scene.s.Play(5, scene.child);
  scene.s.Start();
  // The first item, which is complete, is thrown away. The next frame must report an empty mask,
  // which proves that the bus had nothing new to tell before the recap.
  TickAndTake(items);
  scene.s.e.Pass();
  ASSERT_EQ(0x0000, TickAndTake(items).at(0).Find(kChild)->records.at(0).mask);
  UnderGlobalLock([] { CVxLEngine::RecapAudioObject(); });
  // Take is used without a tick: the recap posts its item itself.
  const auto recap = items.Take(VxMonitorData::MonitorDataAudioObjects);
  ASSERT_EQ(1u, recap.size());
  EXPECT_TRUE(ParseAudioObjectItem(recap[0], 2).complete);
  scene.s.e.Pass();
  const auto after = TickAndTake(items);
  ASSERT_EQ(1u, after.size());
  // Only the low twelve bits are compared. The top bit marks the presence of peaks and is left out
  // of the check.
  EXPECT_EQ(0x0FFF, after[0].Find(kChild)->records.at(0).mask & 0x0FFF) << "every field again";
  VxPerf::ResetAudioObjectFrameCount();
}

}  // namespace
}  // namespace vxtest
