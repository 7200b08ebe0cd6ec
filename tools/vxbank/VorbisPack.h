// Turns standard Vorbis I headers and packets (as libvorbisenc and the encoders built on it write
// them) into the decoder's own form: codebooks packed in the library form and named by library
// index, a shorter setup packet, audio packets without the type bit and window flags. The media
// writer calls it; the library generator (VorbisPackLibraryGen.cpp) uses its codebook packing.
// Tool code: allocates freely, reads nothing outside the buffers it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxbank/VxbBytes.h"

namespace vxbank {

// What a standard identification header (packet type 1) says.
struct VorbisIdInfo {
  std::uint32_t channels = 0;
  std::uint32_t rate = 0;
  std::int32_t bitrateNominal = 0;
  std::uint8_t blockExp0 = 0, blockExp1 = 0;
};
bool ParseVorbisIdHeader(const std::uint8_t* in_p, size_t in_size, VorbisIdInfo& out_info, std::string& out_err);

// Every codebook of a standard setup header (packet type 5), each packed in the library form, in
// the order of the header. False (with a message) when the header is malformed or a book cannot
// be packed (more than 16383 entries, dimension above 15, lookup type 2, accumulating values,
// values not on a 1/256 grid).
bool ExtractPackedCodebooks(const std::uint8_t* in_p, size_t in_size, std::vector<Bytes>& out_books,
                            std::string& out_err);

// A standard setup header rewritten for the decoder.
struct VorbisRepacked {
  Bytes setup;                        // the setup packet (without its size prefix)
  std::uint32_t setupAllocSize = 0;   // the budget its unpacking needs (dwSetupAllocSize)
  std::uint8_t blockExp0 = 0, blockExp1 = 0;
  std::uint32_t channels = 0;
  std::vector<std::uint8_t> modeBlockFlags;  // per mode of the stream
  std::uint32_t modeBits = 0;         // mode number width in the standard audio packets
};

// Rewrites the setup header of a stream described by in_id: codebooks become indices into the
// engine's built-in library. False, with a message naming what failed, when a codebook is not in
// the library, the stream has more than two modes, a block size outside 256..4096, or a residue
// type the decoder does not take with this channel count (two channels take type 2 only).
bool RepackVorbisSetup(const VorbisIdInfo& in_id, const std::uint8_t* in_setup, size_t in_size,
                       VorbisRepacked& out, std::string& out_err);

// Rewrites one standard audio packet (type bit 0, mode, window flags of long blocks) as the
// decoder reads it (the mode in one bit, nothing else before the floors). out_blockFlag gets the
// packet's block flag (0 short, 1 long). False for a packet that is not an audio packet of this
// stream. An empty packet (allowed by Vorbis I: it decodes to nothing) gives an empty packet.
bool RewriteVorbisAudioPacket(const VorbisRepacked& in_setup, const std::uint8_t* in_p, size_t in_size, Bytes& out,
                              int& out_blockFlag);

// The index of a packed book in the engine's built-in library, or -1.
int FindLibraryCodebook(const Bytes& in_packed);

}  // namespace vxbank
