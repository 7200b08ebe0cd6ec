// The vxm Opus codec of the media source: raw Opus packets located through the media's packet
// size table, decoded with libopus (its single-stream decoder for mono and stereo, its
// multistream decoder for the other layouts: VX::Opus::Decoder) into a planar float buffer at
// 48 kHz, the pre-skip and the 80 ms pre-roll of seeks and loops dropped there. One codec per
// voice, on the thread that runs the voice; no locks. Init and VirtualOff allocate (category
// "Processing": the size table, the decoder state, the output buffer); GetBuffer allocates only
// to gather a packet split across two stream buffers.
//
// CVxFileCodecVxmOpus decodes a whole vxm Opus media into interleaved 16-bit PCM (bank thread).
#pragma once

#include "bus/VxPluginTypes.h"
#include "codecs/opus/VxOpusDecoder.h"
#include "codecs/opus/VxOpusFormat.h"
#include "voice/VxSrcMediaCodec.h"

namespace VX {
namespace Opus {

// Checks of a format record beyond its tag and size (the layout rules and what the codec needs to
// stay inside its media): version 1, a valid channel configuration whose count is the record's
// and whose family is the record's, at least one packet, frames per packet 1..5760.
bool ValidateFormat(const WaveFormatOpusVXM& in_fmt);

}  // namespace Opus
}  // namespace VX

class CVxCodecVxmOpus : public IVxSrcMediaCodec {
 public:
  CVxCodecVxmOpus();
  ~CVxCodecVxmOpus() override;

  // VX_FileFormatMismatch for another tag or a record under 36 bytes; VX_InvalidFile (code 16)
  // for a record that fails validation, a size table shorter than its entry count or a loop end
  // past the last frame; VX_InsufficientMemory; VX_Fail when the decoder refuses the layout.
  Result Init(const VX::SrcMedia::Header& in_header, VX::SrcMedia::CodecInfo& out_info,
              const InitialCodecState& in_state) override;
  Result Warmup(VX::SrcMedia::Stream::State&) override { return VX_Success; }
  void Term() override;
  Result PrepareNextBuffer(VX::SrcMedia::Stream::State&, const VX::SrcMedia::Position::State&, const PitchInfo&,
                           bool) override {
    return VX_Success;
  }
  // Decodes packets until one leaves frames to deliver: VX_DataReady, VX_NoMoreData at the end of
  // the media, VX_NoDataReady while the stream starves, VX_Fail (code 71) when a packet does not
  // decode. The buffer holds at most one packet's frames, whatever was requested.
  Result GetBuffer(VX::SrcMedia::Stream::State& io_stream, VxUInt16 in_uMaxFrames, BufferInfo& io_info) override;
  void ReleaseBuffer(VX::SrcMedia::Stream::State&) override {}
  // Gives the decoder state, the output buffer and a half-gathered packet back; VirtualOff takes
  // fresh ones (the media source seeks next).
  void VirtualOn() override;
  Result VirtualOff() override;
  Result FindClosestFileOffset(VxUInt32 in_uTargetSample, SeekInfo& out_info) override;
  Result Seek(VX::SrcMedia::Stream::State& io_stream, const SeekInfo& in_info, VxUInt32 in_uFramesToLimit,
              VxUInt16 in_uLoopCnt) override;
  void StopLooping(const VX::SrcMedia::Position::State& in_position) override;
  Result SwitchToNext(IVxSrcMediaCodec*) override { return VX_Success; }

  // Inspection.
  VxUInt32 NextPacketIndex() const { return m_uNextPacketIndex; }
  VxUInt32 FramesToDiscard() const { return m_uFramesToDiscard; }
  VxUInt32 LoopStartPacket() const { return m_uLoopStartPacket; }
  VxUInt32 LoopStartDiscard() const { return m_uLoopStartDiscard; }
  bool HasDecoder() const { return m_decoder.IsReady(); }
  bool DecodesSingleStream() const { return m_decoder.IsSingleStream(); }
  bool IsGatheringPacket() const { return m_stitch.pOwned != nullptr; }

  // Where decoding starts for a target frame: the packet holding target + pre-skip, moved back a
  // packet at a time until at least the pre-roll lies before the target (never before packet 0).
  static void PacketForFrame(VxUInt32 in_uFrame, VxUInt32 in_uPreSkip, VxUInt32 in_uFramesPerPacket,
                             VxUInt32& out_uPacket, VxUInt32& out_uDiscard);

 private:
  // One packet gathered from the stream: in place when it lies in one stream buffer, copied into
  // an owned buffer when it is split.
  struct PacketStitcher {
    VxUInt8* pOwned;  // owned, "Processing"; null when the packet lies in place
    VxUInt32 uCapacity;
    VxUInt32 uGathered;
  };
  Result GetNextPacket(VX::SrcMedia::Stream::State& io_stream, VxUInt16 in_uSize, const VxUInt8*& out_pPacket);
  Result ProcessPacket(VX::SrcMedia::Stream::State& io_stream, BufferInfo& io_info);
  VXRESULT AllocateResources();
  void FreeResources();
  void FreeStitch();
  VXRESULT ResetDecoder();

  VxUInt16 m_uFramesPerPacket;
  VX::Opus::Decoder m_decoder;  // its state owned, "Processing"
  VxReal32* m_pOutput;        // owned, "Processing": channels planes of frames-per-packet floats
  VX::SrcMedia::ConstantFrameSeekTable m_seekTable;
  VxUInt16 m_uPreSkip;
  VxChannelConfig m_channelConfig;
  VX::Opus::StreamInfo m_streamInfo;
  VxUInt32 m_uLoopStartPacket;
  VxUInt32 m_uLoopStartDiscard;
  VX::SrcMedia::Position::State m_Position;
  PacketStitcher m_stitch;
  VxUInt32 m_uFramesToDiscard;
  VxUInt32 m_uNextPacketIndex;
};

// The codec factory of vxm Opus media sources (category "Processing"); null when memory fails.
IVxSrcMediaCodec* CreateCodecVxmOpus(const VX::SrcMedia::Header& in_header);

class CVxFileCodecVxmOpus : public IVxFileCodec {
 public:
  // Decodes in_pSrc into interleaved 16-bit frames in standard channel order, as many as fit in
  // in_uDstCapacity; the rest of the output is zeroed, out_uSize = in_uDstCapacity. VX_Success,
  // VX_Fail (a packet that does not decode), VX_InsufficientMemory, VX_InvalidFile or the parser's
  // result. Allocates.
  VXRESULT DecodeFile(VxUInt8* in_pDst, VxUInt32 in_uDstCapacity, VxUInt8* in_pSrc, VxUInt32 in_uSrcSize,
                      VxUInt32& out_uSize) override;
};
