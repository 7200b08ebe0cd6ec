// Little-endian byte output for banks and media: values appended one by one, sizes patched
// in once what they count is written. Tool code: allocates freely.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vxbank {

typedef std::vector<std::uint8_t> Bytes;

// The count a record writes for a list: the real one, or the lie a reader test asks for
// (in_claimed at 0 or above).
inline std::uint32_t Claimed(std::int32_t in_claimed, size_t in_real) {
  return in_claimed < 0 ? (std::uint32_t)in_real : (std::uint32_t)in_claimed;
}

class ByteWriter {
 public:
  Bytes& bytes() { return m_b; }
  const Bytes& bytes() const { return m_b; }
  size_t size() const { return m_b.size(); }

  ByteWriter& u8(std::uint8_t v) { m_b.push_back(v); return *this; }
  ByteWriter& u16(std::uint16_t v) { return le(v, 2); }
  ByteWriter& u32(std::uint32_t v) { return le(v, 4); }
  ByteWriter& u64(std::uint64_t v) { return le(v, 8); }
  ByteWriter& i8(std::int8_t v) { return u8((std::uint8_t)v); }
  ByteWriter& i16(std::int16_t v) { return u16((std::uint16_t)v); }
  ByteWriter& i32(std::int32_t v) { return u32((std::uint32_t)v); }
  ByteWriter& f32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  ByteWriter& f64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    return u64(u);
  }
  // A four-character tag, as written in the file ("BKHD", "RIFF").
  ByteWriter& tag(const char* fourcc) {
    for (int i = 0; i < 4; ++i) m_b.push_back((std::uint8_t)fourcc[i]);
    return *this;
  }
  ByteWriter& raw(const void* p, size_t n) {
    const std::uint8_t* s = static_cast<const std::uint8_t*>(p);
    m_b.insert(m_b.end(), s, s + n);
    return *this;
  }
  ByteWriter& raw(const Bytes& b) { return raw(b.data(), b.size()); }
  ByteWriter& zeros(size_t n) { m_b.insert(m_b.end(), n, 0); return *this; }
  // A zero-terminated UTF-8 string.
  ByteWriter& cstr(const std::string& s) { raw(s.data(), s.size()); return u8(0); }
  // The variable-size integer of hierarchy records: 7 bits a byte, most significant first,
  // bit 7 on every byte but the last (128 is 0x81 0x00).
  ByteWriter& varint(std::uint32_t v) {
    std::uint8_t tmp[5];
    int n = 0;
    do { tmp[n++] = (std::uint8_t)(v & 0x7F); v >>= 7; } while (v);
    for (int i = n - 1; i >= 0; --i) u8((std::uint8_t)(tmp[i] | (i ? 0x80 : 0)));
    return *this;
  }
  // Pads with zeros to a multiple of in_align bytes.
  ByteWriter& align(size_t in_align) {
    while (in_align && m_b.size() % in_align) m_b.push_back(0);
    return *this;
  }
  // Reserves a u32 and returns its position, to be patched with patch32.
  size_t reserve32() { size_t at = m_b.size(); u32(0); return at; }
  void patch32(size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_b[at + i] = (std::uint8_t)(v >> (8 * i));
  }

 private:
  ByteWriter& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) m_b.push_back((std::uint8_t)(v >> (8 * i)));
    return *this;
  }
  Bytes m_b;
};

}  // namespace vxbank
