/*
 * Holds the bus tree and what flows through it. A bank record fills a bus and either attaches it
 * to its parent or registers it as top-level. From then on play counts climb the ParentBus chain,
 * notifications go down to the children, and parameter queries gather values bus by bus. The first
 * instance playing on a bus starts ducking its targets and the last one leaving ends it,
 * optionally through a recovery phase timed by a pending action. Top-level and background-music
 * busses also stand in static lists, which loading and destruction change under a lock.
 */
#include "bus/VxBus.h"

#include <cstring>

#include "bank/VxBankCursor.h"
#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "bus/VxAuxBus.h"
#include "bus/VxDuckItem.h"
#include "bus/VxMixBusCtx.h"
#include "events/VxActionDuck.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxActivityChunk.h"
#include "hierarchy/VxCounterParameters.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorProviderInfo.h"
#include "monitor/VxMonitor.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxBus::BusList CVxBus::s_TopBusses;
CVxBus::BusList CVxBus::s_BGMBusses;
bool CVxBus::s_bIsBackgroundMusicMuted = false;
std::atomic<VxUInt32> CVxBus::s_uParamsGeneration{0};
CVxLock CVxBus::m_BackgroundMusicLock;

namespace {
// A bus never inherits its sends, positioning and effects from above.
constexpr VxUInt64 Range(VxUInt32 a, VxUInt32 b) { return ((~(VxUInt64)0) >> (63 - b)) & ~(((VxUInt64)1 << a) - 1); }
// Both ends of a range are included: Range(8, 12) keeps bits 0 to 12, then drops bits 0 to 7,
// leaving 0x1F00.
constexpr VxUInt64 kBusOwnBits = Range(8, 12) | Range(16, 26) | Range(35, 49);
constexpr VxUInt8 kBgmMuteReason = 28;

// The bus comes back with a reference added, so each caller has to Release it once it is done.
CVxBus* LookupBus(VxUniqueID in_id) {
  return static_cast<CVxBus*>(CVxParameterNodeBase::GetNodePtrAndAddRef(in_id, CVxParameterNodeBase::NodeType_Bus));
}
}  // namespace

// ---- Creation and destruction ---------------------------------------------------------------

CVxBus::CVxBus(VxUniqueID in_id)
    : CVxActiveParent<CVxParameterNodeBase>(in_id),
      m_eDuckPhase(DuckPhase_None),
      m_bHdrReleaseStyle(0),
      m_bHdrReleaseChanged(1),
      m_bHdrThresholdChanged(1),
      m_bInMusicBusList(0) {
  // Set from the start, so the marks are in place even before a bank record is read.
  SetOverrideBits(kBusOwnBits, true);
}

// Makes a plain or an auxiliary bus. If Init fails, the new object is given up through Release,
// like any other reference-counted bus, and the caller gets null.
CVxBus* CVxBus::Create(VxUniqueID in_id, bool in_bIsAuxBus) {
  CVxBus* p = in_bIsAuxBus ? static_cast<CVxBus*>(VxNew(VxMemID_Structure, CVxAuxBus(in_id)))
                           : VxNew(VxMemID_Structure, CVxBus(in_id));
  if (!p) return nullptr;
  if (p->Init() != VX_Success) {
    p->Release();
    return nullptr;
  }
  return p;
}

// Runs the destructor in place and returns the memory to VxMemID_Structure, the category Create
// took it from.
void CVxBus::DestroyIndexable() {
  BumpParamsGeneration();
  this->~CVxBus();
  VxFree(VxMemID_Structure, this);
}

CVxBus::~CVxBus() {
  // Comes first because leaving the list sends an unmute to the children, which needs the child
  // maps still intact.
  UnsetAsBackgroundMusicBus();
  for (DuckItems* pList : {&m_volumeDuckers, &m_busVolumeDuckers}) {
    for (DuckItems::IteratorEx it = pList->BeginEx(); it.pItem; ++it) {
      CVxDuckItem* pItem = it.pItem->Item.item;
      // This bus owns the duck items created in Duck. Each is terminated before it is deleted, and
      // the lists themselves are emptied only after both steps.
      pItem->Term();
      VxDelete(VxMemID_Object, pItem);
    }
    pList->Term();
  }
  m_duckTargets.Term();
  {
    // The block ends the lock's scope before the parent is touched below. RemoveChild may drop the
    // parent's last reference, and the parent's destructor then takes this lock for itself.
    CVxFunctionCritical globalLock;
    for (VxUInt32 i = 0; i < s_TopBusses.Length(); ++i) {
      if (s_TopBusses[i] == this) {
        s_TopBusses.Erase(i);  // keeps the order: the next one becomes the main bus
        if (s_TopBusses.Length() == 0) {
          s_TopBusses.Term();
          // Losing the last top-level bus is what the bank manager takes as the sign that the last
          // bank is gone.
          CVxBankMgr::SignalLastBankUnloaded();
        }
        break;
      }
    }
  }
  // A bus that was attached leaves its parent (dropping its reference on it).
  if (HoldsParentBusRef() && ParentBus()) static_cast<CVxBus*>(ParentBus())->RemoveChild(this);
  m_mapSubBusses.Term();  // the parent layer frees the routed children's array
}

// ---- Bank record ----------------------------------------------------------------------------

VXRESULT CVxBus::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  // The field order is fixed: ID, parent ID, output share set (only when the parent ID is 0),
  // parameters, recovery time, duck floor, ducks, effects, metadata, curves, states. Each reader
  // leaves the cursor where the next one starts, so none can be moved or skipped.
  BumpParamsGeneration();
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // the ID, already the bank's
  const VxUniqueID parentID = c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  VXRESULT eRes = VX_Success;
  if (parentID != 0) {
    // The parent has to be loaded already; a child bus whose parent is not in the index is refused
    // with VX_InitBankNotLoaded.
    CVxBus* pParent = LookupBus(parentID);
    if (!pParent) {
      VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_MasterBusStructureNotLoaded, VX::Monitor::ErrorLevel_Error,
                                           parentID, VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, ID(), true);
      return VX_InitBankNotLoaded;
    }
    eRes = pParent->AddChildByPtr(this);
    // Gives back the reference from LookupBus, whether the attachment worked or not. A child that
    // was added holds a reference of its own, taken in AddChildInternal.
    pParent->Release();
    if (eRes != VX_Success) return eRes;
  } else {
    // Only a top-level record carries this field. Reading it for a child bus would shift
    // everything after it by four bytes.
    m_idOutputShareSet = c.Read<VxUInt32>();
  }
  if ((eRes = ReadBusParams(c)) != VX_Success) return eRes;

  const VxInt32 iRecoveryMs = c.Read<VxInt32>();
  m_fDuckFloorDb = c.Read<VxReal32>();
  const VxUInt32 uDucks = c.Read<VxUInt32>();
  // A duck entry takes 18 bytes: four 4-byte fields and two single bytes, as read in the loop
  // below. The count is checked against that before the loop trusts it.
  if (c.Failed() || !c.Expect(uDucks, 18)) return VX_BankReadError;
  // A negative recovery time (the field is signed) means none, not four billion samples.
  const VxInt64 iSamples =
      iRecoveryMs > 0 ? (VxInt64)iRecoveryMs * (VxInt64)VxAudioLibSettings::g_pipelineCoreFrequency / 1000 : 0;
  // The 64-bit product cannot wrap at this step: 100000 ms at 48000 Hz is 4.8 billion before the
  // division, already beyond 32 bits, and 4800000 samples after it. Longer results are capped at
  // the largest 32-bit value.
  SetRecoveryTime(iSamples > 0xFFFFFFFFll ? 0xFFFFFFFFu : (VxUInt32)iSamples);
  for (VxUInt32 i = 0; i < uDucks; ++i) {
    const VxUniqueID target = c.Read<VxUInt32>();
    const VxReal32 fVolume = c.Read<VxReal32>();
    const VxInt32 iOut = c.Read<VxInt32>();
    const VxInt32 iIn = c.Read<VxInt32>();
    const VxUInt8 curve = c.Read<VxUInt8>();
    const VxUInt8 prop = c.Read<VxUInt8>();
    if (c.Failed()) return VX_BankReadError;
    // AddDuck refuses a property other than the two that can be ducked, and that refusal fails the
    // whole record.
    if ((eRes = AddDuck(target, fVolume, iOut, iIn, (VxCurveInterpolation)curve, prop)) != VX_Success) return eRes;
  }
  if ((eRes = ReadBusFx(c)) != VX_Success) return eRes;
  if ((eRes = ReadBusMetadata(c)) != VX_Success) return eRes;
  if ((eRes = VX::RTPC::ReadRtpcCurves(c, *this)) != VX_Success) return eRes;
  if ((eRes = ReadStateChunk(c)) != VX_Success) return eRes;
  if (c.Failed()) return VX_BankReadError;

  // Registration as a top-level bus waits until all fields have been read, so a record that breaks
  // off earlier never enters s_TopBusses. A child bus starts with its parent's share set instead.
  if (!ParentBus()) {
    CVxFunctionCritical globalLock;
    eRes = SetMasterBus();
  } else {
    m_idOutputShareSet = static_cast<CVxBus*>(ParentBus())->m_idOutputShareSet;
  }
  // Leftover bytes mean the record and this reader disagree about the layout, so the load is
  // refused even though each field could be read.
  if (eRes == VX_Success && c.Remaining() != 0) eRes = VX::RefuseBankContent("Bank load: a bus record longer than its fields");
  return eRes;
}

VXRESULT CVxBus::ReadBusParams(VX::VxBankCursor& c) {
  // The property bundle: u8 n, n IDs, n values; no randomizer bundle follows.
  const VxUInt8* p = c.Data();
  // Taken before the count byte is read, as is the data pointer, because the bundle's size
  // includes that byte.
  const VxUInt32 uRemaining = c.Remaining();
  const VxUInt8 n = c.Read<VxUInt8>();
  if (c.Failed()) return VX_BankReadError;
  const VxUInt32 uSize = VxNodePropBundle::BankFormSize(n);
  if (uSize > uRemaining) {
    c.Fail();
    return VX_BankReadError;
  }
  VXRESULT eRes = Props().SetInitialParams(p, uSize);
  if (eRes != VX_Success) return eRes;
  // The count byte has already been consumed by the cursor, hence one byte less than the bundle's
  // full size.
  c.Skip(uSize - 1);
  if ((eRes = SetPositioningParams(c)) != VX_Success) return eRes;
  if ((eRes = SetAuxParams(c)) != VX_Success) return eRes;
  const VxUInt8 behaviour = c.Read<VxUInt8>();
  const VxUInt16 maxInst = c.Read<VxUInt16>();
  const VxUInt32 config = c.Read<VxUInt32>();
  const VxUInt8 hdr = c.Read<VxUInt8>();
  if (c.Failed()) return VX_BankReadError;
  // Bits 0 to 2 are kept as flags, while bit 3 only makes the bus a background-music bus further
  // down. A value of 9 therefore stores 1 and also calls SetAsBackgroundMusicBus.
  m_uBehaviourFlags = behaviour & 7;
  m_uMaxNumInstances = maxInst & 0x3FF;
  // The limit a bus applies is global (busses have no per-object limits); the count goes
  // straight into the stored maximum (no limiter exists yet).
  SetMaxReachedBehavior((behaviour & 1) != 0);
  SetOverLimitBehavior((behaviour & 2) != 0);
  SetMaxNumInstIgnoreParent((behaviour & 4) != 0);
  SetStoredMaxNumInstances(maxInst);
  VxChannelConfig cfg;
  cfg.Deserialize(config);
  // Goes through the setter, so the mask is normalized and the lower engine hears of a change.
  ChannelConfig(cfg);
  SetHdrBus((hdr & 1) != 0);
  m_bHdrReleaseStyle = (hdr & 2) != 0;
  if (behaviour & 8) SetAsBackgroundMusicBus();
  return VX_Success;
}

VXRESULT CVxBus::ReadBusFx(VX::VxBankCursor& c) {
  const VXRESULT eRes = EffectSlots().SetInitialValues(c);
  // Bits 48 and 49 are set whatever the slot reader answered; its result is returned afterwards.
  SetOverrideBits(((VxUInt64)3) << 48, true);
  return eRes;
}

VXRESULT CVxBus::ReadBusMetadata(VX::VxBankCursor& c) {
  const VxUInt8 m = c.Read<VxUInt8>();
  // Six bytes per entry: one for the slot, four for the ID, one for the share-set flag.
  if (c.Failed() || !c.Expect(m, 6)) return VX_BankReadError;
  // Set before the early return, so a bus without any metadata carries the mark too.
  SetOverrideBits((VxUInt64)1 << 54, true);
  if (m == 0) return VX_Success;
  VXRESULT eRes = AllocateMetadata(m, 0);
  if (eRes != VX_Success) return eRes;
  for (VxUInt32 i = 0; i < m; ++i) {
    const VxUInt8 slot = c.Read<VxUInt8>();
    const VxUniqueID id = c.Read<VxUInt32>();
    const VxUInt8 bShareSet = c.Read<VxUInt8>();
    if (c.Failed()) return VX_BankReadError;
    // An entry without an ID is skipped before its slot number is looked at, so an empty entry
    // cannot fail the record.
    if (id == 0) continue;
    // A slot outside the count the record itself gave is broken data.
    if (slot >= m) return VX_BankReadError;
    if ((eRes = SetMetadata(slot, id, bShareSet != 0, 0)) != VX_Success) return eRes;
  }
  return VX_Success;
}

// ---- Top-level busses and share sets ----------------------------------------------------------

VXRESULT CVxBus::SetMasterBus() {
  // A second call for the same bus changes nothing and succeeds. New busses go to the end, so the
  // main bus at the front stays the main bus.
  for (VxUInt32 i = 0; i < s_TopBusses.Length(); ++i)
    if (s_TopBusses[i] == this) return VX_Success;
  return s_TopBusses.AddLast(this) ? VX_Success : VX_InsufficientMemory;
}

// 0xFFFFFFFF stands for "not known yet". The nearest bus above with a known share set supplies it,
// and the answer is stored here so that the next call needs no walk.
VxUniqueID CVxBus::GetDeviceShareset() {
  if (m_idOutputShareSet != 0xFFFFFFFF) return m_idOutputShareSet;
  for (CVxParameterNodeBase* p = ParentBus(); p; p = p->ParentBus()) {
    const VxUniqueID id = static_cast<CVxBus*>(p)->m_idOutputShareSet;
    if (id != 0xFFFFFFFF) {
      m_idOutputShareSet = id;
      return id;
    }
  }
  return 0xFFFFFFFF;
}

// Brings the main bus and the main output settings to one share set. Once a main bus existed, this
// happens only if the bus just loaded is the main one and the primary device has no share set. A
// share set in the settings wins: settings 5 and bus 77 give the bus 5, while settings 0 and bus
// 77 write 77 into the settings.
void CVxBus::ReconcileMainBusDevice(CVxBus* in_pLoaded, bool in_bHadMainBus) {
  CVxBus* pMain = GetMainBus();
  if (!pMain) return;
  const VxDevice* pPrimary = CVxOutputMgr::GetPrimaryDevice();
  const bool bPrimaryWithoutShareSet = !pPrimary || pPrimary->Settings().audioDeviceShareset == 0;
  if (in_bHadMainBus && !(pMain == in_pLoaded && bPrimaryWithoutShareSet)) return;
  VxOutputSettings& rMain = g_settings.mainOutputSettings;
  const VxUniqueID busSet = pMain->m_idOutputShareSet == 0xFFFFFFFFu ? 0 : pMain->m_idOutputShareSet;
  if (rMain.audioDeviceShareset != 0 || busSet == 0)
    pMain->SetBusDevice(rMain.audioDeviceShareset);
  else
    rMain.audioDeviceShareset = busSet;
}

// Passes the share set down the tree. A bus that already has it stops the descent at that point,
// so its own sub-busses are not visited. The graph is re-evaluated for a top-level bus even if the
// ID did not change.
void CVxBus::SetBusDevice(VxUniqueID in_shareSetID) {
  if (in_shareSetID != m_idOutputShareSet) {
    m_idOutputShareSet = in_shareSetID;
    for (VxUInt32 i = 0; i < m_mapSubBusses.Length(); ++i)
      static_cast<CVxBus*>(m_mapSubBusses[i])->SetBusDevice(in_shareSetID);
  }
  if (IsTopBus()) CVxLEngine::ReevaluateGraph(true);
}

void CVxBus::ReplaceTopBusSharesets(VxUniqueID in_oldID, VxUniqueID in_newID) {
  for (VxUInt32 i = 0; i < s_TopBusses.Length(); ++i)
    if (s_TopBusses[i]->GetDeviceShareset() == in_oldID) s_TopBusses[i]->SetBusDevice(in_newID);
}

// A bus counts as its own child here, and null gives false. CanAddChild and AddChildInternal rely
// on the first point to refuse loops.
bool CVxBus::IsOrIsChildOf(const CVxParameterNodeBase* in_pNode) const {
  for (const CVxParameterNodeBase* p = this; p; p = p->ParentBus())
    if (p == in_pNode) return true;
  return false;
}

// ---- Channel configuration and mixing -------------------------------------------------------

void CVxBus::ChannelConfig(VxChannelConfig in_config) {
  BumpParamsGeneration();
  VxChannelConfig c = in_config;
  // Bits 6 and 7 are dropped from a standard mask before the comparison, so 0x43 becomes 0x3. A
  // request that differs from the current configuration only in those bits is then no change and
  // causes no update below.
  if (c.eConfigType == VX_ChannelConfigType_Standard) c.SetStandard(c.uChannelMask & 0x3FF3F);
  if (c == m_channelConfig) return;
  m_channelConfig = c;
  CVxLEngine::UpdateChannelConfig(ID());
}

// Looks only for an occupied slot (ID not 0) among the bus's own; a bypassed effect still counts.
bool CVxBus::HasEffect() const {
  const VxEffectSlots* pSlots = EffectSlots().Slots();
  if (!pSlots) return false;
  for (VxUInt32 i = 0; i < pSlots->Length(); ++i)
    if ((*pSlots)[i].id != 0) return true;
  return false;
}

bool CVxBus::IsMixingBusOtherwise() const {
  // The rules, cheapest first (the answer is their union).
  if (m_channelConfig.eConfigType == 14 || m_channelConfig.eConfigType == 15) return true;
  if ((NodeFlags() & (Flag_ListenerRelative | Flag_UseGameAuxSends)) != 0 || SpeakerPanningType() != 0 || IsHdrBus())
    return true;
  if (NodeCategory() == VxNodeCategory_AuxBus) return true;
  // The IDs are joined with a bitwise OR, which is non-zero exactly when at least one of the four
  // sends has a target.
  if ((GetAuxBusSend(0) | GetAuxBusSend(1) | GetAuxBusSend(2) | GetAuxBusSend(3)) != 0) return true;
  if (HasRtpcOn(VxPropID_BusVolume) || HasRtpcOn(VxPropID_OutputBusVolume) || HasRtpcOn(VxPropID_OutputBusLPF) ||
      HasRtpcOn(VxPropID_OutputBusHPF))
    return true;
  return HasEffect();
}

// The search starts at this bus, so a mixing bus returns itself. Null means no bus up to the root
// mixes.
CVxBus* CVxBus::GetMixingBus() {
  for (CVxParameterNodeBase* p = this; p; p = p->ParentBus())
    if (static_cast<CVxBus*>(p)->IsMixingBus()) return static_cast<CVxBus*>(p);
  return nullptr;
}

// This and the bypass notifications raise the parameter generation first, then pass the change on
// by bus ID to the lower engine, which finds the running instances.
void CVxBus::UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) {
  BumpParamsGeneration();
  CVxLEngine::UpdateMixBusFX(ID(), in_uSlot, in_pGameObj);
}

void CVxBus::NotifyBypassAllFX(bool in_bBypass, CVxRegisteredObj* in_pGameObj) {
  BumpParamsGeneration();
  CVxLEngine::BypassAllBusFx(ID(), in_bBypass, in_pGameObj);
}

void CVxBus::NotifyBypassFX(VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj) {
  BumpParamsGeneration();
  CVxLEngine::BypassBusFx(ID(), in_uSlot, in_bBypass, in_pGameObj);
}

void CVxBus::PositioningChangeNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj) {
  PropagatePositioningNotification(in_fValue, in_ePropID, in_pGameObj);
}

// The instances of the bus take the change (every game object's: a bus's positioning is the
// bus's, not one object's). A top-level bus pans into its device, which has no positioning.
void CVxBus::PropagatePositioningNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj*) {
  BumpParamsGeneration();
  if (!IsTopBus()) CVxLEngine::PositioningChangeNotification(ID(), in_fValue, in_ePropID);
}

void CVxBus::InvalidatePositioning() { CVxLEngine::InvalidatePositioning(ID()); }

void CVxBus::NotifyBypassFX(CVxRegisteredObj* in_pGameObj) {
  BumpParamsGeneration();
  CVxLEngine::BypassBusFx(ID(), in_pGameObj);
}

VXRESULT CVxBus::AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) {
  BumpParamsGeneration();
  // A curve on one of the bus volume or output-bus properties can turn a plain bus into a mixing
  // one. The state is therefore taken before and after, and the graph is re-evaluated only if it
  // flipped on a bus in use.
  const bool bWasMixing = IsMixingBus();
  const VXRESULT eRes = CVxParameterNodeBase::AddRtpcCurve(in_params, in_pPoints);
  if (eRes == VX_Success && bWasMixing != IsMixingBus() && IsActiveOrPlaying()) CVxLEngine::ReevaluateGraph(true);
  return eRes;
}

void CVxBus::RemoveRtpcCurve(VxUInt32 in_curveID) {
  BumpParamsGeneration();
  const bool bWasMixing = IsMixingBus();
  CVxParameterNodeBase::RemoveRtpcCurve(in_curveID);
  // Removing the last such curve can take the mixing role away again. An existing activity chunk
  // is enough here to ask for a new graph, even if nothing plays.
  if (bWasMixing != IsMixingBus() && (GetActivityChunk() || IsActiveOrPlaying())) CVxLEngine::ReevaluateGraph(true);
}

// ---- Children -------------------------------------------------------------------------------

VXRESULT CVxBus::CanAddChild(CVxParameterNodeBase* in_pChild) {
  VX_ASSERT(in_pChild && "in_pAudioNode");
  if (!in_pChild) return VX_InvalidParameter;
  // A child has to be detached first. AddChildInternal sees to that before it calls here, while a
  // direct caller gets the refusal.
  if (in_pChild->ParentBus()) return VX_ChildAlreadyHasAParent;
  const bool bBus = in_pChild->IsBusCategory();
  const ChildMap& map = bBus ? m_mapSubBusses : m_mapChildId;
  // Duplicates are found by ID, and routed nodes and child busses have separate maps, so only the
  // map the child would enter is searched.
  if (map.Exists(in_pChild->ID())) return VX_AlreadyConnected;
  if (!bBus) return VX_Success;
  // A bus at or above this one would close a loop of parent busses, and every walk up the tree
  // would then run for ever.
  if (in_pChild->ID() == ID() || IsOrIsChildOf(in_pChild)) return VX_CannotAddItselfAsAChild;
  // The walks over the bus tree (parameters, counts, the mixing graph) recurse once a level, as
  // those over the actor-mixer tree do: the same bound holds.
  VxUInt32 uDepth = 1;
  // Counts the levels from this bus to the root, this one included: with two busses above it,
  // uDepth is 3. The walk stops just past the bound, since the answer is known by then.
  // CheckDepthOfChild then weighs the child against that depth.
  for (const CVxParameterNodeBase* p = ParentBus(); p && uDepth <= VX_MAX_NODE_TREE_DEPTH; p = p->ParentBus()) ++uDepth;
  return CheckDepthOfChild(in_pChild, uDepth);
}

VxUInt32 CVxBus::TreeHeight() const {
  // Every bus tree was built through CanAddChild, so this recursion is as deep as the bound.
  VxUInt32 uHeight = 0;
  // A bus without sub-busses has height 0; one with a child that has a child of its own has height
  // 2.
  for (VxUInt32 i = 0; i < m_mapSubBusses.Length(); ++i) {
    const VxUInt32 h = m_mapSubBusses[i]->TreeHeight() + 1;
    if (h > uHeight) uHeight = h;
  }
  return uHeight;
}

VXRESULT CVxBus::AddChildInternal(CVxParameterNodeBase* in_pChild) {
  BumpParamsGeneration();
  if (!in_pChild) return VX_InvalidParameter;
  if (CVxParameterNodeBase* pOld = in_pChild->ParentBus()) {
    // Adding a child that is already here succeeds without taking a second reference.
    if (pOld == this) return VX_Success;
    // A refused loop leaves the child where it was.
    if (in_pChild->IsBusCategory() && IsOrIsChildOf(in_pChild)) return VX_CannotAddItselfAsAChild;
    // Only a bus's own attachment can be undone; a pointer set by hand is just dropped.
    if (in_pChild->HoldsParentBusRef())
      static_cast<CVxBus*>(pOld)->RemoveChild(in_pChild);
    else
      in_pChild->SetParentBus(nullptr);
  }
  VXRESULT eRes = CanAddChild(in_pChild);
  if (eRes != VX_Success) return eRes;
  ChildMap& map = in_pChild->IsBusCategory() ? m_mapSubBusses : m_mapChildId;
  CVxParameterNodeBase** ppEntry = map.AddNoSetKey(in_pChild->ID());
  if (!ppEntry) return VX_InsufficientMemory;
  *ppEntry = in_pChild;
  const VxUInt64 uBefore = in_pChild->OverriddenParams();
  // The marks were saved before this call, so that for a child bus the output-bus marks absent
  // from uBefore can be cleared again below, while those it already had stay.
  in_pChild->SetParentBus(this);
  // The output-bus marks are the routing of nodes; a child bus keeps its own marks.
  if (in_pChild->IsBusCategory()) in_pChild->SetOverrideBits(kOutputBusBits & ~uBefore, false);
  // The flag and the AddRef belong together: each attached child accounts for one reference on
  // this bus, and RemoveChild gives that reference back only if the flag was set.
  in_pChild->SetHoldsParentBusRef(true);
  AddRef();
  return VX_Success;
}

void CVxBus::RemoveChild(CVxParameterNodeBase* in_pChild) {
  BumpParamsGeneration();
  VX_ASSERT(in_pChild && "in_pChild");
  // A child that belongs to another bus is left alone, so a stale call cannot unbalance the
  // reference count.
  if (!in_pChild || in_pChild->ParentBus() != this) return;
  // Runs while the child still points to this bus and still stands in its map.
  OnChildRemoved(in_pChild);
  in_pChild->SetParentBus(nullptr);
  // Read before it is cleared, because the decision to Release comes only at the end.
  const bool bHeld = in_pChild->HoldsParentBusRef();
  in_pChild->SetHoldsParentBusRef(false);
  // Found by ID and pointer in either map: the child may be in its destructor, where its kind is
  // no longer known.
  bool bFound = false;
  for (ChildMap* pMap : {&m_mapChildId, &m_mapSubBusses}) {
    CVxParameterNodeBase** pp = pMap->Exists(in_pChild->ID());
    if (pp && *pp == in_pChild) {
      pMap->Unset(in_pChild->ID());
      bFound = true;
      break;
    }
  }
  // Has to stay the last statement: after it no member of this bus may be used. The child must
  // both have been found and have held a reference, otherwise a count would be given back that was
  // never taken.
  if (bFound && bHeld) Release();  // may destroy this bus
}

void CVxBus::RemoveChild(VxUniqueID in_id, bool in_bIsBus) {
  BumpParamsGeneration();
  VX_ASSERT(in_id && "in_ulID.id");
  CVxParameterNodeBase** pp = (in_bIsBus ? m_mapSubBusses : m_mapChildId).Exists(in_id);
  // The shared work is done by the pointer version, including dropping the reference. An unknown
  // ID does nothing.
  if (pp) RemoveChild(*pp);
}

void CVxBus::ExecuteAction(ActionParams& in_rParams) {
  if (!IsActiveOrPlaying()) return;
  in_rParams.bIsFromBus = true;
  AddRef();  // a child leaving may drop the last reference of its bus
  // Routed nodes take the action first, then the child busses, which carry it further down. The
  // walk has to cope with children that detach themselves while handling it.
  for (ChildMap* pMap : {&m_mapChildId, &m_mapSubBusses})
    VxForEachChildDescending(*pMap, [&](CVxParameterNodeBase* in_pChild) { in_pChild->ExecuteAction(in_rParams); });
  Release();
}

void CVxBus::PlayToEnd(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode, VxPlayingID in_playingID) {
  for (ChildrenIterator it = Begin(); !it.End(); ++it) (*it)->PlayToEnd(in_pGameObj, in_pNode, in_playingID);
}

void CVxBus::ParamNotification(NotifParams& in_rParams) {
  BumpParamsGeneration();
  in_rParams.bIsFromBus = true;
  const VxUInt32 p = in_rParams.eType;
  bool bToChildren = false;
  // A mixing bus handles most changes itself: HDR values only raise a flag, the properties up to
  // the HPF and the make-up gain still go to the children, and the rest go to its mixing
  // instances. A plain bus has no instance of its own, so its volumes and output-bus values go to
  // the children.
  if (IsMixingBus()) {
    if (p == VxPropID_HdrReleaseTime) {
      m_bHdrReleaseChanged = true;
      return;
    }
    if (p == VxPropID_HdrThreshold || p == VxPropID_HdrRatio) {
      m_bHdrThresholdChanged = true;
      return;
    }
    if (p <= VxPropID_HPF || p == VxPropID_MakeUpGain)
      bToChildren = true;
    else
      CVxLEngine::MixBusParamNotification(ID(), in_rParams);
  } else {
    bToChildren = p <= VxPropID_MakeUpGain || (p >= VxPropID_OutputBusVolume && p <= VxPropID_OutputBusLPF);
  }
  // Nothing is sent below a bus with no activity, and the loop applies the same test to each
  // child.
  if (!bToChildren || !IsActiveOrPlaying()) return;
  for (ChildrenIterator it = Begin(); !it.End(); ++it)
    if ((*it)->IsActiveOrPlaying()) (*it)->ParamNotification(in_rParams);
}

void CVxBus::RecalcNotification(bool in_bLiveEdit, bool in_bLog) {
  BumpParamsGeneration();
  if (IsMixingBus()) {
    // Makes the next GetHdrBallistics report a change, so that the release time is fetched anew.
    m_bHdrReleaseChanged = true;
    CVxLEngine::ResetBusVolume(ID());
  }
  // Every child that plays or is active, routed ones and child busses alike.
  for (ChildrenIterator it = Begin(); !it.End(); ++it)
    if ((*it)->IsActiveOrPlaying()) (*it)->RecalcNotification(in_bLiveEdit, in_bLog);
}

// Flags the HDR values for the next GetHdrGainComputer or GetHdrBallistics call, then lets the
// base class do the general notification. NotifyParamsChanged does the same for a whole set of
// properties.
void CVxBus::NotifyParamChanged(bool in_bLiveEdit, VxUInt32 in_paramID) {
  BumpParamsGeneration();
  if (in_paramID == VxPropID_HdrThreshold || in_paramID == VxPropID_HdrRatio) m_bHdrThresholdChanged = true;
  if (in_paramID == VxPropID_HdrReleaseTime) m_bHdrReleaseChanged = true;
  CVxParameterNodeBase::NotifyParamChanged(in_bLiveEdit, in_paramID);
}

void CVxBus::NotifyParamsChanged(bool in_bLiveEdit, const VxParamBitArray& in_params) {
  BumpParamsGeneration();
  if (in_params.IsSet(VxPropID_HdrThreshold) || in_params.IsSet(VxPropID_HdrRatio)) m_bHdrThresholdChanged = true;
  if (in_params.IsSet(VxPropID_HdrReleaseTime)) m_bHdrReleaseChanged = true;
  CVxParameterNodeBase::NotifyParamsChanged(in_bLiveEdit, in_params);
}

void CVxBus::MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool) {
  BumpParamsGeneration();
  // While background music is muted, an item that names this listed bus is sent on as 0 whatever
  // ratio came in, so lifting an ordinary mute cannot make the music audible. With a ratio of 1
  // the children get 0; an item naming another bus keeps its 1.
  const VxReal32 fRatio =
      (s_bIsBackgroundMusicMuted && m_bInMusicBusList && in_item.m_Identifier == this) ? 0.f : in_fRatio;
  for (ChildrenIterator it = Begin(); !it.End(); ++it)
    if ((*it)->IsActiveOrPlaying()) (*it)->MuteNotification(fRatio, in_item, true);
}

// ---- Counts ---------------------------------------------------------------------------------

VXRESULT CVxBus::IncrementPlayCount(::CounterParameters& io_params, bool in_bNewInstance, bool in_bLimitsHandled) {
  // The node's own count (in its activity chunk) goes with the bus's, so that the chunk and the
  // limiter it holds live while something plays here.
  VXRESULT eRes = in_bNewInstance ? IncrementPlayCountValue(io_params.bRoutedToBus, io_params.pChildNode) : VX_Success;
  // The count goes up, and the parents are still visited, even if eRes already holds a failure.
  // DecrementPlayCount lowers the whole chain without asking for a result, so both walks have to
  // cover the same busses.
  if (in_bNewInstance) ++m_uPlayCount;
  if (eRes == VX_Success && !in_bLimitsHandled && !io_params.bIgnoreParentMaxNum) {
    eRes = ProcessGlobalLimiter(io_params, in_bNewInstance);
    // Decides for the busses above: once this bus ignores its parent's limit, the next levels skip
    // their limiter. Their counts go up all the same.
    io_params.bIgnoreParentMaxNum = MaxNumInstIgnoreParent();
  }
  if (CVxBus* pParent = static_cast<CVxBus*>(ParentBus())) {
    CVxParameterNodeBase* pChild = io_params.pChildNode;
    // The parent must see this bus as the child the instance came through. The caller's value is
    // put back afterwards, because the structure is shared by the whole walk.
    io_params.pChildNode = this;
    eRes = GetNewResultCodeForVirtualStatus(eRes, pParent->IncrementPlayCount(io_params, in_bNewInstance, in_bLimitsHandled));
    io_params.pChildNode = pChild;
  }
  // Only the step from 0 to 1 starts ducking; a second or third instance finds it already running.
  if (in_bNewInstance && m_uPlayCount == 1) StartDucking();
  return eRes;
}

void CVxBus::DecrementPlayCount(::CounterParameters& io_params) {
  // The guard keeps an unmatched call from wrapping the unsigned count around to a huge value.
  if (m_uPlayCount) --m_uPlayCount;
  DecrementPlayCountValue(io_params.bRoutedToBus, io_params.pChildNode);
  // Comes after the node's own count was lowered, since the chunk may go only when nothing needs
  // it any more.
  CheckAndDeleteActivityChunk();
  if (CVxBus* pParent = static_cast<CVxBus*>(ParentBus())) {
    CVxParameterNodeBase* pChild = io_params.pChildNode;
    io_params.pChildNode = this;
    pParent->DecrementPlayCount(io_params);
    io_params.pChildNode = pChild;
  }
  VX_ASSERT(!Parent() && "!m_pParentNode");
  // Ducking ends with the last instance, after the parents have been updated.
  if (m_uPlayCount == 0) StopDucking();
}

VXRESULT CVxBus::IncrementPlayCount(CounterParameters& io_params, bool in_bNewInstance, bool in_bLimitsHandled) {
  ::CounterParameters p;
  // Adapts the other parameter structure: the last node becomes the child node, and only the
  // ignore-parent flag is carried back to the caller.
  p.pChildNode = io_params.pLastNode;
  p.bIgnoreParentMaxNum = io_params.bMaxNumInstIgnoreParent;
  const VXRESULT eRes = IncrementPlayCount(p, in_bNewInstance, in_bLimitsHandled);
  io_params.bMaxNumInstIgnoreParent = p.bIgnoreParentMaxNum;
  return eRes;
}

void CVxBus::DecrementPlayCount(CounterParameters& io_params) {
  ::CounterParameters p;
  p.pChildNode = io_params.pLastNode;
  DecrementPlayCount(p);
}

void CVxBus::ApplyMaxNumInstances(VxUInt16 in_uMax) {
  // A limiter already at work lives in the activity chunk and has to be told directly. The stored
  // value covers the case where no chunk exists yet.
  if (VxActivityChunk* pChunk = GetActivityChunk()) pChunk->UpdateMaxNumInstanceGlobal(in_uMax);
  SetStoredMaxNumInstances(in_uMax);
  m_uMaxNumInstances = in_uMax & 0x3FF;
}

// Counts this bus and each one above it. The root answers true and the levels below hand that
// answer down, so the result is true for any chain.
bool CVxBus::IncrementActivityCount(VxUInt16 in_uFlags) {
  ++m_uActivityCount;
  CVxBus* pParent = static_cast<CVxBus*>(ParentBus());
  return pParent ? pParent->IncrementActivityCount(in_uFlags) : true;
}

void CVxBus::UpdateParamTargetsRegistration(bool in_bUpdateContexts) {
  BumpParamsGeneration();
  if (!IsActiveOrPlaying()) return;
  if (in_bUpdateContexts) {
    CVxLEngine::ForEachBusCtx(this, [](void* in_pBus, CVxMixBusCtx* in_pCtx) {
      CVxBus* pBus = in_pCtx->GetBus();
      // Contexts of busses below this one register again too, as the values they use depend on the
      // busses above them.
      if (pBus && pBus->IsOrIsChildOf(static_cast<CVxBus*>(in_pBus))) in_pCtx->UpdateRegistration();
    });
  }
  // Passes false because the contexts, if wanted, were dealt with just above.
  CVxParameterNodeBase::UpdateParamTargetsRegistration(false);
}

void CVxBus::TriggerModulators(const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData,
                               CVxParameterNodeBase* /*in_pFromNode*/, bool in_bStopAtMixing) {
  if (HasModulator() && g_pModulatorMgr) {
    VxModulatorProviderInfo provider(this, VxModulatorScope_Voice);
    provider.pXfrmProvider = this;  // the bus's automated curves give the owner its transforms
    g_pModulatorMgr->Trigger(provider, RtpcCurves(), in_params, io_pData);
  }
  CVxBus* pParent = static_cast<CVxBus*>(ParentBus());
  // With in_bStopAtMixing the walk ends below the first mixing parent, which is not triggered. The
  // test looks at the parent only, so the bus the call starts on is triggered even if it mixes
  // itself.
  if (pParent && !(in_bStopAtMixing && pParent->IsMixingBus())) pParent->TriggerModulators(in_params, io_pData, this, in_bStopAtMixing);
}

void CVxBus::DecrementActivityCount(VxUInt16 in_uFlags) {
  if (m_uActivityCount) --m_uActivityCount;
  if (CVxBus* pParent = static_cast<CVxBus*>(ParentBus())) pParent->DecrementActivityCount(in_uFlags);
}

// ---- Parameters -----------------------------------------------------------------------------

VxReal32 CVxBus::PropValue(VxUInt32 in_id, const VxRTPCKey& in_key) const {
  // Builds a value in a fixed order: the authored value or 0, then the curves by their own
  // accumulation rule, then states, the bus-wide run-time value and the game object's. Without
  // curves, -6 authored, -3 from states, +2 bus-wide and +1.5 for the object give -5.5. A property
  // that was not authored starts at 0, not at its default.
  const VxPropValue* pAuthored = Props().FindProp(in_id);
  VxReal32 f = pAuthored ? pAuthored->fValue : 0.f;
  if (g_pGameSyncMgr && HasRtpcOn(in_id)) {
    for (VxRtpcCurveArray::Iterator it = RtpcCurves().FindByParamID(in_id); it != RtpcCurves().End(); ++it) {
      const VxRtpcCurve* pCurve = *it;
      // Relies on curves for the same property standing next to each other: the first one with
      // another ID ends the run.
      if (pCurve->paramID != in_id) break;
      f = CVxGameSyncMgr::Accumulate(pCurve->accum, f, g_pGameSyncMgr->GetRtpcCurveValue(pCurve, in_key));
    }
  }
  f += GetStateParamValue((VxUInt16)in_id, false);
  VxReal32 fOverride;
  if (GetVxProp(in_id, nullptr, fOverride)) f += fOverride;
  if (in_key.GameObj() && GetVxProp(in_id, in_key.GameObj(), fOverride)) f += fOverride;
  return f;
}

void CVxBus::AddPropsTo(VxSoundParams& io_params, const VxRTPCKey& in_key, VxMutedMap* io_pMuted) const {
  // Each source of a value is walked once (bundle, curves, states, run-time values) and adds its
  // share to the properties still wanted: the sum is the same as property by property, without
  // looking every wanted ID up everywhere.
  const VxUInt64 wanted = io_params.wanted.Bits();
  const VxParamUpdateSrcInfo src(ID(), true, VxParamUpdateSrcType_Prop, 0);
  auto add = [&](VxUInt32 in_id, VxReal32 in_f) {
    // The wanted set is a 64-bit mask, so larger IDs have to be turned away before the shift. A
    // contribution of 0 is dropped here as well.
    if (in_id >= 64 || !((wanted >> in_id) & 1) || in_f == 0.f) return;
    if (VxSoundParams::PropToIdx(in_id) == VxSoundParams::kNoSlot) return;
    if (VxSoundParams::IsNonAdditive(in_id))
      io_params.Accumulate(in_id, src, in_f);
    else
      io_params.Accumulate(in_id, in_f);
  };
  const VxNodePropBundle& props = Props();
  for (VxUInt32 i = 0, n = props.Count(); i < n; ++i) add(props.IDAt(i), props.ValueAt(i).fValue);
  if (g_pGameSyncMgr) {
    for (VxRtpcCurveArray::Iterator it = RtpcCurves().Begin(); it != RtpcCurves().End(); ++it) {
      const VxRtpcCurve* pCurve = *it;
      // Tested before the curve is evaluated, so that unwanted properties do not cost a lookup of
      // the curve's value.
      if (pCurve->paramID < 64 && ((wanted >> pCurve->paramID) & 1))
        add(pCurve->paramID, g_pGameSyncMgr->GetRtpcCurveValue(pCurve, in_key));
    }
  }
  const VxStatePropertyArray& states = StatePropertyList();
  for (VxUInt32 i = 0; i < states.Length(); ++i) add(states[i].key, GetStateParamValue(states[i].key, false));
  if (HasPropValues()) {
    // Visits just the set bits: bits & (bits - 1) clears the lowest one, so a mask of 10100 in
    // binary gives ID 2, then ID 4, then ends.
    for (VxUInt64 bits = wanted; bits; bits &= bits - 1) {
      const VxUInt32 id = (VxUInt32)__builtin_ctzll(bits);
      VxReal32 f;
      if (GetVxProp(id, nullptr, f)) add(id, f);
      if (in_key.GameObj() && GetVxProp(id, in_key.GameObj(), f)) add(id, f);
    }
  }
  VxReal32 fMute;
  // The mute ratio is not summed with the other properties but entered in the map under this bus.
  // Reason 0 sets the entry apart from the one made by BackgroundMusicKey.
  if (io_pMuted && HasPropValues() && GetVxProp(VxPropID_MuteRatio, nullptr, fMute)) {
    VxMutedMapItem key;
    key.m_Identifier = this;
    key.m_bIsGlobal = true;
    key.m_eReason = 0;
    io_pMuted->Set(key, fMute);
  }
}

VXRESULT CVxBus::GetAudioParameters(VxSoundParams& io_params, VxMutedMap& io_muted, const VxRTPCKey& in_key,
                                    const CVxParameterNodeBase* in_pStopNode) {
  // A loop up the chain: no depth of bus tree costs stack.
  for (CVxBus* pBus = this; pBus && pBus != in_pStopNode; pBus = static_cast<CVxBus*>(pBus->ParentBus())) {
    // Runs for each bus below in_pStopNode, which is itself left out; with a null stop node the
    // walk reaches the root. The ducked volume is not part of AddPropsTo and has to be added
    // separately.
    if (io_params.wanted.IsSet(VxPropID_Volume)) io_params.AddToVolume(pBus->GetDuckedVolume(VxPropID_Volume));
    pBus->AddPropsTo(io_params, in_key, &io_muted);
    if (s_bIsBackgroundMusicMuted && pBus->m_bInMusicBusList) io_muted.Set(pBus->BackgroundMusicKey(), 0.f);
    // Only the first bus on the way up gives its bus volume.
    io_params.wanted.UnsetBit(VxPropID_BusVolume);
  }
  return VX_Success;
}

void CVxBus::GetControlBusParams(VxSoundParams& io_params, const VxRTPCKey& in_key) {
  // Each bus adds its own values, then what the busses above it give as its output-bus values,
  // up to the first mixing bus (which is not read). Computed from the top of that chain down,
  // one level at a time, so that no depth of bus tree costs stack beyond the chain's pointers
  // (no tree is deeper than the bound).
  CVxBus* aChain[VX_MAX_NODE_TREE_DEPTH + 1];
  VxUInt32 n = 0;
  for (CVxBus* p = this; p && n <= VX_MAX_NODE_TREE_DEPTH; p = static_cast<CVxBus*>(p->ParentBus())) {
    // The test on n lets the starting bus in even if it mixes; only a mixing bus further up ends
    // the chain.
    if (n && p->IsMixingBus()) break;
    aChain[n++] = p;
  }
  // The aux sends belong to the starting bus alone, so the levels above are not asked for them.
  const PropertyBitArray upperWanted(io_params.wanted.Bits() & ~PropertyBitArray::UserAuxProps().Bits() &
                                     ~PropertyBitArray::GameDefinedProps().Bits());
  VxSoundParams aLevels[2];
  const VxSoundParams* pUpper = nullptr;
  // Runs from the top of the chain to the starting bus. With three busses, k = 2 fills aLevels[0],
  // k = 1 fills aLevels[1] while reading [0], and k = 0 writes into io_params while reading [1].
  for (VxUInt32 k = n; k-- > 0;) {
    VxSoundParams* pCur = &io_params;
    if (k) {
      pCur = &aLevels[k & 1];  // never the one above, which is the other
      *pCur = VxSoundParams();
      pCur->wanted = upperWanted;
    }
    aChain[k]->AddPropsTo(*pCur, in_key, nullptr);
    pCur->AddToBusVolume(aChain[k]->GetDuckedVolume(VxPropID_BusVolume));
    if (pUpper) {
      // What the upper bus gives as bus volume and what it gathered from above both become
      // output-bus volume here. With bus volumes of -2, -3 and -4 dB from the bottom up and
      // nothing else set, the middle level holds -3 and -4, and the bottom one ends with -2 and
      // -7.
      pCur->AddToOutputBusVolume(pUpper->BusVolume());
      pCur->AddToOutputBusVolume(pUpper->OutputBusVolume());
      if (VxSoundParams::IsNonAdditive(VxPropID_OutputBusLPF)) {
        pCur->CopyNonAdditive(*pUpper);
      } else {
        pCur->Accumulate(VxPropID_OutputBusLPF, pUpper->OutputBusLPF());
        pCur->Accumulate(VxPropID_OutputBusHPF, pUpper->OutputBusHPF());
      }
    }
    pUpper = pCur;
  }
}

void CVxBus::GetMixingBusParameters(VxSoundParams& io_params, const VxRTPCKey& in_key) {
  VX_ASSERT(IsMixingBus());
  // Adds to what the caller wants instead of replacing it, so that properties already asked for
  // are still computed.
  io_params.wanted = PropertyBitArray(io_params.wanted.Bits() | PropertyBitArray::Bit(VxPropID_BusVolume) |
                                      PropertyBitArray::UserAuxProps().Bits() | PropertyBitArray::GameDefinedProps().Bits() |
                                      PropertyBitArray::OutputBusProps().Bits() | PropertyBitArray::SpatialAudioProps().Bits());
  GetControlBusParams(io_params, in_key);
  // A mixing bus applies its bus volume itself, so the value is folded into the volume. This needs
  // GetControlBusParams to have run.
  io_params.AddToVolume(io_params.BusVolume());
  for (VxUInt32 i = 0; i < 4; ++i) io_params.userAuxBusIDs[i] = GetAuxBusSend(i);
  // The flag is written in both cases, because io_params may arrive with it set from an earlier
  // use.
  if (NodeFlags() & Flag_UseGameAuxSends)
    io_params.flags |= VxSoundParams::Flag_UseGameAuxSends;
  else
    io_params.flags &= (VxUInt16)~VxSoundParams::Flag_UseGameAuxSends;
  io_params.reflectionsBusID = GetReflectionsAuxBus();
}

void CVxBus::GetNonMixingBusParameters(VxSoundParams& io_params, const VxRTPCKey& in_key) {
  if (IsMixingBus()) return;
  // Here the wanted set is replaced: only the bus volume and the output-bus properties matter for
  // a bus that does not mix.
  io_params.wanted = PropertyBitArray(PropertyBitArray::Bit(VxPropID_BusVolume) | PropertyBitArray::OutputBusProps().Bits());
  GetControlBusParams(io_params, in_key);
  // The bus's own volume moves into the output-bus volume and is then zeroed, so it cannot be
  // counted twice. From -2 and -7 dB the result is 0 and -9.
  io_params.AddToOutputBusVolume(io_params.BusVolume());
  io_params.SetBusVolume(0.f);
}

VxReal32 CVxBus::GetDuckedVolume(VxUInt32 in_ePropID) const {
  VX_ASSERT(DuckList(in_ePropID) && "pDuckedList");
  if (in_ePropID != VxPropID_Volume && in_ePropID != VxPropID_BusVolume) return 0.f;
  const VxReal32 f = m_fDuckSum[in_ePropID == VxPropID_Volume ? 0 : 1];
  // The floor limits the sum of all duckers, not each one: a sum of -12 dB with a floor of -9
  // gives -9.
  return f < m_fDuckFloorDb ? m_fDuckFloorDb : f;
}

void CVxBus::DuckItemChanged(VxUInt32 in_eProp) {
  BumpParamsGeneration();
  const DuckItems* pList = DuckList(in_eProp);
  if (!pList) return;
  // Summed afresh over the list instead of adjusted by a difference, so rounding errors cannot
  // pile up over many fades. Two duckers at -4 and -6 dB give -10; the floor is applied later, in
  // GetDuckedVolume.
  VxReal32 f = 0.f;
  for (DuckItems::IteratorEx it = pList->BeginEx(); it.pItem; ++it) f += it.pItem->Item.item->m_fCurrentDb;
  m_fDuckSum[in_eProp == VxPropID_Volume ? 0 : 1] = f;
}

void CVxBus::SetVxProp(VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj, VxUInt32 in_eValueMeaning, VxReal32 in_fValue,
                       VxUInt32 in_eFadeCurve, VxInt32 in_iTransitionMs) {
  BumpParamsGeneration();
  // Properties beyond the bus volume cannot be set this way; the call asserts and leaves the bus
  // as it was.
  if (in_ePropID > VxPropID_BusVolume) {
    VX_ASSERT(false);
    return;
  }
  const VxUInt32 eReason = in_ePropID == VxPropID_Volume || in_ePropID == VxPropID_BusVolume ? 103u
                           : in_ePropID == VxPropID_Pitch                                   ? 102u
                           : in_ePropID == 2                                                ? 105u
                                                                                            : 108u;
  // Only the bus volume can differ per game object.
  CVxRegisteredObj* pObj = in_ePropID == VxPropID_BusVolume ? in_pGameObj : nullptr;
  const VxGameObjectID objID = pObj ? pObj->ID() : VX_INVALID_GAME_OBJECT;
  VxMonitor::Monitor_SetParamNotif_Float(eReason, ID(), true, objID, in_fValue, in_eValueMeaning, in_iTransitionMs);
  const bool bEffective = (in_eValueMeaning == VxValueMeaning_Offset && in_fValue != 0.f) ||
                          (in_eValueMeaning == VxValueMeaning_Absolute && in_fValue != GetAuthoredProp(in_ePropID).fValue);
  // The second monitor message is kept for real differences: an offset of 0, or an absolute value
  // equal to the authored one, posts only the first. The transition below is started in either
  // case.
  if (bEffective) VxMonitor::Monitor_ParamChanged(eReason, ID(), true, objID);
  // The node's transition stores the value and pushes each change to the parameter targets.
  if (CVxSIS* p = GetOrCreateSIS(pObj)) StartSISTransition(p, in_ePropID, in_fValue, in_eValueMeaning, in_eFadeCurve, in_iTransitionMs);
}

void CVxBus::Mute(CVxRegisteredObj* in_pGameObj, VxUInt32 in_eCurve, VxInt32 in_iTimeMs) {
  BumpParamsGeneration();
  VxMonitor::Monitor_SetParamNotif_Float(100, ID(), true, VX_INVALID_GAME_OBJECT, 0.0f, 0, in_iTimeMs);
  VxMonitor::Monitor_ParamChanged(100, ID(), true, VX_INVALID_GAME_OBJECT);
  VxMonitor::Monitor_BusNotification(ID(), VxMonitorData::BusNotif_Mute, false, 0);
  // A bus is muted for everyone: a mute for one game object changes nothing but the monitor.
  if (in_pGameObj) return;
  // The null object selects the bus-wide set. The transition fades its mute ratio to 0 over the
  // given time.
  if (CVxSIS* p = GetOrCreateSIS(nullptr)) StartSisMuteTransitions(p, 0.0f, in_eCurve, in_iTimeMs);
}

void CVxBus::Unmute(CVxRegisteredObj* in_pGameObj, VxUInt32 in_eCurve, VxInt32 in_iTimeMs) {
  BumpParamsGeneration();
  VxMonitor::Monitor_BusNotification(ID(), VxMonitorData::BusNotif_Unmute, false, 0);
  CVxParameterNodeBase::Unmute(in_pGameObj, in_eCurve, in_iTimeMs);
}

void CVxBus::UnmuteAll(VxUInt32 in_eCurve, VxInt32 in_iTimeMs) { Unmute(nullptr, in_eCurve, in_iTimeMs); }

void CVxBus::PushBusParamUpdate(VxUInt32 in_ePropID, VxParamUpdateSrcType in_eSrc, VxUInt32 in_srcID, VxReal32 in_fValue,
                                VxReal32 in_fDelta) {
  // HDR values are fetched by GetHdrGainComputer and GetHdrBallistics, so a raised flag is enough
  // for them. Other properties are pushed to the parameter targets at once, for all game objects.
  if (in_ePropID == VxPropID_HdrThreshold || in_ePropID == VxPropID_HdrRatio) {
    m_bHdrThresholdChanged = true;
    return;
  }
  if (in_ePropID == VxPropID_HdrReleaseTime) {
    m_bHdrReleaseChanged = true;
    return;
  }
  PushParamUpdate(in_ePropID, nullptr, true, in_fValue, in_fDelta, in_eSrc, in_srcID);
}

// ---- HDR ------------------------------------------------------------------------------------

bool CVxBus::GetHdrGainComputer(VxReal32& out_fThreshold, VxReal32& out_fRatio) {
  const VxRTPCKey key;
  out_fThreshold = PropValue(VxPropID_HdrThreshold, key);
  // PropValue would start an unauthored ratio at 0, so the default table is used when the bundle
  // has none. The threshold needs no such step, as it simply starts at 0.
  out_fRatio = Props().FindProp(VxPropID_HdrRatio) ? PropValue(VxPropID_HdrRatio, key) : g_VxPropDefault[VxPropID_HdrRatio].fValue;
  // Reading clears the flag, so a change is reported to one caller only. The constructor sets it,
  // which makes the first call report a change.
  const bool b = m_bHdrThresholdChanged;
  m_bHdrThresholdChanged = false;
  return b;
}

bool CVxBus::GetHdrBallistics(VxReal32& out_fReleaseTime, bool& out_bReleaseMode) {
  const VxRTPCKey key;
  out_fReleaseTime = Props().FindProp(VxPropID_HdrReleaseTime) ? PropValue(VxPropID_HdrReleaseTime, key)
                                                                 : g_VxPropDefault[VxPropID_HdrReleaseTime].fValue;
  out_bReleaseMode = m_bHdrReleaseStyle;
  // Taken and cleared like the threshold flag, but on its own, so that fetching one pair of values
  // does not hide a change in the other.
  const bool b = m_bHdrReleaseChanged;
  m_bHdrReleaseChanged = false;
  return b;
}

void CVxBus::ClampWindowTop(VxReal32& io_fValue) const {
  const VxPropValue* pMin = Props().FindProp(VxPropID_HdrWindowTopMin);
  const VxPropValue* pMax = Props().FindProp(VxPropID_HdrWindowTopMax);
  const VxReal32 fMin = pMin ? pMin->fValue : 0.f;
  const VxReal32 fMax = pMax ? pMax->fValue : 200.f;
  // Without authored limits the range is 0 to 200, so -5 becomes 0 and 250 becomes 200. The upper
  // limit is tested last and wins if the two contradict each other.
  if (io_fValue < fMin) io_fValue = fMin;
  if (io_fValue > fMax) io_fValue = fMax;
}

// ---- Ducking: the ducking side --------------------------------------------------------------

VXRESULT CVxBus::AddDuck(VxUniqueID in_targetID, VxReal32 in_fDuckDb, VxInt32 in_iFadeOutMs, VxInt32 in_iFadeInMs,
                         VxCurveInterpolation in_eCurve, VxUInt32 in_eProp) {
  VX_ASSERT(in_targetID && "in_BusID");
  // Only the volume and the bus volume can be ducked; any other target would reach a list that
  // does not exist.
  if (in_eProp != VxPropID_Volume && in_eProp != VxPropID_BusVolume) return VX_InvalidParameter;
  // A target has one entry per ducking bus, so a second call for the same target overwrites the
  // first, its property included.
  VxDuckInfo* pInfo = m_duckTargets.Set(in_targetID);
  if (!pInfo) return VX_InsufficientMemory;
  pInfo->DuckDb = in_fDuckDb;
  pInfo->FadeOutMs = in_iFadeOutMs;
  pInfo->FadeInMs = in_iFadeInMs;
  pInfo->FadeShape = in_eCurve;
  pInfo->DuckedProp = in_eProp;
  // The target need not be loaded: the entry stays, and UpdateDuckedBus looks the bus up again at
  // each phase change. If ducking is under way already, a loaded target is ducked at once, without
  // a fade.
  if (CVxBus* pTarget = LookupBus(in_targetID)) {
    if (m_eDuckPhase != DuckPhase_None) pTarget->Duck(ID(), in_fDuckDb, 0, in_eCurve, in_eProp);
    pTarget->Release();
  }
  return VX_Success;
}

VXRESULT CVxBus::RemoveDuck(VxUniqueID in_targetID) {
  VX_ASSERT(g_pIndex && "g_pIndex");
  if (VxDuckInfo* pInfo = m_duckTargets.Exists(in_targetID)) {
    if (CVxBus* pTarget = LookupBus(in_targetID)) {
      // Needs the fade shape and property from pInfo, so it has to come before Unset removes the
      // entry.
      pTarget->Unduck(ID(), 0, pInfo->FadeShape, pInfo->DuckedProp);
      pTarget->Release();
    }
    m_duckTargets.Unset(in_targetID);
  }
  return VX_Success;
}

VXRESULT CVxBus::RemoveAllDuck() {
  m_duckTargets.RemoveAll();
  return VX_Success;
}

void CVxBus::SetRecoveryTime(VxUInt32 in_uSamples) {
  // A recovery no longer than one audio frame counts as none: with 512 samples per frame, 512
  // becomes 0 and 513 stays. StopDucking then releases the targets straight away.
  m_uDuckReleaseSamples = in_uSamples > (VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF) ? in_uSamples : 0;
}

void CVxBus::StartDucking() {
  m_eDuckPhase = DuckPhase_Ducking;
  UpdateDuckedBus();
}

void CVxBus::StopDucking() {
  // The request stands last because it queues an action. It is made only if there is a recovery
  // time and something to duck, and its failure falls back to an immediate release.
  if (m_uDuckReleaseSamples == 0 || m_duckTargets.IsEmpty() || RequestDuckNotif() != VX_Success)
    m_eDuckPhase = DuckPhase_None;
  else
    m_eDuckPhase = DuckPhase_Recovering;
  UpdateDuckedBus();
}

VXRESULT CVxBus::RequestDuckNotif() {
  CVxActionDuck* pAction = CVxActionDuck::Create();
  if (!pAction) return VX_Fail;
  pAction->SetDelayTime(m_uDuckReleaseSamples);
  // Reads the delay back to be sure the action took it in full. If not, the request fails, since a
  // wrong delay would end the recovery at the wrong time.
  if ((VxUInt32)pAction->GetDelayTime() != m_uDuckReleaseSamples) {
    pAction->Release();
    return VX_Fail;
  }
  pAction->SetElementID(VexloObjectIDext{ID(), true});
  VxPendingAction* pEntry = VxNew(VxMemID_Object, VxPendingAction(nullptr));
  if (!pEntry) {
    pAction->Release();
    return VX_Fail;
  }
  pEntry->pAction = pAction;
  CVxEventExecution::EnqueueOrExecuteAction(pEntry, 0, false);
  pAction->Release();  // the pending entry holds its own reference
  return VX_Success;
}

void CVxBus::DuckNotif() {
  // The action may arrive after the bus has started to play again. The phase is Ducking by then,
  // and the late call must not release the targets.
  if (m_eDuckPhase != DuckPhase_Recovering) return;
  m_eDuckPhase = DuckPhase_None;
  UpdateDuckedBus();
}

void CVxBus::UpdateDuckedBus() {
  for (DuckTargets::IteratorEx it = m_duckTargets.BeginEx(); it.pItem; ++it) {
    const VxUniqueID targetID = it.pItem->Item.key;
    // A copy, so the values hold for the whole call whatever happens to the entry.
    const VxDuckInfo info = it.pItem->Item.item;
    CVxBus* pTarget = LookupBus(targetID);
    // A target that is not loaded is passed over without an error; its entry stays for the next
    // phase change.
    if (!pTarget) continue;
    switch (m_eDuckPhase) {
      case DuckPhase_None: pTarget->Unduck(ID(), info.FadeInMs, info.FadeShape, info.DuckedProp); break;
      case DuckPhase_Ducking: pTarget->Duck(ID(), info.DuckDb, info.FadeOutMs, info.FadeShape, info.DuckedProp); break;
      // During recovery the target is held at the level it has reached; the fade back starts with
      // DuckNotif.
      case DuckPhase_Recovering: pTarget->PauseDuck(ID()); break;
      default: VX_ASSERT(!"Unknown Ducking State"); break;
    }
    pTarget->Release();
  }
}

// ---- Ducking: the ducked side ---------------------------------------------------------------

CVxDuckItem* CVxBus::FindDuckItem(VxUniqueID in_duckerID, VxUInt32 in_eProp) const {
  const DuckItems* pList = DuckList(in_eProp);
  CVxDuckItem* const* pp = pList ? pList->Exists(in_duckerID) : nullptr;
  return pp ? *pp : nullptr;
}

void CVxBus::Duck(VxUniqueID in_duckerID, VxReal32 in_fDuckDb, VxInt32 in_iFadeOutMs, VxCurveInterpolation in_eCurve,
                  VxUInt32 in_eProp) {
  DuckItems* pList = DuckList(in_eProp);
  VX_ASSERT(pList && "pDuckedList");
  if (!pList) return;
  CVxDuckItem* pItem = FindDuckItem(in_duckerID, in_eProp);
  if (!pItem) {
    pItem = VxNew(VxMemID_Object, CVxDuckItem());
    // The item has to be in the list before Init ties it to this bus. If the list has no room, the
    // item is deleted and the duck is dropped, though the monitor still gets its message.
    if (pItem && !pList->Set(in_duckerID, pItem)) {
      VxDelete(VxMemID_Object, pItem);
      pItem = nullptr;
    }
    if (pItem) pItem->Init(this);
  }
  VxMonitor::Monitor_BusNotification(ID(), VxMonitorData::BusNotif_DuckingBegins, false, 0);
  if (!pItem) return;
  // Cleared so that a duck arriving during a release takes the item over; the new transition then
  // replaces the fade back.
  pItem->m_bReleasing = false;
  pItem->StartTransition(in_fDuckDb, VxValueMeaning_Offset, in_eCurve, in_iFadeOutMs, in_eProp);
}

void CVxBus::Unduck(VxUniqueID in_duckerID, VxInt32 in_iFadeInMs, VxCurveInterpolation in_eCurve, VxUInt32 in_eProp) {
  VX_ASSERT(DuckList(in_eProp) && "pDuckedList");
  CVxDuckItem* pItem = FindDuckItem(in_duckerID, in_eProp);
  if (!pItem) return;
  pItem->m_bReleasing = true;
  // The item fades to 0 dB but stays in the list, ready for the next Duck from the same bus. The
  // destructor is what frees it.
  pItem->StartTransition(0.f, VxValueMeaning_Default, in_eCurve, in_iFadeInMs, in_eProp);
  CheckDuck();
}

void CVxBus::PauseDuck(VxUniqueID in_duckerID) {
  // The caller names no property, so both lists are searched for the ducking bus.
  for (VxUInt32 eProp : {(VxUInt32)VxPropID_Volume, (VxUInt32)VxPropID_BusVolume}) {
    if (CVxDuckItem* pItem = FindDuckItem(in_duckerID, eProp)) {
      pItem->m_bReleasing = false;
      // A transition of zero length to the current level stops a running fade where it is: an item
      // that has reached -4 dB stays at -4.
      pItem->StartTransition(pItem->m_fCurrentDb, VxValueMeaning_Absolute, VxCurveInterpolation_Linear, 0, eProp);
    }
  }
}

void CVxBus::CheckDuck() {
  for (const DuckItems* pList : {&m_volumeDuckers, &m_busVolumeDuckers})
    for (DuckItems::IteratorEx it = pList->BeginEx(); it.pItem; ++it)
      if (it.pItem->Item.item->m_fCurrentDb < -0.01f) return;
  VxMonitor::Monitor_BusNotification(ID(), VxMonitorData::BusNotif_DuckingEnds, false, 0);
}

void CVxBus::SetMaxDuckVolume(VxReal32 in_fDb) {
  BumpParamsGeneration();
  if (in_fDb == m_fDuckFloorDb) return;
  // Both effective volumes are taken before and after the new floor, and only a real difference is
  // pushed. With a sum of -12 dB, moving the floor from -9 to -6 pushes -6 with a delta of 3; with
  // a sum of -4 nothing is sent.
  const VxReal32 fBus0 = GetDuckedVolume(VxPropID_BusVolume), fVol0 = GetDuckedVolume(VxPropID_Volume);
  m_fDuckFloorDb = in_fDb;
  const VxReal32 fBus1 = GetDuckedVolume(VxPropID_BusVolume), fVol1 = GetDuckedVolume(VxPropID_Volume);
  if (fBus1 != fBus0) PushBusParamUpdate(VxPropID_BusVolume, VxParamUpdateSrcType_Duck, ID(), fBus1, fBus1 - fBus0);
  if (fVol1 != fVol0) PushBusParamUpdate(VxPropID_Volume, VxParamUpdateSrcType_Duck, ID(), fVol1, fVol1 - fVol0);
}

// ---- Background music -----------------------------------------------------------------------

VxMutedMapItem CVxBus::BackgroundMusicKey() const {
  // Mute and unmute both use this key, so the unmute addresses the very entry the mute made.
  VxMutedMapItem key;
  key.m_Identifier = this;
  key.m_bIsGlobal = true;
  key.m_bIsPersistent = false;
  key.m_eReason = kBgmMuteReason;
  return key;
}

void CVxBus::SetAsBackgroundMusicBus() {
  VxAutoLock<CVxLock> lock(m_BackgroundMusicLock);
  if (m_bInMusicBusList) return;
  if (!s_BGMBusses.AddLast(this)) return;  // no room: the bus simply stays out
  // Set before the mute below, so that MuteNotification already treats the bus as listed. A bus
  // that joins while the music is muted is silenced at once.
  m_bInMusicBusList = true;
  if (s_bIsBackgroundMusicMuted) BackgroundMusic_Mute();
}

void CVxBus::UnsetAsBackgroundMusicBus() {
  VxAutoLock<CVxLock> lock(m_BackgroundMusicLock);
  if (!m_bInMusicBusList) return;
  for (VxUInt32 i = 0; i < s_BGMBusses.Length(); ++i) {
    if (s_BGMBusses[i] == this) {
      // The order of this list carries no meaning, so the last entry may fill the gap; s_TopBusses
      // has to keep its order instead.
      s_BGMBusses.EraseSwap(i);
      break;
    }
  }
  // Must be cleared before the unmute: while it is set and the music is muted, MuteNotification
  // would turn the restored ratio back into 0.
  m_bInMusicBusList = false;
  BackgroundMusic_Unmute();
  if (s_BGMBusses.Length() == 0) s_BGMBusses.Term();
}

void CVxBus::SetBackgroundMusicMute(bool in_bMute) {
  BumpParamsGeneration();
  // A session activation may come from another thread while the audio thread changes the
  // busses' children: the global lock comes first (the order every engine path takes), then the
  // background-music lock.
  CVxFunctionCritical globalLock;
  VxAutoLock<CVxLock> lock(m_BackgroundMusicLock);
  // A repeated request ends here, so neither the busses nor the callback hear of it twice.
  if (s_bIsBackgroundMusicMuted == in_bMute) return;
  // Written before the loop for the same reason as above: on an unmute, MuteNotification must no
  // longer see the muted state, or the children would stay at 0.
  s_bIsBackgroundMusicMuted = in_bMute;
  for (VxUInt32 i = 0; i < s_BGMBusses.Length(); ++i) {
    if (in_bMute)
      s_BGMBusses[i]->BackgroundMusic_Mute();
    else
      s_BGMBusses[i]->BackgroundMusic_Unmute();
  }
  // Called only on an actual change and after all listed busses have been told. Both locks are
  // still held while it runs.
  if (g_settings.pfnBackgroundMusicChange)
    g_settings.pfnBackgroundMusicChange(in_bMute, g_settings.pBackgroundMusicChangeCookie);
}

void CVxBus::MuteBackgroundMusic() { SetBackgroundMusicMute(true); }
void CVxBus::UnmuteBackgroundMusic() { SetBackgroundMusicMute(false); }

void CVxBus::BackgroundMusic_Mute() { MuteNotification(0.f, BackgroundMusicKey(), true); }

void CVxBus::BackgroundMusic_Unmute() {
  // A bus muted by other means keeps its own level.
  VxReal32 fRatio = 1.f;
  // The starting value of 1 is full level and serves when no mute ratio has been set. A bus muted
  // to 0 by Mute sends 0 again, so it stays silent when the background music returns.
  GetVxProp(VxPropID_MuteRatio, nullptr, fRatio);
  MuteNotification(fRatio, BackgroundMusicKey(), true);
}
