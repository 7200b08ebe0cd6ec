#include "proxies/VxObjectProxyConnected.h"

#include <atomic>

#include "base/VxAssert.h"
#include "hierarchy/VxIndexable.h"

ObjectProxyConnected::~ObjectProxyConnected() {
  if (m_pIndexable) m_pIndexable->Release();
}

void ObjectProxyConnected::SetIndexable(CVxIndexable* in_pIndexable) {
  VX_ASSERT(!m_pIndexable && "The proxy already has an engine object");
  m_pIndexable = in_pIndexable;
}

namespace {
std::atomic<VxUInt32> s_uDroppedRecords{0};
}  // namespace

VxUInt32 ObjectProxyConnected::NumDroppedRecords() { return s_uDroppedRecords.load(std::memory_order_relaxed); }

void ObjectProxyConnected::CountDroppedRecord() { s_uDroppedRecords.fetch_add(1, std::memory_order_relaxed); }
