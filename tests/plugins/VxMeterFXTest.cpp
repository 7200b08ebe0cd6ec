// The meter effect and its manager: levels in peak and RMS mode, meters of one game parameter
// combined (largest peak, power sum), release ballistics on silence, the node kept alive while the
// value falls, the last value published once after termination and the manager gone with its
// last meter, and a bus of thousands of objects on a small stack.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DynamicsTestSupport.h"
#include "plugins/effects/meter/VxMeterFX.h"
#include "plugins/effects/meter/VxMeterFXParams.h"
#include "plugins/effects/meter/VxMeterManager.h"
#include "soundengine/VxGlobalCallbacks.h"

namespace dyntest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;

// The engine's global context with the game-parameter calls kept instead of made.
class RtpcRecorder : public CVxGlobalPluginContext {
 public:
  struct Call {
    VxUniqueID id;
    VxReal32 value;
    VxGameObjectID go;
  };
  VxUInt16 GetMaxBufferLength() const override { return kFrames; }
  VXRESULT SetRTPCValueSync(VxUniqueID in_id, VxReal32 in_value, VxGameObjectID in_go, VxTimeMs, VxUInt32 in_eCurve,
                            bool) override {
    EXPECT_EQ(4u, in_eCurve);
    calls.push_back({in_id, in_value, in_go});
    return VX_Success;
  }
  std::vector<Call> calls;
};

// One meter made as the host makes it; its memory outlives it in the shared allocator (the manager
// frees a terminated meter later).
struct Meter {
  Meter(TestAllocator& io_alloc, RtpcRecorder& in_global, VxUInt32 in_uParam, VxUInt32 in_eMode, float in_fRelease = 0.1f,
        VxChannelConfig in_config = VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER))
      : alloc(io_alloc) {
    params = static_cast<CVxMeterFXParams*>(CreateVxMeterFXParams(&alloc));
    params->Init(&alloc, nullptr, 0);
    params->m_params.NonRTPC.uGameParamID = in_uParam;
    params->m_params.NonRTPC.eMode = in_eMode;
    params->m_params.RTPC.fRelease = in_fRelease;
    context.pGlobal = &in_global;
    fx = static_cast<VX::IVxInPlaceObjectEffect*>(CreateVxMeterFX(&alloc));
    format.uSampleRate = kRate;
    format.channelConfig = in_config;
    initResult = fx->Init(&alloc, &context, params, format);
    fx->Reset();
  }
  ~Meter() {
    if (fx) fx->Term(&alloc);
    params->Term(&alloc);
  }
  // One frame of a constant signal of that level (dB; peak and RMS alike), or silence.
  void Frame(double in_fDb, VXRESULT in_eState = VX_DataReady) {
    OwnedBuffer buf(format.channelConfig.uNumChannels, format.channelConfig.uChannelMask, kFrames);
    std::fill(buf.Samples().begin(), buf.Samples().end(), in_fDb < -300 ? 0.0f : (float)std::pow(10.0, in_fDb / 20.0));
    buf.buffer.eState = in_eState;
    Objects objs({&buf.buffer});
    fx->Execute(objs.set);
    lastState = buf.buffer.eState;
    lastValid = buf.buffer.uValidFrames;
  }
  float Value() const { return static_cast<CVxMeterFX*>(fx)->Value(); }
  TestAllocator& alloc;
  fxtest::RecordingEffectContext context;
  CVxMeterFXParams* params = nullptr;
  VX::IVxInPlaceObjectEffect* fx = nullptr;
  VxAudioFormat format;
  VXRESULT initResult = VX_Fail;
  VXRESULT lastState = VX_Fail;
  VxUInt16 lastValid = 0;
};

void RunManager(RtpcRecorder& io_global) {
  CVxMeterManager::BehavioralExtension(&io_global, VxGlobalCallbackLocation_EndRender, nullptr);
}

TEST(VxMeterFX, MetersOfOneGameParameterCombine) {
  // −10 and −20 dB: peak mode publishes the larger, RMS mode the power sum, 10 log10(0.11).
  const struct {
    VxUInt32 mode;
    double expected, tolerance;
  } cases[] = {{VxMeterMode_Peak, -10.0, 1e-4}, {VxMeterMode_RMS, -9.586, 0.02}};
  for (const auto& c : cases) {
    TestAllocator alloc;
    RtpcRecorder global;
    {
      Meter a(alloc, global, 77, c.mode), b(alloc, global, 77, c.mode), none(alloc, global, 0, c.mode);
      ASSERT_EQ(VX_Success, a.initResult);
      a.Frame(-10.0);
      b.Frame(-20.0);
      none.Frame(0.0);
      EXPECT_NEAR(-10.0, a.Value(), 1e-4);
      EXPECT_NEAR(-20.0, b.Value(), 1e-4);
      RunManager(global);
      ASSERT_EQ(1u, global.calls.size()) << "one group; the meter without a game parameter sets nothing";
      EXPECT_EQ(77u, global.calls[0].id);
      EXPECT_EQ(VX_INVALID_GAME_OBJECT, global.calls[0].go);
      EXPECT_NEAR(c.expected, global.calls[0].value, c.tolerance);
    }
    RunManager(global);  // publishes the terminated meters' minimum, frees them and itself
    EXPECT_EQ(nullptr, CVxMeterManager::Get());
  }
}

TEST(VxMeterFX, SilenceFallsAtTheReleaseRateAndKeepsTheNodeAlive) {
  TestAllocator alloc;
  RtpcRecorder global;
  {
    Meter m(alloc, global, 5, VxMeterMode_Peak, 0.1f);
    m.Frame(0.0);
    EXPECT_FLOAT_EQ(0.0f, m.Value());
    // 10 dB per 0.1 s: 1024 frames at 48 kHz are 2.1333 dB.
    const double fStep = 10.0 * 1024.0 / 48000.0 / 0.1;
    for (int f = 1; f <= 22; ++f) {
      m.Frame(-1000.0, VX_NoMoreData);
      const double fExpected = std::max(-48.0, -fStep * f);
      ASSERT_NEAR(fExpected, m.Value(), 1e-3) << f;
      // While above the minimum the ended input is padded and kept running.
      ASSERT_EQ(fExpected > -48.0 ? VX_DataReady : VX_NoMoreData, m.lastState) << f;
      if (fExpected > -48.0) {
        ASSERT_EQ(kFrames, m.lastValid);
      }
    }
  }
  RunManager(global);
}

TEST(VxMeterFX, LastTermPublishesTheMinimumOnceThenTheManagerGoes) {
  TestAllocator alloc;
  RtpcRecorder global;
  {
    Meter m(alloc, global, 9, VxMeterMode_Peak);
    m.params->m_params.RTPC.fMin = -60.0f;
    m.Frame(-6.0);
    RunManager(global);
    ASSERT_EQ(1u, global.calls.size());
    EXPECT_NEAR(-6.0, global.calls[0].value, 1e-4);
    m.Frame(-6.0);  // refreshes the level published after termination
  }
  EXPECT_NE(nullptr, CVxMeterManager::Get()) << "a terminated meter waits for the manager";
  RunManager(global);
  ASSERT_EQ(2u, global.calls.size());
  EXPECT_EQ(-60.0f, global.calls[1].value);
  EXPECT_EQ(nullptr, CVxMeterManager::Get());
  RunManager(global);
  EXPECT_EQ(2u, global.calls.size()) << "published once";
}

// The engine terminates before its busses' effects: a meter terminated after the last callback
// leaves at once, and the last one takes the manager with it.
TEST(VxMeterFX, MetersTerminatedAfterTheEngineLeaveAtOnce) {
  TestAllocator alloc;
  RtpcRecorder global;
  {
    Meter a(alloc, global, 9, VxMeterMode_Peak), b(alloc, global, 9, VxMeterMode_Peak);
    a.Frame(-6.0);
    CVxMeterManager::BehavioralExtension(&global, VxGlobalCallbackLocation_Term, nullptr);
    ASSERT_NE(nullptr, CVxMeterManager::Get());
    a.fx->Term(&alloc);
    a.fx = nullptr;
    EXPECT_EQ(1u, CVxMeterManager::Get()->NumMeters());
  }
  EXPECT_EQ(nullptr, CVxMeterManager::Get());
}

TEST(VxMeterFX, HoldKeepsThePeakAndAttackLimitsTheRise) {
  TestAllocator alloc;
  RtpcRecorder global;
  {
    Meter m(alloc, global, 3, VxMeterMode_Peak, 0.1f);
    m.params->m_params.RTPC.fHold = 0.1f;     // about 4.7 frames
    m.params->m_params.RTPC.fAttack = 0.05f;  // 10 dB per 0.05 s: 4.27 dB per frame
    m.Frame(-48.0);
    m.Frame(0.0);
    EXPECT_NEAR(-48.0 + 10.0 * 1024.0 / (0.05 * 48000.0), m.Value(), 1e-3);
    // From a fresh rise (attack 0: at once) the value holds for 0.1 s (four whole frames), then
    // falls at the release rate to the level.
    m.params->m_params.RTPC.fAttack = 0.0f;
    m.Frame(-48.0);
    for (int f = 0; f < 40; ++f) m.Frame(-48.0);
    m.Frame(0.0);
    EXPECT_FLOAT_EQ(0.0f, m.Value());
    for (int f = 0; f < 4; ++f) {
      m.Frame(-40.0);
      ASSERT_FLOAT_EQ(0.0f, m.Value()) << "held, frame " << f;
    }
    m.Frame(-40.0);
    EXPECT_NEAR(-10.0 * 1024.0 / 48000.0 / 0.1, m.Value(), 1e-3);
    for (int f = 0; f < 20; ++f) m.Frame(-40.0);
    EXPECT_NEAR(-40.0, m.Value(), 1e-3) << "released after the hold";
  }
  RunManager(global);
}

TEST(VxMeterFX, RmsOfASineAndObjectGainWeighting) {
  TestAllocator alloc;
  RtpcRecorder global;
  {
    VxChannelConfig objCfg;
    objCfg.SetObject();
    Meter m(alloc, global, 4, VxMeterMode_RMS, 0.1f, objCfg);
    OwnedBuffer a(1, VX_SPEAKER_FRONT_CENTER, kFrames), b(1, VX_SPEAKER_FRONT_CENTER, kFrames);
    FillSine(a.Channel(0), kFrames, 750.0, -6.0, kRate, 0);  // 750 Hz: whole periods in 1024 frames
    FillSine(b.Channel(0), kFrames, 1500.0, 0.0, kRate, 0);
    Objects objs({&a.buffer, &b.buffer});
    objs.objects[1].cumulativeGain = VxRamp(0.5f, 0.5f);  // −6.02 dB on the second
    m.fx->Execute(objs.set);
    // Power sum of −6 and −6.02 dB: −3.01 dB.
    const double fExpected = 10.0 * std::log10(std::pow(10.0, -0.6) + 0.25);
    EXPECT_NEAR(fExpected, m.Value(), 0.01);
  }
  RunManager(global);
}

// The metering record's size follows the bus's object count: it comes from the frame's temporary
// memory, so thousands of objects on a worker with a small stack are metered.
TEST(VxMeterFX, ThousandsOfObjectsOnASmallStack) {
  TempAllocScope temp;
  ASSERT_EQ(VX_Success, temp.result);
  TestAllocator alloc;
  RtpcRecorder global;
  {
    VxChannelConfig objCfg;
    objCfg.SetObject();
    Meter m(alloc, global, 4, VxMeterMode_Peak, 0.1f, objCfg);
    m.context.bCanPost = true;
    constexpr VxUInt32 kObjects = 20000;
    std::vector<std::unique_ptr<OwnedBuffer>> bufs;
    std::vector<VxAudioBuffer*> ptrs;
    for (VxUInt32 i = 0; i < kObjects; ++i) {
      bufs.emplace_back(new OwnedBuffer(1, VX_SPEAKER_FRONT_CENTER, 16));
      std::fill(bufs.back()->Samples().begin(), bufs.back()->Samples().end(), i == 5 ? 0.5f : 0.01f);
      ptrs.push_back(&bufs.back()->buffer);
    }
    Objects objs(ptrs);
    ASSERT_TRUE(RunOnSmallStack([&] { m.fx->Execute(objs.set); }));
    ASSERT_EQ(1u, m.context.records.size());
    EXPECT_EQ(8u + 4 * kObjects, m.context.records[0].size());
    EXPECT_NEAR(-6.02, m.Value(), 0.01);
  }
  RunManager(global);
}

TEST(VxMeterFXParams, ClampsBlockAndRefusals) {
  TestAllocator alloc;
  auto* p = static_cast<CVxMeterFXParams*>(CreateVxMeterFXParams(&alloc));
  ASSERT_EQ(VX_Success, p->Init(&alloc, nullptr, 0));
  EXPECT_EQ(-48.0f, p->m_params.RTPC.fMin);
  const float big = 50.0f, low = -200.0f, one = 1.0f;
  ASSERT_EQ(VX_Success, p->SetParam(VX_METERFXPARAM_MAX_ID, &big, 4));
  ASSERT_EQ(VX_Success, p->SetParam(VX_METERFXPARAM_MIN_ID, &low, 4));
  ASSERT_EQ(VX_Success, p->SetParam(VX_METERFXPARAM_INFINITEHOLD_ID, &one, 4));
  EXPECT_EQ(12.0f, p->m_params.RTPC.fMax);
  EXPECT_EQ(-93.3f, p->m_params.RTPC.fMin);
  EXPECT_TRUE(p->m_params.RTPC.bInfiniteHold);
  const VxUInt32 id = 1234;
  ASSERT_EQ(VX_Success, p->SetParam(VX_METERFXPARAM_GAMEPARAM_ID, &id, 4));
  EXPECT_EQ(1234u, p->m_params.NonRTPC.uGameParamID);
  std::vector<VxUInt8> b = fxtest::PackF32({0.5f, 1.0f, -30.0f, 3.0f, 2.0f});
  b.insert(b.end(), {1, 1, 1, 1, 0x78, 0x56, 0x34, 0x12});
  ASSERT_EQ(28u, b.size());
  ASSERT_EQ(VX_Success, p->SetParamsBlock(b.data(), 28));
  EXPECT_EQ(0.5f, p->m_params.RTPC.fAttack);
  EXPECT_EQ(2.0f, p->m_params.RTPC.fHold);
  EXPECT_EQ((VxUInt32)VxMeterMode_RMS, p->m_params.NonRTPC.eMode);
  EXPECT_EQ(1u, p->m_params.NonRTPC.eScope);
  EXPECT_TRUE(p->m_params.NonRTPC.bApplyDownstreamVolume);
  EXPECT_EQ(0x12345678u, p->m_params.NonRTPC.uGameParamID);
  p->Term(&alloc);
}

}  // namespace
}  // namespace dyntest
