// Channel-layout negotiation of the RemoteIO sink: routes described by channel descriptions,
// bitmaps and tags reduced to a device configuration, requests negotiated against it, labels
// from coordinates, and the guards on oversized and undecodable routes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "output/VxSinkAppleLayout.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using namespace VXAPPLE;
using namespace vxtest;

namespace {

constexpr AudioChannelLabel U = kAudioChannelLabel_Unknown;

// A layout object made for a route of in_uDescriptions descriptions, with the RemoteIO sink's
// stereo pair.
struct Route {
  VxSinkAppleLayout layout;
  explicit Route(VxUInt32 in_uDescriptions = 0) {
    EXPECT_TRUE(layout.Init((VxUInt32)AudioChannelLayoutSize(in_uDescriptions)));
    layout.SetStereoPair(1, 2);
  }
  ~Route() { layout.Term(); }
  static Route* Labels(const std::vector<AudioChannelLabel>& in_labels) {
    auto* r = new Route((VxUInt32)in_labels.size());
    AudioChannelLayout* p = r->layout.OriginalLayout();
    p->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
    p->mNumberChannelDescriptions = (VxUInt32)in_labels.size();
    for (size_t i = 0; i < in_labels.size(); ++i) p->mChannelDescriptions[i].mChannelLabel = in_labels[i];
    return r;
  }
  static Route* Tag(AudioChannelLayoutTag in_tag) {
    auto* r = new Route();
    r->layout.OriginalLayout()->mChannelLayoutTag = in_tag;
    return r;
  }
  std::vector<AudioChannelLabel> Processed() const {
    std::vector<AudioChannelLabel> v;
    for (VxUInt32 i = 0; i < layout.NumProcessedLabels(); ++i) v.push_back(layout.ProcessedLabel(i));
    return v;
  }
  std::vector<AudioChannelLabel> Mixer() const {
    std::vector<AudioChannelLabel> v;
    const AudioChannelLayout* p = layout.GetMixerLayout();
    for (VxUInt32 i = 0; i < p->mNumberChannelDescriptions; ++i) v.push_back(p->mChannelDescriptions[i].mChannelLabel);
    return v;
  }
};

VxChannelConfig Standard(VxUInt32 in_mask) { return VxChannelConfig::Standard(in_mask); }
VxChannelConfig Ambisonic(VxUInt32 in_n) {
  VxChannelConfig c;
  c.SetAmbisonic(in_n);
  return c;
}
VxChannelConfig Anonymous(VxUInt32 in_n) {
  VxChannelConfig c;
  c.SetAnonymous(in_n);
  return c;
}

class AppleLayout : public ::testing::Test {
 protected:
  ScopedMemoryMgr m_mem;
};

TEST_F(AppleLayout, RoutesOfLabelsGiveTheConfigurationThatCoversThem) {
  struct Row {
    std::vector<AudioChannelLabel> labels;
    VxUInt32 mask;
    bool exact;
    bool known;
  };
  for (const Row& r : {Row{{1, 2, 3, 4, 5, 6}, 0x60F, true, true}, Row{{1, 2, 5, 6}, 0x603, true, true},
                       Row{{1, 2, 33, 34}, 0x633, false, true},  // covered by FL FR BL BR SL SR
                       Row{{1, 1}, 0x3, false, true},            // a duplicate: FL alone, covered by stereo
                       Row{{1, 2, 35, 36}, 0x603, false, true},  // wide pair on the sides, not exactly
                       Row{{1, 2, 777}, 0x3, false, false}}) {   // an unknown label maps to nothing
    std::unique_ptr<Route> route(Route::Labels(r.labels));
    SCOPED_TRACE(::testing::PrintToString(r.labels));
    ASSERT_TRUE(route->layout.ProcessOriginalLayout());
    EXPECT_EQ(Standard(r.mask), route->layout.GetDeviceConfig());
    EXPECT_EQ(r.exact, route->layout.IsExactMatch());
    EXPECT_EQ(r.known, route->layout.AreLabelsKnown());
  }
}

TEST_F(AppleLayout, TagsBitmapsAndAmbisonicsDecodeToTheirLabels) {
  struct Row {
    AudioChannelLayoutTag tag;
    AudioChannelBitmap bitmap;
    std::vector<AudioChannelLabel> labels;
    VxChannelConfig device;
  };
  std::vector<AudioChannelLabel> hoa9;
  for (VxUInt32 i = 0; i < 9; ++i) hoa9.push_back(0x20000 + i);
  std::vector<AudioChannelLabel> discrete3 = {0x10000, 0x10001, 0x10002};
  for (const Row& r : {
           Row{0x7B0006, 0, {1, 3, 2, 5, 6, 4}, Standard(0x60F)},                            // L C R Ls Rs LFE
           Row{0xC0000C, 0, {1, 2, 3, 4, 5, 6, 33, 34, 13, 15, 52, 54}, Standard(0x2D63F)},  // 7.1.4
           Row{0x640001, 0, {42}, Standard(0x4)},                                           // mono
           Row{0x6B0004, 0, {200, 201, 202, 203}, Ambisonic(4)},                            // B-format
           Row{0xBE0009, 0, hoa9, Ambisonic(9)},                                           // second-order HOA
           Row{0x930003, 0, discrete3, Anonymous(3)},                                      // discrete in order
           Row{0x10000, 0x1 | 0x2 | 0x8, {1, 2, 4}, Standard(0xB)},                        // bitmap L R LFE
           Row{0x10000, 0x1 | 0x2 | (1u << 21), {1, 2, 49}, Standard(0x3)},                // 49 has no speaker bit
       }) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.tag);
    std::unique_ptr<Route> route(Route::Tag(r.tag));
    route->layout.OriginalLayout()->mChannelBitmap = r.bitmap;
    ASSERT_TRUE(route->layout.ProcessOriginalLayout());
    EXPECT_EQ(r.labels, route->Processed());
    EXPECT_EQ(r.device, route->layout.GetDeviceConfig());
  }
}

TEST_F(AppleLayout, UndecodableRoutesFallBackToTheStereoPair) {
  for (AudioChannelLayoutTag tag : {0xBE0008u /* no ambisonic order */, 0x12340002u /* unknown kind */}) {
    SCOPED_TRACE(::testing::Message() << std::hex << tag);
    AssertRecorder asserts;
    std::unique_ptr<Route> route(Route::Tag(tag));
    ASSERT_TRUE(route->layout.ProcessOriginalLayout()) << "the pair gives stereo";
    EXPECT_EQ(1u, asserts.Count());
    EXPECT_EQ(Standard(0x3), route->layout.GetDeviceConfig());
    EXPECT_EQ((std::vector<AudioChannelLabel>{1, 2}), route->Processed());
  }
  // An unknown layout of three channels: nothing to map and no pair either.
  std::unique_ptr<Route> unknown(Route::Tag(0xFFFF0003));
  unknown->layout.SetStereoPair(U, 0);
  EXPECT_FALSE(unknown->layout.ProcessOriginalLayout());
  EXPECT_EQ(Standard(0x3), unknown->layout.GetDeviceConfig());
  // One usable label of the pair, or the same twice: mono.
  for (auto pair : {std::vector<AudioChannelLabel>{0, 2}, std::vector<AudioChannelLabel>{2, 2}}) {
    std::unique_ptr<Route> r(Route::Tag(0xFFFF0003));
    r->layout.SetStereoPair(pair[0], pair[1]);
    ASSERT_TRUE(r->layout.ProcessOriginalLayout());
    EXPECT_EQ(Standard(0x4), r->layout.GetDeviceConfig());
    EXPECT_EQ((std::vector<AudioChannelLabel>{2}), r->Processed());
  }
}

TEST_F(AppleLayout, RequestsAreNegotiatedAgainstTheDevice) {
  struct Row {
    const char* what;
    std::vector<AudioChannelLabel> route;  // descriptions; empty: tag 0x6B0004 (B-format)
    VxChannelConfig requested;
    VxChannelConfig negotiated;
    std::vector<AudioChannelLabel> mixer;
    const char* warning;
  };
  for (const Row& r : {
           Row{"5.1 device, 7.1.4 request", {1, 2, 3, 4, 5, 6}, Standard(0x2D63F), Standard(0x60F), {1, 2, 3, 5, 6, 4}, ""},
           Row{"stereo device, mono request", {1, 2}, Standard(0x4), Standard(0x4), {3}, ""},
           Row{"5.1 device, no request", {1, 2, 3, 4, 5, 6}, VxChannelConfig(), Standard(0x60F), {1, 2, 3, 5, 6, 4}, ""},
           Row{"B-format device, 5.1 request",
               {},
               Standard(0x60F),
               Standard(0x3),
               {1, 2},
               "VX Warning: Project requested named channels when Sink didn't request it. Reverting to stereo.\n"},
           Row{"B-format device, ambisonic request", {}, Ambisonic(4), Anonymous(4), {200, 201, 202, 203}, ""},
           Row{"stereo device, ambisonic request",
               {1, 2},
               Ambisonic(9),
               Standard(0x3),
               {1, 2},
               "VX Warning: Project requested ambisonic channels when Sink didn't request it. Reverting to stereo.\n"},
           Row{"stereo device, objects",
               {1, 2},
               [] {
                 VxChannelConfig c;
                 c.SetObject();
                 return c;
               }(),
               Standard(0x3),
               {1, 2},
               "VX Warning: Project requested object-based rendering. Reverting to stereo.\n"},
       }) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<Route> route(r.route.empty() ? Route::Tag(0x6B0004) : Route::Labels(r.route));
    ASSERT_TRUE(route->layout.ProcessOriginalLayout());
    ::testing::internal::CaptureStderr();
    route->layout.NegociateLayout(r.requested);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.negotiated, route->layout.GetNegociatedChannelConfig());
    EXPECT_EQ(r.mixer, route->Mixer());
    EXPECT_EQ(std::string(r.warning), err);
  }
}

TEST_F(AppleLayout, DeviceChannelsAreBoundToTheMixerChannelOfTheirSpeaker) {
  // HDMI order L C R Ls Rs LFE against the engine's FL FR FC SL SR LFE.
  std::unique_ptr<Route> route(Route::Labels({1, 3, 2, 5, 6, 4, 777}));
  ASSERT_TRUE(route->layout.ProcessOriginalLayout());
  route->layout.NegociateLayout(Standard(0x60F));
  const VxUInt32 want[6] = {0, 2, 1, 3, 4, 5};
  for (VxUInt32 i = 0; i < 6; ++i) {
    EXPECT_TRUE(route->layout.IsChannelBound(i)) << i;
    EXPECT_EQ(want[i], route->layout.ChannelBinding(i)) << i;
  }
  EXPECT_FALSE(route->layout.IsChannelBound(6)) << "an unknown label binds nothing";
}

TEST_F(AppleLayout, CoordinatesGiveTheLabelOfTheirDirection) {
  struct Row {
    AudioChannelFlags flags;
    float x, y, z;
    AudioChannelLabel label;
  };
  const AudioChannelFlags kRect = 0x1, kSph = 0x2, kMeters = 0x4;
  for (const Row& r : {Row{kSph, -30, 0, 1, 1}, Row{kSph, 30, 0, 1, 2}, Row{kSph, 0, 0, 1, 3}, Row{kSph, 0, 80, 1, 12},
                       Row{kSph, -135, 0, 1, 33}, Row{kSph, 180, 0, 1, 9}, Row{kSph, -30, 45, 1, 13},
                       Row{kSph, 0, 0, 0.1f, U}, Row{kSph | kMeters, 0, 0, 0.1f, 3}, Row{kSph, 0, -40, 1, U},
                       Row{kRect, -1, 1, 0, 1}, Row{kRect, 0, 0, 1, 12}, Row{kRect, 1, -1, 0, 34},
                       Row{kRect, 0, 0, -1, U}, Row{kRect, 0.3f, 1, 0, 3}, Row{kRect | kMeters, 0.3f, 1, 0, 2}}) {
    SCOPED_TRACE(::testing::Message() << r.flags << ": " << r.x << ", " << r.y << ", " << r.z);
    VxSinkAppleLayout layout;
    AudioChannelDescription d{100, r.flags, {r.x, r.y, r.z}};
    EXPECT_EQ(r.label, layout.ChannelDescriptionToLabel(d));
  }
  AssertRecorder asserts;
  VxSinkAppleLayout layout;
  AudioChannelDescription none{100, 0, {0, 0, 1}};
  EXPECT_EQ(U, layout.ChannelDescriptionToLabel(none));
  EXPECT_TRUE(asserts.Saw("Unknown channel coordinate type"));
}

// A route may describe more channels than the 64 labels the processed layout holds: the first 64
// are kept, as for tags, and the labels no longer count as all known.
TEST_F(AppleLayout, ARouteOfMoreThanSixtyFourDescriptionsKeepsSixtyFour) {
  std::vector<AudioChannelLabel> labels;
  for (VxUInt32 i = 0; i < 70; ++i) labels.push_back(0x10000 + i);
  std::unique_ptr<Route> route(Route::Labels(labels));
  ASSERT_TRUE(route->layout.ProcessOriginalLayout());
  EXPECT_EQ(64u, route->layout.NumProcessedLabels());
  EXPECT_EQ(0x1003Fu, route->layout.ProcessedLabel(63));
  EXPECT_EQ(Anonymous(64), route->layout.GetDeviceConfig());
  EXPECT_FALSE(route->layout.AreLabelsKnown());
  route->layout.NegociateLayout(Anonymous(70));
  EXPECT_EQ(Anonymous(64), route->layout.GetNegociatedChannelConfig());
  // A layout that claims more descriptions than it was made for is read only as far as it goes.
  std::unique_ptr<Route> liar(Route::Labels({1, 2}));
  liar->layout.OriginalLayout()->mNumberChannelDescriptions = 1000;
  ASSERT_TRUE(liar->layout.ProcessOriginalLayout());
  EXPECT_EQ((std::vector<AudioChannelLabel>{1, 2}), liar->Processed());
}

TEST_F(AppleLayout, WithoutInitTheNegotiationStaysStereo) {
  VxSinkAppleLayout layout;
  EXPECT_FALSE(layout.ProcessOriginalLayout());
  layout.NegociateLayout(Standard(0x60F));
  EXPECT_EQ(Standard(0x3), layout.GetNegociatedChannelConfig());
  const AudioChannelLayout* p = layout.GetMixerLayout();
  ASSERT_EQ(2u, p->mNumberChannelDescriptions);
  EXPECT_EQ(1u, p->mChannelDescriptions[0].mChannelLabel);
  EXPECT_EQ(2u, p->mChannelDescriptions[1].mChannelLabel);
  AssertRecorder asserts;
  std::vector<AudioChannelLabel> many(65, 1);
  ASSERT_TRUE(layout.Init(12));
  layout.Set(many.data(), 65);
  EXPECT_TRUE(asserts.Saw("Setting invalid channel count"));
  EXPECT_EQ(0u, layout.NumProcessedLabels());
  layout.Term();
}

TEST(AppleLayoutMemory, ALayoutThatCannotBeAllocatedWarnsAndKeepsStereo) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  VxSinkAppleLayout layout;
  FailingMemHooks::FailOnCall(2);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(layout.Init(12 + 20 * 6));
  const std::string err = ::testing::internal::GetCapturedStderr();
  FailingMemHooks::Disarm();
  EXPECT_NE(std::string::npos, err.find("VX Warning: Insufficient memory for output channel layout. Use stereo instead.\n"));
  EXPECT_EQ(nullptr, layout.OriginalLayout());
  layout.NegociateLayout(Standard(0x60F));
  EXPECT_EQ(Standard(0x3), layout.GetNegociatedChannelConfig());
}

TEST(AppleLayoutTable, EveryMaskHasTheFirstSupportedConfigurationThatCoversIt) {
  struct Row {
    VxUInt32 mask, valid;
  };
  for (const Row& r : {Row{0, 0}, Row{0x4, 0x4}, Row{0x1, 0x3}, Row{0x33, 0x633}, Row{0x8, 0x8}, Row{0x9, 0xB},
                       Row{0x80, 0}, Row{0x3FF3F, 0x3FF3F}, Row{0x800, 0x2DE07}})
    EXPECT_EQ(r.valid, VxSinkAppleLayout::ChannelMaskToValidConfig(r.mask)) << std::hex << r.mask;
}

}  // namespace
