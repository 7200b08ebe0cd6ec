// Helpers of the output tests: a capture writer that keeps each finished file in memory, little-endian
// readers for the WAVE bytes, a sine frame in the pipeline's planar layout, and a scripted sink
// plug-in whose answers a test chooses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "bus/IVxPluginMemAlloc.h"
#include "bus/VxPluginTypes.h"
#include "lower/VxAudioBuffer.h"
#include "output/VxCaptureWriter.h"

namespace vxtest {

// Completed captures by name, and the names in order of start.
struct CapturedFiles {
  // A file appears here only once its capture stops; a second capture under the same name replaces
  // the first.
  std::map<std::string, std::vector<VxUInt8>> files;
  std::vector<std::string> started;
};

// Builds one capture at a time in m_bytes: the header first, then the data in order of arrival.
// StopCapture publishes a copy under the name given at the start.
class MemoryCaptureWriter : public IVxCaptureWriter {
 public:
  explicit MemoryCaptureWriter(CapturedFiles& io_out) : m_out(io_out) {}
  VXRESULT StartCapture(const char* in_pszFileName, void* in_pHeader, VxUInt32 in_uHeaderSize) override {
    m_name = in_pszFileName;
    m_out.started.push_back(m_name);
    m_bytes.assign((VxUInt8*)in_pHeader, (VxUInt8*)in_pHeader + in_uHeaderSize);
    return VX_Success;
  }
  VXRESULT StopCapture(void* in_pHeader, VxUInt32 in_uHeaderSize) override {
    // The final header overwrites the one stored at the start, so it must not be longer than the
    // bytes already held.
    std::memcpy(m_bytes.data(), in_pHeader, in_uHeaderSize);
    m_out.files[m_name] = m_bytes;
    return VX_Success;
  }
  VXRESULT PassAudioData(void* in_pData, VxUInt32 in_uSize) override { return Append(in_pData, in_uSize); }
  VXRESULT WriteGenericData(void* in_pData, VxUInt32 in_uSize) override { return Append(in_pData, in_uSize); }
  // The writer must have come from new, as CreateWriter makes it.
  void Destroy() override { delete this; }

 private:
  VXRESULT Append(void* in_pData, VxUInt32 in_uSize) {
    m_bytes.insert(m_bytes.end(), (VxUInt8*)in_pData, (VxUInt8*)in_pData + in_uSize);
    return VX_Success;
  }
  // Held by reference, so the results must outlive the writer.
  CapturedFiles& m_out;
  std::string m_name;
  std::vector<VxUInt8> m_bytes;
};

// Its writers all put their results in m_files, so the factory must outlive them.
class MemoryCaptureWriterFactory : public IVxCaptureWriterFactory {
 public:
  IVxCaptureWriter* CreateWriter() override { return new MemoryCaptureWriter(m_files); }
  CapturedFiles m_files;
};

// Bytes 44 AC 00 00 give 0xAC44, or 44100. The caller must make sure four bytes exist at in_at.
inline VxUInt32 WavU32(const std::vector<VxUInt8>& in_b, size_t in_at) {
  return (VxUInt32)in_b[in_at] | ((VxUInt32)in_b[in_at + 1] << 8) | ((VxUInt32)in_b[in_at + 2] << 16) |
         ((VxUInt32)in_b[in_at + 3] << 24);
}
// The cast restores the sign: bytes 00 80 give 0x8000, which reads as -32768.
inline std::int16_t WavI16(const std::vector<VxUInt8>& in_b, size_t in_at) {
  return (std::int16_t)((VxUInt16)in_b[in_at] | ((VxUInt16)in_b[in_at + 1] << 8));
}

// One channel (0 left, 1 right) of a stereo 16-bit capture's "data" chunk (empty without one).
inline std::vector<std::int16_t> WavStereoChannel(const std::vector<VxUInt8>& in_file, size_t in_channel) {
  std::vector<std::int16_t> out;
  // The chunks start after the 12 bytes of RIFF tag, size and WAVE tag.
  size_t at = 12;
  while (at + 8 <= in_file.size()) {
    const VxUInt32 uSize = WavU32(in_file, at + 4);
    if (std::memcmp(in_file.data() + at, "data", 4) == 0) {
      // Clamped to the file's end, in case the chunk declares more data than was written.
      const size_t uEnd = std::min(in_file.size(), at + 8 + (size_t)uSize);
      // A stereo frame takes 4 bytes, with the right sample 2 bytes in. An incomplete last frame
      // is dropped: 10 data bytes give 2 samples.
      for (size_t i = at + 8; i + 3 < uEnd; i += 4) out.push_back(WavI16(in_file, i + 2 * in_channel));
      break;
    }
    // Chunks are padded to an even length, so a 5-byte body advances 8 + 5 + 1 = 14 bytes.
    at += 8 + uSize + (uSize & 1);
  }
  return out;
}
inline std::vector<std::int16_t> WavLeftChannel(const std::vector<VxUInt8>& in_file) { return WavStereoChannel(in_file, 0); }

// The test's own tone: amplitude × sin(2π f (n + phase) / rate), in double precision.
inline double Tone(double in_amp, double in_freq, double in_rate, double in_n) {
  // At 750 Hz and 48000 Hz a period is 64 frames, so n = 16 gives the peak, in_amp.
  return in_amp * std::sin(2.0 * M_PI * in_freq * in_n / in_rate);
}

// A sink plug-in that answers as its script says and records what reaches it.
struct ScriptedSink : public VX::IVxSinkPlugin {
  // The defaults describe a stereo sink that succeeds everywhere, asks for one frame and is not
  // starved.
  struct Script {
    VXRESULT eInit = VX_Success;
    VXRESULT eReset = VX_Success;
    VxChannelConfig answer = VxChannelConfig(2, 0x3);  // the configuration Init answers with
    VXRESULT eNeed = VX_Success;
    VxUInt32 uNeed = 1;
    bool bStarved = false;
  };
  static Script s_script;
  // Constructor and destructor keep this balanced. ResetAll leaves it alone, since instances may
  // still exist then.
  static int s_live;
  static int s_consumed;
  static int s_frameEnds;
  static VxUInt32 s_ctxDeviceID, s_ctxPluginID;
  static VxAudioFormat s_proposed;

  ScriptedSink() { ++s_live; }
  ~ScriptedSink() override { --s_live; }
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override {
    // Create placed the object in allocator memory, so it is destroyed by hand and then freed, not
    // deleted. Nothing may use it afterwards.
    this->~ScriptedSink();
    in_pAllocator->Free(this);
    return VX_Success;
  }
  VXRESULT Reset() override { return s_script.eReset; }
  VXRESULT GetPluginInfo(VxPluginInfo& out_info) override {
    out_info.eType = VxPluginTypeSink;
    out_info.bIsInPlace = false;
    out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
    return VX_Success;
  }
  VXRESULT Init(VX::IVxPluginMemAlloc*, VX::IVxSinkPluginContext* in_pContext, VX::IVxPluginParam*,
                VxAudioFormat& io_format) override {
    // Saved before the channel configuration is overwritten below, so a test can see what the
    // caller proposed.
    s_proposed = io_format;
    if (in_pContext) in_pContext->GetOutputID(s_ctxDeviceID, s_ctxPluginID);
    // The answer is written even when eInit is a failure.
    io_format.channelConfig = s_script.answer;
    return s_script.eInit;
  }
  VXRESULT IsDataNeeded(VxUInt32& out_uNumFramesNeeded) override {
    out_uNumFramesNeeded = s_script.uNeed;
    return s_script.eNeed;
  }
  void OnFrameEnd() override { ++s_frameEnds; }
  bool IsStarved() override { return s_script.bStarved; }
  // Clears the flag in the shared script, so it holds for every instance until a test sets it
  // again.
  void ResetStarved() override { s_script.bStarved = false; }
  void Consume(VxAudioBuffer*, VxRamp) override { ++s_consumed; }

  static VX::IVxPlugin* Create(VX::IVxPluginMemAlloc* in_pAllocator) {
    void* p = in_pAllocator->Malloc(sizeof(ScriptedSink), __FILE__, __LINE__);
    // A failed allocation yields null without running the constructor, so s_live does not change.
    return p ? new (p) ScriptedSink() : nullptr;
  }
  static void ResetAll() {
    s_script = Script();
    s_consumed = s_frameEnds = 0;
    s_ctxDeviceID = s_ctxPluginID = 0;
    s_proposed = VxAudioFormat();
  }
};

}  // namespace vxtest
