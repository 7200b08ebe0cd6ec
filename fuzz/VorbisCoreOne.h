// One untrusted input through the Vorbis decode core: a setup packet with library indices and the
// audio packets after it, as a Vorbis medium's data carries them. Input: channel byte (count 1 + b
// mod 8), block size byte (low nibble short exponent, high nibble long), u16 setup size and the
// setup, then u16-prefixed packets. Every buffer handed to the core is exactly its data plus the 8
// spare bytes the reader may load, so a read past them is the sanitizers' to tell. Shared by the
// vorbis_core fuzz target and the test that replays its corpus.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/vorbis/VxVorbisDsp.h"

namespace vxfuzz {

inline std::vector<VxUInt8> WithSpare(const VxUInt8* in_p, size_t in_n) {
  std::vector<VxUInt8> b(in_n + 8, 0);
  if (in_n) std::memcpy(b.data(), in_p, in_n);
  return b;
}

// Returns the frames delivered (for the replay test to look at).
inline size_t DecodeVorbisCoreOne(const VxUInt8* in_pData, size_t in_uSize) {
  using namespace VX::Vorbis;
  if (in_uSize < 4 || in_uSize > (1u << 20)) return 0;
  const VxInt32 channels = 1 + in_pData[0] % 8;
  const VxUInt32 exp0 = in_pData[1] & 15, exp1 = in_pData[1] >> 4;
  size_t pos = 2;
  const size_t setupSize = (size_t)in_pData[pos] | ((size_t)in_pData[pos + 1] << 8);
  pos += 2;
  if (setupSize > in_uSize - pos) return 0;
  const std::vector<VxUInt8> setup = WithSpare(in_pData + pos, setupSize);
  pos += setupSize;
  codec_setup_info info;
  CVxVorbisAllocator alloc;
  if (VxVorbisUnpackSetup(&info, alloc, setup.data(), (VxUInt32)setupSize, channels, exp0, exp1, 4u << 20)) return 0;
  size_t frames = 0;
  vorbis_dsp_state dsp;
  if (vorbis_dsp_init(&dsp, &info, channels) == 0) {
    std::vector<float> work(vorbis_dsp_work_size(&info, channels) / 4 + 4);
    float* w = reinterpret_cast<float*>((reinterpret_cast<VxUIntPtr>(work.data()) + 15) & ~(VxUIntPtr)15);
    std::vector<float> pcm((size_t)info.blocksizes[1] * (size_t)channels);
    vorbis_dsp_restart(&dsp, in_pData[1] & 0x40 ? 300 : 0, 100);
    while (pos + 2 <= in_uSize) {
      const size_t n = (size_t)in_pData[pos] | ((size_t)in_pData[pos + 1] << 8);
      pos += 2;
      if (n > in_uSize - pos) break;
      const std::vector<VxUInt8> pk = WithSpare(in_pData + pos, n);
      pos += n;
      vorbis_dsp_synthesis(&dsp, vorbis_packet{pk.data(), (VxInt32)n, pos + 2 > in_uSize}, w,
                           vorbis_dsp_work_size(&info, channels));
      const VxInt32 got = vorbis_dsp_pcmout(&dsp, pcm.data(), info.blocksizes[1], 3);
      volatile float sum = 0;
      for (VxInt32 i = 0; i < got * channels; ++i) sum += pcm[(size_t)i];
      frames += (size_t)got;
    }
    vorbis_shift_dct(&dsp);
  }
  vorbis_dsp_clear(&dsp);
  vorbis_setup_clear(&info, alloc);
  return frames;
}

}  // namespace vxfuzz
