// Streamed media played through the engine, offline (each RenderAudio renders on the calling
// thread, so a source that waits for its stream waits in the frame): a sound streams its media from
// a file the stream manager reads through an in-memory hook. A media whose header promises more
// than its file holds must end its voice with a message, never hold the frame.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fuzz/MemoryFileHook.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/HangWatchdog.h"
#include "support/HookStreams.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kBank = 71, kMedia = 601, kSound = 51, kAction = 52, kEvent = 53;

// A bank whose event plays a sound looping for ever, its media streamed from file kMedia.
vxbank::Bytes LoopingStreamedSoundBank() {
  vxbank::BankWriter w(kBank);
  vxbank::SourceRecord s;
  s.sourceID = kMedia;
  s.pluginID = 0x00010001;  // the PCM codec
  s.streamType = 2;         // streamed, nothing of it in the bank
  vxbank::NodeBaseRecipe node;
  vxbank::PropRecipe loop;
  loop.id = VxPropID_Loop;
  loop.isInt = true;
  loop.intValue = 0;  // for ever
  node.props.push_back(loop);
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, s, vxbank::NodeBase(node)));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
  return w.Build();
}

class StreamedMediaPlayback : public OfflineEngineTestOver<HookStreams> {
 protected:
  static constexpr VxGameObjectID kObj = 42;  // registered by the fixture

  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) static_cast<StreamedMediaPlayback*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_bEnded = true;
  }

  // Loads the bank, serves the media file, plays the event and renders frames until the event has
  // ended or in_iMaxFrames have passed (the watchdog ends the process if a frame never returns),
  // then stops everything and unloads; the frames rendered, out_bEnded whether the event ended by
  // itself.
  int Play(const vxbank::Bytes& in_file, int in_iMaxFrames, bool& out_bEnded) {
    m_bEnded = false;
    m_stream.Hook().Set(std::to_string(kMedia), in_file.data(), in_file.size());
    const vxbank::Bytes bank = LoopingStreamedSoundBank();
    VxBankID bankID = 0;
    EXPECT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID));
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj, 1, &OnEvent, this));
    int frames = 0;
    {
      HangWatchdog watchdog("an offline frame playing streamed media", std::chrono::seconds(10));
      while (!m_bEnded && frames < in_iMaxFrames) {
        EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
        ++frames;
      }
    }
    out_bEnded = m_bEnded;
    VX::SoundEngine::StopAll();
    VX::SoundEngine::RenderAudio();
    EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(bankID, nullptr));
    VX::SoundEngine::RenderAudio();
    m_stream.Hook().Clear();
    return frames;
  }

  bool m_bEnded = false;
};

TEST_F(StreamedMediaPlayback, AHeaderClaimingMoreDataThanTheFileEndsTheVoiceWithAMessage) {
  ASSERT_TRUE(m_stream.Ok());
  // 4000 mono frames, looping over the last 1000.
  vxbank::VxmPcm m;
  m.channels = 1;
  m.data = vxbank::IndexedPcmSamples(4000, 1);
  m.hasLoop = true;
  m.loopStart = 3000;
  m.loopEnd = 3999;
  const vxbank::Bytes whole = vxbank::WritePcmVxm(m);
  struct Case {
    const char* what;
    size_t uFileSize;
    bool bEnds;
  } cases[] = {
      {"the whole file loops for ever", whole.size(), false},
      {"a file ending after 1000 frames, before the loop", vxbank::DataOffsetOf(whole) + 2000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportRecorder reports;
    bool bEnded = false;
    const int frames = Play(vxbank::Cut(whole, c.uFileSize), 20, bEnded);
    EXPECT_EQ(c.bEnds, bEnded);
    EXPECT_EQ(c.bEnds, frames < 20) << frames;
    // The source found the stream ended before its data: the media's error, once.
    EXPECT_EQ(c.bEnds ? 1u : 0u, reports.CountOf(VX::Monitor::ErrorCode_InvalidAudioFileHeader));
  }
}

}  // namespace
}  // namespace vxtest
