// What every built-in effect shares: its registration record on the static plug-in list (kept by
// a static link), the decibel conversion and SetParam's clamp, and the effect tail that keeps an
// effect called after its input has ended.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EffectTestSupport.h"
#include "bus/VxEffectsMgr.h"
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/common/VxFxTailHandler.h"

namespace fxtest {
namespace {

// Walks the linked list and returns the first record that matches type, company and ID together,
// or null. An ID alone is not enough, as the type is part of a plug-in's identity.
const VX::PluginRegistration* FindRecord(VxPluginType in_eType, VxUInt32 in_uCompany, VxUInt32 in_uID) {
  for (const VX::PluginRegistration* r = g_pVXPluginList; r; r = r->m_pNext)
    if (r->m_eType == in_eType && r->m_ulCompanyID == in_uCompany && r->m_ulPluginID == in_uID) return r;
  return nullptr;
}

TEST(VxBuiltInEffects, EveryRecordOfTheTableIsOnTheStaticListWithItsFactories) {
  // Without this an empty table would pass, because the loop below would have nothing to check.
  ASSERT_GE(g_uNumVxBuiltInEffectRegistrations, 1u);
  for (VxUInt32 i = 0; i < g_uNumVxBuiltInEffectRegistrations; ++i) {
    const VX::PluginRegistration* r = g_VxBuiltInEffectRegistrations[i];
    SCOPED_TRACE(r->m_ulPluginID);
    // Compares addresses, so the list has to hold the table's own record. A second record with the
    // same type and ID placed earlier in the list would be found first and fail here.
    EXPECT_EQ(r, FindRecord(r->m_eType, 0, r->m_ulPluginID));
    EXPECT_EQ(0u, r->m_ulCompanyID);
    EXPECT_TRUE(r->m_eType == VxPluginTypeEffect || r->m_eType == VxPluginTypeSource);
    EXPECT_NE(nullptr, r->m_pCreateFunc);
    EXPECT_NE(nullptr, r->m_pCreateParamFunc);
    // Only the effects with a process-wide manager hook into the engine's frames.
    EXPECT_EQ(r->m_ulPluginID == VX_PLUGINID_METER || r->m_ulPluginID == VX_PLUGINID_RECORDER,
              r->m_pRegisterCallback != nullptr);
    EXPECT_EQ(nullptr, r->m_pFileSrcCreateFunc);
    EXPECT_EQ(nullptr, r->m_pBankSrcCreateFunc);
    EXPECT_EQ(nullptr, r->m_pGetDeviceListFunc);
  }
}

// The built-in plug-ins' IDs and merged IDs (company 0). Each plug-in's record joins the static
// list when its plug-in is built; every record there must be one of these, under its own ID.
struct BuiltIn {
  const char* name;
  VxPluginType type;
  VxUInt32 id, merged;
};
// The merged IDs are written out as literals, so a change in how GetMergedID packs its parts shows
// up instead of being computed the same way on both sides. Every effect in the table ends in 0003
// and every source in 0002; the upper 16 bits tell the plug-ins apart.
const BuiltIn kBuiltIns[] = {
    {"sine", VxPluginTypeSource, VX_PLUGINID_SINE, 0x640002},
    {"silence", VxPluginTypeSource, VX_PLUGINID_SILENCE, 0x650002},
    {"tone generator", VxPluginTypeSource, VX_PLUGINID_TONE, 0x660002},
    {"parametric EQ", VxPluginTypeEffect, VX_PLUGINID_PARAMETRIC_EQ, 0x690003},
    {"delay", VxPluginTypeEffect, VX_PLUGINID_DELAY, 0x6A0003},
    {"compressor", VxPluginTypeEffect, VX_PLUGINID_COMPRESSOR, 0x6C0003},
    {"expander", VxPluginTypeEffect, VX_PLUGINID_EXPANDER, 0x6D0003},
    {"peak limiter", VxPluginTypeEffect, VX_PLUGINID_PEAK_LIMITER, 0x6E0003},
    {"matrix reverb", VxPluginTypeEffect, VX_PLUGINID_MATRIX_REVERB, 0x730003},
    {"room reverb", VxPluginTypeEffect, VX_PLUGINID_ROOM_REVERB, 0x760003},
    {"flanger", VxPluginTypeEffect, VX_PLUGINID_FLANGER, 0x7D0003},
    {"guitar distortion", VxPluginTypeEffect, VX_PLUGINID_GUITAR_DISTORTION, 0x7E0003},
    {"meter", VxPluginTypeEffect, VX_PLUGINID_METER, 0x810003},
    {"time stretch", VxPluginTypeEffect, VX_PLUGINID_TIME_STRETCH, 0x820003},
    {"tremolo", VxPluginTypeEffect, VX_PLUGINID_TREMOLO, 0x830003},
    {"recorder", VxPluginTypeEffect, VX_PLUGINID_RECORDER, 0x840003},
    {"stereo delay", VxPluginTypeEffect, VX_PLUGINID_STEREO_DELAY, 0x870003},
    {"pitch shifter", VxPluginTypeEffect, VX_PLUGINID_PITCH_SHIFTER, 0x880003},
    {"harmonizer", VxPluginTypeEffect, VX_PLUGINID_HARMONIZER, 0x8A0003},
    {"gain", VxPluginTypeEffect, VX_PLUGINID_GAIN, 0x8B0003},
    {"synthesizer", VxPluginTypeSource, VX_PLUGINID_SYNTHESIZER, 0x940002},
    {"3D audio bed mixer", VxPluginTypeEffect, VX_PLUGINID_AUDIO_BED_MIXER, 0xBE0003},
    {"audio input", VxPluginTypeSource, VX_PLUGINID_AUDIO_INPUT, 0xC80002},
};

TEST(VxBuiltInEffects, EveryBuiltInIDMergesAsBanksNameIt) {
  // Adding a plug-in to the table means raising this count too, so a row cannot be dropped or
  // added unnoticed.
  static_assert(sizeof(kBuiltIns) / sizeof(kBuiltIns[0]) == 23, "the built-in plug-ins");
  for (const BuiltIn& b : kBuiltIns) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.merged, CVxEffectsMgr::GetMergedID(b.type, 0, b.id));
  }
}

TEST(VxBuiltInEffects, EveryRecordUnderABuiltInIDIsInTheTableWithItsType) {
  VxUInt32 uFound = 0;
  for (const VX::PluginRegistration* r = g_pVXPluginList; r; r = r->m_pNext) {
    // Codecs are left out by type before the lookup, which goes by ID alone and would take a codec
    // with the same number for a built-in plug-in.
    if (r->m_ulCompanyID != 0 || r->m_eType == VxPluginTypeCodec) continue;
    const BuiltIn* pBuiltIn = nullptr;
    // Matched by ID without the type, so that a record registered under the wrong type is still
    // found and fails the type check below instead of being skipped as unknown.
    for (const BuiltIn& b : kBuiltIns)
      if (b.id == r->m_ulPluginID) pBuiltIn = &b;
    if (!pBuiltIn) continue;  // the engine's own sinks and the tests' plug-ins
    SCOPED_TRACE(pBuiltIn->name);
    EXPECT_EQ(pBuiltIn->type, r->m_eType);
    bool bInTable = false;
    for (VxUInt32 i = 0; i < g_uNumVxBuiltInEffectRegistrations; ++i) bInTable = bInTable || g_VxBuiltInEffectRegistrations[i] == r;
    EXPECT_TRUE(bInTable);
    ++uFound;
  }
  // Each record found was in the table, so equal counts close the other direction: a table record
  // that is absent from the list, or whose ID is not among kBuiltIns, leaves uFound short.
  EXPECT_EQ(g_uNumVxBuiltInEffectRegistrations, uFound);
  // These effects are asked for by name, because a table and a list that both lost the same
  // plug-in would still agree with each other.
  for (const VxUInt32 id : {VX_PLUGINID_DELAY, VX_PLUGINID_GAIN, VX_PLUGINID_PARAMETRIC_EQ, VX_PLUGINID_GUITAR_DISTORTION})
    EXPECT_NE(nullptr, FindRecord(VxPluginTypeEffect, 0, id)) << id;
}

// What each built plug-in reports over the host's defaults: its type and build version, in place,
// and the object-processing and object-gain flags for the EQ only.
TEST(VxBuiltInEffects, PluginInfoOfEachBuiltPlugin) {
  struct Case {
    VxUInt32 id;
    bool processesObjects, appliesObjectGain;
  };
  const Case cases[] = {{VX_PLUGINID_GAIN, false, false},
                        {VX_PLUGINID_DELAY, false, false},
                        {VX_PLUGINID_GUITAR_DISTORTION, false, false},
                        {VX_PLUGINID_PARAMETRIC_EQ, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const VX::PluginRegistration* r = FindRecord(VxPluginTypeEffect, 0, c.id);
    ASSERT_NE(nullptr, r);
    // Declared before the plug-in is created and used again by Term, so it must outlive the
    // instance.
    TestAllocator alloc;
    VX::IVxPlugin* p = r->m_pCreateFunc(&alloc);
    ASSERT_NE(nullptr, p);
    VxPluginInfo info;
    // From here on the checks are EXPECTs, so a mismatch does not leave the test before Term has
    // released the plug-in.
    EXPECT_EQ(VX_Success, p->GetPluginInfo(info));
    EXPECT_EQ(VxPluginTypeEffect, info.eType);
    EXPECT_EQ(0x7E701u, info.uBuildVersion);
    EXPECT_TRUE(info.bIsInPlace);
    EXPECT_FALSE(info.bChangesRate);
    EXPECT_EQ(c.processesObjects, info.bProcessesObjects);
    EXPECT_TRUE(info.bAcceptsObjectConfig);
    EXPECT_EQ(c.appliesObjectGain, info.bAppliesObjectGain);
    EXPECT_EQ(0u, CVxEffectsMgr::ValidatePluginInfo(CVxEffectsMgr::GetMergedID(r->m_eType, 0, c.id), VxPluginTypeEffect, info));
    p->Term(&alloc);
  }
}

TEST(VxFxParamUtils, DecibelsAndClamps) {
  EXPECT_EQ(1.0f, VX::FX::DbToLin(0.0f));  // exactly: a unity gain skips the multiplication
  // 10^(-96.3/20) is about 1.5311e-5, so the bottom of the range is very quiet but not zero.
  EXPECT_NEAR(1.5311e-5, VX::FX::DbToLin(-96.3f), 1e-8);
  EXPECT_NEAR(std::pow(10.0, -0.3), VX::FX::DbToLin(-6.0f), 1e-7);
  EXPECT_EQ(0.25f, VX::FX::PercentToFraction(25.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN ends at the upper bound, not the lower one. This hangs on how the clamp orders its
  // comparisons, since any comparison with NaN is false; a rewrite that swaps them could return
  // NaN itself.
  EXPECT_EQ(24.0f, VX::FX::ClampParam(nan, -96.3f, 24.0f));
  EXPECT_EQ(-96.3f, VX::FX::ClampParam(-200.0f, -96.3f, 24.0f));
  EXPECT_EQ(24.0f, VX::FX::ClampParam(INFINITY, -96.3f, 24.0f));
  EXPECT_EQ(3.0f, VX::FX::ClampParam(3.0f, -96.3f, 24.0f));
}

// One Execute of the tail: the buffer's valid frames and state before, and what follows.
struct TailStep {
  VXRESULT stateIn;
  VxUInt16 validIn;
  VxUInt32 tailFrames;  // the plug-in's current tail length
  VXRESULT stateOut;
  VxUInt16 validOut;
};

// One handler serves all steps of a call, so the count of tail frames played carries from step to
// step; each call starts with a new handler.
void RunTail(const char* in_name, std::initializer_list<TailStep> in_steps) {
  SCOPED_TRACE(in_name);
  VX::FX::CVxFxTailHandler tail;
  // One channel of 100 frames, which is why a full buffer appears as 100 in the steps and each
  // empty input buffer uses up 100 frames of tail.
  OwnedBuffer buf(1, VX_SPEAKER_SETUP_1_0_CENTER, 100);
  int n = 0;
  for (const TailStep& s : in_steps) {
    SCOPED_TRACE(::testing::Message() << "step " << n++);
    // Refilled with ones before each step, so the zeros checked below must have been written by
    // this HandleTail and cannot be left from an earlier one.
    std::fill(buf.Samples().begin(), buf.Samples().end(), 1.0f);
    buf.buffer.eState = s.stateIn;
    buf.buffer.uValidFrames = s.validIn;
    tail.HandleTail(&buf.buffer, s.tailFrames);
    EXPECT_EQ(s.stateOut, buf.buffer.eState);
    EXPECT_EQ(s.validOut, buf.buffer.uValidFrames);
    // Padding is checked where the buffer comes back full. With 60 valid frames in, samples 60 to
    // 99 must be zero; with 100 in, there is nothing to pad and the loop does not run.
    if (s.validOut == 100) {
      for (VxUInt32 i = s.validIn; i < 100; ++i) ASSERT_EQ(0.0f, buf.Samples()[i]) << "padding at " << i;
    }
  }
}

TEST(VxFxTailHandler, KeepsTheEffectCalledUntilItsTailHasPlayed) {
  // While the input still reports VX_DataReady, the partly filled buffer keeps its 60 valid frames
  // and its state, whatever the tail length.
  RunTail("input flows: untouched", {{VX_DataReady, 60, 250, VX_DataReady, 60}});
  // The input ends with 60 frames: 40 padded frames count, then 100 a frame until 250 are played.
  RunTail("a tail of 250 frames", {{VX_DataReady, 100, 250, VX_DataReady, 100},
                                   {VX_NoMoreData, 60, 250, VX_DataReady, 100},    // 210 left
                                   {VX_NoMoreData, 0, 250, VX_DataReady, 100},     // 110 left
                                   {VX_NoMoreData, 0, 250, VX_DataReady, 100},     // 10 left
                                   {VX_NoMoreData, 0, 250, VX_NoMoreData, 100},    // played
                                   {VX_NoMoreData, 0, 250, VX_NoMoreData, 0}});    // nothing more
  // The first step pads 50 frames, leaving 120 - 50 = 70. The second brings 100 real frames, so
  // the count starts over at 120 instead of going on from 70. In the last step 20 frames remain,
  // yet the whole buffer is still handed out, now with VX_NoMoreData.
  RunTail("new input restarts the count", {{VX_NoMoreData, 50, 120, VX_DataReady, 100},  // 70 left
                                           {VX_NoMoreData, 100, 120, VX_DataReady, 100},  // 120 left
                                           {VX_NoMoreData, 0, 120, VX_DataReady, 100},    // 20 left
                                           {VX_NoMoreData, 0, 120, VX_NoMoreData, 100}});
  // What is stored must be comparable with the current length: after the second step 100 frames
  // have played, and 250 - 100 leaves 150. Going by the first length of 150 would leave 50 and end
  // the tail one buffer early.
  RunTail("a tail that grows meanwhile", {{VX_NoMoreData, 100, 150, VX_DataReady, 100},  // 150 left
                                          {VX_NoMoreData, 0, 250, VX_DataReady, 100},     // 150 left
                                          {VX_NoMoreData, 0, 250, VX_DataReady, 100},     // 50 left
                                          {VX_NoMoreData, 0, 250, VX_NoMoreData, 100}});
  // With no tail the state stays VX_NoMoreData at once, but the last 30 frames are still padded
  // with 70 zeros to a full buffer.
  RunTail("a tail of none", {{VX_NoMoreData, 30, 0, VX_NoMoreData, 100}});
}

}  // namespace
}  // namespace fxtest
