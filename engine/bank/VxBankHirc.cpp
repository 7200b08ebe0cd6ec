// The hierarchy chunk: its frame, the readers of each object type, the object factories and the
// duplicate-object report. Every record is read through a cursor bounded by the record's size.
#include <cstring>
#include <optional>

#include "bank/VxBankMgr.h"
#include "bank/VxCreateOrAddRef.h"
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
#include <cstdio>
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

// A record type as the bank's author knows it, with its article.
const char* HircTypeName(VxUInt8 in_type) {
  switch (in_type) {
    case HircType_Sound: return "a sound";
    case HircType_Action: return "an action";
    case HircType_Event: return "an event";
    case HircType_RanSeqCntr: return "a random/sequence container";
    case HircType_SwitchCntr: return "a switch container";
    case HircType_ActorMixer: return "an actor-mixer";
    case HircType_Bus: return "a bus";
    case HircType_LayerCntr: return "a blend container";
    case HircType_Attenuation: return "an attenuation";
    case HircType_DialogueEvent: return "a dialogue event";
    case HircType_FxShareSet: return "an effect share set";
    case HircType_FxCustom: return "a custom effect";
    case HircType_AuxBus: return "an aux bus";
    case HircType_LFOModulator: return "an LFO modulator";
    case HircType_EnvelopeModulator: return "an envelope modulator";
    case HircType_AudioDevice: return "an audio device";
    case HircType_TimeModulator: return "a time modulator";
    default: return in_type >= HircType_MusicSegment && in_type <= HircType_MusicRanSeq ? "a music object" : "a record";
  }
}

// Why a record's reader refused it, in words, for the results a reader gives.
const char* RefusalWords(VXRESULT in_eRes) {
  switch (in_eRes) {
    case VX_BankReadError: return "its fields run past its end";
    case VX_InsufficientMemory: return "there was not enough memory for it";
    case VX_InvalidFile: return "a field holds a value the engine does not take";
    case VX_InvalidParameter: return "a field is out of range";
    case VX_DuplicateUniqueID: return "an object of another kind has its ID";
    default: return "its reader refused it";
  }
}

// The index category of a record type's objects.
VxUInt32 IndexOfType(VxUInt8 in_type) {
  switch (in_type) {
    case HircType_Event: return CVxIndexable::INDEX_EVENT;
    case HircType_Action: return CVxIndexable::INDEX_ACTION;
    case HircType_Bus:
    case HircType_AuxBus: return CVxIndexable::INDEX_BUS;
    case HircType_Attenuation: return CVxIndexable::INDEX_ATTENUATION;
    case HircType_DialogueEvent: return CVxIndexable::INDEX_DIALOGUEEVENT;
    case HircType_FxShareSet: return CVxIndexable::INDEX_FXSHARESET;
    case HircType_FxCustom: return CVxIndexable::INDEX_FXCUSTOM;
    case HircType_AudioDevice: return CVxIndexable::INDEX_AUDIODEVICE;
    case HircType_LFOModulator:
    case HircType_EnvelopeModulator:
    case HircType_TimeModulator: return CVxIndexable::INDEX_MODULATOR;
    default: return CVxIndexable::INDEX_AUDIONODE;  // sounds, containers, actor-mixers
  }
}

// A new object of a record type (an action of its action type); null when memory fails.
CVxIndexable* NewObject(VxUInt8 in_type, VxUInt16 in_actionType) {
  switch (in_type) {
    case HircType_Sound: return CVxSound::Create(0);
    case HircType_Action: return CVxAction::Create(in_actionType);
    case HircType_Event: return CVxEvent::Create();
    case HircType_RanSeqCntr: return CVxRanSeqCntr::Create(0);
    case HircType_SwitchCntr: return CVxSwitchCntr::Create(0);
    case HircType_ActorMixer: return CVxActorMixer::Create(0);
    case HircType_Bus: return CVxBus::Create(0, false);
    case HircType_AuxBus: return CVxBus::Create(0, true);
    case HircType_LayerCntr: return CVxLayerCntr::Create(0);
    case HircType_Attenuation: return CVxAttenuation::Create(0);
    case HircType_DialogueEvent: return CVxDialogueEvent::Create(0);
    case HircType_FxShareSet: return CVxFxShareSet::Create(0);
    case HircType_FxCustom: return CVxFxCustom::Create(0);
    case HircType_AudioDevice: return CVxAudioDevice::Create(0);
    case HircType_LFOModulator: return CVxLFOModulator::Create(0);
    case HircType_EnvelopeModulator: return CVxEnvelopeModulator::Create(0);
    case HircType_TimeModulator: return CVxTimeModulator::Create(0);
    default: return nullptr;
  }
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
  VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_LoadingBankMismatch, VX::Monitor::ErrorLevel_Error,
                                     VX::Monitor::MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, in_id),
                                     (unsigned)in_id, TypeName(in_expectedCategory), TypeName(in_foundCategory),
                                     (unsigned)bankID);
}

// The global lock over a run of a chunk's records, so that a record costs no lock operation of its
// own. The hold is let go every kRecordsPerHold records, so that a frame or a synchronous call
// waits for at most that many records, as it waited for one before. The write locks of the object
// indices the run's records went into are held with it (taken under the global lock, given back
// before it), so that a record's find-or-create takes no index lock either: a reader of an index
// that does not take the global lock (a game thread looking up an event) waits for the run's end
// at most, as a frame does.
class CVxBankMgr::HircLockHold {
 public:
  static constexpr VxUInt32 kRecordsPerHold = 32;
  ~HircLockHold() { Release(); }
  // Before each record: takes the lock, or lets it go and takes it again after a full run.
  void NextRecord() {
    if (m_hold && ++m_uRecords < kRecordsPerHold) return;
    Release();
    m_hold.emplace();
    m_uRecords = 0;
  }
  // The write lock of index in_uIndex (io_index) for the rest of the run (taken once a run, told
  // by one bit); the global lock is held.
  void HoldIndex(CVxIndexBase& io_index, VxUInt32 in_uIndex) {
    VX_ASSERT(IsHeld());
    if (HoldsIndex(in_uIndex)) return;
    if (in_uIndex >= kMaxIndices || m_uNumIndices >= kMaxIndices) {
      VX_ASSERT(!"More indices than categories");  // not kept: the caller takes its own lock
      return;
    }
    io_index.Lock().WriteLock();
    m_pIndices[m_uNumIndices++] = &io_index;
    m_uHeldMask |= 1u << in_uIndex;
  }
  bool HoldsIndex(VxUInt32 in_uIndex) const { return in_uIndex < kMaxIndices && (m_uHeldMask >> in_uIndex) & 1u; }
  void Release() {
    while (m_uNumIndices > 0) m_pIndices[--m_uNumIndices]->Lock().WriteUnlock();
    m_uHeldMask = 0;
    m_hold.reset();
  }
  bool IsHeld() const { return m_hold.has_value(); }

 private:
  static constexpr VxUInt32 kMaxIndices = CVxIndexable::LAST_INDEX;
  std::optional<CVxFunctionCritical> m_hold;
  CVxIndexBase* m_pIndices[kMaxIndices] = {};
  VxUInt32 m_uNumIndices = 0;
  VxUInt32 m_uHeldMask = 0;  // bit i: index i's write lock is held
  VxUInt32 m_uRecords = 0;
};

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
  HircLockHold hold;
  for (VxUInt32 i = 0; i < uCount && eRes == VX_Success; ++i) {
    hold.NextRecord();
    VxSubHircSection section;
    section.eHircType = io_body.Read<VxUInt8>();
    section.dwSectionSize = io_body.Read<VxUInt32>();
    VxBankCursor record = io_body.Sub(section.dwSectionSize);
    if (io_body.Failed()) return VX_BankReadError;
    VxUInt32 uCategory = kNoCategory, uID = 0;
    eRes = ReadHircRecord(section, record, in_pSlot, uCategory, uID, bMainBusSet, hold);
    if (eRes == VX_Success) ids.Add(uCategory, uID);
    if (eRes != VX_Success && eRes != VX_PartialSuccess) {
      // The load's failure names the record that stopped it, for whoever mends the bank.
      VxBankCursor head(record.Data(), record.Remaining());
      const VxUInt32 id = head.Read<VxUInt32>();
      std::snprintf(m_szRecordRefusal, sizeof m_szRecordRefusal, ": HIRC record %u of %u, %s (type %u) of ID %u, refused: %s, %s",
                    i + 1, uCount, HircTypeName(section.eHircType), (unsigned)section.eHircType, head.Failed() ? 0u : id,
                    VxResultName(eRes), RefusalWords(eRes));
    }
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
  hold.Release();
  ids.Post();
  return eRes;
}

VXRESULT CVxBankMgr::ReadHircRecord(const VxSubHircSection& in_section, VxBankCursor& io_record,
                                    CVxUsageSlot* in_pSlot, VxUInt32& out_uCategory, VxUInt32& out_uID,
                                    bool& io_bMainBusSet, HircLockHold& io_hold) {
  const VxUInt8* pData = io_record.Data();
  const VxUInt32 uSize = io_record.Remaining();
  const VxUInt8 type = in_section.eHircType;
  const bool bRead = (type >= HircType_Sound && type <= HircType_LayerCntr) ||
                     (type >= HircType_Attenuation && type <= HircType_TimeModulator);
  if (!bRead) {
    if (g_pExternalBankHandlerCallback) {
      io_hold.Release();
      return g_pExternalBankHandlerCallback(in_section, io_record, in_pSlot, out_uCategory, out_uID);
    }
    return VX_PartialSuccess;
  }
  VxBankCursor head(pData, uSize);
  const VxUInt32 id = head.Read<VxUInt32>();
  if (head.Failed()) return VX_BankReadError;
  if (!g_pIndex) return VX_Fail;
  VxUInt16 uActionType = 0;
  if (type == HircType_Action) {
    uActionType = head.Read<VxUInt16>();
    if (head.Failed()) return VX_BankReadError;
  }

  const VxUInt32 uIndex = IndexOfType(type);
  // The node category an object already there must have (sounds, busses, actor-mixers), or none.
  const VxUInt32 uExpected = type == HircType_Sound        ? (VxUInt32)VxNodeCategory_Sound
                             : type == HircType_Bus        ? (VxUInt32)VxNodeCategory_Bus
                             : type == HircType_AuxBus     ? (VxUInt32)VxNodeCategory_AuxBus
                             : type == HircType_ActorMixer ? (VxUInt32)VxNodeCategory_ActorMixer
                                                           : kNoCategory;
  VXRESULT eRes = VX_Success;
  CVxIndexable* pObj = nullptr;
  bool bCreated = false;
  VxUInt32 uFound = kNoCategory;  // the category of an object there that is not of the record's
  {
    // Under the chunk's hold of the global lock: the object is found (one more reference) or
    // created and entered in the index, and a new one reads its record. An object already there
    // is used as it is, but for the steps its kind takes again.
    VX_ASSERT(io_hold.IsHeld());
    CVxIndexBase& index = g_pIndex->GetIndex(uIndex);
    io_hold.HoldIndex(index, uIndex);
    auto create = [&] { return NewObject(type, uActionType); };
    pObj = io_hold.HoldsIndex(uIndex) ? CreateOrAddRefLocked(index, id, bCreated, create)
                                     : CreateOrAddRef(index, id, bCreated, create);
    if (!pObj) return VX_InsufficientMemory;
    if (!bCreated && uExpected != kNoCategory) {
      const VxUInt32 uCat = static_cast<CVxParameterNodeBase*>(pObj)->NodeCategory();
      if (uCat != uExpected) uFound = uCat;
    }
    if (uFound == kNoCategory) eRes = InitObject(type, pObj, pData, uSize, in_pSlot, bCreated);
  }
  if (uFound != kNoCategory) {
    io_hold.Release();
    ReportDuplicateObject(id, uExpected, uFound);
    eRes = VX_DuplicateUniqueID;
  }
  if (type == HircType_Action || type == HircType_Bus) {
    if (eRes != VX_Success) {
      pObj->Release();
      return eRes;  // actions pass every failure on, busses a duplicate too
    }
    if (type == HircType_Bus) {
      if (static_cast<CVxBus*>(pObj)->ParentBusID() == 0) io_bMainBusSet = true;
      out_uCategory = CVxIndexable::INDEX_BUS;
    }
    AddLoadedItem(in_pSlot, pObj);
    return VX_Success;  // neither is listed for the monitor
  }
  out_uCategory = uIndex;
  if (eRes == VX_Success) {
    AddLoadedItem(in_pSlot, pObj);
    out_uID = id;
    return VX_Success;
  }
  pObj->Release();
  // A duplicate was reported; the record is skipped and the bank goes on loading.
  return eRes == VX_DuplicateUniqueID ? VX_Success : eRes;
}

VXRESULT CVxBankMgr::InitObject(VxUInt8 in_type, CVxIndexable* in_pObj, const VxUInt8* in_pData, VxUInt32 in_uSize,
                                CVxUsageSlot* in_pSlot, bool in_bCreated) {
  switch (in_type) {
    case HircType_Sound:
      // A sound already there reads its record again (its media may have moved), unless live
      // asset swapping keeps what the authoring tool sent.
      if (!in_bCreated && IsLiveAssetSwapEnabled()) return VX_Success;
      return static_cast<CVxSound*>(in_pObj)->SetInitialValues(in_pData, in_uSize, in_pSlot, !in_bCreated);
    case HircType_Bus:
    case HircType_AuxBus: {
      // Only a new bus reads its record (an existing one could be made its own ancestor); a
      // top-level bus loaded again registers again (without a second entry).
      CVxBus* pBus = static_cast<CVxBus*>(in_pObj);
      const bool bHadMainBus = CVxBus::GetMainBus() != nullptr;
      const VXRESULT eRes =
          in_bCreated ? pBus->SetInitialValues(in_pData, in_uSize) : (pBus->IsTopBus() ? pBus->SetMasterBus() : VX_Success);
      if (eRes == VX_Success && in_type == HircType_Bus) CVxBus::ReconcileMainBusDevice(pBus, bHadMainBus);
      return eRes;
    }
    default:
      break;
  }
  if (!in_bCreated) return VX_Success;
  switch (in_type) {
    case HircType_Action: return static_cast<CVxAction*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    case HircType_Event: return static_cast<CVxEvent*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    case HircType_RanSeqCntr: return static_cast<CVxRanSeqCntr*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    case HircType_SwitchCntr: return static_cast<CVxSwitchCntr*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    case HircType_ActorMixer: return static_cast<CVxActorMixer*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    case HircType_LayerCntr: return static_cast<CVxLayerCntr*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    case HircType_Attenuation: return static_cast<CVxAttenuation*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    case HircType_DialogueEvent: return static_cast<CVxDialogueEvent*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    case HircType_FxShareSet: return ReadByCursor(static_cast<CVxFxShareSet*>(in_pObj), in_pData, in_uSize);
    case HircType_FxCustom: return ReadByCursor(static_cast<CVxFxCustom*>(in_pObj), in_pData, in_uSize);
    case HircType_AudioDevice: return ReadByCursor(static_cast<CVxAudioDevice*>(in_pObj), in_pData, in_uSize);
    case HircType_LFOModulator:
    case HircType_EnvelopeModulator:
    case HircType_TimeModulator: return static_cast<CVxModulator*>(in_pObj)->SetInitialValues(in_pData, in_uSize);
    default: return VX_Success;
  }
}
