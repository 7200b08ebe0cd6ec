// CVxVorbisGrainCodec: the grain codec of Vorbis media that source plug-ins read (through the
// codec descriptor's grain creator): one CVxSrcBankVorbis without playback instance, looping for
// ever over the media's loop region. The caller's thread; allocates as its source does.
#pragma once

#include "bus/VxPluginTypes.h"
#include "codecs/vorbis/VxSrcBankVorbis.h"

class CVxVorbisGrainCodec : public IVxGrainCodec {
 public:
  CVxVorbisGrainCodec() : m_src(nullptr) {}
  // VX_Success, looping for ever; on failure everything is released and the source's result
  // returned.
  VXRESULT Init(VxUInt8* in_pData, VxUInt32 in_uSize) override;
  // The next frames as planar float, valid until ReleaseBuffer.
  VXRESULT GetBuffer(VxAudioBuffer& io_buffer) override;
  void ReleaseBuffer() override { m_src.ReleaseBuffer(); }
  VXRESULT SeekTo(VxUInt32 in_uFrame) override { return m_src.Seek(in_uFrame); }
  void Term() override { m_src.CVxVPLSrcNode::Term(VxCtxDestroyReason_Finished); }

  const CVxSrcBankVorbis& Source() const { return m_src; }

 private:
  CVxSrcBankVorbis m_src;
};
