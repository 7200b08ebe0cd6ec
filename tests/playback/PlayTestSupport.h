// The whole engine rendering offline for the play-path tests: a bank writer-built sound reached by
// an event's play action, voices scripted in their jobs (they report their start in their first
// voice job and end after a set number of frames), the monitor's object notifications and error
// codes recorded, and the end-of-event callbacks counted.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "containers/VxSound.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "output/VxOutputMgr.h"
#include "monitor/VxMonitorData.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/MonitorTestSupport.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "vxbank/VxbAttenuationWriter.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBusWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {

using vxbank::Bytes;

// A voice that reports its start from its first voice job (as a source node does) and stops after
// s_iFramesToLive frames; its media is whatever the instance locked.
class JobVoice : public CVxVPLSrcCbxNode {
 public:
  static CVxVPLSrcCbxNode* Create() { return VxNew(VxMemID_Processing, JobVoice()); }
  // The instance is attached without a source node: its media is not read.
  VXRESULT AddSrc(CVxPBI* in_pCtx, bool in_bActive) override {
    AttachContext(in_pCtx, in_bActive);
    return FetchStreamedData(in_pCtx);
  }
  void RunFrame() override {
    if (m_iFrames++ == 0 && GetCurrentPBI()) GetCurrentPBI()->Play(s_fLengthMs);
    s_runs.fetch_add(1);
  }
  void FinishRun() override {
    CVxVPLSrcCbxNode::FinishRun();
    if (s_iFramesToLive >= 0 && m_iFrames >= s_iFramesToLive) m_eState = State_Stopped;
  }
  static inline int s_iFramesToLive = 2;  // -1: for ever
  static inline VxReal32 s_fLengthMs = 250.0f;
  static inline std::atomic<int> s_runs{0};

 private:
  int m_iFrames = 0;
};

// A sound made by the test (indexed nowhere) whose source is in-memory media 500.
class MemorySound : public CVxSound {
 public:
  static MemorySound* Create(VxUniqueID in_id) {
    MemorySound* p = VxNew(VxMemID_Structure, MemorySound(in_id));
    p->Init();
    VxMediaInformation info;
    info.SetDefault(SrcTypeMemory, 500);
    p->Source().SetSource(0x00040001, info);
    return p;
  }

 private:
  explicit MemorySound(VxUniqueID in_id) : CVxSound(in_id) {}
};

// One object notification as the monitor delivered it.
struct ObjNotif {
  VxPlayingID playingID;
  VxGameObjectID gameObj;
  VxUInt32 reason;
  VxUniqueID id;
  VxInt32 time;
};

inline std::vector<VxUInt32>& EndOfEventCalls() {
  static std::vector<VxUInt32> s_calls;
  return s_calls;
}
inline void CountEndOfEvent(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType == 1) EndOfEventCalls().push_back(static_cast<VxEventCallbackInfo*>(in_pInfo)->playingID);
}

class PlayEngineTest : public ::testing::Test {
 protected:
  // The command queue's size in bytes: every post between two frames must fit.
  explicit PlayEngineTest(VxUInt32 in_uQueueSize = 262144) : m_engine(SyncSettings(in_uQueueSize)) {}
  static constexpr VxGameObjectID kObj = 42;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kBank = 7;

  void SetUp() override {
    ASSERT_EQ(VX_Success, m_engine.Result());
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObj));
    ASSERT_NE(nullptr, VxMonitor::Get());
    VxMonitor::Get()->Register(&m_sink, (1ULL << VxMonitorData::MonitorDataObject) | (1ULL << VxMonitorData::MonitorDataMessage));
    CVxLEngine::SetVoiceFactory(&JobVoice::Create);
    JobVoice::s_iFramesToLive = 2;
    JobVoice::s_runs = 0;
    EndOfEventCalls().clear();
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void TearDown() override {
    CVxLEngine::SetVoiceFactory(nullptr);
    VxMonitor::Get()->Unregister(&m_sink);
  }

  // A bank with one in-memory media, one sound playing it (node-base record given) and an event
  // whose play action targets the sound; and the busses and attenuations given (the node may
  // route to one, and use one).
  void LoadSoundBank(const vxbank::NodeBaseRecipe& in_node = vxbank::NodeBaseRecipe(), std::uint32_t in_sourceID = kMedia,
                     const std::vector<vxbank::BusRecipe>& in_busses = {},
                     const std::vector<vxbank::AttenuationRecipe>& in_attenuations = {}) {
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, Bytes(256, 3));
    for (const vxbank::BusRecipe& b : in_busses) w.Record(vxbank::Hirc_Bus, vxbank::Bus(b));
    for (const vxbank::AttenuationRecipe& a : in_attenuations)
      w.Record(vxbank::Hirc_Attenuation, vxbank::AttenuationRecord(a));
    vxbank::SourceRecord src;
    src.sourceID = in_sourceID;
    src.inMemorySize = 256;
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(in_node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }
  VxPlayingID Post(VxUInt32 in_uFlags = 1) {
    return VX::SoundEngine::PostEvent(kEvent, kObj, in_uFlags, &CountEndOfEvent, nullptr);
  }
  void Render(int in_iFrames = 1) {
    for (int i = 0; i < in_iFrames; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }

  // Object notifications since the last call (the ends of playing IDs, reason 26, included).
  std::vector<ObjNotif> TakeObjects() {
    VxMonitor::Get()->DispatchNotification();
    std::vector<ObjNotif> out;
    for (const auto& item : m_sink.Items(VxMonitorData::MonitorDataObject)) {
      ObjNotif n{};
      n.playingID = ReadU32(item, 4);
      n.gameObj = ReadU64(item, 8);
      n.reason = ReadU32(item, 16);
      n.id = ReadU32(item, 108);
      n.time = (VxInt32)ReadU32(item, 116);
      out.push_back(n);
    }
    m_errors.clear();
    for (const auto& item : m_sink.Items(VxMonitorData::MonitorDataMessage)) m_errors.push_back(ParseErrorItem(item).code);
    m_sink.Clear();
    return out;
  }
  static std::vector<VxUInt32> Reasons(const std::vector<ObjNotif>& in_n) {
    std::vector<VxUInt32> out;
    for (const ObjNotif& n : in_n) out.push_back(n.reason);
    return out;
  }

  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  FakeStreamMgr m_stream;
  ScopedEngine m_engine;
  RecordingSink m_sink;
  std::vector<VxUInt32> m_errors;  // filled by TakeObjects
  VxUInt32 m_uBankID = 0;
};

}  // namespace vxtest
