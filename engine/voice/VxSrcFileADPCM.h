// CVxSrcFileADPCM: the source of ADPCM media (IMA, format tag 2; second-order, tag 0x8311),
// streamed from a file or read from bank memory through a memory stream. It decodes the whole
// blocks of 64 frames that cover the frames asked for (up to one audio frame) straight from the
// stream buffers into 16-bit interleaved PCM, bridging a block that straddles two buffers through
// a one-block copy. Seeks, loops and the virtual voice follow the block grid.
//
// With many voices in the lower engine (ScratchFromVoices), the decoded frames go to a scratch of
// the calling thread, shared by the voices it runs, which the resampler reads at once: its lines
// stay in the cache from voice to voice, where a buffer of each voice's own is written and read
// cold every frame once the voices outgrow the cache. Frames still held when the voice's frame
// ends move to the voice's own buffer (KeepHeldFrames), and the pitch node asks for the frames
// its frame reads, so that those are less than a block. With fewer voices (everything in the
// cache), and for media of more channels than the scratch holds a frame of, the frames go to the
// voice's own buffer, a frame's worth a call.
//
// Audio thread or the voice's job, no locks of its own. The voice's buffer and the one-block
// copy are allocated on first need (category "Processing") and reused; decoding never allocates.
#pragma once

#include "voice/VxSrcFileBase.h"

class CVxSrcFileADPCM : public CVxSrcFileBase {
 public:
  explicit CVxSrcFileADPCM(CVxPBI* in_pCtx);
  ~CVxSrcFileADPCM() override;

  VXRESULT ParseHeader(VxUInt8* in_pBuffer) override;
  // Decodes the whole blocks that cover the frames io_state asks for (all of one audio frame when
  // it names none), up to one audio frame; the result is in io_state's state. Frames in the
  // scratch stay valid until this thread runs another voice, or until KeepHeldFrames moves them.
  void GetBuffer(VxVPLState& io_state) override;
  // Frames of the last buffer, from frame in_uOffset, that the pitch node holds past the end of
  // the voice's frame: copied from the thread's scratch to the same place in the voice's buffer,
  // where io_held then points. A buffer already there is left as it is.
  void KeepHeldFrames(VxPipelineBuffer& io_held, VxUInt32 in_uOffset) override;
  // From ScratchFromVoices voices in the lower engine (the scratch's road): the pitch node then
  // asks for the frames the rest of its frame reads.
  bool DecodesWhatIsAsked() const override;

  // From how many voices of the lower engine the source decodes into the thread's scratch
  // (default kScratchFromVoices). Set while no voice runs (tests).
  static constexpr VxUInt32 kScratchFromVoices = 1024;
  static void SetScratchFromVoices(VxUInt32 in_uVoices) { s_uScratchFromVoices = in_uVoices; }
  static VxUInt32 ScratchFromVoices() { return s_uScratchFromVoices; }
  VXRESULT FindClosestFileOffset(VxUInt32 in_uSample, VxUInt32& out_uRealSample, VxUInt32& out_uFileOffset) override;
  VXRESULT ChangeSourcePosition() override;
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  void StopStream() override;
  VxChannelMappingFunc GetChannelMappingFunc() override;

  // Inspection.
  VxUInt16 GetFormatTag() const { return m_wFormatTag; }
  VxUInt32 GetInputBlockSize() const { return m_uInputBlockSize; }
  VxUInt16 GetExtraBlockSize() const { return m_uExtraBlockSize; }

 private:
  // in_uBlocks whole blocks from in_pInput into out_pFrames at frame in_uFrameOffset.
  void DecodeBlocks(const VxUInt8* in_pInput, VxUInt32 in_uBlocks, VxInt16* out_pFrames, VxUInt32 in_uFrameOffset);
  void FreeOutBuffer();

  VxUInt32 m_uInputBlockSize;  // block align: 36 × channels
  VxInt16* m_pOutBuffer;       // one audio frame of interleaved samples (held frames); owned
  VxUInt32 m_uOutFrames;       // frames m_pOutBuffer holds
  VxUInt8* m_pExtraBlock;      // the start of a block straddling two buffers; owned
  VxUInt16 m_uExtraBlockSize;  // bytes of it held; 0 when none
  VxUInt16 m_uSamplesPerBlock;
  VxUInt16 m_wFormatTag;
  VxUInt16 m_uChannels;
  static VxUInt32 s_uScratchFromVoices;
};
