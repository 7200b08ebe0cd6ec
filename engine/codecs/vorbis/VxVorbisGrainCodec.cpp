#include "codecs/vorbis/VxVorbisGrainCodec.h"

VXRESULT CVxVorbisGrainCodec::Init(VxUInt8* in_pData, VxUInt32 in_uSize) {
  const VXRESULT e = m_src.StartStream(in_pData, in_uSize);
  if (e != VX_Success) {
    m_src.StopStream();
    return e;
  }
  // For ever over the loop region: its last packet is trimmed as a loop's, not as the media's end.
  m_src.SetInfiniteLooping();
  m_src.SetLoopTrim();
  return VX_Success;
}

VXRESULT CVxVorbisGrainCodec::GetBuffer(VxAudioBuffer& io_buffer) {
  VxVPLState st;
  static_cast<VxAudioBuffer&>(st) = io_buffer;
  m_src.GetBuffer(st);
  io_buffer.pData = st.pData;
  io_buffer.channelConfig = st.channelConfig;
  io_buffer.eState = st.eState;
  io_buffer.uMaxFrames = st.uMaxFrames;
  io_buffer.uValidFrames = st.uValidFrames;
  return st.result;
}
