// Per-game-object overrides: offsets stored against the authored value, fades in linear gain,
// mutes that multiply in a voice's muted map, pushes to the registered targets of the game
// object, and records that go with their game object.
#include <gtest/gtest.h>

#include <cmath>

#include "gameobjects/VxModifiedNodes.h"
#include "hierarchy/PlayNode.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/IndexTestSupport.h"

using namespace vxtest;

namespace {

class Overrides : public HierarchyFixture {
 protected:
  void SetUp() override {
    HierarchyFixture::SetUp();
    n.SetVolume(-2.0f);
  }
  VxReal32 VolumeFor(CVxRegisteredObj* in_pObj) { return Walk(n, VxRTPCKey(in_pObj)).Volume(); }
  VxReal32 MuteFor(CVxRegisteredObj* in_pObj) {
    VxMutedMap m;
    Walk(n, VxRTPCKey(in_pObj), m);
    return m.Product();
  }
  CVxRegisteredObj a{1}, b{2};
  PlayNode n{10};
};

TEST_F(Overrides, AnAbsoluteValueIsStoredAsAnOffsetForItsGameObjectOnly) {
  n.SetVxProp(VxPropID_Volume, &a, VxValueMeaning_Absolute, -6.0f, VxCurveInterpolation_Linear, 0);
  VxReal32 v = 0;
  ASSERT_TRUE(n.GetVxProp(VxPropID_Volume, &a, v));
  EXPECT_FLOAT_EQ(-4.0f, v);
  EXPECT_FLOAT_EQ(-6.0f, VolumeFor(&a));
  EXPECT_FLOAT_EQ(-2.0f, VolumeFor(&b));
  EXPECT_FALSE(n.GetVxProp(VxPropID_Volume, &b, v));
}

TEST_F(Overrides, OffsetsAddUpAndTheDefaultReturnsToZero) {
  struct Step {
    VxUInt32 meaning;
    VxReal32 value, offset;
  };
  const Step steps[] = {{VxValueMeaning_Offset, 3.0f, 3.0f},
                        {VxValueMeaning_Offset, 3.0f, 6.0f},
                        {VxValueMeaning_Default, 0.0f, 0.0f},
                        {VxValueMeaning_Absolute, 1.0f, 1.0f}};  // authored pitch 0
  for (const Step& s : steps) {
    n.SetVxProp(VxPropID_Pitch, nullptr, s.meaning, s.value, VxCurveInterpolation_Linear, 0);
    VxReal32 v = 0;
    ASSERT_TRUE(n.GetVxProp(VxPropID_Pitch, nullptr, v));
    EXPECT_FLOAT_EQ(s.offset, v);
    EXPECT_FLOAT_EQ(s.offset, Walk(n, VxRTPCKey(&b)).Pitch());  // a global record: every game object
  }
}

TEST_F(Overrides, AVolumeFadeRunsInLinearGain) {
  // 1000 ms at 20 ms a tick: halfway the gain is halfway between 1 and 10^(-96/20).
  n.SetVxProp(VxPropID_Volume, &a, VxValueMeaning_Offset, -96.0f, VxCurveInterpolation_Linear, 1000);
  EXPECT_FLOAT_EQ(-2.0f, VolumeFor(&a));  // nothing yet
  Tick(25);
  const double gain = 1.0 + (std::pow(10.0, -96.0 / 20.0) - 1.0) * 0.5;
  EXPECT_NEAR(20.0 * std::log10(gain) - 2.0, VolumeFor(&a), 0.1);
  // A new absolute set retargets the running fade from where it is.
  n.SetVxProp(VxPropID_Volume, &a, VxValueMeaning_Absolute, -2.0f, VxCurveInterpolation_Linear, 200);
  Tick(10);
  EXPECT_NEAR(-2.0f, VolumeFor(&a), 0.01);
}

TEST_F(Overrides, AChangeAtOnceReachesTheTargetsOfItsGameObject) {
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(1, VxPropID_Volume, 5), MinusX()));  // the node drives the volume
  RecordingTarget ta{VxRTPCKey(&a)}, tb{VxRTPCKey(&b)};
  ta.RegisterParamTarget(&n);
  tb.RegisterParamTarget(&n);
  n.SetVxProp(VxPropID_Volume, &a, VxValueMeaning_Offset, -3.0f, VxCurveInterpolation_Linear, 0);
  ASSERT_EQ(1u, ta.pushes.size());
  EXPECT_FLOAT_EQ(-3.0f, ta.pushes[0].value);
  EXPECT_FLOAT_EQ(-3.0f, ta.pushes[0].delta);
  EXPECT_EQ(10u, ta.pushes[0].nodeID);
  EXPECT_TRUE(tb.pushes.empty());
  // The same value again: one push of no change.
  n.SetVxProp(VxPropID_Volume, &a, VxValueMeaning_Absolute, -5.0f, VxCurveInterpolation_Linear, 500);
  ASSERT_EQ(2u, ta.pushes.size());
  EXPECT_FLOAT_EQ(0.0f, ta.pushes[1].delta);
}

TEST_F(Overrides, MutesMultiplyAndAPerObjectUnmuteKeepsAGlobalMute) {
  n.Mute(&a, VxCurveInterpolation_Linear, 0);
  EXPECT_EQ(0.0f, MuteFor(&a));
  EXPECT_EQ(1.0f, MuteFor(&b));
  n.Mute(nullptr, VxCurveInterpolation_Linear, 0);
  n.Unmute(&a, VxCurveInterpolation_Linear, 0);
  EXPECT_EQ(0.0f, MuteFor(&a));  // the global entry stays
  EXPECT_EQ(0.0f, MuteFor(&b));
  n.UnmuteAll(VxCurveInterpolation_Linear, 0);
  EXPECT_EQ(1.0f, MuteFor(&a));
  // A 500 ms mute fade: halfway the ratio is halfway.
  n.Mute(&b, VxCurveInterpolation_Linear, 500);
  Tick(12);
  EXPECT_NEAR(0.52f, MuteFor(&b), 0.03f);
  Tick(20);
  EXPECT_EQ(0.0f, MuteFor(&b));
  EXPECT_FALSE(n.muteTold.empty());
  EXPECT_EQ(0.0f, n.muteTold.back());
  // Unmuting a global record that was never muted does nothing.
  PlayNode m(11);
  m.Unmute(nullptr, VxCurveInterpolation_Linear, 0);
  EXPECT_EQ(nullptr, m.GetGlobalSIS());
}

TEST_F(Overrides, ResetReturnsPerObjectOverridesAtOnceAndTheGlobalOneWithItsFade) {
  n.SetVxProp(VxPropID_LPF, &a, VxValueMeaning_Offset, 30.0f, VxCurveInterpolation_Linear, 0);
  n.SetVxProp(VxPropID_LPF, nullptr, VxValueMeaning_Offset, 20.0f, VxCurveInterpolation_Linear, 0);
  n.ResetVxProp(VxPropID_LPF, VxCurveInterpolation_Linear, 200);
  VxReal32 v = 1;
  ASSERT_TRUE(n.GetVxProp(VxPropID_LPF, &a, v));
  EXPECT_EQ(0.0f, v);
  ASSERT_TRUE(n.GetVxProp(VxPropID_LPF, nullptr, v));
  EXPECT_EQ(20.0f, v);  // fading
  Tick(10);
  ASSERT_TRUE(n.GetVxProp(VxPropID_LPF, nullptr, v));
  EXPECT_EQ(0.0f, v);
}

TEST_F(Overrides, AGoneGameObjectsRecordsLeaveEveryNode) {
  // The game object's list names its nodes by ID: they are found through the index.
  CVxAudioLibIndex index;
  ASSERT_TRUE(index.Init());
  g_pIndex = &index;
  PlayNode m(12);
  ASSERT_TRUE(AddToIndex(index.GetAudioNode(), &n));
  ASSERT_TRUE(AddToIndex(index.GetAudioNode(), &m));
  n.SetVxProp(VxPropID_Volume, &a, VxValueMeaning_Offset, -6.0f, VxCurveInterpolation_Linear, 1000);  // fading
  m.Mute(&a, VxCurveInterpolation_Linear, 0);
  n.SetVxProp(VxPropID_Volume, &b, VxValueMeaning_Offset, -1.0f, VxCurveInterpolation_Linear, 0);
  ASSERT_EQ(2u, n.SISOwner().NumGameObjSIS());
  ASSERT_TRUE(a.DeleteComponent<CVxModifiedNodes>());  // what the object's end does
  EXPECT_EQ(1u, n.SISOwner().NumGameObjSIS());
  EXPECT_EQ(0u, m.SISOwner().NumGameObjSIS());
  EXPECT_FLOAT_EQ(-2.0f, VolumeFor(&a));
  EXPECT_FLOAT_EQ(-3.0f, VolumeFor(&b));
  Tick(60);  // the fade whose record went ends without telling anyone
  m.Release();
  n.Release();
  index.Term();
  g_pIndex = nullptr;
}

}  // namespace
