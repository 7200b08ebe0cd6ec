// A game-parameter glide through a started engine rendering offline: the value set with a
// 500 ms transition moves one buffer step at a time and ends on its target.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gamesync/VxGameSyncQuery.h"
#include "gamesync/VxTransition.h"
#include "lower/VxLEngine.h"
#include "soundengine/OfflineEngineTest.h"

using namespace vxtest;

namespace {
class GameSyncOffline : public OfflineEngineTest {
 protected:
  float Value(VxGameObjectID in_obj, VX::SoundEngine::Query::RTPCValue_type& io_type) {
    float f = -1.f;
    EXPECT_EQ(VX_Success, VX::SoundEngine::Query::GetRTPCValue(kParam, in_obj, 0, f, io_type));
    return f;
  }
  static constexpr VxUniqueID kParam = 4242;
};
}  // namespace

TEST_F(GameSyncOffline, AGlideReachesItsTargetStepByStep) {
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParam, 2.f, 42));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  auto type = VX::SoundEngine::Query::RTPCValue_GameObject;
  EXPECT_EQ(2.f, Value(42, type));
  EXPECT_EQ(VX::SoundEngine::Query::RTPCValue_GameObject, type);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kParam, 12.f, 42, 500, VxCurveInterpolation_Linear));
  const VxUInt32 n = CVxTransition::Convert(500);
  ASSERT_GT(n, 2u);
  std::vector<float> seen;
  for (VxUInt32 frame = 0; frame < n + 5; ++frame) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    type = VX::SoundEngine::Query::RTPCValue_GameObject;
    seen.push_back(Value(42, type));
  }
  // One step of 10/n a buffer from 2, then exactly 12 from the n-th buffer on.
  for (VxUInt32 k = 1; k < n; ++k) EXPECT_NEAR(2.0 + 10.0 * k / n, seen[k - 1], 1e-4) << k;
  for (VxUInt32 k = n; k < seen.size(); ++k) EXPECT_EQ(12.f, seen[k - 1]);
  // The global scope never had a value: only the default applies there.
  type = VX::SoundEngine::Query::RTPCValue_Global;
  EXPECT_EQ(0.f, Value(42, type));
  EXPECT_EQ(VX::SoundEngine::Query::RTPCValue_Default, type);
}
