// CVxSrcBaseEx: the base of the sources that decode media of known length themselves (the file
// source base and its ADPCM source, the compressed-media sources). It owns what they share: the
// play position in frames, the media's length and loop region, the loop passes left, the media's
// markers, the end-of-buffer rule (loop, continue or end), time skipping, the conversion of a
// requested seek into a position in the file, duration, the analysis envelope and position
// reports. A source belongs to its voice: audio thread or the voice's job, no locks of its own
// (the marker queue, the position repository and the playing manager take theirs).
#pragma once

#include "voice/VxMarkers.h"
#include "voice/VxVPLSrcNode.h"

struct VxVPLState;

// A codec source (IVxSoftwareCodec), so that codec registrations can make the sources built on it.
class CVxSrcBaseEx : public IVxSoftwareCodec {
 public:
  // in_pCtx may be null (a codec object reusing this base): the loop count is then 1.
  explicit CVxSrcBaseEx(CVxPBI* in_pCtx);
  ~CVxSrcBaseEx() override;

  // ---- CVxVPLNode / CVxVPLSrcNode ----
  // Moves the position by io_uFrames without audio, wrapping at most once (io_uFrames is cut
  // to what was skipped). VX_NoMoreData when the end was reached.
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  // The pending seek of the instance, then a position report at rate 0.
  VXRESULT Seek() override;
  // Not supported by this family: VX_NotImplemented.
  VXRESULT Seek(VxUInt32 in_uOffset) override;
  void StopStream() override;
  // Milliseconds with the loops; 0 for endless looping.
  VxReal32 GetDuration() const override;
  VXRESULT StopLooping() override;
  // dB relative to the envelope peak at the frame being heard (in_uBufferedFrames behind the
  // position); 0 without analysis data.
  VxReal32 GetAnalyzedEnvelope(VxUInt32 in_uBufferedFrames) override;
  void RecapPluginParamDelta() override {}

  // ---- Appended slots ----
  virtual void SetInfiniteLooping() { m_uLoopCnt = 0; }
  // Of the instance's media format (0 without an instance).
  virtual VxUInt32 GetSourceSampleRate() const;
  // One loop pass done (or the end reached when in_bEndOfFile): counts a pass down and answers
  // VX_NoMoreData at the end of the file, VX_DataReady otherwise.
  virtual VXRESULT OnLoopComplete(bool in_bEndOfFile);

  // ---- Loop count: 0 endless, 1 the current pass is the last, n passes left ----
  bool DoLoop() const { return m_uLoopCnt != 1; }
  VxUInt16 GetLoopCnt() const { return m_uLoopCnt; }
  void SetLoopCnt(VxUInt16 in_uLoopCnt) { m_uLoopCnt = in_uLoopCnt; }
  void ResetLoopCnt();

  // The end-of-buffer rule, after the position moved past the frames just produced.
  VXRESULT HandleLoopingOrEndOfFile();
  // Hands in_uFrames decoded interleaved frames (produced at the position) to io_state: attaches
  // them, queues their markers, fills the position information, advances the position and sets
  // the state by the end-of-buffer rule. 0 frames: VX_NoDataReady, nothing moves. May allocate
  // (marker queue growth).
  void SubmitBufferAndUpdate(void* in_pData, VxUInt16 in_uFrames, VxUInt32 in_uSampleRate,
                             VxChannelConfig in_channelConfig, VxVPLState& io_state);
  void SaveMarkersForBuffer(VxVPLState& io_state, VxUInt32 in_uStart, VxUInt32 in_uFrames);
  void NotifyRelevantMarkers(VxUInt32 in_uFrom, VxUInt32 in_uTo);

  // The instance's requested seek as a position in the file; also sets the loop count.
  VxUInt32 GetSourceOffset();
  void AbsoluteToRelativeSourceOffset(VxUInt32 in_uAbsolute, VxUInt32& out_uPosition, VxUInt16& out_uLoopsLeft) const;
  VxReal32 GetDurationNoLoop() const;
  // A position report to the repository when the instance asked for play positions.
  void UpdatePositionInfo(VxReal32 in_fRate, VxUInt32 in_uStartPos, VxUInt32 in_uFileEnd);

  // Inspection.
  VxUInt32 GetCurSample() const { return m_uCurSample; }
  VxUInt32 GetTotalSamples() const { return m_uTotalSamples; }
  VxUInt32 GetLoopStart() const { return m_uPCMLoopStart; }
  VxUInt32 GetLoopEnd() const { return m_uPCMLoopEnd; }
  const CVxMarkers& GetMarkers() const { return m_markers; }

 protected:
  VxUInt16 InstanceLooping() const;

  VxUInt32 m_uTotalSamples;
  VxUInt32 m_uCurSample;     // next frame to be produced
  VxUInt32 m_uDataSize;      // bytes of the data chunk
  VxUInt32 m_uDataOffset;    // file offset of the data chunk's first byte
  VxUInt32 m_uPCMLoopStart;  // first frame of the loop region
  VxUInt32 m_uPCMLoopEnd;    // last frame of the loop region, inclusive
  CVxMarkers m_markers;
  VxUInt32 m_uLastEnvelopePtIdx;  // search hint of the envelope lookup
  VxUInt16 m_uLoopCnt;
};
