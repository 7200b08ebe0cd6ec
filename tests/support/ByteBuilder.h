// Shared by the tests that check byte encodings: builds the expected bytes value by value, each
// appended in native order, unaligned.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/VxTypes.h"

namespace vxtest {

typedef std::vector<VxUInt8> Bytes;

struct ByteBuilder {
  Bytes b;
  template <class T>
  ByteBuilder& Raw(T in_value) {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_value);
    b.insert(b.end(), p, p + sizeof(T));
    return *this;
  }
  ByteBuilder& U8(VxUInt8 v) { return Raw(v); }
  ByteBuilder& U32(VxUInt32 v) { return Raw(v); }
  ByteBuilder& I32(VxInt32 v) { return Raw(v); }
  ByteBuilder& U64(VxUInt64 v) { return Raw(v); }
  ByteBuilder& F32(float v) { return Raw(v); }
  // A text argument: i32 length including the terminating zero (0 for null), then the bytes.
  ByteBuilder& Text(const char* s) {
    if (!s) return I32(0);
    const VxInt32 n = (VxInt32)std::strlen(s) + 1;
    I32(n);
    b.insert(b.end(), s, s + n);
    return *this;
  }
  ByteBuilder& Text(const std::string& s) { return Text(s.c_str()); }
};

}  // namespace vxtest
