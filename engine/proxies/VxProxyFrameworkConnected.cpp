/*
 * Takes the authoring tool's command buffers apart and runs their records. HandleExecute walks a
 * buffer, and ExecuteRecord uses the command type to send a record to one of the manager proxies,
 * to the proxy store or to a stored object proxy. The store makes proxies through builder tables
 * filled in Create, with an external handler for object types that aren't built in. The first
 * record of a connection must be a handshake. PeerDisconnected closes the connection and removes
 * the proxies, and Term must empty the store before the framework is destroyed.
 */
#include "proxies/VxProxyFrameworkConnected.h"

#include "base/VxAssert.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"
#include "proxies/VxActionProxyConnected.h"
#include "proxies/VxParameterableProxyConnected.h"
#include "proxies/VxSoundEventProxyConnected.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngine.h"

// Stays null until someone sets it. Until then a Create for an external type finds no builder.
VxObjectProxyBuildFunc g_pExternalProxyHandler = nullptr;

namespace VX {
namespace Proxies {
namespace {
// Starts out all null, where null means that nobody has registered a builder. Indexed by object
// type, so a type must pass IsBuiltInObjectType before it is used here.
VxObjectProxyBuildFunc s_objectBuilders[ObjectProxyStoreCommandData::ObjectType_Count] = {};
VxObjectProxyBuildFunc s_actionBuilders[ActionProxy_Count] = {};

// The object types whose proxies are built in (the others go to the external handler).
bool IsBuiltInObjectType(VxUInt32 in_type) {
  using namespace ObjectProxyStoreCommandData;
  // Actions are left out because they have a table of their own, chosen by action kind. The range
  // tests depend on the order of the enumeration: a type inserted between MusicTrack and
  // MusicSwitch goes to the external handler.
  return in_type >= ObjectType_Sound && in_type < ObjectType_Count && in_type != ObjectType_Action &&
         in_type != ObjectType_State && !(in_type >= ObjectType_MusicTrack && in_type <= ObjectType_MusicSwitch);
}
}  // namespace

// Only the second-lowest byte decides. For example 0x0403 gives 0x04 and so ActionProxy_Simple;
// the low byte and the upper half are ignored.
ActionProxyKind GetActionProxyKind(VxUInt32 in_actionType) {
  const VxUInt32 high = (in_actionType & 0xFF00u) >> 8;
  switch (high) {
    case 0x01: return ActionProxy_Stop;
    case 0x02: return ActionProxy_Pause;
    case 0x03: return ActionProxy_Resume;
    case 0x04: case 0x1B: case 0x1F: case 0x21: case 0x22: return ActionProxy_Simple;
    case 0x06: case 0x07: return ActionProxy_Mute;
    case 0x20: case 0x30: return ActionProxy_SetVxProp;
    case 0x10: case 0x11: return ActionProxy_UseState;
    case 0x12: return ActionProxy_SetState;
    case 0x13: case 0x14: return ActionProxy_SetGameParameter;
    case 0x19: return ActionProxy_SetSwitch;
    case 0x1A: return ActionProxy_Break;
    case 0x1E: return ActionProxy_Seek;
    case 0x31: case 0x32: return ActionProxy_SetFX;
    default:
      // Covers the ranges that aren't listed above: 0x0A02 gives 0x0A and so SetVxProp, and 0x3500
      // gives 0x35 and so BypassFX. A value such as 0x05 matches nothing and ends as None.
      if (high >= 0x08 && high <= 0x0F) return ActionProxy_SetVxProp;
      if (high >= 0x33 && high <= 0x37) return ActionProxy_BypassFX;
      return ActionProxy_None;
  }
}

// Replaces whatever builder is there. The test is repeated after the assert so that a bad type
// can't index outside the table where asserts don't stop the program.
void SetObjectProxyBuilder(VxUInt32 in_objectType, VxObjectProxyBuildFunc in_pfnBuild) {
  VX_ASSERT(IsBuiltInObjectType(in_objectType));
  if (IsBuiltInObjectType(in_objectType)) s_objectBuilders[in_objectType] = in_pfnBuild;
}

void SetActionProxyBuilder(ActionProxyKind in_eKind, VxObjectProxyBuildFunc in_pfnBuild) {
  VX_ASSERT(in_eKind < ActionProxy_Count);
  if (in_eKind < ActionProxy_Count) s_actionBuilders[in_eKind] = in_pfnBuild;
}

// Fills an empty slot and leaves a taken one alone, so an explicit SetObjectProxyBuilder wins
// whichever call comes first. This also makes repeated registration harmless.
void SetDefaultObjectProxyBuilder(VxUInt32 in_objectType, VxObjectProxyBuildFunc in_pfnBuild) {
  if (IsBuiltInObjectType(in_objectType) && !s_objectBuilders[in_objectType]) s_objectBuilders[in_objectType] = in_pfnBuild;
}

void SetDefaultActionProxyBuilder(ActionProxyKind in_eKind, VxObjectProxyBuildFunc in_pfnBuild) {
  if (in_eKind < ActionProxy_Count && !s_actionBuilders[in_eKind]) s_actionBuilders[in_eKind] = in_pfnBuild;
}

// The builder a Create asks for; null when nothing builds that type.
VxObjectProxyBuildFunc BuilderFor(const ObjectProxyStoreCommandData::Create& in_rCreate) {
  // The action type is looked at only for actions. Null can mean an unknown action kind, an empty
  // slot or no external handler, and the caller treats these alike.
  const VxUInt32 type = in_rCreate.m_eObjectType;
  if (type == ObjectProxyStoreCommandData::ObjectType_Action) {
    const ActionProxyKind eKind = GetActionProxyKind(in_rCreate.m_eActionType);
    if (eKind == ActionProxy_None) {
      return nullptr;
    }
    return s_actionBuilders[eKind];
  }
  if (IsBuiltInObjectType(type)) return s_objectBuilders[type];
  return g_pExternalProxyHandler;
}

}  // namespace Proxies
}  // namespace VX

// Registers the default builders before the framework exists, so the tables are filled when the
// first store command arrives. Memory comes from the pool that Destroy names when it frees the
// object.
ProxyFrameworkConnected* ProxyFrameworkConnected::Create() {
  VX::Proxies::RegisterNodeProxyBuilders();
  VX::Proxies::RegisterActionProxyBuilders();
  VX::Proxies::RegisterSoundEventProxyBuilders();
  VX::Proxies::RegisterBusProxyBuilders();
  VX::Proxies::RegisterContainerProxyBuilders();
  VX::Proxies::RegisterEffectProxyBuilders();
  return VxNew(VxMemID_Profiler, ProxyFrameworkConnected)();
}

ProxyFrameworkConnected::~ProxyFrameworkConnected() {
  VX_ASSERT(m_store.Length() == 0 && "Term ends the object proxies before the framework goes");
  m_store.RemoveAll();
}

// Takes the global lock because removing proxies releases their engine objects.
void ProxyFrameworkConnected::Term() {
  CVxFunctionCritical lock;
  m_store.RemoveAll();
}

void ProxyFrameworkConnected::Destroy() { VxDelete(VxMemID_Profiler, this); }

void ProxyFrameworkConnected::SetNotificationChannel(VX::Comm::INotificationChannel* in_pChannel) {
  m_monitorProxy.SetNotificationChannel(in_pChannel);
}

// Runs the records in order and stops at the first one refused. Edits made by earlier records in
// the buffer stay in effect. On failure the two output arguments are not set, so the caller must
// check the result before using them.
bool ProxyFrameworkConnected::HandleExecute(const unsigned char* in_pData, unsigned int in_uLength,
                                            const unsigned char*& out_pReply, unsigned int& out_uReplyLength) {
  m_replySerializer.GetWriter().Clear();
  CommandDataSerializer reader;
  reader.Deserializing(in_pData, in_uLength);
  // A buffer too short for one header runs nothing and is refused like any unreadable record.
  do {
    ProxyCommandData::CommandData header;
    // Taken anew for each record, so a buffer may hold the handshake followed by ordinary
    // commands: the first opens the connection and the rest run.
    const bool bOpening = !m_bHandshakeDone;
    // Kept to catch a handler that reports success without reading anything. Without this test the
    // loop would meet the same record forever.
    const VxUInt32 uStart = reader.GetReadPosition();
    // Records carry no length: one that is refused or left unread cannot be skipped. The tool's
    // bytes are input: a record nothing takes is dropped with its buffer and counted.
    if (!ProxyCommandData::PeekHeader(reader, header) ||
        (bOpening && (header.m_commandType != ProxyCommandData::TypeRendererProxy ||
                      header.m_methodID != RendererProxyCommandData::MethodConnectionHandshake)) ||
        !ExecuteRecord(reader) || reader.GetReadPosition() == uStart) {
      ++m_uRefusedBuffers;
      return false;
    }
    // Only a handshake read whole opens the connection and subscribes the tool to its replies.
    if (bOpening) {
      m_bHandshakeDone = true;
      m_monitorProxy.PeerConnected();
    }
  } while (reader.GetRemaining() > 0);
  // Points into the framework's own serializer, so the reply is valid only until the next call
  // clears it.
  out_pReply = m_replySerializer.GetWrittenBytes();
  out_uReplyLength = m_replySerializer.GetWrittenSize();
  return true;
}

// Looks at the header without consuming it, because the handler chosen below reads the record from
// its start, header included.
bool ProxyFrameworkConnected::ExecuteRecord(CommandDataSerializer& io_reader) {
  ProxyCommandData::CommandData header;
  if (!ProxyCommandData::PeekHeader(io_reader, header)) return false;
  switch (header.m_commandType) {
    case ProxyCommandData::TypeRendererProxy:
      return m_rendererProxy.HandleExecute(io_reader, m_replySerializer);
    case ProxyCommandData::TypeALMonitorProxy:
      return m_monitorProxy.HandleExecute(io_reader, m_replySerializer);
    case ProxyCommandData::TypeStateMgrProxy:
      return m_stateMgrProxy.HandleExecute(io_reader, m_replySerializer);
    case ProxyCommandData::TypeObjectProxyStore:
      return ProcessProxyStoreCommand(io_reader);
    case ProxyCommandData::TypeObjectProxy: {
      ObjectProxyCommandData::CommandData objectHeader;
      const VxUInt32 uPos = io_reader.GetReadPosition();
      const bool bRead = objectHeader.Deserialize(io_reader);
      // Goes back even when the read failed. The header was read only to learn the object ID, and
      // the proxy's own record type reads it again.
      io_reader.SetReadPosition(uPos);
      if (!bRead) return false;
      ObjectProxyConnected* pProxy = m_store.Find(objectHeader.m_objectID);
      // An edit for an ID without a proxy, such as one whose Create built nothing, refuses the
      // rest of the buffer.
      if (!pProxy) return false;
      // A proxy without engine object reads nothing: refused by the caller.
      return !pProxy->GetIndexable() || pProxy->HandleExecute(objectHeader.m_methodID, io_reader, m_replySerializer);
    }
    case ProxyCommandData::TypeMidiDeviceMgrProxy:
      return m_midiDeviceMgrProxy.HandleExecute(io_reader, m_replySerializer);
    case ProxyCommandData::TypeReplay:
      return m_replayProxy.HandleExecute(io_reader, m_replySerializer);
    case ProxyCommandData::TypeRemoteFile:
      // With no remote file handler nothing is read, and HandleExecute then refuses the buffer
      // because the position has not moved, in spite of the true returned here.
      if (m_pRemoteLLIO) m_pRemoteLLIO->HandleExecute(io_reader);
      return true;
    default:
      return false;
  }
}

bool ProxyFrameworkConnected::ProcessProxyStoreCommand(CommandDataSerializer& io_reader) {
  using namespace ObjectProxyStoreCommandData;
  // Tested before anything is read, so that no proxy can be made or released while the engine is
  // not running.
  if (!VX::SoundEngine::IsInitialized()) return false;
  CommandData header;
  const VxUInt32 uPos = io_reader.GetReadPosition();
  const bool bRead = header.Deserialize(io_reader);
  io_reader.SetReadPosition(uPos);
  if (!bRead) return false;
  switch (header.m_methodID) {
    case MethodCreate: {
      ObjectProxyStoreCommandData::Create rec;
      if (!rec.Deserialize(io_reader)) return false;
      // A type nothing builds, or memory short, makes no proxy and no error reply.
      m_store.Create(rec.m_objectID, VX::Proxies::BuilderFor(rec), rec);
      return true;
    }
    case MethodRelease: {
      Release rec;
      if (!rec.Deserialize(io_reader)) return false;
      m_store.Release(rec.m_objectID);
      return true;
    }
    default:
      return false;
  }
}

// Undoes what the tool set up, under the global lock, so that the game goes on as if no tool were
// attached.
void ProxyFrameworkConnected::PeerDisconnected() {
  CVxFunctionCritical lock;
  m_monitorProxy.PeerDisconnected();
  // What still waits for the tool's files ends now (opens not found, reads failed).
  if (m_pRemoteLLIO) m_pRemoteLLIO->OnDisconnect();
  // Solo and mute are monitoring aids of the tool; left set, they would go on silencing nodes with
  // nobody there to clear them. The index may already be gone, hence the test.
  if (g_pIndex) g_pIndex->ClearMonitoringSoloMute();
  m_store.RemoveAll();
  // The next connection has to start with a handshake again, and PeerConnected is called anew for
  // it.
  m_bHandshakeDone = false;
}
