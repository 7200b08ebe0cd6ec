// Output capture through the devices: numbered file names per device, a pushed frame read back
// from the written WAVE bytes, silence for a frame without audio, markers, ambisonics in FuMa
// order, memory capture records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/VxOutputSettings.h"
#include "bus/VxAudioDevice.h"
#include "bus/VxEffectsMgr.h"
#include "output/VxSinkBase.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/IndexTestSupport.h"
#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "output/VxCaptureMgr.h"
#include "output/VxCaptureWriter.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

namespace {

std::map<std::string, std::vector<VxUInt8>> g_files;  // completed captures by name
std::vector<std::string> g_started;                   // names in order of start

class MemoryWriter : public IVxCaptureWriter {
 public:
  VXRESULT StartCapture(const char* in_pszFileName, void* in_pHeader, VxUInt32 in_uHeaderSize) override {
    m_name = in_pszFileName;
    g_started.push_back(m_name);
    m_bytes.assign((VxUInt8*)in_pHeader, (VxUInt8*)in_pHeader + in_uHeaderSize);
    return VX_Success;
  }
  VXRESULT StopCapture(void* in_pHeader, VxUInt32 in_uHeaderSize) override {
    std::memcpy(m_bytes.data(), in_pHeader, in_uHeaderSize);
    g_files[m_name] = m_bytes;
    return VX_Success;
  }
  VXRESULT PassAudioData(void* in_pData, VxUInt32 in_uSize) override { return Append(in_pData, in_uSize); }
  VXRESULT WriteGenericData(void* in_pData, VxUInt32 in_uSize) override { return Append(in_pData, in_uSize); }
  void Destroy() override { delete this; }

 private:
  VXRESULT Append(void* in_pData, VxUInt32 in_uSize) {
    m_bytes.insert(m_bytes.end(), (VxUInt8*)in_pData, (VxUInt8*)in_pData + in_uSize);
    return VX_Success;
  }
  std::string m_name;
  std::vector<VxUInt8> m_bytes;
};

class MemoryWriterFactory : public IVxCaptureWriterFactory {
 public:
  IVxCaptureWriter* CreateWriter() override { return new MemoryWriter; }
};
MemoryWriterFactory g_factory;

VxUInt32 U32(const std::vector<VxUInt8>& in_b, size_t in_at) {
  return (VxUInt32)in_b[in_at] | ((VxUInt32)in_b[in_at + 1] << 8) | ((VxUInt32)in_b[in_at + 2] << 16) |
         ((VxUInt32)in_b[in_at + 3] << 24);
}
std::int16_t I16(const std::vector<VxUInt8>& in_b, size_t in_at) {
  return (std::int16_t)((VxUInt16)in_b[in_at] | ((VxUInt16)in_b[in_at + 1] << 8));
}

constexpr VxUInt32 kFrames = 256;
constexpr size_t kHeader = 68;

class DeviceCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_files.clear();
    g_started.clear();
    m_uSavedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
    m_uSavedRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    VxAudioLibSettings::g_uNumSamplesPerFrame = kFrames;
    VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
    VxMixer::InitMixerFunctTable();
    VxPipelineBufferBase::InitFreeListBuckets();
    VxCaptureMgr::Instance()->SetWriter(&g_factory);
    // The built-in sinks, and share sets 1 to 5 on the system sink: each secondary output gets a
    // sink of its own.
    ASSERT_EQ(VX_Success, CVxEffectsMgr::Init(""));
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    for (VxUniqueID id = 1; id <= 5; ++id) {
      CVxAudioDevice* pDev = CVxAudioDevice::Create(id);
      ASSERT_NE(nullptr, pDev);
      pDev->SetID(id);
      ASSERT_EQ(VX_Success, pDev->SetFX(VX_SINK_SYSTEM_ID, nullptr, 0));
      ASSERT_TRUE(vxtest::AddToIndex(m_index.GetFxAudioDevice(), pDev));
      m_shareSets.push_back(pDev);
    }
    ASSERT_EQ(VX_Success, CVxOutputMgr::InitMainDevice(VxOutputSettings()));
  }
  void TearDown() override {
    CVxOutputMgr::Term();
    for (CVxAudioDevice* p : m_shareSets) {
      m_index.GetFxAudioDevice().Lock().WriteLock();
      m_index.GetFxAudioDevice().RemoveUnsafe(p->ID(), p);
      m_index.GetFxAudioDevice().Lock().WriteUnlock();
      p->Release();
    }
    m_shareSets.clear();
    g_pIndex = nullptr;
    m_index.Term();
    CVxEffectsMgr::Term();
    VxPipelineBufferBase::TermFreeListBuckets();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSavedFrames;
    VxAudioLibSettings::g_pipelineCoreFrequency = m_uSavedRate;
  }
  static VxOutputSettings Secondary(VxUInt32 in_uDevice) {
    VxOutputSettings s;
    s.idDevice = in_uDevice;
    s.audioDeviceShareset = in_uDevice;  // a share set of its own
    return s;
  }
  // A deinterleaved stereo frame: a sine on the left, its negative at half level on the right.
  struct Frame {
    std::vector<float> samples = std::vector<float>(2 * kFrames);
    VxAudioBuffer buffer;
    explicit Frame(double in_phase) {
      for (VxUInt32 i = 0; i < kFrames; ++i) {
        const float x = (float)(0.9 * std::sin(2.0 * M_PI * 1000.0 * (i + in_phase) / 48000.0));
        samples[i] = x;
        samples[kFrames + i] = -0.5f * x;
      }
      buffer.AttachContiguousDeinterleavedData(samples.data(), kFrames, kFrames, VxChannelConfig::Standard(0x3));
    }
  };

  vxtest::ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
  std::vector<CVxAudioDevice*> m_shareSets;
  VxUInt32 m_uSavedFrames = 0, m_uSavedRate = 0;
};

TEST_F(DeviceCapture, EachDeviceCapturesIntoItsOwnNumberedFile) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Secondary(1), VxListenerSet()));
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Secondary(2), VxListenerSet()));
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("out.wav"));
  EXPECT_EQ((std::vector<std::string>{"out.wav", "out1.wav", "out2.wav"}), g_started);
  // A second start while the capture runs is ignored.
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("other.wav"));
  EXPECT_EQ(3u, g_started.size());
  // A device added meanwhile takes the next number.
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Secondary(3), VxListenerSet()));
  EXPECT_EQ("out3.wav", g_started.back());
  EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  EXPECT_EQ(4u, g_files.size());
  EXPECT_EQ(VX_Fail, CVxOutputMgr::StopOutputCapture());
  // Numbering starts again at 1; a name without an extension gets its digit in front.
  g_started.clear();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("take"));
  EXPECT_EQ((std::vector<std::string>{"take", "1take", "2take", "3take"}), g_started);
  CVxOutputMgr::StopOutputCapture();
  // Nothing for an empty name; null is refused.
  g_started.clear();
  EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture(""));
  EXPECT_EQ(VX_InvalidParameter, CVxOutputMgr::StartOutputCapture(nullptr));
  EXPECT_TRUE(g_started.empty());
  EXPECT_FALSE(CVxOutputMgr::IsCapturing());
}

TEST_F(DeviceCapture, PushedFramesAndMarkersAreReadBackExactly) {
  VxDevice* pMain = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pMain);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("out.wav"));
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputCaptureMarker("intro", 6));
  const float g[2] = {0.5f, 0.8f};
  Frame f0(0.0), f1(kFrames);
  pMain->CaptureSinkData(f0.buffer, nullptr, VxAudioObjects(), VxRamp(g[0], g[0]));
  CVxOutputMgr::EndOfFrame();
  // A label without its zero gets one.
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputCaptureMarker("abc", 3));
  CVxOutputMgr::EndOfFrame();  // no audio reached the device: a frame of silence
  pMain->CaptureSinkData(f1.buffer, nullptr, VxAudioObjects(), VxRamp(g[1], g[1]));
  CVxOutputMgr::EndOfFrame();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());

  ASSERT_EQ(1u, g_files.count("out.wav"));
  const std::vector<VxUInt8>& b = g_files["out.wav"];
  const VxUInt32 uData = U32(b, 64);
  ASSERT_EQ(3u * kFrames * 2 * 2, uData);
  ASSERT_GE(b.size(), kHeader + uData);
  const Frame* frames[3] = {&f0, nullptr, &f1};
  const float gains[3] = {g[0], 0.0f, g[1]};
  for (VxUInt32 fr = 0; fr < 3; ++fr)
    for (VxUInt32 i = 0; i < kFrames; ++i)
      for (VxUInt32 c = 0; c < 2; ++c) {
        const double x = frames[fr] ? frames[fr]->samples[c * kFrames + i] : 0.0;
        const std::int16_t expected = (std::int16_t)std::trunc(x * gains[fr] * 32767.0);
        ASSERT_EQ(expected, I16(b, kHeader + ((fr * kFrames + i) * 2 + c) * 2)) << "frame " << fr << " " << i << " ch " << c;
      }
  // cue chunk: two cue points at frames 0 and 256; labels "intro" and "abc" with their zeros.
  size_t at = kHeader + uData;
  ASSERT_EQ(0, std::memcmp(&b[at], "cue ", 4));
  ASSERT_EQ(2u, U32(b, at + 8));
  EXPECT_EQ(0u, U32(b, at + 12 + 4));
  EXPECT_EQ(kFrames, U32(b, at + 12 + 24 + 4));
  at += 12 + 2 * 24;
  ASSERT_EQ(0, std::memcmp(&b[at], "LIST", 4));
  EXPECT_STREQ("intro", (const char*)&b[at + 12 + 12]);
  EXPECT_EQ(4u + 6u, U32(b, at + 12 + 4));
  const size_t second = at + 12 + 12 + 6;
  EXPECT_EQ(4u + 4u, U32(b, second + 4));
  EXPECT_STREQ("abc", (const char*)&b[second + 12]);
  const VxUInt32 uMarkerBytes = (VxUInt32)(b.size() - kHeader - uData);
  EXPECT_EQ(12u + 48u + 12u + (12u + 6u) + (12u + 4u), uMarkerBytes);
  EXPECT_EQ(uData + 60u + uMarkerBytes, U32(b, 4));
  EXPECT_EQ(b.size() - 8, U32(b, 4));
}

TEST_F(DeviceCapture, MarkerTextOfAnySizeAndBadMarkers) {
  EXPECT_EQ(VX_Fail, CVxOutputMgr::AddOutputCaptureMarker("x", 2));  // no capture
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("long.wav"));
  EXPECT_EQ(VX_InvalidParameter, CVxOutputMgr::AddOutputCaptureMarker(nullptr, 4));
  EXPECT_EQ(VX_InvalidParameter, CVxOutputMgr::AddOutputCaptureMarker("x", 0));
  // A label far larger than the audio thread's stack reaches the file whole.
  std::vector<char> label(32u << 20, 'a');
  label.back() = 0;
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputCaptureMarker(label.data(), (VxUInt32)label.size()));
  CVxOutputMgr::StopOutputCapture();
  const std::vector<VxUInt8>& b = g_files["long.wav"];
  const size_t at = kHeader + 12 + 24;
  ASSERT_GE(b.size(), at + 24 + label.size());
  EXPECT_EQ((VxUInt32)label.size() + 4u, U32(b, at + 12 + 4));
  EXPECT_EQ(0, std::memcmp(&b[at + 24], label.data(), label.size()));
}

TEST_F(DeviceCapture, AmbisonicsAreCapturedInFumaOrder) {
  VxDevice* pMain = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("amb.wav"));
  VxChannelConfig amb;
  amb.SetAmbisonic(4);
  // ACN order W, Y, Z, X, each a distinct constant.
  const float acn[4] = {0.6f, 0.1f, 0.2f, 0.3f};
  std::vector<float> samples(4 * kFrames);
  for (VxUInt32 c = 0; c < 4; ++c)
    for (VxUInt32 i = 0; i < kFrames; ++i) samples[c * kFrames + i] = acn[c];
  VxAudioBuffer buffer;
  buffer.AttachContiguousDeinterleavedData(samples.data(), kFrames, kFrames, amb);
  pMain->CaptureSinkData(buffer, nullptr, VxAudioObjects(), VxRamp());
  CVxOutputMgr::EndOfFrame();
  CVxOutputMgr::StopOutputCapture();
  const std::vector<VxUInt8>& b = g_files["amb.wav"];
  ASSERT_EQ(kFrames * 4 * 2, U32(b, 64));
  // FuMa order W, X, Y, Z; W scaled by 1/sqrt(2), the first-order channels unchanged.
  const double fuma[4] = {acn[0] * 0.707107, acn[3], acn[1], acn[2]};
  for (VxUInt32 i = 0; i < kFrames; i += 37)
    for (VxUInt32 c = 0; c < 4; ++c)
      EXPECT_NEAR(fuma[c] * 32767.0, I16(b, kHeader + (i * 4 + c) * 2), 1.01) << "frame " << i << " ch " << c;
}

struct Seen {
  int calls = 0;
  VxOutputDeviceID id = 0;
  std::vector<float> first;
};
void OnCapture(VxAudioBuffer& in_buffer, VxOutputDeviceID in_id, void* in_pCookie) {
  Seen* p = static_cast<Seen*>(in_pCookie);
  ++p->calls;
  p->id = in_id;
  const float* f = static_cast<const float*>(in_buffer.GetInterleavedData());
  p->first.assign(f, f + 4);
}

TEST_F(DeviceCapture, MemoryCaptureGetsInterleavedFloatsEveryFrame) {
  ASSERT_EQ(VX_Success, CVxOutputMgr::AddOutputDevice(Secondary(5), VxListenerSet()));
  VxDevice* pDevice = CVxOutputMgr::GetDevice(((VxOutputDeviceID)5 << 32) | 5u);
  ASSERT_NE(nullptr, pDevice);
  Seen seen;
  ASSERT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(OnCapture, &seen)));
  EXPECT_TRUE(pDevice->FindCaptureCallbackFunc(OnCapture, &seen));
  EXPECT_FALSE(pDevice->FindCaptureCallbackFunc(OnCapture, nullptr));
  Frame f(3.0);
  pDevice->CaptureSinkData(f.buffer, nullptr, VxAudioObjects(), VxRamp(2.0f, 2.0f));
  CVxOutputMgr::EndOfFrame();
  EXPECT_EQ(1, seen.calls);
  EXPECT_EQ(((VxOutputDeviceID)5 << 32) | 5u, seen.id);
  ASSERT_EQ(4u, seen.first.size());
  EXPECT_FLOAT_EQ(2.0f * f.samples[0], seen.first[0]);
  EXPECT_FLOAT_EQ(2.0f * f.samples[kFrames], seen.first[1]);
  EXPECT_FLOAT_EQ(2.0f * f.samples[1], seen.first[2]);
  CVxOutputMgr::EndOfFrame();  // silence
  EXPECT_EQ(2, seen.calls);
  EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), seen.first);
  pDevice->RemoveCaptureCallbackFunc(OnCapture, &seen);
  EXPECT_FALSE(pDevice->FindCaptureCallbackFunc(OnCapture, &seen));
  CVxOutputMgr::EndOfFrame();
  EXPECT_EQ(2, seen.calls);
  EXPECT_EQ(VX_InvalidParameter, pDevice->AddCaptureCallbackStruct(nullptr));
}

}  // namespace

// With system audio objects the capture takes the mix-down: the main mix, the passthrough mix
// through the default positioning (mono on stereo: 1/sqrt(2) on each side) and each object
// through its own positioning and gain ramp, sample by sample against a reference worked here.
TEST_F(DeviceCapture, ObjectsAndThePassthroughAreMixedIntoTheCapture) {
  VxDevice* pMain = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pMain);
  ASSERT_EQ(VxChannelConfig::Standard(0x3), pMain->GetMainMixChannelConfig());
  struct Capture {
    std::vector<float> samples;
  } got;
  ASSERT_EQ(VX_Success, pMain->AddCaptureCallbackStruct(pMain->AllocMemoryCaptureCallbackStruct(
                            [](VxAudioBuffer& in_b, VxOutputDeviceID, void* in_p) {
                              const float* f = static_cast<const float*>(in_b.GetInterleavedData());
                              static_cast<Capture*>(in_p)->samples.assign(f, f + 2 * in_b.uValidFrames);
                            },
                            &got)));
  Frame main(0.0);
  // Passthrough: mono. Object 1: mono, balance fully right, its gain ramping from 0.5 to 1.
  // Object 2: stereo, straight through at a quarter.
  std::vector<float> pt(kFrames), o1(kFrames), o2(2 * kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    pt[i] = (float)(0.3 * std::cos(2.0 * M_PI * 300.0 * i / 48000.0));
    o1[i] = (float)(0.4 * std::sin(2.0 * M_PI * 2500.0 * i / 48000.0));
    o2[i] = (float)(0.2 * std::sin(2.0 * M_PI * 125.0 * i / 48000.0));
    o2[kFrames + i] = -0.6f * o2[i];
  }
  VxAudioBuffer ptBuffer, o1Buffer, o2Buffer;
  ptBuffer.AttachContiguousDeinterleavedData(pt.data(), kFrames, kFrames, VxChannelConfig::Standard(0x4));
  o1Buffer.AttachContiguousDeinterleavedData(o1.data(), kFrames, kFrames, VxChannelConfig::Standard(0x4));
  o2Buffer.AttachContiguousDeinterleavedData(o2.data(), kFrames, kFrames, VxChannelConfig::Standard(0x3));
  VxAudioObject obj1, obj2;
  obj1.positioning.behavioral.panType = VxSpeakerPanning_BalanceFade;
  obj1.positioning.behavioral.panX = 1.0f;
  obj1.cumulativeGain = VxRamp(0.5f, 1.0f);
  obj2.cumulativeGain = VxRamp(0.25f, 0.25f);
  VxAudioBuffer* buffers[2] = {&o1Buffer, &o2Buffer};
  VxAudioObject* objs[2] = {&obj1, &obj2};
  VxAudioObjects objects;
  objects.uNumObjects = 2;
  objects.ppObjectBuffers = buffers;
  objects.ppObjects = objs;

  pMain->CaptureSinkData(main.buffer, &ptBuffer, objects, VxRamp());
  CVxOutputMgr::EndOfFrame();
  ASSERT_EQ(2 * kFrames, got.samples.size());
  const double h = std::sqrt(0.5);
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    const double g1 = 0.5 + 0.5 * (i + 1) / (double)kFrames;  // the ramp reaches its end at the last frame
    const double left = main.samples[i] + h * pt[i] + 0.25 * o2[i];
    const double right = main.samples[kFrames + i] + h * pt[i] + g1 * o1[i] + 0.25 * o2[kFrames + i];
    ASSERT_NEAR(left, got.samples[2 * i], 2e-6) << "frame " << i << " left";
    ASSERT_NEAR(right, got.samples[2 * i + 1], 2e-6) << "frame " << i << " right";
  }
  // The device's own main mix is not touched by the mix-down.
  EXPECT_EQ(Frame(0.0).samples, main.samples);
  // Without objects (and without a passthrough capability) the main mix alone is captured.
  pMain->CaptureSinkData(main.buffer, &ptBuffer, VxAudioObjects(), VxRamp());
  CVxOutputMgr::EndOfFrame();
  for (VxUInt32 i = 0; i < kFrames; i += 17) EXPECT_EQ(main.samples[i], got.samples[2 * i]) << i;
}

namespace {
class NoWriterFactory : public IVxCaptureWriterFactory {
 public:
  IVxCaptureWriter* CreateWriter() override { return nullptr; }
};
}  // namespace

// A file that cannot be started leaves an inactive record: frames pass, nothing is written, and
// the stop takes it away. Height angles outside +-90 degrees are refused.
TEST_F(DeviceCapture, ACaptureThatCannotStartStaysInactiveAndBadHeightsAreRefused) {
  VxDevice* pMain = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pMain);
  NoWriterFactory none;
  VxCaptureMgr::Instance()->SetWriter(&none);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("lost.wav"));
  EXPECT_TRUE(pMain->HasCaptureCallbacks());
  Frame f(0.0);
  pMain->CaptureSinkData(f.buffer, nullptr, VxAudioObjects(), VxRamp());
  CVxOutputMgr::EndOfFrame();
  EXPECT_EQ(VX_Success, CVxOutputMgr::AddOutputCaptureMarker("m", 2));
  EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
  EXPECT_FALSE(pMain->HasCaptureCallbacks());
  EXPECT_TRUE(g_files.empty());
  VxCaptureMgr::Instance()->SetWriter(&g_factory);

  vxtest::AssertRecorder asserts;
  const VxReal32 angles[3] = {30.0f, 110.0f, 150.0f};
  for (VxReal32 h : {91.0f, -90.5f, std::nanf("")}) EXPECT_EQ(VX_InvalidParameter, pMain->SetSpeakerAngles(angles, 3, h)) << h;
  EXPECT_EQ(VX_Success, pMain->SetSpeakerAngles(angles, 3, 90.0f));
  EXPECT_EQ(VX_Success, pMain->SetSpeakerAngles(angles, 3, -90.0f));
}
