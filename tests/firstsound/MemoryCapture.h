// The main device's capture kept in memory (its final header written over the first one) and a
// parser of the 16-bit WAVE it holds: the offline end-to-end tests read what the engine rendered.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/VxTypes.h"
#include "output/VxCaptureWriter.h"

namespace vxtest {
namespace {

// The capture file, kept in memory: the final header is written over the first one.
inline std::vector<VxUInt8> g_file;
class MemoryWriter : public IVxCaptureWriter {
 public:
  VXRESULT StartCapture(const char*, void* in_pHeader, VxUInt32 in_uHeaderSize) override {
    g_file.assign((VxUInt8*)in_pHeader, (VxUInt8*)in_pHeader + in_uHeaderSize);
    return VX_Success;
  }
  VXRESULT StopCapture(void* in_pHeader, VxUInt32 in_uHeaderSize) override {
    if (g_file.size() >= in_uHeaderSize) std::memcpy(g_file.data(), in_pHeader, in_uHeaderSize);
    return VX_Success;
  }
  VXRESULT PassAudioData(void* in_pData, VxUInt32 in_uSize) override {
    g_file.insert(g_file.end(), (VxUInt8*)in_pData, (VxUInt8*)in_pData + in_uSize);
    return VX_Success;
  }
  VXRESULT WriteGenericData(void*, VxUInt32) override { return VX_Success; }
  void Destroy() override { delete this; }
};
class MemoryWriterFactory : public IVxCaptureWriterFactory {
 public:
  IVxCaptureWriter* CreateWriter() override { return new MemoryWriter; }
};
MemoryWriterFactory g_factory;

VxUInt32 U32(const std::vector<VxUInt8>& b, size_t at) {
  return (VxUInt32)b[at] | ((VxUInt32)b[at + 1] << 8) | ((VxUInt32)b[at + 2] << 16) | ((VxUInt32)b[at + 3] << 24);
}
VxUInt16 U16(const std::vector<VxUInt8>& b, size_t at) { return (VxUInt16)(b[at] | (b[at + 1] << 8)); }

// A parsed capture: channels, rate, and the interleaved 16-bit samples of its "data" chunk.
struct Wave {
  VxUInt16 uChannels = 0, uBits = 0;
  VxUInt32 uRate = 0;
  std::vector<std::int16_t> samples;
  bool Parse(const std::vector<VxUInt8>& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
      const VxUInt32 uSize = U32(b, at + 4);
      if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
        uChannels = U16(b, at + 10);
        uRate = U32(b, at + 12);
        uBits = U16(b, at + 22);
      } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
        const size_t uEnd = std::min(b.size(), at + 8 + (size_t)uSize);
        for (size_t i = at + 8; i + 1 < uEnd; i += 2) samples.push_back((std::int16_t)U16(b, i));
        return true;
      }
      at += 8 + uSize + (uSize & 1);
    }
    return false;
  }
};

}  // namespace
}  // namespace vxtest
