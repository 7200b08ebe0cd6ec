// CVxSrcMedia: the source node of a voice for media decoded by an IVxSrcMediaCodec (the PCM
// codec, and the compressed codecs through the same contract). It ties together, for one playing
// sound, the media reader, the header parser, the position with its loop counting, the markers,
// the analysis envelope and the codec: it streams from a file or reads media in memory, parses
// the header when the first data arrives (gathering it across stream buffers when it does not fit
// in one), creates its codec, hands out one buffer of frames per request, keeps the position
// sample-accurate across loops, serves seeks and the three virtual-voice behaviours.
//
// Audio thread or the voice's job; no locks of its own. StartStream allocates (codec, header
// buffer, analysis copy, markers, the stream); GetBuffer allocates only what the codec does
// (the PCM codec's one-frame stitch buffer) and marker queue growth. The source's own block is
// recycled (VxVoicePools.h): made with VxNew, ended with delete.
#pragma once

#include "memory/VxBlockRecycler.h"
#include "voice/VxMarkers.h"
#include "voice/VxSrcMediaCodec.h"
#include "voice/VxSrcMediaHelpers.h"
#include "voice/VxSrcMediaStream.h"
#include "voice/VxVPLSrcNode.h"

class CVxSrcMedia : public IVxSoftwareCodec, public VxRecycledNew<CVxSrcMedia, VxMemID_Processing> {
 public:
  using VxRecycledNew::operator new;
  using VxRecycledNew::operator delete;
  // The factory must not be null.
  CVxSrcMedia(CVxPBI* in_pCtx, VxSrcMediaCodecFactory in_pCodecFactory);
  ~CVxSrcMedia() override;

  void ReleaseBuffer() override;
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) override;
  using CVxVPLSrcNode::Seek;
  VXRESULT Seek() override;
  VxReal32 GetPitch() const override;
  VxChannelMappingFunc GetChannelMappingFunc() override;

  // VX_Success; VX_FormatNotReady while the header's data has not arrived (call again later);
  // VX_NoDataReady while memory media is not loaded; else a failure (posted as Failure handling
  // says). The arguments are not used: the media comes from the instance.
  VXRESULT StartStream(VxUInt8* in_pData, VxUInt32 in_uSize) override;
  void StopStream() override;
  void GetBuffer(VxVPLState& io_state) override;
  VxReal32 GetDuration() const override;
  VXRESULT StopLooping() override;
  bool SupportResampling() const override;
  VXRESULT PrepareSourceSwitch(CVxVPLSrcNode* in_pNext) override;
  bool SupportMediaRelocation() const override { return true; }
  // Memory media read in place (the PCM codec hands out pointers into it).
  bool BuffersStayUntilFrameEnd() const override {
    return m_Stream.bIsMemoryStream && (m_uCodecFlags & VX::SrcMedia::CodecFlag_PointsIntoMedia) != 0;
  }
  VXRESULT RelocateMedia(VxUInt8* in_pNew, VxUInt8* in_pOld) override;
  bool MustRelocatePitchInputBufferOnMediaRelocation() override {
    return (m_uCodecFlags & VX::SrcMedia::CodecFlag_PointsIntoMedia) != 0;
  }
  bool MustRelocateAnalysisDataOnMediaRelocation() override { return m_pAnalysisData && m_bAnalysisInPlace; }
  VXRESULT ChangeSourcePosition() override;
  VxReal32 GetAnalyzedEnvelope(VxUInt32 in_uBufferedFrames) override;
  VxUInt32 SrcProcessOrder() const override;
  bool SrcProcessPoint() const override { return SrcProcessOrder() == 1 && !m_bPrepareAfterSeek; }
  void RecapPluginParamDelta() override {}
  void PrepareNextBuffer(bool in_bNextSourceQueued) override;

  // The seek target of the instance's pending request: position in the file and loops left.
  VXRESULT GetSourceOffset(VxUInt32& out_uPosition, VxUInt16& out_uLoopCnt);
  // VX_Fail (code 56) at or past the total.
  VXRESULT SeekTo(VxUInt32 in_uPosition, VxUInt16 in_uLoopCnt);

  // Inspection.
  const VX::SrcMedia::Position::State& GetPosition() const { return m_Position; }
  const VX::SrcMedia::Stream::State& GetStreamState() const { return m_Stream; }
  const VX::SrcMedia::Header& GetHeader() const { return m_Header; }
  const CVxMarkers& GetMarkers() const { return m_markers; }
  IVxSrcMediaCodec* GetCodec() const { return m_pCodec; }
  bool IsVoiceVirtual() const { return m_bVoiceVirtual; }
  bool IsCodecVirtual() const { return m_bCodecVirtual; }
  bool IsAnalysisInPlace() const { return m_bAnalysisInPlace; }

 private:
  VX::SrcMedia::Stream::InitParams StreamParamsFromContext() const;
  VXRESULT ParseHeader(VxUInt8* in_pBuffer, VxUInt32 in_uSize, bool in_bInPlace);
  VXRESULT InitCodec();
  VXRESULT CreateStream();
  void ReleaseCurrentStreamBuffer();
  void FreeHeaderBuffer();
  void FreeAnalysisCopy();
  void UpdateBufferingInfo();
  void UpdatePositionInfo(VxUInt32 in_uSample, VxReal32 in_fRate);
  void MonitorCodecError(const IVxSrcMediaCodec::Result& in_result) const;
  // The codec's answer to Init, posted: its own code, or, for a refusal of the header that carries
  // none, the parser's code for its result (62 for another codec's format, else 16), so that no
  // media is refused without a word. A failed allocation says nothing here.
  void MonitorCodecInit(const IVxSrcMediaCodec::Result& in_result) const;
  VxUInt32 RegisteredNotif() const;

  // What every buffer reads comes first, in three lines from the object's start (with the
  // node's own instance pointer): the position; the codec's flags and the source's marks (the
  // pitch node's questions read them before the buffer), in the padding after it; the stream;
  // the codec; the markers. The rest (the header, the envelope, the virtual time) is read at
  // start, seek, virtual time or analysis only.
  VX::SrcMedia::Position::State m_Position;
  VxUInt16 m_uCodecFlags;
  VxUInt8 m_eOrdering;
  bool m_bAnalysisInPlace : 1;
  bool m_bCodecVirtual : 1;
  bool m_bVoiceVirtual : 1;
  bool m_bFailed : 1;
  bool m_bPrepareAfterSeek : 1;
  VX::SrcMedia::Stream::State m_Stream;
  IVxSrcMediaCodec* m_pCodec;
  CVxMarkers m_markers;
  VX::SrcMedia::EnvelopeAnalyzer::State m_EnvelopeState;
  VX::SrcMedia::VirtualVoice::TimeSkipState m_TimeSkip;
  VX::SrcMedia::Header m_Header;
  VxSrcMediaCodecFactory m_pCodecFactory;
  VxUInt32 m_uHeaderBufferSize;
  VxUInt8* m_pHeaderBuffer;  // owned, "Processing"
  VxUInt32 m_uDataOffset;
  VxAutoStmHeuristics m_codecHeuristics;  // given again to a stream recreated after virtual time
  VxUInt32 m_uMinBufferSize;
  // Keeps the object at the size it had before its hot fields were gathered (296 bytes): at 288
  // the PCM rows of the mixing benchmark measured 2-4 % slower in every pair though the same
  // lines are read (the recycler's blocks then fall at two 32-byte offsets only); not read.
  [[maybe_unused]] VxUInt8 m_aSizeKeeper[8];
};
