// MIDI media in a recipe: the event list with deltas, running status, a meta and a
// system-exclusive event, and raw bytes that end the body, written as a "MIDI" media file that
// the engine's MIDI parser reads back event by event.
#if defined(VXBANK_EXE)

#include <filesystem>
#include <fstream>

#include "bank/BankTestSupport.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiParseSe.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicTrack.h"
#include "soundengine/VxSoundEngine.h"
#include "samples/TempDir.h"
#include "support/RunCommand.h"

using namespace vxtest;

TEST_F(BankTest, ARecipeWritesMidiMediaFromAnEventList) {
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [{"name": "Song",
               "objects": [{"kind": "musicsegment", "name": "Verse", "children": ["Keys"], "bars": 4, "tempo": 120},
                           {"kind": "musictrack", "name": "Keys", "parent": "Verse",
                            "sources": [{"media": 7, "stream": 2}],
                            "clips": [{"subTrack": 0, "source": 7, "playAtMs": 0, "srcDurationMs": 2000}]}]}],
    "media": [{"id": 7, "midi": {"ticksPerQuarter": 500, "tempo": 120, "runningStatus": true,
               "events": [{"delta": 0, "status": 145, "data": [60, 100]},
                          {"delta": 128, "status": 145, "data": [60, 0]},
                          {"delta": 10, "meta": 81, "data": [7, 161, 32]},
                          {"delta": 4, "sysex": 240, "data": [1, 2, 247]},
                          {"delta": 6, "status": 177, "data": [7, 99]},
                          {"delta": 0, "raw": "ffffffff00903e64", "noDelta": true}]}}]
  })";
  int rc = -1;
  const std::string out = RunCommand(std::string(VXBANK_EXE) + " build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  std::ifstream f(dir / "out/Media/7.vxm", std::ios::binary);
  const Bytes media((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(media.size(), 16u);
  EXPECT_EQ(0, std::memcmp(media.data(), "MIDI", 4));
  VxMidiParseSe p;
  ASSERT_EQ(VX_Success, p.SetBuffer(media.data(), (VxUInt32)media.size()));
  EXPECT_EQ(500u, p.GetTicksPerQuarter());
  EXPECT_EQ(148u, p.GetLoopTicks());  // the deltas up to where the raw bytes end the body
  p.SetLoopOk(false);
  VxMidiWindowList list;
  p.MoveEventWindow(1000.0f, list);
  std::vector<std::pair<VxMidiEventEx, float>> got;
  while (VxMidiWindowEvent* e = list.First()) {
    list.RemoveFirst();
    got.push_back({e->event, e->fOffsetMs});
    VxDelete(VxMemID_Object, e);
  }
  ASSERT_EQ(3u, got.size());
  EXPECT_TRUE(got[0].first.IsNoteOn());
  EXPECT_EQ(1, got[0].first.byChan);
  EXPECT_TRUE(got[1].first.IsNoteOff());  // the running-status velocity 0
  EXPECT_FLOAT_EQ(128.0f, got[1].second);
  EXPECT_TRUE(got[2].first.IsCcEvent());
  EXPECT_EQ(99, got[2].first.Value());
  EXPECT_FLOAT_EQ(148.0f, got[2].second);

  // A music track whose source is MIDI media takes it as a MIDI source.
  ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  std::ifstream fb(dir / "out/Song.bnk", std::ios::binary);
  const Bytes bank((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
  ASSERT_EQ(VX_Success, Load(bank));
  CVxIndexable* pNode = g_pIndex->GetAudioNode().AddRefIndexable(VX::SoundEngine::GetIDFromString("Keys"));
  ASSERT_NE(nullptr, pNode);
  CVxMusicSource* pSource = static_cast<CVxMusicTrack*>(pNode)->GetSourcePtr(7);
  ASSERT_NE(nullptr, pSource);
  EXPECT_TRUE(pSource->IsMidi());
  pNode->Release();
}

#endif
