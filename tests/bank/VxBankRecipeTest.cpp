// The vxbank command line: a JSON recipe becomes banks and loose media that the engine loads, names
// becoming IDs with the engine's hash; the listing names the chunks and objects.
#if defined(VXBANK_EXE)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bank/BankTestSupport.h"
#include "base/VxHash.h"
#include "bus/VxBus.h"
#include "containers/VxLayer.h"
#include "containers/VxLayerCntr.h"
#include "containers/VxPlayList.h"
#include "containers/VxRanSeqCntr.h"
#include "containers/VxSound.h"
#include "containers/VxSwitchCntr.h"
#include "events/VxActionKinds.h"
#include "gameobjects/VxAttenuation.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "music/VxMusicEngine.h"
#include "music/VxMusicSegment.h"
#include "music/VxMusicTrack.h"
#include "soundengine/VxSoundEngine.h"
#include "samples/TempDir.h"
#include "support/RunCommand.h"
#include "voice/AdpcmReference.h"
#include "voice/VxFileParser.h"
#include "vxbank/VxbFxWriter.h"

using namespace vxtest;

namespace {
Bytes ReadAll(const std::string& in_path) {
  std::ifstream f(in_path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
std::string RunTool(const std::string& in_args, int& out_rc) {
  return vxtest::RunCommand(std::string(VXBANK_EXE) + " " + in_args, out_rc);
}
}  // namespace

// Music segments and tracks from a recipe: the grid, cues, clips and automation the engine reads
// back are the recipe's.
TEST_F(BankTest, ARecipeWritesMusicSegmentsAndTracks) {
  ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Music", "media": [{"id": 900, "size": 64}],
       "objects": [{"kind": "musicsegment", "name": "Verse", "children": ["Drums"], "bars": 2, "tempo": 133,
                    "preEntryMs": 500, "stingers": [{"trigger": 5, "segment": 6, "dontRepeatMs": 250}]},
                   {"kind": "musicsegment", "name": "Waltz", "durationMs": 3000, "meter": {"tempo": 90, "beatsPerBar": 3},
                    "cues": [{"id": 1, "positionMs": 0}, {"id": 2, "positionMs": 1000, "name": "Mid"}, {"id": 3, "positionMs": 2000}]},
                   {"kind": "musictrack", "name": "Drums", "parent": "Verse", "sources": [{"media": 900}],
                    "clips": [{"source": 900, "playAtMs": 625, "srcDurationMs": 100}],
                    "automations": [{"clip": 0, "type": 1, "points": [[0, 0, 4], [0.5, 40, 4]]}], "lookAheadMs": 10}]}
    ]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(Load(ReadAll(dir / "out/Music.bnk")), VX_Success);
  auto node = [](const char* in_name) {
    CVxIndexable* p = g_pIndex->GetIndex(CVxIndexable::INDEX_AUDIONODE).AddRefIndexable(VX::SoundEngine::GetIDFromString(in_name));
    if (p) p->Release();  // the bank holds it
    return static_cast<CVxParameterNodeBase*>(p);
  };
  CVxParameterNodeBase* pVerse = node("Verse");
  CVxParameterNodeBase* pWaltz = node("Waltz");
  CVxParameterNodeBase* pDrums = node("Drums");
  ASSERT_NE(nullptr, pVerse);
  ASSERT_NE(nullptr, pWaltz);
  ASSERT_NE(nullptr, pDrums);
  ASSERT_EQ((VxUInt32)VxNodeCategory_MusicSegment, pVerse->NodeCategory());
  ASSERT_EQ((VxUInt32)VxNodeCategory_MusicTrack, pDrums->NodeCategory());
  const CVxMusicSegment* pSeg = static_cast<CVxMusicSegment*>(pVerse);
  // 133 BPM at 48 kHz: a beat of 21 655 samples, a bar of 86 620; the entry 500 ms in.
  EXPECT_EQ(21655u, pSeg->GetMusicGrid().uBeatDuration);
  EXPECT_EQ(86620u, pSeg->GetMusicGrid().uBarDuration);
  EXPECT_EQ(24000u, pSeg->PreEntryDuration());
  ASSERT_NE(nullptr, pSeg->OwnStingers());
  ASSERT_EQ(1u, pSeg->NumTracks());
  const CVxMusicSegment* pW = static_cast<CVxMusicSegment*>(pWaltz);
  EXPECT_EQ(96000u, pW->GetMusicGrid().uBarDuration);  // 3 beats of 32 000
  ASSERT_EQ(3u, pW->NumCues());
  EXPECT_STREQ("Mid", pW->Cue(1).pszName);
  EXPECT_EQ(144000u, pW->Duration());
  const CVxMusicTrack* pTrack = static_cast<CVxMusicTrack*>(pDrums);
  ASSERT_EQ(1u, pTrack->NumClips());
  EXPECT_EQ(30000u, pTrack->Clip(0).uClipStartPosition);
  EXPECT_EQ(4800u, pTrack->Clip(0).uClipDuration);
  EXPECT_EQ(480u, pTrack->LookAhead());
  ASSERT_NE(nullptr, pTrack->GetClipAutomation(0, VxClipAutomationType_LPF));
  EXPECT_NE(nullptr, pTrack->GetSourcePtr(900));
  VX::MusicEngine::Term();
}

TEST_F(BankTest, ARecipeBuildsBanksTheEngineLoads) {
  TempDir dir;
  {
    std::ofstream media(dir / "tone.bin", std::ios::binary);
    media << "RIFF0123";
  }
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Init", "names": true, "settings": {"maxVoices": 64, "stateGroups": [{"group": "Weather", "defaultTransition": 100}]}},
      {"name": "Demo", "media": [{"id": 7, "file": "tone.bin"}],
       "objects": [{"kind": "sound", "name": "Tone", "media": 7},
                   {"kind": "action", "name": "Stop_Tone", "action": "stop", "target": "Tone"},
                   {"kind": "event", "name": "Stop_All", "actions": ["Stop_Tone"]},
                   {"kind": "bus", "name": "Main"}]},
      {"name": "Broken", "broken": {"cut": 30}}
    ],
    "media": [{"id": 9, "size": 4}]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/Media/9.vxm"));

  const Bytes init = ReadAll(dir / "out/Init.bnk");
  ASSERT_EQ(Load(init), VX_Success);
  EXPECT_STREQ(Mgr().GetBankFileName(VX::SoundEngine::GetIDFromString("Init")), "Init.bnk");
  EXPECT_EQ(VX::SoundEngine::GetMaxNumVoicesLimit(), 64);

  const Bytes demo = ReadAll(dir / "out/Demo.bnk");
  ASSERT_EQ(Load(demo), VX_Success);
  EXPECT_EQ(Mgr().MediaRefCount(7), 1u);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_EVENT, VX::SoundEngine::GetIDFromString("stop_all")), 1);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_AUDIONODE, VX::SoundEngine::GetIDFromString("Tone")), 1);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_BUS, VX::SoundEngine::GetIDFromString("Main")), 1);

  EXPECT_EQ(Load(ReadAll(dir / "out/Broken.bnk")), VX_BankReadError);

  const std::string listing = RunTool("dump " + (dir / "out/Demo.bnk"), rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(listing.find("DIDX size 12"), std::string::npos) << listing;
  EXPECT_NE(listing.find("media 7 offset 0 size 8"), std::string::npos) << listing;
  EXPECT_NE(listing.find("4 objects"), std::string::npos) << listing;
  EXPECT_NE(RunTool("frobnicate", rc).find("usage"), std::string::npos);
  EXPECT_NE(rc, 0);
}

// An integer field given as a floating-point number it cannot hold (or NaN's stand-in, a huge
// exponent) or a negative number in an unsigned field (which the JSON library wraps: -8000 would be
// 4,294,959,296), or a number no float holds in a float field, refuses the recipe with an error
// naming the entry and the field; a whole number written with a fraction still reads.
TEST_F(BankTest, ARecipeNumberOutOfItsFieldIsRefused) {
  TempDir dir;
  struct Case {
    const char* recipe;
    const char* error;  // after "recipe.json: "; null: the recipe builds
  } cases[] = {
      {R"({"banks": [{"name": "A", "alignment": 1.6e64}]})", "bank 'A': 'alignment' is 1.6e+64, which does not fit: it takes 0 to 65535"},
      {R"({"banks": [{"name": "A", "alignment": 70000}]})", "bank 'A': 'alignment' is 70000, which does not fit: it takes 0 to 65535"},
      {R"({"banks": [{"name": "A", "version": -1e300}]})", "bank 'A': 'version' is -1e+300, which does not fit: it takes 0 to 4294967295"},
      {R"({"banks": [{"name": "A", "version": -1}]})", "bank 'A': 'version' is -1, which does not fit: it takes 0 to 4294967295"},
      {R"({"banks": [{"name": "A", "objects": [{"kind": "raw", "type": 256.5, "hex": ""}]}]})",
       "bank 'A': raw #1: 'type' is 256.5, which does not fit: it takes 0 to 255"},
      {R"({"banks": [{"name": "A", "media": [{"id": 1, "tone": {"rate": 1e12, "seconds": 0.01}}]}]})",
       "bank 'A': media ID 1: tone: 'rate' is 1000000000000.0, which does not fit: it takes 8000 to 192000"},
      {R"({"banks": [{"name": "A", "settings": {"volumeThreshold": -1e300}}]})",
       "bank 'A': 'volumeThreshold' is -1e+300, which does not fit: it takes -3.40282e+38 to 3.40282e+38"},
      {R"({"banks": [{"name": "A", "alignment": 16.0, "version": 150.9}]})", nullptr},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "recipe.json") << c.recipe;
    int rc = -1;
    const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.error ? 1 : 0) << c.recipe << "\n" << out;
    if (c.error) {
      EXPECT_NE(out.find("recipe.json: " + std::string(c.error) + "\n"), std::string::npos) << c.recipe << "\n" << out;
    }
  }
}

// An Init bank as a project's: settings, obstruction and occlusion curves, platform and plug-in
// chunks in the file, the audio device the master bus opens, an effect on a bus; a game bank
// whose sound is routed to a named bus by its ID and sends to an aux bus.
TEST_F(BankTest, AnInitBankRecipeLaysOutItsChunksDeviceBussesAndASoundsRouting) {
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Init", "names": true,
       "settings": {"maxVoices": 64},
       "environments": [{"enabled": 1, "points": [[0, 0, 4], [100, -20, 4]]}, {"enabled": 0},
                        {"enabled": 2, "scaling": 0, "points": [[0, 0], [50, 10], [100, 30]]}],
       "platform": "Handheld",
       "plugins": [{"id": 11403271, "library": "SystemSink"}],
       "objects": [{"kind": "audiodevice", "name": "System"},
                   {"kind": "effect", "name": "Gain", "plugin": 4194369, "params": "0000803f"},
                   {"kind": "bus", "name": "Master", "device": "System", "volume": -6,
                    "effects": [{"slot": 0, "effect": "Gain"}]},
                   {"kind": "bus", "name": "Music", "parent": "Master"},
                   {"kind": "auxbus", "name": "Reverb", "parent": "Master"}]},
      {"name": "Game", "media": [{"id": 7, "size": 16}],
       "objects": [{"kind": "sound", "name": "Tone", "media": 7, "bus": "Music",
                    "sends": [{"bus": "Reverb", "volume": -3}]}]}
    ]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;

  // The chunks, in the order the writer lays them out.
  const std::string listing = RunTool("dump " + (dir / "out/Init.bnk"), rc);
  size_t at = 0;
  for (const char* tag : {"BKHD", "HIRC", "STID", "STMG", "ENVS", "PLAT", "INIT"}) {
    const size_t next = listing.find(std::string(tag) + " size", at);
    EXPECT_NE(next, std::string::npos) << tag << " in\n" << listing;
    if (next != std::string::npos) at = next;
  }
  using VX::SoundEngine::GetIDFromString;
  ASSERT_EQ(Load(ReadAll(dir / "out/Init.bnk")), VX_Success);
  EXPECT_EQ(VX::SoundEngine::GetMaxNumVoicesLimit(), 64);
  EXPECT_STREQ(VX::SoundEngine::GetCustomPlatformName(), "Handheld");
  using E = CVxEnvironmentsMgr;
  EXPECT_TRUE(g_pEnvironmentMgr->IsCurveEnabled(E::CurveObs, E::CurveVol));
  EXPECT_FALSE(g_pEnvironmentMgr->IsCurveEnabled(E::CurveObs, E::CurveLPF));
  EXPECT_TRUE(g_pEnvironmentMgr->IsCurveEnabled(E::CurveObs, E::CurveHPF));
  EXPECT_EQ(g_pEnvironmentMgr->GetCurve(E::CurveObs, E::CurveHPF)->Size(), 3u);
  EXPECT_FALSE(g_pEnvironmentMgr->IsCurveEnabled(E::CurveOcc, E::CurveVol)) << "curves left out are off";
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_AUDIODEVICE, GetIDFromString("System")), 1);
  EXPECT_EQ(RefCountOf(CVxIndexable::INDEX_FXSHARESET, GetIDFromString("Gain")), 1);

  CVxBus* pMaster = static_cast<CVxBus*>(g_pIndex->GetBusses().AddRefIndexable(GetIDFromString("Master")));
  ASSERT_NE(pMaster, nullptr);
  EXPECT_TRUE(pMaster->IsTopBus());
  EXPECT_EQ(pMaster->GetDeviceShareset(), GetIDFromString("System"));
  EXPECT_TRUE(pMaster->HasEffect());
  EXPECT_FLOAT_EQ(pMaster->Props().GetVxProp(VxPropID_BusVolume, VxPropValue(0.f)).fValue, -6.f);
  auto* pMusic = static_cast<CVxParameterNodeBase*>(g_pIndex->GetBusses().AddRefIndexable(GetIDFromString("Music")));
  ASSERT_NE(pMusic, nullptr);
  EXPECT_EQ(pMusic->ParentBus(), pMaster);

  ASSERT_EQ(Load(ReadAll(dir / "out/Game.bnk")), VX_Success);
  auto* pTone = static_cast<CVxParameterNodeBase*>(g_pIndex->GetAudioNode().AddRefIndexable(GetIDFromString("Tone")));
  ASSERT_NE(pTone, nullptr);
  EXPECT_EQ(pTone->ParentBus(), pMusic) << "routed to the bus it names";
  EXPECT_EQ(pTone->GetAuxBusSend(0), GetIDFromString("Reverb"));
  EXPECT_EQ(pTone->GetAuxBusSend(1), 0u);
  EXPECT_FLOAT_EQ(pTone->Props().GetVxProp(VxPropID_UserAuxSendVolume0, VxPropValue(0.f)).fValue, -3.f);
  pTone->Release();
  pMusic->Release();
  pMaster->Release();
}

// A continuous container's transition by name (or number, kept even when the engine knows no
// such mode: a broken record it must survive); an unknown name stops the tool.
TEST_F(BankTest, ARecipeNamesAContinuousContainersTransition) {
  using VX::SoundEngine::GetIDFromString;
  const std::pair<const char*, VxUInt32> modes[] = {{"\"none\"", 0},           {"\"crossfade\"", 1},
                                                    {"\"crossfade-power\"", 2}, {"\"delay\"", 3},
                                                    {"\"sample-accurate\"", 4}, {"\"trigger-rate\"", 5},
                                                    {"9", 9}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.first);
    TempDir dir;
    std::ofstream(dir / "recipe.json") << std::string(R"({"banks": [{"name": "Walk", "media": [{"id": 7, "size": 64}],
       "objects": [{"kind": "sound", "name": "Step", "media": 7},
                   {"kind": "ranseq", "name": "Walk", "continuous": true,
                    "transition": {"mode": )") + m.first + R"(, "time": 250}, "children": ["Step"]}]}]})";
    int rc = -1;
    const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
    ASSERT_EQ(rc, 0) << out;
    ASSERT_EQ(Load(ReadAll(dir / "out/Walk.bnk")), VX_Success);
    auto* p = static_cast<CVxRanSeqCntr*>(g_pIndex->GetAudioNode().AddRefIndexable(GetIDFromString("Walk")));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsContinuous());
    EXPECT_EQ(m.second, p->TransitionMode());
    EXPECT_FLOAT_EQ(250.f, p->TransitionTime(VxRTPCKey()));
    p->Release();
    ASSERT_EQ(VX_Success, Unload(GetIDFromString("Walk")));
  }
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({"banks": [{"name": "Bad", "objects": [{"kind": "ranseq", "name": "X",
      "continuous": true, "transition": {"mode": "fade"}}]}]})";
  int rc = 0;
  RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  EXPECT_NE(rc, 0);
}

TEST_F(BankTest, ARecipeWritesContainersAndTheirActions) {
  using VX::SoundEngine::GetIDFromString;
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Steps", "media": [{"id": 7, "size": 64}, {"id": 8, "size": 64}],
       "objects": [{"kind": "sound", "name": "Left", "media": 7},
                   {"kind": "sound", "name": "Right", "media": 8},
                   {"kind": "ranseq", "name": "Footsteps", "mode": "random", "random": "shuffle", "avoidRepeat": 1,
                    "global": false, "loop": 3, "transition": {"mode": 3, "time": 250},
                    "children": ["Left", "Right"], "playlist": [{"child": "Left", "weight": 1}, {"child": "Right"}]},
                   {"kind": "action", "name": "Seek_Half", "action": "seek", "scope": "allobject",
                    "seek": {"relative": true, "position": 0.5}, "exceptions": [{"id": "Left"}]},
                   {"kind": "action", "name": "Reset_Steps", "action": "resetplaylist", "scope": "target",
                    "target": "Footsteps"}]},
      {"name": "CutSteps", "objects": [{"kind": "ranseq", "name": "Cut", "children": [], "cut": 20}]}
    ]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(Load(ReadAll(dir / "out/Steps.bnk")), VX_Success);
  auto* p = static_cast<CVxRanSeqCntr*>(g_pIndex->GetAudioNode().AddRefIndexable(GetIDFromString("Footsteps")));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(CVxRanSeqCntr::ContainerMode_Random, p->Mode());
  EXPECT_TRUE(p->IsShuffle());
  EXPECT_EQ(1, p->AvoidRepeatingCount());
  EXPECT_FALSE(p->IsGlobal());
  EXPECT_EQ(3, p->LoopCount());
  EXPECT_EQ(3u, p->TransitionMode());
  EXPECT_TRUE(p->IsWeighted());
  ASSERT_EQ(2, p->GetPlaylistLength());
  EXPECT_EQ(1u, p->PlayList()->GetWeight(0));
  EXPECT_EQ(50000u, p->PlayList()->GetWeight(1));
  EXPECT_EQ(2u, p->Children());
  p->Release();
  auto* pSeek = static_cast<CVxActionSeek*>(g_pIndex->GetActions().AddRefIndexable(GetIDFromString("Seek_Half")));
  ASSERT_NE(pSeek, nullptr);
  EXPECT_EQ(0x1E05, pSeek->ActionType());
  EXPECT_TRUE(pSeek->IsRelativeToDuration());
  EXPECT_FLOAT_EQ(0.5f, pSeek->Position());
  EXPECT_EQ(1u, pSeek->Exceptions().Length());
  pSeek->Release();
  CVxIndexable* pReset = g_pIndex->GetActions().AddRefIndexable(GetIDFromString("Reset_Steps"));
  ASSERT_NE(pReset, nullptr);
  EXPECT_EQ(0x2202, static_cast<CVxAction*>(pReset)->ActionType());
  pReset->Release();
  // The cut record is refused and the bank with it.
  EXPECT_EQ(Load(ReadAll(dir / "out/CutSteps.bnk")), VX_BankReadError);
}

TEST_F(BankTest, ARecipeWritesSwitchContainers) {
  using VX::SoundEngine::GetIDFromString;
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Walk", "media": [{"id": 7, "size": 64}, {"id": 8, "size": 64}],
       "objects": [{"kind": "sound", "name": "GrassTone", "media": 7},
                   {"kind": "sound", "name": "WoodTone", "media": 8},
                   {"kind": "switch", "name": "Steps", "group": "Surface", "groupType": "state",
                    "default": "Wood", "continuous": true, "children": ["GrassTone", "WoodTone"],
                    "packages": [{"switch": "Grass", "nodes": ["GrassTone", "WoodTone"]},
                                 {"switch": "Wood", "nodes": ["WoodTone"]}],
                    "childParams": [{"child": "WoodTone", "continue": true, "mode": "stop", "fadeOut": 500,
                                     "fadeIn": 200},
                                    {"child": "GrassTone", "firstOnly": true}]}]},
      {"name": "CutWalk", "objects": [{"kind": "switch", "name": "Cut", "group": 1, "cut": 30}]}
    ]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(Load(ReadAll(dir / "out/Walk.bnk")), VX_Success);
  auto* p = static_cast<CVxSwitchCntr*>(g_pIndex->GetAudioNode().AddRefIndexable(GetIDFromString("Steps")));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_State, GetIDFromString("Surface")), p->SwitchGroup());
  EXPECT_EQ(GetIDFromString("Wood"), p->DefaultSwitch());
  EXPECT_TRUE(p->IsContinuousValidation());
  EXPECT_EQ(2u, p->Children());
  ASSERT_EQ(2u, p->NumPackages());
  const CVxSwitchPackage* pGrass = p->Package(GetIDFromString("Grass"));
  ASSERT_NE(pGrass, nullptr);
  ASSERT_EQ(2u, pGrass->Length());
  EXPECT_EQ(GetIDFromString("GrassTone"), (*pGrass)[0]);
  EXPECT_EQ(GetIDFromString("WoodTone"), (*pGrass)[1]);
  VxSwitchNodeParams wood, grass;
  p->GetAllParams(GetIDFromString("WoodTone"), wood);
  p->GetAllParams(GetIDFromString("GrassTone"), grass);
  EXPECT_TRUE(wood.bContinuePlayback);
  EXPECT_FALSE(wood.bIsFirstOnly);
  EXPECT_EQ(VxOnSwitchMode_Stop, wood.eOnSwitchMode);
  EXPECT_EQ(500, wood.fadeOutTime);
  EXPECT_EQ(200, wood.fadeInTime);
  EXPECT_TRUE(grass.bIsFirstOnly);
  EXPECT_EQ(VxOnSwitchMode_PlayToEnd, grass.eOnSwitchMode);
  p->Release();
  // The cut record is refused and the bank with it.
  EXPECT_EQ(Load(ReadAll(dir / "out/CutWalk.bnk")), VX_BankReadError);
}

// Actions of every family from a recipe: each kind by name with its scope, fade, delay, value,
// game sync, slot and exceptions reaches the engine as written; a cut action record is refused.
TEST_F(BankTest, ARecipeWritesValueGameSyncAndEffectActions) {
  using VX::SoundEngine::GetIDFromString;
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Acts", "objects": [
         {"kind": "sound", "name": "Tone", "media": 7, "size": 0},
         {"kind": "action", "name": "Duck", "action": "setvolume", "scope": "object", "target": "Tone",
          "fade": 200, "delay": 10, "curve": 1, "value": {"base": -6, "min": -1, "max": 1, "meaning": "absolute"}},
         {"kind": "action", "name": "Unduck", "action": "resetvolume", "scope": "allobject", "target": "Tone",
          "exceptions": [{"id": "Tone"}, {"id": 5, "bus": true}]},
         {"kind": "action", "name": "Speed", "action": "setgameparameter", "target": "Speed",
          "value": 40, "bypassTransition": true},
         {"kind": "action", "name": "Grass", "action": "setswitch", "scope": "target", "group": "Surface",
          "switch": "Grass"},
         {"kind": "action", "name": "Calm", "action": "setstate", "group": "Mood", "state": "Calm"},
         {"kind": "action", "name": "Dry", "action": "bypassfx", "target": "Tone", "bypass": true, "slot": 2},
         {"kind": "action", "name": "Swap", "action": "seteffect", "target": "Tone", "slot": 1, "effect": "Echo",
          "device": true},
         {"kind": "action", "name": "Hush", "action": "mute", "scope": "target", "target": "Tone", "fade": 50}]},
      {"name": "CutActs", "objects": [
         {"kind": "action", "name": "CutDuck", "action": "setvolume", "target": "Tone", "value": -6, "cut": 25}]}
    ]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(Load(ReadAll(dir / "out/Acts.bnk")), VX_Success);
  auto action = [](const char* in_name) {
    return static_cast<CVxAction*>(g_pIndex->GetActions().AddRefIndexable(GetIDFromString(in_name)));
  };
  CVxAction* p = action("Duck");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(0x0A03, p->ActionType());
  EXPECT_EQ(200, p->GetTransitionTime());
  EXPECT_EQ(1u, p->CurveType());
  EXPECT_EQ(10 * VxAudioLibSettings::g_pipelineCoreFrequency / 1000, p->GetDelayTime());
  const CVxActionSetVxProp* pDuck = static_cast<CVxActionSetVxProp*>(p);
  EXPECT_EQ(1u, pDuck->ValueMeaning());
  EXPECT_FLOAT_EQ(-6.f, pDuck->Base());
  EXPECT_FLOAT_EQ(-1.f, pDuck->Min());
  EXPECT_FLOAT_EQ(1.f, pDuck->Max());
  p->Release();
  p = action("Unduck");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(0x0B05, p->ActionType());
  ASSERT_EQ(2u, static_cast<CVxActionExcept*>(p)->Exceptions().Length());
  EXPECT_TRUE(static_cast<CVxActionExcept*>(p)->Exceptions()[1].bIsBus);
  p->Release();
  p = action("Speed");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(0x1302, p->ActionType());
  EXPECT_EQ(GetIDFromString("Speed"), p->ElementID());
  EXPECT_TRUE(static_cast<CVxActionSetGameParameter*>(p)->BypassTransition());
  EXPECT_FLOAT_EQ(40.f, static_cast<CVxActionSetGameParameter*>(p)->Base());
  p->Release();
  for (const char* name : {"Grass", "Calm"}) {
    p = action(name);
    ASSERT_NE(p, nullptr) << name;
    const CVxActionSetGameSync* g = static_cast<CVxActionSetGameSync*>(p);
    EXPECT_EQ(GetIDFromString(name == std::string("Grass") ? "Surface" : "Mood"), g->GroupID());
    EXPECT_EQ(GetIDFromString(name), g->TargetSyncID());
    p->Release();
  }
  p = action("Dry");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(0x3303, p->ActionType());
  EXPECT_TRUE(static_cast<CVxActionBypassFX*>(p)->Bypass());
  EXPECT_EQ(2u, static_cast<CVxActionBypassFX*>(p)->Slot());
  p->Release();
  p = action("Swap");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(0x3102, p->ActionType());
  EXPECT_EQ(GetIDFromString("Echo"), static_cast<CVxActionSetFX*>(p)->FxID());
  p->Release();
  p = action("Hush");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(0x0602, p->ActionType());
  EXPECT_EQ(50, p->GetTransitionTime());
  p->Release();
  EXPECT_EQ(Load(ReadAll(dir / "out/CutActs.bnk")), VX_BankReadError);
}

// An attenuation share set and a sound that uses it: the record, the sound's positioning fields
// and property 85 reach the engine; the broken forms are refused.
TEST_F(BankTest, ARecipeWritesAttenuationsAndTheSoundsPositioning) {
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Att", "media": [{"id": 7, "size": 16}],
       "objects": [
         {"kind": "attenuation", "name": "Distance", "heightSpread": true,
          "cone": {"inside": 90, "outside": 180, "volume": -12, "lpf": 30},
          "slots": {"dry": 0, "lpf": 1, "occlusion": 254},
          "curves": [{"points": [[0, 0], [10, -6], [50, -40]]}, {"points": [[0, 0], [50, 60]]}],
          "rtpc": [{"parameter": "Rpm", "accum": 2, "param": 46, "curve": 3, "points": [[0, 0], [1, 5]]}]},
         {"kind": "sound", "name": "Engine", "media": 7,
          "positioning": {"spatialization": 2, "attenuation": "Distance", "holdEmitter": true}},
         {"kind": "sound", "name": "Flat", "media": 7, "positioning": {"listenerRelative": false}}]},
      {"name": "Cut", "objects": [{"kind": "attenuation", "name": "Cut", "curves": [{"points": [[0, 0]]}], "cut": 12}]},
      {"name": "Lying", "objects": [{"kind": "attenuation", "name": "Lying", "curves": [{"points": [[0, 0]]}],
                                     "claimedCurves": 20}]}
    ]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(Load(ReadAll(dir / "out/Att.bnk")), VX_Success);

  const VxUInt32 attID = VX::SoundEngine::GetIDFromString("Distance");
  CVxAttenuation* pAtt = static_cast<CVxAttenuation*>(g_pIndex->GetAttenuations().AddRefIndexable(attID));
  ASSERT_NE(pAtt, nullptr);
  EXPECT_TRUE(pAtt->IsConeEnabled());
  EXPECT_TRUE(pAtt->IsHeightSpreadEnabled());
  EXPECT_NEAR(pAtt->GetConeInsideAngle(), 0.785398f, 1e-6f);
  EXPECT_EQ(pAtt->GetConeLPF(), 30.0f);
  EXPECT_NE(pAtt->GetCurve(AttenuationCurveID_LowPassFilter), nullptr);
  EXPECT_TRUE(pAtt->UsesProject(AttenuationCurveID_OcclusionVolume));
  EXPECT_EQ(pAtt->GetCurve(AttenuationCurveID_Spread), nullptr);
  ASSERT_EQ(pAtt->GetRtpcCurves().Length(), 1u);
  EXPECT_EQ(pAtt->GetRtpcCurves()[0]->paramID, 46u);
  pAtt->Release();

  CVxParameterNodeBase* pSound = static_cast<CVxParameterNodeBase*>(
      g_pIndex->GetAudioNode().AddRefIndexable(VX::SoundEngine::GetIDFromString("Engine")));
  ASSERT_NE(pSound, nullptr);
  CVxParameterNodeBase::BaseGenParams pos2D;
  CVxParameterNodeBase::VxPositioningParams pos3D;
  pSound->GetPositioningParams(VxRTPCKey(), pos2D, pos3D);
  EXPECT_EQ(pos3D.attenuationID, attID);
  EXPECT_EQ((pos3D.settings >> 3) & 7, 2);    // position and orientation
  EXPECT_NE(pos3D.settings & (1u << 6), 0u);  // attenuation on
  EXPECT_NE(pos3D.settings & (1u << 7), 0u);  // hold emitter
  EXPECT_NE(pos2D.uFlags & 8, 0);             // listener-relative routing
  VxReal32 radius = 0;
  EXPECT_TRUE(pSound->GetMaxRadius(radius));
  EXPECT_EQ(radius, 50.0f);
  CVxParameterNodeBase::VxPositioningInfo info;
  ASSERT_EQ(pSound->GetStatic3DParams(info), VX_Success);
  EXPECT_TRUE(info.bUseAttenuation);
  EXPECT_TRUE(info.bUseConeAttenuation);
  EXPECT_EQ(info.fConeMaxAttenuation, -12.0f);
  EXPECT_EQ(info.fMaxDistance, 50.0f);
  EXPECT_EQ(info.fVolDryAtMaxDist, -40.0f);
  EXPECT_EQ(info.fLPFAtMaxDist, 60.0f);
  pSound->Release();

  CVxParameterNodeBase* pFlat = static_cast<CVxParameterNodeBase*>(
      g_pIndex->GetAudioNode().AddRefIndexable(VX::SoundEngine::GetIDFromString("Flat")));
  ASSERT_NE(pFlat, nullptr);
  pFlat->GetPositioningParams(VxRTPCKey(), pos2D, pos3D);
  EXPECT_EQ(pos3D.attenuationID, 0u);
  EXPECT_EQ(pos2D.uFlags & 8, 0);
  EXPECT_FALSE(pFlat->GetMaxRadius(radius));
  pFlat->Release();

  for (const char* name : {"out/Cut.bnk", "out/Lying.bnk"}) {
    EXPECT_EQ(Load(ReadAll(dir / name)), VX_BankReadError) << name;
  }
  EXPECT_EQ(g_pIndex->GetAttenuations().Length(), 1u);  // the broken ones were released
}


// ADPCM media from a recipe, both formats: an IMA tone in a bank's media (played from memory) and
// a stereo WAVE file as loose second-order media (streamed). Each file's header names its format,
// its data holds the whole blocks of the source, which a reference decoder of the block formats
// turns back into the source within the codec's error; "loop": true loops over all the blocks;
// each sound gets the ADPCM codec's plug-in ID.
TEST_F(BankTest, ARecipeWritesADPCMMediaInMemoryAndStreamed) {
  TempDir dir;
  // 300 stereo frames of two tones (4 whole blocks of 64 and 44 frames that are not played).
  constexpr std::uint32_t kWavFrames = 300, kRate = 44100;
  auto wavSample = [](std::uint32_t n, std::uint32_t c) {
    return (std::int16_t)std::lrint((c ? 7000.0 : 12000.0) * std::sin(2.0 * M_PI * (c ? 1200.0 : 500.0) * n / kRate));
  };
  {
    Bytes wav;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back((std::uint8_t)(v >> (8 * i))); };
    auto u16 = [&](std::uint32_t v) { for (int i = 0; i < 2; ++i) wav.push_back((std::uint8_t)(v >> (8 * i))); };
    auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    tag("RIFF"), u32(36 + kWavFrames * 4), tag("WAVE"), tag("fmt "), u32(16), u16(1), u16(2), u32(kRate),
        u32(kRate * 4), u16(4), u16(16), tag("data"), u32(kWavFrames * 4);
    for (std::uint32_t n = 0; n < kWavFrames; ++n)
      for (std::uint32_t c = 0; c < 2; ++c) u16((std::uint16_t)wavSample(n, c));
    std::ofstream(dir / "stereo.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), (std::streamsize)wav.size());
  }
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [{"name": "Adpcm",
               "media": [{"id": 5, "adpcm": {"format": "ima", "tone": {"hz": 441, "seconds": 0.1, "rate": 44100, "level": 0.5},
                                             "loop": true}}],
               "objects": [{"kind": "sound", "name": "InMemory", "media": 5},
                           {"kind": "sound", "name": "Streamed", "media": 6, "stream": 1}]}],
    "media": [{"id": 6, "adpcm": {"format": "secondorder", "file": "stereo.wav"}}]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;

  struct Expect {
    const char* pszName;
    std::uint16_t tag, channels;
    std::uint32_t frames;  // whole blocks of the source
    bool loops;
  };
  // The media as the engine's parser reads it, decoded by the reference: the RMS error against
  // the source, relative to full scale.
  auto check = [&](Bytes media, const Expect& e, const std::vector<std::vector<double>>& source) {
    VxFileParser::FormatInfo fmt = {0, nullptr};
    VxUInt32 loopStart = 0, loopEnd = 0, dataSize = 0, dataOffset = 0;
    ASSERT_EQ(VX_Success, VxFileParser::Parse(media.data(), (VxUInt32)media.size(), fmt, nullptr, loopStart, loopEnd, dataSize,
                                              dataOffset, nullptr, nullptr, false))
        << e.pszName;
    ASSERT_NE(fmt.pFormat, nullptr);
    EXPECT_EQ(e.tag, fmt.pFormat->wFormatTag) << e.pszName;
    EXPECT_EQ(e.channels, fmt.pFormat->nChannels) << e.pszName;
    EXPECT_EQ(kRate, fmt.pFormat->nSamplesPerSec) << e.pszName;
    EXPECT_EQ(36u * e.channels, fmt.pFormat->nBlockAlign) << e.pszName;
    ASSERT_EQ(e.frames / 64 * 36u * e.channels, dataSize) << e.pszName;
    ASSERT_LE((std::size_t)dataOffset + dataSize, media.size());
    if (e.loops) {
      EXPECT_EQ(0u, loopStart) << e.pszName;
      EXPECT_EQ(e.frames - 1, loopEnd) << e.pszName;
    } else {
      EXPECT_EQ(0u, loopEnd) << e.pszName << ": no loop asked for";
    }
    for (std::uint32_t c = 0; c < e.channels; ++c) {
      double err = 0.0;
      std::int16_t block[64];
      for (std::uint32_t b = 0; b < e.frames / 64; ++b) {
        const std::uint8_t* p = media.data() + dataOffset + b * 36 * e.channels + 36 * c;
        e.tag == 2 ? adpcmref::ImaBlock(p, block) : adpcmref::SecondOrderBlock(p, block);
        for (std::uint32_t k = 0; k < 64; ++k) err += std::pow(block[k] - source[c][b * 64 + k], 2);
      }
      EXPECT_LT(std::sqrt(err / e.frames) / 32768.0, 0.01) << e.pszName << " channel " << c;
    }
  };
  std::vector<std::vector<double>> tone(1), wav(2);
  for (std::uint32_t n = 0; n < 4410 / 64 * 64; ++n) tone[0].push_back(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 441.0 * n / kRate)));
  for (std::uint32_t n = 0; n < kWavFrames / 64 * 64; ++n)
    for (std::uint32_t c = 0; c < 2; ++c) wav[c].push_back(wavSample(n, c));

  ASSERT_EQ(Load(ReadAll(dir / "out/Adpcm.bnk")), VX_Success);
  VxMediaRef ref;
  Mgr().GetMedia(5, SrcTypeMemory, ref);
  ASSERT_NE(ref.pData, nullptr);
  check(Bytes(ref.pData, ref.pData + ref.uSize), Expect{"in memory", 2, 1, 4410 / 64 * 64, true}, tone);
  Mgr().ReleaseMedia(ref);
  check(ReadAll(dir / "out/Media/6.vxm"), Expect{"streamed", 0x8311, 2, kWavFrames / 64 * 64, false}, wav);

  using VX::SoundEngine::GetIDFromString;
  for (const char* pszSound : {"InMemory", "Streamed"}) {
    auto* pSound = static_cast<CVxSound*>(g_pIndex->GetAudioNode().AddRefIndexable(GetIDFromString(pszSound)));
    ASSERT_NE(pSound, nullptr) << pszSound;
    ASSERT_NE(pSound->GetSrcTypeInfo(), nullptr);
    EXPECT_EQ(0x00020001u, pSound->GetSrcTypeInfo()->pluginID) << pszSound << ": the ADPCM codec";
    pSound->Release();
  }

  // A format the recipe does not know, and media too short for one block, stop the build.
  for (const char* pszRecipe : {R"({"media": [{"id": 1, "adpcm": {"format": "msadpcm", "tone": {}}}]})",
                                R"({"media": [{"id": 1, "adpcm": {"tone": {"seconds": 0.001}}}]})"}) {
    std::ofstream(dir / "bad.json") << pszRecipe;
    RunTool("build " + (dir / "bad.json") + " " + (dir / "bad"), rc);
    EXPECT_NE(rc, 0) << pszRecipe;
  }
}

// Sounds that move on their own: the path's vertices, play lists with their ranges, mode bits,
// looping and transition reach the node; counts that claim more than the record holds, a list
// outside the vertices and a cut record are refused.
TEST_F(BankTest, ARecipeWritesAutomationPaths) {
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Paths", "media": [{"id": 7, "size": 16}],
       "objects": [
         {"kind": "sound", "name": "Fly", "media": 7,
          "positioning": {"type": 1, "spatialization": 1,
                          "path": {"continuous": true, "loop": true, "transition": 250,
                                   "vertices": [[0, 0, 10, 1000], [10, 0, 0, 500], [0, 0, -10, 1000]],
                                   "lists": [{"first": 0, "count": 2, "range": [1, 2, 3]}, {"first": 2, "count": 1}]}}},
         {"kind": "sound", "name": "Buzz", "media": 7,
          "positioning": {"type": 2, "path": {"random": true, "stepNewSound": true, "vertices": [[1, 2, 3, 40]]}}}]},
      {"name": "Lying", "media": [{"id": 8, "size": 16}], "objects": [
         {"kind": "sound", "name": "LyingVertices", "media": 8,
          "positioning": {"type": 1, "path": {"vertices": [[0, 0, 0, 10]], "claimedVertices": 9}}}]},
      {"name": "LyingLists", "media": [{"id": 9, "size": 16}], "objects": [
         {"kind": "sound", "name": "LyingLists", "media": 9,
          "positioning": {"type": 1, "path": {"vertices": [[0, 0, 0, 10]], "claimedLists": 3}}}]},
      {"name": "Cut", "media": [{"id": 10, "size": 16}], "objects": [
         {"kind": "sound", "name": "CutPath", "media": 10, "cut": 60,
          "positioning": {"type": 1, "path": {"vertices": [[0, 0, 0, 10], [1, 0, 0, 10]]}}}]},
      {"name": "Outside", "media": [{"id": 11, "size": 16}], "objects": [
         {"kind": "sound", "name": "Outside", "media": 11,
          "positioning": {"type": 1, "path": {"vertices": [[0, 0, 0, 10]], "lists": [{"first": 0, "count": 2}]}}}]}
    ]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(Load(ReadAll(dir / "out/Paths.bnk")), VX_Success);
  auto node = [](const char* in_name) {
    return static_cast<CVxParameterNodeBase*>(
        g_pIndex->GetAudioNode().AddRefIndexable(VX::SoundEngine::GetIDFromString(in_name)));
  };
  CVxParameterNodeBase* pFly = node("Fly");
  ASSERT_NE(pFly, nullptr);
  EXPECT_EQ(pFly->PositioningSettings() & 7, 1u);
  ASSERT_NE(pFly->Get3DAutomation(), nullptr);
  const Vx3DAutomationParams& a = *pFly->Get3DAutomation()->GetParams();
  EXPECT_EQ(a.m_ePathMode, VxPathContinuous);
  EXPECT_TRUE(a.m_bIsLooping);
  EXPECT_EQ(a.m_TransitionTime, 250);
  ASSERT_EQ(a.m_ulNumVertices, 3u);
  EXPECT_EQ(a.m_pArrayVertex[1].position.X, 10.0f);
  EXPECT_EQ(a.m_pArrayVertex[0].iDuration, 1000);
  EXPECT_EQ(a.m_pArrayVertex[1].iDuration, 250);  // each list's last vertex: the transition
  EXPECT_EQ(a.m_pArrayVertex[2].iDuration, 250);
  ASSERT_EQ(a.m_ulNumPlaylistItem, 2u);
  EXPECT_EQ(a.m_pArrayPlaylist[0].iNumVertices, 2);
  EXPECT_EQ(a.m_pArrayPlaylist[0].fRangeZ, 3.0f);
  EXPECT_EQ(a.m_pArrayPlaylist[1].pVertices, a.m_pArrayVertex + 2);
  pFly->Release();
  CVxParameterNodeBase* pBuzz = node("Buzz");
  ASSERT_NE(pBuzz, nullptr);
  ASSERT_NE(pBuzz->Get3DAutomation(), nullptr);
  EXPECT_EQ(pBuzz->PositioningSettings() & 7, 2u);
  EXPECT_EQ(pBuzz->Get3DAutomation()->GetPathMode(), VxPathRandom | VxPathStepNewSound);
  EXPECT_EQ(pBuzz->Get3DAutomation()->NumPlayListItems(), 1u);  // one list of every vertex
  pBuzz->Release();
  for (const char* name : {"out/Lying.bnk", "out/LyingLists.bnk", "out/Cut.bnk"})
    EXPECT_EQ(Load(ReadAll(dir / name)), VX_BankReadError) << name;
  EXPECT_EQ(Load(ReadAll(dir / "out/Outside.bnk")), VX_Fail);
}


TEST_F(BankTest, ARecipeWritesBlendContainersWithLayersAndFadeCurves) {
  using VX::SoundEngine::GetIDFromString;
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({
    "banks": [
      {"name": "Car", "media": [{"id": 7, "size": 64}, {"id": 8, "size": 64}],
       "objects": [{"kind": "sound", "name": "Idle", "media": 7},
                   {"kind": "sound", "name": "Rev", "media": 8},
                   {"kind": "blend", "name": "Engine", "continuous": true, "children": ["Idle", "Rev"],
                    "layers": [{"id": 31, "crossfade": "Speed",
                                "rtpc": [{"parameter": "Load", "param": 0, "curve": 5, "points": [[0, 0, 4], [1, -6, 4]]}],
                                "associations": [{"child": "Idle", "points": [[0, 1, 4], [50, 0, 9], [100, 0, 9]]},
                                                 {"child": "Rev", "points": [[0, 0, 9], [50, 0, 4], [100, 1, 9]]}]},
                               {"id": 32, "crossfade": 0}]}]},
      {"name": "CutCar", "objects": [{"kind": "blend", "name": "Cut", "layers": [{"id": 33}], "cut": 30}]}
    ]
  })";
  int rc = -1;
  const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  ASSERT_EQ(Load(ReadAll(dir / "out/Car.bnk")), VX_Success);
  auto* p = static_cast<CVxLayerCntr*>(g_pIndex->GetAudioNode().AddRefIndexable(GetIDFromString("Engine")));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->IsContinuousValidation());
  EXPECT_EQ(2u, p->Children());
  ASSERT_EQ(2u, p->NumLayers());
  const CVxLayer* l = p->LayerAt(0);
  EXPECT_EQ(31u, l->ID());
  EXPECT_EQ(GetIDFromString("Speed"), l->CrossfadingGameSync().id);
  ASSERT_EQ(1u, l->RtpcCurves().Length());
  EXPECT_EQ(GetIDFromString("Load"), l->RtpcCurves()[0]->syncID);
  ASSERT_EQ(2u, l->NumAssocs());
  const CVxLayerChildAssociation* idle = l->FindAssoc(GetIDFromString("Idle"));
  ASSERT_NE(idle, nullptr);
  EXPECT_NE(idle->Child(), nullptr);  // the sound is the container's child: linked
  ASSERT_EQ(1u, idle->NumRanges());
  EXPECT_EQ(50.f, idle->RangeAt(0).max);
  EXPECT_EQ(0u, p->LayerAt(1)->CrossfadingGameSync().id);
  p->Release();
  EXPECT_EQ(Load(ReadAll(dir / "out/CutCar.bnk")), VX_BankReadError);
}

// A built-in effect named with its fields: the record carries the effect's merged ID and its packed
// block, the fields left out at their defaults; an unknown field stops the tool.
TEST_F(BankTest, ARecipeWritesABuiltInEffectFromNamedFields) {
  TempDir dir;
  std::ofstream(dir / "recipe.json") << R"({"banks": [{"name": "Fx", "objects": [
      {"kind": "effect", "name": "Quiet", "builtin": "gain", "fields": {"fullbandGain": -6.5}}]}]})";
  int rc = -1;
  std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
  ASSERT_EQ(rc, 0) << out;
  vxbank::FxRecordRecipe want;
  want.id = VX::SoundEngine::GetIDFromString("Quiet");
  want.pluginID = 0x8B0003;
  const float fields[2] = {-6.5f, 0.0f};
  want.block.assign(reinterpret_cast<const std::uint8_t*>(fields), reinterpret_cast<const std::uint8_t*>(fields) + 8);
  const Bytes record = vxbank::FxRecord(want);
  const Bytes bank = ReadAll(dir / "out/Fx.bnk");
  EXPECT_NE(std::search(bank.begin(), bank.end(), record.begin(), record.end()), bank.end());

  std::ofstream(dir / "bad.json") << R"({"banks": [{"name": "Fx", "objects": [
      {"kind": "effect", "name": "Quiet", "builtin": "gain", "fields": {"volume": -6}}]}]})";
  out = RunTool("build " + (dir / "bad.json") + " " + (dir / "out2"), rc);
  EXPECT_NE(rc, 0);
  EXPECT_NE(out.find("volume"), std::string::npos) << out;
}

#endif
