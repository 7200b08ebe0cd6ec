/*
 * Spreads the oscillators' starting phases over a speaker layout. Phases start at zero, the mode
 * gives channels a share of the spread, and the common offset is added last, so it applies in
 * every mode.
 */
#include "plugins/effects/common/VxMultiChannelLFO.h"

namespace DSP {
namespace LFO {
namespace MultiChannel {

void ComputeInitialPhase(VxChannelConfig in_config, const PhaseParams& in_phase,
                         VX::IVxGlobalPluginContext* in_pGlobalContext, VxReal32* out_pPhases) {
  const VxUInt32 n = in_config.uNumChannels;
  const VxUInt32 uMask = in_config.uChannelMask;
  const VxReal32 s = in_phase.fPhaseSpread;
  for (VxUInt32 c = 0; c < n; ++c) out_pPhases[c] = 0.0f;
  // Writes past the channel count are dropped, which protects out_pPhases when the mask names more
  // speakers than there are channels.
  auto set = [&](VxUInt32 in_c, VxReal32 in_fPhase) {
    if (in_c < n) out_pPhases[in_c] = in_fPhase;
  };
  const bool bFL = (uMask & VX_SPEAKER_FRONT_LEFT) != 0;
  const bool bFR = (uMask & VX_SPEAKER_FRONT_RIGHT) != 0;
  const bool bFC = (uMask & VX_SPEAKER_FRONT_CENTER) != 0;
  const bool bSurround1 = (uMask & (VX_SPEAKER_BACK_LEFT | VX_SPEAKER_SIDE_LEFT)) != 0;
  const bool bSurround2 = (uMask & VX_SPEAKER_BACK_LEFT) && (uMask & VX_SPEAKER_SIDE_LEFT);
  // Surround channels follow the fronts, so a centre moves them from index 2 to index 3.
  const VxUInt32 uPair1 = bFC ? 3 : 2;  // the first surround pair's left channel
  const VxUInt32 uPair2 = uPair1 + 2;
  switch (in_phase.ePhaseMode) {
    // Right-hand channels get the full spread and the centre half: with left, right, centre and
    // one surround pair, a spread of 90 gives 0, 90, 45, 0, 90.
    case PHASE_MODE_LEFT_RIGHT: {
      if (bFR) {
        set(1, s);
        if (bFC) set(2, s * 0.5f);
      }
      const VxUInt32 uFirst = bFR ? uPair1 : 0;
      if (bSurround1) set(uFirst + 1, s);
      if (bSurround2) set(uFirst + 3, s);
      break;
    }
    case PHASE_MODE_FRONT_REAR:
      if (bSurround1) {
        set(uPair1, s);
        set(uPair1 + 1, s);
      }
      if (bSurround2) {
        set(uPair2, s * 0.5f);
        set(uPair2 + 1, s * 0.5f);
      }
      break;
    case PHASE_MODE_CIRCULAR:
      if (bSurround1) {
        set(1, s * 0.5f);
        if (bFC) set(2, s * 0.25f);
        set(uPair1, s * 0.5f);
        set(uPair1 + 1, s);
        if (bSurround2) {
          set(uPair2, s * 0.25f);
          set(uPair2 + 1, s * 0.75f);
        }
      } else {
        if (bFL || bFR) set(1, s);
        if (bFC) set(2, s * 0.5f);
      }
      break;
    case PHASE_MODE_RANDOM: {
      // The LFE is the last channel and stays at the offset; without one, uLFE equals n and the
      // loop skips nothing.
      const VxUInt32 uLFE = in_config.HasLFE() && n > 0 ? n - 1 : n;
      for (VxUInt32 c = 1; c < n; ++c) {
        if (c == uLFE) continue;
        const VxUInt32 r = in_pGlobalContext ? in_pGlobalContext->Random() : 0;
        set(c, s * ((VxReal32)(r & 0x7FFFFFFFu) * 4.656612873077393e-10f));  // × 2^−31: [0, 1)
      }
      break;
    }
    default:  // an unknown mode: every channel at the offset alone
      break;
  }
  for (VxUInt32 c = 0; c < n; ++c) out_pPhases[c] += in_phase.fPhaseOffset;
}

}  // namespace MultiChannel
}  // namespace LFO
}  // namespace DSP
