/*
 * Connects a byte source to opusfile and puts the engine's own decoder in the reader's decode
 * path. Static callbacks turn opusfile's read, seek and tell requests into calls on the source,
 * while the plain functions forward opening, reading, seeking and queries to the reader. Attach
 * needs an opened reader and registers a decode callback on it; a later read then reaches
 * DecodePacket, which either fills the output or hands the packet back to opusfile. Restart has to
 * come before a seek, so that the next packet meets a fresh decoder state.
 */
#include "codecs/opus/VxOggOpusReader.h"

#include <opusfile.h>

namespace {

int ReadCB(void* in_pStream, unsigned char* out_pDst, int in_iBytes) {
  return static_cast<IVxOggOpusByteSource*>(in_pStream)->ReadOpus(out_pDst, in_iBytes);
}
int SeekCB(void* in_pStream, opus_int64 in_iOffset, int in_iWhence) {
  return static_cast<IVxOggOpusByteSource*>(in_pStream)->SeekOpus(in_iOffset, in_iWhence);
}
opus_int64 TellCB(void* in_pStream) { return static_cast<IVxOggOpusByteSource*>(in_pStream)->TellOpus(); }
// The source's owner owns the stream: closing the reader leaves it alone.
int CloseCB(void*) { return 0; }

}  // namespace

OggOpusFile* VX_op_open_callbacks(IVxOggOpusByteSource* in_pSource, bool in_bSeekable, int& out_iError) {
  // Without a seek function the reader never looks at the end of the stream.
  const OpusFileCallbacks cb = {ReadCB, in_bSeekable ? SeekCB : nullptr, in_bSeekable ? TellCB : nullptr, CloseCB};
  int iError = 0;
  // No bytes are handed over up front (null, 0), so the open starts reading wherever the source
  // stands: it must stand at its first byte.
  OggOpusFile* pReader = op_open_callbacks(in_pSource, &cb, nullptr, 0, &iError);
  out_iError = pReader ? 0 : iError;
  return pReader;
}

int VX_op_read_float_no_copy(OggOpusFile* in_pReader, float* in_pPcm, int in_iCapacity) {
  return op_read_float(in_pReader, in_pPcm, in_iCapacity, nullptr);
}

int VX_op_pcm_seek(OggOpusFile* in_pReader, VxUInt64 in_uFrame) { return op_pcm_seek(in_pReader, (ogg_int64_t)in_uFrame); }

int VX_op_channel_count(const OggOpusFile* in_pReader) { return op_channel_count(in_pReader, 0); }

int VX_op_mapping_family(const OggOpusFile* in_pReader) {
  const OpusHead* pHead = op_head(in_pReader, 0);
  return pHead ? pHead->mapping_family : -1;
}

VxInt64 VX_op_pcm_tell(const OggOpusFile* in_pReader) { return (VxInt64)op_pcm_tell(in_pReader); }

VxInt64 VX_op_pcm_total(const OggOpusFile* in_pReader) {
  // Link -1 asks for the total over all links; an opusfile error of any kind is folded into -1.
  const ogg_int64_t i = op_pcm_total(in_pReader, -1);
  return i < 0 ? -1 : (VxInt64)i;
}

void VX_op_free(OggOpusFile* in_pReader) {
  if (in_pReader) op_free(in_pReader);
}

// The reader's packet decoder: the float packets go to the object installed with it.
struct VxOggOpusDecodeHook {
  static int Decode(void* in_pCtx, OpusMSDecoder*, void* out_pPcm, const ogg_packet* in_pPacket, int in_iFrames,
                    int in_iChannels, int in_iFormat, int in_iLink) {
    // The output holds floats only for the float format, and a negative size would turn huge in
    // the unsigned cast below; both cases go back to opusfile's decoder.
    if (in_iFormat != OP_DEC_FORMAT_FLOAT || in_pPacket->bytes < 0) return OP_DEC_USE_DEFAULT;
    return static_cast<CVxOggOpusSingleStream*>(in_pCtx)->DecodePacket(
        in_pPacket->packet, (VxUInt32)in_pPacket->bytes, static_cast<VxReal32*>(out_pPcm), in_iFrames, in_iChannels, in_iLink);
  }
};

VXRESULT CVxOggOpusSingleStream::Attach(OggOpusFile* in_pReader) {
  Detach();
  const OpusHead* pHead = in_pReader ? op_head(in_pReader, 0) : nullptr;
  // Stereo with 1 stream, 1 coupled and mapping {0, 1} goes on; stereo as 2 uncoupled streams
  // stops here, with no callback installed.
  if (!pHead || !VX::Opus::IsSingleStreamLayout((VxUInt32)pHead->channel_count, (VxUInt32)pHead->stream_count,
                                                 (VxUInt32)pHead->coupled_count, pHead->mapping))
    return VX_Success;
  const VXRESULT e = m_decoder.Init((VxUInt32)pHead->channel_count, (VxUInt32)pHead->stream_count,
                                    (VxUInt32)pHead->coupled_count, pHead->mapping);
  if (e != VX_Success) return e;
  m_aLayout[0] = (VxUInt8)pHead->channel_count;
  m_aLayout[1] = (VxUInt8)pHead->stream_count;
  m_aLayout[2] = (VxUInt8)pHead->coupled_count;
  m_pReader = in_pReader;
  m_bFollowsLink = false;
  m_bUse = false;
  // Registered last, once the state it uses is set; the reader keeps this object's address.
  op_set_decode_callback(in_pReader, &VxOggOpusDecodeHook::Decode, this);
  return VX_Success;
}

void CVxOggOpusSingleStream::Detach() {
  m_decoder.Term();
  m_pReader = nullptr;
  m_bFollowsLink = false;
  m_bUse = false;
}

int CVxOggOpusSingleStream::DecodePacket(const VxUInt8* in_pPacket, VxUInt32 in_uSize, VxReal32* out_pPcm, int in_iFrames,
                                         int in_iChannels, int in_iLink) {
  // Detach leaves the callback installed, so a packet arriving afterwards falls to the reader's
  // decoder.
  if (!m_decoder.IsReady()) return OP_DEC_USE_DEFAULT;
  const VxUInt32 uSerial = (VxUInt32)op_serialno(m_pReader, in_iLink);
  if (!m_bFollowsLink || uSerial != m_uSerial) {
    // A seek or a new link: the reader's decoder starts over here, with the link's output gain.
    const OpusHead* pHead = op_head(m_pReader, in_iLink);
    // The layout is compared before the state is touched, and a failed reset or gain also leaves
    // the whole link to the reader's decoder. The gain is in 1/256 dB: 256 raises the output by 1
    // dB.
    m_bUse = pHead && pHead->channel_count == m_aLayout[0] && pHead->stream_count == m_aLayout[1] &&
                    pHead->coupled_count == m_aLayout[2] &&
                    VX::Opus::IsSingleStreamLayout((VxUInt32)pHead->channel_count, (VxUInt32)pHead->stream_count,
                                                   (VxUInt32)pHead->coupled_count, pHead->mapping) &&
                    m_decoder.Reset() == VX_Success && m_decoder.SetGain(pHead->output_gain) == VX_Success;
    m_uSerial = uSerial;
    m_bFollowsLink = true;
  }
  if (!m_bUse || in_iChannels != m_aLayout[0]) return OP_DEC_USE_DEFAULT;
  // opusfile expects 0 for success, not a count: a 960-frame packet that decodes to 960 frames
  // returns 0.
  const int n = m_decoder.DecodeFloat(in_pPacket, in_uSize, out_pPcm, in_iFrames);
  if (n < 0) return n;
  // The reader knows the packet's frames from its table of contents; anything else is a bad packet.
  return n == in_iFrames ? 0 : OPUS_INVALID_PACKET;
}
