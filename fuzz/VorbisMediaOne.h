// One untrusted Vorbis media through everything that reads it: the whole-file decoder into an
// output of a fixed size, the media codec in the media source from memory and from a stream
// served in buffers of a size the input's length picks (looped twice, then once after a seek to
// its middle), the in-memory source with three passes of its loop, and the grain codec with a
// seek. The bytes sit in a buffer of exactly their size, so a read past them is the sanitizers'
// to tell. Shared by the vorbis_media fuzz target and the test that replays its corpus; the
// memory manager must be running. Returns the frames all readers delivered.
#pragma once

#include <cstring>
#include <memory>

#include "codecs/vorbis/VxSrcBankVorbis.h"
#include "codecs/vorbis/VxSrcMediaCodecVorbis.h"
#include "codecs/vorbis/VxVorbisFileCodec.h"
#include "codecs/vorbis/VxVorbisGrainCodec.h"
#include "fuzz/SourceInstance.h"
#include "lower/VxLEngine.h"
#include "playback/VxPBI.h"
#include "support/ScriptedStreamMgr.h"
#include "voice/VxSrcMedia.h"

namespace vxfuzz {

// Reads the last frame of every plane a buffer holds, so that a plane past the buffer shows.
inline void TouchPlanes(const VxAudioBuffer& in_b) {
  if (!in_b.pData || !in_b.uValidFrames) return;
  const float* p = static_cast<const float*>(in_b.pData);
  volatile float sum = 0.0f;
  for (VxUInt32 c = 0; c < in_b.channelConfig.uNumChannels; ++c) sum = sum + p[(size_t)c * in_b.uMaxFrames + in_b.uValidFrames - 1];
  (void)sum;
}

inline VxUInt64 VorbisMediaSourceOne(VxUInt8* in_pMedia, VxUInt32 in_uSize, bool in_bMemory, VxUInt32 in_uBufferSize,
                                     VxUInt16 in_uLoops, bool in_bSeek) {
  VxUInt64 uFrames = 0;
  vxtest::ScriptedStreamMgr streams;
  streams.bufferSizes = {in_uBufferSize, 0, in_uBufferSize + 17, in_uBufferSize, 0};
  streams.files[9] = std::vector<VxUInt8>(in_pMedia, in_pMedia + in_uSize);
  CVxPBI pbi(nullptr, nullptr, 1);
  SetUpSourceInstance(pbi, 0x00040001, in_bMemory, in_pMedia, in_uSize, in_uLoops);
  if (in_bSeek) pbi.SetSourceSeekFrames(3000, false);
  CVxSrcMedia src(&pbi, &CreateVorbisCodec);
  VXRESULT e = VX_FormatNotReady;
  for (int i = 0; i < 64 && e == VX_FormatNotReady; ++i) e = src.StartStream(nullptr, 0);
  for (int i = 0; e == VX_Success && i < 512; ++i) {
    VxVPLState st;
    st.SetRequestSize(1024);
    src.GetBuffer(st);
    TouchPlanes(st);
    uFrames += st.uValidFrames;
    if (st.HasData()) src.ReleaseBuffer();
    if (st.result != VX_DataReady && st.result != VX_NoDataReady) break;
  }
  src.StopStream();
  return uFrames;
}

inline VxUInt64 DecodeVorbisMediaOne(const VxUInt8* in_pData, size_t in_uSize) {
  if (in_uSize > (1u << 20)) return 0;
  const VxUInt32 uSize = (VxUInt32)in_uSize;
  std::unique_ptr<VxUInt8[]> buf(new VxUInt8[in_uSize ? in_uSize : 1]);
  if (in_uSize) std::memcpy(buf.get(), in_pData, in_uSize);
  VxUInt64 uFrames = 0;
  const VxUInt32 uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
  VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;

  // The whole-file decoder into 64 KB exactly.
  const VxUInt32 uOut = 65536;
  std::unique_ptr<VxUInt8[]> out(new VxUInt8[uOut]);
  VxUInt32 uWritten = 0;
  CVxVorbisFileCodec file;
  if (file.DecodeFile(out.get(), uOut, buf.get(), uSize, uWritten) == VX_Success) uFrames += uWritten;

  // The media codec, from memory and streamed.
  uFrames += VorbisMediaSourceOne(buf.get(), uSize, true, 0, 2, false);
  uFrames += VorbisMediaSourceOne(buf.get(), uSize, false, 1024 + (uSize % 7) * 331, 1, true);

  // The in-memory source, three passes of its loop.
  {
    CVxPBI pbi(nullptr, nullptr, 2);
    SetUpSourceInstance(pbi, 0x00040001, true, buf.get(), uSize, 3);
    CVxSrcBankVorbis src(&pbi);
    VXRESULT e = src.StartStream(buf.get(), uSize);
    for (int i = 0; e == VX_Success && i < 512; ++i) {
      VxVPLState st;
      st.SetRequestSize(1024);
      src.GetBuffer(st);
      TouchPlanes(st);
      uFrames += st.uValidFrames;
      src.ReleaseBuffer();
      if (st.result != VX_DataReady) break;
    }
    src.StopStream();
  }

  // The grain codec: a few buffers, a seek, a few more.
  {
    CVxVorbisGrainCodec grain;
    if (grain.Init(buf.get(), uSize) == VX_Success) {
      for (int i = 0; i < 96; ++i) {
        if (i == 48) (void)grain.SeekTo(uSize % 5000);
        VxAudioBuffer b;
        const VXRESULT e = grain.GetBuffer(b);
        TouchPlanes(b);
        uFrames += b.uValidFrames;
        grain.ReleaseBuffer();
        if (e != VX_DataReady && e != VX_NoDataReady) break;
      }
      grain.Term();
    }
  }
  VxAudioLibSettings::g_uNumSamplesPerFrame = uSavedFrames;
  return uFrames;
}

}  // namespace vxfuzz
