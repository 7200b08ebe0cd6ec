// What plug-ins reach through the services: the processor description, the mixer's channel ramp,
// random numbers drawn from the engine's generator, audio-object priorities, the hash table, and
// the attenuation curves of the voice that emits an audio object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bus/VxPluginServices.h"
#include "lower/VxAudioBuffer.h"
#include "playback/PositioningFixture.h"
#include "playback/VxBehavioralCtx.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "voice/VxAudioObject.h"

namespace vxtest {
namespace {

// A plug-in allocator over the C heap that can refuse from its N-th call on.
class CountingAlloc : public VX::IVxPluginMemAlloc {
 public:
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return Take(std::malloc(in_uSize)); }
  void Free(void* in_p) override {
    if (!in_p) return;
    --live;
    std::free(in_p);
  }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    return Take(std::aligned_alloc(in_uAlign, (in_uSize + in_uAlign - 1) / in_uAlign * in_uAlign));
  }
  void* Realloc(void*, size_t, const char*, VxUInt32) override { return nullptr; }
  void* ReallocAligned(void*, size_t, VxUInt32, const char*, VxUInt32) override { return nullptr; }
  void* Take(void* p) {
    if (refuseAfter == 0) {
      std::free(p);
      return nullptr;
    }
    if (refuseAfter > 0) --refuseAfter;
    ++live;
    return p;
  }
  int live = 0;
  int refuseAfter = -1;  // calls still granted; -1: all
};

TEST(PluginServices, TheProcessorIsDescribedWithoutSimdFlags) {
  VX::VxRuntimeEnvironmentMgr* p = VX::VxRuntimeEnvironmentMgr::Instance();
  EXPECT_EQ(p, VX::VxRuntimeEnvironmentMgr::Instance());
  EXPECT_EQ(64u, p->GetCacheLineSize());
  EXPECT_EQ(4194304u, p->GetCacheSize());
  for (VX::VxSIMDProcessorSupport f : {VX::VxSIMDProcessorSupport_SSE, VX::VxSIMDProcessorSupport_SSE2,
                                       VX::VxSIMDProcessorSupport_AVX2, VX::VxSIMDProcessorSupport_NEON,
                                       (VX::VxSIMDProcessorSupport)0xFFFFFFFFu})
    EXPECT_FALSE(p->GetSIMDSupport(f)) << f;
}

TEST(PluginServices, TheGlobalContextHandsOutEachServiceByType) {
  CVxGlobalPluginContext ctx;
  EXPECT_EQ(static_cast<void*>(VX::GetPluginServiceMixer()), ctx.GetPluginService(VxPluginServiceType_Mixer));
  EXPECT_EQ(static_cast<void*>(VX::GetPluginServiceRNG()), ctx.GetPluginService(VxPluginServiceType_RNG));
  EXPECT_EQ(static_cast<void*>(VX::GetPluginServiceAudioObjectAttenuation()),
            ctx.GetPluginService(VxPluginServiceType_AudioObjectAttenuation));
  EXPECT_EQ(static_cast<void*>(VX::GetPluginServiceHashTable()), ctx.GetPluginService(VxPluginServiceType_HashTable));
}

// The ramp moves by (next − prev) / frames a frame, the first frame one step in; lengths that are
// not a multiple of the kernel's run end on the same ramp; no frames, no write.
TEST(PluginServices, MixChannelAddsAlongTheRampOfAnyLength) {
  VX::IVxPluginServiceMixer* pMixer = VX::GetPluginServiceMixer();
  for (VxUInt16 uFrames : {0, 5, 8, 13, 64}) {
    SCOPED_TRACE(uFrames);
    std::vector<VxReal32> in(64), out(64, 0.25f);
    for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.3 * (double)i);
    const VxReal32 fPrev = 0.2f, fNext = 1.4f;
    pMixer->MixChannel(in.data(), out.data(), fPrev, fNext, uFrames);
    for (size_t i = 0; i < out.size(); ++i) {
      const double expected =
          i < uFrames ? 0.25 + in[i] * (fPrev + (double)(i + 1) * (fNext - fPrev) / uFrames) : 0.25;
      ASSERT_NEAR(expected, out[i], 1e-6) << i;
    }
  }
}

// Each channel runs its own section with its own memories, in place or out of place, and a call
// continues where the last one stopped: the output of several calls is that of one recursion in
// double precision.
TEST(PluginServices, TheSegmentFilterRunsEachChannelsOwnSection) {
  VX::IVxPluginServiceMixer* pMixer = VX::GetPluginServiceMixer();
  constexpr VxUInt32 kChannels = 5, kFrames = 96;
  VX::VxBiquadCoefficients coefs[kChannels];
  VX::VxBiquadMemories mems[kChannels];
  for (VxUInt32 c = 0; c < kChannels; ++c)
    coefs[c] = VX::VxBiquadCoefficients(0.2f + 0.1f * c, 0.3f, 0.1f, -0.6f + 0.05f * c, 0.2f);
  double x1[kChannels] = {}, x2[kChannels] = {}, y1[kChannels] = {}, y2[kChannels] = {};
  std::vector<VxReal32> in((size_t)kChannels * kFrames), out(in.size());
  VxReal32* ppIn[kChannels];
  VxReal32* ppOut[kChannels];
  VX::VxBiquadCoefficients* ppCoefs[kChannels];
  VX::VxBiquadMemories* ppMems[kChannels];
  for (int call = 0; call < 3; ++call) {
    for (size_t i = 0; i < in.size(); ++i) in[i] = (VxReal32)std::sin(0.07 * (double)(i + call * 1000));
    for (VxUInt32 c = 0; c < kChannels; ++c) {
      ppIn[c] = &in[c * kFrames];
      ppOut[c] = call == 1 ? &in[c * kFrames] : &out[c * kFrames];  // the second call in place
      ppCoefs[c] = &coefs[c];
      ppMems[c] = &mems[c];
    }
    const std::vector<VxReal32> src = in;
    VxUInt32 uFrames = kFrames;
    pMixer->ProcessInterpBiquadFilter(ppIn, ppOut, ppCoefs, ppMems, &uFrames, 1, kChannels);
    for (VxUInt32 c = 0; c < kChannels; ++c)
      for (VxUInt32 i = 0; i < kFrames; ++i) {
        const VX::VxBiquadCoefficients& k = coefs[c];
        const double x = src[c * kFrames + i];
        const double y = k.fB0 * x + k.fB1 * x1[c] + k.fB2 * x2[c] - k.fA1 * y1[c] - k.fA2 * y2[c];
        x2[c] = x1[c];
        x1[c] = x;
        y2[c] = y1[c];
        y1[c] = y;
        ASSERT_NEAR(y, ppOut[c][i], 1e-5) << "call " << call << " channel " << c << " at " << i;
      }
  }
}

// Every input into every output through the matrix (rows of four floats), the gain ramping from
// prev to next: frame k carries prev + (k + 1)(next − prev) / frames.
TEST(PluginServices, MixNinNChannelsAddsThroughTheMatrixAlongTheRamp) {
  VX::IVxPluginServiceMixer* pMixer = VX::GetPluginServiceMixer();
  constexpr VxUInt16 kFrames = 64;
  std::vector<VxReal32> inData(2 * kFrames), outData(3 * kFrames, 0.5f);
  for (size_t i = 0; i < inData.size(); ++i) inData[i] = (VxReal32)std::cos(0.11 * (double)i);
  VxAudioBuffer in, out;
  in.AttachContiguousDeinterleavedData(inData.data(), kFrames, kFrames, VxChannelConfig(2, 0x3));
  out.AttachContiguousDeinterleavedData(outData.data(), kFrames, kFrames, VxChannelConfig(3, 0x7));
  const VxReal32 matrix[8] = {1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.25f, 0.75f, 0.0f};  // row per input
  const VxReal32 fPrev = 0.4f, fNext = 1.2f;
  pMixer->MixNinNChannels(&in, &out, fPrev, fNext, matrix, matrix);
  for (VxUInt32 o = 0; o < 3; ++o)
    for (VxUInt32 k = 0; k < kFrames; ++k) {
      const double g = fPrev + (k + 1.0) * (fNext - fPrev) / kFrames;
      const double expected = 0.5 + g * (inData[k] * matrix[o] + inData[kFrames + k] * matrix[4 + o]);
      ASSERT_NEAR(expected, outData[o * kFrames + k], 1e-5) << "output " << o << " at " << k;
    }
}

TEST(PluginServices, RandomNumbersAdvanceTheEnginesGenerator) {
  VX::IVxPluginServiceRNG* pRng = VX::GetPluginServiceRNG();
  VXRANDOM::VxRandomInit(1234);
  const VxUInt64 uNext = 1234ull * CVxRng::kMultiplier + CVxRng::kIncrement;
  EXPECT_EQ(uNext, pRng->RandomSeed());
  // A generator made from the state after one more draw draws what the engine's would.
  CVxRng own = pRng->CreateRNG();
  EXPECT_EQ(uNext * CVxRng::kMultiplier + CVxRng::kIncrement, own.Seed());
  EXPECT_EQ(own.RandomInt(), VXRANDOM::VxRandom());
}

TEST(PluginServices, PrioritiesAreReadAndWrittenPerObject) {
  ScopedMemoryMgr mem;
  VxAudioObject a, b;
  a.priority = 10;
  b.priority = 90;
  VxAudioObject* objects[] = {&a, &b};
  VxInt8 got[2] = {};
  VX::GetPluginServiceAudioObjectPriority()->GetPriorities(objects, 2, got);
  EXPECT_EQ(10, got[0]);
  EXPECT_EQ(90, got[1]);
  const VxInt8 set[2] = {70, 5};
  VX::GetPluginServiceAudioObjectPriority()->SetPriorities(objects, 2, set);
  EXPECT_EQ(70, a.priority);
  EXPECT_EQ(5, b.priority);
}

TEST(PluginServices, TheHashTableRemovesOnlyUsedSlots) {
  CountingAlloc alloc;
  VX::IVxPluginServiceHashTable* pHt = VX::GetPluginServiceHashTable();
  VxHashTableBase<VxUInt64> table;
  ASSERT_EQ(VX_Success, pHt->InitBase(&table, &alloc, 8, sizeof(VxUInt64), 8));
  *static_cast<VxUInt64*>(pHt->AddKey(&table, &alloc, 0x1234)) = 7;
  const VxInt32 iSlot = VX::HashTable::GetFirstSlotForKey(&table, (VxUInt64)0x1234);
  ASSERT_GE(iSlot, 0);
  EXPECT_TRUE(pHt->RemoveSlot(&table, iSlot));
  EXPECT_FALSE(pHt->RemoveSlot(&table, iSlot));  // empty now
  EXPECT_FALSE(pHt->RemoveSlot(&table, -1));
  EXPECT_FALSE(pHt->RemoveSlot(&table, 1 << 20));
  EXPECT_EQ(0u, table.uNumUsedEntries);
  pHt->Term(&table, &alloc);
  EXPECT_EQ(0, alloc.live);
}

// A mixer owns its registry; whichever of its allocations fails, nothing is left behind.
TEST(PluginServices, AThreeDAudioMixerIsMadeWholeOrNotAtAll) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  auto bytes = [] {
    VX::MemoryMgr::CategoryStats stats;
    VX::MemoryMgr::GetCategoryStats(VxMemID_ProcessingPlugin, stats);
    VX::MemoryMgr::CategoryStats objects;
    VX::MemoryMgr::GetCategoryStats(VxMemID_Object, objects);
    return stats.uUsed + objects.uUsed;
  };
  VX::CVxPluginService3DAudio* pSvc = VX::GetPluginService3DAudio();
  const VxUInt64 uBefore = bytes();
  VX::CVxPluginService3DAudio::Mixer* pMixer = pSvc->CreateMixer(4);
  ASSERT_NE(nullptr, pMixer);
  ASSERT_NE(nullptr, pMixer->Registry());
  pMixer->CollectGarbage();  // an empty frame's end
  pSvc->DestroyMixer(pMixer);
  EXPECT_EQ(uBefore, bytes());
  for (std::uint32_t uCall = 1; uCall <= 4; ++uCall) {
    SCOPED_TRACE(uCall);
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(uCall);
    pMixer = pSvc->CreateMixer(4);
    const bool bFailed = FailingMemHooks::FailedCalls() != 0;
    FailingMemHooks::Disarm();
    if (bFailed) {
      EXPECT_EQ(nullptr, pMixer);
    }
    pSvc->DestroyMixer(pMixer);
    EXPECT_EQ(uBefore, bytes());
  }
}

// ---- Attenuation curves of an audio object -----------------------------------------------------

class ObjectAttenuation : public PositioningFixture {
 protected:
  void DropContexts() override { m_pCtx.reset(); }
  // An output object of a voice whose context uses the share set, as the mix bus node tags it.
  void Tag(VxAudioObject& io_object) {
    m_pCtx.reset(new CVxBehavioralCtx(Obj(kEmitter), nullptr, false));
    m_pCtx->PosParams().attenuationID = kAttenuationID;
    m_pCtx->PosParams().settings.SetBit(VxPositioningSettings::kAttenuationEnabled, true);
    VxAudioObject::CustomMetadata entry;
    m_pCtx->GetAttenuationMetadata(entry.pluginID, entry.pParam);
    io_object.ResetContents(0, 50, &m_metadataAlloc);
    io_object.SetCustomMetadata(&entry, 1);
    ASSERT_EQ(1u, io_object.arrayMetadata.Length());
  }
  std::unique_ptr<CVxBehavioralCtx> m_pCtx;
  CountingAlloc m_metadataAlloc;  // the object's own storage
  CountingAlloc m_alloc;          // the plug-in's, for the curves
  VX::IVxPluginServiceAudioObjectAttenuation* m_pSvc = VX::GetPluginServiceAudioObjectAttenuation();
};

TEST_F(ObjectAttenuation, AnObjectWithoutAttenuationGetsOneNullHandlePerAskedType) {
  VxAudioObject plain;
  EXPECT_EQ(0u, m_pSvc->GetAttenuationID(plain));
  const struct {
    VxUInt32 mask;
    size_t written;
  } cases[] = {{0b100, 1}, {0b101, 2}, {0, 0}, {(1u << 18) | 1u, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    void* handles[4];
    for (void*& h : handles) h = &m_alloc;  // a marker: not written
    EXPECT_TRUE(m_pSvc->ExtractCurves(&m_alloc, plain, c.mask, handles));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(i < c.written ? nullptr : static_cast<void*>(&m_alloc), handles[i]) << i;
  }
  EXPECT_EQ(0, m_alloc.live);
}

TEST_F(ObjectAttenuation, TheVoicesCurvesAreCopiedAndMissingOnesAreNull) {
  vxbank::AttenuationRecipe recipe;
  recipe.curves.push_back({2, {{0, 0, 4}, {10, -6, 4}, {50, -40, 4}}});  // dry volume, dB scaling
  recipe.slots[0] = 0;
  recipe.slots[7] = 254;  // obstruction volume from the project, which enables none
  Attenuation(recipe);
  VxAudioObject object;
  Tag(object);
  EXPECT_EQ((VxUInt32)kAttenuationID, m_pSvc->GetAttenuationID(object));

  void* handles[3] = {};
  ASSERT_TRUE(m_pSvc->ExtractCurves(&m_alloc, object, (1u << 0) | (1u << 3) | (1u << 7), handles));
  ASSERT_NE(nullptr, handles[0]);
  EXPECT_EQ(nullptr, handles[1]);  // no low-pass curve
  EXPECT_EQ(nullptr, handles[2]);  // a disabled project curve: null, and success
  // The copy has the share set's authored points (the sentinels not counted) and evaluates as
  // its curve does.
  const CVxConversionTable* pOwn = m_pAtt->GetCurve(0);
  ASSERT_NE(nullptr, pOwn);
  EXPECT_EQ(3u, m_pSvc->GetNumPoints(handles[0]));
  for (VxUInt32 i = 0; i < 3; ++i)
    EXPECT_EQ(pOwn->Point(i), *static_cast<const VxRTPCGraphPoint*>(m_pSvc->GetPoint(handles[0], i))) << i;
  EXPECT_EQ(10.0f, static_cast<const VxRTPCGraphPoint*>(m_pSvc->GetPoint(handles[0], 1))->From);
  for (VxReal32 x : {0.0f, 5.0f, 10.0f, 30.0f, 80.0f}) EXPECT_EQ(pOwn->Convert(x), m_pSvc->Evaluate(handles[0], x)) << x;
  m_pSvc->Delete(&m_alloc, handles[0]);
  EXPECT_EQ(nullptr, handles[0]);
  EXPECT_EQ(0, m_alloc.live);

  // A plug-in allocator that refuses: false, and nothing left behind.
  m_alloc.refuseAfter = 0;
  void* h = &m_alloc;
  EXPECT_FALSE(m_pSvc->ExtractCurves(&m_alloc, object, 1u, &h));
  EXPECT_EQ(nullptr, h);
  EXPECT_EQ(0, m_alloc.live);
}

}  // namespace
}  // namespace vxtest
