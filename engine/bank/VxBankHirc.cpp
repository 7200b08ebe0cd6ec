// The hierarchy chunk: its frame, the readers of each object type, the object factories and the
// duplicate-object report. Every record is read through a cursor bounded by the record's size.
#include <cstring>

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "bus/VxAudioDevice.h"
#include "bus/VxBus.h"
#include "bus/VxFxCustom.h"
#include "bus/VxFxShareSet.h"
#include "containers/VxLayerCntr.h"
#include "containers/VxRanSeqCntr.h"
#include "containers/VxSound.h"
#include "containers/VxSwitchCntr.h"
#include "events/VxAction.h"
#include "events/VxDialogueEvent.h"
#include "events/VxEvent.h"
#include "gameobjects/VxAttenuation.h"
#include "hierarchy/VxActorMixer.h"
#include "modulators/VxModulator.h"
#include "jobs/VxGlobalLock.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "soundengine/VxAudioLibIndex.h"

using VX::VxBankCursor;

namespace {

enum HircType : VxUInt8 {
  HircType_Sound = 2,
  HircType_Action = 3,
  HircType_Event = 4,
  HircType_RanSeqCntr = 5,
  HircType_SwitchCntr = 6,
  HircType_ActorMixer = 7,
  HircType_Bus = 8,
  HircType_LayerCntr = 9,
  HircType_MusicSegment = 10,
  HircType_MusicRanSeq = 13,
  HircType_Attenuation = 14,
  HircType_DialogueEvent = 15,
  HircType_FxShareSet = 16,
  HircType_FxCustom = 17,
  HircType_AuxBus = 18,
  HircType_LFOModulator = 19,
  HircType_EnvelopeModulator = 20,
  HircType_AudioDevice = 21,
  HircType_TimeModulator = 22,
};

// The cursor form of a record read (effects and devices): the pointer and size advance.
template <class T>
VXRESULT ReadByCursor(T* in_pObj, const VxUInt8* in_pData, VxUInt32 in_uSize) {
  const VxUInt8* p = in_pData;
  VxUInt32 n = in_uSize;
  return in_pObj->SetInitialValues(p, n);
}

// Monitor category of an object without one (actions).
constexpr VxUInt32 kNoCategory = 0xFFFFFFFFu;

const char* const g_szTypeNames[] = {"Bus",
                                     "ActorMixer",
                                     "Random/Sequence Container",
                                     "Sound",
                                     "Switch Container",
                                     "Blend Container",
                                     "MusicTrack",
                                     "MusicSegment",
                                     "Music Random Sequence Container",
                                     "Music Switch Container",
                                     "Aux Bus"};

const char* TypeName(VxUInt32 in_cat) {
  return in_cat < sizeof(g_szTypeNames) / sizeof(g_szTypeNames[0]) ? g_szTypeNames[in_cat] : "Unknown";
}

// Finds the object of the ID with one more reference, or creates it with in_create (under the
// index's write lock) and inserts it. out_bCreated tells which. Null for ID 0 or when memory fails.
template <class F>
CVxIndexable* CreateOrAddRef(CVxIndexBase& io_index, VxUInt32 in_id, bool& out_bCreated, F in_create) {
  out_bCreated = false;
  if (in_id == VX_INVALID_UNIQUE_ID) return nullptr;
  VxReadWriteLock::AutoWriteLock lock(io_index.Lock());
  if (CVxIndexable* pExisting = io_index.AddRefUnsafe(in_id)) return pExisting;
  CVxIndexable* pObj = in_create();
  if (!pObj) return nullptr;
  pObj->SetID(in_id);
  bool bExists = false;
  if (!io_index.AddUnsafe(pObj, bExists)) {
    pObj->Release();
    return bExists ? io_index.AddRefUnsafe(in_id) : nullptr;
  }
  out_bCreated = true;
  return pObj;
}

// IDs per monitor item of loaded objects (larger lists go in several items).
constexpr VxUInt32 kIDsPerItem = 1024;

// The IDs of the objects a chunk loaded, by monitor category, sent to the monitor after it.
class LoadedIDLists {
 public:
  explicit LoadedIDLists(bool in_bRecording) : m_bRecording(in_bRecording) {}
  ~LoadedIDLists() {
    for (auto& l : m_lists) l.Term();
  }
  void Add(VxUInt32 in_category, VxUInt32 in_id) {
    if (m_bRecording && in_category < CVxIndexable::LAST_INDEX && in_id) m_lists[in_category].AddLast(in_id);
  }
  void Post() {
    for (VxUInt32 cat = 0; cat < CVxIndexable::LAST_INDEX; ++cat) {
      const VxArray<VxUInt32, VxUInt32, VxArrayAllocatorNoAlign<VxMemID_Profiler>>& l = m_lists[cat];
      for (VxUInt32 first = 0; first < l.Length(); first += kIDsPerItem) {
        const VxUInt32 n = l.Length() - first < kIDsPerItem ? l.Length() - first : kIDsPerItem;
        VxMonitorDataCreator creator(VxMonitorData::MonitorDataIndexable, 12 + 4 * n);
        if (VxUInt8* p = creator.Bytes()) {
          std::memcpy(p + 4, &cat, 4);
          std::memcpy(p + 8, &n, 4);
          std::memcpy(p + 12, l.Data() + first, 4 * (size_t)n);
        }
      }
    }
  }

 private:
  bool m_bRecording;
  VxArray<VxUInt32, VxUInt32, VxArrayAllocatorNoAlign<VxMemID_Profiler>> m_lists[CVxIndexable::LAST_INDEX];
};

}  // namespace

void CVxBankMgr::AddLoadedItem(CVxUsageSlot* in_pSlot, CVxIndexable* in_pObject) {
  const bool bAdded = in_pSlot->AddLoadedItem(in_pObject);
  VX_ASSERT(bAdded);
  // The list was reserved to the chunk's object count; should it still fail, the reference the
  // slot cannot hold is given back instead of being lost.
  if (!bAdded) in_pObject->Release();
}

VxUInt32 CVxBankMgr::FindBankFromObject(VxUInt32 in_objectID) {
  VxUInt32 bankID = 0;
  CVxBankList::Lock();
  m_BankList.ForEachUnsafe([&](CVxUsageSlot* p) {
    for (VxUInt32 i = 0; !bankID && i < p->NumLoadedItems(); ++i)
      if (p->LoadedItem(i)->ID() == in_objectID) bankID = p->key.bankID;
  });
  CVxBankList::Unlock();
  return bankID;
}

void CVxBankMgr::ReportDuplicateObject(VxUInt32 in_id, VxUInt32 in_expectedCategory, VxUInt32 in_foundCategory) {
  const VxUInt32 bankID = FindBankFromObject(in_id);
  VX_ASSERT(!"Type mismatch while loading bank.");
  VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_LoadingBankMismatch, VX::Monitor::ErrorLevel_Error,
                                     VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, in_id),
                                     (unsigned)in_id, TypeName(in_expectedCategory), TypeName(in_foundCategory),
                                     (unsigned)bankID);
}

VXRESULT CVxBankMgr::ProcessHircChunk(VxBankCursor& io_body, CVxUsageSlot* in_pSlot, VxUInt32 /*in_bankID*/) {
  const VxUInt32 uCount = io_body.Read<VxUInt32>();
  if (io_body.Failed()) return VX_BankReadError;
  // Every record takes at least its 5-byte header: a count beyond that is a lie, refused before
  // the slot's list is sized from it.
  if (!io_body.Expect(uCount, 5)) return VX_BankReadError;
  if (uCount && in_pSlot->ReserveLoadedItems(uCount) != VX_Success) return VX_InsufficientMemory;

  VXRESULT eRes = VX_Success;
  LoadedIDLists ids(VxMonitor::IsMonitoring(VxMonitorData::MonitorDataIndexable));
  bool bMusicReported = false;
  bool bMainBusSet = false;
  for (VxUInt32 i = 0; i < uCount && eRes == VX_Success; ++i) {
    VxSubHircSection section;
    section.eHircType = io_body.Read<VxUInt8>();
    section.dwSectionSize = io_body.Read<VxUInt32>();
    VxBankCursor record = io_body.Sub(section.dwSectionSize);
    if (io_body.Failed()) return VX_BankReadError;
    VxUInt32 uCategory = kNoCategory, uID = 0;
    eRes = ReadHircRecord(section, record, in_pSlot, uCategory, uID, bMainBusSet);
    if (eRes == VX_Success) ids.Add(uCategory, uID);
    if (eRes == VX_PartialSuccess) {
      // No reader of this type: the record is skipped by its size.
      eRes = VX_Success;
      if (!g_pExternalBankHandlerCallback && section.eHircType >= HircType_MusicSegment &&
          section.eHircType <= HircType_MusicRanSeq && !bMusicReported) {
        VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_MusicEngineNotInitialized, VX::Monitor::ErrorLevel_Error);
        bMusicReported = true;
      }
    }
  }
  ids.Post();
  return eRes;
}

VXRESULT CVxBankMgr::ReadHircRecord(const VxSubHircSection& in_section, VxBankCursor& io_record,
                                    CVxUsageSlot* in_pSlot, VxUInt32& out_uCategory, VxUInt32& out_uID,
                                    bool& io_bMainBusSet) {
  const VxUInt8* pData = io_record.Data();
  const VxUInt32 uSize = io_record.Remaining();
  const VxUInt8 type = in_section.eHircType;
  const bool bRead = (type >= HircType_Sound && type <= HircType_LayerCntr) ||
                     (type >= HircType_Attenuation && type <= HircType_TimeModulator);
  if (!bRead) {
    if (g_pExternalBankHandlerCallback) return g_pExternalBankHandlerCallback(in_section, io_record, in_pSlot, out_uCategory, out_uID);
    return VX_PartialSuccess;
  }
  VxBankCursor head(pData, uSize);
  const VxUInt32 id = head.Read<VxUInt32>();
  if (head.Failed()) return VX_BankReadError;
  if (!g_pIndex) return VX_Fail;

  VXRESULT eRes = VX_Success;
  CVxIndexable* pObj = nullptr;
  bool bCreated = false;
  // The standard reader: find the object with a reference, or create it, let a new object read
  // its record; an object already there is used as it is.
  auto stdRead = [&](VxUInt32 in_category, auto in_create, auto in_init) {
    CVxIndexBase& idx = g_pIndex->GetIndex(in_category);
    pObj = idx.AddRefIndexable(id);
    if (!pObj) {
      CVxFunctionCritical globalLock;
      pObj = CreateOrAddRef(idx, id, bCreated, in_create);
      if (!pObj) return false;
      if (bCreated) eRes = in_init(pObj);
    }
    out_uCategory = in_category;
    return true;
  };
  bool bMade = true;
  switch (type) {
    case HircType_SwitchCntr:
      bMade = stdRead(CVxIndexable::INDEX_AUDIONODE, [] { return (CVxIndexable*)CVxSwitchCntr::Create(0); },
                      [&](CVxIndexable* p) { return static_cast<CVxSwitchCntr*>(p)->SetInitialValues(pData, uSize); });
      break;
    case HircType_ActorMixer:
      bMade = stdRead(CVxIndexable::INDEX_AUDIONODE, [] { return (CVxIndexable*)CVxActorMixer::Create(0); },
                      [&](CVxIndexable* p) { return static_cast<CVxActorMixer*>(p)->SetInitialValues(pData, uSize); });
      if (bMade && !bCreated && static_cast<CVxParameterNodeBase*>(pObj)->NodeCategory() != VxNodeCategory_ActorMixer) {
        ReportDuplicateObject(id, VxNodeCategory_ActorMixer, static_cast<CVxParameterNodeBase*>(pObj)->NodeCategory());
        eRes = VX_DuplicateUniqueID;
      }
      break;
    case HircType_LayerCntr:
      bMade = stdRead(CVxIndexable::INDEX_AUDIONODE, [] { return (CVxIndexable*)CVxLayerCntr::Create(0); },
                      [&](CVxIndexable* p) { return static_cast<CVxLayerCntr*>(p)->SetInitialValues(pData, uSize); });
      break;
    case HircType_Attenuation:
      bMade = stdRead(CVxIndexable::INDEX_ATTENUATION, [] { return (CVxIndexable*)CVxAttenuation::Create(0); },
                      [&](CVxIndexable* p) { return static_cast<CVxAttenuation*>(p)->SetInitialValues(pData, uSize); });
      break;
    case HircType_DialogueEvent:
      bMade = stdRead(CVxIndexable::INDEX_DIALOGUEEVENT, [] { return (CVxIndexable*)CVxDialogueEvent::Create(0); },
                      [&](CVxIndexable* p) { return static_cast<CVxDialogueEvent*>(p)->SetInitialValues(pData, uSize); });
      break;
    case HircType_FxShareSet:
      bMade = stdRead(CVxIndexable::INDEX_FXSHARESET, [] { return (CVxIndexable*)CVxFxShareSet::Create(0); },
                      [&](CVxIndexable* p) { return ReadByCursor(static_cast<CVxFxShareSet*>(p), pData, uSize); });
      break;
    case HircType_FxCustom:
      bMade = stdRead(CVxIndexable::INDEX_FXCUSTOM, [] { return (CVxIndexable*)CVxFxCustom::Create(0); },
                      [&](CVxIndexable* p) { return ReadByCursor(static_cast<CVxFxCustom*>(p), pData, uSize); });
      break;
    case HircType_AudioDevice:
      bMade = stdRead(CVxIndexable::INDEX_AUDIODEVICE, [] { return (CVxIndexable*)CVxAudioDevice::Create(0); },
                      [&](CVxIndexable* p) { return ReadByCursor(static_cast<CVxAudioDevice*>(p), pData, uSize); });
      break;
    case HircType_LFOModulator:
      bMade = stdRead(CVxIndexable::INDEX_MODULATOR, [] { return (CVxIndexable*)CVxLFOModulator::Create(0); },
                      [&](CVxIndexable* p) { return static_cast<CVxModulator*>(p)->SetInitialValues(pData, uSize); });
      break;
    case HircType_EnvelopeModulator:
      bMade = stdRead(CVxIndexable::INDEX_MODULATOR, [] { return (CVxIndexable*)CVxEnvelopeModulator::Create(0); },
                      [&](CVxIndexable* p) { return static_cast<CVxModulator*>(p)->SetInitialValues(pData, uSize); });
      break;
    case HircType_TimeModulator:
      bMade = stdRead(CVxIndexable::INDEX_MODULATOR, [] { return (CVxIndexable*)CVxTimeModulator::Create(0); },
                      [&](CVxIndexable* p) { return static_cast<CVxModulator*>(p)->SetInitialValues(pData, uSize); });
      break;
    case HircType_Event: {
      CVxIndexBase& idx = g_pIndex->GetEvents();
      pObj = idx.AddRefIndexable(id);
      if (!pObj) {
        CVxFunctionCritical globalLock;
        pObj = CreateOrAddRef(idx, id, bCreated, [&]() -> CVxIndexable* { return CVxEvent::Create(); });
        if (!pObj) return VX_InsufficientMemory;
        if (bCreated) eRes = static_cast<CVxEvent*>(pObj)->SetInitialValues(pData, uSize);
      }
      out_uCategory = CVxIndexable::INDEX_EVENT;
      break;
    }
    case HircType_RanSeqCntr: {
      CVxIndexBase& idx = g_pIndex->GetAudioNode();
      pObj = idx.AddRefIndexable(id);
      if (!pObj) {
        CVxFunctionCritical globalLock;
        pObj = CreateOrAddRef(idx, id, bCreated, [&]() -> CVxIndexable* { return CVxRanSeqCntr::Create(0); });
        if (!pObj) return VX_InsufficientMemory;
        if (bCreated) eRes = static_cast<CVxRanSeqCntr*>(pObj)->SetInitialValues(pData, uSize);
      }
      out_uCategory = CVxIndexable::INDEX_AUDIONODE;
      break;
    }
    case HircType_AuxBus: {
      CVxIndexBase& idx = g_pIndex->GetBusses();
      pObj = idx.AddRefIndexable(id);
      if (!pObj) {
        CVxFunctionCritical globalLock;
        pObj = CreateOrAddRef(idx, id, bCreated, [&]() -> CVxIndexable* { return CVxBus::Create(0, true); });
        if (!pObj) return VX_InsufficientMemory;
      }
      CVxBus* pBus = static_cast<CVxBus*>(pObj);
      if (pBus->NodeCategory() != VxNodeCategory_AuxBus) {
        ReportDuplicateObject(id, VxNodeCategory_AuxBus, pBus->NodeCategory());
        eRes = VX_DuplicateUniqueID;
      } else {
        // Only a new bus reads its record (an existing one could be made its own ancestor).
        CVxFunctionCritical globalLock;
        eRes = bCreated ? pBus->SetInitialValues(pData, uSize) : (pBus->IsTopBus() ? pBus->SetMasterBus() : VX_Success);
      }
      out_uCategory = CVxIndexable::INDEX_BUS;
      break;
    }
    case HircType_Sound: {
      CVxIndexBase& idx = g_pIndex->GetAudioNode();
      pObj = idx.AddRefIndexable(id);
      if (!pObj) {
        CVxFunctionCritical globalLock;
        pObj = CreateOrAddRef(idx, id, bCreated, [&]() -> CVxIndexable* { return CVxSound::Create(0); });
        if (!pObj) return VX_InsufficientMemory;
      }
      CVxParameterNodeBase* pNode = static_cast<CVxParameterNodeBase*>(pObj);
      if (pNode->NodeCategory() != VxNodeCategory_Sound) {
        ReportDuplicateObject(id, VxNodeCategory_Sound, pNode->NodeCategory());
        eRes = VX_DuplicateUniqueID;
      } else if (bCreated || !IsLiveAssetSwapEnabled()) {
        CVxFunctionCritical globalLock;
        eRes = static_cast<CVxSound*>(pNode)->SetInitialValues(pData, uSize, in_pSlot, !bCreated);
      }
      out_uCategory = CVxIndexable::INDEX_AUDIONODE;
      break;
    }
    case HircType_Action: {
      const VxUInt16 uActionType = head.Read<VxUInt16>();
      if (head.Failed()) return VX_BankReadError;
      CVxIndexBase& idx = g_pIndex->GetActions();
      pObj = idx.AddRefIndexable(id);
      if (!pObj) {
        CVxFunctionCritical globalLock;
        pObj = CreateOrAddRef(idx, id, bCreated, [&]() -> CVxIndexable* { return CVxAction::Create(uActionType); });
        if (!pObj) return VX_InsufficientMemory;
        if (bCreated) eRes = static_cast<CVxAction*>(pObj)->SetInitialValues(pData, uSize);
      }
      if (eRes != VX_Success) {
        pObj->Release();
        return eRes;  // actions pass every failure on, a duplicate included
      }
      AddLoadedItem(in_pSlot, pObj);
      return VX_Success;  // actions are not listed for the monitor
    }
    case HircType_Bus: {
      CVxIndexBase& idx = g_pIndex->GetBusses();
      pObj = idx.AddRefIndexable(id);
      if (!pObj) {
        CVxFunctionCritical globalLock;
        pObj = CreateOrAddRef(idx, id, bCreated, [&]() -> CVxIndexable* { return CVxBus::Create(0, false); });
        if (!pObj) return VX_InsufficientMemory;
      }
      CVxBus* pBus = static_cast<CVxBus*>(pObj);
      if (pBus->NodeCategory() != VxNodeCategory_Bus) {
        ReportDuplicateObject(id, VxNodeCategory_Bus, pBus->NodeCategory());
        eRes = VX_DuplicateUniqueID;
      } else {
        // Only a new bus reads its record (an existing one could be made its own ancestor); a
        // top-level bus loaded again registers again (without a second entry).
        CVxFunctionCritical globalLock;
        const bool bHadMainBus = CVxBus::GetMainBus() != nullptr;
        eRes = bCreated ? pBus->SetInitialValues(pData, uSize) : (pBus->IsTopBus() ? pBus->SetMasterBus() : VX_Success);
        if (eRes == VX_Success) CVxBus::ReconcileMainBusDevice(pBus, bHadMainBus);
      }
      if (eRes != VX_Success) {
        pObj->Release();
        return eRes;  // busses pass a duplicate on
      }
      if (pBus->ParentBusID() == 0) io_bMainBusSet = true;
      AddLoadedItem(in_pSlot, pObj);
      out_uCategory = CVxIndexable::INDEX_BUS;
      return VX_Success;
    }
    default:
      return VX_PartialSuccess;
  }
  if (!bMade) return VX_InsufficientMemory;
  if (eRes == VX_Success) {
    AddLoadedItem(in_pSlot, pObj);
    out_uID = id;
    return VX_Success;
  }
  pObj->Release();
  // A duplicate was reported; the record is skipped and the bank goes on loading.
  return eRes == VX_DuplicateUniqueID ? VX_Success : eRes;
}
