#include "voice/VxSrcBaseEx.h"

#include "gameobjects/VxRegistryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxPBI.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxSrcMediaHelpers.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace {
constexpr VxUInt32 kNotifPlayPosition = 0x100000;
}

CVxSrcBaseEx::CVxSrcBaseEx(CVxPBI* in_pCtx)
    : IVxSoftwareCodec(in_pCtx),
      m_uTotalSamples(0),
      m_uCurSample(0),
      m_uDataSize(0),
      m_uDataOffset(0),
      m_uPCMLoopStart(0),
      m_uPCMLoopEnd(0),
      m_uLastEnvelopePtIdx(0),
      m_uLoopCnt(0) {
  m_uLoopCnt = InstanceLooping();
}

CVxSrcBaseEx::~CVxSrcBaseEx() {}

VxUInt16 CVxSrcBaseEx::InstanceLooping() const { return m_pCtx ? m_pCtx->GetLooping() : (VxUInt16)1; }

void CVxSrcBaseEx::ResetLoopCnt() { m_uLoopCnt = InstanceLooping(); }

VxUInt32 CVxSrcBaseEx::GetSourceSampleRate() const { return m_pCtx ? m_pCtx->GetMediaFormat().uSampleRate : 0; }

VXRESULT CVxSrcBaseEx::OnLoopComplete(bool in_bEndOfFile) {
  if (m_uLoopCnt > 1) --m_uLoopCnt;
  return in_bEndOfFile ? VX_NoMoreData : VX_DataReady;
}

VXRESULT CVxSrcBaseEx::StopLooping() {
  m_uLoopCnt = 1;
  return VX_Success;
}

VXRESULT CVxSrcBaseEx::HandleLoopingOrEndOfFile() {
  VXRESULT eResult = VX_DataReady;
  if (!DoLoop()) {
    VX_ASSERT(m_uCurSample <= m_uTotalSamples);
    if (m_uCurSample >= m_uTotalSamples) eResult = OnLoopComplete(true);
  } else {
    VX_ASSERT((VxUInt64)m_uCurSample <= (VxUInt64)m_uPCMLoopEnd + 1);
    if (m_uCurSample > m_uPCMLoopEnd) {
      m_uCurSample = m_uPCMLoopStart;
      eResult = OnLoopComplete(false);
    }
  }
  return eResult;
}

void CVxSrcBaseEx::SaveMarkersForBuffer(VxVPLState& io_state, VxUInt32 in_uStart, VxUInt32 in_uFrames) {
  if (!m_pCtx) return;
  CVxVPLSrcCbxNode* pVoice = m_pCtx->GetCbx();
  if (!pVoice) return;
  m_markers.SaveMarkersForBuffer(pVoice->GetPendingMarkersQueue(), m_pCtx->GetRegisteredNotif(), m_pCtx->GetPlayingID(),
                                 io_state, in_uStart, in_uFrames);
}

void CVxSrcBaseEx::NotifyRelevantMarkers(VxUInt32 in_uFrom, VxUInt32 in_uTo) {
  if (m_pCtx) m_markers.NotifyRelevantMarkers(m_pCtx->GetRegisteredNotif(), m_pCtx->GetPlayingID(), in_uFrom, in_uTo);
}

void CVxSrcBaseEx::SubmitBufferAndUpdate(void* in_pData, VxUInt16 in_uFrames, VxUInt32 in_uSampleRate,
                                         VxChannelConfig in_channelConfig, VxVPLState& io_state) {
  if (in_uFrames == 0) {
    io_state.uValidFrames = 0;
    io_state.eState = io_state.result = VX_NoDataReady;
    return;
  }
  VX_ASSERT((VxUInt64)m_uCurSample + in_uFrames <= m_uTotalSamples);
  io_state.AttachInterleavedData(in_pData, in_uFrames, in_uFrames, in_channelConfig);
  SaveMarkersForBuffer(io_state, m_uCurSample, io_state.uValidFrames);
  io_state.posInfo.uSampleRate = in_uSampleRate;
  io_state.posInfo.uStartPos = m_uCurSample;
  io_state.posInfo.uFileEnd = m_uTotalSamples;
  m_uCurSample += in_uFrames;
  io_state.eState = io_state.result = HandleLoopingOrEndOfFile();
}

VXRESULT CVxSrcBaseEx::TimeSkip(VxUInt32& io_uFrames) {
  const VxUInt32 uOld = m_uCurSample;
  const VxUInt64 uNew = (VxUInt64)uOld + io_uFrames;
  VXRESULT eResult = VX_DataReady;
  if (!DoLoop()) {
    if (uNew >= m_uTotalSamples) {
      io_uFrames = m_uTotalSamples > uOld ? m_uTotalSamples - uOld : 0;
      m_uCurSample = m_uTotalSamples;
      eResult = VX_NoMoreData;
    } else {
      m_uCurSample = (VxUInt32)uNew;
    }
  } else if (uNew > m_uPCMLoopEnd) {
    if (m_uLoopCnt > 0) --m_uLoopCnt;
    VX_ASSERT((VxUInt64)m_uPCMLoopEnd + 1 >= uOld);
    io_uFrames = (VxUInt32)((VxUInt64)m_uPCMLoopEnd + 1 - uOld);
    m_uCurSample = m_uPCMLoopStart;
  } else {
    m_uCurSample = (VxUInt32)uNew;
  }
  if (m_pCtx)
    m_markers.TimeSkipMarkers(m_pCtx->GetRegisteredNotif(), m_pCtx->GetPlayingID(), uOld, io_uFrames, m_uTotalSamples);
  UpdatePositionInfo(1.0f, uOld, m_uTotalSamples);
  return eResult;
}

VXRESULT CVxSrcBaseEx::Seek() {
  const VXRESULT e = CVxVPLSrcNode::Seek();
  UpdatePositionInfo(0.0f, m_uCurSample, m_uTotalSamples);
  return e;
}

VXRESULT CVxSrcBaseEx::Seek(VxUInt32 /*in_uOffset*/) {
  VX_ASSERT(!"Not implemented");
  return VX_NotImplemented;
}

void CVxSrcBaseEx::StopStream() { m_markers.Free(); }

void CVxSrcBaseEx::AbsoluteToRelativeSourceOffset(VxUInt32 in_uAbsolute, VxUInt32& out_uPosition,
                                                  VxUInt16& out_uLoopsLeft) const {
  VX::SrcMedia::AbsoluteToRelativeSourceOffset(in_uAbsolute, m_uPCMLoopStart, m_uPCMLoopEnd, InstanceLooping(),
                                               out_uPosition, out_uLoopsLeft);
}

VxUInt32 CVxSrcBaseEx::GetSourceOffset() {
  if (!m_pCtx) return 0;
  bool bSnap = false;
  VxUInt32 uAbsolute;
  if (m_pCtx->IsSeekRelativeToDuration()) {
    const VxReal32 fDuration = m_pCtx->GetLooping() == 0 ? GetDurationNoLoop() : GetDuration();
    uAbsolute = m_pCtx->GetSeekPosition(GetSourceSampleRate(), fDuration, bSnap);
  } else {
    uAbsolute = m_pCtx->GetSeekPosition(GetSourceSampleRate(), bSnap);
  }
  VxUInt32 uPosition = 0;
  AbsoluteToRelativeSourceOffset(uAbsolute, uPosition, m_uLoopCnt);
  if (bSnap) {
    const VxAudioMarker* pMarker = m_markers.GetClosestMarker(uPosition);
    if (pMarker)
      VX::SrcMedia::AbsoluteToRelativeSourceOffset(pMarker->dwPosition, m_uPCMLoopStart, m_uPCMLoopEnd, m_uLoopCnt,
                                                   uPosition, m_uLoopCnt);
    else
      PostSourceError(VX::Monitor::ErrorCode_SeekNoMarker);
  }
  return uPosition;
}

VxReal32 CVxSrcBaseEx::GetDuration() const {
  const VxUInt16 uLooping = InstanceLooping();
  if (uLooping == 0) return 0.0f;
  const VxUInt32 uRate = GetSourceSampleRate();
  if (uRate == 0) return 0.0f;
  const VxReal32 fLoopLength = (VxReal32)((VxUInt64)m_uPCMLoopEnd + 1 - m_uPCMLoopStart);
  const VxReal32 fFrames = (VxReal32)m_uTotalSamples + (VxReal32)(uLooping - 1) * fLoopLength;
  return fFrames * 1000.0f / (VxReal32)uRate;
}

VxReal32 CVxSrcBaseEx::GetDurationNoLoop() const {
  const VxUInt32 uRate = GetSourceSampleRate();
  return uRate ? (VxReal32)m_uTotalSamples * 1000.0f / (VxReal32)uRate : 0.0f;
}

VxReal32 CVxSrcBaseEx::GetAnalyzedEnvelope(VxUInt32 in_uBufferedFrames) {
  const VxUInt32 uPos = in_uBufferedFrames > m_uCurSample ? 0 : m_uCurSample - in_uBufferedFrames;
  VX::SrcMedia::EnvelopeAnalyzer::State s = {m_uLastEnvelopePtIdx};
  const VxReal32 f = VX::SrcMedia::EnvelopeAnalyzer::GetEnvelope(s, m_pAnalysisData, uPos);
  m_uLastEnvelopePtIdx = s.uLastEnvelopePtIdx;
  return f;
}

void CVxSrcBaseEx::UpdatePositionInfo(VxReal32 in_fRate, VxUInt32 in_uStartPos, VxUInt32 in_uFileEnd) {
  if (!m_pCtx || !(m_pCtx->GetRegisteredNotif() & kNotifPlayPosition) || !g_pPositionRepository) return;
  VxBufferPosInformation info;
  info.uStartPos = in_uStartPos;
  info.fLastRate = in_fRate;
  info.uFileEnd = in_uFileEnd;
  info.uSampleRate = GetSourceSampleRate();
  g_pPositionRepository->UpdatePositionInfo(m_pCtx->GetPlayingID(), info, this);
}
