// CVxSrcBankVorbis: a voice source over Vorbis media lying whole in memory. It walks the packets
// in the media buffer itself, seeks through the seek table, loops between the packet offsets of
// the loop region, gives its synthesis back while virtual and follows the media when it moves.
// It also works without a playback instance: CVxVorbisGrainCodec uses it so for the source
// plug-ins that read Vorbis media in grains. Audio thread (or the plug-in's caller); no locks but
// the codebook manager's. StartStream allocates (seek-table copy, synthesis state, the setup when
// new); GetBuffer only when the output buffer grows or a packet must be copied.
#pragma once

#include "codecs/vorbis/VxVorbisMedia.h"
#include "voice/VxSrcBaseEx.h"

class CVxSrcBankVorbis : public CVxSrcBaseEx {
 public:
  // in_pCtx may be null (the grain codec): no monitor messages, loop count 1.
  explicit CVxSrcBankVorbis(CVxPBI* in_pCtx);
  ~CVxSrcBankVorbis() override;

  // Parses the media and readies the decoder. VX_Fail for null media, an invalid header (code
  // 16) or a setup or synthesis that cannot be had (the manager's code); VX_InvalidFile for
  // another format (code 62) or a record that is not 66 bytes; VX_InsufficientMemory; the parse
  // result (its code). A seek the instance asked for is served; its result is returned.
  VXRESULT StartStream(VxUInt8* in_pData, VxUInt32 in_uSize) override;
  void StopStream() override;
  // The frames of the next packet that yields any (code 13 when decoding fails).
  void GetBuffer(VxVPLState& io_state) override;
  void ReleaseBuffer() override;
  void VirtualOn(VxVirtualQueueBehavior in_eBehavior) override;
  VXRESULT VirtualOff(VxVirtualQueueBehavior in_eBehavior, bool in_bUseSourceOffset) override;
  // Without a playback instance only: decoding resumes at the frame.
  VXRESULT Seek(VxUInt32 in_uFrame) override;
  using CVxSrcBaseEx::Seek;
  VXRESULT StopLooping() override;
  VXRESULT ChangeSourcePosition() override;
  bool SupportMediaRelocation() const override { return true; }
  VXRESULT RelocateMedia(VxUInt8* in_pNewMedia, VxUInt8* in_pOldMedia) override;
  VXRESULT OnLoopComplete(bool in_bLast) override;

  // The frames to trim from the pass's last packet, chosen again after the loop count changed.
  void SetLoopTrim() { m_state.TremorInfo.VorbisDSPState.trim_frames = VX::Vorbis::FramesToTrim(m_state.VorbisInfo, m_uLoopCnt); }
  // The channel word of the media (the grain codec hands it out).
  VxUInt32 ChannelConfig() const { return m_state.TremorInfo.uChannelConfig; }
  const VX::Vorbis::vorbis_dsp_state& Dsp() const { return m_state.TremorInfo.VorbisDSPState; }

 private:
  // Sets the read pointer and the current frame to the seek-table group holding the target and
  // gives the frames still to drop (32 bits); VX_Fail (code 56) at or past the end.
  VXRESULT SeekToNativeOffset(VxUInt32 in_uTarget, VxUInt32& out_uRemainder);
  void Restart(VxUInt32 in_uSkip);
  VXRESULT InitSynthesis();
  void TermSynthesis();
  void PostError(VxUInt32 in_eCode) const;

  VxVorbisSourceState m_state;
  VxUInt32 m_uSampleRate;
  VxUInt8* m_pSeekTable;        // owned ("Processing")
  const VxUInt8* m_pReadPtr;    // next packet prefix, in the media
  const VxUInt8* m_pDataStart;  // the data chunk, in the media
  float* m_pOutput;             // owned ("Processing")
  VxUInt32 m_uOutputSize;
  bool m_bSetupHeld;
  bool m_bDspInit;
};
