// The output-gain normalisation of a game object's listener associations (room busses).
#include <gtest/gtest.h>

#include "gameobjects/VxConnectedListeners.h"
#include "support/ScopedMemoryMgr.h"

TEST(VxConnectedListeners, OutputGainNormalisationSumsTheGainsTowardOtherListeners) {
  vxtest::ScopedMemoryMgr mem;
  CVxConnectedListeners c;
  EXPECT_EQ(1.0f, c.GetOutputGainNormalizationFactor());  // nothing associated
  c.SetUserGain(10, 0.5f);
  c.SetUserGain(11, 0.5f);
  EXPECT_FLOAT_EQ(1.0f, c.GetOutputGainNormalizationFactor());
  // Aux sends count unless their bus is 0.
  const VxAuxSendValue sends[] = {{20, 7, 0.25f}, {21, 0, 4.0f}, {22, 8, 0.75f}};
  c.SetAuxGains(sends, 3);
  EXPECT_FLOAT_EQ(1.0f / 2.0f, c.GetOutputGainNormalizationFactor());
  // Gains at or below the volume threshold: no normalisation.
  CVxConnectedListeners quiet;
  quiet.SetUserGain(10, 0.0f);
  EXPECT_EQ(1.0f, quiet.GetOutputGainNormalizationFactor());
}
