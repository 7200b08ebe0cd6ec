// Every fuzz target's committed corpus through the target's own harness: no crash, no sanitizer
// report, no read outside an input, and (banks) nothing left behind once an input is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/AdpcmSourceOne.h"
#include "fuzz/BankPlayOne.h"
#include "fuzz/CommRecordsOne.h"
#include "fuzz/HostInputOne.h"
#include "fuzz/MediaImportOne.h"
#include "fuzz/MediaParseOne.h"
#include "fuzz/MidiStreamOne.h"
#include "fuzz/OpusMediaOne.h"
#include "fuzz/PackageLookupOne.h"
#include "fuzz/ProxyEngineOne.h"
#include "fuzz/ProxyExecuteOne.h"
#include "fuzz/ScriptRunOne.h"
#include "monitor/VxMonitor.h"
#include "music/VxMusicEngine.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"
#if defined(VEXLO_TESTS_HAVE_JSON)
#include "fuzz/RecipeOne.h"
#endif

namespace {

struct Input {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The target's corpus in name order; fails the test when it is empty.
std::vector<Input> Corpus(const char* in_target) {
  std::vector<Input> out;
  // VEXLO_FUZZ_REPLAY=<folder> replays that folder in place of every target's corpus (one
  // findings file copied into it, say), with the same checks.
  const char* pszReplay = std::getenv("VEXLO_FUZZ_REPLAY");
  const std::filesystem::path dir = pszReplay && pszReplay[0] ? std::filesystem::path(pszReplay)
                                                              : std::filesystem::path(VEXLO_FUZZ_CORPUS) / in_target;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    out.push_back({e.path().filename().string(),
                   std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>())});
  }
  std::sort(out.begin(), out.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
  EXPECT_FALSE(out.empty()) << dir;
  return out;
}

}  // namespace

// With assertions fatal: no byte of a bank may reach one (the test's hook fails the test with
// the assertion's file and line); content the engine cannot take is a load error with a message.
TEST(FuzzCorpus, BanksPlayThroughTheBankThreadAndLeaveNothingBehind) {
  vxtest::ScopedMemoryMgr mem;
  vxfuzz::PlayEngine engine(nullptr);
  ASSERT_TRUE(engine.Ok());
  VxMonitor::SetLocalOutput(0, nullptr);
  for (const Input& in : Corpus("bank_load")) {
    SCOPED_TRACE(in.name);
    EXPECT_TRUE(vxfuzz::LoadOne(in.bytes.data(), in.bytes.size()));
    EXPECT_TRUE(vxfuzz::PlayOne(engine, in.bytes.data(), in.bytes.size()));
  }
}

TEST(FuzzCorpus, MediaFilesParseWithinTheirBytes) {
  vxtest::ScopedMemoryMgr mem;
  for (const Input& in : Corpus("media")) {
    SCOPED_TRACE(in.name);
    vxfuzz::ParseMediaOne(in.bytes.data(), in.bytes.size());
  }
}

TEST(FuzzCorpus, OpusMediaDecodeWithinTheirBytes) {
  vxtest::ScopedMemoryMgr mem;
  vxtest::AssertRecorder asserts;  // broken inputs trip debug assertions on purpose
  for (const Input& in : Corpus("opus_media")) {
    SCOPED_TRACE(in.name);
    vxfuzz::DecodeOpusMediaOne(in.bytes.data(), in.bytes.size());
  }
}

TEST(FuzzCorpus, ADPCMMediaDecodeWithinTheirBytes) {
  vxtest::ScopedMemoryMgr mem;
  vxtest::AssertRecorder asserts;  // broken inputs trip debug assertions on purpose
  for (const Input& in : Corpus("adpcm")) {
    SCOPED_TRACE(in.name);
    vxfuzz::AdpcmSourceOne(in.bytes.data(), in.bytes.size());
  }
}

TEST(FuzzCorpus, PackageHeadersAreReadWithinTheirBytes) {
  vxtest::ScopedMemoryMgr mem;
  for (const Input& in : Corpus("package")) {
    SCOPED_TRACE(in.name);
    vxfuzz::PackageLookupOne(in.bytes.data(), in.bytes.size());
  }
}

TEST(FuzzCorpus, HostTextValuesScenariosManifestsAndScenes) {
  {
    vexlo_host::Host host(vxfuzz::QuietHostOptions());
    for (const Input& in : Corpus("text_value")) {
      SCOPED_TRACE(in.name);
      vxfuzz::TextValueOne(host, in.bytes.data(), in.bytes.size());
    }
  }
  testing::internal::CaptureStdout();  // the scenario runner reports every line it runs
  testing::internal::CaptureStderr();
  for (const Input& in : Corpus("scenario")) {
    SCOPED_TRACE(in.name);
    vxfuzz::ScenarioOne(in.bytes.data(), in.bytes.size());
  }
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  for (const Input& in : Corpus("manifest")) {
    SCOPED_TRACE(in.name);
    vxfuzz::ManifestOne(in.bytes.data(), in.bytes.size());
  }
  vexlo_host::Host host(vxfuzz::QuietHostOptions());
  for (const Input& in : Corpus("scene")) {
    SCOPED_TRACE(in.name);
    vxfuzz::SceneOne(host, in.bytes.data(), in.bytes.size());
  }
}

#if defined(VEXLO_TESTS_HAVE_JSON)
TEST(FuzzCorpus, RecipesBuildOrAreRefused) {
  for (const Input& in : Corpus("recipe")) {
    SCOPED_TRACE(in.name);
    vxfuzz::RecipeOne(in.bytes.data(), in.bytes.size());
  }
}
#endif

TEST(FuzzCorpus, AuthoringPayloadsReadWithinTheirBytes) {
  vxtest::ScopedMemoryMgr mem;
  // Network input: no byte of it may reach an assertion (the test's hook fails on one).
  for (const Input& in : Corpus("comm_records")) {
    SCOPED_TRACE(in.name);
    vxfuzz::ReadCommRecordsOne(in.bytes.data(), in.bytes.size());
    vxfuzz::DiscoveryDatagramOne(in.bytes.data(), in.bytes.size());
    vxfuzz::FramedStreamOne(in.bytes.data(), in.bytes.size());
  }
}

TEST(FuzzCorpus, ProxyMessagesRunWithinTheirBytes) {
  vxtest::ScopedMemoryMgr mem;
  for (const Input& in : Corpus("proxy_execute")) {
    SCOPED_TRACE(in.name);
    vxfuzz::ProxyExecuteOne(in.bytes.data(), in.bytes.size());
  }
}

TEST(FuzzCorpus, MidiStreamsParseWithinTheirBytes) {
  vxtest::ScopedMemoryMgr mem;
  // A media's bytes are input: no byte may reach an assertion (the test's hook fails on one).
  for (const Input& in : Corpus("midi")) {
    SCOPED_TRACE(in.name);
    vxfuzz::MidiStreamOne(in.bytes.data(), in.bytes.size());
  }
}

TEST(FuzzCorpus, ImportedWaveAndOggFilesAreReadOrRefused) {
  for (const Input& in : Corpus("media_import")) {
    SCOPED_TRACE(in.name);
    vxfuzz::MediaImportOne(in.bytes.data(), in.bytes.size());
  }
}

TEST(FuzzCorpus, LiveEditsRunOnAPlayingEngineAndLeaveNothingBehind) {
  vxtest::ScopedMemoryMgr mem;
  vxfuzz::PlayEngine engine;  // the tool's bad records trip debug assertions by design
  ASSERT_TRUE(engine.Ok());
  ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
  VxMonitor::SetLocalOutput(0, nullptr);
  for (const Input& in : Corpus("proxy_engine")) {
    SCOPED_TRACE(in.name);
    EXPECT_TRUE(vxfuzz::ProxyEngineOne(engine, in.bytes.data(), in.bytes.size()));
  }
  VX::MusicEngine::Term();
}

TEST(FuzzCorpus, ScriptsRunAgainstTheExtensionsEngine) {
  vxtest::AssertRecorder asserts;  // the extension's hook reports a script's bad arguments
  vxfuzz::ScriptEngine engine;
  for (const Input& in : Corpus("script_run")) {
    SCOPED_TRACE(in.name);
    vxfuzz::ScriptRunOne(engine, in.bytes.data(), in.bytes.size());
  }
}
