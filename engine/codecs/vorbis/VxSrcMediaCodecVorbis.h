// The Vorbis codec of the media source: the size-prefixed packets of Vorbis media, streamed or in
// memory, decoded into planar float (pipeline order, the low-frequency channel last). Stream
// buffers have arbitrary boundaries, so the seek table, the setup packet and any packet split
// across buffers (or ending within 8 bytes of one) are gathered into buffers of its own; a packet
// lying whole in a buffer is decoded in place, with the packets behind it. The setup is shared
// through the codebook manager. One codec per voice, on the thread that runs the voice; no locks
// but the manager's. Init allocates the seek-table copy; Warmup takes the setup (the manager's
// mutex, unpacking when new), the synthesis state and a gathering buffer for the largest audio
// packet, kept for the voice's life (every loop end and every streamed buffer's edge gathers a
// packet); GetBuffer allocates only to grow the output buffer.
#pragma once

#include "codecs/vorbis/VxVorbisMedia.h"
#include "voice/VxSrcMediaCodec.h"

class CVxSrcMediaCodecVorbis : public IVxSrcMediaCodec {
 public:
  CVxSrcMediaCodecVorbis();
  ~CVxSrcMediaCodecVorbis() override {}  // Term releases everything

  // VX_InvalidFile unless the record is a 66-byte Vorbis one; VX_InvalidFile with code 16 for a
  // record whose offsets, channels or loop lie outside the media; VX_InsufficientMemory.
  Result Init(const VX::SrcMedia::Header& in_header, VX::SrcMedia::CodecInfo& out_info,
              const InitialCodecState& in_state) override;
  // Reads the seek table and the setup packet from the stream: VX_Success, VX_FormatNotReady while
  // they are not streamed yet, {VX_Fail, 16 or 74} for a setup that does not unpack.
  Result Warmup(VX::SrcMedia::Stream::State& io_stream) override;
  void Term() override;
  Result PrepareNextBuffer(VX::SrcMedia::Stream::State&, const VX::SrcMedia::Position::State&, const PitchInfo&,
                           bool) override {
    return VX_Success;
  }
  // The frames of the next packet that yields any: VX_DataReady, VX_NoMoreData at the end,
  // VX_NoDataReady while the stream starves, {VX_Fail, 13} when decoding fails.
  Result GetBuffer(VX::SrcMedia::Stream::State& io_stream, VxUInt16 in_uMaxFrames, BufferInfo& io_info) override;
  void ReleaseBuffer(VX::SrcMedia::Stream::State&) override;
  void VirtualOn() override;
  Result VirtualOff() override;
  // The seek-table group holding the frame; code 12 (with success) when the media has no table
  // and is long enough for that to matter.
  Result FindClosestFileOffset(VxUInt32 in_uTargetSample, SeekInfo& out_info) override;
  Result Seek(VX::SrcMedia::Stream::State& io_stream, const SeekInfo& in_info, VxUInt32 in_uFramesToLimit,
              VxUInt16 in_uLoopCnt) override;
  void StopLooping(const VX::SrcMedia::Position::State& in_position) override;
  Result SwitchToNext(IVxSrcMediaCodec*) override { return VX_Success; }

  // Inspection (tests).
  VxUInt32 DecoderState() const { return m_state.TremorInfo.ReturnInfo.eDecoderState; }
  bool IsStitching() const { return m_bStitched; }
  VxUInt16 LoopCount() const { return m_uLoopCnt; }
  const VX::Vorbis::vorbis_dsp_state& Dsp() const { return m_state.TremorInfo.VorbisDSPState; }

 private:
  // Gathers the next whole packet: m_pPacket then points at its size prefix (in the stream
  // buffer, or the stitch buffer with 8 spare bytes behind the packet). A size past in_uMaxSize
  // fails before anything is gathered.
  Result GetNextPacket(VX::SrcMedia::Stream::State& io_stream, VxUInt32 in_uMaxSize);
  void Restart(VxUInt16 in_uSkip);
  // A gathering buffer for a packet of in_uSize bytes (prefix, packet, 8 spare bytes): the one
  // held when it is large enough, else a larger one. False when memory fails.
  bool ReserveStitchBuffer(VxUInt32 in_uSize);
  void FreeStitchBuffer();
  VXRESULT InitSynthesis();

  VxVorbisSourceState m_state;
  VxUInt32 m_uSampleRate;
  VxUInt8* m_pSeekTable;  // owned ("Processing"), dwSeekTableSize bytes
  VxUInt32 m_uSeekTableGathered;
  const VxUInt8* m_pPacket;  // borrows the stream buffer, or points into m_pStitch
  VxUInt32 m_uBodyGathered;
  VxUInt32 m_uPrefixGathered;
  VxUInt8 m_aPrefix[2];
  VxUInt8* m_pStitch;  // owned ("Processing"): prefix, packet, 8 spare bytes
  VxUInt32 m_uStitchCapacity;  // bytes of m_pStitch
  bool m_bStitched;            // the packet gathered is in m_pStitch
  float* m_pOutput;    // owned ("Processing")
  VxUInt32 m_uOutputSize;
  VxUInt32 m_uTotalFrames;
  VxUInt16 m_uLoopCnt;       // 1 last pass, 0 for ever
  bool m_bSetupHeld;
  bool m_bDspInit;
};

// The codec factory of Vorbis media sources (category "Processing"); null when memory fails.
IVxSrcMediaCodec* CreateVorbisCodec(const VX::SrcMedia::Header& in_header);
