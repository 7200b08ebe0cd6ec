// The lower engine's voice-to-bus graph: voices for play commands, bus entries created on demand
// up to a device, and the per-frame analysis that orders the entries for the bus jobs.

#include "bus/VxBus.h"
#include "bus/VxBusCtx.h"
#include "bus/VxMixBusCtx.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "lower/VxHdrBus.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "soundengine/VxAudioLibTimer.h"
#include "voice/VxVPLSrcCbxNode.h"

CVxLEngine::VoiceFactory CVxLEngine::s_pfnVoiceFactory = nullptr;
CVxLEngine::VPLArray CVxLEngine::m_sortScratch;

namespace {
CVxVPLSrcCbxNode* CreateVoice(CVxLEngine::VoiceFactory in_fn) {
  if (in_fn) return in_fn();
  return VxNew(VxMemID_Processing, CVxVPLSrcCbxNode());  // from the voices' recycled blocks
}

constexpr VxUInt32 kReasonNoConnection = 42;
constexpr VxUInt32 kReasonNoConnectionNoListener = 43;
constexpr VxUInt32 kReasonBusWithoutListener = 44;
}  // namespace

// The listeners a game object sends to directly: its user associations' (its own or the
// default's). Aux-only listeners get no direct connection.
void CVxLEngine::ListenersOf(CVxRegisteredObj* in_pObj, const VxListenerSet*& out_pSet) {
  static VxListenerSet s_empty;
  out_pSet = &s_empty;
  if (!in_pObj) return;
  if (const CVxConnectedListeners* pConnected = in_pObj->GetComponentOrDefault())
    out_pSet = &pConnected->GetUserAssocs().GetListeners();
}

// ---- Voices ----

CVxVPLSrcCbxNode* CVxLEngine::FindExistingVPLSrc(CVxPBI* in_pCtx) {
  const VxUInt32 uSeq = in_pCtx->GetSequenceID();
  if (uSeq == 0) return nullptr;
  // Of the voices playing the sequence without a next source queued, the first one walked.
  CVxVPLSrcCbxNode* pFound = nullptr;
  m_sourcesBySequence.ForEach(uSeq, [&pFound, uSeq](CVxVPLSrcCbxNode* in_pVoice) {
    CVxPBI* pCur = in_pVoice->GetCurrentPBI();
    if (!pCur || pCur->GetSequenceID() != uSeq || in_pVoice->HasNextSource()) return;
    if (!pFound || in_pVoice->uLESlot < pFound->uLESlot) pFound = in_pVoice;
  });
  return pFound;
}

namespace {
// The sequence a voice is indexed under: its playing instance's, when a later voice may look
// for it there (0: none; a plain instance's own sequence is handed to no one).
VxUInt32 IndexedSequenceOf(const CVxVPLSrcCbxNode* in_pCbx) {
  const CVxPBI* pCur = in_pCbx->GetCurrentPBI();
  return pCur && pCur->MaySequenceBeJoined() ? pCur->GetSequenceID() : 0;
}
}  // namespace

bool CVxLEngine::IsSequenceIndexCurrent(const CVxVPLSrcCbxNode* in_pCbx) {
  return IndexedSequenceOf(in_pCbx) == in_pCbx->uLESequence;
}

// The voice is found under its playing instance's sequence (0: under none). Its count of
// indexed voices does not change, so the index never grows here.
void CVxLEngine::ReindexSequence(CVxVPLSrcCbxNode* in_pCbx) {
  const VxUInt32 uSeq = IndexedSequenceOf(in_pCbx);
  if (uSeq == in_pCbx->uLESequence) return;
  UnindexSequence(in_pCbx);
  if (uSeq != 0 && !m_sourcesBySequence.Insert(in_pCbx, uSeq)) in_pCbx->uLESequence = 0;
}

void CVxLEngine::UnindexSequence(CVxVPLSrcCbxNode* in_pCbx) {
  if (in_pCbx->uLESequence == 0) return;
  m_sourcesBySequence.Remove(in_pCbx);
  in_pCbx->uLESequence = 0;
}

VXRESULT CVxLEngine::AddToSources(CVxVPLSrcCbxNode* in_pCbx) {
  // In front of the first voice of the same or a later process order. Order 0 (every codec's
  // but those with a preparation step) goes first at once; a later order passes the voices
  // before it.
  const VxUInt32 uOrder = in_pCbx->SrcProcessOrder();
  VxUInt32 i = 0;
  if (uOrder > 0)
    while (i < m_Sources.Length() && m_Sources[i]->SrcProcessOrder() < uOrder) ++i;
  if (!m_Sources.Insert(i, in_pCbx)) return VX_Fail;
  const VxUInt32 uSeq = IndexedSequenceOf(in_pCbx);
  if (uSeq != 0 && !m_sourcesBySequence.Insert(in_pCbx, uSeq)) {
    m_Sources.Filter([in_pCbx](CVxVPLSrcCbxNode* in_p) { return in_p != in_pCbx; });
    return VX_Fail;
  }
  return VX_Success;
}

VXRESULT CVxLEngine::AddSound(VxLECmd& io_cmd) {
  CVxPBI* pCtx = io_cmd.m_pCtx;
  VX_ASSERT(pCtx && !io_cmd.m_bSourceConnected && !pCtx->GetCbx());
  // An instance's first voice with a sequence of its own drawing joins no one: the index is not
  // searched (the voice is still indexed under the sequence when its instance is a continuous
  // item, for those it passes it on to).
  CVxVPLSrcCbxNode* pPrev = pCtx->TakeFreshSequence() ? nullptr : FindExistingVPLSrc(pCtx);
  if (pPrev) {
    pPrev->AddSrc(pCtx, false);
    pCtx->NotifAddedAsSA();
    return VX_AlreadyConnected;
  }
  CVxVPLSrcCbxNode* pVoice = CreateVoice(s_pfnVoiceFactory);
  if (!pVoice) {
    pCtx->Destroy(CVxPBI::DestroyReason_Stopped);
    return VX_Fail;
  }
  const VXRESULT eRes = pVoice->AddSrc(pCtx, true);
  if (eRes == VX_FormatNotReady) {
    CVxLEngineCmds::AddDisconnectedSource(pVoice);
    return VX_Success;
  }
  if (eRes == VX_Success) {
    const VXRESULT eEnsure = EnsureVPLExists(pVoice, pCtx);
    if (eEnsure == VX_Success) io_cmd.m_bSourceConnected = true;
    return eEnsure;
  }
  VPLDestroySource(pVoice, eRes != VX_PartialSuccess);
  return eRes;
}

VXRESULT CVxLEngine::VPLTryConnectSource(CVxPBI* in_pCtx, CVxVPLSrcCbxNode* in_pCbx) {
  VX_ASSERT(!in_pCtx->WasStopped());
  const VXRESULT eRes = in_pCbx->FetchStreamedData(in_pCtx);
  if (eRes == VX_FormatNotReady) return eRes;
  CVxLEngineCmds::RemoveDisconnectedSource(in_pCbx);
  if (eRes == VX_Success) return EnsureVPLExists(in_pCbx, in_pCtx);
  VPLDestroySource(in_pCbx, true);
  return VX_Fail;
}

VXRESULT CVxLEngine::EnsureVPLExists(CVxVPLSrcCbxNode* in_pCbx, CVxPBI* /*in_pCtx*/) {
  VXRESULT eRes = VX_Success;
  if (!in_pCbx->IsVirtualVoice() && in_pCbx->AddPipeline() != VX_Success) eRes = VX_Fail;
  if (eRes == VX_Success) eRes = AddToSources(in_pCbx);
  if (eRes == VX_Success)
    ConnectSourceToGraph(in_pCbx);
  else
    VPLDestroySource(in_pCbx, true);
  return eRes;
}

void CVxLEngine::ConnectSourceToGraph(CVxVPLSrcCbxNode* in_pCbx) {
  CVxPBI* pCtx = in_pCbx->GetCurrentPBI();
  if (!pCtx) return;
  CVxBus* pBus = pCtx->GetOutputBusPtr();
  CVxRegisteredObj* pObj = pCtx->GetGameObjectPtr();
  if (pCtx->HasListenerRelativeRouting()) {
    // A sound panned toward its listeners is mixed once per listener, into its output bus or,
    // without one, straight into the device: an entry of its own game object would have it
    // panned toward itself, which no ray reaches, and it would play silent.
    if (pBus || CVxOutputMgr::GetPrimaryDevice()) {
      const VxListenerSet* pListeners = nullptr;
      ListenersOf(pObj, pListeners);
      for (VxUInt32 i = 0; i < pListeners->Length(); ++i)
        CreateOrUpdateVPLRecursivelyAndConnectSource(pBus, (*pListeners)[i], in_pCbx, ConnectionType_Direct);
    }
  } else if (!pBus) {
    if (CVxOutputMgr::GetPrimaryDevice())
      CreateOrUpdateVPLRecursivelyAndConnectSource(VX::CVxBusCtx(nullptr, pObj), in_pCbx, ConnectionType_Direct);
  } else {
    CreateOrUpdateVPLRecursivelyAndConnectSource(VX::CVxBusCtx(pBus, pObj), in_pCbx, ConnectionType_Direct);
  }
  if (!in_pCbx->HasConnections()) {
    const VxListenerSet* pListeners = nullptr;
    ListenersOf(pObj, pListeners);
    pCtx->Monitor(pListeners->Length() == 0 ? kReasonNoConnectionNoListener : kReasonNoConnection);
  }
}

void CVxLEngine::DisconnectMixable(CVxVPL3dMixable* in_pMixable) {
  CVxBehavioralCtx* pCtx = in_pMixable->GetContext();
  if (!pCtx) return;
  if (pCtx->HasListenerRelativeRouting()) {
    const VxListenerSet* pListeners = nullptr;
    ListenersOf(pCtx->GetGameObjectPtr(), pListeners);
    in_pMixable->DestroyObsoleteConnections(*pListeners);
  } else {
    in_pMixable->DestroyObsoleteConnections(in_pMixable->GetGameObjectID());
  }
}

void CVxLEngine::VPLDestroySource(CVxVPLSrcCbxNode* in_pCbx, bool in_bReportFailure) {
  CVxPBI* pCtx = in_pCbx->GetCurrentPBI();
  if (in_bReportFailure && pCtx) {
    CVxRegisteredObj* pObj = pCtx->GetGameObjectPtr();
    VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_CannotPlaySource_Create, VX::Monitor::ErrorLevel_Error,
                                         (VxUInt32)pCtx->GetSoundID(), pCtx->GetPlayingID(),
                                         pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT, pCtx->GetSoundID());
  }
  VX_ASSERT(!m_Sources.Contains(in_pCbx) && in_pCbx->uLESequence == 0);
  in_pCbx->Term();
  delete in_pCbx;  // back to the voices' recycled blocks
}

CVxVPLSrcCbxNode* CVxLEngine::ResolveCommandVPL(VxLECmd& io_cmd) {
  CVxPBI* pCtx = io_cmd.m_pCtx;
  VX_ASSERT(pCtx && !io_cmd.m_bSourceConnected && !io_cmd.IsPlay());
  const bool bStopLooping = io_cmd.m_eType == VxLECmd::Type_StopLooping;
  // An instance in a slot of a voice points back at it: its voice, when that one is walked.
  CVxVPLSrcCbxNode* pOwn = pCtx->GetCbx();
  if (pOwn && m_Sources.Contains(pOwn) &&
      (pOwn->GetContextOfSlot(0) == pCtx || (bStopLooping && pOwn->GetContextOfSlot(1) == pCtx))) {
    if (pOwn->GetState() != CVxVPLSrcCbxNode::State_Initial) io_cmd.m_bSourceConnected = true;
    return pOwn;
  }
  if (pOwn && (pOwn->GetContextOfSlot(0) == pCtx || bStopLooping)) return pOwn;
  return nullptr;
}

// ---- Bus entries ----

VxVPL* CVxLEngine::FindExistingVPLMixBus(const VX::CVxBusCtx& in_busCtx) {
  for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i)
    if (m_arrayVPLs[i]->GetBusContext() == in_busCtx) return m_arrayVPLs[i];
  return nullptr;
}

VXRESULT CVxLEngine::AddVPLToArray(VPLArray& io_array, VxVPL* in_pEntry) {
  VxVPL** ppSlot = in_pEntry->IsTopLevelNode() ? io_array.Insert(0) : io_array.AddLast();
  if (!ppSlot) return VX_Fail;
  *ppSlot = in_pEntry;
  m_bVPLsDirty = true;
  return VX_Success;
}

VxVPL* CVxLEngine::CreateVPLMixBus(const VX::CVxBusCtx& in_busCtx, VxVPL* in_pParent) {
  if (!in_pParent) {
    VxDevice* pDevice = CVxOutputMgr::CanConnectToDevice(in_busCtx);
    if (!pDevice) return nullptr;
    bool bCreated = false;
    // A device that already has its top-level entry needs its mix node for this one: without it
    // (its allocation failed) there is no entry, rather than a second one pushing to the device.
    const bool bNeedsMixNode = pDevice->HasTopNode();
    VxVPL* pMixNode = pDevice->ConnectMix(bCreated);
    if (bNeedsMixNode && !pMixNode) return nullptr;
    if (bCreated) {
      if (AddVPLToArray(m_arrayVPLs, pMixNode) != VX_Success) {
        pDevice->DeleteDeviceAndDisconnectMix();
        return nullptr;
      }
      // The device's first top-level entry now feeds the mix node.
      for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i) {
        VxVPL* pOther = m_arrayVPLs[i];
        if (pOther == pMixNode || !pOther->IsTopLevelNode()) continue;
        if (CVxOutputMgr::FindDevice(pOther->GetBusContext()) != pDevice) continue;
        if (pOther->AddOutputBus(pMixNode, ConnectionType_Direct) != VX_Success) {
          m_arrayVPLs.Remove(pMixNode);
          pDevice->DeleteDeviceAndDisconnectMix();
          return nullptr;
        }
        break;
      }
    }
    in_pParent = pMixNode;
  }
  if (in_pParent && !in_busCtx.HasBus()) return in_pParent;
  VxVPL* pEntry = in_busCtx.HasBus() && in_busCtx.GetBus()->IsHdrBus()
                      ? static_cast<VxVPL*>(VxNew(VxMemID_Processing, VxHdrBus(in_busCtx.GetBus())))
                      : VxNew(VxMemID_Processing, VxVPL());
  if (!pEntry) return nullptr;
  if (pEntry->Init(in_busCtx, in_pParent) != VX_Success || AddVPLToArray(m_arrayVPLs, pEntry) != VX_Success) {
    VxDelete(VxMemID_Processing, pEntry);
    return nullptr;
  }
  return pEntry;
}

VxVPL* CVxLEngine::CreateOrUpdateVPLRecursively(const VX::CVxBusCtx& in_busCtx, bool& out_bCreated) {
  out_bCreated = false;
  VxVPL* pEntry = FindExistingVPLMixBus(in_busCtx);
  if (pEntry && !pEntry->IsReevaluate()) return pEntry;
  if (pEntry && pEntry->GetContext()) {
    CVxRegisteredObj* pObj = pEntry->GetContext()->GetGameObjectPtr();
    if (pObj && g_pRegistryMgr && g_pRegistryMgr->GetObj(pObj->ID()) != pObj) return pEntry;
  }
  out_bCreated = pEntry == nullptr;
  const VX::CVxBusCtx parentCtx = in_busCtx.FindParentCtx();
  if (parentCtx.HasBus()) {
    CVxBus* pBus = in_busCtx.GetBus();
    if (!pBus->HasListenerRelativeRouting()) {
      bool bParentCreated = false;
      VxVPL* pParent = CreateOrUpdateVPLRecursively(parentCtx, bParentCreated);
      if (pParent && !pEntry) pEntry = CreateVPLMixBus(in_busCtx, pParent);
    } else if (in_busCtx.HasGameObject()) {
      const VxListenerSet* pListeners = nullptr;
      ListenersOf(in_busCtx.GameObject(), pListeners);
      if (pListeners->Length() == 0) {
        VxMonitor::Monitor_ObjectBusNotif(in_busCtx.GameObjectID(), kReasonBusWithoutListener, in_busCtx.ID());
      } else {
        VxVPL* aSelected[16];
        VxUInt32 uSelected = 0;
        for (VxUInt32 i = 0; i < pListeners->Length() && uSelected < 16; ++i) {
          const VxGameObjectID listener = (*pListeners)[i];
          const VX::CVxBusCtx listenerCtx =
              VX::CVxBusCtx::LookupGameObjectAndCreateBusCtx(parentCtx.GetBus(), listener);
          if (!listenerCtx.HasGameObject()) continue;
          bool bParentCreated = false;
          VxVPL* pParent = CreateOrUpdateVPLRecursively(listenerCtx, bParentCreated);
          if (pParent && (!pEntry || bParentCreated || !pEntry->FindConnection(parentCtx.GetBus(), listener)))
            aSelected[uSelected++] = pParent;
        }
        VxUInt32 uFirst = 0;
        if (uSelected > 0 && !pEntry) {
          pEntry = CreateVPLMixBus(in_busCtx, aSelected[0]);
          uFirst = 1;
        }
        if (pEntry)
          for (VxUInt32 i = uFirst; i < uSelected; ++i) pEntry->AddOutputBus(aSelected[i], ConnectionType_Direct);
      }
    }
  } else if (!pEntry) {
    pEntry = CreateVPLMixBus(in_busCtx, nullptr);
  }
  if (pEntry) pEntry->SetReevaluate(false);
  return pEntry;
}

void CVxLEngine::CreateOrUpdateVPLRecursivelyAndConnectSource(const VX::CVxBusCtx& in_busCtx, CVxVPL3dMixable* in_pMixable,
                                                              VxConnectionType in_eType) {
  VxMixConnection* pExisting = in_pMixable->FindConnection(in_busCtx);
  if (pExisting && !pExisting->GetOutputBus()->IsReevaluate()) return;
  bool bCreated = false;
  VxVPL* pEntry = CreateOrUpdateVPLRecursively(in_busCtx, bCreated);
  // The device's mix node stands in for the device's own context of every game object: a mixable
  // already connected to it is not connected a second time (it would be heard twice).
  if (!pExisting && pEntry) {
    const bool bStandIn = pEntry->GetBusContext() != in_busCtx;
    if (!bStandIn || !in_pMixable->FindConnection(pEntry->GetBusContext())) in_pMixable->AddOutputBus(pEntry, in_eType);
  }
}

void CVxLEngine::CreateOrUpdateVPLRecursivelyAndConnectSource(CVxBus* in_pBus, VxGameObjectID in_listenerID,
                                                              CVxVPL3dMixable* in_pMixable, VxConnectionType in_eType) {
  VxMixConnection* pExisting = in_pMixable->FindConnection(in_pBus, in_listenerID);
  if (pExisting && !pExisting->GetOutputBus()->IsReevaluate()) return;
  const VX::CVxBusCtx ctx = pExisting
                                ? VX::CVxBusCtx(in_pBus, pExisting->GetOutputBus()->GetBusContext().GameObject())
                                : VX::CVxBusCtx::LookupGameObjectAndCreateBusCtx(in_pBus, in_listenerID);
  if (ctx.GameObjectID() != in_listenerID) return;
  bool bCreated = false;
  VxVPL* pEntry = CreateOrUpdateVPLRecursively(ctx, bCreated);
  if (!pExisting && pEntry) in_pMixable->AddOutputBus(pEntry, in_eType);
}

void CVxLEngine::CreateOrUpdateAuxConnection(CVxBus* in_pAuxBus, const VxAuxSendValueEx& in_send,
                                             CVxVPL3dMixable* in_pMixable) {
  VX_ASSERT(in_send.eConnectionType != ConnectionType_Direct);
  CreateOrUpdateVPLRecursivelyAndConnectSource(in_pAuxBus, in_send.listenerID, in_pMixable,
                                               (VxConnectionType)in_send.eConnectionType);
}

void CVxLEngine::DestroyAllVPLMixBusses() {
  while (!m_arrayVPLs.IsEmpty()) {
    VxVPL* pEntry = m_arrayVPLs[m_arrayVPLs.Length() - 1];
    m_arrayVPLs.RemoveLast();
    VxDelete(VxMemID_Processing, pEntry);
  }
  m_bVPLsDirty = true;
}

void CVxLEngine::Stop() {
  while (CVxVPLSrcCbxNode* pVoice = m_Sources.RemoveLast()) {
    UnindexSequence(pVoice);
    VPLDestroySource(pVoice, false);
  }
  DestroyAllVPLMixBusses();
  CVxLEngineCmds::DestroyDisconnectedSources();
}

// ---- Analysis ----

namespace {
// Voices per share of the voices' analysis (each a fraction of a microsecond: a share pays for a
// worker's wake-up); with fewer the audio thread walks them alone.
constexpr VxUInt32 kVoicesPerAnalysisShare = 256;
// The frame's jobs' type.
constexpr VxUInt32 kAnalysisJobType = VxJobType_External1;
// One analysis' shares. uState holds the analysis' generation (bits 32 to 63), its share count
// (16 to 31) and the next share to take (0 to 15), taken with one compare-and-swap: a job that
// comes after its analysis ended finds another generation, or no share left, and takes nothing.
// pLeft (one byte per voice: kLeftToWalk when its analysis is left to the audio thread,
// kPriorityLeft when only its distance priority is, which reaches limiters other voices share;
// the walk gives both in the voices' order, as one thread would) is written before
// uState publishes it, and reached only by a thread that took a share of that generation;
// iPending counts the shares not yet run through, uAlone the voices the shares analysed.
struct AnalysisShares {
  VxUInt64 uState = 0;
  VxInt32 iPending = 0;
  VxUInt32 uAlone = 0;
  VxUInt8* pLeft = nullptr;
};
AnalysisShares s_analysis;
// Spin hints before the join yields its core to a share still running.
constexpr VxUInt32 kJoinSpins = 4096;
VxUInt32 s_uAnalysisGeneration = 0;
VX::JobMgr::Job s_analysisJobs;

constexpr VxUInt8 kAnalysedInShare = 0;
constexpr VxUInt8 kLeftToWalk = 1;
constexpr VxUInt8 kPriorityLeft = 2;

inline VxUInt32 AnalysisShareStart(VxUInt32 in_uCount, VxUInt32 in_uK, VxUInt32 in_uShares) {
  return (VxUInt32)((VxUInt64)in_uCount * in_uK / in_uShares);
}

// One voice's analysis: its instances' parameters, node volume and rays, then its connections.
inline void AnalyzeVoice(CVxVPLSrcCbxNode* io_pVoice) {
  io_pVoice->ComputeVolumeRays();
  io_pVoice->UpdateConnections(true);
}
}  // namespace

VxUInt32 CVxLEngine::s_uVoicesAnalyzedInShares = 0;

VX::JobMgr::Job CVxLEngine::TakeAnalysisShareJobs() { return std::move(s_analysisJobs); }

namespace {
// The voices [in_uBegin, in_uEnd) of a share: a playing one that analyses alone is analysed here,
// any other playing one is left to the audio thread; then the share counts as run through.
void AnalyzeShareVoices(CVxVPLSrcCbxNode* const* in_ppVoices, VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
  VxUInt8* pLeft = s_analysis.pLeft;
  VxUInt32 uAlone = 0;
  for (VxUInt32 i = in_uBegin; i < in_uEnd; ++i) {
    if (i + 2 < in_uEnd) in_ppVoices[i + 2]->PrefetchSelfForAnalysis();
    if (i + 1 < in_uEnd) in_ppVoices[i + 1]->PrefetchAnalysisState();
    CVxVPLSrcCbxNode* pSrc = in_ppVoices[i];
    const bool bPlaying = pSrc->GetState() == CVxVPLSrcCbxNode::State_Playing;
    const bool bAlone = bPlaying && pSrc->AnalyzesAlone();
    if (!bAlone) {
      pLeft[i] = bPlaying ? kLeftToWalk : kAnalysedInShare;
      continue;
    }
    CVxPBI* pCtx = pSrc->GetCurrentPBI();
    pCtx->SetDistancePriorityDeferred(true);
    AnalyzeVoice(pSrc);
    pCtx->SetDistancePriorityDeferred(false);
    pLeft[i] = pCtx->HasDeferredDistancePriority() ? kPriorityLeft : kAnalysedInShare;
    ++uAlone;
  }
  __atomic_fetch_add(&s_analysis.uAlone, uAlone, __ATOMIC_RELAXED);
  __atomic_fetch_sub(&s_analysis.iPending, 1, __ATOMIC_ACQ_REL);
}
}  // namespace

void CVxLEngine::TakeAnalysisShares(VxUInt32 in_uGeneration, bool in_bAudioThread) {
  VxUInt64 uState = __atomic_load_n(&s_analysis.uState, __ATOMIC_ACQUIRE);
  // With the frame's run homes (a share count of 0) the shares are the runs, each thread taking
  // its home's first: the voices it analyses are those it runs and ends next (the jobs of an
  // analysis end within its frame, so the generation alone tells them).
  if ((VxUInt32)(uState >> 32) == in_uGeneration && ((uState >> 16) & 0xFFFFu) == 0) {
    TakeHomedShareRuns([](VxUInt32 in_uBegin, VxUInt32 in_uEnd) { AnalyzeShareVoices(m_Sources.Data(), in_uBegin, in_uEnd); },
                       in_bAudioThread);
    return;
  }
  for (;;) {
    const VxUInt32 uShares = (VxUInt32)(uState >> 16) & 0xFFFFu;
    const VxUInt32 k = (VxUInt32)uState & 0xFFFFu;
    if ((VxUInt32)(uState >> 32) != in_uGeneration || k >= uShares) return;
    if (!__atomic_compare_exchange_n(&s_analysis.uState, &uState, uState + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      continue;  // uState holds what another thread left
    const VxUInt32 n = m_Sources.Length();
    AnalyzeShareVoices(m_Sources.Data(), AnalysisShareStart(n, k, uShares), AnalysisShareStart(n, k + 1, uShares));
    uState = __atomic_load_n(&s_analysis.uState, __ATOMIC_ACQUIRE);
  }
}

VxUInt8* CVxLEngine::AnalyzeVoicesInShares() {
  s_uVoicesAnalyzedInShares = 0;
  const VxUInt32 n = m_Sources.Length();
  if (n < 2 * kVoicesPerAnalysisShare || !IsParallelProcessingAvailable()) return nullptr;
  VxUInt32 uShares = n / kVoicesPerAnalysisShare;
  const VxUInt32 uWorkers = VX::JobMgr::GetMaximumWorkers(kAnalysisJobType);
  if (uShares > uWorkers) uShares = uWorkers;
  if (uShares > kMaxShareJobs) uShares = kMaxShareJobs;
  VxUInt8* pLeft = uShares >= 2 ? VX::TempAlloc::MalignTyped<VxUInt8>(VX::TempAlloc::Type_AudioRender,
                                                                      VX::TempAlloc::Lifetime_Current, n, 16,
                                                                      "voices left to the analysis' walk")
                                : nullptr;
  if (!pLeft) return nullptr;
  const VxUInt32 uGeneration = ++s_uAnalysisGeneration;
  s_analysis.pLeft = pLeft;
  // The frame's run homes make the shares (one run each); else uShares even shares of the array.
  const VxUInt32 uHomedRuns = HomedShareRuns();
  __atomic_store_n(&s_analysis.uAlone, 0u, __ATOMIC_RELAXED);
  __atomic_store_n(&s_analysis.iPending, (VxInt32)(uHomedRuns ? uHomedRuns : uShares), __ATOMIC_RELAXED);
  __atomic_store_n(&s_analysis.uState, ((VxUInt64)uGeneration << 32) | ((VxUInt64)(uHomedRuns ? 0 : uShares) << 16),
                   __ATOMIC_RELEASE);
  // One job per share but the one the audio thread surely takes; a job that cannot be made leaves
  // its share to the threads that take shares. With run homes, one job per worker: each home's
  // worker analyses its own voices, and the audio thread takes what is left.
  VX::JobMgr::DispatchableJobHandle handles[kMaxShareJobs];
  const VxUInt32 uJobs = uHomedRuns ? uShares : uShares - 1;
  VX::JobMgr::JobGraphBuilder builder(handles, uJobs, "CVxLEngine::AnalyzeVoices", kAnalysisJobType);
  if (builder.IsReady()) {
    for (VxUInt32 k = 0; k < uJobs; ++k)
      builder.AddJob(
          [uGeneration]() {
            VX::Instrument::Scope jobScope(0, "CVxLEngine::AnalyzeVoices");
            TakeAnalysisShares(uGeneration);
          },
          k, 0, kAnalysisJobType);
    s_analysisJobs = builder.DispatchGraph();
  }
  TakeAnalysisShares(uGeneration, true);
  // Every share was taken; those still running were taken by threads at work on them, which end
  // in a fraction of a share's time unless they lost their core (then this thread yields its own).
  VXPLATFORM::VxSpinYieldWaitForZero(&s_analysis.iPending, kJoinSpins);
  s_uVoicesAnalyzedInShares = __atomic_load_n(&s_analysis.uAlone, __ATOMIC_RELAXED);
  return pLeft;
}

void CVxLEngine::AnalyzeMixingGraph() {
  VX::Instrument::Scope scope(0x30000, nullptr);
  // The authoring tool changed what it watches: every bus and device meters accordingly.
  if (VxMonitor* pMonitor = VxMonitor::Get()) {
    if (pMonitor->GetAndClearMeterWatchesDirty()) {
      for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i) m_arrayVPLs[i]->RefreshMeterWatch();
      for (VxUInt32 i = 0; VxDevice* pDevice = CVxOutputMgr::DeviceAt(i); ++i) pDevice->RefreshMeterWatch();
    }
  }
  CVxMixBusCtx::ManageAuxRoutableBusses();
  SortVPLs();
  for (VxUInt32 i = 0; i < m_arrayVPLs.Length(); ++i) {
    VxVPL* pEntry = m_arrayVPLs[i];
    pEntry->RefreshFx();
    pEntry->ComputeVolumeRays();
    if (pEntry->GetContext() && pEntry->HasConnections())
      pEntry->UpdateConnections(false);
    else
      pEntry->InitializeDownstreamGainDB();
    pEntry->ResetMixingVoiceCount();
    if (pEntry->Inputs() != 0) pEntry->CountIdleFrame(false);  // it mixes this frame
  }
  SortVPLs();
  // One walk over the voices, after the busses: a voice's own parameters and rays need nothing of
  // the busses, and its connections need the busses' downstream gains. The walks read the array
  // directly (Length re-read: a call may not change it, but the walk would stay in bounds if one
  // did). Only when some voice reported a peak to an HDR bus do the voices need a second walk
  // (each voice's state is out of cache by the time the walk reaches it again).
  bool bHdrPeaks = false;
  // Hints once the voices outgrow the cache (below, they cost more than they save): the voice
  // after next's own lines and the next one's instance, only what this walk reads of them.
  // With several workers and many voices, the voices whose analysis touches only their own state
  // are analysed in shares over the workers first; then this walk analyses the others, those the
  // shares left, in the voices' order, and gives the limiters the distance priorities the
  // shares kept, at each such voice's place in that order. (Neither kind reads what the other
  // writes.)
  const VxUInt8* pLeft = AnalyzeVoicesInShares();
  const bool bPrefetch = m_Sources.Length() >= kPrefetchVoices;
  for (VxUInt32 i = 0; i < m_Sources.Length(); ++i) {
    if (pLeft && pLeft[i] != kLeftToWalk) {
      if (pLeft[i] == kPriorityLeft) m_Sources.Data()[i]->GetCurrentPBI()->ApplyDeferredDistancePriority();
      continue;
    }
    CVxVPLSrcCbxNode* pSrc = m_Sources.Data()[i];
    if (bPrefetch && !pLeft) {
      if (i + 2 < m_Sources.Length()) m_Sources.Data()[i + 2]->PrefetchSelfForAnalysis();
      if (i + 1 < m_Sources.Length()) m_Sources.Data()[i + 1]->PrefetchAnalysisState();
    }
    if (pSrc->GetState() != CVxVPLSrcCbxNode::State_Playing) continue;
    AnalyzeVoice(pSrc);
    bHdrPeaks = bHdrPeaks || pSrc->HasHdrPeaks();
  }
  // The HDR busses turn the levels their voices pushed into window tops, upstream entries first
  // (the array is in graph order, downstream first); the tops go to their game parameters; then
  // each voice scales its connections into those busses.
  for (VxUInt32 i = m_arrayVPLs.Length(); i-- > 0;)
    if (m_arrayVPLs[i]->IsHDR()) m_arrayVPLs[i]->GetHdrBus()->ComputeHdrAttenuation();
  VxHdrBus::SendMaxHdrWindowTop();
  if (bHdrPeaks) {
    for (VxUInt32 i = 0; i < m_Sources.Length(); ++i) {
      CVxVPLSrcCbxNode* pSrc = m_Sources.Data()[i];
      if (pSrc->GetState() == CVxVPLSrcCbxNode::State_Playing) pSrc->UpdateHDR();
    }
  }
  RefreshMonitoringMuteSolo();
}

void CVxLEngine::VPLRefreshDepth(VxVPL* in_pEntry, VxInt32 in_iDepth, VPLGraphMetadata& io_meta) {
  in_pEntry->SetInDepthSearch(true);
  if (in_iDepth > io_meta.iMaxDepth) io_meta.iMaxDepth = in_iDepth;
  in_pEntry->SetDepth(in_iDepth);
  for (VxMixConnection* p = in_pEntry->FirstInput(); p; p = p->pNextInput) {
    CVxVPL3dMixable* pOwner = p->Owner();
    if (!pOwner->IsABus()) continue;
    VxVPL* pChild = static_cast<VxVPL*>(pOwner);
    // An edge that cannot be kept would let the two bus jobs run unordered: the sort fails.
    VPLGraphEdge edge = {in_pEntry, pChild};
    if (!io_meta.edges.AddLast(edge)) io_meta.bEdgeLost = true;
    const bool bFeedback = pChild->IsInDepthSearch();
    p->SetFeedback(bFeedback);
    if (bFeedback)
      io_meta.bHasCycles = true;
    else if (in_iDepth >= pChild->GetDepth())
      VPLRefreshDepth(pChild, in_iDepth + 1, io_meta);
  }
  in_pEntry->SetInDepthSearch(false);
}

bool CVxLEngine::SortSiblingVPLs(VPLArray& io_array, VxInt32 in_iDepth, VxUInt32 in_uFirst, VxUInt32 in_uCount) {
  VxUInt32 uMax = 0;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    const VxUInt32 c = io_array[in_uFirst + i]->GetNumForwardConnectionsToDepth(in_iDepth);
    if (c > uMax) uMax = c;
  }
  if (uMax == 0) return false;
  // Stable counting sort by that count, ascending; a small insertion pass does the same.
  for (VxUInt32 i = 1; i < in_uCount; ++i) {
    VxVPL* pItem = io_array[in_uFirst + i];
    const VxUInt32 c = pItem->GetNumForwardConnectionsToDepth(in_iDepth);
    VxUInt32 j = i;
    while (j > 0 && io_array[in_uFirst + j - 1]->GetNumForwardConnectionsToDepth(in_iDepth) > c) {
      io_array[in_uFirst + j] = io_array[in_uFirst + j - 1];
      --j;
    }
    io_array[in_uFirst + j] = pItem;
  }
  return true;
}

VXRESULT CVxLEngine::SortVPLs() {
  if (!m_bVPLsDirty) return VX_Success;
  m_vplAdjacencyMatrix.ClearEntries();
  const VxUInt32 n = m_arrayVPLs.Length();
  if (n == 0) {
    m_bVPLsDirty = false;
    return VX_Success;
  }
  if (m_vplAdjacencyMatrix.Rows() < n) {
    const VXRESULT eRes = m_vplAdjacencyMatrix.Resize(n, n);
    if (eRes != VX_Success) return eRes;
  }
  // The order is written through a scratch array that grows with the graph, like the matrix.
  if (m_sortScratch.Length() < n && !m_sortScratch.Resize(n)) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < n; ++i) m_arrayVPLs[i]->SetDepth(-1);
  VPLGraphMetadata meta;
  if (meta.edges.Reserve(4 * n) != VX_Success) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < n; ++i)
    if (m_arrayVPLs[i]->IsTopLevelNode()) VPLRefreshDepth(m_arrayVPLs[i], 0, meta);
  if (meta.bEdgeLost) {
    meta.edges.Term();
    return VX_InsufficientMemory;
  }
  m_bVPLsHaveCycles = meta.bHasCycles;
  const VxUInt32 D = (VxUInt32)meta.iMaxDepth + 1;

  // Stable counting sort by depth; unreached entries fill the array from its end.
  VxUInt32 aCountsLocal[64];
  VxUInt32* pStart = aCountsLocal;
  VxUInt32* pHeap = nullptr;
  if (D + 1 > 64) {
    pHeap = static_cast<VxUInt32*>(VxAlloc(VxMemID_Processing, (D + 1) * sizeof(VxUInt32)));
    if (!pHeap) {
      meta.edges.Term();
      return VX_InsufficientMemory;
    }
    pStart = pHeap;
  }
  for (VxUInt32 d = 0; d <= D; ++d) pStart[d] = 0;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxInt32 d = m_arrayVPLs[i]->GetDepth();
    if (d >= 0) ++pStart[d + 1];
  }
  for (VxUInt32 d = 1; d <= D; ++d) pStart[d] += pStart[d - 1];
  const VxUInt32 uDepth0 = D > 0 ? pStart[1] : 0;
  VPLArray& sorted = m_sortScratch;
  VxUInt32 uBack = n;
  for (VxUInt32 i = 0; i < n; ++i) {
    VxVPL* pEntry = m_arrayVPLs[i];
    const VxInt32 d = pEntry->GetDepth();
    if (d >= 0)
      sorted[pStart[d]++] = pEntry;
    else
      sorted[--uBack] = pEntry;
  }
  for (VxUInt32 i = 0; i < n; ++i) m_arrayVPLs[i] = sorted[i];
  if (pHeap) VxFree(VxMemID_Processing, pHeap);

  if (m_bVPLsHaveCycles) {
    VxUInt32 uFirst = uDepth0;
    for (VxInt32 d = 1; d < (VxInt32)D; ++d) {
      VxUInt32 uCount = 0;
      while (uFirst + uCount < n && m_arrayVPLs[uFirst + uCount]->GetDepth() == d) ++uCount;
      if (uCount > 1) SortSiblingVPLs(m_arrayVPLs, d, uFirst, uCount);
      uFirst += uCount;
    }
  }

  for (VxUInt32 e = 0; e < meta.edges.Length(); ++e) {
    const VPLGraphEdge& edge = meta.edges[e];
    VxUInt32 i = 0;
    while (i < n && m_arrayVPLs[i] != edge.pParent) ++i;
    for (VxUInt32 j = i + 1; j < n; ++j) {
      if (m_arrayVPLs[j] == edge.pChild) {
        m_vplAdjacencyMatrix.Set(i, j);
        break;
      }
    }
  }
  const VxUInt32 uChain = (uDepth0 > 0 ? uDepth0 - 1 : 0) < n - 1 ? (uDepth0 > 0 ? uDepth0 - 1 : 0) : n - 1;
  for (VxUInt32 k = 0; k < uChain; ++k) m_vplAdjacencyMatrix.Set(k, k + 1);
  meta.edges.Term();
  m_bVPLsDirty = false;
  return VX_Success;
}

void CVxLEngine::DoGraphReeval() {
  if (m_eGraphState == GraphState_None) return;
  const GraphState eState = m_eGraphState;
  for (VxUInt32 i = 0; i < m_arrayVPLs.Length();) {
    VxVPL* pEntry = m_arrayVPLs[i];
    bool bDestroy = eState == GraphState_DestroyAll;
    if (!bDestroy) {
      DisconnectMixable(pEntry);
      if (pEntry->NumDirectConnections() == 0) {
        bDestroy = true;
        if (pEntry->IsTopLevelNode()) {
          VxDevice* pDevice = CVxOutputMgr::FindDevice(pEntry->GetBusContext());
          if (pDevice && pEntry->GetOutputConfig() == pDevice->GetSpeakerConfig()) bDestroy = false;
        }
      }
    }
    if (bDestroy) {
      m_arrayVPLs.Erase(i);
      VxDelete(VxMemID_Processing, pEntry);
      m_bVPLsDirty = true;
    } else {
      pEntry->SetReevaluate(true);
      ++i;
    }
  }
  for (VxUInt32 i = 0; i < m_Sources.Length(); ++i) {
    DisconnectMixable(m_Sources[i]);
    ConnectSourceToGraph(m_Sources[i]);
  }
  m_eGraphState = GraphState_None;
}
