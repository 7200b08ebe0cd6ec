// VxSinkAppleLayout: how the RemoteIO sink agrees on a channel layout with the device. It reduces
// the route's Core Audio layout (a tag, a bitmap, or channel descriptions with labels or
// coordinates) to one label per device channel, derives the engine configuration that covers the
// device, and for the configuration the project asks for chooses the one the engine renders and
// the layout that tells the unit what each rendered channel is. Owned by the sink, which calls
// Init once per activation and Term at its end; the three layouts it holds are its own (memory
// category 5). Not thread-safe: the sink's set-up thread only.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"
#include "platform/apple/CoreAudioTypes.h"

class VxSinkAppleLayout {
 public:
  static constexpr VxUInt32 kMaxChannels = 64;
  static constexpr size_t kLayoutBytes = 12 + 20 * kMaxChannels;  // 1292
  static constexpr VXAPPLE::AudioChannelLabel kUnknown = VXAPPLE::kAudioChannelLabel_Unknown;

  VxSinkAppleLayout();
  ~VxSinkAppleLayout() {}
  VxSinkAppleLayout(const VxSinkAppleLayout&) = delete;
  VxSinkAppleLayout& operator=(const VxSinkAppleLayout&) = delete;

  // Allocates the route's layout (in_uSize bytes) and the processed and mixer layouts, zeroed;
  // the stereo pair becomes "none". False (with a warning, everything freed) when an allocation
  // fails. The owner then fills OriginalLayout() and the pair.
  bool Init(VxUInt32 in_uSize);
  // Frees the layouts; device and negotiated configurations back to stereo.
  void Term();
  VXAPPLE::AudioChannelLayout* OriginalLayout() { return m_OriginalLayout; }
  const VXAPPLE::AudioChannelLayout* GetOriginalLayout() const { return m_OriginalLayout; }
  // Preferred labels of a stereo pair (0 or all bits set: none).
  void SetStereoPair(VXAPPLE::AudioChannelLabel in_left, VXAPPLE::AudioChannelLabel in_right) {
    m_StereoPair[0] = in_left;
    m_StereoPair[1] = in_right;
  }

  // Decodes the route's layout into one label per device channel and derives the device
  // configuration; false without a route layout or when no configuration could be derived (the
  // device configuration is then stereo).
  bool ProcessOriginalLayout();
  // Chooses the rendered configuration for the request (the device's when the request is not
  // valid) and builds the mixer layout; nothing before a successful Init.
  void NegociateLayout(VxChannelConfig in_requested);
  VxChannelConfig GetNegociatedChannelConfig() const { return m_NegociatedConfig; }
  // The mixer layout, or a constant stereo layout (labels 1 and 2) when there is none.
  const VXAPPLE::AudioChannelLayout* GetMixerLayout() const;
  // The index of the first mixer-layout channel with that label; false when none.
  bool GetChannelBinding(VXAPPLE::AudioChannelLabel in_label, VxUInt32& out_uIndex) const;
  // Makes the processed layout hold exactly these labels (more than 64: assertion, empty).
  void Set(const VXAPPLE::AudioChannelLabel* in_pLabels, VxUInt32 in_uCount);

  // The label one route description stands for (coordinates resolved); clears the
  // labels-known flag for anything it does not recognise.
  VXAPPLE::AudioChannelLabel ChannelDescriptionToLabel(const VXAPPLE::AudioChannelDescription& in_desc);
  // The first supported configuration holding every bit of the mask; 0 for none (and for 0).
  static VxUInt32 ChannelMaskToValidConfig(VxUInt32 in_uMask);

  // ---- Inspection (tests, diagnostics) ----
  VxChannelConfig GetDeviceConfig() const { return m_DeviceConfig; }
  bool AreLabelsKnown() const { return m_bLabelsKnown; }
  bool IsExactMatch() const { return m_bExactMatch; }
  bool HasDownmixLabels() const { return m_bDownmixLabels; }
  bool IsProcessed() const { return m_bProcessed; }
  VxUInt32 NumProcessedLabels() const { return m_ProcessedLayout ? m_ProcessedLayout->mNumberChannelDescriptions : 0; }
  VXAPPLE::AudioChannelLabel ProcessedLabel(VxUInt32 in_i) const {
    return in_i < NumProcessedLabels() ? m_ProcessedLayout->mChannelDescriptions[in_i].mChannelLabel : kUnknown;
  }
  bool IsChannelBound(VxUInt32 in_i) const { return in_i < kMaxChannels && m_bChannelBound[in_i]; }
  VxUInt32 ChannelBinding(VxUInt32 in_i) const { return in_i < kMaxChannels ? m_uChannelBinding[in_i] : 0; }

 private:
  void DecodeOriginalLayoutTag();
  void DecodeChannelDescriptions();
  void DecodeChannelBitmap();
  void DecodeChannelBasedTag(VXAPPLE::AudioChannelLayoutTag in_tag);
  VXAPPLE::AudioChannelLabel LabelFromRectangular(const VXAPPLE::AudioChannelDescription& in_desc);
  VXAPPLE::AudioChannelLabel LabelFromSpherical(const VXAPPLE::AudioChannelDescription& in_desc);
  bool ProcessedLayoutToChannelConfig();
  bool MultichannelToChannelConfig();
  VxUInt32 ExtractStandardChannelMask();
  bool StereoToChannelConfig();
  void RequestedChannelConfigToWantedLayout();
  void ChannelMaskToWantedLayout(VxChannelConfig in_config);
  void AnonymousToWantedLayout();
  void AmbisonicToWantedLayout();
  void SetChannelBindings();
  void AppendProcessed(VXAPPLE::AudioChannelLabel in_label);

  VXAPPLE::AudioChannelLayout* m_OriginalLayout = nullptr;  // owned
  size_t m_uOriginalSize = 0;                                 // its bytes
  VXAPPLE::AudioChannelLabel m_StereoPair[2] = {0, 0};
  VXAPPLE::AudioChannelLayout* m_ProcessedLayout = nullptr;  // owned, room for 64 labels
  VxChannelConfig m_DeviceConfig;
  bool m_bLabelsKnown = false;
  bool m_bExactMatch = false;
  bool m_bDownmixLabels = false;
  bool m_bProcessed = false;
  VxChannelConfig m_RequestedConfig;
  VXAPPLE::AudioChannelLayout* m_MixerLayout = nullptr;  // owned, room for 64 descriptions
  VxChannelConfig m_NegociatedConfig;
  bool m_bChannelBound[kMaxChannels] = {};
  VxUInt32 m_uChannelBinding[kMaxChannels] = {};
};
