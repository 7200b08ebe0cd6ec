// One untrusted Opus media (vxm Opus or Ogg Opus) through what reads it: the whole-file decoders
// of both forms into an output of a fixed size, the vxm Opus codec over a memory stream, played
// to its end after a seek to its middle, and the streamed Ogg Opus source as a voice plays it:
// opened from memory and from a stream served in buffers of a size the input's length picks,
// looped twice, then once more from a start at its middle. The bytes sit in a buffer of exactly
// their size,
// so a read past them is the sanitizers' to tell. Shared by the opus_media fuzz target and the
// test that replays its corpus; the memory manager must be running.
#pragma once

#include <cstring>
#include <memory>

#include "codecs/opus/VxCodecVxmOpus.h"
#include "codecs/opus/VxOpusFileCodec.h"
#include "codecs/opus/VxSrcFileOpus.h"
#include "fuzz/SourceInstance.h"
#include "lower/VxLEngine.h"
#include "playback/VxPBI.h"
#include "support/ScriptedStreamMgr.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcMediaStream.h"

namespace vxfuzz {

// The streamed Ogg Opus source over in_pMedia: opened (restarted while it waits), then played for
// a bounded number of buffers.
inline void OggOpusSourceOne(VxUInt8* in_pMedia, VxUInt32 in_uSize, bool in_bMemory, VxUInt32 in_uBufferSize,
                             VxUInt16 in_uLoops, bool in_bSeek) {
  const VxUInt32 uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
  VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
  {
    vxtest::ScriptedStreamMgr streams;
    // Every third fetch finds nothing buffered yet, so that opens and seeks stop and resume.
    streams.bufferSizes = {in_uBufferSize, 0, in_uBufferSize + 17, in_uBufferSize, 0};
    streams.files[9] = std::vector<VxUInt8>(in_pMedia, in_pMedia + in_uSize);
    CVxPBI pbi(nullptr, nullptr, 1);
    SetUpSourceInstance(pbi, 0x00130001, in_bMemory, in_pMedia, in_uSize, in_uLoops);
    if (in_bSeek) pbi.SetSourceSeekFrames(2000, false);
    CVxSrcFileOpus src(&pbi);
    VXRESULT e = VX_FormatNotReady;
    for (int i = 0; i < 64 && e == VX_FormatNotReady; ++i) e = src.StartStream(nullptr, 0);
    for (int i = 0; e == VX_Success && i < 256; ++i) {
      VxVPLState st;
      st.SetRequestSize(1024);
      src.GetBuffer(st);
      if (st.HasData() && st.uValidFrames) {
        volatile VxReal32 sum = 0.0f;
        for (VxUInt32 c = 0; c < st.NumChannels(); ++c) sum = sum + st.GetChannel(c)[st.uValidFrames - 1];
        (void)sum;
      }
      if (st.result != VX_DataReady && st.result != VX_NoDataReady) break;
    }
    src.StopStream();
  }
  VxAudioLibSettings::g_uNumSamplesPerFrame = uSavedFrames;
}

inline void DecodeOpusMediaOne(const VxUInt8* in_pData, size_t in_uSize) {
  if (in_uSize > (1u << 20)) return;
  const VxUInt32 uSize = (VxUInt32)in_uSize;
  std::unique_ptr<VxUInt8[]> buf(new VxUInt8[in_uSize ? in_uSize : 1]);
  if (in_uSize) std::memcpy(buf.get(), in_pData, in_uSize);
  // Whole-file decoders, each into 16 KB exactly.
  const VxUInt32 uOut = 16384;
  std::unique_ptr<VxUInt8[]> out(new VxUInt8[uOut]);
  VxUInt32 uWritten = 0;
  CVxFileCodecVxmOpus vxm;
  (void)vxm.DecodeFile(out.get(), uOut, buf.get(), uSize, uWritten);
  CVxOpusFileCodec ogg;
  (void)ogg.DecodeFile(out.get(), uOut, buf.get(), uSize, uWritten);
  // The streamed source: in memory, and streamed (the RIFF header must fit the first buffer).
  OggOpusSourceOne(buf.get(), uSize, true, 0, 2, false);
  OggOpusSourceOne(buf.get(), uSize, false, 2048 + (uSize % 7) * 331, 1, true);

  // The voice codec: header, packets, a seek.
  VX::SrcMedia::Header h;
  if (VxFileParser::Parse(buf.get(), uSize, h.FormatInfo, nullptr, h.uLoopStart, h.uLoopEnd, h.uDataSize, h.uDataOffset,
                          nullptr, &h.seekInfo, false) != VX_Success)
    return;
  if ((VxUInt64)h.uDataOffset + h.uDataSize > uSize) return;
  CVxCodecVxmOpus codec;
  VX::SrcMedia::CodecInfo info;
  const IVxSrcMediaCodec::InitialCodecState st{{0.0f, 0}, 1};
  if (codec.Init(h, info, st).eResult != VX_Success) return;
  for (int pass = 0; pass < 2; ++pass) {
    VX::SrcMedia::Stream::State s;
    std::memset(&s, 0, sizeof(s));
    IVxSrcMediaCodec::SeekInfo si{0, 0, 0};
    if (pass == 1) {
      if (codec.FindClosestFileOffset(info.uTotalSamples / 2, si).eResult != VX_Success) break;
      if (si.uFileOffset > h.uDataSize) break;
      (void)codec.Seek(s, si, 0, 1);
    }
    s.pNextAddress = buf.get() + h.uDataOffset + si.uFileOffset;
    s.uSizeLeft = h.uDataSize - si.uFileOffset;
    s.bHasNoMoreData = 1;
    s.bIsMemoryStream = 1;
    s.uLoopCnt = 1;
    for (int i = 0; i < 256; ++i) {
      IVxSrcMediaCodec::BufferInfo bi;
      const VXRESULT e = codec.GetBuffer(s, 1024, bi).eResult;
      if (bi.Buffer.pData && bi.Buffer.uValidFrames) {
        volatile VxReal32 sum = 0.0f;
        for (VxUInt32 c = 0; c < bi.Buffer.NumChannels(); ++c) sum = sum + bi.Buffer.GetChannel(c)[bi.Buffer.uValidFrames - 1];
        (void)sum;
      }
      if (e != VX_DataReady) break;
    }
  }
  codec.Term();
}

}  // namespace vxfuzz
