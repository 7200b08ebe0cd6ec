// CVxReplayMgrDeferred: the replay manager used when the engine renders on its own audio thread.
// Requests (from the host, or from the replay proxy on the audio thread) are queued and run in
// order, each once, when the host calls Process, on the host's thread; Init, Term and Process act
// at once. The wrapped manager is owned by value; the template parameter lets tests wrap a
// recording manager (the engine uses CVxReplayMgrDeferred, over CVxReplayMgr).
#pragma once

#include "base/VxAssert.h"
#include "base/VxList2.h"
#include "base/VxPlatform.h"
#include "comm/VxReplay.h"

// One queued request: the operation and its arguments.
struct VxReplayQueueItem {
  enum Command : VxUInt32 {
    InitSoundEngine = 0,
    TermSoundEngine = 1,
    PreparePlayback = 2,
    Start = 3,
    Stop = 4,
    Clear = 5,
    RegisterApiMsgExtension = 6,
    UnregisterApiMsgExtension = 7,
    RegisterMonitorDataExtension = 8,
    UnregisterMonitorDataExtension = 9,
    RegisterNotificationCallback = 10,
    UnregisterNotificationCallback = 11,
    None = 0xFFFFFFFFu,
  };
  VxUInt32 command = None;
  // The API-message handler (6, 7), the monitor-data type mask (8, 9) or the notification mask
  // (10, 11); the monitor-data handler or notification callback; the notification cookie (10).
  union {
    VX::Replay::ApiMsgExtensionFunc pfApiHandler;
    VxUInt64 uMask;
  } first = {nullptr};
  union {
    VX::Replay::MonitorDataExtensionFunc pfMonitorHandler;
    VX::Replay::NotificationFunc pfNotification;
    void* pNothing;
  } second = {nullptr};
  void* pCookie = nullptr;
};

template <class TMgr>
class CVxReplayMgrDeferredT : public IVxReplayMgr {
 public:
  ~CVxReplayMgrDeferredT() override { DropQueued(); }

  VXRESULT Init(const VxReplaySettings& in_settings) override { return m_mgr.Init(in_settings); }
  void Term() override {
    m_mgr.Term();
    DropQueued();
  }
  VXRESULT Process() override {
    // Each request is taken out under the lock and run without it, so a request that queues more
    // (or a thread that queues meanwhile) has those run in this same call.
    for (;;) {
      VxReplayQueueItem item;
      {
        VxAutoLock<CVxLock> lock(m_lock);
        if (m_queue.IsEmpty()) break;
        item = m_queue.First()->Item;
        m_queue.RemoveFirst();
      }
      Execute(item);
    }
    return m_mgr.Process();
  }

  VXRESULT InitSoundEngine() override { return Queue(Make(VxReplayQueueItem::InitSoundEngine)); }
  void TermSoundEngine() override { Queue(Make(VxReplayQueueItem::TermSoundEngine)); }
  VXRESULT PreparePlayback() override { return Queue(Make(VxReplayQueueItem::PreparePlayback)); }
  VXRESULT Start() override { return Queue(Make(VxReplayQueueItem::Start)); }
  VXRESULT Stop() override { return Queue(Make(VxReplayQueueItem::Stop)); }
  VXRESULT Clear() override { return Queue(Make(VxReplayQueueItem::Clear)); }
  VXRESULT RegisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pf) override {
    VxReplayQueueItem item = Make(VxReplayQueueItem::RegisterApiMsgExtension);
    item.first.pfApiHandler = in_pf;
    return Queue(item);
  }
  VXRESULT UnregisterApiMsgExtension(VX::Replay::ApiMsgExtensionFunc in_pf) override {
    VxReplayQueueItem item = Make(VxReplayQueueItem::UnregisterApiMsgExtension);
    item.first.pfApiHandler = in_pf;
    return Queue(item);
  }
  VXRESULT RegisterMonitorDataExtension(VxUInt64 in_uMask, VX::Replay::MonitorDataExtensionFunc in_pf) override {
    return Queue(MakeMonitorItem(VxReplayQueueItem::RegisterMonitorDataExtension, in_uMask, in_pf));
  }
  VXRESULT UnregisterMonitorDataExtension(VxUInt64 in_uMask, VX::Replay::MonitorDataExtensionFunc in_pf) override {
    return Queue(MakeMonitorItem(VxReplayQueueItem::UnregisterMonitorDataExtension, in_uMask, in_pf));
  }
  VXRESULT RegisterNotificationCallback(VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pf, void* in_pCookie) override {
    VxReplayQueueItem item = MakeNotificationItem(VxReplayQueueItem::RegisterNotificationCallback, in_uMask, in_pf);
    item.pCookie = in_pCookie;
    return Queue(item);
  }
  VXRESULT UnregisterNotificationCallback(VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pf) override {
    return Queue(MakeNotificationItem(VxReplayQueueItem::UnregisterNotificationCallback, in_uMask, in_pf));
  }

  TMgr& Wrapped() { return m_mgr; }
  VxUInt32 QueuedCount() {
    VxAutoLock<CVxLock> lock(m_lock);
    return m_queue.Length();
  }

 private:
  static VxReplayQueueItem Make(VxUInt32 in_uCommand) {
    VxReplayQueueItem item;
    item.command = in_uCommand;
    return item;
  }
  static VxReplayQueueItem MakeMonitorItem(VxUInt32 in_uCommand, VxUInt64 in_uMask, VX::Replay::MonitorDataExtensionFunc in_pf) {
    VxReplayQueueItem item = Make(in_uCommand);
    item.first.uMask = in_uMask;
    item.second.pfMonitorHandler = in_pf;
    return item;
  }
  static VxReplayQueueItem MakeNotificationItem(VxUInt32 in_uCommand, VxUInt32 in_uMask, VX::Replay::NotificationFunc in_pf) {
    VxReplayQueueItem item = Make(in_uCommand);
    item.first.uMask = in_uMask;
    item.second.pfNotification = in_pf;
    return item;
  }
  // VX_Fail when the request's node cannot be allocated: the request is not queued.
  VXRESULT Queue(const VxReplayQueueItem& in_item) {
    VxAutoLock<CVxLock> lock(m_lock);
    return m_queue.AddLast(in_item) ? VX_Success : VX_Fail;
  }
  void Execute(const VxReplayQueueItem& in_item) {
    // A request's result reaches no one: the caller only learnt whether it was queued.
    switch (in_item.command) {
      case VxReplayQueueItem::InitSoundEngine: m_mgr.InitSoundEngine(); break;
      case VxReplayQueueItem::TermSoundEngine: m_mgr.TermSoundEngine(); break;
      case VxReplayQueueItem::PreparePlayback: m_mgr.PreparePlayback(); break;
      case VxReplayQueueItem::Start: m_mgr.Start(); break;
      case VxReplayQueueItem::Stop: m_mgr.Stop(); break;
      case VxReplayQueueItem::Clear: m_mgr.Clear(); break;
      case VxReplayQueueItem::RegisterApiMsgExtension: m_mgr.RegisterApiMsgExtension(in_item.first.pfApiHandler); break;
      case VxReplayQueueItem::UnregisterApiMsgExtension: m_mgr.UnregisterApiMsgExtension(in_item.first.pfApiHandler); break;
      case VxReplayQueueItem::RegisterMonitorDataExtension:
        m_mgr.RegisterMonitorDataExtension(in_item.first.uMask, in_item.second.pfMonitorHandler);
        break;
      case VxReplayQueueItem::UnregisterMonitorDataExtension:
        m_mgr.UnregisterMonitorDataExtension(in_item.first.uMask, in_item.second.pfMonitorHandler);
        break;
      case VxReplayQueueItem::RegisterNotificationCallback:
        m_mgr.RegisterNotificationCallback((VxUInt32)in_item.first.uMask, in_item.second.pfNotification, in_item.pCookie);
        break;
      case VxReplayQueueItem::UnregisterNotificationCallback:
        m_mgr.UnregisterNotificationCallback((VxUInt32)in_item.first.uMask, in_item.second.pfNotification);
        break;
      default:
        VX_ASSERT_MSG("Invalid replay queued message type!");
        break;
    }
  }
  void DropQueued() {
    VxAutoLock<CVxLock> lock(m_lock);
    m_queue.Term();
  }

  CVxLock m_lock;
  // Nodes allocated one at a time as requests come and freed as they are run or dropped.
  CVxList2<VxReplayQueueItem, const VxReplayQueueItem&, VxListAlloc_ExtraNodes, VxMemID_Object> m_queue;
  TMgr m_mgr;
};
