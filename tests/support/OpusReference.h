// References for Opus decodes, computed with the libraries' own readers: opusfile's op_read_float
// over the packets in Ogg form, and libopus's multistream decoder run packet by packet from a
// chosen restart. Test code: allocates freely.
#pragma once

#include <cstdint>
#include <vector>

#include "vxbank/VxbOpusWriter.h"

namespace vxtest {

// Interleaved float frames of the whole stream as opusfile decodes it (pre-skip and end trim
// applied; channels in the stream's own order).
std::vector<float> OpReadFloatReference(const vxbank::OpusEncoded& in_enc);
// The same after opusfile's own sample-exact seek to in_uFrame (its bisection and pre-roll), to
// the end of the stream.
std::vector<float> OpSeekReference(const vxbank::OpusEncoded& in_enc, std::uint64_t in_uFrame);
// Interleaved float frames decoded by a fresh multistream decoder from packet in_uPacket on, the
// first in_uDiscard dropped, in_uFrames kept.
std::vector<float> DecodeFromPacket(const vxbank::OpusEncoded& in_enc, std::uint32_t in_uPacket,
                                    std::uint32_t in_uDiscard, std::uint32_t in_uFrames);

// Two packets joined into one by libopus's repacketizer (empty when it refuses), and a packet's
// frames at 48 kHz (negative when libopus finds it invalid).
vxbank::Bytes JoinPackets(const vxbank::Bytes& in_a, const vxbank::Bytes& in_b);
int PacketFrames(const vxbank::Bytes& in_packet);

}  // namespace vxtest
