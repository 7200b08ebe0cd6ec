#include "voice/VxVoicePools.h"

#include "dsp/VxSrcLpHpFilter.h"
#include "lower/VxMixConnection.h"
#include "stream/VxAutoStmBase.h"
#include "voice/VxMarkers.h"
#include "voice/VxSrcMedia.h"
#include "voice/VxSrcMediaCodecPCM.h"
#include "voice/VxVPL3dMixable.h"
#include "voice/VxVPLPitchNode.h"
#include "voice/VxVPLSrcCbxNode.h"

namespace VX {
namespace VoicePools {

void Open() {
  CVxVPLSrcCbxNode::Recycler().Open();
  CVxVPLPitchNode::Recycler().Open();
  CVxSrcMedia::Recycler().Open();
  CVxSrcMediaCodecPCM::Recycler().Open();
  StreamMgr::CVxAutoStmMemory::OpenPool();
  CVxVPL3dMixable::OpenConnectionPool();
  VX::VxInternalBQFState::OpenStatePool();
  VxAudioMix::OpenMatrixPool();
  CVxMarkersQueue::OpenPool();
}

void Close() {
  CVxVPLSrcCbxNode::Recycler().Close();
  CVxVPLPitchNode::Recycler().Close();
  CVxSrcMedia::Recycler().Close();
  CVxSrcMediaCodecPCM::Recycler().Close();
  StreamMgr::CVxAutoStmMemory::ClosePool();
  CVxVPL3dMixable::CloseConnectionPool();
  VX::VxInternalBQFState::CloseStatePool();
  VxAudioMix::CloseMatrixPool();
  CVxMarkersQueue::ClosePool();
}

}  // namespace VoicePools
}  // namespace VX
