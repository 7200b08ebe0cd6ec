// The contract between the media source and a decoder. The media source owns the reader, the
// position, the markers and the virtual-voice logic; a codec turns the bytes of the "data" chunk
// into frames, says where the loop region lies in the file and seeks within its own coding.
// Every codec (PCM here, the compressed ones elsewhere) follows the same rules:
// - GetBuffer reads through the stream state only, fetching a stream buffer when the current one
//   is used up and passing on VX_NoDataReady (starving) or VX_Fail;
// - a buffer handed out stays valid until ReleaseBuffer, which consumes the stream bytes it
//   covered and releases the stream buffer once used up;
// - FindClosestFileOffset moves nothing; Seek comes after the reader was repositioned.
// All calls on the audio thread or the voice's job; no locks.
#pragma once

#include "base/VxAudioFormat.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "lower/VxAudioBuffer.h"
#include "memory/VxBlockRecycler.h"
#include "stream/VxStreamTypes.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcMediaHelpers.h"

namespace VX {
namespace SrcMedia {

namespace Stream {
struct State;
}

// The parsed header the media source and its codecs share.
struct Header {
  VxFileParser::FormatInfo FormatInfo;
  VxUInt32 uDataSize;
  VxUInt32 uDataOffset;  // of the "data" payload from the start of the file
  VxUInt32 uLoopStart;   // sample frames
  VxUInt32 uLoopEnd;     // inclusive; 0 for none
  VxFileParser::AnalysisDataChunk analysisDataChunk;
  VxFileParser::SeekInfo seekInfo;
  Header() : FormatInfo(), uDataSize(0), uDataOffset(0), uLoopStart(0), uLoopEnd(0) {
    FormatInfo.uFormatSize = 0;
    FormatInfo.pFormat = nullptr;
  }
};

enum ChannelOrdering : VxUInt8 {
  ChannelOrdering_Auto = 0,
  ChannelOrdering_Pipeline = 1,
  ChannelOrdering_Wave = 2,
  ChannelOrdering_Vorbis = 3,
};

// Codec flags.
constexpr VxUInt16 CodecFlag_PrepareStep = 1;      // has a preparation step (process order 1)
constexpr VxUInt16 CodecFlag_PointsIntoMedia = 2;  // buffers point into media memory
constexpr VxUInt16 CodecFlag_Resamples = 4;        // resamples itself
constexpr VxUInt16 CodecFlag_SwitchResampling = 8; // with 4: resampling across a source switch
constexpr VxUInt16 CodecFlag_ProcessOrder2 = 16;   // with 1: process order 2

// What Init fills (cleared by the media source first, the stream's heuristics already in).
struct CodecInfo {
  VxAudioFormat format;
  VxUInt8 eOrdering;
  VxUInt32 uSampleRate;    // of the position counter; not 0
  VxUInt32 uTotalSamples;  // not 0
  VxUInt32 uMinBufferSize; // bytes every stream buffer must respect
  VxAutoStmHeuristics heuristics;  // throughput (not 0), loop start and end as file byte offsets
  VxUInt16 uFlags;
  CodecInfo() : format(), eOrdering(0), uSampleRate(0), uTotalSamples(0), uMinBufferSize(0), heuristics(), uFlags(0) {}
};

}  // namespace SrcMedia
}  // namespace VX

// Codecs are made with VxNew in category "Processing" and ended with delete (the media source
// does it), so that the PCM codec's recycled block goes back to its list.
class IVxSrcMediaCodec : public VxMemMgrNew<VxMemID_Processing> {
 public:
  // A result and the monitor code to post with it (0: none).
  struct Result {
    VXRESULT eResult;
    VxUInt32 eErrorCode;
    Result(VXRESULT in_eResult = VX_Success) : eResult(in_eResult), eErrorCode(0) {}
    Result(VXRESULT in_eResult, VxUInt32 in_eErrorCode) : eResult(in_eResult), eErrorCode(in_eErrorCode) {}
    operator VXRESULT() const { return eResult; }
  };
  struct PitchInfo {
    VxReal32 fPitch;  // cents
    VxUInt32 ePitchShiftType;
  };
  struct InitialCodecState {
    PitchInfo pitch;
    VxUInt16 uLoopCnt;
  };
  struct BufferInfo {
    VxAudioBuffer Buffer;
    VxUInt32 uSrcFrames;  // source frames the buffer consumed from the position
    BufferInfo() : Buffer(), uSrcFrames(0) {}
  };
  struct SeekInfo {
    VxUInt32 uPCMOffset;     // where decoding restarts, never after the target
    VxUInt32 uFramesToSkip;  // codec frames decoded and dropped after the restart
    VxUInt32 uFileOffset;    // bytes from the start of the data
  };

  virtual ~IVxSrcMediaCodec() {}
  virtual Result Init(const VX::SrcMedia::Header& in_header, VX::SrcMedia::CodecInfo& out_info,
                      const InitialCodecState& in_state) = 0;
  virtual Result Warmup(VX::SrcMedia::Stream::State& io_stream) = 0;
  virtual void Term() = 0;
  virtual Result PrepareNextBuffer(VX::SrcMedia::Stream::State& io_stream, const VX::SrcMedia::Position::State& in_position,
                                   const PitchInfo& in_pitch, bool in_bNextSourceQueued) = 0;
  virtual Result GetBuffer(VX::SrcMedia::Stream::State& io_stream, VxUInt16 in_uMaxFrames, BufferInfo& io_info) = 0;
  virtual void ReleaseBuffer(VX::SrcMedia::Stream::State& io_stream) = 0;
  virtual void VirtualOn() = 0;
  virtual Result VirtualOff() = 0;
  virtual Result FindClosestFileOffset(VxUInt32 in_uTargetSample, SeekInfo& out_info) = 0;
  virtual Result Seek(VX::SrcMedia::Stream::State& io_stream, const SeekInfo& in_info, VxUInt32 in_uFramesToLimit,
                      VxUInt16 in_uLoopCnt) = 0;
  virtual void StopLooping(const VX::SrcMedia::Position::State& in_position) = 0;
  virtual Result SwitchToNext(IVxSrcMediaCodec* in_pNext) = 0;

 protected:
  // For codecs that read their media packet by packet: gives the spent stream buffer back and
  // fetches the next one. VX_DataReady with data; VX_NoMoreData at the end of a stream that does
  // not loop; the stream's own result while it starves; {VX_Fail, invalid header} for a file
  // shorter than its header says; VX_Fail for an empty buffer.
  static Result RefillPacketStream(VX::SrcMedia::Stream::State& io_stream);
};

// Creates a codec for a parsed header (category "Processing"); null when memory fails.
typedef IVxSrcMediaCodec* (*VxSrcMediaCodecFactory)(const VX::SrcMedia::Header& in_header);
