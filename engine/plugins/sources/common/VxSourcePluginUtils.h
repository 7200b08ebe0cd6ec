// What the built-in sources share: their plug-in information, the output channel configuration a
// source declares from a speaker mask, clearing the channels a source does not write, and the
// gain ramp that moves a level at a fixed rate. Nothing here allocates or locks.
#pragma once

#include <cstring>

#include "base/VxAudioFormat.h"
#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxPluginTypes.h"
#include "lower/VxAudioBuffer.h"

namespace VX {
namespace SRC {

// A source that writes its output buffer in place.
inline VXRESULT GetSourcePluginInfo(VxPluginInfo& out_rPluginInfo) {
  out_rPluginInfo.eType = VxPluginTypeSource;
  out_rPluginInfo.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
  out_rPluginInfo.bIsInPlace = true;
  return VX_Success;
}

// The output channel configuration of a speaker mask: a standard configuration with one channel
// per bit. A mask of 0 would declare no channel at all, which no voice can play: it is taken as
// front centre.
inline void SetOutputChannelMask(VxAudioFormat& io_format, VxUInt32 in_uChannelMask) {
  io_format.channelConfig.SetStandard(in_uChannelMask ? in_uChannelMask : VX_SPEAKER_FRONT_CENTER);
}

// The sources write their signal into the first channel only. The host does not clear its output
// buffer, so every other channel of a multi-speaker mask gets zeros rather than whatever the
// buffer held.
inline void ClearChannelsAfterFirst(VxAudioBuffer* io_pBuffer, VxUInt32 in_uFrames) {
  if (!io_pBuffer->HasData()) return;
  for (VxUInt32 c = 1; c < io_pBuffer->NumChannels(); ++c)
    std::memset(io_pBuffer->GetChannel(c), 0, in_uFrames * sizeof(VxReal32));
}

// A level moving towards its target by a fixed step per sample (the step is the rate of change
// per sample), reaching it exactly after as many samples as that takes. Retargeted once per
// processing call; Tick advances one sample.
class CVxValueRamp {
 public:
  // Sets the step and puts the ramp at rest on in_fValue.
  void Prime(VxReal32 in_fStep, VxReal32 in_fValue) {
    m_fStep = in_fStep;
    m_fIncrement = -in_fStep;
    m_fTarget = m_fCurrent = in_fValue;
    m_uCount = m_uLength = 0;
  }
  // A new target, reached after |target − current| / step samples.
  void SetTarget(VxReal32 in_fTarget) {
    m_fTarget = in_fTarget;
    m_uCount = 0;
    const VxReal32 fDistance = in_fTarget > m_fCurrent ? in_fTarget - m_fCurrent : m_fCurrent - in_fTarget;
    const VxReal32 fLength = fDistance / m_fStep;
    // A step that is 0 or not finite (a rate of 0) gives an infinite or NaN length: the target is
    // taken at once.
    m_uLength = (fLength >= 0.0f && fLength < 4294967040.0f) ? (VxUInt32)fLength : 0;
    m_fIncrement = in_fTarget > m_fCurrent ? m_fStep : -m_fStep;
  }
  // The value of the next sample.
  VxReal32 Tick() {
    if (m_uCount < m_uLength) {
      ++m_uCount;
      m_fCurrent += m_fIncrement;
    } else {
      m_fCurrent = m_fTarget;
    }
    return m_fCurrent;
  }
  VxReal32 Current() const { return m_fCurrent; }
  VxReal32 Target() const { return m_fTarget; }

 private:
  VxReal32 m_fStep = 0.0f;
  VxReal32 m_fIncrement = 0.0f;
  VxReal32 m_fTarget = 0.0f;
  VxReal32 m_fCurrent = 0.0f;
  VxUInt32 m_uCount = 0;
  VxUInt32 m_uLength = 0;
};

}  // namespace SRC
}  // namespace VX
