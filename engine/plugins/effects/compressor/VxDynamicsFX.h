// The RMS dynamics processor that the compressor and the expander share: a smoothed mean-square
// detector, a gain computer in decibels with attack and release smoothing, and the gain applied
// sample by sample, over one channel-based buffer or a bus's whole set of audio objects. The two
// effects differ only in the gain computer (above or below the threshold). Audio thread; Execute
// neither locks nor uses the heap (its scratch is a fixed stack chunk; the metering record comes
// from the frame's temporary memory).
#pragma once

#include "bus/IVxPluginInterfaces.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/compressor/VxDynamicsFXParams.h"

struct VxAudioObjects;

// One detector's state: the smoothed level past the threshold (dB) and the smoothed mean square.
struct VxDynamicsSideChain {
  VxReal32 fLevelDb = 0.0f;
  VxReal32 fMeanSquare = 0.0f;
};
typedef VxDynamicsSideChain VxCompressorSideChain;
typedef VxDynamicsSideChain VxExpanderSideChain;

namespace VX {
namespace FX {

// A ratio that is not positive (or NaN) would turn 1/ratio into infinity and every gain into NaN:
// it acts as 1 (no change).
inline VxReal32 SanitizeRatio(VxReal32 in_fRatio) { return in_fRatio > 0.0f ? in_fRatio : 1.0f; }
// A smoothing coefficient exp(−k / (t × rate)), t at least 1 ms (a NaN time too).
VxReal32 SmoothingCoef(VxReal32 in_fSeconds, VxReal32 in_fK, VxReal32 in_fRate);

// What one chunk of samples drives: the sums of squares in, the gains out (in place).
struct DynamicsCurve {
  VxReal32 fThreshold;   // dB
  VxReal32 fRatioFactor;  // compressor 1/ratio − 1, expander ratio − 1
  VxReal32 fAttackCoef;
  VxReal32 fReleaseCoef;
  VxReal32 fMeanSquareCoef;
};
// Runs the detector and gain computer over in_uCount sums of squares, replacing each by its gain.
void ExecuteCompression(VxReal32* io_pSquaresToGains, VxUInt32 in_uCount, VxDynamicsSideChain& io_sideChain,
                        const DynamicsCurve& in_curve);
void ExecuteExpansion(VxReal32* io_pSquaresToGains, VxUInt32 in_uCount, VxDynamicsSideChain& io_sideChain,
                      const DynamicsCurve& in_curve);

}  // namespace FX
}  // namespace VX

class CVxDynamicsFX : public VX::IVxInPlaceObjectEffect {
 public:
  enum Kind { Kind_Compressor, Kind_Expander };

  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext* in_pContext,
                VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) override;
  VXRESULT Term(VX::IVxPluginMemAlloc* in_pAllocator) override;
  VXRESULT Reset() override;
  VXRESULT GetPluginInfo(VxPluginInfo& out_rPluginInfo) override;
  void Execute(const VxAudioObjects& io_objects) override;

  VxUInt32 NumSideChains() const { return m_uNumSideChain; }
  const VxDynamicsSideChain* SideChains() const { return m_pSideChain; }

 protected:
  explicit CVxDynamicsFX(Kind in_eKind) : m_eKind(in_eKind) {}

 private:
  typedef void (*CurveFunc)(VxReal32*, VxUInt32, VxDynamicsSideChain&, const VX::FX::DynamicsCurve&);
  VX::FX::DynamicsCurve Curve() const;
  void Process(VxAudioBuffer* io_pBuffer, const VX::FX::DynamicsCurve& in_curve, VxUInt32 in_uChannels);
  void ProcessLinked(VxAudioBuffer* io_pBuffer, const VX::FX::DynamicsCurve& in_curve, VxUInt32 in_uChannels);
  void ProcessMultiObjects(const VxAudioObjects& io_objects, const VX::FX::DynamicsCurve& in_curve);
  VxUInt32 ProcessedChannelsOf(const VxAudioBuffer* in_pBuffer) const;
  // Metering: the peaks of the processed channels, weighted by each entry's cumulative gain.
  void MeasurePeaks(const VxAudioObjects& in_objects, VxReal32* out_pPeaks) const;

  const Kind m_eKind;
  CVxDynamicsFXParams* m_pParams = nullptr;          // borrowed from the host
  VX::IVxEffectPluginContext* m_pContext = nullptr;  // borrowed
  VxReal32 m_fPrevOutputGain = 1.0f;
  VxUInt32 m_uNumChannels = 0;
  VxReal32 m_fSampleRate = 48000.0f;
  VxUInt32 m_uNumProcessedChannels = 0;
  bool m_bObjectMode = false;
  VxUInt32 m_uNumSideChain = 0;
  VxReal32 m_fMeanSquareCoef = 0.0f;
  VxDynamicsSideChain* m_pSideChain = nullptr;  // owned, from the plug-in allocator
  VxReal32 m_fCachedAttack = 0.0f;
  VxReal32 m_fAttackCoef = 0.0f;
  VxReal32 m_fCachedRelease = 0.0f;
  VxReal32 m_fReleaseCoef = 0.0f;
  bool m_bProcessLFE = true;
  bool m_bChannelLink = true;
  VX::IVxPluginMemAlloc* m_pAllocator = nullptr;  // borrowed; frees the side chains
};

class CVxCompressorFX final : public CVxDynamicsFX {
 public:
  CVxCompressorFX() : CVxDynamicsFX(Kind_Compressor) {}
};
class CVxExpanderFX final : public CVxDynamicsFX {
 public:
  CVxExpanderFX() : CVxDynamicsFX(Kind_Expander) {}
};

// Allocate through the allocator; null when it fails.
VX::IVxPlugin* CreateVxCompressorFX(VX::IVxPluginMemAlloc* in_pAllocator);
VX::IVxPlugin* CreateVxExpanderFX(VX::IVxPluginMemAlloc* in_pAllocator);
