#include "support/OpusReference.h"

#include <opus_multistream.h>
#include <opusfile.h>

namespace vxtest {

std::vector<float> OpReadFloatReference(const vxbank::OpusEncoded& in_enc) {
  const vxbank::Bytes ogg = vxbank::WriteOggOpusStream(in_enc);
  int err = 0;
  OggOpusFile* f = op_open_memory(ogg.data(), ogg.size(), &err);
  std::vector<float> out;
  if (!f) return out;
  std::vector<float> buf(5760 * (size_t)in_enc.channels);
  while (true) {
    const int n = op_read_float(f, buf.data(), (int)buf.size(), nullptr);
    if (n <= 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + (size_t)n * in_enc.channels);
  }
  op_free(f);
  return out;
}

std::vector<float> DecodeFromPacket(const vxbank::OpusEncoded& in_enc, std::uint32_t in_uPacket,
                                           std::uint32_t in_uDiscard, std::uint32_t in_uFrames) {
  int err = 0;
  OpusMSDecoder* d = opus_multistream_decoder_create(48000, in_enc.channels, in_enc.streams, in_enc.coupled,
                                                     in_enc.mapping, &err);
  std::vector<float> out;
  if (!d) return out;
  std::vector<float> buf(5760 * (size_t)in_enc.channels);
  for (std::uint32_t p = in_uPacket; p < in_enc.packets.size() && out.size() < (size_t)in_uFrames * in_enc.channels; ++p) {
    const int n = opus_multistream_decode_float(d, in_enc.packets[p].data(), (opus_int32)in_enc.packets[p].size(),
                                                buf.data(), 5760, 0);
    if (n <= 0) break;
    std::uint32_t skip = in_uDiscard < (std::uint32_t)n ? in_uDiscard : (std::uint32_t)n;
    in_uDiscard -= skip;
    out.insert(out.end(), buf.begin() + (size_t)skip * in_enc.channels, buf.begin() + (size_t)n * in_enc.channels);
  }
  opus_multistream_decoder_destroy(d);
  if (out.size() > (size_t)in_uFrames * in_enc.channels) out.resize((size_t)in_uFrames * in_enc.channels);
  return out;
}

}  // namespace vxtest
