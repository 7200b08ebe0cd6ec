// Library codebooks against a naive reading of the packed form and a naive tree decoder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "VorbisBits.h"
#include "codecs/vorbis/VxVorbisDecodeKernels.h"
#include "codecs/vorbis/VxVorbisLibrary.h"
#include "support/ScopedMemoryMgr.h"

namespace {
using namespace VX::Vorbis;

using BitW = vxtest::LsbBitWriter;
struct BitR {
  const std::uint8_t* p;
  size_t pos = 0;
  std::uint32_t get(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) v |= (std::uint32_t)((p[pos >> 3] >> (pos & 7)) & 1) << i;
    return v;
  }
};
int Ilog(std::uint32_t v) {
  int r = 0;
  while (v) ++r, v >>= 1;
  return r;
}

// The packed form read field by field, and the values of a lookup book in double.
struct NaiveBook {
  std::uint32_t dim = 0, entries = 0;
  std::vector<int> len;
  bool lookup = false;
  std::vector<std::vector<double>> values;  // [entry][component], in 1/256 units
};
NaiveBook ReadNaive(const std::uint8_t* p) {
  NaiveBook b;
  BitR r{p};
  b.dim = r.get(4);
  b.entries = r.get(14);
  b.len.assign(b.entries, 0);
  if (r.get(1)) {
    std::uint32_t l = r.get(5) + 1, cur = 0;
    while (cur < b.entries) {
      std::uint32_t n = r.get(Ilog(b.entries - cur));
      for (std::uint32_t k = 0; k < n && cur < b.entries; ++k) b.len[cur++] = (int)l;
      ++l;
    }
  } else {
    const int w = (int)r.get(3);
    const bool sparse = r.get(1);
    for (auto& l : b.len)
      if (!sparse || r.get(1)) l = (int)r.get(w) + 1;
  }
  b.lookup = r.get(1);
  if (b.lookup) {
    auto fl = [](std::uint32_t v) {
      double m = v & 0x1FFFFF;
      return std::ldexp((v & 0x80000000u) ? -m : m, (int)((v >> 21) & 0x3FF) - 788);
    };
    const double mn = fl(r.get(32)), dl = fl(r.get(32));
    const int bits = (int)r.get(4) + 1;
    r.get(1);
    std::uint32_t q = 1;
    while (std::pow(q + 1.0, b.dim) <= b.entries) ++q;
    std::vector<std::uint32_t> m(q);
    for (auto& x : m) x = r.get(bits);
    for (std::uint32_t e = 0; e < b.entries; ++e) {
      std::vector<double> v;
      std::uint32_t idx = e;
      for (std::uint32_t j = 0; j < b.dim; ++j, idx /= q) v.push_back((mn + dl * m[idx % q]) * 256.0);
      b.values.push_back(v);
    }
  }
  return b;
}

// Naive canonical codewords: each entry takes the leftmost free path of its length in a binary
// trie (most significant bit first), as Vorbis I prescribes.
struct Trie {
  std::vector<std::array<int, 2>> kids{{{-1, -1}}};
  std::vector<char> full{0}, leaf{0};
  std::vector<int> entryAt{-1};
  bool Place(int node, int depth, int len, std::uint32_t code, std::uint32_t& out, int entry) {
    if (full[node] || leaf[node]) return false;
    if (depth == len) {
      if (kids[node][0] >= 0 || kids[node][1] >= 0) return false;
      leaf[node] = 1;
      full[node] = 1;
      entryAt[node] = entry;
      out = code;
      return true;
    }
    for (int bit = 0; bit < 2; ++bit) {
      if (kids[node][bit] < 0) {
        kids[node][bit] = (int)kids.size();
        kids.push_back({{-1, -1}});
        full.push_back(0);
        leaf.push_back(0);
        entryAt.push_back(-1);
      }
      if (Place(kids[node][bit], depth + 1, len, (code << 1) | bit, out, entry)) {
        full[node] = kids[node][0] >= 0 && kids[node][1] >= 0 && full[kids[node][0]] && full[kids[node][1]];
        return true;
      }
    }
    return false;
  }
};

TEST(VorbisCodebook, EveryLibraryBookDecodesRandomCodewordsAsANaiveTreeDoes) {
  vxtest::ScopedMemoryMgr mem;
  ASSERT_GT(g_packedCodebookCount, 500u);
  std::mt19937 rng(7);
  for (VxUInt32 i = 0; i < g_packedCodebookCount; ++i) {
    VxUInt32 size = 0;
    const VxUInt8* p = VxVorbisLibraryBook(i, size);
    const NaiveBook nb = ReadNaive(p);
    Trie t;
    std::vector<std::uint32_t> code(nb.entries);
    std::vector<int> used;
    for (std::uint32_t e = 0; e < nb.entries; ++e)
      if (nb.len[e]) {
        ASSERT_TRUE(t.Place(0, 0, nb.len[e], 0, code[e], (int)e)) << "book " << i;
        used.push_back((int)e);
      }
    CVxVorbisAllocator alloc;
    codebook book;
    oggpack_buffer r;
    oggpack_readinit(&r, p, (VxInt32)size);
    ASSERT_EQ(VX_VORBIS_OK, vorbis_book_unpack(&r, &book, alloc, 1)) << "book " << i;
    // A stream of random used entries, each codeword written first bit first.
    BitW w;
    std::vector<int> sent;
    for (int k = 0; k < 400; ++k) {
      const int e = used[rng() % used.size()];
      for (int b = nb.len[e] - 1; b >= 0; --b) w.put((code[e] >> b) & 1, 1);
      sent.push_back(e);
    }
    w.b.resize(w.b.size() + 8);
    oggpack_buffer pr;
    oggpack_readinit(&pr, w.b.data(), (VxInt32)(w.b.size() - 8));
    for (size_t k = 0; k < sent.size(); ++k) ASSERT_EQ(sent[k], vx_vorbis_book_decode(&book, &pr)) << "book " << i;
    // Random bits never give an entry without a codeword (sparse books).
    std::vector<std::uint8_t> junk(64 + 8);
    for (auto& b : junk) b = (std::uint8_t)rng();
    oggpack_readinit(&pr, junk.data(), 64);
    for (int k = 0; k < 64; ++k) {
      const int e = vx_vorbis_book_decode(&book, &pr);
      if (e >= 0) {
        ASSERT_NE(0, nb.len[(size_t)e]) << "book " << i;
      }
    }
    // A book whose codewords all fit the first level has no subtrees.
    if (book.uMaxLength <= book.uFirstBits) {
      EXPECT_EQ(0u, book.uNodes);
    } else {
      EXPECT_GT(book.uNodes, 0u);
    }
    vorbis_book_clear(&book);
  }
}

TEST(VorbisCodebook, VectorAndScalarDecodeAddTheValuesOfThePackedForm) {
  vxtest::ScopedMemoryMgr mem;
  std::mt19937 rng(11);
  int vectorBooks = 0;
  for (VxUInt32 i = 0; i < g_packedCodebookCount; ++i) {
    VxUInt32 size = 0;
    const VxUInt8* p = VxVorbisLibraryBook(i, size);
    const NaiveBook nb = ReadNaive(p);
    if (!nb.lookup) continue;
    for (int mode = 1; mode <= 2; ++mode) {
      CVxVorbisAllocator alloc;
      codebook book;
      oggpack_buffer r;
      oggpack_readinit(&r, p, (VxInt32)size);
      ASSERT_EQ(VX_VORBIS_OK, vorbis_book_unpack(&r, &book, alloc, mode));
      std::vector<std::uint8_t> bits(256 + 8);
      for (auto& b : bits) b = (std::uint8_t)rng();
      const VxInt32 count = 8 * (VxInt32)nb.dim * 4;
      // An odd start puts a two-channel book's first value on the second channel.
      for (const VxInt32 offset : {0, 3}) {
        std::vector<VxInt32> a(2 * count + 16, 3), s(2 * count + 16, 3);
        VxInt32* va[2] = {a.data(), a.data() + count + 8};
        VxInt32* vs[2] = {s.data(), s.data() + count + 8};
        oggpack_buffer ra, rs;
        oggpack_readinit(&ra, bits.data(), 256);
        oggpack_readinit(&rs, bits.data(), 256);
        const VxInt32 resA = book.pResidueParams->Decode(&book, va, offset, &ra, count);
        const VxInt32 resS =
            VxVorbisChooseDecode(VxVorbisDecode_Scalar, mode, book.dim, false)(&book, vs, offset, &rs, count);
        ASSERT_EQ(resS, resA) << "book " << i;
        ASSERT_EQ(s, a) << "book " << i << " mode " << mode << " offset " << offset;
        // The scalar values are the packed form's, decoded naively.
        oggpack_readinit(&rs, bits.data(), 256);
        for (VxInt32 k = 0; k < count && resS == 0; k += nb.dim) {
          const int e = vx_vorbis_book_decode(&book, &rs);
          for (std::uint32_t j = 0; j < nb.dim; ++j) {
            const VxInt32 pos = offset + k + (VxInt32)j;
            const VxInt32 got = mode == 1 ? s[(size_t)pos] : vs[pos & 1][pos >> 1];
            ASSERT_EQ(nb.values[(size_t)e][j] + 3, (double)got) << "book " << i;
          }
        }
      }
      vorbis_book_clear(&book);
    }
    ++vectorBooks;
  }
  EXPECT_GT(vectorBooks, 300);
}

// Hand-made packed books: an ordered book whose second run claims more entries than are left.
TEST(VorbisCodebook, OrderedRunsStopAtTheEntryCount) {
  vxtest::ScopedMemoryMgr mem;
  BitW w;
  w.put(1, 4);   // dimension
  w.put(3, 14);  // entries
  w.put(1, 1);   // ordered
  w.put(0, 5);   // first length 1
  w.put(1, 2);   // one entry of length 1 (ilog(3) = 2 bits)
  w.put(3, 2);   // "three" entries of length 2, where two are left (ilog(2) = 2 bits)
  w.put(0, 1);   // no lookup
  w.b.resize(w.b.size() + 8);
  CVxVorbisAllocator alloc;
  codebook book;
  oggpack_buffer r;
  oggpack_readinit(&r, w.b.data(), (VxInt32)w.b.size() - 8);
  ASSERT_EQ(VX_VORBIS_OK, vorbis_book_unpack(&r, &book, alloc, 1));
  EXPECT_EQ(0u, book.uNodes);
  EXPECT_EQ(2, book.uMaxLength);
  // Codewords 0, 10, 11 (first bit first) → entries 0, 1, 2.
  std::uint8_t stream[1 + 8] = {(std::uint8_t)(0b0 | (0b01 << 1) | (0b11 << 3))};
  oggpack_readinit(&r, stream, 1);
  EXPECT_EQ(0, vx_vorbis_book_decode(&book, &r));
  EXPECT_EQ(1, vx_vorbis_book_decode(&book, &r));
  EXPECT_EQ(2, vx_vorbis_book_decode(&book, &r));
  vorbis_book_clear(&book);
}

}  // namespace
