// Standard Vorbis I headers and packets into the decoder's form. Reads with a bounded LSB-first
// bit reader (a field past the end fails the header), writes with an LSB-first bit writer.
#include "vxbank/VorbisPack.h"

#include <cmath>
#include <cstring>

#include "codecs/vorbis/VxVorbisLibrary.h"
#include "codecs/vorbis/VxVorbisSetup.h"
#include "memory/VxMemoryMgr.h"

namespace vxbank {
namespace {

class BitIn {
 public:
  BitIn(const std::uint8_t* p, size_t n) : m_p(p), m_n(n) {}
  std::uint32_t read(int bits) {
    std::uint32_t v = 0;
    for (int i = 0; i < bits; ++i, ++m_pos) {
      if (m_pos >= 8 * m_n) {
        m_bad = true;
        return 0;
      }
      v |= (std::uint32_t)((m_p[m_pos >> 3] >> (m_pos & 7)) & 1) << i;
    }
    return v;
  }
  bool bad() const { return m_bad; }
  size_t pos() const { return m_pos; }
  size_t bits() const { return 8 * m_n; }

 private:
  const std::uint8_t* m_p;
  size_t m_n;
  size_t m_pos = 0;
  bool m_bad = false;
};

class BitOut {
 public:
  void write(std::uint32_t v, int bits) {
    for (int i = 0; i < bits; ++i, ++m_pos) {
      if ((m_pos & 7) == 0) m_b.push_back(0);
      m_b.back() |= (std::uint8_t)(((v >> i) & 1) << (m_pos & 7));
    }
  }
  Bytes& bytes() { return m_b; }

 private:
  Bytes m_b;
  size_t m_pos = 0;
};

int ilog(std::uint32_t v) {
  int r = 0;
  while (v) {
    ++r;
    v >>= 1;
  }
  return r;
}

// Vorbis I lookup type 1 value count: the largest r with r^dim <= entries.
std::uint32_t Lookup1Values(std::uint32_t entries, std::uint32_t dim) {
  std::uint32_t r = (std::uint32_t)std::floor(std::exp(std::log((double)entries) / dim));
  auto pow = [&](std::uint32_t b) {
    double p = 1;
    for (std::uint32_t i = 0; i < dim; ++i) p *= b;
    return p;
  };
  while (pow(r + 1) <= entries) ++r;
  while (r > 0 && pow(r) > entries) --r;
  return r;
}

// The Vorbis float32 field as a value.
double VorbisFloat(std::uint32_t v) {
  const double mant = v & 0x1FFFFF;
  const int exp = (int)((v >> 21) & 0x3FF);
  return std::ldexp((v & 0x80000000u) ? -mant : mant, exp - 788);
}

bool Fail(std::string& err, const std::string& msg) {
  err = msg;
  return false;
}

// Reads one standard codebook and writes it in the library form.
bool PackOneBook(BitIn& in, Bytes& out, std::string& err) {
  if (in.read(24) != 0x564342) return Fail(err, "codebook sync pattern missing");
  const std::uint32_t dim = in.read(16);
  const std::uint32_t entries = in.read(24);
  if (dim == 0 || entries == 0) return Fail(err, "codebook with no dimension or no entries");
  std::vector<std::uint8_t> lengths(entries, 0);
  const bool ordered = in.read(1) != 0;
  bool sparse = false;
  if (!ordered) {
    sparse = in.read(1) != 0;
    for (std::uint32_t i = 0; i < entries && !in.bad(); ++i) {
      if (!sparse || in.read(1)) lengths[i] = (std::uint8_t)(in.read(5) + 1);
    }
  } else {
    std::uint32_t len = in.read(5) + 1, cur = 0;
    while (cur < entries && !in.bad()) {
      const std::uint32_t num = in.read(ilog(entries - cur));
      if (cur + num > entries || len > 32) return Fail(err, "ordered codebook lengths overrun the entries");
      for (std::uint32_t k = 0; k < num; ++k) lengths[cur + k] = (std::uint8_t)len;
      cur += num;
      ++len;
    }
  }
  const std::uint32_t lookup = in.read(4);
  std::uint32_t minimum = 0, delta = 0, valueBits = 0, seq = 0;
  std::vector<std::uint32_t> mults;
  if (lookup > 2) return Fail(err, "codebook lookup type above 2");
  if (lookup) {
    minimum = in.read(32);
    delta = in.read(32);
    valueBits = in.read(4) + 1;
    seq = in.read(1);
    const std::uint64_t n = lookup == 1 ? Lookup1Values(entries, dim) : (std::uint64_t)entries * dim;
    if (n > (1u << 20)) return Fail(err, "codebook with too many values");
    mults.resize((size_t)n);
    for (auto& m : mults) m = in.read((int)valueBits);
  }
  if (in.bad()) return Fail(err, "setup header ends inside a codebook");
  if (entries > 16383) return Fail(err, "codebook with more than 16383 entries");
  if (dim > 15) return Fail(err, "codebook dimension above 15");
  if (lookup == 2) return Fail(err, "codebook of lookup type 2");
  if (lookup && seq) return Fail(err, "codebook with accumulating values");
  if (lookup) {
    for (double v : {VorbisFloat(minimum), VorbisFloat(delta)}) {
      const double s = v * 256.0;
      if (s != std::floor(s) || std::fabs(s) > (double)(1 << 30)) return Fail(err, "codebook values off the 1/256 grid");
    }
  }
  BitOut o;
  o.write(dim, 4);
  o.write(entries, 14);
  o.write(ordered ? 1 : 0, 1);
  if (ordered) {
    std::uint32_t cur = 0, len = lengths[0];
    o.write(len - 1, 5);
    while (cur < entries) {
      std::uint32_t num = 0;
      while (cur + num < entries && lengths[cur + num] == len) ++num;
      o.write(num, ilog(entries - cur));
      cur += num;
      ++len;
    }
  } else {
    int maxLen = 1;
    for (auto l : lengths) maxLen = l > maxLen ? l : maxLen;
    const int w = ilog((std::uint32_t)maxLen - 1);
    o.write((std::uint32_t)w, 3);
    o.write(sparse ? 1 : 0, 1);
    for (auto l : lengths) {
      if (sparse) o.write(l ? 1 : 0, 1);
      if (l) o.write((std::uint32_t)l - 1, w);
    }
  }
  o.write(lookup ? 1 : 0, 1);
  if (lookup) {
    o.write(minimum, 32);
    o.write(delta, 32);
    o.write(valueBits - 1, 4);
    o.write(0, 1);
    for (auto m : mults) o.write(m, (int)valueBits);
  }
  out = o.bytes();
  return true;
}

bool ReadSetupStart(BitIn& in, std::string& err) {
  if (in.read(8) != 5) return Fail(err, "not a setup header");
  for (const char* c = "vorbis"; *c; ++c)
    if (in.read(8) != (std::uint32_t)(std::uint8_t)*c) return Fail(err, "setup header signature missing");
  return true;
}

// Copies a field of in_bits from in to out.
inline std::uint32_t Copy(BitIn& in, BitOut& out, int bits) {
  const std::uint32_t v = in.read(bits);
  out.write(v, bits);
  return v;
}

}  // namespace

bool ParseVorbisIdHeader(const std::uint8_t* in_p, size_t in_size, VorbisIdInfo& out_info, std::string& out_err) {
  BitIn in(in_p, in_size);
  if (in.read(8) != 1) return Fail(out_err, "not an identification header");
  for (const char* c = "vorbis"; *c; ++c)
    if (in.read(8) != (std::uint32_t)(std::uint8_t)*c) return Fail(out_err, "identification header signature missing");
  if (in.read(32) != 0) return Fail(out_err, "unknown Vorbis version");
  out_info.channels = in.read(8);
  out_info.rate = in.read(32);
  in.read(32);
  out_info.bitrateNominal = (std::int32_t)in.read(32);
  in.read(32);
  out_info.blockExp0 = (std::uint8_t)in.read(4);
  out_info.blockExp1 = (std::uint8_t)in.read(4);
  if (in.bad() || out_info.channels == 0 || out_info.rate == 0) return Fail(out_err, "malformed identification header");
  return true;
}

bool ExtractPackedCodebooks(const std::uint8_t* in_p, size_t in_size, std::vector<Bytes>& out_books,
                            std::string& out_err) {
  BitIn in(in_p, in_size);
  if (!ReadSetupStart(in, out_err)) return false;
  const std::uint32_t count = in.read(8) + 1;
  out_books.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    Bytes b;
    if (!PackOneBook(in, b, out_err)) return Fail(out_err, "codebook " + std::to_string(i) + ": " + out_err);
    out_books.push_back(b);
  }
  return true;
}

int FindLibraryCodebook(const Bytes& in_packed) {
  for (VxUInt32 i = 0; i < VX::Vorbis::g_packedCodebookCount; ++i) {
    VxUInt32 size = 0;
    const VxUInt8* p = VX::Vorbis::VxVorbisLibraryBook(i, size);
    if (size == in_packed.size() && std::memcmp(p, in_packed.data(), size) == 0) return (int)i;
  }
  return -1;
}

bool RepackVorbisSetup(const VorbisIdInfo& in_id, const std::uint8_t* in_setup, size_t in_size, VorbisRepacked& out,
                       std::string& out_err) {
  out = VorbisRepacked();
  const std::uint32_t ch = in_id.channels;
  if (in_id.blockExp0 < 8 || in_id.blockExp1 > 12 || in_id.blockExp0 > in_id.blockExp1)
    return Fail(out_err, "block sizes outside 256..4096");
  BitIn in(in_setup, in_size);
  if (!ReadSetupStart(in, out_err)) return false;
  BitOut o;
  const std::uint32_t books = in.read(8) + 1;
  o.write(books - 1, 8);
  for (std::uint32_t i = 0; i < books; ++i) {
    Bytes b;
    if (!PackOneBook(in, b, out_err)) return Fail(out_err, "codebook " + std::to_string(i) + ": " + out_err);
    const int idx = FindLibraryCodebook(b);
    if (idx < 0) return Fail(out_err, "codebook " + std::to_string(i) + " is not in the decoder's codebook library");
    o.write((std::uint32_t)idx, 10);
  }
  const std::uint32_t times = in.read(6) + 1;
  for (std::uint32_t i = 0; i < times; ++i)
    if (in.read(16) != 0) return Fail(out_err, "time-domain transform type not 0");
  // Floors: type 1 only, the record copied as it stands.
  const std::uint32_t floors = Copy(in, o, 6) + 1;
  for (std::uint32_t f = 0; f < floors; ++f) {
    if (in.read(16) != 1) return Fail(out_err, "floor type 0 is not supported");
    const std::uint32_t parts = Copy(in, o, 5);
    std::vector<std::uint32_t> pclass(parts);
    std::uint32_t maxClass = 0;
    for (auto& c : pclass) {
      c = Copy(in, o, 4);
      maxClass = c > maxClass ? c : maxClass;
    }
    std::vector<std::uint32_t> cdim(parts ? maxClass + 1 : 0);
    for (auto& d : cdim) {
      d = Copy(in, o, 3) + 1;
      const std::uint32_t sub = Copy(in, o, 2);
      if (sub) Copy(in, o, 8);
      for (std::uint32_t k = 0; k < (1u << sub); ++k) Copy(in, o, 8);
    }
    Copy(in, o, 2);
    const std::uint32_t rangeBits = Copy(in, o, 4);
    for (std::uint32_t p = 0; p < parts; ++p)
      for (std::uint32_t k = 0; k < cdim[pclass[p]]; ++k) Copy(in, o, (int)rangeBits);
  }
  // Residues: the 16-bit type becomes 2 bits.
  const std::uint32_t residues = Copy(in, o, 6) + 1;
  for (std::uint32_t r = 0; r < residues; ++r) {
    const std::uint32_t type = in.read(16);
    if (type > 2) return Fail(out_err, "residue type above 2");
    if (ch == 2 && type != 2)
      return Fail(out_err, "residue type " + std::to_string(type) + " with " + std::to_string(ch) + " channels");
    o.write(type, 2);
    Copy(in, o, 24);
    Copy(in, o, 24);
    Copy(in, o, 24);
    const std::uint32_t classes = Copy(in, o, 6) + 1;
    Copy(in, o, 8);
    std::vector<std::uint32_t> cascade(classes);
    for (auto& c : cascade) {
      c = Copy(in, o, 3);
      if (Copy(in, o, 1)) c |= Copy(in, o, 5) << 3;
    }
    for (auto c : cascade)
      for (int s = 0; s < 8; ++s)
        if (c & (1u << s)) Copy(in, o, 8);
  }
  // Mappings: the 16-bit type dropped.
  const std::uint32_t maps = Copy(in, o, 6) + 1;
  for (std::uint32_t m = 0; m < maps; ++m) {
    if (in.read(16) != 0) return Fail(out_err, "mapping type not 0");
    std::uint32_t submaps = 1;
    if (Copy(in, o, 1)) submaps = Copy(in, o, 4) + 1;
    if (Copy(in, o, 1)) {
      const std::uint32_t steps = Copy(in, o, 8) + 1;
      for (std::uint32_t s = 0; s < 2 * steps; ++s) Copy(in, o, ilog(ch - 1));
    }
    Copy(in, o, 2);
    if (submaps > 1)
      for (std::uint32_t c = 0; c < ch; ++c) Copy(in, o, 4);
    for (std::uint32_t s = 0; s < submaps; ++s) {
      Copy(in, o, 8);
      Copy(in, o, 8);
      Copy(in, o, 8);
    }
  }
  // Modes: window and transform types dropped.
  const std::uint32_t modes = Copy(in, o, 6) + 1;
  if (modes > 2) return Fail(out_err, "more than two modes");
  for (std::uint32_t m = 0; m < modes; ++m) {
    const std::uint32_t flag = Copy(in, o, 1);
    in.read(16);
    in.read(16);
    Copy(in, o, 8);
    out.modeBlockFlags.push_back((std::uint8_t)flag);
  }
  if (in.bad()) return Fail(out_err, "setup header ends early");
  out.setup = o.bytes();
  out.blockExp0 = in_id.blockExp0;
  out.blockExp1 = in_id.blockExp1;
  out.channels = ch;
  out.modeBits = (std::uint32_t)ilog(modes - 1);

  // The budget is what the engine's unpacking takes: unpack once with room to spare and measure.
  const bool ownMem = !VX::MemoryMgr::IsInitialized();
  if (ownMem) {
    VxMemSettings s;
    VX::MemoryMgr::GetDefaultSettings(s);
    VX::MemoryMgr::Init(&s);
  }
  VxUInt32 budget = 0;
  Bytes padded = out.setup;
  padded.resize(padded.size() + 8, 0);
  const VxInt32 r = VX::Vorbis::VxVorbisMeasureSetup(padded.data(), (VxUInt32)out.setup.size(), (VxInt32)ch,
                                                     in_id.blockExp0, in_id.blockExp1, budget);
  if (ownMem) VX::MemoryMgr::Term();
  if (r != 0) return Fail(out_err, "the rewritten setup does not unpack (" + std::to_string(r) + ")");
  out.setupAllocSize = budget;
  return true;
}

bool RewriteVorbisAudioPacket(const VorbisRepacked& in_setup, const std::uint8_t* in_p, size_t in_size, Bytes& out,
                              int& out_blockFlag) {
  out.clear();
  out_blockFlag = 0;
  if (in_size == 0) return true;
  BitIn in(in_p, in_size);
  if (in.read(1) != 0) return false;
  const std::uint32_t mode = in.read((int)in_setup.modeBits);
  if (in.bad() || mode >= in_setup.modeBlockFlags.size()) return false;
  out_blockFlag = in_setup.modeBlockFlags[mode];
  if (out_blockFlag) in.read(2);
  BitOut o;
  o.write(mode, 1);
  while (in.pos() < in.bits()) {
    const int n = (int)std::min<size_t>(24, in.bits() - in.pos());
    o.write(in.read(n), n);
  }
  out = o.bytes();
  // Trailing bytes that held no bit of the original stay out only when they were padding.
  const size_t needed = (1 + (in.bits() - (1 + in_setup.modeBits + (out_blockFlag ? 2 : 0))) + 7) / 8;
  out.resize(needed);
  return true;
}

}  // namespace vxbank
