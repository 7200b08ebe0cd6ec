// A streamed sound whose media only the authoring tool holds: the game's own device lacks the
// file, so the stream manager falls back on the remote device, whose requests the test peer
// answers from a thread of its own while the offline frame waits for the data. The capture must
// be the tone the file holds, sample for sample what the same media gives from bank memory.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "comm/RemoteFileTool.h"
#include "comm/VxRemoteLLIO.h"
#include "bank/VxBankMgr.h"
#include "jobs/VxGlobalLock.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/Goertzel.h"
#include "support/MediaPlayback.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kPcm = 0x00010001;

class RemoteMediaPlayback : public MediaPlaybackTest {};

TEST_F(RemoteMediaPlayback, AStreamedSoundWhoseFileOnlyTheToolHoldsPlaysItsSamples) {
  ASSERT_TRUE(m_stream.Ok());
  const double kRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  const vxbank::Bytes media = vxbank::WriteToneVxm(440.0, 0.5, 0.5, (std::uint32_t)kRate);

  VX::RemoteLLIO llio(false);
  RemoteFileTool tool(llio);
  {
    CVxFunctionCritical lock;  // the connect command runs in the command dispatch
    tool.Send(RemoteFileTool::Connect(12345));
  }
  EXPECT_EQ(12345u, g_pBankManager->GetAuthoringMediaLimit());
  ASSERT_NE(VX_INVALID_DEVICE_ID, llio.GetDeviceID());
  tool.AddFile("701", media);  // asked for by file ID
  tool.Serve();

  const std::vector<Sound> sounds = {{701, 51, 52, 53, kPcm, true, 1}, {702, 61, 62, 63, kPcm, false, 1}};
  const VxBankID bank = LoadBank(Bank(71, sounds, {{}, media}), {});  // the game's device serves nothing
  const std::vector<std::int16_t> got = Play(53, "remote.wav");
  const std::vector<std::int16_t> want = Play(63, "memory.wav");
  ExpectWithin2Lsb(got, want, "streamed from the tool against played from bank memory");

  // The tone the file holds, at its frequency and nowhere near its neighbours.
  std::vector<double> left(got.begin(), got.end());
  const size_t n = std::min<size_t>(left.size(), (size_t)(0.4 * kRate));
  EXPECT_EQ(1, StrongestTone(left, n / 4, n, {330.0, 440.0, 550.0, 880.0}, kRate, 100.0));
  EXPECT_GT(tool.Served(0), 0u);
  EXPECT_GT(tool.Served(1), 0u);
  EXPECT_GE(tool.BytesServed(), (VxUInt64)vxbank::DataOffsetOf(media));

  UnloadBank(bank);
  tool.StopServing();
}

}  // namespace
}  // namespace vxtest
