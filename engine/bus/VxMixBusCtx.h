// CVxMixBusCtx: the behavioural context of one bus instance (a bus on a game object): what the
// bus entry of the lower engine reads as its routing and identity. Memory category 5; audio
// thread under the global lock.
#pragma once

#include "playback/VxBehavioralCtx.h"

class CVxVPLMixBusNode;

class CVxMixBusCtx : public CVxBehavioralCtx {
 public:
  CVxMixBusCtx(CVxRegisteredObj* in_pGameObj, CVxBus* in_pBus);
  ~CVxMixBusCtx() override {}

  CVxBus* GetBus() const { return m_pBus; }
  void SetMixBusNode(CVxVPLMixBusNode* in_pNode) { m_pMixBusNode = in_pNode; }
  CVxVPLMixBusNode* GetMixBusNode() const { return m_pMixBusNode; }
  bool IsMonitoringMute() const { return false; }
  void ClearMonitoringMuteSolo(bool) {}
  void RefreshMonitoringMuteSolo() {}
  // Busses without an aux-routable list: nothing to manage yet.
  static void ManageAuxRoutableBusses() {}

 private:
  CVxBus* m_pBus;                             // borrowed
  CVxVPLMixBusNode* m_pMixBusNode = nullptr;  // borrowed; the node owns this context
};
