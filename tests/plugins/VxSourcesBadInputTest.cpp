// What every built-in source does with bad input: Init without a parameter object fails without
// touching the output format's channel count, the tone generator's pink rows failing to
// allocate fail its Init and leak nothing, and the registration table names every source.
#include <gtest/gtest.h>

#include "SourceTestSupport.h"
#include "bus/VxEffectsMgr.h"
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/sources/VxBuiltInSources.h"
#include "plugins/sources/audioinput/VxFXSrcAudioInput.h"
#include "plugins/sources/audioinput/VxFXSrcAudioInputParams.h"
#include "plugins/sources/quorvel/VxQuorvel.h"
#include "plugins/sources/quorvel/VxQuorvelParams.h"
#include "plugins/sources/silence/VxFXSrcSilence.h"
#include "plugins/sources/silence/VxFXSrcSilenceParams.h"
#include "plugins/sources/sine/VxFXSrcSine.h"
#include "plugins/sources/sine/VxFXSrcSineParams.h"
#include "plugins/sources/tone/VxToneGen.h"
#include "plugins/sources/tone/VxToneGenParams.h"
#include "support/AssertRecorder.h"

namespace fxtest {
namespace {

// Builds sources straight from their create callbacks, with no engine around them, and drives them
// into two failures: a null parameter object and an allocator that refuses. The failing cases give
// each source an allocator of its own, so what one source holds can be counted without the others.
// The last case creates no source and only looks up record addresses in the built-in table.
TEST(BuiltInSources, InitWithoutParametersFails) {
  const struct {
    const char* name;
    VxCreatePluginCallback create;
    VXRESULT result;
  } cases[] = {{"sine", CreateSineSource, VX_Fail},
               {"silence", CreateVxSilenceSource, VX_Fail},
               {"tone", VxCreateToneSource, VX_Fail},
               {"quorvel", CreateVxQuorvel, VX_Fail}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder has to exist before Init runs, because the null parameter object raises an
    // assert whose text is checked below.
    vxtest::AssertRecorder asserts;
    TestAllocator alloc;
    TestSourceContext ctx;
    VX::IVxSourcePlugin* p = static_cast<VX::IVxSourcePlugin*>(c.create(&alloc));
    ASSERT_NE(nullptr, p);
    VxAudioFormat format;
    format.SetAll(48000, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER), 32, 4, VX_FLOAT, VX_NONINTERLEAVED);
    EXPECT_EQ(c.result, p->Init(&alloc, &ctx, nullptr, format));
    EXPECT_TRUE(asserts.Saw("NULL != in_pParams"));
    EXPECT_EQ(1u, format.GetNumChannels());
    // Term is due even though Init failed: nothing else here gives the plug-in back to alloc.
    p->Term(&alloc);
  }
}

TEST(BuiltInSources, ToneGeneratorPinkRowsThatCannotBeHadFailInitAndLeakNothing) {
  // The fields are copied in with memcpy because offsets 33, 41 and 65 are not multiples of four.
  // The mask fills bytes 65 to 68, the last of the 69.
  std::vector<VxUInt8> block(69, 0);
  const float fix = 1.0f, start = 440.0f;
  const VxUInt32 pink = TONEGEN_PINKNOISE, mask = VX_SPEAKER_FRONT_CENTER;
  std::memcpy(&block[4], &start, 4);
  std::memcpy(&block[33], &pink, 4);
  std::memcpy(&block[41], &fix, 4);
  std::memcpy(&block[65], &mask, 4);
  SourceInstance s(VxCreateToneSource, VxCreateToneSourceParams, block.data(), 69, 48000, 1, false);
  // The parameters and the plug-in are already allocated, so the first request Init makes is the
  // one refused.
  s.alloc.FailAfter(0);
  EXPECT_EQ(VX_InsufficientMemory, s.Init());
  s.alloc.FailAfter(-1);
  // The same instance is initialised again, so the failed Init must leave it in a state a second
  // one can start from.
  EXPECT_EQ(VX_Success, s.Init());
  EXPECT_EQ(3, s.alloc.Live()) << "the parameters, the plug-in and its rows";
}

TEST(BuiltInSources, TheRegistrationTableNamesEverySource) {
  const VX::PluginRegistration* records[] = {&SineSourceRegistration, &VxSilenceSourceRegistration,
                                             &VxToneSourceRegistration, &VxAudioInputSourceRegistration,
                                             &VxQuorvelRegistration};
  for (const VX::PluginRegistration* r : records) {
    bool bFound = false;
    // Addresses are compared, not IDs, so a copy of a record under the same ID would not count.
    for (VxUInt32 i = 0; i < g_uNumVxBuiltInEffectRegistrations; ++i) bFound |= g_VxBuiltInEffectRegistrations[i] == r;
    EXPECT_TRUE(bFound);
  }
}

}  // namespace
}  // namespace fxtest
