#include "output/VxSinkAppleLayout.h"

#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxPlatform.h"
#include "dsp/VxMeterKernels.h"
#include "memory/VxMemoryMgr.h"

using namespace VXAPPLE;

namespace {

constexpr VxUInt32 kFL = 0x1, kFR = 0x2, kFC = 0x4, kLFE = 0x8, kBL = 0x10, kBR = 0x20, kBC = 0x100, kSL = 0x200,
                   kSR = 0x400, kT = 0x800, kHFL = 0x1000, kHFC = 0x2000, kHFR = 0x4000, kHBL = 0x8000,
                   kHBC = 0x10000, kHBR = 0x20000;
constexpr VxUInt32 kStereoMask = kFL | kFR;
constexpr VxUInt32 kMonoMask = kFC;
constexpr AudioChannelLabel kUnknown = kAudioChannelLabel_Unknown;
constexpr AudioChannelLabel kUseCoordinates = 100;

// The configurations the engine renders, searched first to last.
constexpr VxUInt32 kSupportedConfigs[] = {
    0x4,     0x8,     0xC,     0x3,     0xB,     0x7,     0x103,   0xF,     0x603,   0x60B,   0x607,   0x60F,   0x633,
    0x5603,  0x63B,   0x637,   0x5607,  0x63F,   0x2D603, 0x560F,  0x5633,  0x2D607, 0x563B,  0x5637,  0x2D60F, 0x2DE07,
    0x2D633, 0x563F,  0x2DE0F, 0x2FE07, 0x2D637, 0x2D63B, 0x2FE0F, 0x2D63F, 0x2FE37, 0x2FE3F, 0x3FF3F,
};

// Layout tags with a fixed channel order (the low 16 bits of a tag are its channel count).
struct TagRow {
  AudioChannelLayoutTag tag;
  AudioChannelLabel labels[21];
};
constexpr TagRow kTagRows[] = {
    {0x640001, {42}},
    {0x650002, {1, 2}},
    {0x660002, {301, 302}},
    {0x670002, {38, 39}},
    {0x680002, {204, 205}},
    {0x690002, {206, 207}},
    {0x6A0002, {208, 209}},
    {0x6B0004, {200, 201, 202, 203}},
    {0x6C0004, {1, 2, 5, 6}},
    {0x6D0005, {1, 2, 5, 6, 3}},
    {0x6E0006, {1, 2, 5, 6, 3, 9}},
    {0x6F0008, {1, 2, 5, 6, 3, 9, 35, 36}},
    {0x700008, {1, 2, 33, 34, 13, 15, 16, 18}},
    {0x710003, {1, 2, 3}},
    {0x720003, {3, 1, 2}},
    {0x730004, {1, 2, 3, 9}},
    {0x740004, {3, 1, 2, 9}},
    {0x750005, {1, 2, 3, 5, 6}},
    {0x760005, {1, 2, 5, 6, 3}},
    {0x770005, {1, 3, 2, 5, 6}},
    {0x780005, {3, 1, 2, 5, 6}},
    {0x790006, {1, 2, 3, 4, 5, 6}},
    {0x7A0006, {1, 2, 5, 6, 3, 4}},
    {0x7B0006, {1, 3, 2, 5, 6, 4}},
    {0x7C0006, {3, 1, 2, 5, 6, 4}},
    {0x7D0007, {1, 2, 3, 4, 5, 6, 9}},
    {0x7E0008, {1, 2, 3, 4, 5, 6, 7, 8}},
    {0x7F0008, {3, 7, 8, 1, 2, 5, 6, 4}},
    {0x800008, {1, 2, 3, 4, 5, 6, 33, 34}},
    {0x810008, {1, 2, 5, 6, 3, 4, 7, 8}},
    {0x820008, {1, 2, 3, 4, 5, 6, 38, 39}},
    {0x830003, {1, 2, 9}},
    {0x840004, {1, 2, 5, 6}},
    {0x850003, {1, 2, 4}},
    {0x860004, {1, 2, 4, 9}},
    {0x870005, {1, 2, 4, 5, 6}},
    {0x880004, {1, 2, 3, 4}},
    {0x890005, {1, 2, 3, 4, 9}},
    {0x8A0005, {1, 2, 5, 6, 4}},
    {0x8B0006, {1, 2, 5, 6, 3, 9}},
    {0x8C0007, {1, 2, 5, 6, 3, 33, 34}},
    {0x910010, {1, 2, 3, 14, 10, 11, 5, 6, 13, 15, 35, 36, 44, 9, 4, 37}},
    {0x920015, {1, 2, 3, 14, 10, 11, 5, 6, 13, 15, 35, 36, 44, 9, 4, 37, 7, 8, 40, 41, 45}},
    {0x940007, {1, 2, 5, 6, 3, 7, 8}},
    {0x950002, {3, 4}},
    {0x960003, {1, 3, 2}},
    {0x970004, {1, 3, 2, 9}},
    {0x980004, {1, 3, 2, 4}},
    {0x990004, {1, 2, 9, 4}},
    {0x9A0005, {1, 3, 2, 9, 4}},
    {0x9B0006, {1, 3, 2, 5, 6, 9}},
    {0x9C0007, {1, 3, 2, 5, 6, 33, 34}},
    {0x9D0007, {1, 3, 2, 5, 6, 4, 9}},
    {0x9E0007, {1, 3, 2, 5, 6, 4, 12}},
    {0x9F0007, {1, 3, 2, 5, 6, 4, 14}},
    {0xA00008, {1, 3, 2, 5, 6, 4, 33, 34}},
    {0xA10008, {1, 3, 2, 5, 6, 4, 7, 8}},
    {0xA20008, {1, 3, 2, 5, 6, 4, 10, 11}},
    {0xA30008, {1, 3, 2, 5, 6, 4, 35, 36}},
    {0xA40008, {1, 3, 2, 5, 6, 4, 13, 15}},
    {0xA50008, {1, 3, 2, 5, 6, 4, 9, 12}},
    {0xA60008, {1, 3, 2, 5, 6, 4, 9, 14}},
    {0xA70008, {1, 3, 2, 5, 6, 4, 12, 14}},
    {0xA80004, {3, 1, 2, 4}},
    {0xA90005, {3, 1, 2, 9, 4}},
    {0xAA0006, {7, 8, 1, 2, 5, 6}},
    {0xAB0006, {3, 1, 2, 33, 34, 12}},
    {0xAC0006, {3, 9, 1, 2, 33, 34}},
    {0xAD0007, {7, 8, 1, 2, 5, 6, 4}},
    {0xAE0007, {3, 1, 2, 33, 34, 12, 4}},
    {0xAF0007, {3, 9, 1, 2, 33, 34, 4}},
    {0xB00007, {7, 3, 8, 1, 2, 5, 6}},
    {0xB10008, {7, 3, 8, 1, 2, 5, 6, 4}},
    {0xB20008, {7, 8, 1, 2, 5, 6, 33, 34}},
    {0xB30008, {7, 3, 8, 1, 2, 5, 9, 6}},
    {0xB40009, {7, 8, 1, 2, 5, 6, 33, 34, 4}},
    {0xB50009, {7, 3, 8, 1, 2, 5, 9, 6, 4}},
    {0xB60007, {3, 1, 2, 5, 6, 4, 9}},
    {0xB90004, {1, 2, 33, 34}},
    {0xBA0005, {1, 2, 3, 33, 34}},
    {0xBB0006, {1, 2, 3, 4, 33, 34}},
    {0xBC0007, {1, 2, 3, 4, 9, 5, 6}},
    {0xBD0008, {1, 2, 3, 4, 33, 34, 5, 6}},
    {0xC0000C, {1, 2, 3, 4, 5, 6, 33, 34, 13, 15, 52, 54}},
    {0xC10010, {1, 2, 3, 4, 5, 6, 33, 34, 35, 36, 13, 15, 49, 51, 52, 54}},
    {0xC20008, {1, 2, 3, 4, 5, 6, 49, 51}},
    {0xC3000A, {1, 2, 3, 4, 5, 6, 13, 15, 52, 54}},
    {0xC4000A, {1, 2, 3, 4, 5, 6, 33, 34, 49, 51}},
};

// The speaker of a mixer-layout channel, by mask bit.
AudioChannelLabel LabelOfSpeakerBit(VxUInt32 in_uBit) {
  switch (in_uBit) {
    case kFL: return 1;
    case kFR: return 2;
    case kFC: return 3;
    case kLFE: return 4;
    case kBL: return 33;
    case kBR: return 34;
    case kBC: return 9;
    case kSL: return 5;
    case kSR: return 6;
    case kT: return 12;
    case kHFL: return 13;
    case kHFC: return 14;
    case kHFR: return 15;
    case kHBL: return 16;
    case kHBC: return 17;
    case kHBR: return 18;
    default: return kUnknown;
  }
}

// The speaker bit a device label covers (0: none).
VxUInt32 SpeakerBitOfLabel(AudioChannelLabel in_label) {
  switch (in_label) {
    case 1: case 38: case 208: case 301: return kFL;
    case 2: case 39: case 209: case 302: return kFR;
    case 3: case 42: return kFC;
    case 4: return kLFE;
    case 5: case 7: case 10: case 35: return kSL;
    case 6: case 8: case 11: case 36: return kSR;
    case 9: case 44: return kBC;
    case 12: return kT;
    case 13: return kHFL;
    case 14: return kHFC;
    case 15: return kHFR;
    case 16: case 52: return kHBL;
    case 17: case 53: return kHBC;
    case 18: case 54: return kHBR;
    case 33: return kBL;
    case 34: return kBR;
    default: return 0;
  }
}

// The label a device label is bound by: that of the speaker it covers (kUnknown: none).
AudioChannelLabel CanonicalLabel(AudioChannelLabel in_label) {
  const VxUInt32 bit = SpeakerBitOfLabel(in_label);
  return bit ? LabelOfSpeakerBit(bit) : kUnknown;
}

bool IsDownmixLabel(AudioChannelLabel in_label) {
  return in_label == 38 || in_label == 39 || in_label == 208 || in_label == 209 || in_label == 301 || in_label == 302;
}

bool IsAmbisonicLabel(AudioChannelLabel in_label) {
  return (in_label >= 200 && in_label <= 203) || in_label == 500 || (in_label >= 0x20000 && in_label <= 0x2FE00);
}

bool IsDiscreteLabel(AudioChannelLabel in_label) { return in_label == 400 || (in_label >= 0x10000 && in_label <= 0x1FFFF); }

bool IsKnownLabel(AudioChannelLabel in_label) {
  return in_label <= 18 || (in_label >= 33 && in_label <= 45) || in_label == 49 || (in_label >= 51 && in_label <= 54) ||
         (in_label >= 200 && in_label <= 209) || in_label == 301 || in_label == 302 || in_label == 304 ||
         in_label == 305 || in_label == 400 || in_label == 500 || (in_label >= 0x10000 && in_label <= 0x1FFFF) ||
         (in_label >= 0x20000 && in_label <= 0x2FE00) || in_label == kUnknown;
}

// The ambisonic order n channels make, or -1 when they make none.
int AmbisonicOrder(VxUInt32 in_uChannels) {
  const int order = (int)std::lround(std::sqrt((double)in_uChannels)) - 1;
  return (in_uChannels >= 4 && (VxUInt32)((order + 1) * (order + 1)) == in_uChannels) ? order : -1;
}

AudioChannelLayout* AllocLayout(size_t in_size) {
  auto* p = static_cast<AudioChannelLayout*>(VxAlloc(VxMemID_Processing, in_size));
  if (p) std::memset(p, 0, in_size);
  return p;
}

void FreeLayout(AudioChannelLayout*& io_p) {
  if (io_p) VxFree(VxMemID_Processing, io_p);
  io_p = nullptr;
}

struct StereoLayout {
  AudioChannelLayout layout;
  AudioChannelDescription second;
};
// Tag 0, bitmap 0 and two descriptions labelled left and right.
const StereoLayout s_StereoLayout = {{0, 0, 2, {{1, 0, {0, 0, 0}}}}, {2, 0, {0, 0, 0}}};
static_assert(offsetof(StereoLayout, second) == 32, "the second description follows the first");

}  // namespace

VxSinkAppleLayout::VxSinkAppleLayout() {
  m_DeviceConfig.SetStandard(kStereoMask);
  m_NegociatedConfig.SetStandard(kStereoMask);
}

bool VxSinkAppleLayout::Init(VxUInt32 in_uSize) {
  VX_ASSERT(m_OriginalLayout == nullptr && "m_OriginalLayout == nullptr");
  if (m_OriginalLayout) Term();
  m_OriginalLayout = AllocLayout(in_uSize < 12 ? 12 : in_uSize);
  m_uOriginalSize = in_uSize < 12 ? 12 : in_uSize;
  m_ProcessedLayout = AllocLayout(kLayoutBytes);
  m_MixerLayout = AllocLayout(kLayoutBytes);
  if (!m_OriginalLayout || !m_ProcessedLayout || !m_MixerLayout) {
    VXPLATFORM::OutputDebugMsg("VX Warning: Insufficient memory for output channel layout. Use stereo instead.\n");
    Term();
    return false;
  }
  m_StereoPair[0] = m_StereoPair[1] = kUnknown;
  m_DeviceConfig.SetStandard(kStereoMask);
  m_NegociatedConfig.Clear();
  return true;
}

void VxSinkAppleLayout::Term() {
  FreeLayout(m_OriginalLayout);
  FreeLayout(m_ProcessedLayout);
  FreeLayout(m_MixerLayout);
  m_uOriginalSize = 0;
  m_DeviceConfig.SetStandard(kStereoMask);
  m_NegociatedConfig.SetStandard(kStereoMask);
  m_bProcessed = false;
}

const AudioChannelLayout* VxSinkAppleLayout::GetMixerLayout() const {
  return m_MixerLayout ? m_MixerLayout : &s_StereoLayout.layout;
}

bool VxSinkAppleLayout::GetChannelBinding(AudioChannelLabel in_label, VxUInt32& out_uIndex) const {
  const AudioChannelLayout* p = GetMixerLayout();
  const VxUInt32 n = p->mNumberChannelDescriptions < kMaxChannels ? p->mNumberChannelDescriptions : kMaxChannels;
  for (VxUInt32 i = 0; i < n; ++i)
    if (p->mChannelDescriptions[i].mChannelLabel == in_label) {
      out_uIndex = i;
      return true;
    }
  return false;
}

void VxSinkAppleLayout::Set(const AudioChannelLabel* in_pLabels, VxUInt32 in_uCount) {
  if (!m_ProcessedLayout) return;
  m_ProcessedLayout->mNumberChannelDescriptions = 0;
  if (in_uCount > kMaxChannels) {
    VX_ASSERT_MSG("Setting invalid channel count");
    return;
  }
  for (VxUInt32 i = 0; i < in_uCount; ++i) AppendProcessed(in_pLabels[i]);
}

void VxSinkAppleLayout::AppendProcessed(AudioChannelLabel in_label) {
  const VxUInt32 n = m_ProcessedLayout->mNumberChannelDescriptions;
  if (n >= kMaxChannels) return;
  std::memset(&m_ProcessedLayout->mChannelDescriptions[n], 0, sizeof(AudioChannelDescription));
  m_ProcessedLayout->mChannelDescriptions[n].mChannelLabel = in_label;
  m_ProcessedLayout->mNumberChannelDescriptions = n + 1;
}

VxUInt32 VxSinkAppleLayout::ChannelMaskToValidConfig(VxUInt32 in_uMask) {
  if (in_uMask == 0) return 0;
  for (VxUInt32 config : kSupportedConfigs)
    if ((config & in_uMask) == in_uMask) return config;
  return 0;
}

// ---- Decoding the route ----

bool VxSinkAppleLayout::ProcessOriginalLayout() {
  if (!m_OriginalLayout) return false;
  DecodeOriginalLayoutTag();
  return ProcessedLayoutToChannelConfig();
}

void VxSinkAppleLayout::DecodeOriginalLayoutTag() {
  m_bLabelsKnown = true;
  m_ProcessedLayout->mNumberChannelDescriptions = 0;
  const AudioChannelLayoutTag tag = m_OriginalLayout->mChannelLayoutTag;
  if (tag == kAudioChannelLayoutTag_UseChannelDescriptions) {
    DecodeChannelDescriptions();
    return;
  }
  if (tag == kAudioChannelLayoutTag_UseChannelBitmap) {
    DecodeChannelBitmap();
    return;
  }
  for (const TagRow& row : kTagRows)
    if (row.tag == tag) {
      Set(row.labels, tag & 0xFFFF);
      return;
    }
  DecodeChannelBasedTag(tag);
}

void VxSinkAppleLayout::DecodeChannelDescriptions() {
  // At most the 64 labels the processed layout holds, as on the tag path, and never more
  // descriptions than the route's layout has room for.
  VxUInt32 n = m_OriginalLayout->mNumberChannelDescriptions;
  const VxUInt32 uRoom = (VxUInt32)((m_uOriginalSize - 12) / sizeof(AudioChannelDescription));
  if (n > uRoom) n = uRoom;
  if (n > kMaxChannels) {
    n = kMaxChannels;
    m_bLabelsKnown = false;
  }
  for (VxUInt32 i = 0; i < n; ++i) AppendProcessed(ChannelDescriptionToLabel(m_OriginalLayout->mChannelDescriptions[i]));
}

void VxSinkAppleLayout::DecodeChannelBitmap() {
  const AudioChannelBitmap bitmap = m_OriginalLayout->mChannelBitmap;
  for (VxUInt32 i = 0; i < 32; ++i) {
    if (!(bitmap & (1u << i))) continue;
    AudioChannelLabel label = kUnknown;
    if (i <= 17) label = i + 1;
    else if (i == 21) label = 49;
    else if (i == 23) label = 51;
    else if (i >= 24 && i <= 26) label = 52 + (i - 24);
    AppendProcessed(label);
  }
}

void VxSinkAppleLayout::DecodeChannelBasedTag(AudioChannelLayoutTag in_tag) {
  const VxUInt32 kind = in_tag & 0xFFFF0000u;
  VxUInt32 n = in_tag & 0xFFFF;
  if (kind == 0xFFFF0000u || kind == 0x930000u) {
    if (n > kMaxChannels) {
      n = kMaxChannels;
      m_bLabelsKnown = false;
    }
    for (VxUInt32 i = 0; i < n; ++i) AppendProcessed(kind == 0x930000u ? 0x10000 + i : kUnknown);
    return;
  }
  if (kind == 0xBE0000u || kind == 0xBF0000u) {
    if (n > 36) {
      n = 36;
      m_bLabelsKnown = false;
    }
    if (n == 4) {
      for (VxUInt32 i = 0; i < 4; ++i) AppendProcessed(200 + i);
      return;
    }
    if (AmbisonicOrder(n) < 0) {
      VX_ASSERT_MSG("Invalid ambisonic order");
      return;
    }
    for (VxUInt32 i = 0; i < n; ++i) AppendProcessed(0x20000 + i);
    return;
  }
  VX_ASSERT_MSG("Unknown channel configuration");
}

AudioChannelLabel VxSinkAppleLayout::ChannelDescriptionToLabel(const AudioChannelDescription& in_desc) {
  const AudioChannelLabel label = in_desc.mChannelLabel;
  if (label == kUseCoordinates) {
    m_bLabelsKnown = false;
    if (in_desc.mChannelFlags & 0x1) return LabelFromRectangular(in_desc);
    if (in_desc.mChannelFlags & 0x2) return LabelFromSpherical(in_desc);
    VX_ASSERT_MSG("Unknown channel coordinate type");
    return kUnknown;
  }
  if (IsKnownLabel(label)) return label;
  m_bLabelsKnown = false;
  return kUnknown;
}

AudioChannelLabel VxSinkAppleLayout::LabelFromRectangular(const AudioChannelDescription& in_desc) {
  // x runs left to right, y back to front, z down to up.
  static const AudioChannelLabel s_table[27] = {
      kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,  // z below
      33,       9,        34,       7,        kUnknown, 8,        1,        3,        2,         // z level
      16,       17,       18,       49,       12,       51,       13,       14,       15,        // z above
  };
  const float t = (in_desc.mChannelFlags & 0x4) ? 0.001f : 0.5f;
  auto index = [t](float v) { return v < -t ? 0 : (v > t ? 2 : 1); };
  return s_table[9 * index(in_desc.mCoordinates[2]) + 3 * index(in_desc.mCoordinates[1]) + index(in_desc.mCoordinates[0])];
}

AudioChannelLabel VxSinkAppleLayout::LabelFromSpherical(const AudioChannelDescription& in_desc) {
  // Azimuth and elevation in degrees, distance in meters or in the unit sphere's units.
  float a = in_desc.mCoordinates[0];
  float e = in_desc.mCoordinates[1];
  const float d = in_desc.mCoordinates[2];
  if (e < -90.0f) {
    a = -a;
    e = e + 90.0f;
  } else if (e > 90.0f) {
    a = -a;
    e = e - 90.0f;
  }
  if (a < -180.0f) a = a + 180.0f;
  else if (a > 180.0f) a = 180.0f;
  if (!(a >= -180.0f && a <= 180.0f)) {
    VX_ASSERT_MSG("Invalid Azimuth Range");
    return kUnknown;
  }
  if (!(e >= -90.0f && e <= 90.0f)) {
    VX_ASSERT_MSG("Invalid Elevation Range");
    return kUnknown;
  }
  const float fMinDistance = (in_desc.mChannelFlags & 0x4) ? 0.001f : 0.25f;
  if (d < fMinDistance || e < -22.5f) return kUnknown;
  if (e > 67.5f) return 12;
  static const AudioChannelLabel s_level[9] = {9, 33, 7, 1, 3, 2, 8, 34, 9};
  static const AudioChannelLabel s_upper[9] = {17, 16, 49, 13, 14, 15, 51, 18, 17};
  int k = (int)(a / 45.0f + 4.5f);
  if (k < 0) k = 0;
  if (k > 8) k = 8;
  return e <= 22.5f ? s_level[k] : s_upper[k];
}

// ---- The device's configuration ----

bool VxSinkAppleLayout::ProcessedLayoutToChannelConfig() {
  m_bExactMatch = true;
  m_bDownmixLabels = false;
  m_bProcessed = MultichannelToChannelConfig() ? true : StereoToChannelConfig();
  if (!m_bProcessed) m_DeviceConfig.SetStandard(kStereoMask);
  return m_bProcessed;
}

bool VxSinkAppleLayout::MultichannelToChannelConfig() {
  const VxUInt32 n = NumProcessedLabels();
  if (n == 0) return false;
  bool bAmbisonic = true, bDiscrete = true;
  for (VxUInt32 i = 0; i < n; ++i) {
    bAmbisonic = bAmbisonic && IsAmbisonicLabel(ProcessedLabel(i));
    bDiscrete = bDiscrete && IsDiscreteLabel(ProcessedLabel(i));
  }
  if (bAmbisonic) {
    if (AmbisonicOrder(n) < 0) {
      VX_ASSERT_MSG("Invalid ambisonic order");
      return false;
    }
    m_DeviceConfig.SetAmbisonic(n);
  } else if (bDiscrete) {
    m_DeviceConfig.SetAnonymous(n);
  } else {
    const VxUInt32 mask = ExtractStandardChannelMask();
    const VxUInt32 valid = ChannelMaskToValidConfig(mask);
    if (mask == 0 || valid == 0) return false;
    if (valid != mask) m_bExactMatch = false;
    m_DeviceConfig.SetStandard(valid);
  }
  return m_DeviceConfig.IsValid();
}

VxUInt32 VxSinkAppleLayout::ExtractStandardChannelMask() {
  VxUInt32 mask = 0;
  bool bExact = true;
  for (VxUInt32 i = 0; i < NumProcessedLabels(); ++i) {
    const AudioChannelLabel label = ProcessedLabel(i);
    if (IsDownmixLabel(label)) m_bDownmixLabels = true;
    const VxUInt32 bit = SpeakerBitOfLabel(label);
    if (bit == 0 || (mask & bit) || label == 35 || label == 36) bExact = false;
    mask |= bit;
  }
  if (mask != 0) m_bExactMatch = bExact;
  return mask;
}

bool VxSinkAppleLayout::StereoToChannelConfig() {
  auto usable = [](AudioChannelLabel l) { return l != 0 && l != kUnknown; };
  const AudioChannelLabel p0 = m_StereoPair[0], p1 = m_StereoPair[1];
  const bool b0 = usable(p0), b1 = usable(p1);
  if (!b0 && !b1) return false;
  if (b0 != b1) {
    const AudioChannelLabel one = b0 ? p0 : p1;
    Set(&one, 1);
    m_DeviceConfig.SetStandard(kMonoMask);
    return true;
  }
  if (p0 != p1 || p0 == 400 || p0 >= 0xF0000000u) {
    Set(m_StereoPair, 2);
    m_DeviceConfig.SetStandard(kStereoMask);
  } else {
    Set(&p0, 1);
    m_DeviceConfig.SetStandard(kMonoMask);
  }
  return true;
}

// ---- Negotiation ----

void VxSinkAppleLayout::NegociateLayout(VxChannelConfig in_requested) {
  if (!m_ProcessedLayout) return;
  m_RequestedConfig = in_requested.IsValid() ? in_requested : m_DeviceConfig;
  RequestedChannelConfigToWantedLayout();
  SetChannelBindings();
}

void VxSinkAppleLayout::RequestedChannelConfigToWantedLayout() {
  std::memset(m_MixerLayout, 0, kLayoutBytes);
  m_NegociatedConfig.Clear();
  const VxChannelConfig stereo = VxChannelConfig::Standard(kStereoMask);
  switch (m_RequestedConfig.eConfigType) {
    case VX_ChannelConfigType_Anonymous:
      if (m_DeviceConfig.eConfigType == VX_ChannelConfigType_Anonymous) return AnonymousToWantedLayout();
      VXPLATFORM::OutputDebugMsg(
          "VX Warning: Project requested anonymous channels when Sink didn't request it. Reverting to stereo.\n");
      break;
    case VX_ChannelConfigType_Standard:
      if (m_DeviceConfig.eConfigType == VX_ChannelConfigType_Standard) return ChannelMaskToWantedLayout(m_RequestedConfig);
      VXPLATFORM::OutputDebugMsg(
          "VX Warning: Project requested named channels when Sink didn't request it. Reverting to stereo.\n");
      break;
    case VX_ChannelConfigType_Ambisonic:
      if (m_DeviceConfig.eConfigType == VX_ChannelConfigType_Ambisonic) return AmbisonicToWantedLayout();
      VXPLATFORM::OutputDebugMsg(
          "VX Warning: Project requested ambisonic channels when Sink didn't request it. Reverting to stereo.\n");
      break;
    case VX_ChannelConfigType_Objects:
      VXPLATFORM::OutputDebugMsg("VX Warning: Project requested object-based rendering. Reverting to stereo.\n");
      break;
    default:
      VX_ASSERT_MSG("Unsupported channel configuration. Reverting to Stereo.");
      break;
  }
  ChannelMaskToWantedLayout(stereo);
}

void VxSinkAppleLayout::ChannelMaskToWantedLayout(VxChannelConfig in_config) {
  const VxUInt32 v = ChannelMaskToValidConfig(in_config.uChannelMask & m_DeviceConfig.uChannelMask);
  m_MixerLayout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
  if (v != 0) {
    m_NegociatedConfig.SetStandard(v);
    m_MixerLayout->mNumberChannelDescriptions = m_NegociatedConfig.uNumChannels;
    for (VxUInt32 b = 1; b != 0 && b <= v; b <<= 1) {
      if (!(v & b)) continue;
      const VxUInt32 i = VX::ChannelBitToIndex(b, v);
      VX_ASSERT(i < 32);
      if (i < kMaxChannels) m_MixerLayout->mChannelDescriptions[i].mChannelLabel = LabelOfSpeakerBit(b);
    }
    return;
  }
  if ((m_DeviceConfig.uChannelMask | in_config.uChannelMask) & kFC) {
    m_NegociatedConfig.SetStandard(kMonoMask);
    m_MixerLayout->mNumberChannelDescriptions = 1;
    m_MixerLayout->mChannelDescriptions[0].mChannelLabel = 3;
    return;
  }
  m_NegociatedConfig.SetStandard(kStereoMask);
  m_MixerLayout->mNumberChannelDescriptions = 2;
  m_MixerLayout->mChannelDescriptions[0].mChannelLabel = 1;
  m_MixerLayout->mChannelDescriptions[1].mChannelLabel = 2;
}

void VxSinkAppleLayout::AnonymousToWantedLayout() {
  VxUInt32 n = m_DeviceConfig.uNumChannels < m_RequestedConfig.uNumChannels ? m_DeviceConfig.uNumChannels
                                                                            : m_RequestedConfig.uNumChannels;
  if (n > kMaxChannels) n = kMaxChannels;
  m_NegociatedConfig.SetAnonymous(n);
  m_MixerLayout->mNumberChannelDescriptions = n;
  for (VxUInt32 i = 0; i < n; ++i) m_MixerLayout->mChannelDescriptions[i].mChannelLabel = 0x10000 + i;
}

void VxSinkAppleLayout::AmbisonicToWantedLayout() {
  VxUInt32 n = m_DeviceConfig.uNumChannels < m_RequestedConfig.uNumChannels ? m_DeviceConfig.uNumChannels
                                                                            : m_RequestedConfig.uNumChannels;
  if (n > kMaxChannels) n = kMaxChannels;
  // The unit is told the ambisonic labels; the engine renders them as plain channels.
  m_NegociatedConfig.SetAnonymous(n);
  m_MixerLayout->mNumberChannelDescriptions = n;
  for (VxUInt32 i = 0; i < n; ++i) m_MixerLayout->mChannelDescriptions[i].mChannelLabel = n == 4 ? 200 + i : 0x20000 + i;
}

void VxSinkAppleLayout::SetChannelBindings() {
  std::memset(m_bChannelBound, 0, sizeof(m_bChannelBound));
  std::memset(m_uChannelBinding, 0, sizeof(m_uChannelBinding));
  for (VxUInt32 i = 0; i < NumProcessedLabels() && i < kMaxChannels; ++i) {
    const AudioChannelLabel canonical = CanonicalLabel(ProcessedLabel(i));
    if (canonical == kUnknown) continue;
    m_bChannelBound[i] = GetChannelBinding(canonical, m_uChannelBinding[i]);
  }
}
