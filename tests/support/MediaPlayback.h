// Sounds posted through the engine and rendered offline into the silent sink, each captured to
// a WAVE in memory: the fixture of the end-to-end codec tests, which compare a codec's capture
// with the capture of a PCM sound holding its reference decode (same pitch node, mixer and
// capture). Streamed media are served by an in-memory file hook. Test code: allocates freely.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "events/VxURenderer.h"
#include "fuzz/MemoryFileHook.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/HangWatchdog.h"
#include "support/HookStreams.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {

class MediaPlaybackTest : public OfflineEngineTestOver<HookStreams> {
 protected:
  static constexpr VxGameObjectID kObj = 42;  // registered by the fixture

  // One sound: its media, the sound, its play action and the event that runs it.
  struct Sound {
    std::uint32_t media, sound, action, event;
    std::uint32_t pluginID;
    bool streamed;         // a file the hook serves under the media ID, else in the bank
    std::uint16_t loops;   // 1: plays once
  };

  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
  }
  void TearDown() override {
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }

  // A bank of the sounds; in_media[i] is sound i's media when it is held in the bank.
  static vxbank::Bytes Bank(std::uint32_t in_bankID, const std::vector<Sound>& in_sounds,
                            const std::vector<vxbank::Bytes>& in_media) {
    vxbank::BankWriter w(in_bankID);
    for (size_t i = 0; i < in_sounds.size(); ++i) {
      const Sound& s = in_sounds[i];
      vxbank::SourceRecord src;
      src.sourceID = s.media;
      src.pluginID = s.pluginID;
      if (s.streamed) {
        src.streamType = 2;
      } else {
        w.Media(s.media, in_media[i]);
        src.inMemorySize = (std::uint32_t)in_media[i].size();
      }
      vxbank::NodeBaseRecipe node;
      if (s.loops != 1) {
        vxbank::PropRecipe loop;
        loop.id = VxPropID_Loop;
        loop.isInt = true;
        loop.intValue = s.loops;
        node.props.push_back(loop);
      }
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(s.sound, src, vxbank::NodeBase(node)));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(s.action, 0x0403, s.sound));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(s.event, {s.action}));
    }
    return w.Build();
  }

  // Playback instances the renderer lists now.
  static size_t NumPlaying() {
    size_t n = 0;
    CVxURenderer::ForEachPBI([](CVxPBI*, void* in_p) { ++*static_cast<size_t*>(in_p); }, &n);
    return n;
  }

  // Plays an event to its end (and one buffer more) and returns the left side of the capture.
  std::vector<std::int16_t> Play(std::uint32_t in_event, const std::string& in_name, int in_iMaxBuffers = 300) {
    m_bEnded = false;
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture(in_name.c_str()));
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(in_event, kObj, 1, &OnEvent, this));
    {
      HangWatchdog watchdog("an offline frame playing compressed media", std::chrono::seconds(20));
      for (int i = 0; i < in_iMaxBuffers && !m_bEnded; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    }
    EXPECT_TRUE(m_bEnded) << in_name;
    EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    return WavLeftChannel(m_capture.m_files.files[in_name]);
  }

  static void ExpectWithin2Lsb(const std::vector<std::int16_t>& in_got, const std::vector<std::int16_t>& in_want,
                               const char* in_what) {
    ASSERT_EQ(in_want.size(), in_got.size()) << in_what;
    size_t bad = 0, loud = 0;
    for (size_t i = 0; i < in_want.size(); ++i) {
      if (std::abs(in_got[i] - in_want[i]) > 2) ++bad;
      if (std::abs(in_want[i]) > 1000) ++loud;
    }
    EXPECT_EQ(0u, bad) << in_what;
    EXPECT_GT(loud, in_want.size() / 4) << in_what;  // the sound was heard
  }

  // Plays in_event, then the reference sound's in_refEvent, and compares their captures.
  void ExpectLikeReference(std::uint32_t in_event, std::uint32_t in_refEvent, const std::string& in_what) {
    std::string name = in_what;
    for (char& c : name)
      if (!std::isalnum((unsigned char)c)) c = '-';
    const std::vector<std::int16_t> got = Play(in_event, name + ".wav");
    const std::vector<std::int16_t> want = Play(in_refEvent, name + "-ref.wav");
    ExpectWithin2Lsb(got, want, in_what.c_str());
  }
  // Loads a bank from memory (copied); the streamed files of in_files are served by the hook.
  VxBankID LoadBank(const vxbank::Bytes& in_bank, const std::vector<std::pair<std::uint32_t, const vxbank::Bytes*>>& in_files) {
    for (const auto& f : in_files) m_stream.Hook().Set(std::to_string(f.first), f.second->data(), f.second->size());
    VxBankID bankID = 0;
    EXPECT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(in_bank.data(), (VxUInt32)in_bank.size(), bankID));
    return bankID;
  }
  // Stops everything and unloads the bank.
  void UnloadBank(VxBankID in_bankID) {
    VX::SoundEngine::StopAll();
    VX::SoundEngine::RenderAudio();
    EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(in_bankID, nullptr));
    VX::SoundEngine::RenderAudio();
    m_stream.Hook().Clear();
  }

  MemoryCaptureWriterFactory m_capture;
  bool m_bEnded = false;

 private:
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) static_cast<MediaPlaybackTest*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_bEnded = true;
  }
};

}  // namespace vxtest
