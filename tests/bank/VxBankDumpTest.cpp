// The bank writer's listing of a bank: a whole bank lists every chunk and succeeds; a bank that is
// not whole is listed as far as it goes, says at which offset and why it stops, and fails, in the
// library and in the command line (`vxbank dump` exits non-zero).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "samples/TempDir.h"
#include "vxbank/VxbBankWriter.h"

using vxbank::Bytes;

namespace {

Bytes WholeBank() {
  vxbank::BankWriter w(77);
  w.Media(1, Bytes(100, 3)).Record(vxbank::Hirc_Event, vxbank::EventRecord(500, {}));
  return w.Build();
}

// The offset of the first chunk with that tag, and its body's size.
size_t ChunkAt(const Bytes& in_bank, const std::string& in_tag, size_t* out_pSize = nullptr) {
  size_t at = 0;
  for (const vxbank::Chunk& c : vxbank::SplitChunks(in_bank)) {
    if (c.tag == in_tag) {
      if (out_pSize) *out_pSize = c.body.size();
      return at;
    }
    at += 8 + c.body.size();
  }
  ADD_FAILURE() << "no " << in_tag;
  return 0;
}

std::string LastLine(std::string in_text) {
  if (!in_text.empty() && in_text.back() == '\n') in_text.pop_back();
  const size_t nl = in_text.rfind('\n');
  return nl == std::string::npos ? in_text : in_text.substr(nl + 1);
}

struct Broken {
  const char* what;
  Bytes bytes;
  std::string lastLine;  // how the listing ends
};

std::vector<Broken> BrokenBanks() {
  const Bytes whole = WholeBank();
  char line[128];
  std::vector<Broken> out;
  out.push_back({"empty", Bytes(), "00000000 no chunk: not a bank"});
  out.push_back({"cut in the first chunk header", vxbank::Cut(whole, 5),
                 "00000000 5 bytes that are not a whole chunk header: the bank is cut here"});
  size_t uData = 0;
  const size_t data = ChunkAt(whole, "DATA", &uData);
  std::snprintf(line, sizeof line, "%08zx DATA says size %zu, but only 40 bytes follow: the bank is cut here", data, uData);
  out.push_back({"cut in the media", vxbank::Cut(whole, data + 8 + 40), line});
  std::snprintf(line, sizeof line, "%08zx 3 bytes that are not a whole chunk header: the bank is cut here", data);
  out.push_back({"cut in the header of the media chunk", vxbank::Cut(whole, data + 3), line});
  Bytes lie = whole;
  const size_t hirc = ChunkAt(whole, "HIRC");
  const size_t uBody = whole.size() - hirc - 8;
  lie[hirc + 4] = (std::uint8_t)(uBody + 1);  // one byte more than the file holds
  lie[hirc + 5] = (std::uint8_t)((uBody + 1) >> 8);
  std::snprintf(line, sizeof line, "%08zx HIRC says size %zu, but only %zu bytes follow: the bank is cut here", hirc,
                uBody + 1, uBody);
  out.push_back({"a chunk size past the end", lie, line});
  return out;
}

}  // namespace

TEST(VxBankDump, AWholeBankListsEveryChunkAndSucceeds) {
  const Bytes whole = WholeBank();
  std::string listing;
  EXPECT_TRUE(vxbank::DumpWhole(whole, listing));
  for (const char* tag : {"BKHD", "DIDX", "DATA", "HIRC"}) EXPECT_NE(listing.find(tag), std::string::npos) << tag;
  EXPECT_EQ(listing.find("cut"), std::string::npos) << listing;
  EXPECT_EQ(listing, vxbank::Dump(whole));
}

TEST(VxBankDump, ABankThatIsNotWholeFailsAndSaysWhereItStops) {
  for (const Broken& b : BrokenBanks()) {
    SCOPED_TRACE(b.what);
    std::string listing;
    EXPECT_FALSE(vxbank::DumpWhole(b.bytes, listing));
    EXPECT_EQ(b.lastLine, LastLine(listing)) << listing;
  }
}

#if defined(VXBANK_EXE)
namespace {
std::string RunDump(const std::string& in_path, int& out_rc) {
  std::string out;
  FILE* p = popen((std::string(VXBANK_EXE) + " dump " + in_path + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  out_rc = pclose(p);
  return out;
}
void WriteBytes(const std::string& in_path, const Bytes& in_bytes) {
  std::ofstream f(in_path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(in_bytes.data()), (std::streamsize)in_bytes.size());
}
}  // namespace

TEST(VxBankDump, TheCommandExitsNonZeroForABankThatIsNotWhole) {
  vxtest::TempDir dir;
  int rc = -1;
  WriteBytes(dir / "whole.bnk", WholeBank());
  const std::string whole = RunDump(dir / "whole.bnk", rc);
  EXPECT_EQ(0, rc) << whole;
  EXPECT_NE(whole.find("HIRC"), std::string::npos) << whole;
  for (const Broken& b : BrokenBanks()) {
    SCOPED_TRACE(b.what);
    WriteBytes(dir / "broken.bnk", b.bytes);
    rc = 0;
    const std::string out = RunDump(dir / "broken.bnk", rc);
    EXPECT_NE(0, rc) << out;
    EXPECT_NE(out.find(b.lastLine), std::string::npos) << out;
    EXPECT_NE(out.find("is not a whole bank"), std::string::npos) << out;
  }
  rc = 0;
  EXPECT_NE(RunDump(dir / "none.bnk", rc).find("cannot read"), std::string::npos);
  EXPECT_NE(0, rc);
}
#endif
