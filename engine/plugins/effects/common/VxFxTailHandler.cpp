#include "plugins/effects/common/VxFxTailHandler.h"

#include "lower/VxAudioBuffer.h"

namespace VX {
namespace FX {

void CVxFxTailHandler::HandleTail(VxAudioBuffer* io_pBuffer, VxUInt32 in_uTailFrames) {
  if (io_pBuffer->eState != VX_NoMoreData) {
    m_iRemaining = kNone;
    return;
  }
  const bool bHasInput = io_pBuffer->uValidFrames > 0;
  if (m_iRemaining == kNone || bHasInput) {
    m_iRemaining = in_uTailFrames;
    m_uStartLength = in_uTailFrames;
  } else if (m_iRemaining == 0) {
    return;  // the tail has played and nothing new came
  } else if (in_uTailFrames > m_uStartLength) {
    m_iRemaining += in_uTailFrames - m_uStartLength;  // the tail grew while it played
    m_uStartLength = in_uTailFrames;
  }
  const VxInt64 iPadding = (VxInt64)io_pBuffer->uMaxFrames - io_pBuffer->uValidFrames;
  m_iRemaining = m_iRemaining < iPadding ? 0 : m_iRemaining - iPadding;
  io_pBuffer->ZeroPadToMaxFrames();
  if (m_iRemaining > 0) io_pBuffer->eState = VX_DataReady;
}

}  // namespace FX
}  // namespace VX
