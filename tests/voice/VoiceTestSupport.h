// Voices under test: the media fixture (memory, monitor log, stream manager) plus the lower
// engine's kernels and pool, the PCM codec registered, a registry with game objects, the primary
// output (a stereo device whose speaker information pans), and a playing manager that counts the
// callbacks. A scripted frame driver runs voices in the lower engine's order and mixes their
// connections into one buffer per bus entry with the mixing kernel.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "bus/VxBus.h"
#include "bus/VxBusCtx.h"
#include "bus/VxEffectsMgr.h"
#include "dsp/VxMixer.h"
#include "dsp/VxResampler.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngine.h"
#include "memory/VxTempAlloc.h"
#include "lower/VxPipelineBufferBase.h"
#include "lower/VxVPL.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPBI.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "voice/MediaTestSupport.h"
#include "voice/VxVPLSrcCbxNode.h"
#include "voice/VxVPLSrcNode.h"

namespace vxtest {

constexpr VxPlayingID kVoicePlayingID = 700;
constexpr VxUInt32 kVoiceMediaID = 5151;

// One whole lower-engine frame, offline on this thread: voice jobs, filter batch, bus jobs, device
// push, in the frame's temporary memory.
inline void EngineFrame() { CVxLEngine::RenderFrameOnThisThread(); }

// A user-defined send of listener 1 to in_pBus at in_fValue.
inline VxAuxSendValueEx UserSend(VxUniqueID in_busID, CVxBus* in_pBus, VxReal32 in_fValue) {
  VxAuxSendValueEx send;
  send.auxBusID = in_busID;
  send.pAuxBus = in_pBus;
  send.listenerID = 1;
  send.fControlValue = in_fValue;
  send.eConnectionType = ConnectionType_UserDefSend;
  return send;
}

// An instance whose answers a test can script, recording its object notifications.
class VoicePBI : public CVxPBI {
 public:
  explicit VoicePBI(CVxRegisteredObj* in_pObj = nullptr, VxPlayingID in_id = kVoicePlayingID)
      : CVxPBI(nullptr, in_pObj, in_id) {}
  // A voice still playing the instance lets go of it first (the test's voices may outlive it).
  ~VoicePBI() override {
    if (CVxVPLSrcCbxNode* v = GetCbx()) v->Term();
  }
  void Monitor(VxUInt32 in_eReason, bool in_bUpdateCount) override {
    reasons.push_back(in_eReason);
    CVxPBI::Monitor(in_eReason, in_bUpdateCount);
  }
  VXRESULT EnsureOneRayReserved() override { return eRayReservation; }
  VxUInt32 NotifyVirtualOff(VxUInt32) override { return uVirtualOff; }
  // Effective volume in dB (the behavioural volume the threshold test reads).
  void SetVolumedB(VxReal32 in_fdB) {
    VxSoundParams p = GetEffectiveParams();
    p.values[0] = in_fdB;
    SetEffectiveParams(p);
  }
  void SetMakeupdB(VxReal32 in_fdB) {
    VxSoundParams p = GetEffectiveParams();
    p.values[5] = in_fdB;
    SetEffectiveParams(p);
  }
  std::vector<VxUInt32> reasons;
  VXRESULT eRayReservation = VX_Success;
  VxUInt32 uVirtualOff = 0;
};

struct VoiceCallbacks {
  static inline int starvations = 0;
  static inline std::vector<VxUInt32> markers;  // identifiers, in the order notified
  static void Func(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == VX_STARVATION) ++starvations;
    if (in_eType == VX_MARKER) markers.push_back(static_cast<const VxMarkerCallbackInfo*>(in_pInfo)->uIdentifier);
  }
};

class VoiceFixture : public MediaFixture {
 protected:
  void SetUp() override {
    MediaFixture::SetUp();
    VxJobMgrSettings js;
    VX::JobMgr::GetDefaultSettings(js);
    ASSERT_EQ(VX_Success, VX::JobMgr::Init(js));
    m_uSavedRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    m_uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
    VxAudioLibSettings::SetAudioBufferSettings(48000, 1024);
    g_pRegistryMgr = &m_registry;
    ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(VxOutputSettings()));
    ASSERT_EQ(VX_Success, CVxLEngine::SoftwareInit());
    VxAudioLibSettings::SetAudioBufferSettings(48000, 1024);
    ASSERT_EQ(VX_Success, CVxEffectsMgr::Init(nullptr));
    VxPipelineBufferBase::InitFreeListBuckets();
    m_pSavedPlaying = g_pPlayingMgr;
    g_pPlayingMgr = &m_playing;
    VoiceCallbacks::starvations = 0;
    VoiceCallbacks::markers.clear();
    ASSERT_EQ(VX_Success,
              m_playing.AddPlayingID(kVoicePlayingID, 1, 2, 0, &VoiceCallbacks::Func, nullptr, VX_STARVATION | VX_MARKER));
    m_uSavedLookAhead = CVxEventExecution::s_uContinuousPlaybackLookAhead;
    CVxEventExecution::s_uContinuousPlaybackLookAhead = 1;
  }
  void TearDown() override {
    m_voices.clear();
    CVxLEngine::Stop();
    CVxLEngine::SoftwareTerm();
    CVxOutputMgr::Term();
    for (CVxBus* b : m_busses) b->Release();
    m_busses.clear();
    m_registry.Term();
    g_pRegistryMgr = nullptr;
    m_playing.Term();
    g_pPlayingMgr = m_pSavedPlaying;
    CVxEffectsMgr::Term();
    VxPipelineBufferBase::TermFreeListBuckets();
    CVxEventExecution::s_uContinuousPlaybackLookAhead = m_uSavedLookAhead;
    VxAudioLibSettings::SetAudioBufferSettings(m_uSavedRate, m_uSavedFrames);
    VX::JobMgr::Term();
    MediaFixture::TearDown();
  }

  CVxRegisteredObj* Obj(VxGameObjectID in_id) {
    if (!m_registry.GetObj(in_id)) {
      EXPECT_EQ(VX_Success, m_registry.RegisterObject(in_id, nullptr));
    }
    return m_registry.GetObj(in_id);
  }
  CVxBus* Bus(VxUniqueID in_id) {
    CVxBus* p = CVxBus::Create(in_id);
    m_busses.push_back(p);
    return p;
  }
  // A bus entry on the primary device (stereo unless the bus sets its own configuration).
  VxVPL* Entry(VxUniqueID in_busID, VxGameObjectID in_obj = 1) {
    return CVxLEngine::CreateVPLMixBus(VX::CVxBusCtx(Bus(in_busID), Obj(in_obj)), nullptr);
  }

  // The instance plays in-memory media (codec ID as the bank gives it).
 public:
  static void InMemory(CVxPBI& io_pbi, vxbank::Bytes& in_media, VxUInt32 in_uCodec = 0x00010001, VxUInt16 in_uLoops = 1) {
    VxSrcTypeInfo info;
    info.sourceID = kVoiceMediaID;
    info.pluginID = in_uCodec;
    info.uInMemoryMediaSize = (VxUInt32)in_media.size();
    info.SetType(SrcTypeMemory);
    io_pbi.SetSrcTypeInfo(info);
    io_pbi.GetMediaRef().pData = in_media.data();
    io_pbi.GetMediaRef().uSize = (VxUInt32)in_media.size();
    io_pbi.SetLooping(in_uLoops);
  }
  // The instance streams file in_id, with its first bytes prefetched when given.
  static void Streamed(CVxPBI& io_pbi, VxFileID in_id, vxbank::Bytes* in_pPrefetch = nullptr, VxUInt16 in_uLoops = 1) {
    VxSrcTypeInfo info;
    info.sourceID = kVoiceMediaID;
    info.fileID = in_id;
    info.pluginID = 0x00010001;
    info.SetType(SrcTypeFile);
    if (in_pPrefetch) {
      info.uFlags |= VxSrcTypeInfo::kPrefetched;
      io_pbi.GetMediaRef().pData = in_pPrefetch->data();
      io_pbi.GetMediaRef().uSize = (VxUInt32)in_pPrefetch->size();
    }
    io_pbi.SetSrcTypeInfo(info);
    io_pbi.SetLooping(in_uLoops);
  }


 protected:
  // A new voice (deleted at the end of the test, before the fixture's engine).
  CVxVPLSrcCbxNode* NewVoice() {
    m_voices.emplace_back(VxNew(VxMemID_Processing, CVxVPLSrcCbxNode()));
    return m_voices.back().get();
  }

  // Error codes the engine posted so far.
  size_t Count(VxUInt32 in_code) {
    size_t n = 0;
    for (const LocalOutput& o : m_log.Outputs())
      if ((VxUInt32)o.eCode == in_code) ++n;
    return n;
  }

  // ---- The scripted frame ----
  // What the busses received: per entry, per channel, the frames of every frame so far.
  std::map<VxVPL*, std::vector<std::vector<float>>> m_mixed;

  // One frame of the voices in the lower engine's order: graph analysis, StartRun, the voice
  // pull, the hand-over to the mix, the mix of every connection with the kernel, the end of the
  // frame (a voice that ended or stopped is reported stopped).
  void Frame(std::initializer_list<CVxVPLSrcCbxNode*> in_voices) {
    const VxUInt32 uFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
    std::map<VxVPL*, std::vector<float>> busBuffers;
    for (CVxVPLSrcCbxNode* v : in_voices) {
      VxVPLState& st = v->GetVPLState();
      v->UpdateConnections(true);
      st.result = VX_NoDataNeeded;
      if (v->GetState() == CVxVPLSrcCbxNode::State_Playing && v->StartRun(st)) {
        st.uValidFrames = 0;
        st.ResetMarkers();
        st.posInfo = VxBufferPosInformation();
        st.result = VX_DataNeeded;
      }
      v->RunFrame();
      if ((st.result == VX_DataReady || st.result == VX_NoMoreData) && st.HasData()) {
        st.ZeroPadToMaxFrames();
        st.eState = st.result;
        v->SetMixableBuffer();
        v->NotifyMarkers(&st);
      }
      for (VxMixConnection* c = v->BeginConnection(); c; c = c->pNextItem) {
        const VxUInt32 uOut = c->GetOutputConfig().uNumChannels;
        std::vector<float>& out = busBuffers[c->GetOutputBus()];
        out.resize((size_t)uOut * uFrames, 0.0f);
        if (!c->IsAudible()) continue;
        VxAudioBuffer outBuf;
        outBuf.AttachContiguousDeinterleavedData(out.data(), (VxUInt16)uFrames, 0, c->GetOutputConfig());
        VxArrayConnectedObjects& objs = c->Objects();
        for (VxArrayConnectedObjects::Iterator it = objs.Begin(); it != objs.End(); ++it) {
          if (!it->GetInputBuffer() || !it->Mix().IsAllocated()) continue;
          const VxRamp ramp = c->MixVolume() * c->RayVolume();
          VxMixer::MixNinNChannels(it->GetInputBuffer(), &outBuf, ramp, it->Mix().Prev(), it->Mix().Next(),
                                     1.0f / (VxReal32)uFrames, uFrames);
        }
      }
      if (st.result != VX_NoDataNeeded) {
        if (st.result == VX_NoDataReady)
          v->RestorePreviousVolumes(&st);
        else
          v->ReleaseBuffer();
      }
      v->ResetMixingState();
      if (st.result == VX_NoMoreData || st.result == VX_Fail) v->Stop();
    }
    for (auto& kv : busBuffers) {
      const VxUInt32 uOut = kv.second.size() / uFrames;
      std::vector<std::vector<float>>& dst = m_mixed[kv.first];
      dst.resize(uOut);
      for (VxUInt32 ch = 0; ch < uOut; ++ch)
        dst[ch].insert(dst[ch].end(), kv.second.begin() + (size_t)ch * uFrames, kv.second.begin() + (size_t)(ch + 1) * uFrames);
    }
  }

  CVxPlayingMgr m_playing;
  CVxPlayingMgr* m_pSavedPlaying = nullptr;
  CVxRegistryMgr m_registry;
  std::vector<CVxBus*> m_busses;
  std::vector<std::unique_ptr<CVxVPLSrcCbxNode>> m_voices;
  VxUInt32 m_uSavedRate = 0, m_uSavedFrames = 0, m_uSavedLookAhead = 1;
};

// A 16-bit mono sine of amplitude in_fAmp at in_fHz.
inline std::vector<std::int16_t> Sine16(VxUInt32 in_uFrames, double in_fHz, VxUInt32 in_uRate, double in_fAmp = 0.5) {
  std::vector<std::int16_t> s(in_uFrames);
  for (VxUInt32 i = 0; i < in_uFrames; ++i)
    s[i] = (std::int16_t)std::lround(in_fAmp * 32767.0 * std::sin(2.0 * M_PI * in_fHz * i / in_uRate));
  return s;
}

}  // namespace vxtest
