// CVxVPLPitchNode: the node behind a voice's source that turns the source's frames, at the
// source's rate and the voice's pitch, into exactly one frame at the pipeline rate (through the
// resampler). It holds the source buffer it is consuming across frames, fills one pooled output
// buffer per frame, honours the sample-accurate start inside the first frame and the source offset
// at the source's start, hands markers and position information over, and follows the source's
// end, time skips and virtual periods. The voice calls GetBuffer and ConsumeBuffer directly and
// pulls the source in between. Runs only in its voice's job: no lock; per frame it fills one
// pooled buffer and allocates nothing else. The frame's block goes back to the pool once mixed (or
// to a node that runs after it, OfferWarmBlock); only a block a deferred frame left unwritten is
// kept for the next frame (it goes back when the voice turns virtual, pauses or ends).
// The node's own block is recycled with the voice's (VxVoicePools.h): VxNew, then delete.
//
// A unity-pitch frame of 16-bit mono or stereo media held in memory, taken whole from one source
// buffer by a voice without effects, is not converted here: the output is handed on as a
// deferred buffer over the media's frames (VxAudioBuffer::SetPendingI16), and whoever reads it
// first converts it, or the bus mix reads the frames directly. Markers, position information and
// the resampler's state come out as with the conversion. The same goes for a frame at a fixed
// step, and for a frame whose frames come from several source buffers (a loop's end and its
// start): those buffers' frames are copied into one run in the frame's temporary memory first.
#pragma once

#include "base/VxAudioFormat.h"
#include "dsp/VxResampler.h"
#include "memory/VxBlockRecycler.h"
#include "voice/VxVPLNode.h"

class CVxPBI;
class CVxVPLSrcCbxNode;
class CVxVPLSrcNode;

class CVxVPLPitchNode : public CVxVPLNode, public VxRecycledNew<CVxVPLPitchNode, VxMemID_Processing> {
 public:
  explicit CVxVPLPitchNode(CVxVPLSrcCbxNode* in_pCbx);
  ~CVxVPLPitchNode() override;

  // The source's format and instance, the pipeline rate; the resampler's Init result. May
  // allocate (resampler storage for many channels).
  VXRESULT Init(const VxAudioFormat& in_format, CVxPBI* in_pPBI, VxUInt32 in_uSampleRate);
  // Once the chain is connected: the source's channel order goes to the resampler.
  void PipelineAdded(const VxAudioFormat& in_format);
  void Term();

  // Start of a frame: holds frames → consumes them at once; after the source's end →
  // VX_NoMoreData; else leaves VX_DataNeeded for the voice to pull the source.
  void GetBuffer(VxVPLState& io_state);
  // Consumes the source's answer in io_state into the frame's output.
  void ConsumeBuffer(VxVPLState& io_state);
  // Source frames to ask for next: at unity step, part way through a frame, exactly the frames
  // still missing (so that a short buffer at a loop end leaves nothing held into the next frame
  // and each frame reads one source buffer again); at a fixed step, from a source that reads its
  // media in place, the frames the rest of the frame reads (below or above in_uFrameSize);
  // otherwise in_uFrameSize.
  VxUInt16 SourceFramesWanted(VxUInt16 in_uFrameSize) const;
  // After mixing: the output is done with; its block goes back to the pool, or is kept for the
  // next frame when the frame left it unwritten (deferred). Lock-free.
  void ReleaseBuffer() override;
  // The kept block goes back to the pool (a voice that pauses). Lock-free.
  void ReleaseSpareOutput();
  bool HasSpareOutput() const { return m_SpareOut.HasData(); }
  void ReleaseInputBuffer(VxVPLState& io_state);
  // Moves to the voice's queued source, keeping the partly filled output.
  void SwitchToNextSrc(CVxVPLSrcNode* in_pNextSrc);

  // in: output frames to skip; out: output frames skipped.
  VXRESULT TimeSkip(VxUInt32& io_uFrames) override;
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) override;
  VXRESULT Seek() override;
  void PopMarkers(VxUInt32 in_uNumMarkers) override;
  void RelocateMedia(const VxUInt8* in_pNewStart, const VxUInt8* in_pOldStart);

  VxReal32 GetLastRate() const { return m_Pitch.GetLastRate(); }
  VxUInt32 GetNumBufferedInputSamples() const { return m_BufferIn.uValidFrames; }
  bool IsLast() const { return m_bLast; }
  const CVxResampler& Resampler() const { return m_Pitch; }
  const VxPipelineBuffer& Output() const { return m_BufferOut; }
  // Voice job: this node's output has been mixed and its block is read no more this frame, so a
  // pitch node that runs after it on the same thread may write its own buffer into that block
  // while it is still in the cache; this one is then left without a block until its next frame
  // (none is allocated or lost). A few are offered at a time, each thread its own;
  // ForgetWarmBlocks drops the calling thread's offers (each voice job calls it when it ends,
  // the audio thread before and after the frame's voices). No lock.
  void OfferWarmBlock();
  static void ForgetWarmBlocks();
  // Process-wide switch of the deferred 16-bit output (on by default): tests render with it off
  // to compare. Not to be flipped while voices run.
  static void SetDeferI16Enabled(bool in_bEnabled);
  static bool IsDeferI16Enabled();

 private:
  void ReleaseOutput();
  bool MayDefer() const;
  // The output block from an offered node (same layout); false when none fits.
  bool TakeWarmBlock();
  // A frame whose inputs come from several source buffers (a loop's end, then its start) and
  // could otherwise stay deferred is gathered: each buffer's frames that the frame reads are
  // copied into a run (the frame's temporary memory, valid until the next frame begins) and the
  // output becomes a deferred buffer over the run once whole. StartGather begins one (false when
  // the frame does not qualify or no memory is to be had); GatherInput takes one source buffer;
  // FlushGather writes the outputs gathered so far as floats, as the kernel would have written
  // them buffer by buffer, and ends the gathering.
  bool StartGather();
  VXRESULT GatherInput(bool in_bMayDefer);
  void FlushGather();

  CVxResampler m_Pitch;
  VxPipelineBuffer m_BufferIn;   // the source's buffer being consumed (not owned)
  VxPipelineBuffer m_BufferOut;  // pooled, while held
  VxAudioBuffer m_SpareOut;      // last frame's block, left unwritten by a deferred frame
  // A gathered frame's run in this frame's temporary memory, null while none is gathered: the
  // frame's first read position and last values and the run's room and frames, then the frames.
  // (Kept there: the node's own object, read by every voice every frame, stays at its size.)
  struct GatherRun {
    VxUInt32 uIndex;
    VxInt16 aLast[2];
    VxUInt32 uCapacity;
    VxUInt32 uFrames;
    VxInt16* Frames() { return reinterpret_cast<VxInt16*>(this + 1); }
  };
  GatherRun* m_pRun = nullptr;
  CVxVPLSrcCbxNode* m_pCbx;
  CVxPBI* m_pPBI;
  bool m_bLast;
  bool m_bStartPosInfoUpdated;
  bool m_bPadFrameOffset;
  bool m_bOutputDeferred;  // this frame's output went on deferred: its block is unwritten
};
