#include "music/VxNothingCtx.h"

VXRESULT CVxNothingCtx::Init(CVxRegisteredObj* in_pGameObj, UserParams& in_rUserParams, bool in_bPlayDirectly) {
  if (CVxMatrixAwareCtx::Init(in_pGameObj, in_rUserParams, in_bPlayDirectly) != VX_Success) return VX_Fail;
  if (!EnqueueItem(0, nullptr)) return VX_Fail;
  AddRef();
  m_bWasReferenced = true;
  return VX_Success;
}

void CVxNothingCtx::OnStopped() {
  const bool bRelease = m_bWasReferenced;
  m_bWasReferenced = false;
  // The chain stops while this reference still holds the context; it may go with the release.
  CVxChainCtx::OnStopped();
  if (bRelease) Release();
}
