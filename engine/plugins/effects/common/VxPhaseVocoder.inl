// The stretching vocoders' shared out-of-place driver (a template on the channel type and the
// per-window step).
#include "base/VxAssert.h"
#include "lower/VxAudioBuffer.h"

namespace VX {
namespace DSP {

template <class ChannelOf, class Room>
void CVxResamplingPhaseVocoder::RunStretchChannels(VxAudioBuffer* io_pIn, VxUInt32 in_uInOffset, VxAudioBuffer* io_pOut,
                                                   VxReal32 in_fStep, VxUInt32 in_uDropFrames, VxReal32& io_fInterp,
                                                   ChannelOf&& in_channelOf, Room&& in_room) {
  const VxUInt32 N = m_uFFTSize, h = N / PV_OVERLAP_FACTOR;
  const VXRESULT eInState = io_pIn->eState;
  const VxUInt32 uMaxOut = io_pOut->MaxFrames();
  const StretchState start{io_fInterp, m_uInputFramesToDiscard, m_bFillingInput, m_bInitPhases};
  StretchState st = start;
  VxUInt32 mLast = io_pIn->uValidFrames, eLast = io_pOut->uValidFrames;
  VXRESULT eOutState = VX_DataNeeded;
  for (VxUInt32 ci = 0; ci < m_uNumChannels; ++ci) {
    Channel& ch = in_channelOf(ci);
    CVxResamplingCircularBuffer& ring = m_ResamplingInputAccumBuf[ci];
    CVxOLACircularBuffer& ola = ch.m_OLAOutCircBuf;
    const VxReal32* src = io_pIn->uValidFrames ? io_pIn->GetChannel(ci) + in_uInOffset : nullptr;
    VxReal32* dst = io_pOut->GetChannel(ci);
    st = start;
    VxUInt32 m = io_pIn->uValidFrames, e = io_pOut->uValidFrames, used = 0;
    VXRESULT eState = VX_DataNeeded;
    for (VxUInt32 uPass = 0;; ++uPass) {
      if (uPass == 4096) {  // every pass consumes, produces or drains: this only guards a broken invariant
        VX_ASSERT(!"phase vocoder made no progress");
        break;
      }
      const VxUInt32 d = m < st.uDiscard ? m : st.uDiscard;
      if (m == d && st.bFilling && eInState != VX_NoMoreData) {
        st.uDiscard -= d;
        m = 0;
        eState = VX_DataNeeded;
        break;
      }
      st.uDiscard -= d;
      const VxUInt32 c = (m > d && src) ? ring.PushFrames(src + used + d, m - d, in_fStep) : 0;
      st.bFilling = st.bFilling && ring.FramesReady() < ring.Size();
      m -= d + c;
      used += d + c;
      if (st.bFilling && m == 0 && eInState != VX_NoMoreData) {
        eState = VX_DataNeeded;
        break;
      }
      const bool bMoreInput = !(m == 0 && eInState == VX_NoMoreData);
      if (ola.FreeFrames() >= N) {
        in_room(ci, bMoreInput, st);
        if (ch.m_bDropLatency) {
          const VxUInt32 uDropped = ola.AdvanceFrames(in_uDropFrames);
          ch.m_uLatencyFramesDropped += uDropped;
          if (ch.m_uLatencyFramesDropped > in_uDropFrames) ch.m_bDropLatency = false;
        }
      }
      const bool bFlush = !bMoreInput && ring.FramesReady() == 0;
      const VxUInt32 uRoom = uMaxOut > e ? uMaxOut - e : 0;
      e += uRoom ? ola.PopFrames(dst + e, h, uRoom, bFlush) : 0;
      if (bFlush && ola.FramesReady() == 0 && ola.TailFramesToFlush(h) == 0) {
        eState = VX_NoMoreData;
        break;
      }
      if (e >= uMaxOut) {
        eState = VX_DataReady;
        break;
      }
      if (bMoreInput && m == 0) {
        eState = VX_DataNeeded;
        break;
      }
    }
    mLast = m;
    eLast = e;
    eOutState = eState;
  }
  io_pIn->uValidFrames = (VxUInt16)mLast;
  io_pOut->uValidFrames = (VxUInt16)eLast;
  io_pOut->eState = eOutState;
  io_fInterp = st.fInterp;
  m_uInputFramesToDiscard = st.uDiscard;
  m_bFillingInput = st.bFilling;
  m_bInitPhases = st.bInitPhases;
}

}  // namespace DSP
}  // namespace VX
