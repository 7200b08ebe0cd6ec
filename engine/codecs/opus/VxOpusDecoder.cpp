/*
 * Keeps one block of memory that holds either a single-stream or a multistream libopus decoder.
 * Init picks the kind from the layout and records it in m_bSingle; decoding, reset and gain read
 * that flag to cast the untyped state and call the matching library function. Without a state,
 * decoding and gain report an error while a reset succeeds.
 */
#include "codecs/opus/VxOpusDecoder.h"

#include <opus.h>
#include <opus_multistream.h>

#include "codecs/opus/VxOpusAlloc.h"

namespace VX {
namespace Opus {

bool IsSingleStreamLayout(VxUInt32 in_uChannels, VxUInt32 in_uStreams, VxUInt32 in_uCoupled,
                          const VxUInt8* in_pMapping) {
  // The channel bound comes first, so the loop reads at most two mapping entries. Mono needs 0
  // coupled streams and stereo 1; stereo with mapping {1, 0} passes here but fails in the loop,
  // its channels being swapped.
  if (in_uChannels < 1 || in_uChannels > 2 || in_uStreams != 1 || in_uCoupled != in_uChannels - 1) return false;
  for (VxUInt32 i = 0; i < in_uChannels; ++i)
    if (in_pMapping[i] != i) return false;
  return true;
}

VXRESULT Decoder::Init(VxUInt32 in_uChannels, VxUInt32 in_uStreams, VxUInt32 in_uCoupled,
                       const VxUInt8 in_aMapping[255], bool in_bAllowSingleStream) {
  Term();
  const bool bSingle =
      in_bAllowSingleStream && IsSingleStreamLayout(in_uChannels, in_uStreams, in_uCoupled, in_aMapping);
  const opus_int32 iSize = bSingle ? opus_decoder_get_size((int)in_uChannels)
                                   : opus_multistream_decoder_get_size((int)in_uStreams, (int)in_uCoupled);
  // The size query answers 0 for stream counts it rejects, so this has to be checked before
  // allocating.
  if (iSize <= 0) return VX_Fail;
  // Plain memory the library sets up in place: the memory manager's, never the C allocator.
  void* pState = VX_malloc((size_t)iSize);
  if (!pState) return VX_InsufficientMemory;
  const int err = bSingle ? opus_decoder_init((OpusDecoder*)pState, kDecodeRate, (int)in_uChannels)
                          : opus_multistream_decoder_init((OpusMSDecoder*)pState, kDecodeRate, (int)in_uChannels,
                                                          (int)in_uStreams, (int)in_uCoupled, in_aMapping);
  if (err != OPUS_OK) {
    // m_pState does not hold this block yet, so Term would not free it.
    VX_free(pState);
    return VX_Fail;
  }
  m_pState = pState;
  m_bSingle = bSingle;
  return VX_Success;
}

void Decoder::Term() {
  // Null is ignored by VX_free, which lets Init and the destructor call Term in any state.
  VX_free(m_pState);
  m_pState = nullptr;
  m_bSingle = false;
}

int Decoder::DecodeFloat(const VxUInt8* in_pPacket, VxUInt32 in_uSize, VxReal32* out_pPcm, int in_iMaxFrames) {
  if (!m_pState) return OPUS_INVALID_STATE;
  if (m_bSingle)
    return opus_decode_float((OpusDecoder*)m_pState, in_pPacket, (opus_int32)in_uSize, out_pPcm, in_iMaxFrames, 0);
  return opus_multistream_decode_float((OpusMSDecoder*)m_pState, in_pPacket, (opus_int32)in_uSize, out_pPcm,
                                       in_iMaxFrames, 0);
}

VXRESULT Decoder::Reset() {
  if (!m_pState) return VX_Success;
  const int err = m_bSingle ? opus_decoder_ctl((OpusDecoder*)m_pState, OPUS_RESET_STATE)
                            : opus_multistream_decoder_ctl((OpusMSDecoder*)m_pState, OPUS_RESET_STATE);
  return err == OPUS_OK ? VX_Success : VX_Fail;
}

VXRESULT Decoder::SetGain(int in_iGainQ8) {
  if (!m_pState) return VX_Fail;
  const int err = m_bSingle ? opus_decoder_ctl((OpusDecoder*)m_pState, OPUS_SET_GAIN(in_iGainQ8))
                            : opus_multistream_decoder_ctl((OpusMSDecoder*)m_pState, OPUS_SET_GAIN(in_iGainQ8));
  return err == OPUS_OK ? VX_Success : VX_Fail;
}

}  // namespace Opus
}  // namespace VX
