// Small helpers of the media source and its codecs, each a plain record with free operations:
// the play position with its loop region and count (the one authority on where playback is,
// when it loops and when it ends), the mapping of an unrolled position onto the file, the seek
// table of constant-frame packets, the analysis-envelope reader, the position keeping of a
// virtual voice and a rate record for codecs that resample. Nothing here locks; only the seek
// table allocates (category "Processing").
#pragma once

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VxFileParser {
struct AnalysisData;
}

namespace VX {
namespace SrcMedia {

struct Header;
struct CodecInfo;

namespace Position {

struct State {
  VxUInt32 uSampleRate;
  VxUInt32 uCurSample;     // next source frame to play
  VxUInt32 uTotalSamples;
  VxUInt32 uPCMLoopStart;  // first frame of the loop region
  VxUInt32 uPCMLoopEnd;    // last frame of the loop region (inclusive)
  VxUInt16 uLoopCnt;       // 0 endless, 1 no (more) looping, n: n passes in all
};

// From the header's loop region (its end already defaulted) and the codec's rate and total.
void Init(State& out_state, const Header& in_header, const CodecInfo& in_info, VxUInt16 in_uLoopCnt);
void Init(State& out_state, VxUInt32 in_uSampleRate, VxUInt32 in_uTotalSamples, VxUInt32 in_uLoopStart,
          VxUInt32 in_uLoopEnd, VxUInt16 in_uLoopCnt);
inline bool WillLoop(const State& in_state) { return in_state.uLoopCnt != 1; }
// loop end + 1 while it will loop, else the total (64-bit: a loop end of 0xFFFFFFFF does not wrap).
inline VxUInt64 GetLimit(const State& in_state) {
  return WillLoop(in_state) ? (VxUInt64)in_state.uPCMLoopEnd + 1 : (VxUInt64)in_state.uTotalSamples;
}
// Shortens io_n so that the position does not pass its limit. Inline: every buffer of every
// voice moves its position.
inline void ClampFrames(const State& in_state, VxUInt32& io_n) {
  const VxUInt64 uLimit = GetLimit(in_state);
  VX_ASSERT(uLimit > in_state.uCurSample);
  if ((VxUInt64)in_state.uCurSample + io_n > uLimit)
    io_n = uLimit > in_state.uCurSample ? (VxUInt32)(uLimit - in_state.uCurSample) : 0;
}
// Advances by in_n (clamped by the caller): wraps to the loop start past the loop end and counts
// the loop down; VX_NoMoreData when a non-looping position reaches the total, else VX_DataReady
// (VX_NoDataReady for 0 frames).
inline VXRESULT Forward(State& io_state, VxUInt32 in_n, bool& out_bLooped) {
  out_bLooped = false;
  VX_ASSERT((VxUInt64)io_state.uCurSample + in_n <= io_state.uTotalSamples);
  io_state.uCurSample += in_n;
  if (WillLoop(io_state)) {
    VX_ASSERT((VxUInt64)io_state.uCurSample <= (VxUInt64)io_state.uPCMLoopEnd + 1);
    if (io_state.uCurSample > io_state.uPCMLoopEnd) {
      io_state.uCurSample = io_state.uPCMLoopStart;
      if (io_state.uLoopCnt > 1) --io_state.uLoopCnt;
      out_bLooped = true;
    }
  } else if (io_state.uCurSample >= io_state.uTotalSamples) {
    return VX_NoMoreData;
  }
  return in_n > 0 ? VX_DataReady : VX_NoDataReady;
}
// Milliseconds for a loop count (0 for endless), 32-bit float.
VxReal32 Duration(const State& in_state, VxUInt16 in_uLoopCnt);
VxReal32 DurationNoLoop(const State& in_state);

}  // namespace Position

// Maps a position on the unrolled timeline (loop passes end to end) onto the file and the loops
// remaining.
void AbsoluteToRelativeSourceOffset(VxUInt32 in_uAbsolute, VxUInt32 in_uLoopStart, VxUInt32 in_uLoopEnd,
                                    VxUInt16 in_uLoopCnt, VxUInt32& out_uPosition, VxUInt16& out_uRemainingLoops);

// The seek table of codecs whose packets all decode to the same number of frames.
class ConstantFrameSeekTable {
 public:
  ConstantFrameSeekTable() : m_uSeekTableLength(0), m_pPacketSizes(nullptr), m_uFramesPerPacket(0) {}
  ~ConstantFrameSeekTable() { Term(); }
  // Copies in_uCount little-endian u16 sizes (any alignment). VX_InsufficientMemory. Allocates.
  VXRESULT Init(VxUInt32 in_uCount, const void* in_pTable, VxUInt16 in_uFramesPerPacket);
  void Term();
  VxUInt32 Length() const { return m_uSeekTableLength; }
  VxUInt16 GetPacketSize(VxUInt32 in_uIndex) const;
  VxUInt32 GetPacketDataOffsetFromIndex(VxUInt32 in_uIndex) const;
  VxUInt32 GetPacketDataOffset(VxUInt32 in_uSample) const;

 private:
  VxUInt32 m_uSeekTableLength;
  VxUInt16* m_pPacketSizes;
  VxUInt16 m_uFramesPerPacket;
};

namespace EnvelopeAnalyzer {
struct State {
  VxUInt32 uLastEnvelopePtIdx;
};
inline void Init(State& out_state) { out_state.uLastEnvelopePtIdx = 0; }
// The level (dB, ≤ 0, relative to the envelope's peak) at a position; 0.0 without analysis data
// or points. A position before the first point (a first point not at 0) gives the first point's
// level. The walk never loops more than once over the points.
VxReal32 GetEnvelope(State& io_state, const VxFileParser::AnalysisData* in_pData, VxUInt32 in_uPosition);
}  // namespace EnvelopeAnalyzer

namespace VirtualVoice {
struct TimeSkipState {
  VxReal64 fSrcPosition;
  VxReal64 fSrcPerOutputFrame;
};
void StartTimeSkip(TimeSkipState& out_state, const Position::State& in_position, VxUInt32 in_uOutputRate);
// Moves the position by the source frames that io_uFrames output frames stand for (clamped to
// its limit; fractions carry over). out_uSkipped: source frames skipped; io_uFrames: output
// frames used. Returns Forward's result.
VXRESULT AdvanceTimeSkip(TimeSkipState& io_state, VxUInt32& io_uFrames, Position::State& io_position,
                         VxUInt32& out_uSkipped);
}  // namespace VirtualVoice

namespace ResamplingRamp {
struct State {
  VxReal32 fRatios[3];
};
void Init(State& out_state, VxUInt32 in_uSampleRate);
}  // namespace ResamplingRamp

}  // namespace SrcMedia
}  // namespace VX
