// The vorbis_media fuzz target's committed corpus through its own harness: no crash, no read
// outside an input's bytes (the sanitizer builds), and the writer's intact media still play.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "codecs/vorbis/VxVorbisCodebookMgr.h"
#include "fuzz/VorbisMediaOne.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

TEST(VorbisMediaFuzzCorpus, EveryInputIsReadWithinItsBytes) {
  vxtest::ScopedMemoryMgr mem;
  vxtest::AssertRecorder asserts;  // broken inputs trip debug assertions on purpose
  const std::filesystem::path dir = std::filesystem::path(VEXLO_FUZZ_CORPUS) / "vorbis_media";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << dir;
  size_t played = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (vxfuzz::DecodeVorbisMediaOne(bytes.data(), bytes.size()) > 0) ++played;
    EXPECT_EQ(0u, g_VorbisCodebookMgr.NumEntries()) << "a setup reference was not given back";
  }
  EXPECT_GT(played, 0u);
}
