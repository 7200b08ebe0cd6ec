// File packages: the lookup table over headers the package writer builds (and its broken
// variants), the language choice, lookups by ID and language, name IDs against hashes computed
// here, and the package object's memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/VxHash.h"
#include "samples/VxFilePackage.h"
#include "samples/VxFilePackageLUT.h"
#include "soundengine/VxSoundEngine.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"
#include "vxbank/VxbPackageWriter.h"

namespace vxtest {
namespace {

using vxbank::PackageFile;
using vxbank::PackageRecipe;

PackageFile File(std::uint64_t in_id, std::uint32_t in_lang, std::uint32_t in_size = 100) {
  PackageFile f;
  f.id = in_id;
  f.languageID = in_lang;
  f.fileSize = in_size;
  return f;
}

VxFileSystemFlags Flags(VxUInt32 in_company, VxUInt32 in_codec, bool in_bLanguageSpecific) {
  VxFileSystemFlags f;
  f.uCompanyID = in_company;
  f.uCodecID = in_codec;
  f.bIsLanguageSpecific = in_bLanguageSpecific;
  return f;
}

// A header kept alive with the table that reads it.
struct Package {
  explicit Package(const PackageRecipe& in_recipe) : bytes(vxbank::WritePackageHeader(in_recipe)) {}
  VXRESULT Setup() { return lut.Setup(bytes.data(), (VxUInt32)bytes.size()); }
  vxbank::Bytes bytes;
  CVxFilePackageLUT lut;
};

PackageRecipe TwoLanguages() {
  PackageRecipe s;
  s.languages = {{"English(US)", 1}, {"French(France)", 2}};
  return s;
}

TEST(FilePackageLUT, SetupTakesAWellFormedHeaderAndRefusesEveryBrokenVariant) {
  PackageRecipe good = TwoLanguages();
  good.banks = {File(10, 0)};
  good.streamed = {File(20, 0)};
  good.externals = {File(30, 0)};
  Package ok(good);
  ASSERT_EQ(VX_Success, ok.Setup());
  const VxFileSystemFlags bank = Flags(VXCOMPANYID_CORVANE, VX_CODECID_BANK, false);
  ASSERT_NE(nullptr, ok.lut.LookupFile((VxUInt32)10, &bank));

  const std::vector<vxbank::BrokenPackage> broken = vxbank::BrokenPackageVariants(good);
  ASSERT_GE(broken.size(), 10u);
  for (const auto& b : broken) {
    vxbank::Bytes bytes = b.bytes;
    CVxFilePackageLUT lut;
    EXPECT_EQ(VX_Fail, lut.Setup(bytes.data(), (VxUInt32)bytes.size())) << b.name;
    // A refused header leaves nothing to look in.
    EXPECT_EQ(nullptr, lut.LookupFile((VxUInt32)10, &bank)) << b.name;
    EXPECT_EQ(VX_Success, lut.SetCurLanguage("english(us)")) << b.name;
    EXPECT_EQ(0, lut.CurLanguageID()) << b.name;
  }
}

TEST(FilePackageLUT, SetupRefusesShortAndNullHeaders) {
  CVxFilePackageLUT lut;
  EXPECT_EQ(VX_Fail, lut.Setup(nullptr, 100));
  std::vector<VxUInt8> small(27, 0);
  small[8] = 1;
  EXPECT_EQ(VX_Fail, lut.Setup(small.data(), (VxUInt32)small.size()));
  // The bare header with four empty tables is a package with nothing in it.
  std::vector<VxUInt8> empty(28, 0);
  empty[8] = 1;
  ASSERT_EQ(VX_Success, lut.Setup(empty.data(), (VxUInt32)empty.size()));
  const VxFileSystemFlags bank = Flags(VXCOMPANYID_CORVANE, VX_CODECID_BANK, false);
  EXPECT_EQ(nullptr, lut.LookupFile((VxUInt32)1, &bank));
  const VxFileSystemFlags ext = Flags(VXCOMPANYID_EXTERNAL_SOURCE, 0, false);
  EXPECT_EQ(nullptr, lut.LookupFile((VxUInt64)1, &ext));
}

TEST(FilePackageLUT, SetCurLanguageFollowsTheMap) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::uint32_t>> languages;
    bool withMap;
    const char* name;
    VXRESULT result;
    VxUInt16 lang;
  };
  const Case cases[] = {
      {"two languages, a third name", {{"english(us)", 1}, {"french(france)", 2}}, true, "german", VX_InvalidLanguage, 0},
      {"two languages, a capitalised name", {{"english(us)", 1}, {"french(france)", 2}}, true, "English(US)", VX_Success, 1},
      {"two languages, the second", {{"english(us)", 1}, {"french(france)", 2}}, true, "FRENCH(france)", VX_Success, 2},
      {"one language, another name", {{"english(us)", 1}}, true, "german", VX_Success, 0},
      {"one language, its name", {{"english(us)", 1}}, true, "english(us)", VX_Success, 1},
      {"three languages, the middle one", {{"a", 3}, {"b", 4}, {"c", 5}}, true, "B", VX_Success, 4},
      {"only the low 16 bits are an ID", {{"english(us)", 0x10000}, {"x", 2}}, true, "english(us)", VX_InvalidLanguage, 0},
      {"low bits of a wider ID", {{"english(us)", 0x10007}, {"x", 2}}, true, "english(us)", VX_Success, 7},
      {"no map", {}, false, "english(us)", VX_Success, 0},
      {"a null name", {{"english(us)", 1}, {"french(france)", 2}}, true, nullptr, VX_Success, 0},
      {"bytes above 127 are not folded", {{"caf\xc3\xa9", 1}, {"x", 2}}, true, "CAF\xc3\x89", VX_InvalidLanguage, 0},
  };
  for (const Case& c : cases) {
    PackageRecipe recipe;
    recipe.languages = c.languages;
    recipe.withLanguageMap = c.withMap;
    Package p(recipe);
    ASSERT_EQ(VX_Success, p.Setup()) << c.what;
    // Whatever was set before is dropped.
    if (!c.languages.empty()) p.lut.SetCurLanguage(c.languages.back().first.c_str());
    EXPECT_EQ(c.result, p.lut.SetCurLanguage(c.name)) << c.what;
    EXPECT_EQ(c.lang, p.lut.CurLanguageID()) << c.what;
  }
}

TEST(FilePackageLUT, LookupFileSearchesByTableIdAndLanguage) {
  PackageRecipe recipe = TwoLanguages();
  recipe.banks = {File(100, 0, 1), File(200, 1, 2), File(200, 2, 3), File(300, 0, 4)};
  recipe.streamed = {File(7, 0, 5), File(8, 1, 6), File(9, 0, 7), File(100, 0, 8)};
  Package p(recipe);
  ASSERT_EQ(VX_Success, p.Setup());
  ASSERT_EQ(VX_Success, p.lut.SetCurLanguage("French(France)"));
  struct Case {
    const char* what;
    VxUInt32 id, codec;
    bool langSpecific;
    VxUInt32 expectedSize;  // 0: not found
  };
  const Case cases[] = {
      {"a bank in no language", 100, VX_CODECID_BANK, false, 1},
      {"an event bank is a bank", 300, VX_CODECID_BANK_EVENT, false, 4},
      {"a bus bank is a bank", 300, VX_CODECID_BANK_BUS, false, 4},
      {"a bank in the current language", 200, VX_CODECID_BANK, true, 3},
      {"media with a bank's ID is in the streamed table", 100, 1, false, 8},
      {"streamed, first entry", 7, 1, false, 5},
      {"streamed, last entry", 9, 1, false, 7},
      {"below the first entry", 6, 1, false, 0},
      {"above the last entry", 10, 1, false, 0},
      {"between entries", 150, VX_CODECID_BANK, false, 0},
      {"language-specific file only in another language", 8, 1, true, 0},
      {"language-specific file present only with language 0", 7, 1, true, 0},
      {"not language-specific, file only in a language", 200, VX_CODECID_BANK, false, 0},
  };
  for (const Case& c : cases) {
    const VxFileSystemFlags f = Flags(VXCOMPANYID_CORVANE, c.codec, c.langSpecific);
    const auto* e = p.lut.LookupFile(c.id, &f);
    if (c.expectedSize == 0) {
      EXPECT_EQ(nullptr, e) << c.what;
    } else {
      ASSERT_NE(nullptr, e) << c.what;
      EXPECT_EQ(c.id, (VxUInt32)e->fileID) << c.what;
      EXPECT_EQ(c.expectedSize, (VxUInt32)e->uFileSize) << c.what;
    }
  }
}

TEST(FilePackageLUT, ABankIsFoundInTheStreamedTableWhenTheBankTableIsEmpty) {
  for (const bool bEmptyTableWritten : {true, false}) {
    PackageRecipe recipe;
    recipe.streamed = {File(5, 0, 50), File(6, 0, 60)};
    vxbank::Bytes bytes = vxbank::WritePackageHeader(recipe);
    if (!bEmptyTableWritten) {
      // The bank table left out altogether (size 0) rather than written with a count of 0.
      const vxbank::PackageLayout l = vxbank::LayoutOf(bytes);
      bytes.erase(bytes.begin() + l.banks, bytes.begin() + l.streamed);
      bytes[16] = bytes[17] = bytes[18] = bytes[19] = 0;
    }
    CVxFilePackageLUT lut;
    ASSERT_EQ(VX_Success, lut.Setup(bytes.data(), (VxUInt32)bytes.size()));
    const VxFileSystemFlags bank = Flags(VXCOMPANYID_CORVANE, VX_CODECID_BANK, false);
    const auto* e = lut.LookupFile((VxUInt32)6, &bank);
    ASSERT_NE(nullptr, e) << bEmptyTableWritten;
    EXPECT_EQ(60u, (VxUInt32)e->uFileSize);
  }
}

TEST(FilePackageLUT, ExternalSourcesHaveUnalignedSixtyFourBitIds) {
  PackageRecipe recipe = TwoLanguages();
  const VxUInt64 kBig = 0xF123456789ABCDEFull, kSmall = 0x100000001ull;
  recipe.externals = {File(kSmall, 0, 11), File(kBig, 0, 12), File(kBig, 2, 13), File(kSmall + 1, 1, 14)};
  const vxbank::Bytes header = vxbank::WritePackageHeader(recipe);
  const vxbank::PackageLayout l = vxbank::LayoutOf(header);
  // The header placed so that the IDs, 4 bytes past the table's count, are not 8-byte aligned
  // (nor 4-byte aligned: a header may start anywhere).
  alignas(8) VxUInt8 storage[512];
  ASSERT_LE(header.size() + 8, sizeof(storage));
  size_t at = 0;
  while ((at + l.externals + 4) % 8 == 0 || (at + l.externals + 4) % 4 == 0) ++at;
  std::memcpy(storage + at, header.data(), header.size());
  CVxFilePackageLUT lut;
  ASSERT_EQ(VX_Success, lut.Setup(storage + at, (VxUInt32)header.size()));
  ASSERT_EQ(VX_Success, lut.SetCurLanguage("french(france)"));
  struct Case {
    VxUInt64 id;
    bool langSpecific;
    VxUInt32 expectedSize;
  };
  const Case cases[] = {{kSmall, false, 11}, {kBig, false, 12}, {kBig, true, 13}, {kSmall + 1, true, 0},
                        {1, false, 0},       {~0ull, false, 0}, {kSmall & 0xFFFFFFFFull, false, 0}};
  for (const Case& c : cases) {
    const VxFileSystemFlags f = Flags(VXCOMPANYID_EXTERNAL_SOURCE, 0, c.langSpecific);
    const auto* e = lut.LookupFile(c.id, &f);
    if (c.expectedSize == 0) {
      EXPECT_EQ(nullptr, e) << std::hex << c.id;
    } else {
      ASSERT_NE(nullptr, e) << std::hex << c.id;
      EXPECT_EQ(c.id, (VxUInt64)e->fileID);
      EXPECT_EQ(c.expectedSize, (VxUInt32)e->uFileSize);
    }
  }
  // Only external sources are searched by 64-bit ID.
  const VxFileSystemFlags engineFile = Flags(VXCOMPANYID_CORVANE, 0, false);
  EXPECT_EQ(nullptr, lut.LookupFile(kSmall, &engineFile));
}

TEST(FilePackageLUT, FlagsOfAnotherCompanyOrNoneAreReportedAndFindNothing) {
  PackageRecipe recipe;
  recipe.streamed = {File(5, 0)};
  recipe.externals = {File(5, 0)};
  Package p(recipe);
  ASSERT_EQ(VX_Success, p.Setup());
  AssertRecorder asserts;
  const VxFileSystemFlags other = Flags(VXCOMPANYID_EXTERNAL_SOURCE, 1, false);
  EXPECT_EQ(nullptr, p.lut.LookupFile((VxUInt32)5, &other));
  EXPECT_TRUE(asserts.Saw("in_pFlags && in_pFlags->uCompanyID == VXCOMPANYID_CORVANE"));
  asserts.Clear();
  EXPECT_EQ(nullptr, p.lut.LookupFile((VxUInt32)5, nullptr));
  EXPECT_EQ(1u, asserts.Count());
  asserts.Clear();
  EXPECT_EQ(nullptr, p.lut.LookupFile((VxUInt64)5, nullptr));
  EXPECT_TRUE(asserts.Saw("in_pFlags"));
}

// 64-bit FNV-1 over the lower-cased name, written out here on its own.
VxUInt64 Fnv1_64(const std::string& in_s) {
  VxUInt64 h = 0xcbf29ce484222325ull;
  for (unsigned char c : in_s) {
    h *= 0x100000001b3ull;
    h ^= (VxUInt64)((c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
  return h;
}

TEST(FilePackageLUT, NameIdsMatchTheEnginesIdsAndTheSixtyFourBitHash) {
  const VxUInt32 uInit = VX::SoundEngine::GetIDFromString("init");
  EXPECT_EQ(uInit, CVxFilePackageLUT::GetSoundBankID("Init.bnk"));
  EXPECT_EQ(uInit, CVxFilePackageLUT::GetSoundBankID("INIT"));
  EXPECT_EQ(VX::SoundEngine::GetIDFromString("my.bank"), CVxFilePackageLUT::GetSoundBankID("My.Bank.bnk"));
  EXPECT_EQ(0u, CVxFilePackageLUT::GetSoundBankID(nullptr));
  // "" hashes to the offset basis; known FNV-1 values pin the 64-bit hash.
  EXPECT_EQ(0xcbf29ce484222325ull, CVxFilePackageLUT::GetExternalID(""));
  EXPECT_EQ(0xaf63bd4c8601b7beull, CVxFilePackageLUT::GetExternalID("a"));
  for (const char* name : {"Voice/Line_01.wav", "ext.OPUS", "\xc3\x89t\xc3\xa9"}) {
    std::string copy = name;
    EXPECT_EQ(Fnv1_64(name), CVxFilePackageLUT::GetExternalID(copy.c_str())) << name;
    EXPECT_EQ(name, copy);  // the caller's string is left alone
  }
}

TEST(FilePackageLUT, StringHelpersWorkInPlace) {
  struct Case {
    const char* in;
    const char* noExtension;
    const char* lower;
  };
  const Case cases[] = {{"Bank.BNK", "Bank", "bank.bnk"},
                        {"a.b.c", "a.b", "a.b.c"},
                        {"NoDot", "NoDot", "nodot"},
                        {".hidden", "", ".hidden"},
                        {"\xc3\x89[Z]@", "\xc3\x89[Z]@", "\xc3\x89[z]@"}};
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    CVxFilePackageLUT::RemoveFileExtension(buf);
    EXPECT_STREQ(c.noExtension, buf) << c.in;
    std::strcpy(buf, c.in);
    CVxFilePackageLUT::_MakeLower(buf);
    EXPECT_STREQ(c.lower, buf) << c.in;
  }
  char part[] = "ABCDEF";
  CVxFilePackageLUT::_MakeLowerA(part, 3);
  EXPECT_STREQ("abcDEF", part);
}

TEST(FilePackage, CreateCopiesTheHeaderIntoOneFilePackageBlock) {
  ScopedMemoryMgr mem;
  ASSERT_EQ(VX_Success, mem.Result());
  PackageRecipe recipe = TwoLanguages();
  recipe.streamed = {File(42, 2, 420)};
  vxbank::Bytes header = vxbank::WritePackageHeader(recipe);
  VX::MemoryMgr::CategoryStats before;
  VX::MemoryMgr::GetCategoryStats(VxMemID_FilePackage, before);

  CVxFilePackage* pPackage = nullptr;
  ASSERT_EQ(VX_Success, CVxFilePackage::Create(header.data(), (VxUInt32)header.size(), pPackage));
  ASSERT_NE(nullptr, pPackage);
  std::memset(header.data(), 0, header.size());  // the package reads its own copy
  VX::MemoryMgr::CategoryStats during;
  VX::MemoryMgr::GetCategoryStats(VxMemID_FilePackage, during);
  EXPECT_EQ(before.uAllocs + 1, during.uAllocs);
  EXPECT_GE(during.uUsed, before.uUsed + header.size());
  ASSERT_EQ(VX_Success, pPackage->lut.SetCurLanguage("french(france)"));
  const VxFileSystemFlags f = Flags(VXCOMPANYID_CORVANE, 1, true);
  const auto* e = pPackage->lut.LookupFile((VxUInt32)42, &f);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(420u, (VxUInt32)e->uFileSize);
  pPackage->Destroy();

  VX::MemoryMgr::CategoryStats after;
  VX::MemoryMgr::GetCategoryStats(VxMemID_FilePackage, after);
  EXPECT_EQ(before.uUsed, after.uUsed);
  EXPECT_EQ(during.uAllocs, after.uFrees - before.uFrees + before.uAllocs);
}

TEST(FilePackage, ABrokenHeaderIsRefusedWithNothingKept) {
  ScopedMemoryMgr mem;
  const auto broken = vxbank::BrokenPackageVariants(TwoLanguages());
  for (const auto& b : broken) {
    const VxInt64 blocks = BlocksInUse();
    CVxFilePackage* pPackage = reinterpret_cast<CVxFilePackage*>(1);
    EXPECT_EQ(VX_Fail, CVxFilePackage::Create(b.bytes.data(), (VxUInt32)b.bytes.size(), pPackage)) << b.name;
    EXPECT_EQ(nullptr, pPackage) << b.name;
    EXPECT_EQ(blocks, BlocksInUse()) << b.name;
  }
  CVxFilePackage* pPackage = nullptr;
  EXPECT_EQ(VX_InvalidParameter, CVxFilePackage::Create(nullptr, 28, pPackage));
  CVxFilePackage::ClearMemory(nullptr);  // accepted
}

}  // namespace
}  // namespace vxtest
