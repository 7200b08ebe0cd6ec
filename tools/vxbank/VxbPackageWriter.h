// File-package headers: the language map (names sorted in byte order, lower-cased), the bank,
// streamed-file and external-source tables (entries sorted by ID, then language), and broken
// variants whose sizes, counts and name offsets lie, for the reader's tests and fuzz seeds.
// Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxbank/VxbBytes.h"

namespace vxbank {

struct PackageFile {
  std::uint64_t id = 0;  // 32-bit tables keep the low 32 bits
  std::uint32_t blockSize = 1, fileSize = 0, startBlock = 0;
  std::uint32_t languageID = 0;  // 0: no language
};

struct PackageRecipe {
  std::uint32_t word0 = 0, word4 = 0;  // the package reader's; the table does not read them
  std::uint32_t word8 = 1;             // must not be 0
  // name (lower-cased when written), language ID
  std::vector<std::pair<std::string, std::uint32_t>> languages;
  bool withLanguageMap = true;  // false: a map of size 0 (no map at all)
  std::vector<PackageFile> banks, streamed, externals;
};

// The header, tables sorted as the reader expects.
Bytes WritePackageHeader(const PackageRecipe& in_recipe);

// Where the pieces of a written header lie (byte offsets from its start).
struct PackageLayout {
  std::uint32_t langMap, banks, streamed, externals, end;
};
PackageLayout LayoutOf(const Bytes& in_header);

// Broken variants of a good header, each named by its fault: cut one byte short, word 8 zero,
// table sizes whose 32-bit sum wraps, each table's count beyond its table, a table too small for
// its count word, a language name offset outside the map, a name without its terminator.
struct BrokenPackage {
  std::string name;
  Bytes bytes;
};
std::vector<BrokenPackage> BrokenPackageVariants(const PackageRecipe& in_good);

}  // namespace vxbank
