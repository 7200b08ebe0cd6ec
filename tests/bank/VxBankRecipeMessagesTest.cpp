// What vxbank tells a developer about a recipe it can't build as written: the exact lines, their
// exit status, and that a refused build writes no bank.
#if defined(VXBANK_EXE)

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "samples/TempDir.h"
#include "support/RunCommand.h"

namespace {

struct Case {
  const char* what;
  const char* recipe;
  int status;                          // the exit status
  std::vector<std::string> lines;      // printed, each a whole line, "DIR" standing for the folder
  bool writesBank;
};

std::string WithDir(std::string in_text, const std::string& in_dir) {
  for (size_t at = in_text.find("DIR"); at != std::string::npos; at = in_text.find("DIR", at + in_dir.size()))
    in_text.replace(at, 3, in_dir);
  return in_text;
}

TEST(VxBankRecipeMessages, EachMistakeIsNamedWithWhatWasExpected) {
  const Case cases[] = {
      {"a file it can't import",
       R"({"banks": [{"name": "Sfx", "media": [{"id": 1, "file": "jump.mp3"}]}]})", 1,
       {"vxbank: DIR/jump.mp3: not a media file vxbank imports; it takes .wav or .wave (WAVE), .ogg (Ogg Vorbis), "
        ".vxm (the engine's media) and .bin (bytes packed as they stand)"},
       false},
      {"the same name in capitals",
       R"({"media": [{"id": 2, "file": "JUMP.MP3"}]})", 1,
       {"vxbank: DIR/JUMP.MP3: not a media file vxbank imports; it takes .wav or .wave (WAVE), .ogg (Ogg Vorbis), "
        ".vxm (the engine's media) and .bin (bytes packed as they stand)"},
       false},
      {"unresolved references",
       R"({"banks": [{"name": "Sfx", "media": [{"id": 1, "size": 8}],
           "objects": [{"kind": "sound", "name": "Tone", "media": 1},
                       {"kind": "sound", "name": "Lost", "media": 44},
                       {"kind": "sound", "name": "Loose", "media": 45, "stream": 1},
                       {"kind": "musictrack", "name": "Drums", "sources": [{"media": "Beat"}]},
                       {"kind": "action", "name": "Play_Tone_Action", "action": "play", "target": "Tone"},
                       {"kind": "action", "name": "Play_Gone", "action": "play", "target": "Gone"},
                       {"kind": "action", "name": "Set_Rain", "action": "setstate", "group": "Weather", "state": "Rain"},
                       {"kind": "action", "name": "Stop_All", "action": "stop", "scope": "all"},
                       {"kind": "event", "name": "Play_Tone", "actions": ["Play_Tone_Action", "Missing_Action", 77, "Tone"]}]}],
           "media": [{"id": 45, "size": 8}]})", 0,
       {"vxbank: bank 'Sfx': sound 'Lost' plays media ID 44, which neither the bank's media nor the recipe's loose media declare",
        "vxbank: bank 'Sfx': musictrack 'Drums' plays media 'Beat', which neither the bank's media nor the recipe's loose media declare",
        "vxbank: bank 'Sfx': action 'Play_Gone' targets 'Gone', which the recipe does not define",
        "vxbank: bank 'Sfx': event 'Play_Tone' names action 'Missing_Action', which the recipe does not define",
        "vxbank: bank 'Sfx': event 'Play_Tone' names action ID 77, which the recipe does not define",
        "vxbank: bank 'Sfx': event 'Play_Tone' names action 'Tone', which is a sound, not an action"},
       true},
      {"a reference another bank of the recipe defines",
       R"({"banks": [{"name": "Init", "objects": [{"kind": "bus", "name": "Main"}]},
                     {"name": "Sfx", "objects": [{"kind": "action", "name": "Mute_Main", "action": "setbusvolume", "target": "Main", "bus": true},
                                                 {"kind": "event", "name": "Duck", "actions": ["Mute_Main"]}]}]})", 0,
       {}, true},
      {"JSON that does not parse",
       "{\"banks\": [\n  {\"name\": \"Sfx\"}\n", 1,
       {"vxbank: DIR/recipe.json: parse error at line 3, column 1: syntax error while parsing array - unexpected end of "
        "input; expected ']'"},
       false},
      {"a field of the wrong type", R"({"banks": [{"name": 5}]})", 1,
       {"vxbank: DIR/recipe.json: type must be string, but is number"}, false},
      {"a field of the wrong type inside an object",
       R"({"banks": [{"name": "Sfx", "media": [{"id": 1, "size": 8}],
           "objects": [{"kind": "sound", "name": "Tone", "media": 1, "stream": "yes"}]}]})", 1,
       {"vxbank: DIR/recipe.json: bank 'Sfx': sound 'Tone': type must be number, but is string"}, false},
      // A misspelt key would leave its value out: "fil" packs a 0-byte media, "traget" an action
      // with no target, "bank" builds no bank at all.
      {"a media's misspelt key", R"({"banks": [{"name": "Sfx", "media": [{"id": 1, "fil": "jump.wav"}]}]})", 1,
       {"vxbank: DIR/recipe.json: bank 'Sfx': media ID 1: unknown key 'fil'; the keys read here are 'adpcm', 'file', "
        "'hex', 'id', 'midi', 'size', 'tone', 'vorbis'"},
       false},
      {"an action's misspelt key",
       R"({"banks": [{"name": "Sfx", "media": [{"id": 1, "size": 8}],
           "objects": [{"kind": "sound", "name": "Tone", "media": 1},
                       {"kind": "action", "name": "Play_Tone", "action": "play", "traget": "Tone"}]}]})", 1,
       {"vxbank: DIR/recipe.json: bank 'Sfx': action 'Play_Tone': unknown key 'traget'; the keys read here are 'action', "
        "'bus', 'bypass', 'bypassTransition', 'curve', 'cut', 'delay', 'device', 'effect', 'exceptions', 'fade', "
        "'fadeRange', 'flags', 'group', 'id', 'kind', 'name', 'scope', 'shareSet', 'slot', 'state', 'switch', 'target', "
        "'value'"},
       false},
      {"a nested object's misspelt key",
       R"({"banks": [{"name": "Sfx", "media": [{"id": 1, "tone": {"hz": 440, "secnds": 2}}]}]})", 1,
       {"vxbank: DIR/recipe.json: bank 'Sfx': media ID 1: tone: unknown key 'secnds'; the keys read here are 'hz', "
        "'level', 'rate', 'seconds'"},
       false},
      {"the recipe's misspelt list", R"({"bank": [{"name": "Sfx"}]})", 1,
       {"vxbank: DIR/recipe.json: unknown key 'bank'; the keys read here are 'banks', 'media'"}, false},
      {"an unknown kind", R"({"banks": [{"name": "Sfx", "objects": [{"kind": "sund", "name": "Tone"}]}]})", 1,
       {"vxbank: DIR/recipe.json: bank 'Sfx': objects[0]: unknown object kind 'sund'; the kinds are 'sound', "
        "'musicsegment', 'musictrack', 'musicswitch', 'musicplaylist', 'action', 'event', 'bus', 'auxbus', "
        "'audiodevice', 'effect', 'ranseq', 'switch', 'modulator', 'attenuation', 'blend', 'dialogue', 'raw'"},
       false},
      // Each number that sizes what is built, with the entry that gives it: a negative rate would
      // wrap to 4,294,959,296 and ask for gigabytes.
      {"a negative tone rate", R"({"banks": [{"name": "Sfx", "media": [{"id": 1, "tone": {"rate": -8000, "seconds": 2}}]}]})", 1,
       {"vxbank: DIR/recipe.json: bank 'Sfx': media ID 1: tone: 'rate' is -8000, which does not fit: it takes 8000 to 192000"},
       false},
      {"a tone too long", R"({"media": [{"id": 1, "tone": {"seconds": 601}}]})", 1,
       {"vxbank: DIR/recipe.json: media ID 1: tone: 'seconds' is 601, which does not fit: it takes 0.001 to 600"}, false},
      {"a Vorbis media's channels",
       R"({"banks": [{"name": "Sfx", "media": [{"id": 6, "vorbis": {"channels": 9}}]}]})", 1,
       {"vxbank: DIR/recipe.json: bank 'Sfx': media ID 6: vorbis: 'channels' is 9, which does not fit: it takes 1 to 8"}, false},
      {"a media of zeros too large", R"({"banks": [{"name": "Sfx", "media": [{"id": 3, "size": 4000000000}]}]})", 1,
       {"vxbank: DIR/recipe.json: bank 'Sfx': media ID 3: 'size' is 4000000000, which does not fit: it takes 0 to 67108864"},
       false},
      {"a MIDI media's tempo", R"({"media": [{"id": 7, "midi": {"tempo": 0}}]})", 1,
       {"vxbank: DIR/recipe.json: media ID 7: midi: 'tempo' is 0, which does not fit: it takes 1 to 1000"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxtest::TempDir dir;
    std::ofstream(dir.Path() + "/jump.mp3") << "ID3 not imported";
    std::ofstream(dir.Path() + "/JUMP.MP3") << "ID3 not imported";
    std::ofstream(dir.Path() + "/recipe.json") << c.recipe;
    int status = -1;
    // Standard error only: the build's list of what it wrote is not the message.
    const std::string out = vxtest::RunCommand("(" + std::string(VXBANK_EXE) + " build " + dir.Path() + "/recipe.json " +
                                                   dir.Path() + "/out 2>&1 >/dev/null)", status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(c.status, WEXITSTATUS(status)) << out;
    std::string expected;
    for (const std::string& line : c.lines) expected += WithDir(line, dir.Path()) + "\n";
    EXPECT_EQ(expected, out);
    EXPECT_EQ(c.writesBank, std::filesystem::exists(dir.Path() + "/out/Sfx.bnk"));
  }
}

// A mistyped command is named, with the commands there are, before the usage.
TEST(VxBankRecipeMessages, AMistypedCommandIsNamed) {
  int status = -1;
  const std::string out = vxtest::RunCommand("(" + std::string(VXBANK_EXE) + " buidl recipe.json out 2>&1 >/dev/null)", status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(2, WEXITSTATUS(status));
  EXPECT_EQ(0u, out.find("vxbank: 'buidl' is not a command; the commands are build, dump and help\nusage: vxbank build")) << out;
}

// The help names where the recipe format is documented, and that document is there.
TEST(VxBankRecipeMessages, TheHelpPointsToTheRecipeDocument) {
  int status = -1;
  const std::string out = vxtest::RunCommand(std::string(VXBANK_EXE) + " --help", status);
  EXPECT_EQ(0, status);
  EXPECT_NE(std::string::npos, out.find("The recipe format is documented in docs/recipes.md")) << out;
  std::ifstream doc(std::string(VEXLO_SOURCE_DIR) + "/docs/recipes.md");
  ASSERT_TRUE(doc.good());
  const std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
  for (const char* kind : {"\"kind\": \"sound\"", "\"kind\": \"musicplaylist\"", "\"broken\"", ".mp3"})
    EXPECT_NE(std::string::npos, text.find(kind)) << kind;
}

// Dumped, a file that isn't a bank fails before any listing; the empty file and a cut header go on
// to the listing's own account of where the bank stops.
TEST(VxBankRecipeMessages, DumpOfAFileThatIsNotABankFails) {
  vxtest::TempDir dir;
  std::ofstream(dir.Path() + "/notes.txt") << "# Vexlo notes, not a bank at all\n";
  int status = -1;
  const std::string out = vxtest::RunCommand(std::string(VXBANK_EXE) + " dump " + dir.Path() + "/notes.txt", status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_EQ("vxbank: " + dir.Path() + "/notes.txt is not a bank: a bank starts with its BKHD header chunk\n", out);
}

}  // namespace

#endif
