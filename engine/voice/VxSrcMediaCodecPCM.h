// The PCM media codec: hands out the file's own 16-bit interleaved frames in place (the stream
// buffer's bytes, or the bank's memory for memory media). Only a frame split across two stream
// buffers is copied, into a one-frame stitch buffer (category "Processing", allocated when a
// stream buffer ends inside a frame). Audio thread or the voice's job; no locks. The codec's own
// block is recycled (VxVoicePools.h): made with VxNew, ended with delete.
#pragma once

#include "memory/VxBlockRecycler.h"
#include "voice/VxSrcMediaCodec.h"

class CVxSrcMediaCodecPCM : public IVxSrcMediaCodec, public VxRecycledNew<CVxSrcMediaCodecPCM, VxMemID_Processing> {
 public:
  using VxRecycledNew::operator new;
  using VxRecycledNew::operator delete;
  CVxSrcMediaCodecPCM() : m_pStitchBuffer(nullptr), m_uNumBytesBuffered(0), m_uSizeToRelease(0), m_usBlockAlign(0) {}
  ~CVxSrcMediaCodecPCM() override { FreeStitchBuffer(); }

  // VX_FileFormatMismatch for a format tag other than 0xFFFE. VX_InvalidFile with code 16 for a
  // record this codec cannot play safely: shorter than 24 bytes, channel word disagreeing with
  // nChannels, not 16-bit, block align other than 2 × nChannels, rate 0, data not at a multiple
  // of 4, a loop end at or past the last frame.
  Result Init(const VX::SrcMedia::Header& in_header, VX::SrcMedia::CodecInfo& out_info,
              const InitialCodecState& in_state) override;
  Result Warmup(VX::SrcMedia::Stream::State&) override { return VX_Success; }
  void Term() override { FreeStitchBuffer(); }
  Result PrepareNextBuffer(VX::SrcMedia::Stream::State&, const VX::SrcMedia::Position::State&, const PitchInfo&,
                           bool) override {
    return VX_Success;
  }
  // May allocate the stitch buffer.
  Result GetBuffer(VX::SrcMedia::Stream::State& io_stream, VxUInt16 in_uMaxFrames, BufferInfo& io_info) override;
  void ReleaseBuffer(VX::SrcMedia::Stream::State& io_stream) override;
  void VirtualOn() override { FreeStitchBuffer(); }
  Result VirtualOff() override { return VX_Success; }
  Result FindClosestFileOffset(VxUInt32 in_uTargetSample, SeekInfo& out_info) override;
  Result Seek(VX::SrcMedia::Stream::State& io_stream, const SeekInfo& in_info, VxUInt32 in_uFramesToLimit,
              VxUInt16 in_uLoopCnt) override;
  void StopLooping(const VX::SrcMedia::Position::State&) override {}
  Result SwitchToNext(IVxSrcMediaCodec*) override { return VX_Success; }

  VxUInt16 BlockAlign() const { return m_usBlockAlign; }
  bool HasStitchBuffer() const { return m_pStitchBuffer != nullptr; }

 private:
  void FreeStitchBuffer();

  VxUInt8* m_pStitchBuffer;
  VxUInt32 m_uNumBytesBuffered;
  VxUInt32 m_uSizeToRelease;
  VxUInt16 m_usBlockAlign;
  VxChannelConfig m_channelConfig;
};

// The codec factory of PCM media sources (category "Processing"); null when memory fails.
IVxSrcMediaCodec* CreateSrcMediaCodecPCM(const VX::SrcMedia::Header& in_header);
