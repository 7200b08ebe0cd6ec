// The vxbank command line: a JSON recipe becomes banks and loose media that the engine loads, names
// becoming IDs with the engine's hash; the listing names the chunks and objects.
#if defined(VXBANK_EXE)

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bank/BankTestSupport.h"
#include "base/VxHash.h"
#include "bus/VxBus.h"
#include "containers/VxPlayList.h"
#include "containers/VxRanSeqCntr.h"
#include "events/VxActionKinds.h"
#include "gameobjects/VxAttenuation.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "soundengine/VxSoundEngine.h"
#include "samples/TempDir.h"
#include "support/RunCommand.h"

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
// exponent) refuses the recipe with an error; a whole number written with a fraction still reads.
TEST_F(BankTest, ARecipeIntegerFieldOutOfRangeIsRefused) {
  TempDir dir;
  struct Case {
    const char* recipe;
    int expected;  // exit code
  } cases[] = {
      {R"({"banks": [{"name": "A", "alignment": 1.6e64}]})", 1},
      {R"({"banks": [{"name": "A", "version": -1e300}]})", 1},
      {R"({"banks": [{"name": "A", "objects": [{"kind": "raw", "type": 256.5, "hex": ""}]}]})", 1},
      {R"({"banks": [{"name": "A", "media": [{"id": 1, "tone": {"rate": 1e12, "seconds": 0.01}}]}]})", 1},
      {R"({"banks": [{"name": "A", "alignment": 16.0, "version": 150.9}]})", 0},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / "recipe.json") << c.recipe;
    int rc = -1;
    const std::string out = RunTool("build " + (dir / "recipe.json") + " " + (dir / "out"), rc);
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.expected) << c.recipe << "\n" << out;
    if (c.expected) {
      EXPECT_NE(out.find("does not fit its integer field"), std::string::npos) << c.recipe << "\n" << out;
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

#endif
