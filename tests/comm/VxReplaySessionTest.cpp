// A session captured to a file and played again, end to end: a scripted offline run (an Init bank
// and a bank of a 1 kHz tone read from files, registered objects, the tone's event, an RTPC set a
// few frames later, a geometry set, a room and a portal) is written by the engine's own profiler
// capture; a test host (the replay's sixteen module functions starting the real engine offline, a
// monitor-data stream over the capture file, a resolver over the banks' files) replays it on a
// fresh engine. The replayed output is measured against the captured run's: the tone's level and
// frequency, the frames from the event to the RTPC, and the geometry set, room and portal back.
// Broken copies of the file (cut inside a record, a cut header, a size that lies) end the stream
// where they break.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "comm/CommTestPeer.h"
#include "comm/VxComm.h"
#include "comm/VxReplay.h"
#include "firstsound/MemoryCapture.h"
#include "monitor/MemoryFileStreamMgr.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "music/VxMusicEngine.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/VxGeometrySet.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "stream/VxStreamMgr.h"
#include "support/Goertzel.h"
#include "support/ScopedMemoryMgr.h"
#include "support/ToneBank.h"
#include "vxbank/VxbBankWriter.h"

namespace {

using vxtest::Bytes;

constexpr VxUInt32 kInitBankID = 0x50C63A23;
constexpr VxUInt32 kToneBankID = 7, kToneEvent = 1;  // the bank's own ID; a load by name answers its name's
constexpr VxGameObjectID kEmitter = 42, kListener = 43;
constexpr VxUInt32 kRtpc = 77;
constexpr VxUInt32 kRoom = 5, kPortal = 9;
constexpr VxUInt32 kGeometry = 11;
constexpr double kToneHz = 1000.0;
// A quad of two triangles on one named surface (the capture keeps the arrays; not the name).
const VxVertex kVerts[4] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {2, 3, 0}};
const VxTriangle kTris[2] = {{0, 1, 2, 0}, {1, 3, 2, 0}};
constexpr int kFramesToRtpc = 6;  // the script's frames between the event and the RTPC

// ---- Files kept in memory, by name: the banks the runs read, the capture the first run writes ----

// Standard streams over the files (a bank asked for by ID is the file "<ID>.bnk"); the media a
// bank holds in memory are streamed by the engine's own stream manager, made first and then stood
// in for.
class SessionFiles : public vxtest::MemoryFileStreamMgr {
 public:
  SessionFiles() {
    m_pStreamMgr = nullptr;  // the base stood in already
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    m_pMemoryStreams = VX::StreamMgr::Create(s);
    m_pStreamMgr = this;
  }
  ~SessionFiles() override {
    m_pStreamMgr = nullptr;
    if (m_pMemoryStreams) m_pMemoryStreams->Destroy();
    VX::StreamMgr::ResetUsingIOThread();
    m_pStreamMgr = nullptr;
  }
  VXRESULT CreateAuto(void* in_pBuffer, VxUInt64 in_uSize, const VxAutoStmHeuristics& in_heuristics,
                      VX::IVxAutoStream*& out_pStream) override {
    return m_pMemoryStreams ? m_pMemoryStreams->CreateAuto(in_pBuffer, in_uSize, in_heuristics, out_pStream) : VX_Fail;
  }
  VXRESULT CreateStd(const VxFileOpenData& in_open, VX::IVxStdStream*& out_pStream, bool in_bSync) override {
    if (in_open.pszFileName) return MemoryFileStreamMgr::CreateStd(in_open, out_pStream, in_bSync);
    const std::string name = std::to_string(in_open.fileID) + ".bnk";
    VxFileOpenData byName(in_open);
    byName.pszFileName = name.c_str();
    return MemoryFileStreamMgr::CreateStd(byName, out_pStream, in_bSync);
  }

  void Put(const std::string& in_name, const Bytes& in_bytes) { FileNamed(in_name).bytes = in_bytes; }
  Bytes Get(const std::string& in_name) { return FileNamed(in_name).bytes; }

 private:
  VX::IVxStreamMgr* m_pMemoryStreams = nullptr;
};

// ---- The host's side of a replay ----

// The items of a capture file: a 145-byte header, then records of a u32 size and an item of that
// size. The stream ends before the first record that is not whole (a cut file, a size that runs
// past the end, or one too small for an item's 4-byte head).
class CaptureFileStream : public VX::Replay::IMonitorDataStream {
 public:
  explicit CaptureFileStream(const Bytes& in_file) {
    size_t pos = 145;
    while (in_file.size() >= 145 && pos + 4 <= in_file.size()) {
      VxUInt32 uSize = 0;
      std::memcpy(&uSize, in_file.data() + pos, 4);
      if (uSize < 4 || uSize > in_file.size() - pos - 4) break;
      m_items.emplace_back(in_file.begin() + (long)pos + 4, in_file.begin() + (long)pos + 4 + uSize);
      pos += 4 + uSize;
    }
  }
  const std::vector<Bytes>& All() const { return m_items; }
  VxMonitorData::MonitorDataItem* Current() override { return At(m_uPos); }
  VxMonitorData::MonitorDataItem* Next() override {
    if (m_uPos < m_items.size()) ++m_uPos;
    return At(m_uPos);
  }
  void Rewind() override { m_uPos = 0; }
  void Reset() override { m_uPos = m_items.size(); }

 private:
  VxMonitorData::MonitorDataItem* At(size_t in_uPos) {
    return in_uPos < m_items.size() ? reinterpret_cast<VxMonitorData::MonitorDataItem*>(m_items[in_uPos].data()) : nullptr;
  }
  std::vector<Bytes> m_items;
  size_t m_uPos = 0;
};

// Bank IDs to the files the writer's banks were saved as: the IDs the captured run's loads
// answered, and the Init bank's own.
class BankFiles : public VX::Replay::IBankNameResolver {
 public:
  VXRESULT ResolveBankName(VxUInt32 in_uBankID, const char*& out_psz) override {
    auto it = names.find(in_uBankID);
    out_psz = it != names.end() ? it->second.c_str() : nullptr;
    return out_psz ? VX_Success : VX_Fail;
  }
  std::map<VxUInt32, std::string> names{{kInitBankID, "Init.bnk"}};
};

// The offline scene both runs render in: one buffer per RenderAudio, the main output captured to
// memory.
VXRESULT StartOffline() {
  const VxUInt32 uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  VXRESULT e = VX::SoundEngine::SetOfflineRendering(true);
  if (e == VX_Success)
    e = VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)((double)uFrame / VxAudioLibSettings::g_pipelineCoreFrequency));
  vxtest::g_file.clear();
  VxCaptureMgr::Instance()->SetWriter(&vxtest::g_factory);
  if (e == VX_Success) e = CVxOutputMgr::StartOutputCapture("out.wav");
  // The switch is a queued call: one frame rendered here applies it (a replay's Process only
  // renders once offline rendering is on).
  if (e == VX_Success) e = VX::SoundEngine::RenderAudio();
  return e;
}

std::vector<std::string> g_modules;  // what the host's functions started and stopped, in order

VxReplaySettings Host(CaptureFileStream* in_pStream, BankFiles* in_pBanks) {
  VxReplaySettings s;
  s.pMonitorDataStream = in_pStream;
  s.pBankNameResolver = in_pBanks;
  s.pfInitComm = &vxtest::InitLoopbackComm;
  s.pfTermComm = &vxtest::TermLoopbackComm;
  s.pfGetDefaultCommSettings = [](VxCommSettings& out) { VX::Comm::GetDefaultInitSettings(out); };
  // The files are the test's: the stream manager already stands.
  s.pfInitStreamMgr = [](VxStreamMgrSettings&, VxDeviceSettings&, const char*) { return VX_Success; };
  s.pfTermStreamMgr = [] {};
  s.pfGetDefaultStreamMgrSettings = [](VxStreamMgrSettings& out) { VX::StreamMgr::GetDefaultSettings(out); };
  s.pfGetDefaultDeviceSettings = [](VxDeviceSettings& out) { VX::StreamMgr::GetDefaultDeviceSettings(out); };
  s.pfInitSoundEngine = [](VxInitSettings& io_s, VxPlatformInitSettings& io_p) {
    g_modules.push_back("engine");
    // Frames render in the host's loop.
    io_s.bUseAudioThread = false;
    io_s.bUseBankMgrThread = false;
    const VXRESULT e = VX::SoundEngine::Init(&io_s, &io_p);
    return e == VX_Success ? StartOffline() : e;
  };
  s.pfTermSoundEngine = [] {
    g_modules.push_back("~engine");
    CVxOutputMgr::StopOutputCapture();
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::Term();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  };
  s.pfGetDefaultInitSettings = [](VxInitSettings& out) { out = vxtest::SyncSettings(); };
  s.pfGetDefaultPlatformInitSettings = [](VxPlatformInitSettings& out) { VX::SoundEngine::GetDefaultPlatformInitSettings(out); };
  s.pfInitMusicEngine = [](VxMusicSettings& io_s) { return VX::MusicEngine::Init(&io_s); };
  s.pfTermMusicEngine = [] { VX::MusicEngine::Term(); };
  s.pfGetDefaultMusicSettings = [](VxMusicSettings& out) { VX::MusicEngine::GetDefaultInitSettings(out); };
  s.pfInitSpatialAudio = [](VxSpatialAudioInitSettings& io_s) {
    g_modules.push_back("spatial");
    return VX::SpatialAudio::Init(io_s);
  };
  s.pfGetDefaultSpatialAudioSettings = [](VxSpatialAudioInitSettings& out) { out = VxSpatialAudioInitSettings(); };
  return s;
}

int g_stops = 0;
VXRESULT CountStops(VxReplayNotificationType, void*) {
  ++g_stops;
  return VX_Success;
}

// ---- What a run left: its output, and the frames of its event and RTPC records ----

struct Heard {
  std::vector<double> left;  // the left channel, full scale 1
  double amplitude = 0.0;    // of the tone, over whole periods after its onset
  double hz = 0.0;           // from its zero crossings
  size_t onset = 0;          // the first sample that is not silent
};

Heard Listen(const Bytes& in_wave) {
  Heard h;
  vxtest::Wave w;
  if (!w.Parse(in_wave) || w.uChannels != 2) return h;
  for (size_t i = 0; i < w.samples.size(); i += 2) h.left.push_back(w.samples[i] / 32768.0);
  while (h.onset < h.left.size() && h.left[h.onset] == 0.0) ++h.onset;
  // 0.1 s of the steady tone, from 10 ms after its onset: a whole number of periods.
  const size_t first = h.onset + 480, last = first + 4800;
  if (last > h.left.size()) return h;
  h.amplitude = 2.0 * std::sqrt(vxtest::GoertzelPower(h.left, first, last, kToneHz, 48000.0));
  // Rising zero crossings, placed between their two samples.
  double t0 = -1.0, t1 = -1.0;
  int crossings = 0;
  for (size_t i = first + 1; i < last; ++i) {
    if (h.left[i - 1] < 0.0 && h.left[i] >= 0.0) {
      const double t = (double)(i - 1) + h.left[i - 1] / (h.left[i - 1] - h.left[i]);
      if (t0 < 0.0) t0 = t;
      t1 = t;
      ++crossings;
    }
  }
  if (crossings > 1) h.hz = (crossings - 1) * 48000.0 / (t1 - t0);
  return h;
}

// The time (ms) of the frame that ran each captured call of that record type, in order: the
// time stamp that opens the frame precedes its items.
std::vector<VxUInt32> CallTimes(const std::vector<Bytes>& in_items, VxUInt16 in_uRecordType) {
  std::vector<VxUInt32> out;
  VxUInt32 uNow = 0;
  for (const Bytes& item : in_items) {
    if (item[0] == VxMonitorData::MonitorDataTimeStamp && item.size() >= 8) std::memcpy(&uNow, item.data() + 4, 4);
    if (item[0] != VxMonitorData::MonitorDataApiFunctions || item.size() < 12) continue;
    VxUInt16 uType = 0;
    std::memcpy(&uType, item.data() + 10, 2);
    if (uType == in_uRecordType) out.push_back(uNow);
  }
  return out;
}

std::vector<Bytes> Items(const Bytes& in_file) { return CaptureFileStream(in_file).All(); }

// Records the monitor's time stamps and API-call items of a replayed engine, as the capture did.
class CallRecorder : public VX::IALMonitorSink {
 public:
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool) override {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_rItem);
    std::lock_guard<std::mutex> lock(m_mutex);
    items.emplace_back(p, p + in_uSize);
  }
  void FlushAccumulated() override {}
  std::vector<Bytes> items;

 private:
  std::mutex m_mutex;
};

class ReplaySession : public ::testing::Test {
 protected:
  void SetUp() override {
    g_modules.clear();
    g_stops = 0;
    m_prevFactory = VX::Comm::GetProxyFrameworkFactory();
    files.Put("Init.bnk", vxbank::BankWriter(kInitBankID).Build());
    vxtest::OneSoundBankIDs ids;
    ids.bank = kToneBankID;
    ids.event = kToneEvent;
    files.Put("Tone.bnk", vxtest::OneSoundBank(vxtest::ToneMedia(kToneHz, 1.0), ids));
  }
  void TearDown() override {
    VX::Replay::Term();
    // A run cut short by a failed assertion leaves its engine running.
    if (VX::SoundEngine::IsInitialized()) {
      CVxOutputMgr::StopOutputCapture();
      VX::SoundEngine::StopProfilerCapture();
      VX::SoundEngine::SetOfflineRendering(false);
      VX::SoundEngine::Term();
    }
    VxCaptureMgr::Instance()->SetWriter(nullptr);
    OfflineRendering::g_bOfflineRenderingEnabled = false;
    VX::Comm::SetProxyFrameworkFactory(m_prevFactory);
  }

  // The scripted run, captured to "session.prof"; its output is kept.
  void Record() {
    VxInitSettings settings = vxtest::SyncSettings();
    ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&settings, nullptr));
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
    ASSERT_EQ(VX_Success, VX::SpatialAudio::Init(VxSpatialAudioInitSettings()));
    ASSERT_EQ(VX_Success, StartOffline());
    for (const char* name : {"Init.bnk", "Tone.bnk"}) {
      VxUInt32 id = 0;
      ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBank(name, id));
      banks.names[id] = name;
    }
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kEmitter));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kListener));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetDefaultListeners(&kListener, 1));
    VX::SoundEngine::RenderAudio();

    ASSERT_EQ(VX_Success, VX::SoundEngine::StartProfilerCapture("session.prof"));
    for (int i = 0; i < 3; ++i) VX::SoundEngine::RenderAudio();
    ASSERT_EQ(VX_Success, VX::SpatialAudio::RegisterListener(kListener));
    VxAcousticSurface surface;
    surface.textureID = 77;
    surface.transmissionLoss = 0.25f;
    surface.strName = "brick";
    VxGeometryParams geometry;
    geometry.Triangles = const_cast<VxTriangle*>(kTris);
    geometry.NumTriangles = 2;
    geometry.Vertices = const_cast<VxVertex*>(kVerts);
    geometry.NumVertices = 4;
    geometry.Surfaces = &surface;
    geometry.NumSurfaces = 1;
    ASSERT_EQ(VX_Success, VX::SpatialAudio::SetGeometry(VxSpatialAudioID(kGeometry), geometry));
    VxRoomParams room;
    room.ReverbAuxBus = 31;
    ASSERT_EQ(VX_Success, VX::SpatialAudio::SetRoom(VxRoomID(kRoom), room, "hall"));
    VxPortalParams portal;
    portal.Extent.halfWidth = portal.Extent.halfHeight = portal.Extent.halfDepth = 1.0f;
    portal.FrontRoom = VxRoomID(kRoom);
    portal.bEnabled = true;
    ASSERT_EQ(VX_Success, VX::SpatialAudio::SetPortal(VxSpatialAudioID(kPortal), portal, "door"));
    VX::SoundEngine::RenderAudio();
    ASSERT_NE(VX_INVALID_PLAYING_ID, VX::SoundEngine::PostEvent(kToneEvent, kEmitter));
    for (int i = 0; i < kFramesToRtpc; ++i) VX::SoundEngine::RenderAudio();
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetRTPCValue(kRtpc, 50.0f, kEmitter));
    for (int i = 0; i < 40; ++i) VX::SoundEngine::RenderAudio();
    ASSERT_EQ(VX_Success, VX::SoundEngine::StopProfilerCapture());
    ASSERT_EQ(VX_Success, VX::SpatialAudio::QueryWetDiffraction(VxSpatialAudioID(kPortal), fRecordedWet));

    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    recorded = vxtest::g_file;
    VX::SoundEngine::SetOfflineRendering(false);
    VX::MusicEngine::Term();
    VX::SoundEngine::Term();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
    session = files.Get("session.prof");
  }

  // Replays the file on a fresh engine until the stream ends (or in_uMaxFrames frames); the
  // replayed output, the calls it ran and whether the room and portal came back are kept.
  void Replay(const Bytes& in_file, int in_iMaxFrames = 400) {
    CaptureFileStream stream(in_file);
    g_stops = 0;
    OfflineRendering::g_bOfflineRenderingEnabled = true;
    ASSERT_EQ(VX_Success, VX::Replay::Init(Host(&stream, &banks)));
    ASSERT_EQ(VX_Success, VX::Replay::RegisterNotificationCallback(VxReplayNotification_PlaybackStopped, &CountStops, nullptr));
    ASSERT_EQ(VX_Success, VX::Replay::PreparePlayback());
    // Again with the captured settings (spatial audio among them).
    ASSERT_EQ(VX_Success, VX::Replay::InitSoundEngine());
    CallRecorder calls;
    VxMonitor::Get()->Register(&calls, VxMonitorData::TypeBit(VxMonitorData::MonitorDataTimeStamp) |
                                           VxMonitorData::TypeBit(VxMonitorData::MonitorDataApiFunctions));
    ASSERT_EQ(VX_Success, VX::Replay::Start());
    for (int i = 0; i < in_iMaxFrames && g_stops == 0; ++i) VX::Replay::Process();
    // A few frames more: the tone goes on as the capture's did.
    for (int i = 0; i < 10; ++i) VX::Replay::Process();
    VxMonitor::Get()->DispatchAll();
    VxMonitor::Get()->Unregister(&calls);
    replayedCalls = calls.items;
    const VxAcousticRoom* pRoom =
        VX::SpatialAudio::g_pInstance ? VX::SpatialAudio::g_pInstance->GetGeometryConst().GetRoom(VxRoomID(kRoom)) : nullptr;
    bRoomBack = pRoom && pRoom->GetParams().ReverbAuxBus == 31;
    const VxGeometrySet* pSet = VX::SpatialAudio::g_pInstance
                                    ? VX::SpatialAudio::g_pInstance->GetGeometryConst().GetGeometrySet(VxSpatialAudioID(kGeometry))
                                    : nullptr;
    bGeometryBack = pSet && pSet->numTris == 2 && pSet->numVerts == 4 && pSet->numSurfs == 1 &&
                    std::memcmp(pSet->verts, kVerts, sizeof kVerts) == 0 && std::memcmp(pSet->tris, kTris, sizeof kTris) == 0 &&
                    pSet->surfs[0].textureID == 77 && pSet->surfs[0].transmissionLoss == 0.25f;
    bPortalBack = VX::SpatialAudio::QueryWetDiffraction(VxSpatialAudioID(kPortal), fReplayedWet) == VX_Success;
    CVxOutputMgr::StopOutputCapture();
    replayed = vxtest::g_file;
    VX::Replay::Term();
  }

  vxtest::ScopedMemoryMgr mem;
  SessionFiles files;
  VX::Comm::ProxyFrameworkCreateFunc m_prevFactory = nullptr;
  BankFiles banks;
  Bytes recorded, replayed, session;
  std::vector<Bytes> replayedCalls;
  bool bRoomBack = false, bPortalBack = false, bGeometryBack = false;
  VxReal32 fRecordedWet = -1.0f, fReplayedWet = -2.0f;
};

}  // namespace

TEST_F(ReplaySession, ACapturedRunPlaysAgainWithTheSameToneTimingAndGeometry) {
  ASSERT_NO_FATAL_FAILURE(Record());
  ASSERT_GT(session.size(), 145u);
  const Heard before = Listen(recorded);
  // The captured run itself: the bank's half-scale tone, mono on stereo (gain of √½).
  ASSERT_GT(before.hz, 0.0);
  EXPECT_NEAR(kToneHz, before.hz, 0.5);
  EXPECT_NEAR(0.5 * std::sqrt(0.5), before.amplitude, 0.005);

  ASSERT_NO_FATAL_FAILURE(Replay(session));
  EXPECT_EQ(1, g_stops) << "the end of the capture stops playback once";
  const Heard after = Listen(replayed);
  ASSERT_GT(after.hz, 0.0) << "the tone was heard again";
  EXPECT_NEAR(before.hz, after.hz, 0.5);
  EXPECT_NEAR(20.0 * std::log10(before.amplitude), 20.0 * std::log10(after.amplitude), 0.1);

  // The RTPC follows the event by the same number of frames in both runs.
  const std::vector<Bytes> captured = Items(session);
  const std::vector<VxUInt32> events = CallTimes(captured, QueuedMsgType_Event);
  const std::vector<VxUInt32> rtpcs = CallTimes(captured, QueuedMsgType_Rtpc);
  ASSERT_EQ(1u, events.size());
  ASSERT_EQ(1u, rtpcs.size());
  const std::vector<VxUInt32> replayedEvents = CallTimes(replayedCalls, QueuedMsgType_Event);
  const std::vector<VxUInt32> replayedRtpcs = CallTimes(replayedCalls, QueuedMsgType_Rtpc);
  ASSERT_EQ(1u, replayedEvents.size());
  ASSERT_EQ(1u, replayedRtpcs.size());
  const double msPerFrame = 1000.0 * (VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF) / 48000.0;
  EXPECT_EQ(std::lround((rtpcs[0] - events[0]) / msPerFrame), std::lround((replayedRtpcs[0] - replayedEvents[0]) / msPerFrame));
  EXPECT_EQ(kFramesToRtpc, std::lround((rtpcs[0] - events[0]) / msPerFrame));

  EXPECT_TRUE(bRoomBack);
  EXPECT_TRUE(bPortalBack);
  EXPECT_TRUE(bGeometryBack) << "its triangles, vertices and surface from the capture's arrays";
  EXPECT_EQ(fRecordedWet, fReplayedWet);
}

// Where each record of a capture file starts (its size word), in order.
std::vector<size_t> RecordOffsets(const Bytes& in_file) {
  std::vector<size_t> out;
  for (size_t pos = 145; pos + 4 <= in_file.size();) {
    VxUInt32 uSize = 0;
    std::memcpy(&uSize, in_file.data() + pos, 4);
    if (uSize > in_file.size() - pos - 4) break;
    out.push_back(pos);
    pos += 4 + uSize;
  }
  return out;
}

TEST_F(ReplaySession, ABrokenCaptureFileEndsItsStreamWhereItBreaks) {
  ASSERT_NO_FATAL_FAILURE(Record());
  // The record of the captured RTPC call, which follows the event's.
  const std::vector<size_t> offsets = RecordOffsets(session);
  size_t rtpc = 0;
  for (size_t off : offsets) {
    VxUInt32 uSize = 0;
    std::memcpy(&uSize, session.data() + off, 4);
    if (uSize < 12) continue;  // shorter than an API call's head
    const Bytes item(session.begin() + (long)off + 4, session.begin() + (long)off + 16);
    if (CallTimes({item}, QueuedMsgType_Rtpc).size() == 1) rtpc = off;
  }
  ASSERT_NE(0u, rtpc);
  VxUInt32 uLast = 0;
  std::memcpy(&uLast, session.data() + offsets.back(), 4);
  ASSERT_EQ(session.size(), offsets.back() + 4 + uLast) << "the capture's own file ends with a whole record";
  struct Case {
    const char* name;
    Bytes file;
    bool bTone;  // the event (captured before the break) plays again
  };
  Bytes cut(session.begin(), session.begin() + (long)rtpc + 10);  // inside the RTPC's record
  Bytes lying = session;
  const VxUInt32 uLie = 0x7FFFFFF0;  // more than the file holds
  std::memcpy(lying.data() + rtpc, &uLie, 4);
  Bytes tiny = session;
  const VxUInt32 uTiny = 2;  // less than an item's head
  std::memcpy(tiny.data() + rtpc, &uTiny, 4);
  const Case cases[] = {
      {"cut inside a record", cut, true},
      {"a size past the end", lying, true},
      {"a size below an item's head", tiny, true},
      {"a cut header", Bytes(session.begin(), session.begin() + 100), false},
      {"the header alone", Bytes(session.begin(), session.begin() + 145), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Replay(c.file));
    EXPECT_EQ(1, g_stops) << "the end of what could be read stops playback once";
    EXPECT_EQ(c.bTone ? 1u : 0u, CallTimes(replayedCalls, QueuedMsgType_Event).size());
    EXPECT_TRUE(CallTimes(replayedCalls, QueuedMsgType_Rtpc).empty()) << "nothing from the break on";
    const Heard h = Listen(replayed);
    if (c.bTone) {
      EXPECT_NEAR(kToneHz, h.hz, 0.5);
    } else {
      EXPECT_EQ(0.0, h.amplitude) << "nothing was played";
    }
  }
}
