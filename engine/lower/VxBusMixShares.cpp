#include "lower/VxBusMixShares.h"

#include "dsp/VxMixer.h"
#include "dsp/VxSrcLpHpFilter.h"
#include "lower/VxAudioBuffer.h"
#include "memory/VxTempAlloc.h"

using VX::JobMgr::Job;

namespace VxBusMixShares {
namespace {

// One bus mix in flight: frame memory, read by the share jobs and the sum job.
struct Work {
  Inputs in;
  VxAudioBuffer* pMix;
  VxAudioBuffer* pPartials;  // uShares - 1 buffers, share k > 0 writes pPartials[k - 1]
  VxUInt32 uShares;
  VxUInt32 uPerShare;

  void MixShare(VxUInt32 in_k) const {
    const VxUInt32 uBegin = in_k * uPerShare;
    const VxUInt32 uEnd = uBegin + uPerShare < in.uCount ? uBegin + uPerShare : in.uCount;
    if (uEnd <= uBegin) return;
    VxAudioBuffer* pOut = in_k == 0 ? pMix : &pPartials[in_k - 1];
    CVxSrcLpHpFilter::ExecuteSrcLpHpFiltersAndMixAsync(uEnd - uBegin, in.ppFilters + uBegin, in.ppIn + uBegin, pOut,
                                                        in.pRamps + uBegin, in.ppPrev + uBegin, in.ppNext + uBegin, false);
  }
  // Adds the partials into the mix, share after share: gain exactly 1, so each frame is the sum
  // of the mix and the partials in share order.
  void AddPartials() const {
    const VxUInt32 uChannels = pMix->NumChannels();
    for (VxUInt32 k = 1; k < uShares; ++k) {
      const VxAudioBuffer& part = pPartials[k - 1];
      for (VxUInt32 c = 0; c < uChannels; ++c)
        VxMixer::MixChannel(part.GetChannel(c), pMix->GetChannel(c), 1.0f, 0.0f, pMix->MaxFrames());
    }
  }
};

VxUInt32 PerShare(VxUInt32 in_uCount) {
  const VxUInt32 uSpread = (in_uCount + kMaxShares - 1) / kMaxShares;
  return uSpread > kInputsPerShare ? uSpread : kInputsPerShare;
}

// The work record and its zeroed partial buffers in the frame's memory; null when it has none.
Work* MakeWork(const Inputs& in_inputs, VxAudioBuffer& io_mix, VxUInt32 in_uShares) {
  using namespace VX::TempAlloc;
  Work* pWork = MalignTyped<Work>(Type_AudioRender, Lifetime_Current, 1, 16, "Bus mix shares");
  VxAudioBuffer* pPartials =
      MalignTyped<VxAudioBuffer>(Type_AudioRender, Lifetime_Current, in_uShares - 1, 16, "Bus mix partials");
  const VxUInt16 uFrames = io_mix.MaxFrames();
  const size_t uChannelBytes = (size_t)uFrames * sizeof(VxReal32);
  const size_t uBufferBytes = uChannelBytes * io_mix.NumChannels();
  VxUInt8* pSamples = static_cast<VxUInt8*>(
      Malign(Type_AudioRender, Lifetime_Current, uBufferBytes * (in_uShares - 1), 16, "Bus mix partial samples"));
  if (!pWork || !pPartials || !pSamples) return nullptr;
  for (VxUInt32 k = 0; k + 1 < in_uShares; ++k) {
    VxAudioBuffer* pPart = VxPlacementNew(&pPartials[k]) VxAudioBuffer();
    pPart->AttachContiguousDeinterleavedData(pSamples + uBufferBytes * k, uFrames, 0, io_mix.GetChannelConfig());
    pPart->ZeroPadToMaxFrames();
  }
  pWork->in = in_inputs;
  pWork->pMix = &io_mix;
  pWork->pPartials = pPartials;
  pWork->uShares = in_uShares;
  pWork->uPerShare = PerShare(in_inputs.uCount);
  return pWork;
}

}  // namespace

VxUInt32 NumShares(VxUInt32 in_uCount) {
  const VxUInt32 uPer = PerShare(in_uCount);
  return in_uCount == 0 ? 1 : (in_uCount + uPer - 1) / uPer;
}

Job Mix(const Inputs& in_inputs, VxAudioBuffer& io_mix, bool in_bAsync, VxUInt32 in_uJobType) {
  const VxUInt32 uShares = NumShares(in_inputs.uCount);
  Work* pWork = uShares > 1 ? MakeWork(in_inputs, io_mix, uShares) : nullptr;
  if (!pWork) {
    // One share, or no frame memory for the partials: the whole mix in one call.
    CVxSrcLpHpFilter::ExecuteSrcLpHpFiltersAndMixAsync(in_inputs.uCount, in_inputs.ppFilters, in_inputs.ppIn, &io_mix,
                                                        in_inputs.pRamps, in_inputs.ppPrev, in_inputs.ppNext, false);
    return Job();
  }
  // The sum is made first: without it no share may go to another thread.
  VX::JobMgr::DispatchableJobHandle sum;
  if (in_bAsync && VX::JobMgr::JobCreate(sum, in_uJobType, "Bus mix sum", [pWork]() { pWork->AddPartials(); }) != VX_Success)
    in_bAsync = false;
  if (in_bAsync) {
    VX::JobMgr::DispatchableJobHandle handles[kMaxShares];
    VX::JobMgr::JobGraphBuilder builder(handles, uShares, "Bus mix shares", in_uJobType);
    if (builder.IsReady()) {
      for (VxUInt32 k = 0; k < uShares; ++k) {
        // A share whose job cannot be made is mixed here: it writes only its own buffer.
        if (builder.AddJob([pWork, k]() { pWork->MixShare(k); }, k, 0, in_uJobType) != VX_Success) pWork->MixShare(k);
      }
      Job shares = builder.DispatchGraph();
      return Job(std::move(sum), in_uJobType, shares);
    }
    // No completion job: the sum runs as a job of its own after the shares mixed here.
    for (VxUInt32 k = 0; k < uShares; ++k) pWork->MixShare(k);
    return Job(std::move(sum), in_uJobType);
  }
  for (VxUInt32 k = 0; k < uShares; ++k) pWork->MixShare(k);
  pWork->AddPartials();
  return Job();
}

}  // namespace VxBusMixShares
