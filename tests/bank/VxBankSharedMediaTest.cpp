// A bank's media against the end of its DATA block. One media held by two loaded banks: when the
// bank a voice plays from goes, the voice moves to the other bank's copy, and everything that
// reads the bytes in place moves with it (the source's cursor, the pitch node's held input), so
// that nothing reads the block the kill record frees (offline: the unload's kill record is
// processed within the unload, between two frames). And the media table hands out no copy of a
// block that is being freed: the copies leave it first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <atomic>

#include "bank/BankTestSupport.h"
#include "bank/VxBankMgr.h"
#include "memory/VxCrtMemHooks.h"
#include "events/VxURenderer.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/MediaPlayback.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kCodecPCM = 0x00010001;
constexpr std::uint32_t kMedia = 720;
constexpr std::uint32_t kBankLoud = 93, kBankQuiet = 94;
constexpr std::uint32_t kEventLoud = 521, kEventQuiet = 522;

// A second of a 48 kHz mono tone at that peak level: both levels give media of one size.
vxbank::Bytes Tone(double in_level) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(vxbank::SineSamples(440.0, in_level, 1.0, 48000));
  return vxbank::WritePcmVxm(m);
}

class BankSharedMedia : public MediaPlaybackTest {
 protected:
  // Each bank plays the shared media through a sound of its own.
  vxbank::Bytes LoudBank() const { return Bank(kBankLoud, {{kMedia, 311, 411, kEventLoud, kCodecPCM, false, 1}}, {m_loud}); }
  vxbank::Bytes QuietBank() const {
    return Bank(kBankQuiet, {{kMedia, 312, 412, kEventQuiet, kCodecPCM, false, 1}}, {m_quiet});
  }
  // The capture of one bank's event played alone, to its end.
  std::vector<std::int16_t> Reference(const vxbank::Bytes& in_bank, std::uint32_t in_bankID, std::uint32_t in_event,
                                      const char* in_name) {
    LoadBank(in_bank, {});
    std::vector<std::int16_t> s = Play(in_event, in_name);
    UnloadBank(in_bankID);
    return s;
  }

  const vxbank::Bytes m_loud = Tone(0.5);
  const vxbank::Bytes m_quiet = Tone(0.25);
};

TEST_F(BankSharedMedia, AVoiceWhoseBankGoesPlaysOnFromTheOtherBanksCopy) {
  ASSERT_EQ(m_loud.size(), m_quiet.size()) << "the copies must be of one size to stand for each other";
  const std::vector<std::int16_t> loud = Reference(LoudBank(), kBankLoud, kEventLoud, "loud.wav");
  const std::vector<std::int16_t> quiet = Reference(QuietBank(), kBankQuiet, kEventQuiet, "quiet.wav");
  ASSERT_EQ(loud.size(), quiet.size());

  // The loud bank's voice starts on the only copy there is; the quiet bank comes in while it
  // plays, and the loud bank goes.
  const vxbank::Bytes loudBank = LoudBank(), quietBank = QuietBank();
  LoadBank(loudBank, {});
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("moved.wav"));
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kEventLoud, kObj));
  constexpr size_t kFramesBefore = 20;
  for (size_t i = 0; i < kFramesBefore; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  LoadBank(quietBank, {});
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnloadBank(kBankLoud, nullptr));
  EXPECT_EQ(1u, NumPlaying()) << "the voice was not stopped: another copy serves";
  {
    HangWatchdog watchdog("the moved voice playing to its end", std::chrono::seconds(20));
    for (int i = 0; i < 300 && NumPlaying() != 0; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  EXPECT_EQ(0u, NumPlaying());
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  const std::vector<std::int16_t> got = WavLeftChannel(m_capture.m_files.files["moved.wav"]);

  // Up to the unload it is the loud copy, from the next frame on the quiet one, sample for sample
  // (the same tone at half the level; the one frame around the move is left out).
  ASSERT_GE(got.size(), quiet.size());
  const size_t uSwitch = kFramesBefore * m_uFrame;
  size_t badBefore = 0, badAfter = 0, heardAfter = 0;
  for (size_t i = 0; i + m_uFrame < uSwitch; ++i)
    if (std::abs(got[i] - loud[i]) > 2) ++badBefore;
  for (size_t i = uSwitch + m_uFrame; i < quiet.size(); ++i) {
    if (std::abs(got[i] - quiet[i]) > 2) ++badAfter;
    if (std::abs(quiet[i]) > 1000) ++heardAfter;
  }
  EXPECT_EQ(0u, badBefore);
  EXPECT_EQ(0u, badAfter) << "after the move the voice reads the copy it holds";
  EXPECT_GT(heardAfter, (quiet.size() - uSwitch) / 4) << "the tone went on";

  UnloadBank(kBankQuiet);
  EXPECT_EQ(0u, g_pBankManager->NumMediaEntries());
  EXPECT_EQ(0u, g_pBankManager->GetBankListRef().Length());
}

// The C heap, with a look at the media table each time bank data is freed: how many bank copies
// it still lists that point into the block going.
struct BankDataFreeWatch {
  static std::atomic<bool> s_bArmed;
  static std::atomic<int> s_iListedAtFree;
  static void Free(VxMemID in_memID, void* in_p) {
    if (s_bArmed && in_p && in_memID == kVxMemID_BankData && g_pBankManager)
      g_pBankManager->ForEachMediaEntry([&](const VxMediaEntry& in_e) {
        for (VxUInt32 i = 0; i < in_e.NumMedia(); ++i) {
          const VxMediaInfo& info = in_e.MediaAt(i);
          if (info.eType == VxMediaInfo::Bank && info.owner.pSlot && info.owner.pSlot->m_pData == in_p) ++s_iListedAtFree;
        }
      });
    VX::MemoryMgr::VxCrtFree(in_memID, in_p);
  }
  static VxMemSettings& Settings() {
    static VxMemSettings s;
    VX::MemoryMgr::GetDefaultSettings(s);
    VX::MemoryMgr::GetCrtHooks(s);
    s.pfFree = &Free;
    return s;
  }
};
std::atomic<bool> BankDataFreeWatch::s_bArmed{false};
std::atomic<int> BankDataFreeWatch::s_iListedAtFree{0};

class BankDataRelease : public BankTest {
 protected:
  BankDataRelease() : BankTest(BankDataFreeWatch::Settings()) {}
  void SetUp() override {
    ASSERT_TRUE(m_mem.Owns()) << "the watching memory manager must be the one running";
    BankTest::SetUp();
    BankDataFreeWatch::s_iListedAtFree = 0;
  }
  void TearDown() override {
    BankDataFreeWatch::s_bArmed = false;
    BankTest::TearDown();
  }
};

TEST_F(BankDataRelease, TheTableListsNoCopyOfABlockThatIsFreed) {
  vxbank::BankWriter w(97);
  w.Media(730, Tone(0.5));
  w.Media(731, Tone(0.25));
  const Bytes bank = w.Build();
  CVxUsageSlot* pSlot = nullptr;
  ASSERT_EQ(VX_Success, Load(bank, VxBankLoadSource::MemoryCopy, &pSlot));
  ASSERT_NE(nullptr, pSlot);
  ASSERT_NE(nullptr, pSlot->m_pData) << "a memory copy holds its own DATA block";
  ASSERT_EQ(2u, Mgr().NumMediaEntries());
  BankDataFreeWatch::s_bArmed = true;
  ASSERT_EQ(VX_Success, Unload(97));
  BankDataFreeWatch::s_bArmed = false;
  EXPECT_EQ(0, BankDataFreeWatch::s_iListedAtFree.load());
  EXPECT_EQ(0u, Mgr().NumMediaEntries());
  EXPECT_EQ(0u, NumBanks());
}

}  // namespace
}  // namespace vxtest
