/*
 * Pairs a bus with the game object it is mixed for and answers questions about that pair by
 * passing both to the bus. The constructors, assignments and ReleaseObject keep one rule: a
 * non-null m_pBoundObject stands for exactly one reference owned by this context. The query
 * methods test m_pBus first, so an empty or device-only context gets neutral answers instead of a
 * null access.
 */
#include "bus/VxBusCtx.h"

#include "base/VxAssert.h"
#include "bus/VxBus.h"
#include "bus/VxEffectSlots.h"
#include "bus/VxFXDesc.h"
#include "bus/VxFxBase.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxLEngine.h"

namespace VX {

CVxBusCtx::CVxBusCtx(CVxBus* in_pBus, CVxRegisteredObj* in_pGameObj) : m_pBus(in_pBus), m_pBoundObject(in_pGameObj) {
  if (m_pBoundObject) {
    VX_ASSERT(!CVxLEngine::IsParallelProcessing());
    m_pBoundObject->AddRef();
  }
}

// m_pBus and m_pBoundObject keep their null defaults, so the bus queries give their empty answers
// and the destructor has nothing to release.
CVxBusCtx::CVxBusCtx(VxOutputDeviceID in_deviceID) : m_idOutputDevice(in_deviceID) {
  VX_ASSERT(in_deviceID != VX_INVALID_OUTPUT_DEVICE_ID);
}

// The reference changes hands without touching the count, so unlike a copy this needs neither
// AddRef nor Release.
CVxBusCtx::CVxBusCtx(CVxBusCtx&& io_other)
    : m_pBus(io_other.m_pBus), m_idOutputDevice(io_other.m_idOutputDevice), m_pBoundObject(io_other.m_pBoundObject) {
  // The source must end up empty: its destructor still calls ReleaseObject, which would otherwise
  // give back the reference now held here.
  io_other.m_pBus = nullptr;
  io_other.m_idOutputDevice = 0;
  io_other.m_pBoundObject = nullptr;
}

CVxBusCtx& CVxBusCtx::operator=(CVxBusCtx&& io_other) {
  // Without this test a self-move would release the object and then null the context's own fields.
  if (this == &io_other) return *this;
  ReleaseObject();
  m_pBus = io_other.m_pBus;
  m_idOutputDevice = io_other.m_idOutputDevice;
  m_pBoundObject = io_other.m_pBoundObject;
  io_other.m_pBus = nullptr;
  io_other.m_idOutputDevice = 0;
  io_other.m_pBoundObject = nullptr;
  return *this;
}

CVxBusCtx::CVxBusCtx(const CVxBusCtx& in_other)
    : m_pBus(in_other.m_pBus), m_idOutputDevice(in_other.m_idOutputDevice), m_pBoundObject(in_other.m_pBoundObject) {
  if (m_pBoundObject) m_pBoundObject->AddRef();
}

CVxBusCtx& CVxBusCtx::operator=(const CVxBusCtx& in_other) {
  if (this == &in_other) return *this;
  // The new reference is taken before the old one is dropped, so an object shared by both contexts
  // never dips in count: 2, 3, 2 rather than 2, 1, 2.
  if (in_other.m_pBoundObject) in_other.m_pBoundObject->AddRef();
  ReleaseObject();
  m_pBus = in_other.m_pBus;
  m_idOutputDevice = in_other.m_idOutputDevice;
  m_pBoundObject = in_other.m_pBoundObject;
  return *this;
}

CVxBusCtx::~CVxBusCtx() { ReleaseObject(); }

// Does nothing without an object, so it can run on empty and moved-from contexts. The field is
// cleared before Release, so the context no longer points at an object that this call may destroy.
void CVxBusCtx::ReleaseObject() {
  if (!m_pBoundObject) return;
  VX_ASSERT(!CVxLEngine::IsParallelProcessing());
  CVxRegisteredObj* p = m_pBoundObject;
  m_pBoundObject = nullptr;
  p->Release();
}

CVxBusCtx CVxBusCtx::LookupGameObjectAndCreateBusCtx(CVxBus* in_pBus, VxGameObjectID in_gameObjID) {
  // The lookup returns the object with a reference for the caller. Without a registry, or for an
  // unknown ID, the context is made with the bus alone.
  CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObjAndAddref(in_gameObjID) : nullptr;
  CVxBusCtx ctx(in_pBus, pObj);
  // The lookup adds one reference and the constructor another; giving back the first leaves a net
  // count of one, owned by ctx.
  if (pObj) pObj->Release();  // the context took its own
  return ctx;
}

// Goes through the parent bus, so a device context, which has no bus, yields an empty context and
// not one for its device. The result holds its own reference on the game object.
CVxBusCtx CVxBusCtx::FindParentCtx() const {
  CVxBus* pParent = m_pBus ? static_cast<CVxBus*>(m_pBus->ParentBus()) : nullptr;
  CVxBus* pMixing = pParent ? pParent->GetMixingBus() : nullptr;
  if (!pMixing) return CVxBusCtx();
  return CVxBusCtx(pMixing, m_pBoundObject);
}

VxUniqueID CVxBusCtx::ID() const { return m_pBus ? m_pBus->ID() : 0; }

VxGameObjectID CVxBusCtx::GameObjectID() const { return m_pBoundObject ? m_pBoundObject->ID() : VX_INVALID_GAME_OBJECT; }

bool CVxBusCtx::IsTopBusCtx() const { return m_pBus && m_pBus->IsTopBus(); }

bool CVxBusCtx::IsAuxBus() const { return m_pBus && m_pBus->NodeCategory() == VxNodeCategory_AuxBus; }

VxChannelConfig CVxBusCtx::GetChannelConfig() const { return m_pBus ? m_pBus->GetChannelConfig() : VxChannelConfig(); }

const VxEffectSlots* CVxBusCtx::GetFXSlots() const { return m_pBus ? m_pBus->GetFXs(m_pBoundObject) : nullptr; }

void CVxBusCtx::GetFX(VxUInt32 in_uSlot, VxUniqueID& out_fxID, bool& out_bBypass) const {
  // Both outputs are set before any early return, so callers can read them without checking for a
  // bus, a valid slot or an effect.
  out_fxID = 0;
  out_bBypass = false;
  // The range test has to come before the cast to 8 bits below: slot 256 would otherwise be read
  // as slot 0.
  if (!m_pBus || in_uSlot >= CVxParameterNodeBase::kNumFXSlots) return;
  const VxEffectSlot* pSlot = m_pBus->SISOwner().GetOverridenFXInfo((VxUInt8)in_uSlot, m_pBoundObject);
  if (!pSlot || pSlot->id == 0) return;
  out_fxID = pSlot->id;
  // Either source is enough to bypass: the slot's own flag or the bypass the bus reports for this
  // game object.
  out_bBypass = pSlot->bBypass || m_pBus->GetBypassFX(in_uSlot, m_pBoundObject);
}

void CVxBusCtx::GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc) const {
  out_desc.Clear();
  // The slot range is checked in CVxBus::GetFX, which leaves the descriptor cleared for a slot out
  // of range.
  if (m_pBus) m_pBus->GetFX(in_uSlot, out_desc, m_pBoundObject);
}

void CVxBusCtx::GetFXDataID(VxUInt32 in_uSlot, VxUInt32 in_uDataIndex, VxUInt32& out_id) const {
  out_id = 0xFFFFFFFF;
  if (m_pBus) m_pBus->GetFXDataID(in_uSlot, in_uDataIndex, out_id, m_pBoundObject);
}

}  // namespace VX
