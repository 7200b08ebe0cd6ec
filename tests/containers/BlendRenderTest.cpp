// A sound designer's blend container, end to end: a bank written by the bank writer holds a blend
// over the game parameter "Speed" of two looping tones (A falls from ratio 1 at speed 0 to 0 at
// 100, B rises the other way); "Play_Blend" is posted through VX::SoundEngine::PostEvent, Speed is
// set through SetRTPCValue, and the main device's output is rendered offline and captured. Each
// tone's level is read from the capture by the test's own Goertzel filter and compared with its
// fade curve's ratio, computed here.
#include <gtest/gtest.h>

#include <cmath>

#include "containers/BlendTestSupport.h"

namespace vxtest {
namespace {

using vxbank::GraphPoint;

constexpr int kSettle = 3;  // buffers for a volume ramp to end

double Db(double in_f) { return 20.0 * std::log10(in_f); }

class BlendRender : public BlendFixture {
 protected:
  // Renders kSettle buffers, then a block; the amplitudes of tones 0 and 1 in the block.
  std::pair<double, double> Measure() {
    const int kBlock = (int)((kToneFrames + m_uFrame - 1) / m_uFrame);  // buffers of one measured block
    Render(kSettle + kBlock);
    m_uBuffers += kSettle + kBlock;
    const std::vector<double> left = StopCapture();
    const size_t first = (size_t)(m_uBuffers - kBlock) * m_uFrame;
    EXPECT_GE(left.size(), first + kToneFrames);
    StartCapture();
    m_uBuffers = 0;
    return {Amplitude(left, first, 0), Amplitude(left, first, 1)};
  }
  int m_uBuffers = 0;
};

TEST_F(BlendRender, EachChildsLevelFollowsItsFadeCurveAlongSpeed) {
  vxbank::BlendRecipe b;
  b.layers.push_back(LayerOver(1, "Speed", {vxbank::LinearFade(0, 100, false), vxbank::LinearFade(0, 100, true)}));
  Load(b, 2);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());  // the bank's objects settle
  Set("Speed", 0);
  StartCapture();
  ASSERT_NE(0u, Post());
  // Each child alone at its full level gives the reference of its ratio 1.
  const auto at0 = Measure();
  Set("Speed", 100);
  const auto at100 = Measure();
  const double fullA = at0.first, fullB = at100.second;
  ASSERT_GT(fullA, 0.1);
  ASSERT_GT(fullB, 0.1);
  EXPECT_LT(at0.second, fullB * 1e-3) << "B is silent at speed 0";
  EXPECT_LT(at100.first, fullA * 1e-3) << "A is silent at speed 100";
  for (double speed : {25.0, 50.0, 75.0}) {
    SCOPED_TRACE(speed);
    Set("Speed", (VxReal32)speed);
    const auto m = Measure();
    const double ratioA = 1.0 - speed / 100.0, ratioB = speed / 100.0;
    EXPECT_NEAR(Db(ratioA), Db(m.first / fullA), 0.1);
    EXPECT_NEAR(Db(ratioB), Db(m.second / fullB), 0.1);
  }
}

// The value already stands mid-fade when the blend is posted: the children's first pass gives
// each its curve's ratio, before the value ever moves.
TEST_F(BlendRender, APostWithTheValueMidFadeStartsEachChildAtItsRatio) {
  vxbank::BlendRecipe b;
  b.layers.push_back(LayerOver(1, "Speed", {vxbank::LinearFade(0, 100, false), vxbank::LinearFade(0, 100, true)}));
  Load(b, 2);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  StartCapture();
  // One post at each value, the last stopped first; the ends give each child's level at ratio 1.
  auto postAt = [this](VxReal32 in_fSpeed) {
    VX::SoundEngine::StopAll();
    Render(kSettle);
    m_uBuffers += kSettle;
    Set("Speed", in_fSpeed);
    EXPECT_NE(0u, Post());
    return Measure();
  };
  const double fullA = postAt(0).first, fullB = postAt(100).second;
  ASSERT_GT(fullA, 0.1);
  ASSERT_GT(fullB, 0.1);
  for (double speed : {25.0, 50.0, 75.0}) {
    SCOPED_TRACE(speed);
    const auto m = postAt((VxReal32)speed);
    EXPECT_NEAR(Db(1.0 - speed / 100.0), Db(m.first / fullA), 0.1);
    EXPECT_NEAR(Db(speed / 100.0), Db(m.second / fullB), 0.1);
  }
}

TEST_F(BlendRender, AContinuousBlendStopsAChildOutsideItsRangeAndRestartsItOnReturn) {
  // A audible on [0, 50] (ratio 1 - speed / 50), B on [50, 100] (ratio (speed - 50) / 50).
  const std::vector<GraphPoint> low = {{0, 1, 4}, {50, 0, 9}, {100, 0, 9}};
  const std::vector<GraphPoint> high = {{0, 0, 9}, {50, 0, 4}, {100, 1, 9}};
  vxbank::BlendRecipe b;
  b.continuous = true;
  b.layers.push_back(LayerOver(1, "Speed", {low, high}));
  Load(b, 2);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  Set("Speed", 20);
  StartCapture();
  ASSERT_NE(0u, Post());
  const auto first20 = Measure();
  EXPECT_TRUE(Voices(1).empty());
  Set("Speed", 70);
  const auto at70 = Measure();
  EXPECT_TRUE(Voices(0).empty()) << "A stopped outside its range";
  EXPECT_EQ(1u, Voices(1).size()) << "B started inside its range";
  Set("Speed", 20);
  const auto again20 = Measure();
  EXPECT_EQ(1u, Voices(0).size()) << "A restarted on return";
  EXPECT_TRUE(Voices(1).empty());

  // Heard: A alone at 20 (ratio 0.6), B alone at 70 (ratio 0.4), A again at 20 as loud as before.
  ASSERT_GT(first20.first, 0.05);
  EXPECT_LT(first20.second, first20.first * 1e-3);
  EXPECT_LT(at70.first, at70.second * 1e-3);
  EXPECT_NEAR(Db(0.4 / 0.6), Db(at70.second / first20.first), 0.1);
  EXPECT_NEAR(0.0, Db(again20.first / first20.first), 0.1);
  EXPECT_LT(again20.second, again20.first * 1e-3);
}

// A layer's RTPC curve acts on the children it covers as their own curve would: here the volume
// of the child falls from 0 dB at Load 0 to -12 dB at Load 100, live, without any crossfade.
TEST_F(BlendRender, ALayersRtpcCurveActsOnTheChildrenItCovers) {
  vxbank::BlendRecipe b;
  vxbank::BlendLayerRecipe l = LayerOver(1, nullptr, {{}});
  vxbank::RtpcCurveRecipe volume;
  volume.syncID = vxbank::IdOf("Load");
  volume.accum = 2;  // additive
  volume.paramID = 0;  // volume, dB
  volume.curveID = 3;
  volume.points = {{0, 0, 4}, {100, -12, 4}};
  l.curves.push_back(volume);
  b.layers.push_back(l);
  Load(b, 2);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  Set("Load", 0);
  StartCapture();
  ASSERT_NE(0u, Post());
  const auto at0 = Measure();
  Set("Load", 100);
  const auto at100 = Measure();
  Set("Load", 50);
  const auto at50 = Measure();
  ASSERT_GT(at0.first, 0.1);
  EXPECT_NEAR(-12.0, Db(at100.first / at0.first), 0.1);
  EXPECT_NEAR(-6.0, Db(at50.first / at0.first), 0.1);
  // The child the layer does not cover keeps its level.
  EXPECT_NEAR(0.0, Db(at100.second / at0.second), 0.1);
}

}  // namespace
}  // namespace vxtest
