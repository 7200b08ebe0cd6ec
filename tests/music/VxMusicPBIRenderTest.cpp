// Music clip voices rendered offline: a clip's playback instance is made by the music renderer
// inside a frame (as a sub-track context makes it) and heard in the main device's capture. The
// tone's frequency is read with the test's own filters, onsets and ends as the first and last
// samples that are not silent, never asked of the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "containers/VxSound.h"
#include "gameobjects/VxRegistryMgr.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicPBI.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/Goertzel.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbMusicWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr std::uint32_t kTone = 900;   // 440 Hz, 1 s, amplitude 0.5
constexpr std::uint32_t kClick = 901;  // a click at its first sample
constexpr std::uint32_t kLevel = 902;  // a constant 0.25 for 1 s

vxbank::Bytes Pcm(const std::vector<std::int16_t>& in_s) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = kRate;
  m.data = vxbank::PcmSamples(in_s);
  return vxbank::WritePcmVxm(m);
}

class MusicVoiceRender : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
    std::vector<std::int16_t> tone(kRate), level(kRate, 8192);
    for (VxUInt32 i = 0; i < kRate; ++i) tone[i] = (std::int16_t)std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
    vxbank::BankWriter w(vxbank::IdOf("MusicVoices"));
    const std::map<std::uint32_t, vxbank::Bytes> media = {{kTone, Pcm(tone)}, {kClick, vxbank::ClickMedia(kRate, 4800)}, {kLevel, Pcm(level)}};
    for (const auto& m : media) {
      w.Media(m.first, m.second);
      vxbank::SourceRecord src;
      src.sourceID = m.first;
      src.inMemorySize = (std::uint32_t)m.second.size();
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(m.first + 100, src));
    }
    m_bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(m_bank.data(), (VxUInt32)m_bank.size(), m_bankID));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGlobalCallback(&OnFrame, VxGlobalCallbackLocation_BeginRender, this));
  }
  void TearDown() override {
    VX::SoundEngine::UnregisterGlobalCallback(&OnFrame, VxGlobalCallbackLocation_BeginRender);
    if (m_bankID) VX::SoundEngine::UnloadBank(m_bankID, nullptr);
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }

  // Plays the clip of the media's sound inside the current frame as a sub-track context would:
  // a playing ID of its own that ends with the voice. Audio thread, in a frame.
  CVxMusicPBI* PlayClip(std::uint32_t in_media, VxReal32 in_fSpeed, VxUInt32 in_uFrameOffset, VxUInt32 in_uSourceOffset = 0,
                        CVxMusicCtx* in_pParent = nullptr) {
    CVxSound* pSound = static_cast<CVxIndexItem<CVxSound>&>(g_pIndex->GetAudioNode()).GetPtrAndAddRef(in_media + 100);
    EXPECT_NE(nullptr, pSound);
    if (!pSound) return nullptr;
    CVxRegisteredObj* pObj = g_pRegistryMgr->GetObjAndAddref(42);
    const VxPlayingID id = VX::SoundEngine::GetNewPlayingID();
    EXPECT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(id, 42, 0, 0, &OnEvent, this, VX_END_OF_EVENT));
    UserParams user;
    user.Init(id, VxCustomParamType());
    TransParams trans;
    VxTrackSrc clip;
    clip.sourceID = in_media;
    CVxMusicPBI* pPBI = nullptr;
    m_eLastPlay = CVxMusicRenderer::Play(in_pParent, pSound, &pSound->Source(), pObj, trans, user, false, clip, in_uSourceOffset,
                                         in_uFrameOffset, in_fSpeed, pPBI);
    g_pPlayingMgr->RemoveItemActiveCount(id);
    if (pObj) pObj->Release();
    pSound->Release();
    return pPBI;
  }

  // Renders in_frames buffers, in_each(f) running inside each frame; the capture's left side.
  std::vector<double> Render(VxUInt32 in_frames, std::function<void(VxUInt32)> in_each) {
    m_each = in_each;
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("music.wav"));
    for (m_uFrameIndex = 0; m_uFrameIndex < in_frames; ++m_uFrameIndex) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    m_each = nullptr;
    std::vector<double> out;
    for (std::int16_t v : WavLeftChannel(m_capture.m_files.files["music.wav"])) out.push_back(v / 32768.0);
    m_capture.m_files.files.clear();
    return out;
  }
  static long FirstSound(const std::vector<double>& in_s, double in_floor = 1e-4) {
    for (size_t i = 0; i < in_s.size(); ++i)
      if (std::fabs(in_s[i]) > in_floor) return (long)i;
    return -1;
  }
  static long LastSound(const std::vector<double>& in_s, double in_floor = 1e-4) {
    for (size_t i = in_s.size(); i-- > 0;)
      if (std::fabs(in_s[i]) > in_floor) return (long)i;
    return -1;
  }
  // Positive-going zero crossings per second over [first, last): the tone's frequency.
  static double CrossingRate(const std::vector<double>& in_s, size_t in_first, size_t in_last) {
    int n = 0;
    double firstAt = -1, lastAt = -1;
    for (size_t i = in_first + 1; i < in_last && i < in_s.size(); ++i) {
      if (in_s[i - 1] < 0.0 && in_s[i] >= 0.0) {
        const double at = (double)(i - 1) + in_s[i - 1] / (in_s[i - 1] - in_s[i]);
        if (firstAt < 0) firstAt = at;
        lastAt = at;
        ++n;
      }
    }
    return n > 1 ? (n - 1) * (double)kRate / (lastAt - firstAt) : 0.0;
  }

  static void OnFrame(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie) {
    MusicVoiceRender* p = static_cast<MusicVoiceRender*>(in_pCookie);
    if (p->m_each) p->m_each(p->m_uFrameIndex);
  }
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == VX_END_OF_EVENT) ++static_cast<MusicVoiceRender*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_uEnded;
  }

  MemoryCaptureWriterFactory m_capture;
  vxbank::Bytes m_bank;
  VxBankID m_bankID = 0;
  std::function<void(VxUInt32)> m_each;
  VxUInt32 m_uFrameIndex = 0;
  VxUInt32 m_uEnded = 0;
  VXRESULT m_eLastPlay = VX_Fail;
};

TEST_F(MusicVoiceRender, TheMusicSpeedSetsTheClipsPitch) {
  struct Case {
    VxReal32 speed;
    double hz;
  } cases[] = {{1.0f, 440.0}, {2.0f, 880.0}, {0.5f, 220.0}};
  for (const Case& c : cases) {
    CVxMusicPBI* pPBI = nullptr;
    const VxUInt32 uEnded = m_uEnded;
    const std::vector<double> out = Render(30, [&](VxUInt32 f) {
      if (f == 1) pPBI = PlayClip(kTone, c.speed, 0);
      if (f == 26) pPBI->OnLastFrame(VX_NO_IN_BUFFER_STOP_REQUESTED);  // the next case hears only its own clip
    });
    ASSERT_NE(nullptr, pPBI) << c.speed;
    ASSERT_EQ(uEnded + 1, m_uEnded) << c.speed;
    // Well inside the clip (it lasts at least 0.5 s): 0.2 s from 3 frames in.
    const size_t from = 3 * m_uFrame, to = from + kRate / 5;
    EXPECT_NEAR(c.hz, CrossingRate(out, from, to), 0.5) << c.speed;
    EXPECT_EQ(0, StrongestTone(out, from, to, {c.hz, 2.0 * c.hz, 0.5 * c.hz, 440.0 == c.hz ? 660.0 : 440.0}, kRate))
        << c.speed;
  }
}

// A context that only holds clips: what its parent does reaches them.
class ClipHolderCtx : public CVxMusicCtx {
 public:
  ClipHolderCtx() : CVxMusicCtx(nullptr) {}
  ~ClipHolderCtx() override { ++s_deleted; }
  VxUniqueID GetPlayTargetID(VxUniqueID in_id) const override { return in_id; }
  static inline int s_deleted = 0;
};

TEST_F(MusicVoiceRender, AClipFollowsItsContextsPauseResumeAndStop) {
  ClipHolderCtx::s_deleted = 0;
  ClipHolderCtx* pCtx = VxNew(VxMemID_Object, ClipHolderCtx());
  ASSERT_NE(nullptr, pCtx);
  pCtx->AddRef();  // the test's
  CVxMusicPBI* pPBI = nullptr;
  const std::vector<double> out = Render(16, [&](VxUInt32 f) {
    TransParams trans;
    if (f == 1) pPBI = PlayClip(kLevel, 1.0f, 0, 0, pCtx);
    if (f == 4) pCtx->_Pause(trans);
    if (f == 8) pCtx->_Resume(trans, true);
    if (f == 12) pCtx->OnLastFrame(VX_NO_IN_BUFFER_STOP_REQUESTED);
  });
  ASSERT_NE(nullptr, pPBI);
  // The level clip is 0.25 wherever it sounds (a mono voice on the left at -3 dB: 0.25 / sqrt 2,
  // to the capture's 16-bit step): heard in frames 1-3, silent while paused (a frame
  // for the pause to settle, a frame for the resume), heard again, gone after the stop.
  auto level = [&](VxUInt32 f) { return std::fabs(out[f * m_uFrame + m_uFrame / 2]); };
  for (VxUInt32 f : {2u, 3u, 10u, 11u}) EXPECT_NEAR(0.25 * M_SQRT1_2, level(f), 1.0 / 32768) << f;
  for (VxUInt32 f : {5u, 6u, 7u, 14u, 15u}) EXPECT_EQ(0.0, level(f)) << f;
  // The clip let go of its context when it ended: the test's reference is the last.
  EXPECT_EQ(0, ClipHolderCtx::s_deleted);
  pCtx->Release();
  EXPECT_EQ(1, ClipHolderCtx::s_deleted);
}

TEST_F(MusicVoiceRender, AClipSoundsAtItsFrameOffset) {
  for (VxUInt32 offset : {0u, 304u, 1500u}) {
    const std::vector<double> out = Render(6, [&](VxUInt32 f) {
      if (f == 2) {
        ASSERT_NE(nullptr, PlayClip(kClick, 1.0f, offset));
      }
    });
    EXPECT_EQ((long)(2 * m_uFrame + offset), FirstSound(out)) << offset;
  }
}

TEST_F(MusicVoiceRender, AStopInMusicTimeEndsTheClipAtTheOutputSampleOfTheSpeed) {
  // Music offset 300 at speed 1.5 is output sample 200 of the frame; at speed 1, 300.
  struct Case {
    VxReal32 speed;
    long end;
  } cases[] = {{1.5f, 200}, {1.0f, 300}};
  for (const Case& c : cases) {
    CVxMusicPBI* pPBI = nullptr;
    const std::vector<double> out = Render(10, [&](VxUInt32 f) {
      if (f == 1) pPBI = PlayClip(kLevel, c.speed, 0);
      if (f == 4) pPBI->OnLastFrame(300);
    });
    EXPECT_EQ((long)(4 * m_uFrame) + c.end - 1, LastSound(out)) << c.speed;
  }
}

TEST_F(MusicVoiceRender, VolumeAutomationSilencesAtMinusOneAndGivesTheClipBackAtZero) {
  CVxMusicPBI* pPBI = nullptr;
  const std::vector<double> out = Render(10, [&](VxUInt32 f) {
    if (f == 1) pPBI = PlayClip(kLevel, 1.0f, 0);
    if (f == 3) pPBI->SetAutomationValue(VxClipAutomationType_Volume, -1.0f);
    if (f == 6) pPBI->SetAutomationValue(VxClipAutomationType_Volume, 0.0f);
  });
  auto peak = [&](VxUInt32 f) {
    double m = 0;
    for (size_t i = f * m_uFrame; i < (f + 1) * m_uFrame; ++i) m = std::max(m, std::fabs(out[i]));
    return m;
  };
  const double full = peak(2);
  EXPECT_GT(full, 0.1);
  EXPECT_EQ(0.0, peak(4));
  EXPECT_EQ(0.0, peak(5));
  // 0 removes the entry: the clip is back at its level, not at a factor of 0 or 2.
  EXPECT_NEAR(full, peak(7), 1e-4);
}

TEST_F(MusicVoiceRender, FilterAutomationKeepsOnlyTheLatestValue) {
  Render(4, [&](VxUInt32 f) {
    if (f != 1) return;
    CVxMusicPBI* pPBI = PlayClip(kLevel, 1.0f, 0);
    ASSERT_NE(nullptr, pPBI);
    const VxReal32 lpf = pPBI->GetEffectiveParams().LPF(), hpf = pPBI->GetEffectiveParams().HPF();
    pPBI->SetAutomationValue(VxClipAutomationType_LPF, 10.0f);
    pPBI->SetAutomationValue(VxClipAutomationType_LPF, 4.0f);
    pPBI->SetAutomationValue(VxClipAutomationType_HPF, 7.0f);
    EXPECT_FLOAT_EQ(lpf + 4.0f, pPBI->GetEffectiveParams().LPF());
    EXPECT_FLOAT_EQ(hpf + 7.0f, pPBI->GetEffectiveParams().HPF());
  });
}

TEST_F(MusicVoiceRender, FadeInStartsMoveOntoTheFrameGrid) {
  struct Case {
    VxUInt32 frameOffset, seek;
    VxReal32 speed;
    VxInt32 wantOffset;
    VxUInt32 wantSeek;
  } cases[] = {
      {1500, 600, 1.0f, 1024, 124},   // r 476 ≤ 512 and ≤ seek: earlier by 476
      {1500, 100, 1.0f, 2048, 648},   // r 476 > seek: later by 548
      {1600, 1000, 1.0f, 2048, 1448}, // r 576 > 512: later by 448
      {2048, 50, 1.0f, 2048, 50},     // on the grid
      {1500, 0, 1.0f, 2048, 548},     // memory media seek too: only a prefetched stream is left
      {1000, 2000, 2.0f, 0, 1000},    // frame 2048 source samples at speed 2: r 1000 ≤ 1024 → earlier
  };
  Render(3, [&](VxUInt32 f) {
    if (f != 1) return;
    // The table's frame is 1024 samples (the engine renders what the fixture set).
    const VxUInt32 uSaved = VxAudioLibSettings::g_uNumSamplesPerFrame;
    VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
    for (const Case& c : cases) {
      CVxMusicPBI* pPBI = PlayClip(kLevel, c.speed, c.frameOffset, c.seek);
      ASSERT_NE(nullptr, pPBI);
      pPBI->FixStartTimeForFadeIn();
      EXPECT_TRUE(pPBI->IsStartTimeFixed());
      EXPECT_EQ(c.wantOffset, pPBI->GetFrameOffset()) << c.frameOffset << " " << c.seek;
      EXPECT_EQ(c.wantSeek, pPBI->GetSourceOffset()) << c.frameOffset << " " << c.seek;
      pPBI->_Stop();
    }
    VxAudioLibSettings::g_uNumSamplesPerFrame = uSaved;
  });
}

TEST_F(MusicVoiceRender, AFadeOutClipStopsWithTheMinimumFadeAndReportsNoOffset) {
  Render(4, [&](VxUInt32 f) {
    if (f != 1) return;
    CVxMusicPBI* pPBI = PlayClip(kLevel, 1.0f, 0);
    ASSERT_NE(nullptr, pPBI);
    pPBI->SetStopOffset(500);
    EXPECT_EQ(500u, pPBI->GetAndClearStopOffset());
    EXPECT_EQ(VX_NO_IN_BUFFER_STOP_REQUESTED, pPBI->GetStopOffset());
    pPBI->SetFadeOut();
    pPBI->SetStopOffset(500);
    EXPECT_EQ(VX_NO_IN_BUFFER_STOP_REQUESTED, pPBI->GetAndClearStopOffset());
    // An earlier offset stays: a later stop does not move it.
    pPBI->SetStopOffset(100);
    pPBI->OnLastFrame(300);
    EXPECT_EQ(100u, pPBI->GetStopOffset());
  });
}

TEST(VxMusicPBIPitch, SpeedToCents) {
  EXPECT_FLOAT_EQ(1200.0f, CVxMusicPBI::PitchOfSpeed(2.0f));
  EXPECT_FLOAT_EQ(-1200.0f, CVxMusicPBI::PitchOfSpeed(0.5f));
  EXPECT_NEAR(3986.3135 * std::log10(1.3), CVxMusicPBI::PitchOfSpeed(1.3f), 1e-3);
}

}  // namespace
}  // namespace vxtest
