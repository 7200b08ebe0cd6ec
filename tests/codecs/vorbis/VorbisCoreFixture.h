// Our decode core driven packet by packet over a standard stream: the setup repacked by the
// writer's packer, each packet rewritten and decoded with 8 spare bytes behind it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VorbisReference.h"
#include "codecs/vorbis/VxVorbisDsp.h"
#include "vxbank/VorbisPack.h"

namespace vxtest {

struct VorbisCore {
  VX::Vorbis::codec_setup_info info{};
  VX::Vorbis::CVxVorbisAllocator alloc;
  VX::Vorbis::vorbis_dsp_state dsp{};
  vxbank::VorbisRepacked repacked;
  std::vector<float> work;  // 16-byte aligned storage through std::vector<float> of 4-float steps
  bool ready = false;

  // Repacks and unpacks the stream's setup; returns the unpacking's result.
  int Open(const VorbisRefStream& in_s) {
    vxbank::VorbisIdInfo id;
    std::string err;
    if (!vxbank::ParseVorbisIdHeader(in_s.idHeader.data(), in_s.idHeader.size(), id, err)) return -1000;
    if (!vxbank::RepackVorbisSetup(id, in_s.setupHeader.data(), in_s.setupHeader.size(), repacked, err)) {
      ADD_FAILURE() << err;
      return -1001;
    }
    std::vector<std::uint8_t> padded = repacked.setup;
    padded.resize(padded.size() + 8);
    const int r = VX::Vorbis::VxVorbisUnpackSetup(&info, alloc, padded.data(), (VxUInt32)repacked.setup.size(),
                                                  (VxInt32)id.channels, id.blockExp0, id.blockExp1,
                                                  repacked.setupAllocSize);
    if (r) return r;
    if (VX::Vorbis::vorbis_dsp_init(&dsp, &info, (VxInt32)id.channels)) return -1002;
    work.assign(VX::Vorbis::vorbis_dsp_work_size(&info, (VxInt32)id.channels) / 4 + 4, 0.0f);
    ready = true;
    return 0;
  }
  float* Work() {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(work.data());
    return reinterpret_cast<float*>((a + 15) & ~(std::uintptr_t)15);
  }
  VxUInt32 WorkSize() const { return VX::Vorbis::vorbis_dsp_work_size(&info, dsp.channels); }

  // Decodes one rewritten packet; returns planar frames (plane c at c x frames).
  std::vector<float> Decode(const std::vector<std::uint8_t>& in_packet, int& out_frames, bool in_last = false,
                            int in_lfe = -1) {
    std::vector<std::uint8_t> padded = in_packet;
    padded.resize(padded.size() + 8);
    VX::Vorbis::vorbis_packet p{padded.data(), (VxInt32)in_packet.size(), in_last};
    VX::Vorbis::vorbis_dsp_synthesis(&dsp, p, Work(), WorkSize());
    out_frames = VX::Vorbis::vorbis_dsp_pcmout(&dsp, nullptr, 0, 0);
    std::vector<float> pcm((size_t)out_frames * dsp.channels);
    if (out_frames)
      VX::Vorbis::vorbis_dsp_pcmout(&dsp, pcm.data(), out_frames, in_lfe < 0 ? dsp.channels + 1 : in_lfe);
    return pcm;
  }
  std::vector<std::uint8_t> Rewrite(const std::vector<std::uint8_t>& in_std, int& out_flag) const {
    vxbank::Bytes b;
    EXPECT_TRUE(vxbank::RewriteVorbisAudioPacket(repacked, in_std.data(), in_std.size(), b, out_flag));
    return b;
  }
  ~VorbisCore() {
    if (ready) VX::Vorbis::vorbis_dsp_clear(&dsp);
    VX::Vorbis::vorbis_setup_clear(&info, alloc);
  }
};

}  // namespace vxtest
