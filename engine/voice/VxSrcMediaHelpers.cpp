#include "voice/VxSrcMediaHelpers.h"

#include <cstring>

#include "base/VxAssert.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "voice/VxFileParser.h"
#include "voice/VxSrcMediaCodec.h"

namespace VX {
namespace SrcMedia {

// ---- Position ----

void Position::Init(State& out_state, VxUInt32 in_uSampleRate, VxUInt32 in_uTotalSamples, VxUInt32 in_uLoopStart,
                    VxUInt32 in_uLoopEnd, VxUInt16 in_uLoopCnt) {
  out_state.uSampleRate = in_uSampleRate;
  out_state.uCurSample = 0;
  out_state.uTotalSamples = in_uTotalSamples;
  out_state.uPCMLoopStart = in_uLoopStart;
  out_state.uPCMLoopEnd = in_uLoopEnd;
  out_state.uLoopCnt = in_uLoopCnt;
}

void Position::Init(State& out_state, const Header& in_header, const CodecInfo& in_info, VxUInt16 in_uLoopCnt) {
  Init(out_state, in_info.uSampleRate, in_info.uTotalSamples, in_header.uLoopStart, in_header.uLoopEnd, in_uLoopCnt);
}

VxReal32 Position::Duration(const State& in_state, VxUInt16 in_uLoopCnt) {
  if (in_uLoopCnt == 0 || in_state.uSampleRate == 0) return 0.0f;
  const VxReal32 fLoopLen = (VxReal32)((VxInt64)in_state.uPCMLoopEnd + 1 - (VxInt64)in_state.uPCMLoopStart);
  const VxReal32 fFrames = (VxReal32)in_state.uTotalSamples + (VxReal32)(in_uLoopCnt - 1) * fLoopLen;
  return fFrames * 1000.0f / (VxReal32)in_state.uSampleRate;
}

VxReal32 Position::DurationNoLoop(const State& in_state) {
  if (in_state.uSampleRate == 0) return 0.0f;
  return (VxReal32)in_state.uTotalSamples * 1000.0f / (VxReal32)in_state.uSampleRate;
}

// ---- Unrolled positions ----

void AbsoluteToRelativeSourceOffset(VxUInt32 in_uAbsolute, VxUInt32 in_uLoopStart, VxUInt32 in_uLoopEnd,
                                    VxUInt16 in_uLoopCnt, VxUInt32& out_uPosition, VxUInt16& out_uRemainingLoops) {
  out_uRemainingLoops = in_uLoopCnt;
  out_uPosition = in_uAbsolute;
  if (!(in_uLoopCnt != 1 && in_uAbsolute > in_uLoopEnd && in_uLoopEnd > in_uLoopStart)) return;
  const VxUInt32 uL = in_uLoopEnd - in_uLoopStart + 1;
  const VxUInt32 uOver = in_uAbsolute - in_uLoopStart;
  const VxUInt32 k = uOver / uL;
  if (in_uLoopCnt == 0 || k < in_uLoopCnt) {
    out_uRemainingLoops = in_uLoopCnt == 0 ? 0 : (VxUInt16)(in_uLoopCnt - k);
    out_uPosition = in_uLoopStart + uOver % uL;
  } else {
    out_uPosition = in_uAbsolute - (VxUInt32)(in_uLoopCnt - 1) * uL;
    out_uRemainingLoops = 1;
  }
}

// ---- Seek table ----

VXRESULT ConstantFrameSeekTable::Init(VxUInt32 in_uCount, const void* in_pTable, VxUInt16 in_uFramesPerPacket) {
  Term();
  m_uFramesPerPacket = in_uFramesPerPacket;
  if (in_uCount == 0) return VX_Success;
  m_pPacketSizes = (VxUInt16*)VxAlloc(VxMemID_Processing, sizeof(VxUInt16) * (size_t)in_uCount);
  if (!m_pPacketSizes) return VX_InsufficientMemory;
  const VxUInt8* p = static_cast<const VxUInt8*>(in_pTable);
  for (VxUInt32 i = 0; i < in_uCount; ++i) m_pPacketSizes[i] = (VxUInt16)(p[2 * i] | (p[2 * i + 1] << 8));
  m_uSeekTableLength = in_uCount;
  return VX_Success;
}

void ConstantFrameSeekTable::Term() {
  if (m_pPacketSizes) VxFree(VxMemID_Processing, m_pPacketSizes);
  m_pPacketSizes = nullptr;
  m_uSeekTableLength = 0;
}

VxUInt16 ConstantFrameSeekTable::GetPacketSize(VxUInt32 in_uIndex) const {
  VX_ASSERT(in_uIndex < m_uSeekTableLength);
  return in_uIndex < m_uSeekTableLength ? m_pPacketSizes[in_uIndex] : 0;
}

VxUInt32 ConstantFrameSeekTable::GetPacketDataOffsetFromIndex(VxUInt32 in_uIndex) const {
  VX_ASSERT(in_uIndex <= m_uSeekTableLength);
  if (in_uIndex > m_uSeekTableLength) in_uIndex = m_uSeekTableLength;
  VxUInt32 uOffset = 0;
  for (VxUInt32 i = 0; i < in_uIndex; ++i) uOffset += m_pPacketSizes[i];
  return uOffset;
}

VxUInt32 ConstantFrameSeekTable::GetPacketDataOffset(VxUInt32 in_uSample) const {
  if (m_uFramesPerPacket == 0) return 0;
  return GetPacketDataOffsetFromIndex(in_uSample / m_uFramesPerPacket);
}

// ---- Envelope ----

VxReal32 EnvelopeAnalyzer::GetEnvelope(State& io_state, const VxFileParser::AnalysisData* in_pData, VxUInt32 in_uPosition) {
  if (!in_pData) return 0.0f;
  const VxUInt32 n = in_pData->NumEnvelopePoints();
  if (n == 0) return 0.0f;
  const VxReal32 fPeak = in_pData->EnvelopePeak();
  if (io_state.uLastEnvelopePtIdx >= n) io_state.uLastEnvelopePtIdx = 0;
  // Before the first point (a first point not at 0): the first point's level.
  if (in_uPosition < in_pData->PointPosition(0)) {
    io_state.uLastEnvelopePtIdx = 0;
    return -(VxReal32)in_pData->PointAttenuation(0) - fPeak;
  }
  // At most two walks: from the segment found last, then once from the start when the position
  // lies before it (the voice looped back).
  for (int pass = 0; pass < 2; ++pass) {
    VxUInt32 i = io_state.uLastEnvelopePtIdx + 1;
    if (in_uPosition >= in_pData->PointPosition(io_state.uLastEnvelopePtIdx)) {
      for (; i < n; ++i) {
        const VxUInt32 p0 = in_pData->PointPosition(i - 1);
        const VxUInt32 p1 = in_pData->PointPosition(i);
        if (p0 <= in_uPosition && in_uPosition < p1) {
          io_state.uLastEnvelopePtIdx = i - 1;
          const VxReal32 a0 = (VxReal32)in_pData->PointAttenuation(i - 1);
          const VxReal32 a1 = (VxReal32)in_pData->PointAttenuation(i);
          const VxReal32 a = a0 + (VxReal32)(in_uPosition - p0) * (a1 - a0) / (VxReal32)(p1 - p0);
          return -a - fPeak;
        }
      }
      if (in_uPosition >= in_pData->PointPosition(n - 1)) {
        io_state.uLastEnvelopePtIdx = n - 1;
        return -(VxReal32)in_pData->PointAttenuation(n - 1) - fPeak;
      }
    }
    io_state.uLastEnvelopePtIdx = 0;
  }
  // Positions not ascending: no segment holds the position.
  return -(VxReal32)in_pData->PointAttenuation(0) - fPeak;
}

// ---- Virtual voice ----

void VirtualVoice::StartTimeSkip(TimeSkipState& out_state, const Position::State& in_position, VxUInt32 in_uOutputRate) {
  out_state.fSrcPosition = (VxReal64)in_position.uCurSample;
  out_state.fSrcPerOutputFrame = in_uOutputRate ? (VxReal64)in_position.uSampleRate / (VxReal64)in_uOutputRate : 1.0;
}

VXRESULT VirtualVoice::AdvanceTimeSkip(TimeSkipState& io_state, VxUInt32& io_uFrames, Position::State& io_position,
                                       VxUInt32& out_uSkipped) {
  const VxReal64 fTarget = io_state.fSrcPosition + (VxReal64)io_uFrames * io_state.fSrcPerOutputFrame;
  const VxReal64 fWhole = (VxReal64)(VxUInt64)fTarget - (VxReal64)io_position.uCurSample;
  VxUInt32 n = fWhole > 0.0 ? (VxUInt32)(fWhole > 4294967295.0 ? 4294967295.0 : fWhole) : 0;
  const VxUInt32 uWanted = n;
  Position::ClampFrames(io_position, n);
  bool bLooped = false;
  const VXRESULT e = Position::Forward(io_position, n, bLooped);
  io_state.fSrcPosition = bLooped ? (VxReal64)io_position.uCurSample : fTarget;
  if (n < uWanted && io_state.fSrcPerOutputFrame > 0.0) io_uFrames = (VxUInt32)((VxReal64)n / io_state.fSrcPerOutputFrame);
  out_uSkipped = n;
  return e;
}

// ---- Resampling ramp ----

void ResamplingRamp::Init(State& out_state, VxUInt32 in_uSampleRate) {
  const VxReal32 f = VxAudioLibSettings::g_pipelineCoreFrequency ? (VxReal32)in_uSampleRate / (VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency : 1.0f;
  out_state.fRatios[0] = out_state.fRatios[1] = out_state.fRatios[2] = f;
}

}  // namespace SrcMedia
}  // namespace VX
