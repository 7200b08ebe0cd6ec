#include "support/OpusReference.h"

#include <opus_multistream.h>
#include <opusfile.h>

namespace vxtest {

namespace {

std::vector<float> ReadFrom(const vxbank::OpusEncoded& in_enc, std::int64_t in_iSeek) {
  const vxbank::Bytes ogg = vxbank::WriteOggOpusStream(in_enc);
  int err = 0;
  OggOpusFile* f = op_open_memory(ogg.data(), ogg.size(), &err);
  std::vector<float> out;
  if (!f) return out;
  if (in_iSeek >= 0 && op_pcm_seek(f, in_iSeek) != 0) {
    op_free(f);
    return out;
  }
  std::vector<float> buf(5760 * (size_t)in_enc.channels);
  while (true) {
    const int n = op_read_float(f, buf.data(), (int)buf.size(), nullptr);
    if (n <= 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + (size_t)n * in_enc.channels);
  }
  op_free(f);
  return out;
}

}  // namespace

std::vector<float> OpReadFloatReference(const vxbank::OpusEncoded& in_enc) { return ReadFrom(in_enc, -1); }

std::vector<float> OpSeekReference(const vxbank::OpusEncoded& in_enc, std::uint64_t in_uFrame) {
  return ReadFrom(in_enc, (std::int64_t)in_uFrame);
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

vxbank::Bytes JoinPackets(const vxbank::Bytes& in_a, const vxbank::Bytes& in_b) {
  OpusRepacketizer* rp = opus_repacketizer_create();
  vxbank::Bytes out;
  if (!rp) return out;
  if (opus_repacketizer_cat(rp, in_a.data(), (opus_int32)in_a.size()) == OPUS_OK &&
      opus_repacketizer_cat(rp, in_b.data(), (opus_int32)in_b.size()) == OPUS_OK) {
    out.resize(in_a.size() + in_b.size() + 16);
    const opus_int32 n = opus_repacketizer_out(rp, out.data(), (opus_int32)out.size());
    out.resize(n > 0 ? (std::size_t)n : 0);
  }
  opus_repacketizer_destroy(rp);
  return out;
}

int PacketFrames(const vxbank::Bytes& in_packet) {
  return opus_packet_get_nb_samples(in_packet.data(), (opus_int32)in_packet.size(), 48000);
}

}  // namespace vxtest
