// CVxStateAwareStorage: state storage created on demand, for the state-aware parts of nodes and
// effects. An object without state properties and state groups carries one null pointer; the
// property list and the chunk list are created on the first need (a bank record's state chunk or
// a live edit) in category "Structure" and live until the owner's state-aware destructor calls
// TermStateData. What a state change reaches is the owner's business. An owner that keeps more
// per-object state data names it as TExtra: it lives in the same block, so an object without
// states still carries only the pointer.
#pragma once

#include "base/VxAssert.h"
#include "gamesync/VxStateAware.h"
#include "memory/VxMemoryMgr.h"

// The extra state data of an owner that needs none.
struct VxNoStateExtra {};

template <class TExtra = VxNoStateExtra>
class CVxStateAwareStorage : public CVxStateAware {
 public:
  // Allocates the storage the first time. Never blocks beyond the memory manager.
  bool EnsureStateData() final {
    if (!m_pStateData) m_pStateData = VxNew(VxMemID_Structure, StateData)();
    return m_pStateData != nullptr;
  }
  bool HaveStateData() const final { return m_pStateData != nullptr; }
  const VxStatePropertyArray* GetStateProperties() const final {
    return m_pStateData ? &m_pStateData->m_stateProperties : nullptr;
  }
  VxStatePropertyArray* GetStateProperties() final { return m_pStateData ? &m_pStateData->m_stateProperties : nullptr; }
  const VxStateChunkList* GetStateChunks() const final { return m_pStateData ? &m_pStateData->m_stateChunks : nullptr; }
  VxStateChunkList* GetStateChunks() final { return m_pStateData ? &m_pStateData->m_stateChunks : nullptr; }

 protected:
  // The owner's extra data, null until the storage exists.
  TExtra* StateExtra() { return m_pStateData; }
  const TExtra* StateExtra() const { return m_pStateData; }
  // Ends the state part (TermStateAware) and frees the storage. Called by the owner's own
  // destructor, so that TermStateAware still reaches the owner's overrides.
  void TermStateData() {
    if (!m_pStateData) return;
    TermStateAware();
    VX_ASSERT(m_pStateData->m_stateChunks.IsEmpty());
    m_pStateData->m_stateProperties.Term();
    VxDelete(VxMemID_Structure, m_pStateData);
    m_pStateData = nullptr;
  }

 private:
  struct StateData : TExtra {
    VxStateChunkList m_stateChunks;
    VxStatePropertyArray m_stateProperties;
  };
  StateData* m_pStateData = nullptr;
};
