// High-dynamic-range mixing heard end to end: a sound designer's HDR bus (threshold -12 dB, ratio
// 4, release 0.5 s in dB) with two looping tones at -6 dB and -30 dB, from banks written by the
// bank writer, posted through PostEvent and captured offline. The window and each voice's gain
// are computed here from the bus's formulas; the levels heard are measured by their frequencies
// against a run with the same bus not in HDR.
#include "LoopingToneRenderTest.h"

#include <cmath>
#include <vector>

#include "gamesync/VxGameSyncQuery.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxPostEvent.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kMaster = 6100, kHdr = 6101, kParam = 6200;
// Whole periods in 512 and 1024 samples: one tone leaks nothing into the other's measure.
const std::vector<double> kHz = {375.0, 750.0};
constexpr double kThreshold = -12.0, kRatio = 4.0, kRelease = 0.5;
const double kVolume[] = {-6.0, -30.0};

// The Init bank: the system device, the master bus and under it the bus, HDR or not, whose top
// goes to kParam (published range -100 to 200).
vxbank::Bytes InitBank(bool in_bHdr) {
  vxbank::BusRecipe hdr;
  hdr.id = kHdr;
  hdr.parent = kMaster;
  hdr.hdr = in_bHdr ? (1 | 2) : 0;  // an HDR bus, its release in dB
  hdr.props = {{VxPropID_HdrThreshold, (float)kThreshold},
               {VxPropID_HdrRatio, (float)kRatio},
               {VxPropID_HdrReleaseTime, (float)kRelease},
               {VxPropID_HdrWindowTopMin, -100.0f}};
  vxbank::PropRecipe param;
  param.id = VxPropID_HdrWindowTopGameParam;
  param.isInt = true;
  param.intValue = (std::int32_t)kParam;
  hdr.props.push_back(param);
  return SystemInitBank(kMaster, {hdr});
}

// Two looping tones routed to the bus, at their volumes, each played by its event.
vxbank::Bytes GameBank() {
  return LoopingToneBank("Hdr", kHdr, {{kHz[0], (float)kVolume[0]}, {kHz[1], (float)kVolume[1]}}, 24.0 * 1024 / kRate);
}

class HdrMixRender : public LoopingToneRenderTest {
 protected:
  // Plays both tones for in_frames buffers, stopping the loud one after in_stopAfter buffers
  // (never when negative); the left channel of the capture, and the published global top after
  // each buffer.
  std::vector<double> Run(int in_frames, int in_stopAfter, std::vector<double>* out_pTops) {
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("hdr.wav"));
    const VxPlayingID loud = VX::SoundEngine::PostEvent(950, 42);
    EXPECT_NE(0u, loud);
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(951, 42));
    for (int f = 0; f < in_frames; ++f) {
      if (f == in_stopAfter) VX::SoundEngine::StopPlayingID(loud);
      EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      if (out_pTops) {
        VX::SoundEngine::Query::RTPCValue_type type = VX::SoundEngine::Query::RTPCValue_Global;
        VxReal32 fTop = 0.0f;
        VX::SoundEngine::Query::GetRTPCValue(kParam, VX_INVALID_GAME_OBJECT, 0, fTop, type);
        out_pTops->push_back(fTop);
      }
    }
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    std::vector<double> out = TakeLeftChannel("hdr.wav");
    VX::SoundEngine::StopAll();
    for (int i = 0; i < 4; ++i) VX::SoundEngine::RenderAudio();
    return out;
  }
  // The tone's amplitude in one buffer of the capture, in dB.
  double LevelDB(const std::vector<double>& in_s, int in_buffer, int in_tone) const {
    return LoopingToneRenderTest::LevelDB(in_s, in_buffer, kHz[in_tone], kRate);
  }
};

TEST_F(HdrMixRender, TheLoudVoiceSetsTheWindowAndTheQuietOneRecoversAlongTheRelease) {
  constexpr int kFrames = 40, kStop = 16;
  // The reference: the same voices through the same bus, not in HDR.
  Load(InitBank(false));
  Load(GameBank());
  const std::vector<double> ref = Run(kFrames, -1, nullptr);
  for (VxBankID id : m_banks) ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(id, nullptr));
  m_banks.clear();
  VX::SoundEngine::RenderAudio();
  Load(InitBank(true));
  Load(GameBank());
  std::vector<double> tops;
  const std::vector<double> hdr = Run(kFrames, kStop, &tops);
  ASSERT_GE(hdr.size(), (size_t)kFrames * m_uFrame);

  // While both play: the loud voice is 6 dB over the threshold, so the window's top is
  // -12 + (1 - 1/4) x 6 = -7.5 dB, and every voice is raised by 0 - (-7.5) dB.
  const double kTop = kThreshold + (1.0 - 1.0 / kRatio) * (kVolume[0] - kThreshold);
  for (int f = 4; f < kStop - 1; ++f) {
    SCOPED_TRACE(f);
    // The voice's level reaches the bus through the engine's fast dB conversion (about 0.01 dB
    // from the exact logarithm).
    EXPECT_NEAR(kTop, tops[f], 0.02);
    for (int t = 0; t < 2; ++t) EXPECT_NEAR(-kTop, LevelDB(hdr, f, t) - LevelDB(ref, f, t), 0.1) << "tone " << t;
  }

  // Once the loud voice has stopped pushing, the window releases toward the threshold by the
  // per-frame coefficient; the quiet voice's gain follows it.
  int first = -1;
  for (int f = kStop; f < kFrames && first < 0; ++f)
    if (tops[f] < tops[kStop - 1] - 1e-3) first = f;
  ASSERT_GE(first, kStop);
  ASSERT_LE(first, kStop + 2);
  const double c = std::exp(-(double)m_uFrame / (kRate * kRelease));
  double expected = tops[first - 1];
  std::vector<double> gain(kFrames, -kTop);
  for (int f = first; f < kFrames; ++f) {
    expected = c * expected + (1.0 - c) * kThreshold;
    ASSERT_NEAR(expected, tops[f], 2e-3) << "frame " << f;
    gain[f] = -expected;
  }
  EXPECT_GT(tops[kFrames - 1] - kThreshold, 0.5) << "still releasing at the end: the run shows the curve";
  // A buffer ramps from the last frame's gain to this one's: its level is their linear mean.
  for (int f = first + 1; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    const double meanDB = 20.0 * std::log10(0.5 * (std::pow(10.0, gain[f - 1] / 20.0) + std::pow(10.0, gain[f] / 20.0)));
    EXPECT_NEAR(meanDB, LevelDB(hdr, f, 1) - LevelDB(ref, f, 1), 0.1);
  }
}

}  // namespace
}  // namespace vxtest
