// The engine's side of opusfile's Ogg Opus reader: what a non-blocking streaming source needs of
// it, reached through the distribution's public interface only. Every function is a thin call;
// the reader (OggOpusFile) is opusfile's and allocates with the C allocator (the library offers
// no allocation hook), so its memory is not the memory manager's to count.
//
// Throughout, -128 (OP_EREAD) means "the bytes are not there yet": the byte source's read answers
// -1 when its stream has no buffer ready, opusfile passes that up as -128 without changing its
// state, and the caller calls again once more data has arrived. An open is resumable the same
// way: it is restarted from the first byte, which the byte source serves again from what it kept.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "codecs/opus/VxOpusDecoder.h"

struct OggOpusFile;

// Where the reader's bytes come from: read, seek and tell over the media's Ogg stream (offsets
// from the stream's first byte). Read answers the bytes copied (at most in_iBytes), 0 at the end
// of the stream, -1 when the bytes are not available yet (or cannot be).
class IVxOggOpusByteSource {
 public:
  virtual int ReadOpus(VxUInt8* out_pDst, int in_iBytes) = 0;
  // SEEK_SET, SEEK_CUR or SEEK_END; 0 or -1.
  virtual int SeekOpus(VxInt64 in_iOffset, int in_iWhence) = 0;
  virtual VxInt64 TellOpus() = 0;

 protected:
  ~IVxOggOpusByteSource() {}
};

// Opens a reader over in_pSource: headers, the first audio page and, when in_bSeekable, the end of
// the stream (the reader then supports sample-exact seeks). Null with out_iError set on failure:
// -128 when the byte source ran out (call again later), -132 not Ogg Opus, -133 a bad header, or
// another opusfile error. Never closes the source. Allocates (C allocator).
OggOpusFile* VX_op_open_callbacks(IVxOggOpusByteSource* in_pSource, bool in_bSeekable, int& out_iError);
// Decodes the next packet into in_pPcm (interleaved floats, room for in_iCapacity samples; the
// packet is decoded there without an intermediate copy when it fits, which 5760 frames of every
// channel always do): frames delivered (> 0, the pre-skip, the seek pre-roll and the end trim
// already taken off), 0 at the end of the stream, or a negative opusfile error (-128 data not
// there yet, -3 a hole, -136 a bad packet). Never allocates once the reader decodes.
int VX_op_read_float_no_copy(OggOpusFile* in_pReader, float* in_pPcm, int in_iCapacity);
// Sample-exact seek (seekable readers): 0, -128 (call again once data arrived), or an error.
int VX_op_pcm_seek(OggOpusFile* in_pReader, VxUInt64 in_uFrame);
// The stream's channel count and mapping family (of its first link).
int VX_op_channel_count(const OggOpusFile* in_pReader);
int VX_op_mapping_family(const OggOpusFile* in_pReader);
// The position of the next frame to be read, or a negative error.
VxInt64 VX_op_pcm_tell(const OggOpusFile* in_pReader);
// Frames of the whole stream (seekable readers), or -1.
VxInt64 VX_op_pcm_total(const OggOpusFile* in_pReader);
void VX_op_free(OggOpusFile* in_pReader);

// Decodes a reader's mono and stereo packets (one stream, the trivial mapping) through libopus's
// single-stream decoder, installed as the reader's packet decoder in place of the multistream
// decoder it would use: the same samples for less work. The reader restarts its own decoder at
// the start of every link and with every seek; this one restarts at a new link by itself and
// must be told of each seek (Restart, before the seek call). A link of another layout, or whose
// stream count or mapping differs from the first link's, is left to the reader's own decoder.
// Attach allocates the decoder state (memory manager, "Processing"); decoding never allocates.
// The reader must be freed (or this object attached again) before this object goes away.
class CVxOggOpusSingleStream {
 public:
  CVxOggOpusSingleStream() : m_pReader(nullptr), m_uSerial(0), m_bFollowsLink(false), m_bUse(false) {}
  ~CVxOggOpusSingleStream() { Detach(); }
  CVxOggOpusSingleStream(const CVxOggOpusSingleStream&) = delete;
  CVxOggOpusSingleStream& operator=(const CVxOggOpusSingleStream&) = delete;

  // Takes over in_pReader's packets when its first link is mono or stereo with the trivial
  // mapping: VX_Success (also when the layout stays with the reader's decoder),
  // VX_InsufficientMemory or VX_Fail (nothing installed then).
  VXRESULT Attach(OggOpusFile* in_pReader);
  // Frees the decoder state; the reader it was attached to must be freed already or next.
  void Detach();
  // The reader is about to seek: the next packet starts from a fresh decoder, as the reader's does.
  void Restart() { m_bFollowsLink = false; }
  // True once attached to a reader whose first link this decoder decodes.
  bool DecodesSingleStream() const { return m_decoder.IsReady(); }

 private:
  friend struct VxOggOpusDecodeHook;
  // One packet of link in_iLink into interleaved floats: 0, OP_DEC_USE_DEFAULT (the reader's
  // decoder takes it) or a negative libopus error.
  int DecodePacket(const VxUInt8* in_pPacket, VxUInt32 in_uSize, VxReal32* out_pPcm, int in_iFrames, int in_iChannels,
                   int in_iLink);

  OggOpusFile* m_pReader;  // borrowed
  VX::Opus::Decoder m_decoder;
  VxUInt8 m_aLayout[3];    // channels, streams, coupled streams of the decoder's layout
  VxUInt32 m_uSerial;      // the link the last packet came from
  bool m_bFollowsLink;     // the decoder has seen the packets before this one of m_uSerial
  bool m_bUse;             // this link decodes here
};
