// The matrix of a connection not panned relative to a listener: objects outputs, kept previous
// matrices, 2D panning on the device's speaker information and its out-of-range report.
#include <gtest/gtest.h>

#include <cmath>

#include "gameobjects/VxListener.h"
#include "lower/VxMixConnection.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

TEST(VxListenerMatrix, NonRelativeConnectionsTakeTheirMatrixFrom2DPanning) {
  vxtest::MonitorScope monitor(65536);
  vxtest::LocalOutputCapture capture;
  CVxSpeakerPan::SpeakerInfo info;
  const VxChannelConfig st = VxChannelConfig::Standard(0x3), c51 = VxChannelConfig::Standard(0x60F);
  VxPositioningData d;
  d.behavioral.panX = -1.0f;
  d.behavioral.panType = VxSpeakerPanning_BalanceFade;
  const VX::Monitor::MsgContext ctx(7, 8, 9);
  VxAudioMix mix;
  ASSERT_EQ(VX_Success, mix.Allocate(2, 6));
  const VxUInt32 n = VX::SpeakerVolumes::Matrix::GetNumElements(2, 6);
  for (VxUInt32 i = 0; i < n; ++i) mix.Prev()[i] = 0.25f;
  for (VxUInt32 i = 0; i < n; ++i) mix.Next()[i] = -1.0f;
  // Kept: no recompute and the last frame was heard.
  CVxListener::ComputeSpeakerMatrix(false, st, c51, false, d, &info, mix, ctx);
  for (VxUInt32 i = 0; i < n; ++i) EXPECT_EQ(0.25f, mix.Next()[i]) << i;
  // No device: nothing written.
  for (VxUInt32 i = 0; i < n; ++i) mix.Next()[i] = -1.0f;
  CVxListener::ComputeSpeakerMatrix(true, st, c51, false, d, nullptr, mix, ctx);
  EXPECT_EQ(-1.0f, mix.Next()[0]);
  // Computed: the balance-fade matrix, and the range check names the call.
  const bool bWas = g_settings.bDebugOutOfRangeCheckEnabled;
  const VxReal32 fLimit = g_settings.fDebugOutOfRangeLimit;
  g_settings.bDebugOutOfRangeCheckEnabled = true;
  // Full left: the left input feeds L and SL at 1 (square roots taken through the hardware
  // estimates, within a few thousandths of it on any processor), above this limit.
  g_settings.fDebugOutOfRangeLimit = 0.99f;
  CVxListener::ComputeSpeakerMatrix(false, st, c51, true, d, &info, mix, ctx);
  VxReal32 ref[2 * 8];
  CVxSpeakerPan::GetSpeakerVolumes2DPan(-1.0f, 0, 0, d.behavioral.center, VxSpeakerPanning_BalanceFade, st, c51, ref, nullptr);
  for (VxUInt32 i = 0; i < n; ++i) EXPECT_EQ(ref[i], mix.Next()[i]) << i;
  EXPECT_NEAR(1.0, mix.Next()[0], 3e-3);
  EXPECT_NEAR(1.0, mix.Next()[3], 3e-3);
  g_settings.fDebugOutOfRangeLimit = 16.0f;
  CVxListener::ComputeSpeakerMatrix(true, st, c51, false, d, &info, mix, ctx);  // within the limit: silent
  g_settings.bDebugOutOfRangeCheckEnabled = bWas;
  g_settings.fDebugOutOfRangeLimit = fLimit;
  monitor->DispatchAll();
  const auto out = capture.Outputs();
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(VX::Monitor::ErrorCode_AudioOutOfRange, out[0].eCode);
  EXPECT_NE(std::string::npos, out[0].message.find("ComputeSpeakerMatrix2D"));
  EXPECT_EQ(7u, out[0].playingID);
  EXPECT_EQ(8u, out[0].gameObjID);
  // An objects output: assignment by position, no device needed.
  VxChannelConfig obj;
  obj.SetObject();
  obj.uNumChannels = 2;
  VxAudioMix m2;
  ASSERT_EQ(VX_Success, m2.Allocate(2, 2));
  CVxListener::ComputeSpeakerMatrix(false, st, obj, false, d, nullptr, m2, ctx);
  EXPECT_EQ(1.0f, m2.Next()[0]);
  EXPECT_EQ(0.0f, m2.Next()[1]);
  EXPECT_EQ(1.0f, m2.Next()[5]);
}
