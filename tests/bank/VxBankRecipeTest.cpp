// The vxbank command line: a JSON recipe becomes banks and loose media that the engine loads, names
// becoming IDs with the engine's hash; the listing names the chunks and objects.
#if defined(VXBANK_EXE)

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bank/BankTestSupport.h"
#include "base/VxHash.h"
#include "samples/TempDir.h"

using namespace vxtest;

namespace {
Bytes ReadAll(const std::string& in_path) {
  std::ifstream f(in_path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
std::string RunTool(const std::string& in_args, int& out_rc) {
  std::string out;
  FILE* p = popen((std::string(VXBANK_EXE) + " " + in_args + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  out_rc = pclose(p);
  return out;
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

#endif
