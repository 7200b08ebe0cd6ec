#include "proxies/VxObjectProxyConnected.h"

#include "base/VxAssert.h"
#include "hierarchy/VxIndexable.h"

ObjectProxyConnected::~ObjectProxyConnected() {
  if (m_pIndexable) m_pIndexable->Release();
}

void ObjectProxyConnected::SetIndexable(CVxIndexable* in_pIndexable) {
  VX_ASSERT(!m_pIndexable && "The proxy already has an engine object");
  m_pIndexable = in_pIndexable;
}
