// A positioned sound with no bus of its own, end to end: a bank written by vxbank holds a looping
// 750 Hz sound positioned relative to its listener (spatialised by position, no attenuation) with
// no output bus, beside an Init bank's top bus that nothing here plays on. Such a sound goes
// straight to the device, once for each listener of its game object, so that it is panned toward
// the listener that hears it: the captured tone has the media's amplitude, split between the
// ears by the headphone law for the emitter's direction. Without a listener it has nowhere to go,
// and the monitor says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MemoryCapture.h"
#include "OfflineScene.h"
#include "output/VxCaptureMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "support/EstimateBound.h"
#include "support/HeadphoneLaw.h"
#include "support/ObjectNotifRecorder.h"
#include "support/StereoToneMeter.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr double kAmplitude = 0.5;
constexpr double kToneHz = 750.0;  // whole periods in a buffer of 64 frames or any multiple at 48 kHz
// The media and the capture are 16-bit: each sample of either is off by at most one step (the
// media's rounding, the capture's truncation less its mean), and a one-bin DFT over whole periods
// moves an amplitude by at most twice the largest error of a sample: four steps for both.
constexpr double kQuantisationTolerance = 4.0 / 32767.0;

// How far each channel's amplitude may lie from the law's at a sine of the azimuth s. The panner
// takes the direction through one reciprocal-square-root estimate (s within EstimateBound(1)) and
// each gain through a square-root estimate (two estimates: EstimateBound(2)), on top of the
// quantisation above.
HeadphoneGains AmplitudeTolerance(double in_fSin) {
  const double e1 = EstimateBound(1), e2 = EstimateBound(2);
  const HeadphoneGains g = HeadphoneGainsAt(in_fSin);
  HeadphoneGains spread;
  for (double d : {-e1, e1}) {
    const HeadphoneGains o = HeadphoneGainsAt(std::max(-1.0, std::min(1.0, in_fSin * (1.0 + d))));
    spread.left = std::max(spread.left, std::fabs(o.left - g.left) + o.left * e2);
    spread.right = std::max(spread.right, std::fabs(o.right - g.right) + o.right * e2);
  }
  return HeadphoneGains{kAmplitude * spread.left + kQuantisationTolerance,
                        kAmplitude * spread.right + kQuantisationTolerance};
}
// The monitor's reason for a voice left without any connection whose game object has no listener.
constexpr VxUInt32 kReasonNoConnectionNoListener = 43;

class BuslessPositionedEndToEnd : public ::testing::Test {
 protected:
  static constexpr VxGameObjectID kEmitter = 42, kListener = 43, kLoner = 44;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kInitBank = 7, kBank = 8,
                              kMasterBus = 900;

  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_NO_FATAL_FAILURE(StartOfflineScene(kEmitter, kListener, m_uFrame));
    ASSERT_EQ(0u, (m_uFrame * (VxUInt32)kToneHz) % 48000u) << "a buffer must hold whole periods of the tone";
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
    ASSERT_NE(nullptr, pDevice);
    pDevice->SetPanningRule(1);  // headphones: the law below holds for every direction

    vxbank::BankWriter init(kInitBank);
    init.Record(vxbank::Hirc_Bus, vxbank::BusRecord(kMasterBus));
    Load(init);

    vxbank::BankWriter w(kBank);
    const vxbank::Bytes media = vxbank::WriteToneVxm(kToneHz, kAmplitude, 1.0, 48000);
    w.Media(kMedia, media);
    vxbank::NodeBaseRecipe node;  // no output bus
    vxbank::PropRecipe loop;
    loop.id = 84;  // loop count: 0 for ever
    loop.isInt = true;
    loop.intValue = 0;
    node.props.push_back(loop);
    node.positioning.flags = 1 | 2;  // its own positioning, relative to the listener
    node.positioning.flags2 = 1;     // spatialised by position; no attenuation
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    Load(w);
  }
  void TearDown() override { StopOfflineScene(); }

  void Load(vxbank::BankWriter& io_w) {
    const vxbank::Bytes bank = io_w.Build();
    VxBankID id = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
  }
  // The tone of the last buffer after a few (the post's buffer and the gain ramps are behind).
  StereoTone RenderTone() {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    if (g_file.size() < 44u + (size_t)m_uFrame * 4) return StereoTone();
    const size_t uFrames = (g_file.size() - 44) / 4;
    return MeasureStereoTone(g_file, 44, uFrames - m_uFrame, m_uFrame, kToneHz, 48000.0);
  }

  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
};

struct Place {
  const char* what;
  double x, z;  // engine axes around the listener at the origin facing +z: x right, z ahead
};
const Place kPlaces[] = {{"2 m ahead", 0, 2}, {"2 m left", -2, 0}, {"2 m right", 2, 0}, {"1 m left and ahead", -1, 1}};

}  // namespace

TEST_F(BuslessPositionedEndToEnd, PlaysAtTheMediasLevelPannedTowardItsListener) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("busless.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kEmitter, 0, nullptr, nullptr));
  for (const Place& p : kPlaces) {
    VxWorldTransform t;
    t.Set(VxVector64{p.x, 0, p.z}, VxVector{0, 0, 1}, VxVector{0, 1, 0});
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(kEmitter, t));
    const StereoTone tone = RenderTone();
    const HeadphoneGains g = HeadphoneGainsAt(SinAzimuth(p.x, p.z));
    const HeadphoneGains tolerance = AmplitudeTolerance(SinAzimuth(p.x, p.z));
    EXPECT_NEAR(kAmplitude * g.left, tone.left, tolerance.left) << p.what;
    EXPECT_NEAR(kAmplitude * g.right, tone.right, tolerance.right) << p.what;
  }
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
}

TEST_F(BuslessPositionedEndToEnd, WithoutAListenerTheMonitorSaysWhyNothingPlays) {
  ReportRecorder reports;
  ObjectNotifRecorder notifs;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kLoner));
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetListeners(kLoner, nullptr, 0));
  const VxPlayingID id = VX::SoundEngine::PostEvent(kEvent, kLoner, 0, nullptr, nullptr);
  ASSERT_NE(0u, id);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  size_t uFound = 0;
  for (const ObjectNotif& n : notifs.All())
    uFound += n.reason == kReasonNoConnectionNoListener && n.playingID == id && n.gameObj == kLoner;
  EXPECT_EQ(1u, uFound);
}

}  // namespace vxtest
