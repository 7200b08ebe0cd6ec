// One untrusted ADPCM media through the ADPCM source as a voice plays it: the header parsed, then
// every buffer decoded to the end (with a seek and a loop count from the input's first byte),
// from memory through a memory stream and streamed in buffers of a size the first byte also
// picks, so that blocks straddle buffers. The media bytes sit in a buffer of exactly their size,
// so a read past them is the sanitizers' to tell. Shared by the adpcm fuzz target and the test
// that replays its corpus; the memory manager must be running.
#pragma once

#include <cstring>
#include <memory>

#include "lower/VxLEngine.h"
#include "fuzz/SourceInstance.h"
#include "playback/VxPBI.h"
#include "support/ScriptedStreamMgr.h"
#include "voice/VxSrcFileADPCM.h"

namespace vxfuzz {

// The first byte: bit 0 memory or file, bits 1-2 the looping value (1, 0, 2, 3), bit 3 a seek to
// frame 100, bits 4-7 the stream buffer size (37 × n + 1 bytes, at least the largest header the
// parser reads in one buffer). The rest is the media.
inline void AdpcmSourceOne(const VxUInt8* in_pData, size_t in_uSize) {
  if (in_uSize < 1 || in_uSize > (1u << 20)) return;
  const VxUInt8 mode = in_pData[0];
  const size_t uMedia = in_uSize - 1;
  std::unique_ptr<VxUInt8[]> media(new VxUInt8[uMedia ? uMedia : 1]);
  if (uMedia) std::memcpy(media.get(), in_pData + 1, uMedia);

  const VxUInt32 uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
  VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
  {
    vxtest::ScriptedStreamMgr streams;
    const bool bMemory = (mode & 1) != 0;
    const VxUInt16 loops[4] = {1, 0, 2, 3};
    streams.bufferSizes = {(VxUInt32)(1024 + 37 * (mode >> 4)), (VxUInt32)(37 * (mode >> 4) + 1)};
    streams.files[9] = std::vector<VxUInt8>(media.get(), media.get() + uMedia);
    CVxPBI pbi(nullptr, nullptr, 1);
    SetUpSourceInstance(pbi, 0x00020001, bMemory, media.get(), (VxUInt32)uMedia, loops[(mode >> 1) & 3]);
    if (mode & 8) pbi.SetSourceSeekFrames(100, false);
    CVxSrcFileADPCM src(&pbi);
    VXRESULT e = VX_FormatNotReady;
    for (int i = 0; i < 8 && e == VX_FormatNotReady; ++i) e = src.StartStream(nullptr, 0);
    // An endless loop plays a bounded number of buffers.
    for (int i = 0; e == VX_Success && i < 256; ++i) {
      VxVPLState st;
      st.SetRequestSize(1024);
      src.GetBuffer(st);
      if (st.HasData()) {
        volatile VxInt32 sum = 0;
        const VxInt16* p = static_cast<const VxInt16*>(st.GetInterleavedData());
        for (VxUInt32 k = 0; k < (VxUInt32)st.uValidFrames * st.NumChannels(); ++k) sum += p[k];
        (void)sum;
      }
      if (st.result != VX_DataReady && st.result != VX_NoDataReady) break;
    }
    src.StopStream();
  }
  VxAudioLibSettings::g_uNumSamplesPerFrame = uSavedFrames;
}

}  // namespace vxfuzz
