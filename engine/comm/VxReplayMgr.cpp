/*
 * Replays a capture by feeding its items, each no earlier than its recorded time, to an engine
 * started through the host's functions. PreparePlayback only collects the captured settings in
 * m_initData; they reach the engine when InitSoundEngine runs after it. Start then rewinds the
 * stream, sets the engine's tick and playing ID counter and turns on m_bPlaying, which lets the
 * global callback run DispatchMonitorData. That pass reads the stream under m_lock until an item
 * is not yet due, a bank operation is pending or the items run out. Start, Stop, Clear and the
 * callbacks share m_lock, which guards the stream position and the playing state.
 */
#include "comm/VxReplayMgr.h"

#include <cstring>

#include "base/VxRandom.h"
#include "comm/VxCommCentral.h"
#include "comm/VxSettingsSnapshots.h"
#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngine.h"

namespace {

// A record of type R read from the item's bytes after its 4-byte header (unaligned).
template <class R>
R ReadRecord(const VxMonitorData::MonitorDataItem* in_pItem) {
  R rec;
  std::memcpy(&rec, reinterpret_cast<const VxUInt8*>(in_pItem) + VxMonitorData::kItemHeaderSize, sizeof rec);
  return rec;
}

// Unlike ReadRecord, the offset counts from the start of the item, header included, so offset 4 is
// the first byte of the payload.
template <class T>
T ReadAt(const VxMonitorData::MonitorDataItem* in_pItem, VxUInt32 in_uOffset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const VxUInt8*>(in_pItem) + in_uOffset, sizeof v);
  return v;
}

// The bit of each notification list, in list order.
constexpr VxUInt32 kNotificationBits[] = {VxReplayNotification_PlaybackPrepared, VxReplayNotification_PlaybackStarted,
                                          VxReplayNotification_PlaybackStopped};

}  // namespace

// The spatial audio functions are required even when the host leaves bInitSpatialAudio off,
// because a captured spatial audio item can turn it on later.
bool VxReplaySettings::IsValid() const {
  return pMonitorDataStream && pBankNameResolver && pfInitComm && pfTermComm && pfGetDefaultCommSettings &&
         pfInitStreamMgr && pfTermStreamMgr && pfGetDefaultStreamMgrSettings && pfGetDefaultDeviceSettings &&
         pfInitSoundEngine && pfTermSoundEngine && pfGetDefaultInitSettings && pfGetDefaultPlatformInitSettings &&
         pfInitMusicEngine && pfTermMusicEngine && pfGetDefaultMusicSettings && pfInitSpatialAudio &&
         pfGetDefaultSpatialAudioSettings;
}

CVxReplayMgr::CVxReplayMgr() {}

CVxReplayMgr::~CVxReplayMgr() {
  for (NotificationList& list : m_notifications) list.Term();
  m_extensions.Term();
  m_initData.devices.Term();
}

// Calls the host's functions without testing them, so m_settings must be valid. Values taken from
// a capture for these groups are overwritten.
void CVxReplayMgr::DefaultInitData() {
  m_settings.pfGetDefaultInitSettings(m_initData.initSettings);
  m_settings.pfGetDefaultPlatformInitSettings(m_initData.platformSettings);
  m_settings.pfGetDefaultCommSettings(m_initData.commSettings);
  m_settings.pfGetDefaultStreamMgrSettings(m_initData.streamMgrSettings);
  m_settings.pfGetDefaultMusicSettings(m_initData.musicSettings);
  m_settings.pfGetDefaultSpatialAudioSettings(m_initData.spatialAudioSettings);
}

// The settings are stored before they are checked, so after a failed Init some function pointers
// may be null; Term and TermSoundEngine therefore test each one before calling it.
VXRESULT CVxReplayMgr::Init(const VxReplaySettings& in_settings) {
  m_settings = in_settings;
  if (!m_settings.IsValid()) return VX_InvalidParameter;
  m_bPlaying = false;
  DefaultInitData();
  VXRESULT eResult = m_audioMgr.Init();
  if (eResult != VX_Success) return eResult;
  eResult = m_bankMgr.Init(m_settings.pBankNameResolver);
  if (eResult != VX_Success) return eResult;
  // The connection starts from fresh defaults, not from what a capture may say later.
  VxCommSettings comm;
  m_settings.pfGetDefaultCommSettings(comm);
  VX_ASSERT(m_settings.pfInitComm);
  eResult = m_settings.pfInitComm(comm);
  if (eResult != VX_Success) return eResult;
  // The host's function can report success without a communication object existing, so the global
  // is checked as well.
  if (!g_pCommCentral) return VX_InsufficientMemory;
  return InitSoundEngine();
}

// The order matters: Clear still needs the stream and the host's default functions, and
// TermSoundEngine reads its function pointers from m_settings, so the settings are emptied last.
void CVxReplayMgr::Term() {
  Clear();
  for (NotificationList& list : m_notifications) list.Term();
  m_extensions.Term();
  m_bankMgr.Term();
  m_audioMgr.Term();
  if (m_settings.pfTermComm) m_settings.pfTermComm();
  TermSoundEngine();
  m_settings = VxReplaySettings();
}

// With an engine running, one call renders audio, and the dispatch pass hangs on that render
// through the global callback. Without one, nothing else here serves the connection, so it is
// polled directly and reset when it reports VX_Fail; the result is then still VX_Success.
VXRESULT CVxReplayMgr::Process() {
  if (VX::SoundEngine::IsInitialized()) return VX::SoundEngine::RenderAudio(false);
  if (g_pCommCentral && g_pCommCentral->Process() == VX_Fail) g_pCommCentral->Reset();
  return VX_Success;
}

// Restarts the engine if one is running, so calling it after PreparePlayback replaces the defaults
// with the captured settings. The start order is stream manager, sound engine, random generator,
// music engine, optional spatial audio, then the sub-managers; the first failure is returned at
// once.
VXRESULT CVxReplayMgr::InitSoundEngine() {
  VX_ASSERT(m_settings.IsValid());
  if (!m_settings.IsValid()) return VX_InvalidParameter;
  if (VX::SoundEngine::IsInitialized()) TermSoundEngine();
  const char* pszLanguage = m_bankMgr.GetCurrentLanguage();
  // One device only: the capture's first, else the host's default.
  VXRESULT eResult;
  if (m_initData.devices.IsEmpty()) {
    VxDeviceSettings device;
    m_settings.pfGetDefaultDeviceSettings(device);
    eResult = m_settings.pfInitStreamMgr(m_initData.streamMgrSettings, device, pszLanguage);
  } else {
    eResult = m_settings.pfInitStreamMgr(m_initData.streamMgrSettings, m_initData.devices.Data()[0].settings, pszLanguage);
  }
  if (eResult != VX_Success) return eResult;
  eResult = m_settings.pfInitSoundEngine(m_initData.initSettings, m_initData.platformSettings);
  if (eResult != VX_Success) return eResult;
  // Seeded before the music engine starts and before any item is dispatched, so draws from this
  // generator begin at the captured seed (0 if the capture gave none).
  VXRANDOM::g_VxRng = CVxRng(m_initData.uRandomSeed);
  eResult = m_settings.pfInitMusicEngine(m_initData.musicSettings);
  if (eResult != VX_Success) return eResult;
  if (m_settings.bInitSpatialAudio) {
    eResult = m_settings.pfInitSpatialAudio(m_initData.spatialAudioSettings);
    if (eResult != VX_Success) return eResult;
  }
  // Once only: a second registration would run the dispatch pass twice a frame.
  if (!m_bCallbacksRegistered) {
    VX::SoundEngine::RegisterGlobalCallback(&PreProcessMessageQueueCallback, VxGlobalCallbackLocation_PreProcessMessageQueue, this);
    VX::SoundEngine::RegisterGlobalCallback(&PerformEndCallback, VxGlobalCallbackLocation_End, this);
    m_bCallbacksRegistered = true;
  }
  eResult = m_audioMgr.OnInitSoundEngine();
  if (eResult != VX_Success) return eResult;
  return m_bankMgr.OnInitSoundEngine();
}

// Goes backwards through the start order: the sub-managers let go of the engine first, then music,
// sound engine and stream manager end. The lock keeps a dispatch pass from running during this.
void CVxReplayMgr::TermSoundEngine() {
  VxAutoLock<CVxLock> lock(m_lock);
  m_bankMgr.OnTermSoundEngine();
  m_audioMgr.OnTermSoundEngine();
  if (m_settings.pfTermMusicEngine) m_settings.pfTermMusicEngine();
  if (m_settings.pfTermSoundEngine) {
    // Unregistered while the engine still exists. Clearing the flag lets the next InitSoundEngine
    // register them again.
    if (m_bCallbacksRegistered) {
      VX::SoundEngine::UnregisterGlobalCallback(&PreProcessMessageQueueCallback, VxGlobalCallbackLocation_PreProcessMessageQueue);
      VX::SoundEngine::UnregisterGlobalCallback(&PerformEndCallback, VxGlobalCallbackLocation_End);
      m_bCallbacksRegistered = false;
    }
    m_settings.pfTermSoundEngine();
  }
  if (m_settings.pfTermStreamMgr) m_settings.pfTermStreamMgr();
}

// Each item overwrites its own part of m_initData, so the last one of a kind wins. Nothing here
// touches the running engine.
bool CVxReplayMgr::ApplyInitItem(const VxMonitorData::MonitorDataItem* in_pItem) {
  using namespace VxMonitorData;
  switch (in_pItem->uSubKind) {
    case Init_MemSettings:
      ReadRecord<MemSettingsData>(in_pItem).Retrieve(m_initData.memSettings);
      return true;
    case Init_InitSettings:
      ReadRecord<InitSettingsData>(in_pItem).Retrieve(m_initData.initSettings);
      return true;
    case Init_CommSettings:
      ReadRecord<CommSettingsData>(in_pItem).Retrieve(m_initData.commSettings);
      return true;
    // Devices are matched by ID: captured IDs 7, 9, 7 leave two entries, with 7 still first and
    // holding the newer settings. The position matters because InitSoundEngine opens entry 0 only.
    case Init_DeviceSettings: {
      InitData::Device device;
      VxDeviceID id = 0;
      ReadRecord<DeviceSettingsData>(in_pItem).Retrieve(device.settings, id);
      device.uDeviceID = id;
      for (VxUInt32 i = 0; i < m_initData.devices.Length(); ++i) {
        InitData::Device& d = m_initData.devices.Data()[i];
        if (d.uDeviceID == device.uDeviceID) {
          d = device;
          return true;
        }
      }
      m_initData.devices.AddLast(device);  // memory short: the device is not replayed
      return true;
    }
    case Init_MusicSettings:
      ReadRecord<MusicSettingsData>(in_pItem).Retrieve(m_initData.musicSettings);
      return true;
    case Init_SpatialAudioSettings:
      // Changes the stored host settings, so later calls of InitSoundEngine start spatial audio
      // too, even if the host did not ask for it.
      m_settings.bInitSpatialAudio = true;
      ReadRecord<SpatialAudioInitSettingsData>(in_pItem).Retrieve(m_initData.spatialAudioSettings);
      return true;
    case Init_Timing:
      return true;
    case Init_PlatformSettings: {
      // A record of another size (another build's layout) cannot be copied whole: ignored.
      const VxUInt32 uSize = ReadAt<VxUInt32>(in_pItem, 4);
      if (uSize != sizeof(VxPlatformInitSettings)) return true;
      std::memcpy(&m_initData.platformSettings, reinterpret_cast<const VxUInt8*>(in_pItem) + 8, sizeof(VxPlatformInitSettings));
      CVxLEngine::RestorePlatformInitSettings(m_initData.platformSettings);
      return true;
    }
    case Init_EngineState:
      // Packed fields counted from the item's start: the seed fills bytes 4 to 11, the tick 12 to
      // 15 and the playing ID counter 16 to 19.
      m_initData.uRandomSeed = ReadAt<VxUInt64>(in_pItem, 4);
      m_initData.uBufferTick = ReadAt<VxUInt32>(in_pItem, 12);
      m_initData.uPlayingIDCounter = ReadAt<VxUInt32>(in_pItem, 16);
      return true;
    case Init_Language: {
      // A 2-byte length at offset 4, then the text from offset 6. The text has no terminating
      // zero, so the length must travel with it.
      const VxUInt16 uLength = ReadAt<VxUInt16>(in_pItem, 4);
      m_bankMgr.SetCurrentLanguage(reinterpret_cast<const char*>(in_pItem) + 6, uLength);
      return true;
    }
    default:
      return false;  // recap data and markers: replayed in playback, or nothing
  }
}

// Reads init items from the start of the stream up to the recap end marker, or to the end of the
// stream if there is none. Init items after the marker are not applied. The stream is left where
// the scan ended; Start rewinds it.
VXRESULT CVxReplayMgr::PreparePlayback() {
  VX::Replay::IMonitorDataStream* pStream = m_settings.pMonitorDataStream;
  if (!pStream) return VX_Fail;
  pStream->Rewind();
  for (VxMonitorData::MonitorDataItem* pItem = pStream->Current(); pItem; pItem = pStream->Next()) {
    if (pItem->eDataType != VxMonitorData::MonitorDataInit) continue;
    ApplyInitItem(pItem);
    if (pItem->uSubKind == VxMonitorData::Init_RecapEnd) break;
  }
  Notify(VxReplayNotification_PlaybackPrepared);
  return VX_Success;
}

// Computed in double because the product can exceed 32 bits. For example 1000 ms at 48000 Hz with
// 512 samples per frame gives 93.75, so tick 93. A frame size of 0 must be ruled out by the
// caller, as GetFirstBufferTick does.
VxUInt32 CVxReplayMgr::BufferTickAt(VxUInt32 in_uMs, VxUInt32 in_uRate, VxUInt32 in_uSamplesPerFrame) {
  return (VxUInt32)((double)in_uMs * (double)in_uRate / (1000.0 * (double)(in_uSamplesPerFrame & 0xFFFF)));
}

// Only the first timestamp above 0 as a signed value is used. If the engine is not running, or the
// rate or frame size is 0, the tick from the init data stands.
VxUInt32 CVxReplayMgr::GetFirstBufferTick() {
  VX::Replay::IMonitorDataStream* pStream = m_settings.pMonitorDataStream;
  VxUInt32 uTick = m_initData.uBufferTick;
  pStream->Rewind();
  for (VxMonitorData::MonitorDataItem* pItem = pStream->Current(); pItem; pItem = pStream->Next()) {
    if (pItem->eDataType != VxMonitorData::MonitorDataTimeStamp || (VxInt32)pItem->timeStamp <= 0) continue;
    const VxUInt32 uRate = VX::SoundEngine::IsInitialized() ? VX::SoundEngine::GetSampleRate() : 0;
    if (uRate && (m_initData.initSettings.uNumSamplesPerFrame & 0xFFFF))
      uTick = BufferTickAt(pItem->timeStamp, uRate, m_initData.initSettings.uNumSamplesPerFrame);
    break;
  }
  // Playback depends on this rewind: Start does none of its own, and the scan has moved past the
  // first items.
  pStream->Rewind();
  return uTick;
}

// Needs a running engine for the tick to be worked out from the sample rate, so InitSoundEngine
// comes first. The due time of 0 makes the items before the first timestamp due at once.
VXRESULT CVxReplayMgr::Start() {
  VxAutoLock<CVxLock> lock(m_lock);
  if (!m_settings.pMonitorDataStream) return VX_Fail;
  m_uTotalPausedTime = 0;
  m_uNextDueTime = 0;
  const VxUInt32 uTick = GetFirstBufferTick();
  {
    // Held across both calls, so that the tick and the playing ID counter change together as seen
    // by code that takes the same engine lock.
    CVxFunctionCritical engineLock;
    if (g_pAudioMgr) g_pAudioMgr->ResetBufferTick(uTick);
    VX::SoundEngine::SetLastPlayingID(m_initData.uPlayingIDCounter);
  }
  Notify(VxReplayNotification_PlaybackStarted);
  // Set after the tick is reset and the started callbacks have run, since the audio thread
  // dispatches nothing while this is false.
  m_bPlaying = true;
  m_audioMgr.Start();
  m_bankMgr.Start();
  return VX_Success;
}

// Taking m_lock waits for a running dispatch pass to end, and the next one sees m_bPlaying false.
// The lock is released before the stopped callbacks run.
VXRESULT CVxReplayMgr::Stop() {
  {
    VxAutoLock<CVxLock> lock(m_lock);
    m_bPlaying = false;
    if (m_settings.pMonitorDataStream) m_settings.pMonitorDataStream->Reset();
  }
  m_bankMgr.Stop();
  m_audioMgr.Stop();
  Notify(VxReplayNotification_PlaybackStopped);
  return VX_Success;
}

VXRESULT CVxReplayMgr::Clear() {
  // Term calls this even if Init failed or never ran, when the default functions may be null.
  if (m_settings.IsValid()) DefaultInitData();
  {
    VxAutoLock<CVxLock> lock(m_lock);
    if (m_settings.pMonitorDataStream) m_settings.pMonitorDataStream->Reset();
  }
  m_audioMgr.Clear();
  m_bankMgr.Clear();
  return VX_Success;
}

// Each pass that still finds banks pending calls this again; the early return keeps the first
// start time, so the whole wait is counted.
void CVxReplayMgr::Pause() {
  if (m_bPaused) return;
  m_bPaused = true;
  m_uPauseStartTime = VxMonitor::GetThreadTime();
}

// Adds the finished wait to the total that the dispatch pass subtracts. A pause from 100 to 160 ms
// adds 60, so at thread time 170 the capture stands at 110.
void CVxReplayMgr::Resume() {
  m_uTotalPausedTime += VxMonitor::GetThreadTime() - m_uPauseStartTime;
  m_uPauseStartTime = 0;
  m_bPaused = false;
}

// The end of the items reached inside a dispatch pass. The global callback already holds m_lock
// there, so unlike Stop this takes no lock; it also leaves the stream where it is.
void CVxReplayMgr::StopPlayback() {
  m_bPlaying = false;
  m_bankMgr.Stop();
  m_audioMgr.Stop();
  Notify(VxReplayNotification_PlaybackStopped);
}

// Expects m_lock to be held and a stream to be set. A timestamp item sets the due time for the
// items after it: with 10 ms elapsed, a stamp of 20 is consumed, the next test gives -10 and the
// loop ends, leaving the following item current for a later pass.
void CVxReplayMgr::DispatchMonitorData() {
  // A call that arrives while a pass is running returns at once, so the stream position is not
  // moved from inside the loop.
  if (m_bReentrance) return;
  m_bReentrance = true;
  VX::Replay::IMonitorDataStream* pStream = m_settings.pMonitorDataStream;
  VxUInt32 uElapsed = VxMonitor::GetThreadTime() - m_uTotalPausedTime;
  VxMonitorData::MonitorDataItem* pItem = pStream->Current();
  bool bRendered = false;
  bool bWaitingForBanks = false;
  // The signed difference keeps the test right when the 32-bit time wraps: elapsed 5 against due
  // 0xFFFFFFF0 gives 21, so the item is due.
  while (pItem && (VxInt32)(uElapsed - m_uNextDueTime) >= 0) {
    if (m_bankMgr.HasPendingBankOperations()) {
      // The same item goes again in a later pass; the wait is left out of the capture's time.
      Pause();
      bWaitingForBanks = true;
      break;
    }
    // Reached only once no bank operation is pending. The elapsed time used for this item still
    // includes the wait; it is worked out again after the item, with the new pause total.
    if (m_bPaused) Resume();
    const VxUInt8 uType = pItem->eDataType;
    if (uType == VxMonitorData::MonitorDataTimeStamp) {
      m_uNextDueTime = pItem->timeStamp;
    } else if (CVxReplayBankMgr::HandlesDataOfType(uType)) {
      // A bank item closes the group of records written before it.
      if (bRendered) {
        m_audioMgr.RenderAudio(false);
        bRendered = false;
      }
      m_bankMgr.DispatchMonitorData(pItem);
    } else if (CVxReplayAudioMgr::HandlesDataOfType(uType, pItem->uSubKind)) {
      if (m_audioMgr.DispatchMonitorData(pItem)) bRendered = true;
    } else if (uType == VxMonitorData::MonitorDataSpatialAudio) {
      if (DispatchToExtension(pItem)) bRendered = true;
    }
    pItem = pStream->Next();
    uElapsed = VxMonitor::GetThreadTime() - m_uTotalPausedTime;
  }
  // Closes the last group of the pass, including records written before a bank wait cut the loop
  // short.
  if (bRendered) m_audioMgr.RenderAudio(false);
  if (!pItem && !bWaitingForBanks) StopPlayback();
  m_bReentrance = false;
}

// Registration order decides: the first matching extension takes the item, and if its handler
// fails no other one is tried. The type is reduced to its low 6 bits to pick the mask bit.
bool CVxReplayMgr::DispatchToExtension(VxMonitorData::MonitorDataItem* in_pItem) {
  const VxUInt64 uBit = 1ull << (in_pItem->eDataType & 63);
  for (VxUInt32 i = 0; i < m_extensions.Length(); ++i) {
    const RecapCallbackItem& item = m_extensions.Data()[i];
    if (item.uMask & uBit) return item.pfHandler(in_pItem) == VX_Success;
  }
  return false;
}

void CVxReplayMgr::PreProcessMessageQueueCallback(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie) {
  CVxReplayMgr* pThis = static_cast<CVxReplayMgr*>(in_pCookie);
  if (!pThis->m_bPlaying) return;
  VxAutoLock<CVxLock> lock(pThis->m_lock);
  // Tested again under the lock, because Stop may have ended playback between the first test and
  // getting the lock.
  if (pThis->m_bPlaying) pThis->DispatchMonitorData();
}

void CVxReplayMgr::PerformEndCallback(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void* in_pCookie) {
  CVxReplayMgr* pThis = static_cast<CVxReplayMgr*>(in_pCookie);
  if (!pThis->m_bPlaying) return;
  VxAutoLock<CVxLock> lock(pThis->m_lock);
  pThis->m_audioMgr.OnPerformEnd();
}

VXRESULT CVxReplayMgr::RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) {
  return m_audioMgr.RegisterApiMsgExtension(in_pfHandler);
}

VXRESULT CVxReplayMgr::UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pfHandler) {
  return m_audioMgr.UnregisterApiMsgExtension(in_pfHandler);
}

// Registering the same mask and handler twice succeeds without a second entry. The same handler
// with another mask is a separate entry.
VXRESULT CVxReplayMgr::RegisterMonitorDataExtension(VxUInt64 in_uTypeMask, VX::Replay::MonitorDataExtensionFunc in_pfHandler) {
  for (VxUInt32 i = 0; i < m_extensions.Length(); ++i) {
    const RecapCallbackItem& item = m_extensions.Data()[i];
    if (item.uMask == in_uTypeMask && item.pfHandler == in_pfHandler) return VX_Success;
  }
  return m_extensions.AddLast(RecapCallbackItem{in_uTypeMask, in_pfHandler}) ? VX_Success : VX_InsufficientMemory;
}

// Both the mask and the handler must equal those registered; a mask that covers only part of the
// registered one finds nothing and returns VX_Fail.
VXRESULT CVxReplayMgr::UnregisterMonitorDataExtension(VxUInt64 in_uTypeMask, VX::Replay::MonitorDataExtensionFunc in_pfHandler) {
  for (VxUInt32 i = 0; i < m_extensions.Length(); ++i) {
    const RecapCallbackItem& item = m_extensions.Data()[i];
    if (item.uMask == in_uTypeMask && item.pfHandler == in_pfHandler) {
      m_extensions.Erase(i);
      return VX_Success;
    }
  }
  return VX_Fail;
}

// Adds one entry to the list of each bit in the mask, so a mask of 5 reaches the lists of bits 1
// and 4. Duplicates are kept: a callback registered twice is called twice.
VXRESULT CVxReplayMgr::RegisterNotificationCallback(VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pfCallback, void* in_pCookie) {
  for (VxUInt32 i = 0; i < kNumNotificationLists; ++i) {
    if (!(in_uMask & kNotificationBits[i])) continue;
    if (!m_notifications[i].AddLast(NotificationCallback{in_pfCallback, in_pCookie})) return VX_InsufficientMemory;
  }
  return VX_Success;
}

// Takes out the first entry with this function from each named list, whatever its cookie. A list
// without it makes the result VX_Fail, but the other lists are still handled.
VXRESULT CVxReplayMgr::UnregisterNotificationCallback(VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pfCallback) {
  VXRESULT eResult = VX_Success;
  for (VxUInt32 i = 0; i < kNumNotificationLists; ++i) {
    if (!(in_uMask & kNotificationBits[i])) continue;
    NotificationList& list = m_notifications[i];
    VxUInt32 j = 0;
    while (j < list.Length() && list.Data()[j].pfCallback != in_pfCallback) ++j;
    if (j < list.Length())
      list.Erase(j);
    else
      eResult = VX_Fail;
  }
  return eResult;
}

void CVxReplayMgr::Notify(VxReplayNotificationType in_eType) {
  for (VxUInt32 i = 0; i < kNumNotificationLists; ++i) {
    if (kNotificationBits[i] != (VxUInt32)in_eType) continue;
    // By index: a callback may register or unregister callbacks of its own.
    for (VxUInt32 j = 0; j < m_notifications[i].Length(); ++j) {
      // Copied before the call, since a callback that changes the list can move or erase the entry
      // it was called from.
      const NotificationCallback cb = m_notifications[i].Data()[j];
      cb.pfCallback(in_eType, cb.pCookie);
    }
  }
}
