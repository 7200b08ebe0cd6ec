#include "bus/VxMixBusCtx.h"

#include "bus/VxBus.h"

CVxMixBusCtx::CVxMixBusCtx(CVxRegisteredObj* in_pGameObj, CVxBus* in_pBus)
    : CVxBehavioralCtx(in_pBus, in_pGameObj), m_pBus(in_pBus) {
  // A bus's output is its parent bus.
  m_pOutputBus = in_pBus ? static_cast<CVxBus*>(in_pBus->ParentBus()) : nullptr;
  m_bListenerRelativeRouting = in_pBus && in_pBus->HasListenerRelativeRouting();
}
