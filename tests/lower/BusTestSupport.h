// Scripted partners of the bus tests: senders (a voice's or a child bus's sending side) whose
// buffers the test writes, each connection's one connected object with its matrices set by the
// test, and bus entries made outside the engine's graph.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LowerEngineTestSupport.h"
#include "lower/VxMixConnection.h"
#include "lower/VxVPL.h"
#include "voice/VxVPL3dMixable.h"

namespace vxtest {

// Sets the pipeline rate and frame size (and every timing derived from them) for a test.
struct ScopedBufferSettings {
  VxUInt32 uRate, uFrames, uPeriod;
  VxUInt16 uBlocks;
  ScopedBufferSettings(VxUInt32 in_uRate, VxUInt32 in_uFrames)
      : uRate(VxAudioLibSettings::g_pipelineCoreFrequency),
        uFrames(VxAudioLibSettings::g_uNumSamplesPerFrame),
        uPeriod(VxAudioLibSettings::g_uLpfUpdatePeriod),
        uBlocks(VxAudioLibSettings::g_uNumBlockToReachTarget) {
    VxAudioLibSettings::SetAudioBufferSettings(in_uRate, in_uFrames);
  }
  ~ScopedBufferSettings() {
    VxAudioLibSettings::g_pipelineCoreFrequency = uRate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = uFrames;
    VxAudioLibSettings::g_uLpfUpdatePeriod = uPeriod;
    VxAudioLibSettings::g_uNumBlockToReachTarget = uBlocks;
  }
};

// A sending mixable with its own planar float buffer of one frame.
class TestSender : public CVxVPL3dMixable {
 public:
  TestSender(VxChannelConfig in_config, VxUInt16 in_uFrames) : CVxVPL3dMixable(false), m_storage(in_config.uNumChannels * in_uFrames, 0.0f) {
    m_buffer.AttachContiguousDeinterleavedData(m_storage.data(), in_uFrames, in_uFrames, in_config);
    m_buffer.eState = VX_DataReady;
  }
  // A connection to the entry with one connected object of this sender's layout, whose previous
  // and next matrices are in_prev and in_next (one row of the entry's channels per input
  // channel, unpadded), reading this sender's buffer. Null on failure.
  VxMixConnection* ConnectTo(VxVPL* in_pEntry, const std::vector<float>& in_prev, const std::vector<float>& in_next,
                             VxConnectionType in_eType = ConnectionType_Direct) {
    if (AddOutputBus(in_pEntry, in_eType) != VX_Success) return nullptr;
    VxMixConnection* pConn = BeginConnection();
    VxConnectedObject* pObj = pConn->EnsureObjectExists(0, 0);  // the connection starts with the main signal
    if (!pObj) return nullptr;
    pObj->Validate(m_buffer.channelConfig);
    bool bChanged = false;
    if (pObj->ResetMatrixAndFilters(bChanged) != VX_Success) return nullptr;
    SetMatrices(pObj, in_prev, in_next);
    pObj->SetInputBuffer(&m_buffer);
    return pConn;
  }
  static void SetMatrices(VxConnectedObject* io_pObj, const std::vector<float>& in_prev, const std::vector<float>& in_next) {
    const VxUInt32 uIn = io_pObj->GetInputConfig().uNumChannels;
    const VxUInt32 uOut = io_pObj->GetNumMxOutputChannels();
    const VxUInt32 uRow = (uOut + 3u) & ~3u;
    for (VxUInt32 i = 0; i < uIn; ++i)
      for (VxUInt32 o = 0; o < uRow; ++o) {
        io_pObj->Mix().Prev()[i * uRow + o] = o < uOut ? in_prev[i * uOut + o] : 0.0f;
        io_pObj->Mix().Next()[i * uRow + o] = o < uOut ? in_next[i * uOut + o] : 0.0f;
      }
  }
  VxAudioBuffer& Buffer() { return m_buffer; }
  float* Channel(VxUInt32 in_c) { return m_buffer.GetChannel(in_c); }
  // Every channel c holds in_fValue × (c + 1) in every frame.
  void FillByChannel(float in_fValue) {
    for (VxUInt32 c = 0; c < m_buffer.NumChannels(); ++c)
      for (VxUInt32 k = 0; k < m_buffer.uMaxFrames; ++k) Channel(c)[k] = in_fValue * (float)(c + 1);
  }

 private:
  std::vector<float> m_storage;
  VxAudioBuffer m_buffer;
};

// A bus entry of the bus on the object, outside the engine's graph (deleted by the caller).
inline VxVPL* MakeEntry(CVxBus* in_pBus, CVxRegisteredObj* in_pObj, VxVPL* in_pParent = nullptr) {
  VxVPL* p = VxNew(VxMemID_Processing, VxVPL());
  if (p && p->Init(VX::CVxBusCtx(in_pBus, in_pObj), in_pParent) != VX_Success) {
    VxDelete(VxMemID_Processing, p);
    return nullptr;
  }
  return p;
}
struct EntryDeleter {
  void operator()(VxVPL* in_p) const { VxDelete(VxMemID_Processing, in_p); }
};
typedef std::unique_ptr<VxVPL, EntryDeleter> EntryPtr;

// The mixing law's gain of frame k of M for one (input, output) coefficient pair: the previous
// and next coefficients, each scaled by its ramp end, interpolated as g0 + (k + 1)(g1 − g0)/M.
inline double MixGain(double in_prevCoef, double in_nextCoef, VxRamp in_ramp, VxUInt32 in_k, VxUInt32 in_M) {
  const double g0 = in_prevCoef * in_ramp.fPrev, g1 = in_nextCoef * in_ramp.fNext;
  return g0 + (double)(in_k + 1) * (g1 - g0) / (double)in_M;
}

}  // namespace vxtest
