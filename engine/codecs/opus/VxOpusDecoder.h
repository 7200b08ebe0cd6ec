// One libopus decoder state in the memory manager's memory (category "Processing"), sized by the
// library's size query and set up in place. Mono and stereo media with the trivial mapping (one
// stream, coupled when stereo, channel i from decoded channel i) decode through the single-stream
// decoder: the multistream decoder would decode that one stream into its own scratch block and
// copy it out, the same samples for more work. Every other layout takes the multistream decoder.
// Init allocates; decoding and resetting never allocate. One thread at a time; no locks.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "codecs/opus/VxOpusFormat.h"

namespace VX {
namespace Opus {

// True when a layout is one stream that the single-stream decoder decodes as the multistream
// decoder would: one or two channels, streams 1, coupled streams channels - 1, identity mapping.
bool IsSingleStreamLayout(VxUInt32 in_uChannels, VxUInt32 in_uStreams, VxUInt32 in_uCoupled,
                          const VxUInt8* in_pMapping);

class Decoder {
 public:
  Decoder() : m_pState(nullptr), m_bSingle(false) {}
  ~Decoder() { Term(); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // A decoder at 48 kHz for the layout. in_bAllowSingleStream false keeps even a single-stream
  // layout on the multistream decoder (the reference the single-stream road is compared with).
  // VX_Success, VX_InsufficientMemory, or VX_Fail when the library refuses the layout (nothing
  // is kept then).
  VXRESULT Init(VxUInt32 in_uChannels, VxUInt32 in_uStreams, VxUInt32 in_uCoupled, const VxUInt8 in_aMapping[255],
                bool in_bAllowSingleStream = true);
  void Term();
  bool IsReady() const { return m_pState != nullptr; }
  bool IsSingleStream() const { return m_bSingle; }
  // Decodes one packet into interleaved floats (room for in_iMaxFrames frames of every channel):
  // frames decoded, or a negative libopus error. No forward error correction.
  int DecodeFloat(const VxUInt8* in_pPacket, VxUInt32 in_uSize, VxReal32* out_pPcm, int in_iMaxFrames);
  // Back to the state of a fresh decoder (a seek or a loop): VX_Success or VX_Fail.
  VXRESULT Reset();
  // The output gain in Q8 dB applied to every decoded sample: VX_Success or VX_Fail.
  VXRESULT SetGain(int in_iGainQ8);

 private:
  void* m_pState;  // OpusDecoder or OpusMSDecoder; owned, "Processing"
  bool m_bSingle;
};

}  // namespace Opus
}  // namespace VX
