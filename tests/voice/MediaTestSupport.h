// Shared by the media tests: a stream manager over the scriptable I/O hook, with a device whose
// granularity is the stream buffer size a test chooses, and reads that wait for their data
// (offline rendering on), so that a test sees every buffer in order without polling.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "soundengine/VxAudioMgr.h"
#include "stream/StreamFixture.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcMediaCodec.h"
#include "voice/VxSrcMediaStream.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {

class MediaFixture : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    m_bSavedOffline = OfflineRendering::g_bOfflineRenderingEnabled;
    OfflineRendering::g_bOfflineRenderingEnabled = true;
  }
  void TearDown() override {
    OfflineRendering::g_bOfflineRenderingEnabled = m_bSavedOffline;
    StreamFixture::TearDown();
  }
  // A device whose stream buffers are in_uBufferSize bytes.
  void AddDeviceWithBuffers(VxUInt32 in_uBufferSize) {
    VxDeviceSettings s = DefaultDevice();
    s.uGranularity = in_uBufferSize;
    s.uIOMemorySize = in_uBufferSize * 64;
    AddDevice(s);
  }
  // A file the hook serves under its ID (the engine opens streamed media by ID).
  void AddMediaFile(VxFileID in_id, const vxbank::Bytes& in_bytes) {
    FakeIOHook::File f;
    f.data = in_bytes;
    m_hook.files[std::to_string(in_id)] = f;
  }
  static VX::SrcMedia::Stream::InitParams FileParams(VxFileID in_id, VxUInt16 in_uLoops = 1) {
    VX::SrcMedia::Stream::InitParams p;
    p.eSrcType = VX::SrcMedia::Stream::SrcTypeFile;
    p.fileID = in_id;
    p.uLoopCnt = in_uLoops;
    return p;
  }
  static VX::SrcMedia::Stream::InitParams MemoryParams(vxbank::Bytes& in_bytes, VxUInt16 in_uLoops = 1) {
    VX::SrcMedia::Stream::InitParams p;
    p.eSrcType = VX::SrcMedia::Stream::SrcTypeMemory;
    p.pMediaData = in_bytes.data();
    p.uMediaSize = (VxUInt32)in_bytes.size();
    p.uLoopCnt = in_uLoops;
    return p;
  }

  bool m_bSavedOffline = false;
};

// A parsed header over bytes the caller keeps.
inline VXRESULT ParseHeader(vxbank::Bytes& io_bytes, VX::SrcMedia::Header& out_header) {
  return VxFileParser::Parse(io_bytes.data(), (VxUInt32)io_bytes.size(), out_header.FormatInfo, nullptr,
                             out_header.uLoopStart, out_header.uLoopEnd, out_header.uDataSize, out_header.uDataOffset,
                             &out_header.analysisDataChunk, &out_header.seekInfo, false);
}

}  // namespace vxtest
