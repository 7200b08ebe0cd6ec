// CVxSrcFileADPCM: the source of ADPCM media (IMA, format tag 2; second-order, tag 0x8311),
// streamed from a file or read from bank memory through a memory stream. It decodes whole
// blocks of 64 frames straight from the stream buffers into one audio frame of 16-bit
// interleaved PCM (four blocks a call once the lower engine runs many voices), bridging a block
// that straddles two buffers through a one-block copy. Seeks, loops and the virtual voice follow
// the block grid.
//
// Audio thread or the voice's job, no locks of its own. The output buffer and the one-block
// copy are allocated on first need (category "Processing") and reused; decoding never allocates.
#pragma once

#include "voice/VxSrcFileBase.h"

class CVxSrcFileADPCM : public CVxSrcFileBase {
 public:
  explicit CVxSrcFileADPCM(CVxPBI* in_pCtx);
  ~CVxSrcFileADPCM() override;

  VXRESULT ParseHeader(VxUInt8* in_pBuffer) override;
  // Decodes up to one audio frame of whole blocks, at most four once the lower engine holds
  // SmallCallsFromVoices voices or more; the result is in io_state's state.
  void GetBuffer(VxVPLState& io_state) override;
  VXRESULT FindClosestFileOffset(VxUInt32 in_uSample, VxUInt32& out_uRealSample, VxUInt32& out_uFileOffset) override;
  VXRESULT ChangeSourcePosition() override;
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  void StopStream() override;
  VxChannelMappingFunc GetChannelMappingFunc() override;

  // From how many voices of the lower engine a call decodes at most four blocks (default
  // kSmallCallsFromVoices). Set while no voice runs (tests).
  static constexpr VxUInt32 kSmallCallsFromVoices = 2048;
  static void SetSmallCallsFromVoices(VxUInt32 in_uVoices) { s_uSmallCallsFromVoices = in_uVoices; }
  static VxUInt32 SmallCallsFromVoices() { return s_uSmallCallsFromVoices; }

  // Inspection.
  VxUInt16 GetFormatTag() const { return m_wFormatTag; }
  VxUInt32 GetInputBlockSize() const { return m_uInputBlockSize; }
  VxUInt16 GetExtraBlockSize() const { return m_uExtraBlockSize; }

 private:
  // in_uBlocks whole blocks from in_pInput into the output at frame in_uFrameOffset.
  void DecodeBlocks(const VxUInt8* in_pInput, VxUInt32 in_uBlocks, VxUInt32 in_uFrameOffset);
  void FreeOutBuffer();

  VxUInt32 m_uInputBlockSize;  // block align: 36 × channels
  VxInt16* m_pOutBuffer;       // one audio frame of interleaved samples; owned
  VxUInt32 m_uOutFrames;       // frames m_pOutBuffer holds
  VxUInt8* m_pExtraBlock;      // the start of a block straddling two buffers; owned
  VxUInt16 m_uExtraBlockSize;  // bytes of it held; 0 when none
  VxUInt16 m_uSamplesPerBlock;
  VxUInt16 m_wFormatTag;
  VxUInt16 m_uChannels;
  static VxUInt32 s_uSmallCallsFromVoices;
};
