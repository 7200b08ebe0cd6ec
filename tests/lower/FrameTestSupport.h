// Scripted voices for frame tests: a voice whose buffers the test writes (a tone or any signal,
// for a number of frames), which sets its connections' matrices and volumes itself at the start
// of its run, records the order the voice jobs ran it in, and may queue a scripted next source;
// and a capture of what the primary device received.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "BusTestSupport.h"
#include "lower/VxPipelineBufferBase.h"
#include "voice/VxVPLSrcNode.h"

namespace vxtest {

// A source node whose start answers a scripted result; it produces nothing (its voice writes).
class ScriptedSource : public CVxVPLSrcNode {
 public:
  ScriptedSource(CVxPBI* in_pCtx, VXRESULT in_eStart) : CVxVPLSrcNode(in_pCtx), m_eStart(in_eStart) {}
  VXRESULT StartStream(VxUInt8*, VxUInt32) override { return m_eStart; }
  void StopStream() override {}
  void GetBuffer(VxVPLState& io_state) override { io_state.result = VX_NoDataReady; }
  VxReal32 GetDuration() const override { return 0.0f; }
  VXRESULT StopLooping() override { return VX_Success; }
  VXRESULT ChangeSourcePosition() override { return VX_Success; }
  void RecapPluginParamDelta() override {}
  VXRESULT m_eStart;
};

class SignalVoice : public CVxVPLSrcCbxNode {
 public:
  // What every new voice is given (set by the test before the play commands run).
  struct Script {
    VxChannelConfig config = VxChannelConfig(1, 0x4);
    std::vector<float> row = {0.70710677f, 0.70710677f};  // matrix row per input channel (unpadded)
    // Sample of channel c at absolute frame n of the voice.
    std::function<float(VxUInt32 c, VxUInt64 n)> signal = [](VxUInt32, VxUInt64) { return 0.0f; };
    VxUInt32 uFrames = 0xFFFFFFFFu;  // buffers until the last (VX_NoMoreData)
    VxReal32 fLPF = 0.0f;
    VxRamp mixVolume;  // the connections' mix volume of every frame
    bool bMarkerEveryBuffer = false;  // each buffer carries one marker at its first frame
    // Whether the voice with that playing ID may be started beside other voices (else the audio
    // thread starts it, in the voices' order); empty: the voice's own answer.
    std::function<bool(VxPlayingID)> startsAlone;
  };
  static Script s_script;
  static std::mutex s_mutex;
  static std::vector<VxPlayingID> s_runOrder;  // playing IDs in the order their voices ran
  // Playing IDs of the voices started by the audio thread's walk (those startsAlone refused),
  // in the order it started them.
  static std::vector<VxPlayingID> s_laterStartOrder;

  static CVxVPLSrcCbxNode* Create() { return VxNew(VxMemID_Processing, SignalVoice()); }
  SignalVoice() : m_script(s_script) {}
  Script& GetScript() { return m_script; }

  VXRESULT AddSrc(CVxPBI* in_pCtx, bool in_bActive) override {
    AttachContext(in_pCtx, in_bActive);
    m_channelConfig = m_script.config;
    if (GetChain().m_BQF.Init(m_script.config) != VX_Success) return VX_Fail;
    GetChain().m_BQF.SetLPF(m_script.fLPF);
    return VX_Success;
  }
  VXRESULT FetchStreamedData(CVxPBI*) override { return VX_Success; }
  VXRESULT AddPipeline() override { return VX_Success; }
  // Queues a scripted next source for the instance.
  VXRESULT QueueNext(CVxPBI* in_pCtx, VXRESULT in_eStart) {
    return CVxVPLSrcCbxNode::AddSrc(VxNew(VxMemID_Processing, ScriptedSource(in_pCtx, in_eStart)), false, false);
  }

  bool StartsRunAlone() const override {
    return m_script.startsAlone ? m_script.startsAlone(GetPlayingID()) : CVxVPLSrcCbxNode::StartsRunAlone();
  }
  bool StartRun(VxVPLState& io_state) override {
    if (m_script.startsAlone && !m_script.startsAlone(GetPlayingID())) {
      std::lock_guard<std::mutex> lock(s_mutex);
      s_laterStartOrder.push_back(GetPlayingID());
    }
    io_state.ClearData();
    const VxUInt32 uOut = 2;
    for (VxMixConnection* c = BeginConnection(); c; c = c->pNextItem) {
      c->MixVolume() = m_script.mixVolume;
      c->RayVolume() = VxRamp(1.0f, 1.0f);
      VxConnectedObject* pObj = c->EnsureObjectExists(0, 0);
      pObj->Validate(m_script.config);
      bool bChanged = false;
      if (pObj->ResetMatrixAndFilters(bChanged) != VX_Success) continue;
      if (pObj->GetNumMxOutputChannels() == uOut) TestSender::SetMatrices(pObj, m_script.row, m_script.row);
    }
    return true;
  }
  void RunFrame() override {
    {
      std::lock_guard<std::mutex> lock(s_mutex);
      s_runOrder.push_back(GetPlayingID());
    }
    const VxUInt16 uFrames = (VxUInt16)VxAudioLibSettings::g_uNumSamplesPerFrame;
    const VxUInt32 uCh = m_script.config.uNumChannels;
    m_storage.assign((size_t)uCh * uFrames, 0.0f);
    for (VxUInt32 c = 0; c < uCh; ++c)
      for (VxUInt32 k = 0; k < uFrames; ++k) m_storage[(size_t)c * uFrames + k] = m_script.signal(c, m_uPos + k);
    m_uPos += uFrames;
    m_VPLState.AttachContiguousDeinterleavedData(m_storage.data(), uFrames, uFrames, m_script.config);
    if (m_script.bMarkerEveryBuffer) {
      const VxAudioMarker marker = {GetPlayingID(), (VxUInt32)m_uPos, nullptr, 0};
      const VxUInt32 uOffset = 0;
      if (GetPendingMarkersQueue().Enqueue(&marker, &uOffset, 1, uFrames, GetPlayingID()) == VX_Success) {
        m_VPLState.uPendingMarkerIndex = 0;
        m_VPLState.uPendingMarkerLength = 1;
      }
    }
    ++m_uBuffers;
    m_VPLState.result = m_uBuffers >= m_script.uFrames ? VX_NoMoreData : VX_DataReady;
  }

 private:
  Script m_script;
  std::vector<float> m_storage;
  VxUInt64 m_uPos = 0;
  VxUInt32 m_uBuffers = 0;
};

// What the primary device receives at the end of every frame (interleaved float, the device's
// configuration).
class DeviceCapture {
 public:
  DeviceCapture() {
    VxDevice* pDevice = CVxOutputMgr::DeviceAt(0);
    EXPECT_NE(nullptr, pDevice);
    if (!pDevice) return;
    m_pRecord = pDevice->AllocMemoryCaptureCallbackStruct(&Callback, this);
    EXPECT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(m_pRecord));
  }
  ~DeviceCapture() {
    if (VxDevice* pDevice = CVxOutputMgr::DeviceAt(0)) pDevice->RemoveCaptureCallbackFunc(&Callback, this);
    // The record's frame goes back to the process-wide pool, which outlives the engine's term:
    // empty it while the memory manager still runs.
    VxPipelineBufferBase::TermFreeListBuckets();
  }
  std::vector<std::vector<float>> frames;  // one interleaved buffer per frame
  VxUInt32 uChannels = 0;

 private:
  static void Callback(VxAudioBuffer& in_buffer, VxOutputDeviceID, void* in_pCookie) {
    DeviceCapture* p = static_cast<DeviceCapture*>(in_pCookie);
    p->uChannels = in_buffer.NumChannels();
    const float* pData = static_cast<const float*>(in_buffer.GetInterleavedData());
    p->frames.emplace_back(pData, pData + (size_t)in_buffer.uMaxFrames * in_buffer.NumChannels());
  }
  VxDevice::MemoryCaptureCallbackStruct* m_pRecord = nullptr;
};

// A lower engine whose voices are scripted signal voices, at 48 kHz and in_uFrames a buffer;
// Play puts a test instance of game object 1 on a bus, Start sends the first frame's commands.
struct SignalVoiceEngine {
  explicit SignalVoiceEngine(VxUInt32 in_uFrames, unsigned in_uWorkers = 0, VxUInt32 in_uQueueSize = 0)
      : settings(48000, in_uFrames), e(in_uWorkers, in_uQueueSize) {
    VxAudioLibSettings::SetAudioBufferSettings(48000, in_uFrames);
    CVxLEngine::SetVoiceFactory(&SignalVoice::Create);
    SignalVoice::s_script = SignalVoice::Script();
    SignalVoice::s_runOrder.clear();
  }
  ~SignalVoiceEngine() { pbis.clear(); }
  TestPBI* Play(VxPlayingID in_id, CVxBus* in_pBus) {
    pbis.emplace_back(new TestPBI(e.Obj(1), in_pBus, in_id));
    EXPECT_EQ(VX_Success, pbis.back()->_Play());
    return pbis.back().get();
  }
  void Start() {
    CVxLEngineCmds::IncrementSyncCount();
    e.Pass();
  }
  ScopedBufferSettings settings;
  LowerEngine e;
  std::vector<std::unique_ptr<TestPBI>> pbis;
};

}  // namespace vxtest
