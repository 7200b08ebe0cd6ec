#include "vxbank/VxbPackageWriter.h"

#include <algorithm>
#include <cstring>

namespace vxbank {
namespace {

constexpr std::uint32_t kFixed = 28;

std::uint32_t Get32(const Bytes& b, size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + (size_t)i];
  return v;
}
void Put32(Bytes& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + (size_t)i] = (std::uint8_t)(v >> (8 * i));
}

Bytes LanguageMap(const PackageRecipe& in_recipe) {
  if (!in_recipe.withLanguageMap) return {};
  std::vector<std::pair<std::string, std::uint32_t>> langs = in_recipe.languages;
  for (auto& l : langs)
    for (char& c : l.first)
      if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  std::sort(langs.begin(), langs.end());  // std::string compares as unsigned bytes
  ByteWriter w;
  w.u32((std::uint32_t)langs.size());
  std::uint32_t nameAt = 4 + 8 * (std::uint32_t)langs.size();
  for (const auto& l : langs) {
    w.u32(nameAt).u32(l.second);
    nameAt += (std::uint32_t)l.first.size() + 1;
  }
  for (const auto& l : langs) w.cstr(l.first);
  w.align(4);
  return w.bytes();
}

Bytes FileTable(std::vector<PackageFile> in_files, bool in_b64) {
  for (auto& f : in_files)
    if (!in_b64) f.id &= 0xFFFFFFFFull;
  std::sort(in_files.begin(), in_files.end(), [](const PackageFile& a, const PackageFile& b) {
    return a.id != b.id ? a.id < b.id : a.languageID < b.languageID;
  });
  ByteWriter w;
  w.u32((std::uint32_t)in_files.size());
  for (const auto& f : in_files) {
    if (in_b64)
      w.u64(f.id);
    else
      w.u32((std::uint32_t)f.id);
    w.u32(f.blockSize).u32(f.fileSize).u32(f.startBlock).u32(f.languageID);
  }
  return w.bytes();
}

}  // namespace

Bytes WritePackageHeader(const PackageRecipe& in_recipe) {
  const Bytes map = LanguageMap(in_recipe);
  const Bytes banks = FileTable(in_recipe.banks, false);
  const Bytes streamed = FileTable(in_recipe.streamed, false);
  const Bytes externals = FileTable(in_recipe.externals, true);
  ByteWriter w;
  w.u32(in_recipe.word0).u32(in_recipe.word4).u32(in_recipe.word8);
  w.u32((std::uint32_t)map.size()).u32((std::uint32_t)banks.size());
  w.u32((std::uint32_t)streamed.size()).u32((std::uint32_t)externals.size());
  w.raw(map).raw(banks).raw(streamed).raw(externals);
  return w.bytes();
}

PackageLayout LayoutOf(const Bytes& in_header) {
  PackageLayout l;
  l.langMap = kFixed;
  l.banks = l.langMap + Get32(in_header, 12);
  l.streamed = l.banks + Get32(in_header, 16);
  l.externals = l.streamed + Get32(in_header, 20);
  l.end = l.externals + Get32(in_header, 24);
  return l;
}

std::vector<BrokenPackage> BrokenPackageVariants(const PackageRecipe& in_good) {
  PackageRecipe recipe = in_good;
  if (recipe.languages.empty()) recipe.languages = {{"english(us)", 1}, {"french(france)", 2}};
  recipe.withLanguageMap = true;
  if (recipe.banks.empty()) recipe.banks = {PackageFile{}};
  if (recipe.streamed.empty()) recipe.streamed = {PackageFile{}};
  if (recipe.externals.empty()) recipe.externals = {PackageFile{}};
  const Bytes good = WritePackageHeader(recipe);
  const PackageLayout l = LayoutOf(good);
  std::vector<BrokenPackage> out;
  auto variant = [&](const char* name, auto&& edit) {
    BrokenPackage b{name, good};
    edit(b.bytes);
    out.push_back(std::move(b));
  };
  variant("one byte short", [](Bytes& b) { b.pop_back(); });
  variant("word 8 zero", [](Bytes& b) { Put32(b, 8, 0); });
  // The four sizes add up, in 32 bits, to exactly what is there: only a wider sum sees the lie.
  variant("sizes wrap", [&](Bytes& b) {
    const std::uint32_t real = Get32(b, 20);
    Put32(b, 20, real + 0x80000000u);
    Put32(b, 24, Get32(b, 24) + 0x80000000u);
  });
  variant("language count beyond map", [&](Bytes& b) { Put32(b, l.langMap, 1000); });
  variant("bank count beyond table", [&](Bytes& b) { Put32(b, l.banks, 2); });
  variant("streamed count beyond table", [&](Bytes& b) { Put32(b, l.streamed, 0x10000000u); });
  variant("external count beyond table", [&](Bytes& b) { Put32(b, l.externals, 2); });
  // 0xCCCCCCCD × 20 wraps to 4 in 32 bits: a count that a 32-bit product lets through.
  variant("bank count wraps its product", [&](Bytes& b) { Put32(b, l.banks, 0xCCCCCCCDu); });
  variant("table smaller than its count", [&](Bytes& b) {
    // The bank table shrunk to 2 bytes, the streamed table given the other 18 of its entry.
    const std::uint32_t banksSize = Get32(b, 16);
    Put32(b, 16, 2);
    Put32(b, 20, Get32(b, 20) + banksSize - 2);
  });
  variant("name offset outside map", [&](Bytes& b) { Put32(b, l.langMap + 4, l.banks - l.langMap); });
  variant("name without terminator", [&](Bytes& b) {
    // The last name runs to the end of the map: its terminator and the padding overwritten.
    for (std::uint32_t at = l.banks - 1; at > l.langMap + 4 + 16 && b[at] == 0; --at) b[at] = 'x';
  });
  return out;
}

}  // namespace vxbank
