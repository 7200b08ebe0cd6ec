/*
 * Collects parameter changes as packed bytes in one shared static buffer and hands a finished
 * record to the monitor as a single item. An opening brace writes a header at the start of the
 * empty buffer, the Log functions append to it and mark it as holding something real, and the
 * closing brace posts or drops the bytes and rewinds the write pointer. A write pointer equal to
 * the buffer start therefore means that no record is open. A stack of source IDs runs beside the
 * buffer, so opens and closes must pair in nesting order. A failed growth or push clears the
 * success flag, which keeps the whole record from being posted.
 */
#include "monitor/VxDeltaMonitor.h"

#include "base/VxHash.h"
#include "bus/VxMixBusCtx.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "gamesync/VxGameSyncMgr.h"
#include "lower/VxLEngine.h"
#include "lower/VxVPL.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "monitor/VxMonitorDataCreator.h"
#include "playback/VxPBI.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/VxVPLSrcCbxNode.h"

VxUInt8* VxDeltaMonitorEnabled::m_pData = nullptr;
VxUInt8* VxDeltaMonitorEnabled::m_pWritePtr = nullptr;
// Mirrors m_uSize of the current m_Buffers entry, as m_pData mirrors its pointer; ReallocBuffer
// asserts both and must update them together.
VxUInt32 VxDeltaMonitorEnabled::m_cReserved = 0;
VxDeltaMonitorEnabled::DeltaBuffers VxDeltaMonitorEnabled::m_Buffers;
VxUInt32 VxDeltaMonitorEnabled::m_uBufferIdx = 0;
VxDeltaMonitorEnabled::SourceStack VxDeltaMonitorEnabled::m_Stack;
VxUInt32 VxDeltaMonitorEnabled::m_idSource = 0;
VxUInt32 VxDeltaMonitorEnabled::m_idSound = 0;
VxUInt32 VxDeltaMonitorEnabled::m_pipelineID = 0;
VxUInt32 VxDeltaMonitorEnabled::m_idRTPC = 0;
VxUInt32 VxDeltaMonitorEnabled::m_idTargetPrevSound = 0;
VxUInt32 VxDeltaMonitorEnabled::m_uHeaderStackBase = 0;
bool VxDeltaMonitorEnabled::m_bActive = false;
bool VxDeltaMonitorEnabled::m_bSerializeSuccess = true;
bool VxDeltaMonitorEnabled::m_bRealDelta = false;
bool VxDeltaMonitorEnabled::m_bLogGameSyncs = false;

namespace {
// Room each record writer asks for before writing.
constexpr VxUInt32 kRtpcRecordRoom = 26;
// With every optional field present the record takes 8 + 4 + 1 + 16 + 4 + 4 + 1 + 1 + 4 = 43
// bytes.
constexpr VxUInt32 kKeyAddedRoom = 44;
constexpr VxUInt32 kKeyRemovedRoom = 8;
constexpr VxUInt32 kUpdateRoom = 25;
// Exact for the full form, 1 + 1 + 4 + 4; the live-edit form of LogDelta needs 1 + 3 + 3 = 7.
constexpr VxUInt32 kDeltaRoom = 10;
constexpr VxUInt32 kListenerDeltaRoom = 12;
constexpr VxUInt32 kDestroyedRoom = 10;
}  // namespace

// ---- Life -----------------------------------------------------------------------------------

VXRESULT VxDeltaMonitorEnabled::Init() {
  m_bActive = m_bLogGameSyncs = m_bRealDelta = false;
  m_bSerializeSuccess = true;
  m_idSource = m_idSound = m_pipelineID = m_idRTPC = 0;
  // The flags and IDs above are reset on a repeated call too; only the allocation is skipped.
  if (m_pData) return VX_Success;  // already initialised: keep the buffer
  DeltaBuffer* pEntry = m_Buffers.AddLast();
  if (!pEntry) return VX_InsufficientMemory;
  VxUInt8* pData = static_cast<VxUInt8*>(VX::MemoryMgr::Malloc(VxMemID_Profiler, kGrowStep));
  if (!pData) {
    // The entry was added before its memory existed, so it is taken out again and the array
    // storage released, leaving m_pData null and the state as if Init had not run.
    m_Buffers.RemoveLast();
    m_Buffers.Term();
    return VX_InsufficientMemory;
  }
  pEntry->m_pData = pData;
  pEntry->m_uSize = kGrowStep;
  m_uBufferIdx = m_Buffers.Length() - 1;
  m_pData = m_pWritePtr = pData;
  m_cReserved = kGrowStep;
  return VX_Success;
}

void VxDeltaMonitorEnabled::Term() {
  // Frees through the entries alone: m_pData aliases one of them, so freeing it as well would
  // release the same block twice.
  for (VxUInt32 i = 0; i < m_Buffers.Length(); ++i)
    if (m_Buffers[i].m_pData) VX::MemoryMgr::Free(VxMemID_Profiler, m_Buffers[i].m_pData);
  m_Buffers.Term();
  m_Stack.Term();
  m_pData = m_pWritePtr = nullptr;
  m_cReserved = 0;
  m_uBufferIdx = 0;
  m_bActive = false;
  m_idSound = m_idSource = 0;
}

// ---- Room and posting -------------------------------------------------------------------------

bool VxDeltaMonitorEnabled::ReallocBuffer(VxUInt32 in_n) {
  if (!m_pData || m_uBufferIdx >= m_Buffers.Length()) {
    m_bSerializeSuccess = false;
    return false;
  }
  DeltaBuffer& entry = m_Buffers[m_uBufferIdx];
  VX_ASSERT(entry.m_uSize == m_cReserved && "m_Buffers[m_uBufferIdx].m_uSize == m_cReserved");
  VX_ASSERT(entry.m_pData == m_pData && "m_Buffers[m_uBufferIdx].m_pData == m_pData");
  // Added in 64 bits so that the sum cannot wrap. With 1024 reserved, a request for 26 gives 2048
  // and one for 3000 gives 4024. The request is added to the full capacity, not to the bytes
  // written, so the result is large enough wherever the write pointer stands.
  const VxUInt64 uNew = (VxUInt64)m_cReserved + (in_n <= kGrowStep ? kGrowStep : in_n);
  VxUInt8* pNew = uNew > 0xFFFFFFFFu ? nullptr
                                      : static_cast<VxUInt8*>(VX::MemoryMgr::Realloc(VxMemID_Profiler, m_pData, (size_t)uNew));
  // The old pointers and capacity stay in force, so the brace can still be closed and the buffer
  // emptied; only the record is lost.
  if (!pNew) {
    m_bSerializeSuccess = false;
    return false;
  }
  // The block may have moved, so the write position is carried over as an offset. This must come
  // before m_pData is overwritten, since the offset is measured from the old start.
  m_pWritePtr = pNew + (m_pWritePtr - m_pData);
  m_pData = entry.m_pData = pNew;
  m_cReserved = entry.m_uSize = (VxUInt32)uNew;
  return true;
}

bool VxDeltaMonitorEnabled::Post() {
  const VxUInt32 n = Written();
  if (n == 0) return true;
  VxMonitorDataCreator creator(VxMonitorData::MonitorDataParamDelta, VxMonitorData::kVarLenDataPos + n);
  VxUInt8* p = creator.Bytes();
  if (!p) {
    VxMonitor::SetDeltaRecap();
    return false;
  }
  std::memcpy(p + 4, &n, 4);
  std::memcpy(p + VxMonitorData::kVarLenDataPos, m_pData, n);
  return true;
}

bool VxDeltaMonitorEnabled::PostIfReal() {
  // True also covers having nothing to post. False means that a real delta was lost, either
  // because a step of the record failed or because Post found no room. The buffer is emptied in
  // each case, so the next brace finds it idle.
  const bool bResult = !(m_bActive && m_bRealDelta) || (m_bSerializeSuccess && Post());
  Empty();
  return bResult;
}

// ---- Braces -----------------------------------------------------------------------------------

void VxDeltaMonitorEnabled::OpenObjectBrace(VxUInt32 in_id) {
  if (!m_bActive) return;
  // Saves the enclosing source rather than the new one. From source 0, opening 7 pushes 0 and
  // opening 9 pushes 7; closing then brings back 7, and after that 0.
  if (!m_Stack.AddLast(m_idSource)) {
    m_bSerializeSuccess = false;
    return;
  }
  m_idSource = in_id;
}

void VxDeltaMonitorEnabled::CloseObjectBrace() {
  // An empty stack is tolerated, as when a scope opened while the log was off closes after it was
  // switched on.
  if (!m_bActive || m_Stack.Length() == 0) return;
  m_idSource = m_Stack[m_Stack.Length() - 1];
  m_Stack.RemoveLast();
}

bool VxDeltaMonitorEnabled::StartRecord(VxUInt8 in_uType, VxUInt32 in_id) {
  // Both tests are needed: an update brace leaves m_idSound at 0 but has bytes in the buffer, and
  // a header written behind them would be read as part of that record.
  if (!m_pData || m_idSound != 0 || m_pWritePtr != m_pData) return false;
  // No CheckSize: the buffer is empty and holds at least kGrowStep bytes, far more than these 5.
  Put<VxUInt8>(in_uType);
  Put<VxUInt32>(in_id);
  m_bSerializeSuccess = true;
  m_bRealDelta = false;
  // Taken before the caller pushes its own object brace. If the depth is 0 here, the outer brace
  // makes it 1 and an inner one 2; the inner close returns to 1, still above the base, and the
  // outer close returns to 0 and posts.
  m_uHeaderStackBase = m_Stack.Length();
  return true;
}

void VxDeltaMonitorEnabled::OpenSoundBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID) {
  if (!m_bActive) return;
  // Only the outermost brace writes the header and starts the flags afresh: an inner one must
  // neither drop what the outer one logged before it nor forget a failure.
  if (StartRecord(VxDeltaType_SoundBrace, in_pipelineID)) {
    m_idSound = in_soundID;
    m_pipelineID = in_pipelineID;
  }
  OpenObjectBrace(in_soundID);
}

bool VxDeltaMonitorEnabled::CloseSoundBrace() {
  if (!m_bActive) return true;
  CloseObjectBrace();
  // An inner brace closed, or one that joined a record it did not open.
  if (m_idSound == 0 || m_Stack.Length() > m_uHeaderStackBase) return true;
  const bool bResult = PostIfReal();
  // Cleared after posting, because StartRecord refuses a new header while a sound is set.
  m_idSound = 0;
  return bResult;
}

void VxDeltaMonitorEnabled::OpenUpdateBrace(VxDeltaType in_eReason, VxUInt32 in_objectID, VxDeltaType in_eKind) {
  m_bSerializeSuccess = true;
  m_bRealDelta = false;
  if (!m_pData) return;
  VX_ASSERT(m_pWritePtr == m_pData && "m_pWritePtr == m_pData");
  Empty();
  // The kind must be byte 0 and the reason byte 1: IsUpdateBraceOpen tests the first, and
  // LogRtpcDriver asserts on both.
  Put<VxUInt8>(in_eKind);
  Put<VxUInt8>(in_eReason);
  if (in_objectID != 0) OpenObjectBrace(in_objectID);
}

void VxDeltaMonitorEnabled::CloseUpdateBrace(VxUInt32 in_objectID) {
  // Needs the same ID as the open. Zero means that no object brace was pushed, so a mismatch would
  // pop a source belonging to an outer brace or leave one behind.
  if (in_objectID != 0) CloseObjectBrace();
  if (m_bSerializeSuccess && m_bActive && m_bRealDelta) Post();
  Empty();
}

void VxDeltaMonitorEnabled::OpenLiveEditBrace(VxUInt32 in_objectID) {
  if (!m_bActive || !m_pData) return;
  VX_ASSERT(m_pWritePtr == m_pData && m_idSound == 0 && m_idSource == 0 && "a live edit opens on an idle log");
  Empty();
  OpenObjectBrace(in_objectID);
  if (CheckSize(5)) {
    Put<VxUInt8>(VxDeltaType_LiveEdit);
    Put<VxUInt32>(in_objectID);
  }
  // The flags start afresh after the head is written, so the head alone does not count as a real
  // delta and an edit that changes nothing posts nothing.
  m_bSerializeSuccess = true;
  m_bRealDelta = false;
}

void VxDeltaMonitorEnabled::CloseLiveEditBrace() {
  CloseObjectBrace();
  if (m_bSerializeSuccess && m_bActive && m_pData && m_bRealDelta && Written() >= kLiveEditEntrySize) {
    // Cuts the record by pulling the write pointer back, since Post sends what lies before it. Two
    // deltas make 5 + 7 + 7 = 19 bytes, of which the first 12 are kept: the head and one delta.
    m_pWritePtr = m_pData + kLiveEditEntrySize;
    Post();
  }
  Empty();
}

void VxDeltaMonitorEnabled::OpenRTPCTargetBrace(VxUInt32 in_soundID, VxUInt32 in_pipelineID) {
  if (!m_bActive) return;
  if (!IsUpdateBraceOpen()) {
    OpenSoundBrace(in_soundID, in_pipelineID);
    return;
  }
  // A target of a game-sync update: its records join the update's, logged as this sound's.
  m_idTargetPrevSound = m_idSound;
  // An update brace leaves m_idSound at 0, and LogRTPC drops its record while it is 0, so the
  // target's sound has to be set here. The previous one is held in a single slot, so target braces
  // inside an update must not nest.
  m_idSound = in_soundID;
  OpenObjectBrace(in_soundID);
}

void VxDeltaMonitorEnabled::CloseRTPCTargetBrace() {
  if (!m_bActive) return;
  // Asks the same question as the open and relies on the same answer: the update brace must
  // outlive its targets.
  if (!IsUpdateBraceOpen()) {
    CloseSoundBrace();
    return;
  }
  CloseObjectBrace();
  m_idSound = m_idTargetPrevSound;
  m_idTargetPrevSound = 0;
}

void VxDeltaMonitorEnabled::OpenPrecomputedParamsBrace(VxUInt32 in_nodeID) {
  if (!m_bActive) return;
  // The result is not needed: when the node joins a record already open, the object brace below
  // still names it as the source.
  StartRecord(VxDeltaType_PrecomputedParams, in_nodeID);
  OpenObjectBrace(in_nodeID);
}

void VxDeltaMonitorEnabled::ClosePrecomputedParamsBrace() {
  if (!m_bActive) return;
  CloseObjectBrace();
  // The brace that wrote the header posts it, once no brace is left open around it.
  if (m_Stack.Length() <= m_uHeaderStackBase && m_idSound == 0 && m_pWritePtr != m_pData &&
      *m_pData == VxDeltaType_PrecomputedParams)
    PostIfReal();
}

void VxDeltaMonitorEnabled::OpenUnsetBrace(VxDeltaType in_eReason, VxUInt32 in_nodeID, VxUInt32 in_propID) {
  if (!m_bActive) return;
  // This empties the buffer, so no other record may be open. The node and property written below
  // do not mark the record as real; it is posted only if something logged before the close does.
  OpenUpdateBrace(in_eReason, in_nodeID, VxDeltaType_Unset);
  if (!CheckSize(5)) return;
  Put<VxUInt32>(in_nodeID);
  Put<VxUInt8>((VxUInt8)in_propID);
}

VxDeltaMonitorUpdateBrace::VxDeltaMonitorUpdateBrace(VxDeltaType in_eReason, VxUInt32 in_objectID)
    : m_objectID(in_objectID), m_bOpened(false) {
  if (!VxDeltaMonitorEnabled::Enabled()) return;
  // Inside any open record (a multi-update, a voice's brace) the scope only names its object.
  if (VxDeltaMonitorEnabled::HasOpenRecord()) {
    // Pushed even for ID 0, unlike in OpenUpdateBrace, because the destructor pops without looking
    // at the ID on this path.
    VxDeltaMonitorEnabled::OpenObjectBrace(in_objectID);
    return;
  }
  VxDeltaMonitorEnabled::OpenUpdateBrace(in_eReason, in_objectID, VxDelta_MultiUpdate);
  m_bOpened = true;
}

VxDeltaMonitorUpdateBrace::~VxDeltaMonitorUpdateBrace() {
  if (m_bOpened)
    VxDeltaMonitorEnabled::CloseUpdateBrace(m_objectID);
  else if (VxDeltaMonitorEnabled::Enabled())
    VxDeltaMonitorEnabled::CloseObjectBrace();
}

// ---- Records of game syncs --------------------------------------------------------------------

void VxDeltaMonitorEnabled::LogRTPC(VxUInt32 in_objectID, VxDeltaType in_eType, VxUInt32 in_propertyID, VxReal32 in_fOutput,
                                    VxUInt32 in_gameSyncID, VxReal32 in_fInput) {
  // An open record is not enough here: the sound must be set, by a sound brace or by a target
  // brace inside an update.
  if (!m_bActive || m_idSound == 0 || !CheckSize(kRtpcRecordRoom)) return;
  Put<VxUInt8>(in_eType);
  Put<VxUInt8>((VxUInt8)in_propertyID);
  Put<VxReal32>(in_fOutput);
  Put<VxUInt32>(in_objectID);
  Put<VxUInt32>(in_gameSyncID);
  Put<VxReal32>(in_fInput);
  m_bRealDelta = true;
}

VxUInt64 VxDeltaMonitorEnabled::ComputeRtpcKeyHash(VxGameSyncID in_gameSyncID, const VxRTPCKey& in_key) {
  // Seeded with the key's own hash, then mixed with type and ID, so that one key used by two game
  // syncs gives separate hashes. Added, removed and value records use this hash to refer to the
  // same entry.
  VX::FNVHash<VX::Hash64> hash(in_key.ComputeHash());
  hash.Compute((VxUInt8)in_gameSyncID.type);
  return hash.Compute(in_gameSyncID.id);
}

void VxDeltaMonitorEnabled::LogRtpcDriver(VxGameSyncID in_gameSyncID, VxUInt64 in_keyHash, VxReal32 in_fValue) {
  if (!m_bActive) return;
  VX_ASSERT(m_pWritePtr != m_pData && "!m_bActive || m_pWritePtr != m_pData");
  VX_ASSERT(in_gameSyncID.type < VxGameSyncType_Count && in_gameSyncID.id != 0 &&
            "in_gameSyncID.type != VxGameSyncType_Count && in_gameSyncID.id != VX_INVALID_UNIQUE_ID");
  if (m_pWritePtr == m_pData || !CheckSize(16)) return;
  VX_ASSERT(*m_pData == VxDelta_MultiUpdate && "*(VxUInt8*)m_pData == VxDelta_MultiUpdate");
  VX_ASSERT(m_pData[1] == GameSyncTypeToDeltaReason(in_gameSyncID.type) &&
            "eReason == GameSyncTypeToDeltaReason(in_gameSyncID.type)");
  Put<VxUInt64>(in_keyHash);
  Put<VxUInt32>(in_gameSyncID.id);
  Put<VxReal32>(in_fValue);
  // The value alone is worth posting only while game syncs are logged; what targets add meanwhile
  // makes it real anyway.
  m_bRealDelta = m_bLogGameSyncs;
}

void VxDeltaMonitorEnabled::LogRtpcKeyAdded(VxGameSyncID in_gameSyncID, const VxRTPCKey& in_key) {
  // A record of its own: never written into one that is open (its caller's, which it would empty).
  if (!m_bActive || !m_bLogGameSyncs || HasOpenRecord()) return;
  OpenUpdateBrace(GameSyncTypeToDeltaReason(in_gameSyncID.type), 0, VxDeltaType_KeyAdded);
  if (CheckSize(kKeyAddedRoom)) {
    // This mask is written ahead of the optional fields and tells a reader which of them follow. A
    // mask of 5 (game object and MIDI target) gives 13 + 16 + 4 = 33 bytes. The bits also guard
    // the pointers, as GameObj() and PBI() are dereferenced only when theirs is set.
    const VxUInt32 uFields = in_key.GetValidFields();
    Put<VxUInt64>(ComputeRtpcKeyHash(in_gameSyncID, in_key));
    Put<VxUInt32>(in_gameSyncID.id);
    Put<VxUInt8>((VxUInt8)uFields);
    if (uFields & 1u) {
      Put<VxUInt64>(in_key.GameObj()->ID());
      Put<VxUInt64>((VxUInt64)(VxUIntPtr)in_key.GameObj());
    }
    if (uFields & 2u) Put<VxUInt32>(in_key.PlayingID());
    if (uFields & 4u) Put<VxUInt32>(in_key.MidiTargetID());
    if (uFields & 8u) Put<VxUInt8>(in_key.MidiChannelNo());
    if (uFields & 16u) Put<VxUInt8>(in_key.MidiNoteNo());
    if (uFields & 32u) Put<VxUInt32>(in_key.PBI()->GetPipelineID());
    m_bRealDelta = true;
  }
  // Runs even when the room was refused, to take the two header bytes out of the buffer.
  CloseUpdateBrace(0);
}

void VxDeltaMonitorEnabled::LogRtpcKeyRemoved(VxGameSyncID in_gameSyncID, VxUInt64 in_keyHash) {
  if (!m_bActive || !m_bLogGameSyncs || HasOpenRecord()) return;  // as LogRtpcKeyAdded
  OpenUpdateBrace(GameSyncTypeToDeltaReason(in_gameSyncID.type), 0, VxDeltaType_KeyRemoved);
  if (CheckSize(kKeyRemovedRoom)) {
    // The game-sync ID is not repeated, since it is already mixed into the hash.
    Put<VxUInt64>(in_keyHash);
    m_bRealDelta = true;
  }
  CloseUpdateBrace(0);
}

namespace {
void LogPBIPipeline(CVxPBI* in_pPBI, const VxRTPCKey&, void*) { VxDeltaMonitorEnabled::LogPipelineID(in_pPBI->GetPipelineID()); }
void LogMixCtxPipeline(CVxMixBusCtx* in_pCtx, void*) { VxDeltaMonitorEnabled::LogPipelineID(in_pCtx->GetPipelineID()); }
}  // namespace

void VxDeltaMonitorEnabled::LogStateUnset(CVxParameterNodeBase* in_pNode, VxUInt32 in_stateGroupID) {
  if (!m_bActive || !in_pNode || !in_pNode->IsActiveOrPlaying()) return;
  const VxUInt32 nodeID = in_pNode->ID();
  OpenUpdateBrace(VxDeltaType_State, nodeID, VxDeltaType_Unset);
  if (CheckSize(8)) {
    Put<VxUInt32>(nodeID);
    Put<VxUInt32>(in_stateGroupID);
  }
  // Each visited voice or mix context appends 4 bytes and marks the record as real. If neither
  // walk finds one, the node and group are dropped at the close.
  in_pNode->ForAllPBI(&LogPBIPipeline, VxRTPCKey(), nullptr);
  CVxLEngine::ForAllMixContext(&LogMixCtxPipeline, nullptr);
  CloseUpdateBrace(nodeID);
}

// ---- Records of voices, nodes and busses ------------------------------------------------------

void VxDeltaMonitorEnabled::LogUsePrecomputedParams(VxUInt32 in_nodeID) {
  if (!HasOpenRecord() || !CheckSize(5)) return;
  Put<VxUInt8>(VxDeltaType_UsePrecomputedParams);
  Put<VxUInt32>(in_nodeID);
  m_bRealDelta = true;
}

void VxDeltaMonitorEnabled::LogUpdate(VxUInt32 in_propID, VxReal32 in_fValue, VxUInt32 in_soundID, VxUInt32 in_pipelineID) {
  if (!HasOpenRecord() || !CheckSize(kUpdateRoom)) return;
  VX_ASSERT(in_soundID != 0 && "in_idSound != VX_INVALID_UNIQUE_ID");
  Put<VxUInt32>(in_pipelineID);
  // Outside any object brace the source is 0, and the sound then stands as its own source.
  Put<VxUInt32>(m_idSource ? m_idSource : in_soundID);
  Put<VxUInt8>((VxUInt8)in_propID);
  Put<VxReal32>(in_fValue);
  m_bRealDelta = true;
}

void VxDeltaMonitorEnabled::LogDelta(VxDeltaType in_eType, VxUInt32 in_propID, VxReal32 in_fValue, VxReal32 in_fOld) {
  // The comparison is exact, and in_fOld defaults to 0, so a caller that gives no old value logs
  // nothing for a value of 0.
  if (!HasOpenRecord() || in_fValue == in_fOld || !CheckSize(kDeltaRoom)) return;
  if (*m_pData == VxDeltaType_LiveEdit) {
    // Inside a live edit: property, value and change, the values as 24-bit floats.
    Put<VxUInt8>((VxUInt8)in_propID);
    PutFloat24(in_fValue);
    PutFloat24(in_fValue - in_fOld);
    m_bRealDelta = true;
    return;
  }
  Put<VxUInt8>(in_eType);
  Put<VxUInt8>((VxUInt8)in_propID);
  Put<VxReal32>(in_fValue);
  Put<VxUInt32>(m_idSource);
  m_bRealDelta = true;
}

void VxDeltaMonitorEnabled::LogStateDriver(VxUInt32 in_group, VxUInt32 in_state) {
  // Does not mark the record as real: a state change that moved no parameter is not posted for its
  // driver alone.
  if (!HasOpenRecord() || !CheckSize(8)) return;
  Put<VxUInt32>(in_group);
  Put<VxUInt32>(in_state);
}

bool VxDeltaMonitorEnabled::StartRoomSendVolumes(VxDeltaType in_eKind, VxUInt32 in_objectID) {
  // False also means that an open record takes the sends, so a caller that closed the brace anyway
  // would end someone else's record.
  if (!m_bActive || HasOpenRecord()) return false;
  OpenUpdateBrace(VxDeltaType_None, in_objectID, in_eKind);
  return true;
}

void VxDeltaMonitorEnabled::LogRoomSendVolume(VxUInt32 in_auxBusID, VxGameObjectID in_room, VxReal32 in_fValue) {
  // A send at exactly 1 is left out, so an object whose sends are all 1 adds nothing. The entry
  // takes 4 + 8 + 3 = 15 bytes.
  if (!HasOpenRecord() || in_fValue == 1.0f || !CheckSize(15)) return;
  VX_ASSERT(in_auxBusID != 0);
  Put<VxUInt32>(in_auxBusID);
  Put<VxUInt64>(in_room);
  PutFloat24(in_fValue);
  m_bRealDelta = true;
}

// ---- Records of game objects ------------------------------------------------------------------

void VxDeltaMonitorEnabled::OpenEmitterListenerBrace(VxGameObjectID in_emitter, VxUInt8 in_uReason, VxUInt8 in_uProp) {
  m_bSerializeSuccess = true;
  m_bRealDelta = false;
  if (!m_bActive || !m_pData) return;
  VX_ASSERT(m_pWritePtr == m_pData && m_idSound == 0);
  Empty();
  Put<VxUInt8>(VxDeltaType_EmitterListener);
  Put<VxUInt64>(in_emitter);
  Put<VxUInt8>(in_uReason);
  Put<VxUInt8>(in_uProp);
}

void VxDeltaMonitorEnabled::LogListenerDelta(VxGameObjectID in_listener, bool in_bForce, VxReal32 in_fValue,
                                             VxReal32 in_fReference) {
  if (!HasOpenRecord() || (!in_bForce && in_fValue == in_fReference) || !CheckSize(kListenerDeltaRoom)) return;
  Put<VxUInt64>(in_listener);
  PutFloat24(in_fValue);
  m_bRealDelta = true;
}

void VxDeltaMonitorEnabled::CloseEmitterListenerBrace() {
  if (!m_pData) return;
  if (m_bSerializeSuccess && m_bActive && m_bRealDelta) Post();
  Empty();
}

void VxDeltaMonitorEnabled::LogEarlyReflectionsVolume(VxGameObjectID in_emitter, VxReal32 in_fVolume) {
  if (!m_bActive || !CheckSize(4)) return;
  OpenEmitterListenerBrace(in_emitter, VxDeltaType_EarlyReflectionsVolume, VxDeltaProp_EarlyReflectionsBusVolume);
  // Forced, so a volume equal to the reference of 1 is still reported. The emitter stands in the
  // listener field as well.
  LogListenerDelta(in_emitter, true, in_fVolume, 1.0f);
  CloseEmitterListenerBrace();
}

void VxDeltaMonitorEnabled::LogGameObjectDestroyed(VxGameObjectID in_id, bool in_bIsListener) {
  if (!m_bActive || !CheckSize(kDestroyedRoom)) return;
  // An update several targets add to, interrupted: posted as it stands, its header kept to go on.
  const bool bInterrupted = m_pWritePtr != m_pData;
  VxUInt8 kind = 0, reason = 0;
  bool bReal = false, bSuccess = true;
  if (bInterrupted) {
    VX_ASSERT(*m_pData == VxDelta_MultiUpdate && "the open record is a multi-update");
    // Saved before the buffer is reused, because the destroyed record overwrites these two bytes.
    kind = m_pData[0];
    reason = Written() > 1 ? m_pData[1] : 0;
    if (m_bSerializeSuccess && m_bRealDelta) Post();
    bReal = false;
    bSuccess = true;
  }
  Empty();
  Put<VxUInt8>(VxDeltaType_GameObjectDestroyed);
  Put<VxUInt64>(in_id);
  Put<VxUInt8>(in_bIsListener ? 1 : 0);
  if (m_bSerializeSuccess) Post();
  Empty();
  if (bInterrupted) {
    // Putting the header back keeps IsUpdateBraceOpen true, so target braces still open take the
    // same branch when they close. The source stack was not touched, so sources stay correct. The
    // driver record is not written again; it stood in the part before the interruption.
    Put<VxUInt8>(kind);
    Put<VxUInt8>(reason);
  }
  // The resumed brace starts with nothing real, so it posts at its close only if more is logged,
  // and the part already sent is not sent twice.
  m_bRealDelta = bReal;
  m_bSerializeSuccess = bSuccess;
}

// ---- The recap of deltas -----------------------------------------------------------------------

void VxMonitor::RecapParamDelta() {
  if (VxDeltaMonitorEnabled::Enabled()) {
    // Game-sync values go first, each in its own record, ahead of the voice parameters computed
    // below.
    if (VxDeltaMonitorEnabled::IsGameSyncLoggingEnabled() && g_pGameSyncMgr) g_pGameSyncMgr->RecapGameSyncValues();
    // Every voice's parameters computed afresh (each in its own brace), then the registry's.
    CVxURenderer::RecapParamDelta();
    const CVxLEngine::VPLArray& vpls = CVxLEngine::VPLs();
    for (VxUInt32 i = 0; i < vpls.Length(); ++i) vpls[i]->RecapPluginParamDelta();
    const CVxLEngine::SourceArray& voices = CVxLEngine::Sources();
    for (VxUInt32 i = 0; i < voices.Length(); ++i) voices[i]->RecapPluginParamDelta();
  }
  // Cleared with the log off too, so that a pending request does not stay set. Relaxed order is
  // enough for the flag itself and orders no other memory.
  __atomic_store_n(&m_bRecapDeltaMonitor, false, __ATOMIC_RELAXED);
}
