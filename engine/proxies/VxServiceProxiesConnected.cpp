#include "proxies/VxServiceProxiesConnected.h"

#include "base/VxAssert.h"
#include "comm/VxCommHandlers.h"
#include "comm/VxReplay.h"
#include "comm/VxReplayRecords.h"
#include "gamesync/VxStateMgr.h"
#include "jobs/VxGlobalLock.h"
#include "monitor/VxMonitor.h"
#include "proxies/VxProxyRecords.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"


using ProxyCommandData::ReadAndRun;

// ---- Monitor ----------------------------------------------------------------------------------

ALMonitorProxyConnected::~ALMonitorProxyConnected() {
  if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->Unregister(this);
}

void ALMonitorProxyConnected::Subscribe(VxUInt64 in_uMask) {
  if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->Register(this, in_uMask);
}

void ALMonitorProxyConnected::PeerConnected() { Subscribe(kReplyItemsMask); }
void ALMonitorProxyConnected::PeerDisconnected() { Subscribe(0); }

bool ALMonitorProxyConnected::HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) {
  using namespace ALMonitorProxyCommandData;
  CVxFunctionCritical lock;
  ProxyCommandData::CommandData header;
  if (!ProxyCommandData::PeekHeader(io_reader, header)) return false;
  switch (header.m_methodID) {
    case MethodMonitor: {
      Monitor rec;
      if (!rec.Deserialize(io_reader)) return false;
      // The mask replaces the one set at connection: without bit 58 replies stop reaching the tool.
      Subscribe(rec.m_param1);
      return rec.m_param1 == 0 || io_reply.Put(static_cast<VxUInt32>(VX_Success));
    }
    case MethodSetMeterWatches:
      return ReadAndRun<SetMeterWatches>(io_reader, [](const SetMeterWatches& c) {
        VxMonitor* pMonitor = VxMonitor::Get();
        if (!pMonitor) return;
        const VxUInt32 uCount = c.m_param1.m_uCount;
        VxMonitorData::MeterWatch* pWatches = nullptr;
        if (uCount) {
          pWatches = static_cast<VxMonitorData::MeterWatch*>(
              CommandDataSerializer::AllocArrayMem((VxUInt64)uCount * sizeof(VxMonitorData::MeterWatch)));
          if (!pWatches) return;
          for (VxUInt32 i = 0; i < uCount; ++i) {
            const ProxyCommandData::MeterWatch& w = c.m_param1.m_pItems[i];
            pWatches[i] = VxMonitorData::MeterWatch{w.busID, w.meterSource, w.meterDataTypes};
          }
        }
        pMonitor->SetMeterWatches(pWatches, uCount);
        CommandDataSerializer::FreeArrayMem(pWatches);
      });
    default:
      return false;
  }
}

void ALMonitorProxyConnected::MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize,
                                                  bool in_bForReal) {
  VX_ASSERT(m_pNotificationChannel && "A monitor item without a notification channel");
  if (m_pNotificationChannel) m_pNotificationChannel->SendNotification(&in_rItem, (int)in_uSize, in_bForReal);
}

void ALMonitorProxyConnected::FlushAccumulated() {
  VX_ASSERT(m_pNotificationChannel && "A monitor flush without a notification channel");
  if (m_pNotificationChannel) m_pNotificationChannel->SendAccumulatedData();
}

// ---- State manager ----------------------------------------------------------------------------

bool StateMgrProxyConnected::HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) {
  using namespace StateMgrProxyCommandData;
  ProxyCommandData::CommandData header;
  if (!ProxyCommandData::PeekHeader(io_reader, header)) return false;
  CommandDataSerializer& r = io_reader;
  switch (header.m_methodID) {
    case MethodAddStateGroup:
      return ReadAndRun<AddStateGroup>(r, [](const AddStateGroup& c) {
        if (g_pStateMgr) g_pStateMgr->AddStateGroup(c.m_param1);
      });
    case MethodRemoveStateGroup:
      return ReadAndRun<RemoveStateGroup>(r, [](const RemoveStateGroup& c) {
        if (g_pStateMgr) g_pStateMgr->RemoveStateGroup(c.m_param1);
      });
    case MethodAddStateTransition:
      return ReadAndRun<AddStateTransition>(r, [](const AddStateTransition& c) {
        if (g_pStateMgr) g_pStateMgr->AddStateTransition(c.m_group, c.m_from, c.m_to, c.m_iTimeMs, c.m_bBothDirections);
      });
    case MethodRemoveStateTransition:
      return ReadAndRun<RemoveStateTransition>(r, [](const RemoveStateTransition& c) {
        if (g_pStateMgr) g_pStateMgr->RemoveStateTransition(c.m_group, c.m_from, c.m_to, c.m_bBothDirections);
      });
    case MethodClearStateTransitions:
      return ReadAndRun<ClearStateTransitions>(r, [](const ClearStateTransitions& c) {
        if (g_pStateMgr) g_pStateMgr->ClearStateTransition(c.m_param1);
      });
    case MethodSetDefaultTransitionTime:
      return ReadAndRun<SetDefaultTransitionTime>(r, [](const SetDefaultTransitionTime& c) {
        if (g_pStateMgr) g_pStateMgr->SetdefaultTransitionTime(c.m_param1, c.m_param2);
      });
    case MethodSetState:
      return ReadAndRun<SetState>(r, [](const SetState& c) { VX::SoundEngine::SetState(c.m_param1, c.m_param2); });
    case MethodGetState: {
      GetState rec;
      if (!rec.Deserialize(r)) return false;
      return !g_pStateMgr || io_reply.Put(g_pStateMgr->GetState(rec.m_param1));
    }
    default:
      return false;
  }
}

// ---- MIDI devices -----------------------------------------------------------------------------

bool MidiDeviceMgrProxyConnected::HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer&) {
  using namespace MidiDeviceMgrProxyCommandData;
  ProxyCommandData::CommandData header;
  if (!ProxyCommandData::PeekHeader(io_reader, header)) return false;
  switch (header.m_methodID) {
    case MethodAddTarget:
      return ReadAndRun<AddTarget>(io_reader, [](const AddTarget&) {});
    case MethodRemoveTarget:
      return ReadAndRun<RemoveTarget>(io_reader, [](const RemoveTarget&) {});
    case MethodMidiEvent:
      return ReadAndRun<MidiEvent>(io_reader, [](const MidiEvent&) {});
    default:
      return false;
  }
}

// ---- Replay ---------------------------------------------------------------------------------

bool ReplayProxyConnected::HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer&) {
  using namespace ReplayProxyCommandData;
  if (!VX::Replay::IsInitialized()) {
    // As a record of no known method: the tool's replay commands need a host's replay.
    return false;
  }
  ProxyCommandData::CommandData header;
  if (!ProxyCommandData::PeekHeader(io_reader, header)) return false;
  // The replay calls' results reach no one.
  switch (header.m_methodID) {
    case MethodAppendMonitorData:
      // Without a handler nothing takes the copy: the record frees it.
      return ReadAndRun<AppendMonitorData>(io_reader, [this](AppendMonitorData& c) {
        if (m_pReplayDataHandler) m_pReplayDataHandler->AppendMonitorData(c.Take());
      });
    case MethodSetBankFileNameData:
      return ReadAndRun<SetBankFileNameData>(io_reader, [this](const SetBankFileNameData& c) {
        if (m_pReplayDataHandler) m_pReplayDataHandler->SetBankFileName(c.m_bankID, c.m_pszFileName);
      });
    case MethodClear:
      return ReadAndRun<Clear>(io_reader, [this](const Clear&) {
        if (m_pReplayDataHandler) m_pReplayDataHandler->Clear();
        VX::Replay::Clear();
      });
    case MethodInitSoundEngine:
      return ReadAndRun<InitSoundEngine>(io_reader, [](const InitSoundEngine&) { VX::Replay::InitSoundEngine(); });
    case MethodTermSoundEngine:
      return ReadAndRun<TermSoundEngine>(io_reader, [](const TermSoundEngine&) { VX::Replay::TermSoundEngine(); });
    case MethodPreparePlayback:
      return ReadAndRun<PreparePlayback>(io_reader, [](const PreparePlayback&) { VX::Replay::PreparePlayback(); });
    case MethodStart:
      return ReadAndRun<Start>(io_reader, [](const Start&) { VX::Replay::Start(); });
    case MethodStop:
      return ReadAndRun<Stop>(io_reader, [](const Stop&) { VX::Replay::Stop(); });
    default:
      return false;
  }
}
