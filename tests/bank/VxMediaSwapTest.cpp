// Live media swap: the authoring tool announces new content for a source, the engine reads the
// new file through the stream manager (served here by the in-memory hook under the media ID),
// stops what plays the old bytes and installs the new ones, which sources then prefer. Offline
// rendering: the swap's read completes within the pass that starts it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bank/VxBankMgr.h"
#include "support/ConnectedTool.h"
#include "events/VxURenderer.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/MediaPlayback.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kBank = 91;
constexpr std::uint32_t kCodecPCM = 0x00010001;
constexpr std::uint32_t kMedia = 700;
constexpr std::uint32_t kHashBank = 0xA1, kHashNew = 0xB2, kHashNewer = 0xC3;

// A 48 kHz mono tone of that peak level (of full scale) carrying that content hash.
vxbank::Bytes Tone(double in_level, std::uint32_t in_hash, double in_seconds = 0.25) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.hasHash = true;
  m.hash = in_hash;
  m.data = vxbank::PcmSamples(vxbank::SineSamples(440.0, in_level, in_seconds, 48000));
  return vxbank::WritePcmVxm(m);
}

// The RMS of what was heard, the silence before and after left out.
double Rms(const std::vector<std::int16_t>& in_s) {
  size_t first = 0, last = in_s.size();
  while (first < last && std::abs(in_s[first]) < 100) ++first;
  while (last > first && std::abs(in_s[last - 1]) < 100) --last;
  double sum = 0;
  for (size_t i = first; i < last; ++i) sum += (double)in_s[i] * in_s[i];
  return last > first ? std::sqrt(sum / (double)(last - first)) : 0.0;
}

class MediaSwap : public MediaPlaybackTest {
 protected:
  void SetUp() override {
    MediaPlaybackTest::SetUp();
    g_pBankManager->EnableLiveAssetSwap(true);
    m_reports.reset(new ReportRecorder());
  }
  void TearDown() override {
    m_reports.reset();
    MediaPlaybackTest::TearDown();
  }
  // The bank of one sound (event kEvent, looping as asked) on kMedia, held in the bank.
  VxBankID LoadToneBank(std::uint16_t in_loops = 1) {
    const std::vector<Sound> sounds = {{kMedia, 301, 401, kEvent, kCodecPCM, false, in_loops}};
    return LoadBank(Bank(kBank, sounds, {m_bankMedia}), {});
  }
  // The file the tool's new media is read from.
  void ServeNewMedia(std::uint32_t in_id, const vxbank::Bytes& in_bytes) {
    m_stream.Hook().Set(std::to_string(in_id), in_bytes.data(), in_bytes.size());
  }
  // The bytes a source is handed now for the media (empty when none).
  vxbank::Bytes Served(std::uint32_t in_id) {
    VxMediaRef ref;
    g_pBankManager->GetMedia(in_id, SrcTypeMemory, ref, false, true);
    vxbank::Bytes b = ref.HasData() ? vxbank::Bytes(ref.pData, ref.pData + ref.uSize) : vxbank::Bytes();
    g_pBankManager->ReleaseMedia(ref);
    return b;
  }

  static constexpr std::uint32_t kEvent = 501;
  ConnectedTool m_tool;
  std::unique_ptr<ReportRecorder> m_reports;
  const vxbank::Bytes m_bankMedia = Tone(0.25, kHashBank);
  const vxbank::Bytes m_newMedia = Tone(0.5, kHashNew);
};

TEST_F(MediaSwap, AnnouncementsThatNeedNoReadAnswerAtOnce) {
  LoadToneBank();
  const VxUInt32 uEntries = g_pBankManager->NumMediaEntries();
  struct Case {
    const char* what;
    bool swapOn;
    std::uint32_t id, hash;
    VXRESULT want;
  } cases[] = {
      {"no hash", true, kMedia, 0xFFFFFFFFu, VX_Fail},
      {"content already loaded", true, kMedia, kHashBank, VX_DataReady},
      {"swapping off, a copy is loaded", false, kMedia, kHashNew, VX_DataReady},
      {"swapping off, nothing loaded", false, 999, kHashNew, VX_Fail},
  };
  for (const Case& c : cases) {
    g_pBankManager->EnableLiveAssetSwap(c.swapOn);
    EXPECT_EQ(c.want, g_pBankManager->UpdateAuthMedia(c.id, c.hash, CVxBankMgr::UpdateMode_Start, false)) << c.what;
    EXPECT_EQ(0u, g_pBankManager->NumSwappingMedia()) << c.what << ": no read starts";
    // An ID nobody holds leaves no entry behind.
    EXPECT_EQ(uEntries, g_pBankManager->NumMediaEntries()) << c.what;
  }
  EXPECT_EQ(m_bankMedia, Served(kMedia));
}

TEST_F(MediaSwap, NewMediaIsReadInstalledAndHeardInsteadOfTheBanksCopy) {
  LoadToneBank();
  const double before = Rms(Play(kEvent, "before.wav"));
  ASSERT_GT(before, 1000.0);
  ServeNewMedia(kMedia, m_newMedia);
  EXPECT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMedia, kHashNew, CVxBankMgr::UpdateMode_Start, false));
  EXPECT_EQ(1u, g_pBankManager->NumSwappingMedia());
  EXPECT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMedia, kHashNew, CVxBankMgr::UpdateMode_Start, false))
      << "the same update, still in flight";
  // Until the new bytes are in, the bank's copy (another content) is not handed out.
  EXPECT_TRUE(Served(kMedia).empty());
  EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(0u, g_pBankManager->NumSwappingMedia());
  EXPECT_EQ(1u, m_reports->CountOf(218));
  EXPECT_EQ(0u, m_reports->CountOf(219));
  EXPECT_EQ(m_newMedia, Served(kMedia));
  EXPECT_EQ(m_newMedia.size(), g_pBankManager->GetAuthoringMediaSize());
  // The new tone is twice as loud: the render follows it.
  const double after = Rms(Play(kEvent, "after.wav"));
  EXPECT_NEAR(20 * std::log10(2.0), 20 * std::log10(after / before), 0.05);
  EXPECT_EQ(VX_DataReady, g_pBankManager->UpdateAuthMedia(kMedia, kHashNew, CVxBankMgr::UpdateMode_Start, false));
}

TEST_F(MediaSwap, AVoicePlayingTheOldBytesStopsBeforeTheNewOnesGoIn) {
  LoadToneBank(0);  // loops for ever
  ServeNewMedia(kMedia, m_newMedia);
  ASSERT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMedia, kHashNew, CVxBankMgr::UpdateMode_Start, false));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(m_newMedia, Served(kMedia));
  // A voice plays the tool's copy; the next update must wait for it to stop.
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(1u, NumPlaying());
  const vxbank::Bytes newer = Tone(0.125, kHashNewer);
  ServeNewMedia(kMedia, newer);
  EXPECT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMedia, kHashNewer, CVxBankMgr::UpdateMode_Start, false));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(1u, g_pBankManager->NumSwappingMedia()) << "waits for the voice";
  EXPECT_EQ(1u, m_reports->CountOf(218));
  for (int i = 0; i < 10 && g_pBankManager->NumSwappingMedia(); ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(0u, NumPlaying()) << "the voice on the old bytes was stopped";
  EXPECT_EQ(0u, g_pBankManager->NumSwappingMedia());
  EXPECT_EQ(2u, m_reports->CountOf(218));
  EXPECT_EQ(newer, Served(kMedia));
  // The old copy of the tool went with the swap: only the new one counts against its room.
  EXPECT_EQ(newer.size(), g_pBankManager->GetAuthoringMediaSize());
}

TEST_F(MediaSwap, ASecondContentWhileTheFirstIsReadRestartsTheRead) {
  LoadToneBank();
  const vxbank::Bytes newer = Tone(0.125, kHashNewer);
  ServeNewMedia(kMedia, newer);  // what the tool holds by the time the file is read
  ASSERT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMedia, kHashNew, CVxBankMgr::UpdateMode_Start, false));
  EXPECT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMedia, kHashNewer, CVxBankMgr::UpdateMode_Start, false));
  ASSERT_EQ(1u, g_pBankManager->NumSwappingMedia());
  EXPECT_EQ(kHashNewer, g_pBankManager->FindSwappingMedia(kMedia)->uRequestedHash);
  EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(0u, g_pBankManager->NumSwappingMedia());
  EXPECT_EQ(1u, m_reports->CountOf(218));
  EXPECT_EQ(newer, Served(kMedia));
}

TEST_F(MediaSwap, FailuresLeaveThePreviousMediaAndTellTheTool) {
  LoadToneBank();
  const VxUInt32 uRefs = g_pBankManager->MediaRefCount(kMedia);
  // No file to read: code 219, the tool's hold on the entry goes, the bank's copy serves again.
  EXPECT_EQ(VX_Fail, g_pBankManager->UpdateAuthMedia(kMedia, kHashNew, CVxBankMgr::UpdateMode_Start, false));
  EXPECT_EQ(0u, g_pBankManager->NumSwappingMedia());
  EXPECT_EQ(1u, m_reports->CountOf(219));
  EXPECT_EQ(uRefs, g_pBankManager->MediaRefCount(kMedia));
  EXPECT_EQ(m_bankMedia, Served(kMedia));

  // No room for the tool's media and nothing to free: code 222; the update waits, not started.
  g_pBankManager->SetAuthoringMediaLimit(0);
  ServeNewMedia(kMedia + 1, m_newMedia);
  EXPECT_EQ(VX_InsufficientMemory,
            g_pBankManager->UpdateAuthMedia(kMedia + 1, kHashNew, CVxBankMgr::UpdateMode_Force, false));
  EXPECT_EQ(1u, m_reports->CountOf(222));
  EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(1u, g_pBankManager->NumSwappingMedia());
  EXPECT_TRUE(g_pBankManager->FindSwappingMedia(kMedia + 1)->bNotStarted);
  EXPECT_TRUE(Served(kMedia + 1).empty());
}

TEST_F(MediaSwap, ASourceWaitingForTheToolsMediaIsToldItIsNotReadyYet) {
  LoadToneBank();
  ServeNewMedia(kMedia, m_newMedia);
  ASSERT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(kMedia, kHashNew, CVxBankMgr::UpdateMode_Start, false));
  VxMediaRef ref;
  g_pBankManager->GetMedia(kMedia, SrcTypeMemory, ref);
  EXPECT_FALSE(ref.HasData());
  EXPECT_EQ(VX_FormatNotReady, g_pBankManager->UpdateMediaRef(ref));
  m_tool.bConnected = false;
  EXPECT_EQ(VX_Fail, g_pBankManager->UpdateMediaRef(ref)) << "no tool, no update coming";
  m_tool.bConnected = true;
  EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  EXPECT_EQ(VX_Success, g_pBankManager->UpdateMediaRef(ref));
  EXPECT_EQ(m_newMedia, vxbank::Bytes(ref.pData, ref.pData + ref.uSize));
  g_pBankManager->ReleaseMedia(ref);
}

TEST_F(MediaSwap, MediaNoBankHoldsIsFetchedFromTheToolWhenASoundAsksForIt) {
  // The sound's media is in no bank: the voice asks the tool, waits, then plays the new bytes.
  const std::vector<Sound> sounds = {{kMedia, 301, 401, kEvent, kCodecPCM, false, 1}};
  vxbank::Bytes bank = Bank(kBank, sounds, {m_bankMedia});
  VxBankID id = 0;
  {
    // The same bank without its media: only the sound and its event.
    vxbank::BankWriter w(kBank);
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.pluginID = kCodecPCM;
    src.inMemorySize = (std::uint32_t)m_newMedia.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(301, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(401, 0x0403, 301));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {401}));
    bank = w.Build();
  }
  ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
  ServeNewMedia(kMedia, m_newMedia);
  const std::vector<std::int16_t> got = Play(kEvent, "fetched.wav");
  EXPECT_EQ(1u, m_reports->CountOf(218));
  // The tone of the tool's media, at its level: 0.5 of full scale, panned to the centre.
  EXPECT_NEAR(0.5 * 32767 / std::sqrt(2.0) / std::sqrt(2.0), Rms(got), 0.01 * 32767 * 0.25);
}

TEST_F(MediaSwap, TheToolsOldestUnusedMediaIsFreedFirstWhenRoomRunsOut) {
  const vxbank::Bytes a = Tone(0.5, 0x11), b = Tone(0.5, 0x22);
  ServeNewMedia(801, a);
  ServeNewMedia(802, b);
  ASSERT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(801, 0x11, CVxBankMgr::UpdateMode_Force, false));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_NoDataReady, g_pBankManager->UpdateAuthMedia(802, 0x22, CVxBankMgr::UpdateMode_Force, false));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ((VxUInt32)(a.size() + b.size()), g_pBankManager->GetAuthoringMediaSize());
  // A copy in use is not freed: with 801 held, the room is made from 802.
  VxMediaRef held;
  g_pBankManager->GetMedia(801, SrcTypeMemory, held);
  ASSERT_TRUE(held.HasData());
  g_pBankManager->SetAuthoringMediaLimit((VxUInt32)(a.size() + b.size()));
  g_pBankManager->FreeCachedMedia();
  EXPECT_EQ(1u, g_pBankManager->NumMediaCopies(801));
  EXPECT_EQ(0u, g_pBankManager->NumMediaCopies(802));
  EXPECT_EQ((VxUInt32)a.size(), g_pBankManager->GetAuthoringMediaSize());
  g_pBankManager->ReleaseMedia(held);
  // Unused again, 801 is the oldest and goes next; then nothing is left to free and the walk ends.
  g_pBankManager->SetAuthoringMediaLimit(1);
  g_pBankManager->FreeCachedMedia();
  EXPECT_EQ(0u, g_pBankManager->NumMediaCopies(801));
  EXPECT_EQ(0u, g_pBankManager->GetAuthoringMediaSize());
  g_pBankManager->SetAuthoringMediaLimit(0);
  g_pBankManager->FreeCachedMedia();
}

}  // namespace
}  // namespace vxtest
