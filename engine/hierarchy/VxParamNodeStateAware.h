// CVxParamNodeStateAware: the state storage of a hierarchy node. A node without state properties
// and state groups carries one null pointer; the property list and the chunk list are created on
// the first need (a bank record's state chunk or a live edit) in category "Structure" and live as
// long as the node. What a state change reaches is the node's business (CVxParameterNodeBase).
#pragma once

#include "base/VxAssert.h"
#include "gamesync/VxStateAware.h"
#include "memory/VxMemoryMgr.h"

class CVxParamNodeStateAware : public CVxStateAware {
 public:
  CVxParamNodeStateAware() {}
  ~CVxParamNodeStateAware() override {
    if (!m_pStateData) return;
    TermStateAware();
    VX_ASSERT(m_pStateData->m_stateChunks.IsEmpty());
    m_pStateData->m_stateProperties.Term();
    VxDelete(VxMemID_Structure, m_pStateData);
    m_pStateData = nullptr;
  }

  // Allocates the storage the first time. Never blocks beyond the memory manager.
  bool EnsureStateData() override {
    if (!m_pStateData) m_pStateData = VxNew(VxMemID_Structure, ParamNodeStateAwareData)();
    return m_pStateData != nullptr;
  }
  bool HaveStateData() const override { return m_pStateData != nullptr; }
  const VxStatePropertyArray* GetStateProperties() const override {
    return m_pStateData ? &m_pStateData->m_stateProperties : nullptr;
  }
  VxStatePropertyArray* GetStateProperties() override { return m_pStateData ? &m_pStateData->m_stateProperties : nullptr; }
  const VxStateChunkList* GetStateChunks() const override { return m_pStateData ? &m_pStateData->m_stateChunks : nullptr; }
  VxStateChunkList* GetStateChunks() override { return m_pStateData ? &m_pStateData->m_stateChunks : nullptr; }

 private:
  struct ParamNodeStateAwareData {
    VxStateChunkList m_stateChunks;
    VxStatePropertyArray m_stateProperties;
  };
  ParamNodeStateAwareData* m_pStateData = nullptr;
};
