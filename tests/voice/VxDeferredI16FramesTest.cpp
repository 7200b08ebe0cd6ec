// The deferred 16-bit road in the whole lower-engine frame: the engine's own PCM voices of
// in-memory media, rendered once with the pitch node's deferred output on and once with it off,
// give the device the same samples bit for bit, over buffers that cross loop ends, a start inside
// a frame, a voice that ends under a filter, a pitched voice, a voice with a second connection and
// a voice whose own filter engages while it plays. The voices that can take the road do take it;
// the others are converted before their readers.
// The same frames with the early mix (a voice mixed into its bus as soon as it has run, its own
// filter run on it first) and with the bus job mixing every voice (after the filter batch) agree
// to the rounding of the order of the additions, on both roads; the voices that can be mixed
// early are, and the others are left to the bus job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bus/VxBus.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxLEngineCmds.h"
#include "memory/VxTempAlloc.h"
#include "voice/VoiceTestSupport.h"
#include "voice/VxVPLPitchNode.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxUInt32 kFrames = 1024;
constexpr int kBuffers = 14;

// Noise with the extremes in it, c channels interleaved.
std::vector<std::int16_t> Samples(VxUInt32 in_uFrames, VxUInt32 in_uChannels, VxUInt32 in_uSeed) {
  std::vector<std::int16_t> v((size_t)in_uFrames * in_uChannels);
  VxUInt32 x = in_uSeed * 2654435761u + 1u;
  for (size_t i = 0; i < v.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    v[i] = (std::int16_t)(x >> 16);
  }
  v[0] = -32768;
  v[v.size() / 2] = 32767;
  return v;
}

Bytes Media(VxUInt32 in_uFrames, VxUInt32 in_uChannels, bool in_bLoop, VxUInt32 in_uSeed) {
  VxmPcm m;
  m.channels = (std::uint16_t)in_uChannels;
  m.data = PcmSamples(Samples(in_uFrames, in_uChannels, in_uSeed));
  m.hasLoop = in_bLoop;
  m.loopStart = 0;
  m.loopEnd = in_uFrames - 1;
  return WritePcmVxm(m);
}

class DeferredFrames : public VoiceFixture {
 protected:
  struct Voice {
    VxUInt32 uMedia;     // index into the media
    VxUInt32 uSeek;      // source frames skipped at the start
    VxInt32 iStart;      // frame offset of the start (inside the first frame)
    VxReal32 fPitch;     // cents
    VxReal32 fBusLPF;    // the connection's filter
    bool bSend;          // a user send to the second bus besides the direct connection
    int iVoiceLPFFrom;   // buffer from which the voice's own filter is on (-1: never)
  };
  static const std::vector<Voice>& Voices() {
    static const std::vector<Voice> s = {
        {0, 0, 0, 0.0f, 0.0f, false, -1},      // mono, loops every 3000 frames
        {1, 777, 0, 0.0f, 0.0f, false, -1},    // stereo, loops every 5000 frames
        {0, 1500, 300, 0.0f, 0.0f, false, -1}, // starts 300 frames into its first frame
        {2, 0, 0, 0.0f, 30.0f, false, -1},     // ends in its third buffer, fading under its filter
        {0, 100, 0, 100.0f, 0.0f, false, -1},  // pitched: the mix reads the media at the step
        {1, 2000, 0, 0.0f, 0.0f, true, -1},    // two connections
        {0, 2500, 0, 0.0f, 0.0f, false, 5},    // its own filter engages at the sixth buffer
        {1, 4000, 0, 0.0f, 0.0f, false, -1},   // stereo
        {0, 600, 0, 0.0f, 0.0f, false, 10},    // mixed early behind the filtered one, then filtered itself
        {1, 300, 0, -150.0f, 0.0f, false, -1}, // stereo, pitched down
        {0, 1200, 0, 700.0f, 0.0f, false, 7},  // pitched, its own filter engages at the eighth buffer
    };
    return s;
  }

  struct Render {
    std::vector<std::vector<float>> buffers;  // what the device got, per frame
    std::vector<std::vector<bool>> deferred;  // per frame and voice: left deferred for its bus
    std::vector<std::vector<bool>> early;     // per frame and voice: mixed into its bus early
    std::vector<std::vector<bool>> kept;      // per frame and voice: its pitch node kept a block
  };

  static void Capture(VxAudioBuffer& in_buffer, VxOutputDeviceID, void* in_pCookie) {
    Render* p = static_cast<Render*>(in_pCookie);
    const float* pData = static_cast<const float*>(in_buffer.GetInterleavedData());
    p->buffers.emplace_back(pData, pData + (size_t)in_buffer.uMaxFrames * in_buffer.NumChannels());
  }

  // The device, with the render's capture on it (null, and a failure, when there is none).
  static VxDevice* CaptureInto(Render& io_r) {
    VxDevice* pDevice = CVxOutputMgr::DeviceAt(0);
    EXPECT_NE(nullptr, pDevice);
    if (pDevice) {
      EXPECT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(&Capture, &io_r)));
    }
    return pDevice;
  }
  // The play commands of the voices just started go through.
  static void StartPlaying() {
    CVxLEngineCmds::IncrementSyncCount();
    if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
    CVxLEngineCmds::ProcessAllCommands();
  }

  // With in_bHdr the voices' bus is a high-dynamic-range bus (its window scales every connection
  // into it before the voices run).
  Render Play(bool in_bDefer, bool in_bEarly = true, bool in_bHdr = false) {
    CVxVPLPitchNode::SetDeferI16Enabled(in_bDefer);
    CVxLEngine::SetEarlyMixEnabled(in_bEarly);
    Render r;
    std::vector<Bytes> media = {Media(3000, 1, true, 1), Media(5000, 2, true, 2), Media(2500, 1, false, 3)};
    CVxLEngine::SetVoiceFactory(nullptr);
    CVxBus* pMaster = Bus(50);
    if (in_bHdr) {
      pMaster->SetHdrBus(true);
      pMaster->Props().SetVxProp(VxPropID_HdrThreshold, VxPropValue(-12.0f));
      pMaster->Props().SetVxProp(VxPropID_HdrRatio, VxPropValue(4.0f));
      pMaster->Props().SetVxProp(VxPropID_HdrReleaseTime, VxPropValue(0.5f));
      pMaster->SetHdrCompressorDirty();
    }
    CVxBus* pAux = Bus(51);
    EXPECT_EQ(VX_Success, pMaster->AddChildByPtr(pAux));
    VxDevice* pDevice = CaptureInto(r);
    if (!pDevice) return r;
    std::vector<std::unique_ptr<VoicePBI>> pbis;
    for (size_t i = 0; i < Voices().size(); ++i) {
      const Voice& v = Voices()[i];
      pbis.emplace_back(new VoicePBI(Obj(1), 900 + (VxPlayingID)i));
      VoicePBI& pbi = *pbis.back();
      InMemory(pbi, media[v.uMedia], 0x00010001, v.uMedia == 2 ? 1 : 0);
      if (v.uSeek) pbi.SetSourceSeekFrames(v.uSeek, false);
      if (v.iStart) pbi.SetFrameOffset(v.iStart);
      VxSoundParams p = pbi.GetEffectiveParams();
      p.values[1] = v.fPitch;
      p.values[13] = v.fBusLPF;
      pbi.SetEffectiveParams(p);
      if (v.bSend) {
        EXPECT_TRUE(pbi.AddUserAuxSend(UserSend(51, pAux, 0.5f)));
      }
      pbi.SetOutputBus(pMaster);
      EXPECT_EQ(VX_Success, pbi._Play());
    }
    StartPlaying();
    for (int b = 0; b < kBuffers; ++b) {
      for (size_t i = 0; i < Voices().size(); ++i) {
        if (Voices()[i].iVoiceLPFFrom != b) continue;
        VxSoundParams p = pbis[i]->GetEffectiveParams();
        p.values[2] = 40.0f;
        pbis[i]->SetEffectiveParams(p);
      }
      EngineFrame();
      r.deferred.emplace_back(Voices().size(), false);
      r.early.emplace_back(Voices().size(), false);
      r.kept.emplace_back(Voices().size(), false);
      const VxUInt32 uTick = CVxLEngine::GetBuffersRendered() - 1;  // the frame just rendered
      for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
        CVxVPLSrcCbxNode* pVoice = CVxLEngine::Sources()[s];
        const VxPlayingID id = pVoice->GetPlayingID();
        if (id < 900 || id >= 900 + Voices().size()) continue;
        r.deferred.back()[id - 900] = pVoice->GetVPLState().IsPendingI16();
        r.kept.back()[id - 900] = pVoice->GetPitchNode() && pVoice->GetPitchNode()->HasSpareOutput();
        bool bEarly = false;
        for (VxMixConnection* c = pVoice->BeginConnection(); c; c = c->pNextItem)
          for (VxArrayConnectedObjects::Iterator it = c->Objects().Begin(); it != c->Objects().End(); ++it)
            bEarly = bEarly || it->WasMixedEarly(uTick);
        r.early.back()[id - 900] = bEarly;
      }
    }
    pDevice->RemoveCaptureCallbackFunc(&Capture, &r);
    CVxLEngine::Stop();
    CVxVPLPitchNode::SetDeferI16Enabled(true);
    CVxLEngine::SetEarlyMixEnabled(true);
    return r;
  }
};

}  // namespace

TEST_F(DeferredFrames, TheDeviceGetsTheSameSamplesWithAndWithoutTheDeferredRoad) {
  const Render converted = Play(false);
  TearDown();  // a fresh engine for the second render
  SetUp();
  const Render deferred = Play(true);
  ASSERT_EQ((size_t)kBuffers, converted.buffers.size());
  ASSERT_EQ(converted.buffers.size(), deferred.buffers.size());
  int iSounding = 0;
  for (size_t b = 0; b < converted.buffers.size(); ++b) {
    ASSERT_EQ(converted.buffers[b].size(), deferred.buffers[b].size());
    bool bSilent = true;
    for (size_t k = 0; k < converted.buffers[b].size(); ++k) {
      ASSERT_EQ(0, std::memcmp(&converted.buffers[b][k], &deferred.buffers[b][k], sizeof(float))) << "buffer " << b << " sample " << k;
      bSilent = bSilent && converted.buffers[b][k] == 0.0f;
    }
    iSounding += bSilent ? 0 : 1;
  }
  EXPECT_GE(iSounding, kBuffers - 2);  // the voices start within the first frames
  // The road was taken by the voices that can take it, and by none of the others.
  int iDeferred = 0;
  for (size_t b = 0; b < deferred.deferred.size(); ++b) {
    for (size_t i = 0; i < Voices().size(); ++i) {
      if (!converted.deferred[b][i] && !deferred.deferred[b][i]) continue;
      EXPECT_FALSE(converted.deferred[b][i]) << b << " " << i;
      const Voice& v = Voices()[i];
      // (A connection filter that is still bypassed lets the road through.)
      EXPECT_TRUE(!v.bSend && ((int)b < v.iVoiceLPFFrom || v.iVoiceLPFFrom < 0))
          << "buffer " << b << " voice " << i;
      ++iDeferred;
    }
  }
  EXPECT_GT(iDeferred, 40);
  for (VxUInt32 i : {0u, 1u, 4u, 7u, 9u}) {
    int n = 0;
    for (size_t b = 0; b < deferred.deferred.size(); ++b) n += deferred.deferred[b][i] ? 1 : 0;
    EXPECT_GE(n, kBuffers / 2) << "voice " << i;
  }
}

// Between frames a voice holds a sample block only when its frame left it unwritten (the bus read
// the media's frames): a block whose floats were written (converted, filtered, resampled) goes
// back to the pool for the next voice to write while its lines are at hand.
TEST_F(DeferredFrames, OnlyAVoiceWhoseFrameLeftItsBlockUnwrittenKeepsItForTheNextFrame) {
  const Render r = Play(true);
  ASSERT_EQ((size_t)kBuffers, r.kept.size());
  int iKept = 0, iGiven = 0;
  for (size_t b = 0; b < r.kept.size(); ++b)
    for (size_t i = 0; i < Voices().size(); ++i) {
      EXPECT_EQ(r.deferred[b][i], r.kept[b][i]) << "buffer " << b << " voice " << i;
      (r.kept[b][i] ? iKept : iGiven) += 1;
    }
  // Both kinds are there: the plain voices stay deferred, the filtered and sent ones write.
  EXPECT_GT(iKept, 40);
  EXPECT_GT(iGiven, 10);
}

TEST_F(DeferredFrames, TheEarlyMixGivesWhatTheBusJobGivesToTheRoundingOfTheAdditionsOrder) {
  for (int iCase = 0; iCase < 4; ++iCase) {
    const bool bDefer = (iCase & 1) != 0, bHdr = (iCase & 2) != 0;
    SCOPED_TRACE(bDefer ? "deferred 16-bit road" : "converted");
    SCOPED_TRACE(bHdr ? "into an HDR bus" : "into a plain bus");
    const Render bus = Play(bDefer, false, bHdr);
    TearDown();
    SetUp();
    const Render early = Play(bDefer, true, bHdr);
    TearDown();
    SetUp();
    ASSERT_EQ((size_t)kBuffers, bus.buffers.size());
    ASSERT_EQ(bus.buffers.size(), early.buffers.size());
    // Only the order in which the voices are added into the bus mix moves: each addition rounds
    // by at most half an ulp of a sum below 8 here. A voice mixed twice or left out moves a
    // sample by its own level, about 0.1 and more on these signals.
    double fMaxDiff = 0.0, fEnergy = 0.0;
    for (size_t b = 0; b < bus.buffers.size(); ++b) {
      ASSERT_EQ(bus.buffers[b].size(), early.buffers[b].size());
      for (size_t k = 0; k < bus.buffers[b].size(); ++k) {
        fMaxDiff = std::max(fMaxDiff, (double)std::fabs(bus.buffers[b][k] - early.buffers[b][k]));
        fEnergy += (double)bus.buffers[b][k] * bus.buffers[b][k];
      }
    }
    EXPECT_LT(fMaxDiff, 8.0 * 8.0 * 0x1p-24);
    EXPECT_GT(fEnergy, 100.0);
    // Taken by the voices with one connection whose filter passes them unchanged (a voice's own
    // filter runs on its buffer first, in the voice job), never by the others; never with the
    // switch off.
    int iEarly = 0;
    for (size_t b = 0; b < early.early.size(); ++b) {
      for (size_t i = 0; i < Voices().size(); ++i) {
        EXPECT_FALSE(bus.early[b][i]);
        if (!early.early[b][i]) continue;
        const Voice& v = Voices()[i];
        EXPECT_TRUE(!v.bSend && v.fBusLPF == 0.0f) << "buffer " << b << " voice " << i;
        ++iEarly;
      }
    }
    // The voice whose own filter engages at the sixth buffer is mixed early before and after.
    for (VxUInt32 i : {0u, 1u, 4u, 6u, 7u}) {
      int n = 0;
      for (size_t b = 0; b < early.early.size(); ++b) n += early.early[b][i] ? 1 : 0;
      EXPECT_GE(n, kBuffers - 2) << "voice " << i;
    }
    EXPECT_GT(iEarly, 50);
  }
}

// Voices read at a step below one frame (44.1 kHz media into the 48 kHz pipeline, voices pitched
// down) from media in memory stay on the deferred road in every buffer once playing: a frame
// whose last media frame would stay held into the next frame (no media frame starting after the
// last output) has its source hand out the next frames' inputs in the same buffer, so that no
// frame reads two source buffers. The device gets what the converted road gives.
TEST_F(DeferredFrames, VoicesReadBelowOneFrameAStepStayOnTheDeferredRoad) {
  constexpr int kPlayed = 40;
  struct StepVoice {
    VxUInt32 uRate;
    VxReal32 fCents;
    VxReal32 fLPF;  // the voice's own filter from the tenth buffer on (0: none)
  };
  const StepVoice kVoices[] = {{44100, 0.0f, 0.0f},    {48000, -147.0f, 0.0f}, {48000, -300.0f, 0.0f},
                               {48000, -1100.0f, 0.0f}, {44100, -20.0f, 0.0f}, {44100, 0.0f, 40.0f}};
  const auto play = [&](bool in_bDefer, std::vector<int>& out_deferred) {
    CVxVPLPitchNode::SetDeferI16Enabled(in_bDefer);
    Render r;
    std::vector<Bytes> media;
    for (const StepVoice& v : kVoices) {
      VxmPcm m;
      m.channels = 1;
      m.sampleRate = v.uRate;
      m.data = PcmSamples(Samples(60000, 1, 7));  // longer than the frames played read
      media.push_back(WritePcmVxm(m));
    }
    CVxLEngine::SetVoiceFactory(nullptr);
    CVxBus* pMaster = Bus(50);
    VxDevice* pDevice = CaptureInto(r);
    if (!pDevice) return r;
    std::vector<std::unique_ptr<VoicePBI>> pbis;
    for (size_t i = 0; i < media.size(); ++i) {
      pbis.emplace_back(new VoicePBI(Obj(1), 900 + (VxPlayingID)i));
      VoicePBI& pbi = *pbis.back();
      InMemory(pbi, media[i], 0x00010001, 1);
      VxSoundParams p = pbi.GetEffectiveParams();
      p.values[1] = kVoices[i].fCents;
      pbi.SetEffectiveParams(p);
      pbi.SetOutputBus(pMaster);
      EXPECT_EQ(VX_Success, pbi._Play());
    }
    StartPlaying();
    out_deferred.assign(media.size(), 0);
    for (int b = 0; b < kPlayed; ++b) {
      if (b == 10)
        for (size_t i = 0; i < pbis.size(); ++i) {
          if (kVoices[i].fLPF == 0.0f) continue;
          VxSoundParams p = pbis[i]->GetEffectiveParams();
          p.values[2] = kVoices[i].fLPF;
          pbis[i]->SetEffectiveParams(p);
        }
      EngineFrame();
      for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
        CVxVPLSrcCbxNode* pVoice = CVxLEngine::Sources()[s];
        const VxPlayingID id = pVoice->GetPlayingID();
        if (id >= 900 && id < 900 + media.size() && b > 0 && pVoice->GetVPLState().IsPendingI16()) ++out_deferred[id - 900];
      }
    }
    pDevice->RemoveCaptureCallbackFunc(&Capture, &r);
    CVxLEngine::Stop();
    CVxVPLPitchNode::SetDeferI16Enabled(true);
    return r;
  };
  std::vector<int> converted, deferred;
  const Render a = play(false, converted);
  TearDown();
  SetUp();
  const Render b = play(true, deferred);
  ASSERT_EQ((size_t)kPlayed, a.buffers.size());
  ASSERT_EQ(a.buffers.size(), b.buffers.size());
  for (size_t f = 0; f < a.buffers.size(); ++f) {
    ASSERT_EQ(a.buffers[f].size(), b.buffers[f].size());
    ASSERT_EQ(0, std::memcmp(a.buffers[f].data(), b.buffers[f].data(), a.buffers[f].size() * sizeof(float))) << "buffer " << f;
  }
  for (size_t i = 0; i < deferred.size(); ++i) {
    EXPECT_EQ(0, converted[i]) << "voice " << i;
    // (A voice whose own filter runs is converted for it from then on.)
    EXPECT_EQ(kVoices[i].fLPF != 0.0f ? 9 : kPlayed - 1, deferred[i])
        << "voice " << i << " (" << kVoices[i].uRate << " Hz, " << kVoices[i].fCents << " cents)";
  }
}

// A frame that crosses its loop's end reads the loop's last frames and then its first ones from
// two source buffers (several, for a loop shorter than a buffer). Such a frame stays on the
// deferred road too (its frames gathered into one run), and the device gets, bit for bit, what
// the same voice gives playing media that holds the loop laid out end to end, read straight
// through with no wrap at all: at unity and at fixed steps, mono and stereo, loops shorter and
// longer than a buffer, and wraps on a buffer's first and last frame; a voice that loops a
// given number of times ends where that many copies of its loop end.
TEST_F(DeferredFrames, AFrameAcrossTheLoopEndReadsWhatTheLoopLaidOutEndToEndGives) {
  constexpr int kPlayed = 24;
  struct LoopVoice {
    VxUInt32 uChannels;
    VxUInt32 uLoop;  // frames
    VxUInt32 uSeek;  // frames into the loop at the start
    VxUInt32 uRate;
    VxReal32 fCents;
    VxUInt16 uLoops;  // 0: for ever
    const char* pWhat;
  };
  const LoopVoice kCases[] = {
      {1, 300, 0, 48000, 0.0f, 0, "mono, a loop shorter than a buffer"},
      {1, 3000, 1975, 48000, 0.0f, 0, "mono, the second buffer's first frame the loop's last"},
      {1, 3000, 953, 48000, 0.0f, 0, "mono, the second buffer's last frame the loop's first"},
      {1, 1024, 0, 48000, 0.0f, 0, "mono, a loop of one buffer, wrapping at the buffers' edges"},
      {2, 700, 100, 48000, 0.0f, 0, "stereo, a loop shorter than a buffer"},
      {2, 3000, 1975, 48000, 0.0f, 0, "stereo, the second buffer's first frame the loop's last"},
      {2, 3000, 953, 48000, 0.0f, 0, "stereo, the second buffer's last frame the loop's first"},
      {1, 2000, 0, 44100, 0.0f, 0, "mono 44.1 kHz"},
      {1, 450, 37, 48000, 100.0f, 0, "mono +100 cents, a loop shorter than a buffer"},
      {2, 1500, 700, 48000, -150.0f, 0, "stereo -150 cents"},
      {1, 900, 5, 48000, 700.0f, 0, "mono +700 cents"},
      {2, 5000, 4000, 44100, 0.0f, 0, "stereo 44.1 kHz"},
      {1, 300, 0, 48000, 0.0f, 3, "mono, three times a loop shorter than a buffer"},
      {1, 700, 0, 48000, 0.0f, 3, "mono, three times a loop shorter than a buffer, ending in the second"},
      {2, 1300, 200, 48000, 100.0f, 4, "stereo +100 cents, four times"},
  };
  const auto play = [&](const LoopVoice& v, bool in_bLoop, int& out_iDeferred) {
    Render r;
    const std::vector<std::int16_t> loop = Samples(v.uLoop, v.uChannels, v.uLoop + v.uChannels);
    VxmPcm m;
    m.channels = (std::uint16_t)v.uChannels;
    m.sampleRate = v.uRate;
    if (in_bLoop) {
      m.data = PcmSamples(loop);
      m.hasLoop = true;
      m.loopStart = 0;
      m.loopEnd = v.uLoop - 1;
    } else {
      // As many copies as the voice plays, or more than the frames played read (at up to a step
      // of two frames).
      std::vector<std::int16_t> laid;
      for (VxUInt32 n = 0; v.uLoops ? n < v.uLoops : laid.size() < (size_t)(v.uSeek + 2 * 1024 * (kPlayed + 2)) * v.uChannels; ++n)
        laid.insert(laid.end(), loop.begin(), loop.end());
      m.data = PcmSamples(laid);
    }
    Bytes media = WritePcmVxm(m);
    CVxLEngine::SetVoiceFactory(nullptr);
    CVxBus* pMaster = Bus(50);
    VxDevice* pDevice = CaptureInto(r);
    if (!pDevice) return r;
    VoicePBI pbi(Obj(1), 900);
    InMemory(pbi, media, 0x00010001, in_bLoop ? v.uLoops : 1);
    if (v.uSeek) pbi.SetSourceSeekFrames(v.uSeek, false);
    VxSoundParams p = pbi.GetEffectiveParams();
    p.values[1] = v.fCents;
    pbi.SetEffectiveParams(p);
    pbi.SetOutputBus(pMaster);
    EXPECT_EQ(VX_Success, pbi._Play());
    StartPlaying();
    out_iDeferred = 0;
    for (int b = 0; b < kPlayed; ++b) {
      EngineFrame();
      for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
        CVxVPLSrcCbxNode* pVoice = CVxLEngine::Sources()[s];
        if (pVoice->GetPlayingID() == 900 && b > 0 && pVoice->GetVPLState().IsPendingI16()) ++out_iDeferred;
      }
    }
    pDevice->RemoveCaptureCallbackFunc(&Capture, &r);
    CVxLEngine::Stop();
    return r;
  };
  for (const LoopVoice& v : kCases) {
    SCOPED_TRACE(v.pWhat);
    int iLooped = 0, iLaid = 0;
    const Render looped = play(v, true, iLooped);
    TearDown();
    SetUp();
    const Render laid = play(v, false, iLaid);
    TearDown();
    SetUp();
    ASSERT_EQ((size_t)kPlayed, looped.buffers.size());
    ASSERT_EQ(looped.buffers.size(), laid.buffers.size());
    double fEnergy = 0.0;
    for (size_t f = 0; f < looped.buffers.size(); ++f) {
      ASSERT_EQ(looped.buffers[f].size(), laid.buffers[f].size());
      ASSERT_EQ(0, std::memcmp(looped.buffers[f].data(), laid.buffers[f].data(), looped.buffers[f].size() * sizeof(float)))
          << "buffer " << f;
      for (float x : looped.buffers[f]) fEnergy += (double)x * x;
    }
    EXPECT_GT(fEnergy, v.uLoops ? 10.0 : 100.0);
    // Every buffer once playing stays deferred, the ones across the loop's end included (but for
    // the source's last buffer, which a voice that ends converts, whatever it gathered before).
    if (v.uLoops) {
      EXPECT_EQ(iLaid, iLooped);
    } else {
      EXPECT_EQ(kPlayed - 1, iLaid);
      EXPECT_EQ(kPlayed - 1, iLooped);
    }
  }
}

// Voices that start together mix into their bus early from their first buffer on: their own and
// their connection's filters, new, make their first update there (it leaves both pairs bypassed,
// as the batch would leave them), and the connection's filter state is made there as the bus's
// walk makes it. One-shots that end in that buffer hand their blocks on to the ones that run
// next, so a frame that starts many makes a few blocks, not one each held to the frame's end.
// Either way the device gets every voice at the centre's level, 0.70710677 on both channels:
// the sum of the media, from the frame each starts in. (A voice that plays a frame before them
// makes the bus's entry: a frame that makes one mixes nothing early.)
TEST_F(DeferredFrames, VoicesThatStartTogetherMixEarlyFromTheirFirstBuffer) {
  constexpr VxUInt32 kNew = 64, kPlayed = 4;
  struct Case {
    VxUInt32 uFrames;  // of each new voice's media
    bool bBlocksHandedOn;
    const char* pWhat;
  };
  for (const Case& c : {Case{256, true, "one-shots ending in their first buffer"},
                        Case{1536, false, "voices playing on into a second buffer"}}) {
    SCOPED_TRACE(c.pWhat);
    Render r;
    // Voice 0 starts a frame before the others and plays to the end.
    std::vector<std::vector<std::int16_t>> samples;
    std::vector<Bytes> media;
    for (VxUInt32 i = 0; i <= kNew; ++i) {
      samples.push_back(Samples(i == 0 ? kPlayed * kFrames : c.uFrames, 1, 40 + i));
      VxmPcm m;
      m.channels = 1;
      m.data = PcmSamples(samples.back());
      media.push_back(WritePcmVxm(m));
    }
    CVxLEngine::SetVoiceFactory(nullptr);
    CVxBus* pMaster = Bus(50);
    VxDevice* pDevice = CaptureInto(r);
    ASSERT_NE(nullptr, pDevice);
    std::vector<std::unique_ptr<VoicePBI>> pbis;
    for (VxUInt32 i = 0; i <= kNew; ++i) {
      pbis.emplace_back(new VoicePBI(Obj(1), 900 + (VxPlayingID)i));
      InMemory(*pbis.back(), media[i], 0x00010001, 1);
      pbis.back()->SetOutputBus(pMaster);
      ASSERT_EQ(VX_Success, pbis.back()->_Play());
      if (i > 0) continue;
      StartPlaying();
      EngineFrame();
    }
    StartPlaying();
    EngineFrame();
    const VxUInt32 uTick = CVxLEngine::GetBuffersRendered() - 1;
    VxUInt32 uEarly = 0;
    for (VxUInt32 s = 0; s < CVxLEngine::Sources().Length(); ++s) {
      CVxVPLSrcCbxNode* pVoice = CVxLEngine::Sources()[s];
      if (pVoice->GetPlayingID() == 900) continue;
      for (VxMixConnection* p = pVoice->BeginConnection(); p; p = p->pNextItem)
        uEarly += p->Objects().Length() == 1 && p->Objects()[0].WasMixedEarly(uTick) ? 1 : 0;
    }
    while (r.buffers.size() < kPlayed) EngineFrame();
    pDevice->RemoveCaptureCallbackFunc(&Capture, &r);
    if (c.bBlocksHandedOn) {
      // Four voices an early group, their blocks offered to the next four once mixed: a few
      // blocks serve them all (one each, 64, when each holds its own to the frame's end).
      EXPECT_LE(VxPipelineBufferBase::NumFreeBlocks(1), 2 * CVxVPLMixBusNode::kEarlyGroup);
    } else {
      EXPECT_EQ(kNew, uEarly);  // every one, in the buffer it started in
    }
    ASSERT_EQ(kPlayed, r.buffers.size());
    for (VxUInt32 f = 0; f < kPlayed; ++f) {
      ASSERT_EQ(2u * kFrames, r.buffers[f].size());
      for (VxUInt32 k = 0; k < kFrames; ++k) {
        const VxUInt32 n = f * kFrames + k;
        double want = samples[0][n] / 32768.0;
        for (VxUInt32 i = 1; i <= kNew; ++i) want += n >= kFrames && n - kFrames < c.uFrames ? samples[i][n - kFrames] / 32768.0 : 0.0;
        want *= 0.70710677;
        // Each of the 65 additions rounds by at most half an ulp of a sum below 46; a voice left
        // out or mixed twice moves a sample by its own level, about 0.2 on average here.
        for (VxUInt32 ch = 0; ch < 2; ++ch)
          ASSERT_NEAR(want, r.buffers[f][2 * k + ch], 65 * 0x1p-19) << "buffer " << f << " frame " << k << " channel " << ch;
      }
    }
    CVxLEngine::Stop();
    TearDown();
    SetUp();
  }
}
