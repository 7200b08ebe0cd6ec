// vexlo-demo: a console walkthrough of what the engine does today. It starts the memory manager
// and the monitor, reads a file through the stream manager and the POSIX sample hook, then runs
// the sound engine offline (frames render on this thread, no output device), posts events built in
// code and prints when their actions run, registers a plug-in and captures a tone to a WAVE file.
// Its events are built in code: the banks and the device output are the demo Godot project's part.
// Exits 0 when every step did what it should, 1 otherwise.
#include <stdlib.h>  // mkdtemp

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "demo/DemoEvents.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "playback/VxPlayingMgr.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "output/VxCaptureMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "stream/VxStreamMgr.h"

namespace {

int g_iFailures = 0;

// Prints the failure of a step and counts it; true when the step succeeded.
bool Check(bool in_bOk, const char* in_pszWhat) {
  if (!in_bOk) {
    std::printf("  FAILED: %s\n", in_pszWhat);
    ++g_iFailures;
  }
  return in_bOk;
}
bool CheckResult(VXRESULT in_eResult, const char* in_pszWhat) {
  if (in_eResult == VX_Success) return true;
  std::printf("  FAILED: %s: %s\n", in_pszWhat, VxResultName(in_eResult));
  ++g_iFailures;
  return false;
}

// ---- Engine hooks -----------------------------------------------------------------------------

// A failed engine invariant is a failed demo: print it and count it.
void OnAssert(const char* in_pszExpression, const char* in_pszFile, VxInt32 in_iLine) {
  std::printf("  ENGINE ASSERTION: %s (%s:%d)\n", in_pszExpression, in_pszFile, (int)in_iLine);
  ++g_iFailures;
}

// The monitor's local output: the engine's own messages, already translated. Called on the
// monitor thread (or on the renderer's when there is none); the demo dispatches after each step
// so that the lines come out in order.
VxUInt32 g_uMessagesByCode[VX::Monitor::Num_ErrorCodes] = {};
void OnLocalOutput(VX::Monitor::ErrorCode in_eCode, const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel,
                   VxPlayingID, VxGameObjectID) {
  if ((VxUInt32)in_eCode < VX::Monitor::Num_ErrorCodes) ++g_uMessagesByCode[in_eCode];
  std::printf("    monitor: [%s] code %u: %s\n", in_eLevel == VX::Monitor::ErrorLevel_Error ? "error" : "message",
              (unsigned)in_eCode, in_pszMessage);
}
void FlushMonitor() {
  if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->DispatchAll();
}

// A global callback at the BeginRender location of every frame.
VxUInt32 g_uBeginRenderCalls = 0;
void OnBeginRender(VX::IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) { ++g_uBeginRenderCalls; }

// The integration's instrumentation hooks: the engine opens a timer zone around each global
// callback it calls. Counted on this thread only, where the offline frames run: the monitor
// thread opens a zone of its own around each dispatch, which may be open at any moment.
std::thread::id g_demoThread;
VxUInt32 g_uTimerPushes = 0, g_uTimerPops = 0;
const char* g_pszFirstZone = nullptr;
void OnPushTimer(VxUInt32, const char* in_pszName) {
  if (std::this_thread::get_id() != g_demoThread) return;
  if (!g_pszFirstZone) g_pszFirstZone = in_pszName;
  ++g_uTimerPushes;
}
void OnPopTimer() {
  if (std::this_thread::get_id() == g_demoThread) ++g_uTimerPops;
}

// ---- Steps --------------------------------------------------------------------------------------

VxUInt8 Pattern(size_t in_pos) { return (VxUInt8)((in_pos * 31 + 7) & 0xFF); }

// Writes a data file through a standard stream, reads it back through an automatic stream, then
// asks for a file that is not there.
void StreamWalkthrough(VX::IVxStreamMgr* in_pMgr, const std::string& in_folder) {
  const VxUInt32 kSize = 40000;
  static VxUInt8 s_data[kSize];
  for (VxUInt32 i = 0; i < kSize; ++i) s_data[i] = Pattern(i);

  VX::IVxStdStream* pStd = nullptr;
  if (!CheckResult(in_pMgr->CreateStd(VxFileOpenData("hello.dat", VX_OpenModeWrite), pStd, true),
                   "open hello.dat for writing"))
    return;
  VxUInt32 uWritten = 0;
  CheckResult(pStd->Write(s_data, kSize, true, 50, 0.0f, uWritten), "write hello.dat");
  pStd->Destroy();
  std::printf("  wrote hello.dat through a standard stream: %u bytes\n", uWritten);
  if (!Check(uWritten == kSize, "all bytes written")) return;

  VxAutoStmHeuristics heuristics = {500.0f, 0, 0, 0, 50};  // 500 bytes/ms expected, no loop
  VX::IVxAutoStream* pAuto = nullptr;
  if (!CheckResult(in_pMgr->CreateAuto(VxFileOpenData("hello.dat"), heuristics, nullptr, pAuto, true, false),
                   "open hello.dat as an automatic stream"))
    return;
  CheckResult(pAuto->Start(), "start the automatic stream");
  VxUInt32 uRead = 0, uBuffers = 0;
  bool bSame = true;
  std::string sizes;
  VXRESULT eGot = VX_DataReady;
  while (eGot == VX_DataReady) {
    void* pBuffer = nullptr;
    VxUInt32 uSize = 0;
    eGot = pAuto->GetBuffer(pBuffer, uSize, true);  // blocks until the I/O thread filled it
    if (eGot != VX_DataReady && eGot != VX_NoMoreData) break;
    if (uSize > 0) {
      ++uBuffers;
      for (VxUInt32 i = 0; i < uSize && uRead + i < kSize; ++i)
        bSame = bSame && static_cast<VxUInt8*>(pBuffer)[i] == Pattern(uRead + i);
      sizes += (sizes.empty() ? "" : " + ") + std::to_string(uSize);
      uRead += uSize;
    }
    pAuto->ReleaseBuffer();
  }
  pAuto->Destroy();
  std::printf("  read hello.dat through an automatic stream: %u bytes in %u buffers (%s), content %s\n", uRead,
              uBuffers, sizes.c_str(), bSame ? "matches" : "DIFFERS");
  Check(eGot == VX_NoMoreData, "the automatic stream ends with no more data");
  Check(uRead == kSize && bSame, "the automatic stream reads back what was written");

  std::printf("  opening missing.dat (not in %s):\n", in_folder.c_str());
  const VXRESULT eMissing = in_pMgr->CreateStd(VxFileOpenData("missing.dat"), pStd, true);
  FlushMonitor();
  std::printf("  refused with %s\n", VxResultName(eMissing));
  Check(eMissing == VX_FileNotFound, "a missing file is refused with VX_FileNotFound");
  Check(g_uMessagesByCode[VX::Monitor::ErrorCode_FileNotFound] == 1, "the monitor reports the missing file");
}

// A plug-in registers itself, then captures a tone of its own into a WAVE file through the plug-in
// context, the way an effect records what it renders; the file is read back from the folder.
VX::IVxPlugin* CreateNoPlugin(VX::IVxPluginMemAlloc*) { return nullptr; }
VxUInt32 ReadU32(const std::vector<unsigned char>& in_b, size_t in_at) {
  return (VxUInt32)in_b[in_at] | (VxUInt32)in_b[in_at + 1] << 8 | (VxUInt32)in_b[in_at + 2] << 16 |
         (VxUInt32)in_b[in_at + 3] << 24;
}

void PluginWalkthrough(const std::string& in_folder) {
  const VxUInt32 kCompany = 64, kPlugin = 7;
  const bool bBefore = VX::SoundEngine::IsPluginRegistered(VxPluginTypeSource, kCompany, kPlugin);
  CheckResult(VX::SoundEngine::RegisterPlugin(VxPluginTypeSource, kCompany, kPlugin, &CreateNoPlugin, nullptr),
              "register a source plug-in");
  const bool bAfter = VX::SoundEngine::IsPluginRegistered(VxPluginTypeSource, kCompany, kPlugin);
  std::printf("  source plug-in (company %u, ID %u): registered before %s, after %s\n", kCompany, kPlugin,
              bBefore ? "yes" : "no", bAfter ? "yes" : "no");
  Check(!bBefore && bAfter, "the registry holds the plug-in once registered");

  // 0.1 s of a 440 Hz tone, 16-bit mono at 48 kHz.
  const VxUInt32 kRate = 48000, kFrames = 4800;
  std::vector<VxInt16> tone(kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i)
    tone[i] = (VxInt16)std::lround(16000.0 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * i / kRate));
  VX::IVxGlobalPluginContext* pContext = VX::SoundEngine::GetGlobalPluginContext();
  VxCaptureFile* pFile = pContext->StartCapture("tone.wav", kRate, 16, 1, VxChannelConfig(1, 0x4));
  if (!Check(pFile != nullptr, "start a capture")) return;
  for (VxUInt32 at = 0; at < kFrames; at += 512) {  // one frame's worth at a time
    const VxUInt32 n = kFrames - at < 512 ? kFrames - at : 512;
    CheckResult(pContext->PassSampleData(tone.data() + at, n * 2, pFile), "pass samples to the capture");
  }
  CheckResult(pContext->StopCapture(pFile), "stop the capture");

  std::ifstream f(in_folder + "/tone.wav", std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t uData = (size_t)kFrames * 2;
  const bool bHeader = b.size() >= 68 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0;
  const bool bSamples = bHeader && b.size() == 68 + uData && ReadU32(b, 24) == kRate && ReadU32(b, 64) == uData &&
                        std::memcmp(b.data() + 68, tone.data(), uData) == 0;
  std::printf("  captured 0.1 s of a 440 Hz tone into tone.wav: %zu bytes, %s\n", b.size(),
              bSamples ? "a RIFF/WAVE header at 48000 Hz and every sample as passed" : "not as passed");
  Check(bSamples, "the captured file holds the header and the samples");
}

void SoundEngineWalkthrough(const std::string& in_folder) {
  VxInitSettings settings;
  VX::SoundEngine::GetDefaultInitSettings(settings);
  settings.bUseAudioThread = false;  // frames render in RenderAudio, on this thread
  settings.bUseBankMgrThread = false;
  g_demoThread = std::this_thread::get_id();
  settings.pfnInstrumentationPushTimer = &OnPushTimer;
  settings.pfnInstrumentationPopTimer = &OnPopTimer;
  VxPlatformInitSettings platform;
  VX::SoundEngine::GetDefaultPlatformInitSettings(platform);
  if (!CheckResult(VX::SoundEngine::Init(&settings, &platform), "start the sound engine")) return;
  const VxUInt32 uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  std::printf("  started: %u samples per frame at %u Hz, command queue of %u bytes\n", uFrame, uRate,
              settings.uCommandQueueSize);

  // Offline rendering: each RenderAudio renders one frame of that length, whatever the clock.
  CheckResult(VX::SoundEngine::SetOfflineRendering(true), "offline rendering");
  CheckResult(VX::SoundEngine::SetOfflineRenderingFrameTime((VxReal32)uFrame / (VxReal32)uRate), "offline frame time");
  CheckResult(VX::SoundEngine::RegisterGlobalCallback(&OnBeginRender, VxGlobalCallbackLocation_BeginRender),
              "register a global callback at BeginRender");
  CheckResult(VX::SoundEngine::RegisterGameObj(100, "Player"), "register game object 100");
  CheckResult(VX::SoundEngine::RegisterGameObj(200, "Door"), "register game object 200");
  CheckResult(VX::SoundEngine::RenderAudio(), "first frame");
  std::printf("  offline rendering on; game objects 100 \"Player\" and 200 \"Door\" registered\n");

  // Two events, as a bank would define them (IDs are the hashes of their names).
  const VxUniqueID introID = VX::SoundEngine::GetIDFromString("Play_Intro");
  const VxUniqueID outroID = VX::SoundEngine::GetIDFromString("Play_Outro");
  DemoEventBuilder builder;
  CVxEvent* pIntro = builder.AddEvent(introID);
  CVxEvent* pOutro = builder.AddEvent(outroID);
  bool bBuilt = pIntro && pOutro;
  bBuilt = bBuilt && builder.AddAction(pIntro, DemoPrintAction::Create(11, "intro: at once"), 0);
  bBuilt = bBuilt && builder.AddAction(pIntro, DemoPrintAction::Create(12, "intro: after 1.5 frames"), uFrame + uFrame / 2);
  bBuilt = bBuilt && builder.AddAction(pIntro, DemoPlayEventAction::Create(13, outroID, "Play_Outro"), 3 * uFrame);
  bBuilt = bBuilt && builder.AddAction(pOutro, DemoPrintAction::Create(21, "outro: after 100 samples"), 100);
  if (!Check(bBuilt, "build the events")) {
    builder.Release();
    VX::SoundEngine::Term();
    return;
  }
  std::printf("  built event \"Play_Intro\" (ID %u): action 11 at once, 12 after %u samples, 13 after %u samples\n"
              "    plays \"Play_Outro\" (ID %u): action 21 after 100 samples\n",
              introID, uFrame + uFrame / 2, 3 * uFrame, outroID);

  const VxPlayingID byID = VX::SoundEngine::PostEvent(introID, 100);
  std::printf("  posted \"Play_Intro\" by ID on game object 100: playing ID %u\n", byID);
  const VxPlayingID byName = VX::SoundEngine::PostEvent("Play_Intro", 200);
  std::printf("  posted \"Play_Intro\" by name on game object 200: playing ID %u\n", byName);
  Check(byID != 0 && byName != 0, "both posts give a playing ID");

  const VxUInt32 kFrames = 6;
  const VxUInt32 uCallsBefore = g_uBeginRenderCalls;
  std::printf("  rendering %u frames (tick = buffer tick, offset = sample in that buffer):\n", kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    CheckResult(VX::SoundEngine::RenderAudio(), "render a frame");
    FlushMonitor();
  }
  std::printf("  %u frames rendered, buffer tick now %u; actions run: %u; BeginRender callback called %u times\n",
              kFrames, g_pAudioMgr->GetBufferTick(), DemoPrintAction::s_uExecutions, g_uBeginRenderCalls - uCallsBefore);
  Check(DemoPrintAction::s_uExecutions == 8, "every action of both posts ran (4 each)");
  Check(g_uBeginRenderCalls - uCallsBefore == kFrames, "the global callback ran once a frame");
  const bool bEnded = !g_pPlayingMgr->IsActive(byID) && !g_pPlayingMgr->IsActive(byName);
  std::printf("  playing IDs %u and %u %s\n", byID, byName, bEnded ? "have ended (nothing holds them any more)" : "are still active");
  Check(bEnded, "both playing IDs end once their last action ran");

  std::printf("  posting \"Play_Missing\", which no bank defined:\n");
  const VxPlayingID missing = VX::SoundEngine::PostEvent("Play_Missing", 100);
  FlushMonitor();
  std::printf("  the post returned playing ID %u\n", missing);
  Check(missing == 0, "an unknown event gives playing ID 0");
  Check(g_uMessagesByCode[VX::Monitor::ErrorCode_EventIDNotFound] == 1, "the monitor reports the unknown event");

  CheckResult(VX::SoundEngine::UnregisterGlobalCallback(&OnBeginRender, VxGlobalCallbackLocation_BeginRender),
              "unregister the global callback");
  std::printf("  instrumentation: %u timer zones opened, %u closed (\"%s\")\n", g_uTimerPushes, g_uTimerPops,
              g_pszFirstZone ? g_pszFirstZone : "none");
  Check(g_uTimerPushes > 0 && g_uTimerPushes == g_uTimerPops, "instrumentation zones open and close in pairs");
  PluginWalkthrough(in_folder);
  builder.Release();
  VX::SoundEngine::Term();
  std::printf("  sound engine terminated\n");
}

void PrintMemoryStats() {
  std::printf("  %-22s %8s %8s %12s %10s\n", "category", "allocs", "frees", "peak bytes", "in use");
  for (VxInt32 row = 0; row < (VxInt32)VX::MemoryMgr::kNumStatRows; ++row) {
    VX::MemoryMgr::CategoryStats s;
    VX::MemoryMgr::GetCategoryStats(row, s);
    if (s.uAllocs == 0) continue;
    std::string name = VX::MemoryMgr::g_aPoolNames[row % VxMemID_NUM];
    if (row >= VxMemID_NUM) name += " (device)";
    std::printf("  %-22s %8u %8u %12llu %10llu\n", name.c_str(), s.uAllocs, s.uFrees, (unsigned long long)s.uPeakUsed,
                (unsigned long long)s.uUsed);
  }
  VX::MemoryMgr::GlobalStats g;
  VX::MemoryMgr::GetGlobalStats(g);
  std::printf("  still in use: %llu bytes (the temp allocator's blocks, which the memory manager's Term gives back)\n",
              (unsigned long long)(g.uUsed + g.uDeviceUsed));
}

// Steps 3 to 5 up to the memory manager's end: the hook and the stream manager live here, so that
// both are gone before the memory manager terminates.
// in_keep: a folder whose files stay for the user to open (tone.wav, hello.dat); empty: a
// temporary folder, removed at the end.
void StreamsAndEngine(const std::string& in_keep) {
  std::error_code ec;
  std::string folder;
  bool bFolder = false;
  if (in_keep.empty()) {
    folder = (std::filesystem::temp_directory_path(ec) / "vexlo-demo-XXXXXX").string();
    bFolder = !ec && mkdtemp(&folder[0]) != nullptr;
  } else {
    folder = in_keep;
    std::filesystem::create_directories(folder, ec);
    bFolder = !ec && std::filesystem::is_directory(folder, ec);
  }
  VxStreamMgrSettings stmSettings;
  VX::StreamMgr::GetDefaultSettings(stmSettings);
  VX::IVxStreamMgr* pStreamMgr = VX::StreamMgr::Create(stmSettings);
  CVxDefaultIOHookDeferred hook;
  bool bHook = false, bDevice = false;
  if (Check(bFolder, "create a temporary folder") && Check(pStreamMgr != nullptr, "create the stream manager")) {
    VxDeviceSettings device;
    VX::StreamMgr::GetDefaultDeviceSettings(device);
    // An ordinary user gets no real-time scheduling: the I/O thread runs at the default policy.
    VXPLATFORM::VxGetDefaultThreadProperties(device.threadProperties);
    bHook = CheckResult(hook.Init(device), "create the POSIX device");
    bDevice = bHook && Check(hook.AddBasePath(folder.c_str()) == VX_Success, "add the folder as base path");
  }
  if (bDevice) {
    VxDeviceDesc desc;
    hook.GetDeviceDesc(desc);
    char name[16] = {};
    for (VxUInt32 i = 0; i < 15 && desc.szDeviceName[i]; ++i) name[i] = (char)desc.szDeviceName[i];
    std::printf("  created; device %u \"%s\" reads and writes files under %s\n", (unsigned)hook.GetDeviceID(), name,
                folder.c_str());
    StreamWalkthrough(pStreamMgr, folder);
  }

  std::printf("\n[4] Sound engine\n");
  if (pStreamMgr) SoundEngineWalkthrough(folder);  // it needs a stream manager to start

  std::printf("\n[5] Shut-down\n");
  if (bHook) CheckResult(hook.Term(), "destroy the device");
  hook.ClearLocations();  // what a failed Init left
  if (pStreamMgr) pStreamMgr->Destroy();
  std::printf("  device and stream manager destroyed\n");
  if (bFolder && in_keep.empty()) std::filesystem::remove_all(folder, ec);
  if (bFolder && !in_keep.empty()) {
    std::printf("  kept for you to open: %s/tone.wav (0.1 s of a 440 Hz tone, 16-bit mono at 48000 Hz)\n",
                folder.c_str());
    std::printf("                        %s/hello.dat (the 40000 bytes written and read back)\n", folder.c_str());
  }
}

}  // namespace

namespace {

const char kUsage[] =
    "usage: vexlo-demo [--help] [--version] [folder]\n"
    "\n"
    "Walks through the engine on its own, printing each step: the memory manager, the monitor and its\n"
    "local output, a file written and read through the stream manager and the POSIX sample hook, the\n"
    "sound engine rendering offline with events built in code (no banks: the demo Godot project loads\n"
    "those), a plug-in capturing a tone to a WAVE file, and the memory statistics at shut-down.\n"
    "With a folder, the files it writes (tone.wav, hello.dat) are kept there; without one they go to\n"
    "a temporary folder that is removed. Exits 0 when every step worked, 1 otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string arg = argc > 1 ? argv[1] : "";
  if (arg == "--help" || arg == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arg == "--version") {
    std::printf("vexlo-demo %s\n", VEXLO_VERSION);
    return 0;
  }
  // An option it does not know is a mistake, not a folder to create.
  if (argc > 2 || (!arg.empty() && arg[0] == '-')) {
    std::fprintf(stderr, "vexlo-demo: unexpected argument '%s'\n%s", argc > 2 ? argv[2] : arg.c_str(), kUsage);
    return 2;
  }
  const std::string keep = arg;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  g_pAssertHook = &OnAssert;
  std::printf("Vexlo demo, part 1: the engine on its own (events built in code, rendered offline; the demo\n"
              "Godot project loads the banks and plays through the device stand-in)\n\n");

  std::printf("[1] Memory manager\n");
  VxMemSettings memSettings;
  VX::MemoryMgr::GetDefaultSettings(memSettings);  // the default hooks: the span allocator
  if (!CheckResult(VX::MemoryMgr::Init(&memSettings), "start the memory manager")) return 1;
  std::printf("  started with the default hooks (span allocator)\n\n");

  std::printf("[2] Monitor\n");
  VxMonitor* pMonitor = VxMonitor::Instance();
  if (Check(pMonitor != nullptr, "create the monitor") && CheckResult(pMonitor->StartMonitoring(), "start the monitor")) {
    VxMonitor::SetLocalOutput(VX::Monitor::ErrorLevel_All, &OnLocalOutput);
    std::printf("  started; its local output prints the engine's messages below as \"monitor:\" lines\n\n");
  }

  std::printf("[3] Stream manager\n");
  StreamsAndEngine(keep);
  if (VxMonitor::Get()) VxMonitor::Destroy();  // the engine's Term already did, unless it never started
  std::printf("  memory manager statistics, per category:\n");
  PrintMemoryStats();
  // Term asserts when any category still has bytes charged once its own blocks are gone.
  const int iFailuresBefore = g_iFailures;
  VX::MemoryMgr::Term();
  if (Check(g_iFailures == iFailuresBefore, "the memory manager finds every byte given back"))
    std::printf("  memory manager terminated: every byte given back\n");
  std::printf("\n");

  if (g_iFailures == 0) {
    std::printf("demo: every step worked\n");
    return 0;
  }
  std::printf("demo: %d step(s) FAILED\n", g_iFailures);
  return 1;
}
