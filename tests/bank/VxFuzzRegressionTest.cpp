// The bank fuzzer's corpus of interesting inputs, replayed by the normal suite: every input loads
// (or is refused) and unloads without leaving anything behind.
#include <filesystem>
#include <fstream>

#include "bank/BankTestSupport.h"
#include "fuzz/BankLoadOne.h"
#include "support/AssertRecorder.h"

using namespace vxtest;

namespace {
std::filesystem::path CorpusDir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" / "bank_load";
}
}  // namespace

TEST_F(BankTest, FuzzCorpusLoadsAndUnloadsCleanly) {
  AssertRecorder asserts;  // broken inputs trip debug assertions on purpose
  VxMonitor::SetLocalOutput(0, nullptr);
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(CorpusDir())) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    const Bytes input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_TRUE(vxfuzz::LoadOne(input.data(), input.size())) << vxbank::Dump(input);
    ++n;
  }
  EXPECT_GT(n, 0u);
}
