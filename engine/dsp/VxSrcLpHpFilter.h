// CVxSrcLpHpFilter: the low-pass then high-pass filter pair of a voice or of a mix connection,
// on the authoring scale 0 (untouched) to 100 (filtered the most). The object holds the two
// parameter states and one state block (coefficients and per-channel memories); it filters only
// inside the batches (ExecuteSrcLpHpFilters), which update the states before and after each
// buffer. A filter is touched by one thread at a time by the order of the frame: no locks.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "dsp/VxBiquadTypes.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxRamp.h"

// The state of one of the two filters.
struct VxBQFParams {
  VxReal32 fCurrentPar;       // value the stored coefficients stand for
  VxReal32 fTargetPar;        // value last set
  VxInt8 iBypassCountdown;    // buffers still filtered before turning bypassed; 0: none
  VxUInt8 bDirty : 1;         // target changed since the last update
  VxUInt8 bSnapToTarget : 1;  // next update jumps to the target
  VxUInt8 bBypassed : 1;      // passes the signal unchanged
  VxUInt8 bDcRemoved : 1;     // clear while a just-bypassed filter owes its DC-offset fade

  VxBQFParams() { Reset(); }
  // Bypassed, no fade owed, the first target snaps.
  void Reset() {
    fCurrentPar = 0.0f;
    fTargetPar = 0.0f;
    iBypassCountdown = 0;
    bDirty = 1;
    bSnapToTarget = 1;
    bBypassed = 1;
    bDcRemoved = 1;
  }
  bool IsBypassed() const { return bBypassed != 0; }
  bool IsDcRemoved() const { return bDcRemoved != 0; }
  bool IsInterpolating() const { return fTargetPar != fCurrentPar; }
  // Bypassed with nothing pending: no target set since the last update, no fade owed.
  bool IsSteadyBypassed() const { return !bDirty && bBypassed && bDcRemoved; }
  void SetDcRemoved() { bDcRemoved = 1; }
  // Turning bypassed from active owes a fade; turning active cancels the countdown.
  void SetBypassed(bool in_b) {
    if (!in_b)
      iBypassCountdown = 0;
    else if (!bBypassed)
      bDcRemoved = 0;
    bBypassed = in_b ? 1 : 0;
  }
};

namespace VX {

// One block for the n channels of a filter: both coefficient records and 2n memory records (the
// low-pass ones first) in the same allocation.
struct VxInternalBQFState {
  VxBiquadCoefficients LPFCoefs;
  VxBiquadCoefficients HPFCoefs;
  VxBiquadMemories* pLPFMems;
  VxBiquadMemories* pHPFMems;

  // Where the memory records start: the head rounded up to a cache line. The per-buffer walks
  // find the records of a steadily bypassed filter from the block's address, without reading
  // the head's line (pLPFMems and pHPFMems point at the same places).
  static constexpr size_t kMemsOffset = 64;
  VxBiquadMemories* LPFMemsAt() { return reinterpret_cast<VxBiquadMemories*>(reinterpret_cast<VxUInt8*>(this) + kMemsOffset); }

  // Zero-filled, 16-byte aligned, memory category 6; null when the allocation fails. Every voice
  // makes two (its own filter, its connection's): while the blocks' recycled lists are open (the
  // sound engine opens them with its Init and closes them at its Term), a freed block waits for
  // the next filter of its size class, so that voices coming and going allocate nothing once the
  // most alive at once have been. Allocates only when the list of its class is empty.
  static VxInternalBQFState* AllocateBqfState(VxUInt32 in_uNumChannels);
  // in_uNumChannels: the count the block was allocated for. The owner knows it, so the block's
  // size class is found without reading the block, whose lines are mostly no longer in cache
  // when a voice ends.
  static void FreeBqfState(VxInternalBQFState* in_pState, VxUInt32 in_uNumChannels);
  static void OpenStatePool();
  static void CloseStatePool();
};
static_assert(sizeof(VxInternalBQFState) <= VxInternalBQFState::kMemsOffset, "the head fits one cache line");

}  // namespace VX

// The parameter rules of each kind.
struct VxLpfParamEval {
  static bool EvalBypass(VxReal32 in_fValue) { return in_fValue <= 0.1f; }
  static VxReal32 EvalCutoff(VxReal32 in_fValue);
  static VX::VxBiquadCoefficients ComputeCoefs(VxReal32 in_fCutoff);
};
struct VxHpfParamEval {
  // The raw value, not 100 − v.
  static bool EvalBypass(VxReal32 in_fValue) { return in_fValue <= 0.1f; }
  static VxReal32 EvalCutoff(VxReal32 in_fValue);
  static VX::VxBiquadCoefficients ComputeCoefs(VxReal32 in_fCutoff);
};

namespace VX {
// The update before a buffer; returns whether the filter is bypassed after it.
template <class EVAL>
bool ProcessBqfUpdate(VxBQFParams& io_params, VxBiquadCoefficients& io_coefs, VxBiquadMemories* io_pMems,
                      VxUInt32 in_uNumChannels);
// Coefficients of current + (target − current) × fraction.
template <class EVAL>
VxBiquadCoefficients CalculateInterpBiquadCoefficients(VxBQFParams in_params, VxReal32 in_fFraction);
// After a buffer that swept the filter / that ran it with fixed coefficients.
template <class EVAL>
void PostProcessInterpBqf(VxBQFParams& io_params);
void PostProcessNonInterpBqf(VxBQFParams& io_params);
}  // namespace VX

class CVxSrcLpHpFilter {
 public:
  CVxSrcLpHpFilter() : m_pBqfState(nullptr) {}
  // Frees nothing: the owner calls Term.
  ~CVxSrcLpHpFilter() {}
  CVxSrcLpHpFilter(const CVxSrcLpHpFilter&) = delete;
  CVxSrcLpHpFilter& operator=(const CVxSrcLpHpFilter&) = delete;

  // Allocates the state block for the configuration's channels; VX_Fail (after Term) when that
  // fails. The parameter states are kept. Allocates.
  VXRESULT Init(VxChannelConfig in_config);
  void Term();
  // Takes the other's state block and copies its parameters and configuration.
  void Transfer(CVxSrcLpHpFilter& io_other);
  // Term, reset of both parameter states, Init. Allocates.
  VXRESULT ChangeChannelConfig(VxChannelConfig in_config);
  // The next value snaps; memories zero.
  void ResetRamp();

  // A value already the target (so in range) changes nothing and is told inline: the voices and
  // connections set both every frame.
  void SetLPFPar(VxReal32 in_fValue) {
    if (in_fValue != m_LPFPar.fTargetPar) SetTargetParam(m_LPFPar, in_fValue);
  }
  void SetHPFPar(VxReal32 in_fValue) {
    if (in_fValue != m_HPFPar.fTargetPar) SetTargetParam(m_HPFPar, in_fValue);
  }
  VxReal32 GetLPFPar() const { return m_LPFPar.fTargetPar; }
  VxReal32 GetHPFPar() const { return m_HPFPar.fTargetPar; }
  VxChannelConfig GetChannelConfig() const { return m_ChannelConfig; }
  bool HasState() const { return m_pBqfState != nullptr; }
  // Both filters bypassed with nothing pending: the next buffer passes unchanged and only the
  // memories follow it.
  bool IsSteadyBypassed() const { return m_LPFPar.IsSteadyBypassed() && m_HPFPar.IsSteadyBypassed(); }
  // IsSteadyBypassed after the update the next batch would make first, when that update leaves
  // both filters bypassed with no fade owed (a new voice's or connection's first target, 0,
  // snaps so): the update is made now, as the batch would make it, and the buffer may go into a
  // mix that only passes it through. Any other pending update is left to the batch (false).
  // The steady case, every frame's, is told inline.
  bool SettleSteadyBypassed() { return IsSteadyBypassed() || SettlePendingBypass(); }

  // Filters in_uNumInputs buffers, each with its own filter, into the outputs (in_ppInputs null:
  // in place). Every buffer has the first buffer's MaxFrames, a multiple of 8 up to 2048; every
  // filter has its state block; any number of inputs. Working arrays on the stack (the batch is
  // cut into bounded pieces); no allocation, no lock.
  static void ExecuteSrcLpHpFilters(VxUInt32 in_uNumInputs, CVxSrcLpHpFilter* const* in_ppFilters,
                                    const VxAudioBuffer* const* in_ppInputs, VxAudioBuffer* const* io_ppOutputs);
  // Filters each input with its filter and adds it into the one output through the input's
  // attenuation ramp and previous and next volume matrices (rows of the output's channel count).
  // The work is done before the call returns: the job is always empty and the flag has no
  // effect. The output's valid frames become its maximum (untouched with no inputs). Same
  // preconditions and costs as ExecuteSrcLpHpFilters.
  static VX::JobMgr::Job ExecuteSrcLpHpFiltersAndMixAsync(VxUInt32 in_uNumInputs, CVxSrcLpHpFilter* const* in_ppFilters,
                                                         const VxAudioBuffer* const* in_ppInputs, VxAudioBuffer* io_pOutput,
                                                         const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                                         const VxReal32* const* in_ppNextVolumes, bool in_bAsync);

  // ExecuteSrcLpHpFiltersAndMixAsync for inputs whose filters are all steadily bypassed (every
  // in_ppFilters[i]->IsSteadyBypassed(), its state fitting its input's channels): each filter's
  // memories follow its input and the inputs are added, in order, into the output, with the
  // same additions the batch makes, at a small group's cost. in_bWriteOutput: the output's
  // samples are not read (a buffer of the mix's own, not cleared): it gets the very sums a mix
  // into a zeroed output gives, every sample written. in_ppAlsoFollowing (null, or null entries:
  // none): a second steadily bypassed filter per input, with as many channels as in_ppFilters[i],
  // whose memories follow the same input (what its FollowSteadilyBypassed does), the input's last
  // frames read once for both. No allocation, no lock.
  static void MixSteadilyBypassed(VxUInt32 in_uNumInputs, CVxSrcLpHpFilter* const* in_ppFilters,
                                  const VxAudioBuffer* const* in_ppInputs, VxAudioBuffer* io_pOutput,
                                  const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                  const VxReal32* const* in_ppNextVolumes, bool in_bWriteOutput = false,
                                  CVxSrcLpHpFilter* const* in_ppAlsoFollowing = nullptr);

  // What the batch does with a steadily bypassed filter's buffer (IsSteadyBypassed): the
  // memories follow its last two frames. Nothing without a state fitting the buffer's channels
  // (the batch leaves such a filter out). No allocation, no lock.
  void FollowSteadilyBypassed(const VxAudioBuffer& in_buffer);

  // The frame (the lower engine's buffer count) in which this filter already ran on its voice's
  // buffer outside the batch: the batch of that frame leaves it out. Written and read by the
  // frame's voice step only.
  void MarkFilteredIn(VxUInt32 in_uTick) { m_uFilteredTick = in_uTick; }
  bool WasFilteredIn(VxUInt32 in_uTick) const { return m_uFilteredTick == in_uTick; }

  // Read access for the batches and for inspection.
  VxBQFParams& LPFParams() { return m_LPFPar; }
  VxBQFParams& HPFParams() { return m_HPFPar; }
  const VxBQFParams& LPFParams() const { return m_LPFPar; }
  const VxBQFParams& HPFParams() const { return m_HPFPar; }
  VX::VxInternalBQFState* State() const { return m_pBqfState; }

  static void SetTargetParam(VxBQFParams& io_params, VxReal32 in_fValue);

 private:
  bool SettlePendingBypass();
  void ResetMems();

  VxChannelConfig m_ChannelConfig;
  VxBQFParams m_LPFPar;
  VxBQFParams m_HPFPar;
  VX::VxInternalBQFState* m_pBqfState;
  VxUInt32 m_uFilteredTick = 0xFFFFFFFFu;
};
