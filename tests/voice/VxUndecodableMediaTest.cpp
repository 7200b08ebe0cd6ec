// Media a voice cannot decode is told when the voice starts: one monitor message naming the
// media, the sound and why (a codec no plug-in registers, a header the parser refuses), never a
// voice that is silent without a word. The banks are the bank writer's, their media broken with
// its own tools (a file cut short, a codec ID nothing registers).
#include <gtest/gtest.h>

#include <string>

#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kBank = 81, kMedia = 701, kSound = 61, kAction = 62, kEvent = 63;
constexpr std::uint32_t kPcmCodec = 0x00010001;

vxbank::Bytes ToneMedia(std::uint16_t in_formatTag) {
  vxbank::VxmPcm m;
  m.formatTag = in_formatTag;
  m.channels = 1;
  m.data = vxbank::IndexedPcmSamples(4800, 1);
  return vxbank::WritePcmVxm(m);
}

// A bank whose event plays one sound of the media, in the bank, with that codec.
vxbank::Bytes BankOf(const vxbank::Bytes& in_media, std::uint32_t in_codec) {
  vxbank::BankWriter w(kBank);
  w.Media(kMedia, in_media);
  vxbank::SourceRecord s;
  s.sourceID = kMedia;
  s.pluginID = in_codec;
  s.inMemorySize = (std::uint32_t)in_media.size();
  w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, s));
  w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
  w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
  return w.Build();
}

class UndecodableMedia : public OfflineEngineTest {
 protected:
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) static_cast<UndecodableMedia*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_bEnded = true;
  }
  // Plays the bank's event for a few frames; whether it ended by itself.
  bool Play(const vxbank::Bytes& in_bank) {
    m_bEnded = false;
    VxBankID bankID = 0;
    EXPECT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(in_bank.data(), (VxUInt32)in_bank.size(), bankID));
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(kEvent, kObj, 1, &OnEvent, this));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    VX::SoundEngine::StopAll();
    VX::SoundEngine::RenderAudio();
    EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(bankID, nullptr));
    VX::SoundEngine::RenderAudio();
    return m_bEnded;
  }
  static constexpr VxGameObjectID kObj = 42;  // registered by the fixture
  bool m_bEnded = false;
};

TEST_F(UndecodableMedia, AVoiceThatCannotDecodeItsMediaSaysWhyOnce) {
  const vxbank::Bytes pcm = ToneMedia(1);
  struct Case {
    const char* what;
    vxbank::Bytes bank;
    const char* why;  // "" for a media that plays
  } cases[] = {
      {"a media that plays", BankOf(pcm, kPcmCodec), ""},
      {"a codec nothing registers", BankOf(pcm, 0x00990001), "its codec (plug-in ID 10027009) is not registered"},
      {"a header cut short", BankOf(vxbank::Cut(pcm, 30), kPcmCodec), "its header runs past the media's end"},
      {"random bytes", BankOf(vxbank::Bytes(200, 0x5A), kPcmCodec), "its header is malformed (VX_InvalidFile)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportRecorder reports;
    Play(c.bank);
    std::vector<std::string> said;
    for (const Report& r : reports.All()) said.push_back(std::to_string(r.code) + " " + r.arg1);
    if (!c.why[0]) {
      EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
      continue;
    }
    ASSERT_EQ(1u, said.size()) << ::testing::PrintToString(said);
    const Report r = reports.All()[0];
    EXPECT_EQ(r.objectID, kSound);
    const std::string expected = "Media " + std::to_string(kMedia) + " of sound " + std::to_string(kSound) + " cannot be played: ";
    EXPECT_EQ(r.arg1.rfind(expected, 0), 0u) << r.arg1;
    EXPECT_NE(r.arg1.find(c.why), std::string::npos) << r.arg1;
  }
}

}  // namespace
}  // namespace vxtest
