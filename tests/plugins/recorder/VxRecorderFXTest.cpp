// The recorder effect and its manager, writing real files through the stream manager and the
// sample POSIX hook under a temporary base path: both file forms read back by the engine's media
// parser against the input × 32767 truncated, placeholder sizes until the file is complete, the
// 5.1 downmix against its levels, completion at engine termination, and paths that would leave
// the base path or do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DynamicsTestSupport.h"
#include "plugins/effects/recorder/VxRecorderFX.h"
#include "plugins/effects/recorder/VxRecorderFXParams.h"
#include "plugins/effects/recorder/VxRecorderManager.h"
#include "samples/VxDefaultIOHookDeferred.h"
#include "soundengine/VxGlobalCallbacks.h"
#include "stream/VxStreamMgr.h"
#include "support/StreamTestSupport.h"
#include "voice/VxFileParser.h"

namespace dyntest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;

class FrameGlobal : public CVxGlobalPluginContext {
 public:
  VxUInt16 GetMaxBufferLength() const override { return kFrames; }
};

// The stream manager and the sample hook over a fresh temporary folder.
class RecorderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlo-recorder-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir = pattern;
    VX::StreamMgr::ResetUsingIOThread();
    VxStreamMgrSettings s;
    mgr = VX::StreamMgr::Create(s);
    ASSERT_NE(nullptr, mgr);
    hook.reset(new CVxDefaultIOHookDeferred);
    ASSERT_EQ(VX_Success, hook->Init(vxtest::OrdinaryPriorityDeviceSettings()));
    ASSERT_EQ(VX_Success, hook->AddBasePath(dir.c_str()));
  }
  void TearDown() override {
    Callback(VxGlobalCallbackLocation_Term);  // a test that stopped early leaves no file behind
    if (hook) hook->Term();
    hook.reset();
    if (mgr) mgr->Destroy();
    VX::StreamMgr::ResetUsingIOThread();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::vector<VxUInt8> ReadFile(const std::string& in_name) {
    std::ifstream f(dir + "/" + in_name, std::ios::binary);
    return std::vector<VxUInt8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  static void Callback(VxGlobalCallbackLocation in_eLocation) {
    CVxRecorderManager::BehavioralExtension(nullptr, in_eLocation, nullptr);
  }
  // A recorder of that path and form, made as the host makes it; Init's result kept. Its memory
  // is the fixture's, which outlives the manager that completes the file after the recorder.
  struct Recorder {
    Recorder(TestAllocator& io_alloc, FrameGlobal& in_global, const std::string& in_path, VxInt16 in_iFormat,
             bool in_bDownmix, VxChannelConfig in_config)
        : alloc(io_alloc) {
      params = static_cast<CVxRecorderFXParams*>(CreateVxRecorderFXParams(&alloc));
      params->Init(&alloc, nullptr, 0);
      params->SetPath(in_path.c_str(), (VxUInt32)in_path.size() + 1);
      params->m_params.iFormat = in_iFormat;
      params->m_params.bDownmixToStereo = in_bDownmix;
      context.pGlobal = &in_global;
      fx = static_cast<VX::IVxInPlaceEffect*>(CreateVxRecorderFX(&alloc));
      format.uSampleRate = kRate;
      format.channelConfig = in_config;
      initResult = fx->Init(&alloc, &context, params, format);
    }
    ~Recorder() {
      Destroy();
      params->Term(&alloc);
    }
    void Destroy() {
      if (fx) fx->Term(&alloc);
      fx = nullptr;
    }
    TestAllocator& alloc;
    fxtest::RecordingEffectContext context;
    CVxRecorderFXParams* params = nullptr;
    VX::IVxInPlaceEffect* fx = nullptr;
    VxAudioFormat format;
    VXRESULT initResult = VX_Fail;
  };

  TestAllocator alloc;  // destroyed last
  vxtest::ScopedMemoryMgr mem;
  std::string dir;
  VX::IVxStreamMgr* mgr = nullptr;
  std::unique_ptr<CVxDefaultIOHookDeferred> hook;
  FrameGlobal global;
};

VxUInt32 U32(const std::vector<VxUInt8>& b, size_t at) {
  VxUInt32 u;
  std::memcpy(&u, &b[at], 4);
  return u;
}

// A distinct value per sample, full scale reached and passed (clamped).
float SampleAt(VxUInt32 in_c, VxUInt64 in_k) { return (float)(1.1 * std::sin(0.001 * (double)in_k * (in_c + 1) + in_c)); }

TEST_F(RecorderFiles, BothFormsReadBackAsTheInputTimes32767Truncated) {
  const struct {
    VxInt16 format;
    bool downmix;
    VxUInt32 header;
  } cases[] = {{VxRecorderFileFormat_WAV, false, 68}, {VxRecorderFileFormat_VXM, false, 52}};
  constexpr VxUInt32 kBuffers = 300;  // 1.2 MB: several blocks, the last one partial
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string name = c.format == VxRecorderFileFormat_WAV ? "take.wav" : "take.vxm";
    std::vector<VxInt16> expected;
    {
      Recorder r(alloc, global, name, c.format, c.downmix, VxChannelConfig(2, 0x3));
      ASSERT_EQ(VX_Success, r.initResult);
      OwnedBuffer buf(2, 0x3, kFrames);
      for (VxUInt32 f = 0; f < kBuffers; ++f) {
        Callback(VxGlobalCallbackLocation_BeginRender);
        for (VxUInt32 ch = 0; ch < 2; ++ch)
          for (VxUInt32 k = 0; k < kFrames; ++k) buf.Channel(ch)[k] = SampleAt(ch, (VxUInt64)f * kFrames + k);
        const std::vector<float> before = buf.Samples();
        r.fx->Execute(&buf.buffer);
        ASSERT_EQ(before, buf.Samples()) << "the audio passes unchanged";
        for (VxUInt32 k = 0; k < kFrames; ++k)
          for (VxUInt32 ch = 0; ch < 2; ++ch) {
            // Single precision, as the samples are: clamped to full scale, × 32767, truncated.
            const float x = std::max(-1.0f, std::min(1.0f, before[ch * kFrames + k]));
            expected.push_back((VxInt16)std::trunc(x * 32767.0f));
          }
      }
      // Until the file is complete its header carries placeholder sizes.
      // (Writes land on the I/O thread: the first block is waited for, up to 5 s.)
      std::vector<VxUInt8> partial;
      for (int i = 0; i < 5000 && partial.size() < CVxRecorderManager::kBlockSize; ++i) {
        Callback(VxGlobalCallbackLocation_BeginRender);
        VXPLATFORM::VxSleep(1);
        partial = ReadFile(name);
      }
      ASSERT_NE(nullptr, CVxRecorderManager::Get());
      ASSERT_GE(partial.size(), c.header);
      EXPECT_EQ(0xFFFFFFFFu, U32(partial, 4));
      EXPECT_EQ(0xFFFFFFFFu, U32(partial, c.header - 4));
    }
    // The recorder is gone: the manager completes the file over the next callbacks, then goes.
    for (int i = 0; i < 1000 && CVxRecorderManager::Get(); ++i) {
      Callback(VxGlobalCallbackLocation_BeginRender);
      VXPLATFORM::VxSleep(1);
    }
    EXPECT_EQ(nullptr, CVxRecorderManager::Get());
    std::vector<VxUInt8> file = ReadFile(name);
    const VxUInt32 uData = (VxUInt32)(expected.size() * 2);
    ASSERT_EQ(c.header + uData, file.size());
    VxFileParser::FormatInfo format;
    VxUInt32 loopStart = 0, loopEnd = 0, dataSize = 0, dataOffset = 0;
    ASSERT_EQ(VX_Success, VxFileParser::Parse(file.data(), (VxUInt32)file.size(), format, nullptr, loopStart, loopEnd,
                                              dataSize, dataOffset, nullptr, nullptr, false));
    EXPECT_EQ(2, format.pFormat->nChannels);
    EXPECT_EQ(kRate, format.pFormat->nSamplesPerSec);
    EXPECT_EQ(16, format.pFormat->wBitsPerSample);
    EXPECT_EQ(uData, dataSize);
    EXPECT_EQ(c.header, dataOffset);
    EXPECT_EQ(uData + c.header - 8, U32(file, 4));
    std::vector<VxInt16> got(expected.size());
    std::memcpy(got.data(), file.data() + dataOffset, uData);
    EXPECT_EQ(expected, got);
  }
}

// 5.1 downmixed at the default levels: each side gets its front channel at 0 dB and the centre
// and its side channel at −3 dB (× 32767 × 0.708); the LFE at −96.3 dB contributes nothing.
TEST_F(RecorderFiles, FivePointOneDownmixAtItsLevels) {
  {
    Recorder r(alloc, global, "mix.wav", VxRecorderFileFormat_WAV, true, VxChannelConfig(6, fxtest::kSpeaker51));
    ASSERT_EQ(VX_Success, r.initResult);
    EXPECT_EQ(VxChannelConfig(2, 0x3), static_cast<CVxRecorderFX*>(r.fx)->OutputConfig());
    OwnedBuffer buf(6, fxtest::kSpeaker51, kFrames);
    // Pipeline order: FL, FR, FC, SL, SR, LFE.
    const float levels[6] = {0.1f, -0.2f, 0.3f, 0.25f, -0.15f, 0.9f};
    for (VxUInt32 ch = 0; ch < 6; ++ch) std::fill(buf.Channel(ch), buf.Channel(ch) + kFrames, levels[ch]);
    r.fx->Execute(&buf.buffer);
    EXPECT_EQ(0u, r.context.messages.size());
  }
  Callback(VxGlobalCallbackLocation_Term);
  const std::vector<VxUInt8> file = ReadFile("mix.wav");
  ASSERT_EQ(68u + kFrames * 4, file.size());
  VxInt16 lr[2];
  std::memcpy(lr, file.data() + 68 + 4 * 100, 4);
  const double m3 = 32767.0 * std::pow(10.0, -3.0 / 20.0);
  const double left = std::trunc(32767.0 * 0.1) + std::trunc(m3 * 0.3) + std::trunc(m3 * 0.25);
  const double right = std::trunc(32767.0 * -0.2) + std::trunc(m3 * 0.3) + std::trunc(m3 * -0.15);
  // The levels go through the fast power of ten, whose −3 dB is 0.70882 (0.12 % above
  // 10^(−3/20)): each −3 dB term may be that much larger, plus one step of truncation.
  const double tolL = 0.0013 * (m3 * 0.55) + 2.0, tolR = 0.0013 * (m3 * 0.45) + 2.0;
  EXPECT_NEAR(left, lr[0], tolL);
  EXPECT_NEAR(right, lr[1], tolR);
}

// A first-order field with FuMa conversion: W scaled by 1/sqrt(2), X, Y and Z in FuMa's order
// (from ACN's W, Y, Z, X) at their SN3D level.
TEST_F(RecorderFiles, AmbisonicFieldIsWrittenInFuMaOrder) {
  VxChannelConfig amb;
  amb.SetAmbisonic(4);
  {
    Recorder r(alloc, global, "field.wav", VxRecorderFileFormat_WAV, true, amb);
    r.params->m_params.iAmbisonicConversion = 1;
    ASSERT_EQ(VX_Success, r.initResult);
    OwnedBuffer buf(4, 0, kFrames);
    buf.buffer.channelConfig = amb;
    const float acn[4] = {0.8f, 0.1f, -0.2f, 0.3f};  // W, Y, Z, X
    for (VxUInt32 c = 0; c < 4; ++c) std::fill(buf.Channel(c), buf.Channel(c) + kFrames, acn[c]);
    r.fx->Execute(&buf.buffer);
  }
  Callback(VxGlobalCallbackLocation_Term);
  const std::vector<VxUInt8> file = ReadFile("field.wav");
  ASSERT_EQ(68u + kFrames * 8, file.size());
  VxInt16 s[4];
  std::memcpy(s, file.data() + 68 + 8 * 7, 8);
  const double r2 = std::sqrt(0.5), n1 = r2 / 0.707107;
  EXPECT_EQ((VxInt16)std::trunc(0.8 * r2 * 32767.0), s[0]);         // W
  EXPECT_NEAR(std::trunc(0.3 * n1 * 32767.0), s[1], 1.0);           // X
  EXPECT_NEAR(std::trunc(0.1 * n1 * 32767.0), s[2], 1.0);           // Y
  EXPECT_NEAR(std::trunc(-0.2 * n1 * 32767.0), s[3], 1.0);          // Z
}

// The downstream volume: constant on the first frame, then ramped from the last frame's value.
TEST_F(RecorderFiles, DownstreamVolumeRampsBetweenFrames) {
  {
    Recorder r(alloc, global, "vol.wav", VxRecorderFileFormat_WAV, false, VxChannelConfig(1, 0x4));
    r.params->m_params.bApplyDownstreamVolume = true;
    OwnedBuffer buf(1, 0x4, kFrames);
    for (float g : {0.5f, 0.25f}) {
      r.context.fDownstreamGain = g;
      std::fill(buf.Samples().begin(), buf.Samples().end(), 0.8f);
      const std::vector<float> before = buf.Samples();
      r.fx->Execute(&buf.buffer);
      EXPECT_EQ(before, buf.Samples());
    }
  }
  Callback(VxGlobalCallbackLocation_Term);
  const std::vector<VxUInt8> file = ReadFile("vol.wav");
  ASSERT_EQ(68u + kFrames * 4, file.size());
  std::vector<VxInt16> s(2 * kFrames);
  std::memcpy(s.data(), file.data() + 68, s.size() * 2);
  EXPECT_EQ((VxInt16)(0.8f * 0.5f * 32767.0f), s[100]);
  for (VxUInt32 k : {0u, 512u, 1000u}) {
    const double g = 0.5 + (0.25 - 0.5) * k / kFrames;
    EXPECT_NEAR(0.8 * g * 32767.0, s[kFrames + k], 2.0) << k;
  }
}

// Engine termination while a recorder still runs: every block and the final header are written
// before the callback returns.
TEST_F(RecorderFiles, EngineTermCompletesTheFile) {
  Recorder r(alloc, global, "live.vxm", VxRecorderFileFormat_VXM, false, VxChannelConfig(1, 0x4));
  ASSERT_EQ(VX_Success, r.initResult);
  OwnedBuffer buf(1, 0x4, kFrames);
  for (int f = 0; f < 200; ++f) {
    std::fill(buf.Samples().begin(), buf.Samples().end(), 0.5f);
    r.fx->Execute(&buf.buffer);
  }
  r.Destroy();
  Callback(VxGlobalCallbackLocation_Term);
  const std::vector<VxUInt8> file = ReadFile("live.vxm");
  ASSERT_EQ(52u + 200 * kFrames * 2, file.size());
  EXPECT_EQ(200u * kFrames * 2, U32(file, 48));
  VxInt16 s;
  std::memcpy(&s, file.data() + 52 + 2 * 12345, 2);
  EXPECT_EQ(16383, s);
}

// The engine terminates before its busses' effects: the file is completed at the termination
// callback, and the recorder destroyed afterwards takes the manager with it.
TEST_F(RecorderFiles, RecorderDestroyedAfterEngineTermTakesTheManager) {
  {
    Recorder r(alloc, global, "late.wav", VxRecorderFileFormat_WAV, false, VxChannelConfig(1, 0x4));
    OwnedBuffer buf(1, 0x4, kFrames);
    std::fill(buf.Samples().begin(), buf.Samples().end(), 0.25f);
    r.fx->Execute(&buf.buffer);
    Callback(VxGlobalCallbackLocation_Term);
    EXPECT_EQ(68u + kFrames * 2, ReadFile("late.wav").size());
    ASSERT_NE(nullptr, CVxRecorderManager::Get());
  }
  EXPECT_EQ(nullptr, CVxRecorderManager::Get());
}

// The path comes from bank data or a game call: it must stay under the base path. Absolute
// paths, ".." components and paths that do not fit are refused (VX_InvalidParameter), reported
// once, and nothing is written anywhere.
TEST_F(RecorderFiles, PathsThatLeaveTheBasePathAreRefused) {
  const std::string tooLong(259, 'a');
  const struct {
    std::string path;
    VXRESULT init;
  } cases[] = {{"/tmp/escape.wav", VX_InvalidParameter}, {"../escape.wav", VX_InvalidParameter},
               {"a/../../escape.wav", VX_InvalidParameter}, {"sub\\..\\..\\x.wav", VX_InvalidParameter},
               {"C:escape.wav", VX_InvalidParameter},        {tooLong, VX_InvalidParameter},
               {std::string(258, 'b'), VX_Success},          {"..name.wav", VX_Success}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    Recorder r(alloc, global, c.path, VxRecorderFileFormat_WAV, false, VxChannelConfig(1, 0x4));
    EXPECT_EQ(c.init, r.initResult);
    if (c.init != VX_Success && c.path != tooLong) {
      EXPECT_EQ(1u, r.context.messages.size());
    }
  }
  Callback(VxGlobalCallbackLocation_Term);
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape.wav") && std::filesystem::last_write_time("/tmp/escape.wav") >
                                                                std::filesystem::file_time_type::clock::now() -
                                                                    std::chrono::minutes(1));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "escape.wav"));

  // A path set after Init that leaves the base path: nothing recorded, one report.
  {
    Recorder r(alloc, global, "fine.wav", VxRecorderFileFormat_WAV, false, VxChannelConfig(1, 0x4));
    ASSERT_EQ(VX_Success, r.initResult);
    std::vector<char> value(4, 0);
    const char* bad = "../../escape2.wav";
    value.insert(value.end(), bad, bad + std::strlen(bad) + 1);
    ASSERT_EQ(VX_Success, r.params->SetParam(VX_RECORDERFXPARAM_PATH_ID, value.data(), (VxUInt32)value.size()));
    OwnedBuffer buf(1, 0x4, kFrames);
    for (int f = 0; f < 3; ++f) r.fx->Execute(&buf.buffer);
    EXPECT_EQ(1u, r.context.messages.size());
  }
  Callback(VxGlobalCallbackLocation_Term);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path().parent_path() / "escape2.wav"));
}

// A path value is read within its size and its field: a string without its NUL, longer than the
// field, is cut to the field and refused by Init; bytes that are not UTF-8 become '?'.
TEST(VxRecorderFXParams, PathCopiesAreBoundedAndUtf8) {
  TestAllocator alloc;
  auto* p = static_cast<CVxRecorderFXParams*>(CreateVxRecorderFXParams(&alloc));
  ASSERT_EQ(VX_Success, p->Init(&alloc, nullptr, 0));
  std::vector<char> value(4 + 400, 'x');  // no NUL anywhere
  ASSERT_EQ(VX_Success, p->SetParam(VX_RECORDERFXPARAM_PATH_ID, value.data(), (VxUInt32)value.size()));
  EXPECT_EQ(400u, p->m_params.uFilePathLength);
  EXPECT_EQ(259u, std::strlen(p->m_params.szFilePath));
  const char mixed[] = "\0\0\0\0ok\xff\xc3\xa9.wav";
  ASSERT_EQ(VX_Success, p->SetParam(VX_RECORDERFXPARAM_PATH_ID, mixed, sizeof mixed));
  EXPECT_STREQ("ok?\xc3\xa9.wav", p->m_params.szFilePath);
  // The block: levels, format, path, downmix, downstream, ambisonic conversion.
  std::vector<VxUInt8> b = fxtest::PackF32({-1.0f, -2.0f, -4.0f, -5.0f, -60.0f});
  b.insert(b.end(), {0, 0});
  const char path[] = "takes/one.wav";
  b.insert(b.end(), path, path + sizeof path);
  b.insert(b.end(), {0, 1, 1, 0});
  ASSERT_EQ(27u + std::strlen(path), b.size());
  ASSERT_EQ(VX_Success, p->SetParamsBlock(b.data(), (VxUInt32)b.size()));
  EXPECT_STREQ(path, p->m_params.szFilePath);
  EXPECT_EQ(-4.0f, p->m_params.fSurround);
  EXPECT_EQ(VxRecorderFileFormat_WAV, p->m_params.iFormat);
  EXPECT_FALSE(p->m_params.bDownmixToStereo);
  EXPECT_TRUE(p->m_params.bApplyDownstreamVolume);
  EXPECT_EQ(1, p->m_params.iAmbisonicConversion);
  p->Term(&alloc);
}

}  // namespace
}  // namespace dyntest
