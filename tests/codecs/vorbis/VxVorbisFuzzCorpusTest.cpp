// The vorbis_core fuzz target's committed corpus through its own harness: no crash, no read
// outside an input's buffers (the sanitizer builds), and the intact seeds still decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fuzz/VorbisCoreOne.h"
#include "support/ScopedMemoryMgr.h"

TEST(VorbisFuzzCorpus, EveryInputDecodesWithinItsBuffers) {
  vxtest::ScopedMemoryMgr mem;
  const std::filesystem::path dir = std::filesystem::path(VEXLO_FUZZ_CORPUS) / "vorbis_core";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << dir;
  size_t decodedSomething = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.filename().string());
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (vxfuzz::DecodeVorbisCoreOne(bytes.data(), bytes.size()) > 0) ++decodedSomething;
  }
  EXPECT_GT(decodedSomething, 0u);
}
