#include "dsp/VxSrcLpHpFilter.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/VxAssert.h"
#include "dsp/VxDspKernelsCommon.h"
#include "dsp/VxFilterCutoffMapping.h"
#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "lower/VxSpeakerVolumes.h"
#include "memory/VxBlockRecycler.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxPrefetch.h"

// ---- State block ----

namespace {
VxSizeClassRecycler s_bqfStates(VxMemID_ProcessingPlugin);

size_t BqfStateSize(VxUInt32 in_uNumChannels) {
  return VX::VxInternalBQFState::kMemsOffset + 2u * (size_t)in_uNumChannels * sizeof(VX::VxBiquadMemories);
}
}  // namespace

void VX::VxInternalBQFState::OpenStatePool() { s_bqfStates.Open(); }

void VX::VxInternalBQFState::CloseStatePool() { s_bqfStates.Close(); }

VX::VxInternalBQFState* VX::VxInternalBQFState::AllocateBqfState(VxUInt32 in_uNumChannels) {
  // The records after a cache line's worth of head. (A 64-byte alignment, to keep a mono or
  // stereo filter's records in one line, measured slower at N = 1024: more memory per filter.)
  const size_t uHead = kMemsOffset;
  const size_t uSize = BqfStateSize(in_uNumChannels);
  void* p = s_bqfStates.Take(uSize, __FILE__, __LINE__);
  if (!p) return nullptr;
  std::memset(p, 0, uSize);
  VxInternalBQFState* pState = static_cast<VxInternalBQFState*>(p);
  // Zero-filled: a new filter starts with zero coefficients and zero memories.
  pState->LPFCoefs = VxBiquadCoefficients(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  pState->HPFCoefs = VxBiquadCoefficients(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  pState->pLPFMems = reinterpret_cast<VxBiquadMemories*>(static_cast<VxUInt8*>(p) + uHead);
  pState->pHPFMems = pState->pLPFMems + in_uNumChannels;
  return pState;
}

void VX::VxInternalBQFState::FreeBqfState(VxInternalBQFState* in_pState, VxUInt32 in_uNumChannels) {
  // (No check against the block's own pointers: asserts are on in every build, and reading them
  // is the miss this signature avoids.)
  if (in_pState) s_bqfStates.Give(in_pState, BqfStateSize(in_uNumChannels));
}

// ---- Parameter rules ----

VxReal32 VxLpfParamEval::EvalCutoff(VxReal32 in_fValue) {
  return VxFilterCutoffMapping::_EvalCutoff(in_fValue, VxAudioLibSettings::g_pipelineCoreFrequency);
}
VxReal32 VxHpfParamEval::EvalCutoff(VxReal32 in_fValue) {
  return VxFilterCutoffMapping::_EvalCutoff(100.0f - in_fValue, VxAudioLibSettings::g_pipelineCoreFrequency);
}

VX::VxBiquadCoefficients VxLpfParamEval::ComputeCoefs(VxReal32 in_fCutoff) {
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  VX_ASSERT(in_fCutoff <= (VxReal32)(uRate / 2));
  const VxReal32 w = 3.1415927f * (in_fCutoff / (VxReal32)uRate);
  const VxReal32 C = 1.0f / std::tan(w);
  const VxReal32 s = 1.4142135f * C;
  const VxReal32 q = C * C;
  const VxReal32 a = 1.0f / ((1.0f + s) + q);
  return VX::VxBiquadCoefficients(a, a + a, a, (2.0f * (1.0f - q)) * a, ((1.0f - s) + q) * a);
}

VX::VxBiquadCoefficients VxHpfParamEval::ComputeCoefs(VxReal32 in_fCutoff) {
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  VX_ASSERT(in_fCutoff <= (VxReal32)(uRate / 2));
  const VxReal32 w = 3.1415927f * (in_fCutoff / (VxReal32)uRate);
  const VxReal32 T = std::tan(w);
  const VxReal32 s = 1.4142135f * T;
  const VxReal32 q = T * T;
  const VxReal32 a = 1.0f / (s + (1.0f + q));
  const VxReal32 b1 = -2.0f * a;
  return VX::VxBiquadCoefficients(a, b1, a, -b1 * (q - 1.0f), ((1.0f + q) - s) * a);
}

// ---- Per-buffer protocol ----

template <class EVAL>
bool VX::ProcessBqfUpdate(VxBQFParams& io_params, VxBiquadCoefficients& io_coefs, VxBiquadMemories* io_pMems,
                          VxUInt32 in_uNumChannels) {
  if (!io_params.bDirty) return io_params.IsBypassed();
  io_params.bDirty = 0;
  if (io_params.bSnapToTarget) {
    io_params.bSnapToTarget = 0;
    io_params.fCurrentPar = io_params.fTargetPar;
    io_params.SetBypassed(EVAL::EvalBypass(io_params.fTargetPar));
    if (io_params.IsBypassed()) {
      for (VxUInt32 c = 0; c < in_uNumChannels; ++c) io_pMems[c] = VxBiquadMemories();
    } else {
      io_coefs = EVAL::ComputeCoefs(EVAL::EvalCutoff(io_params.fTargetPar));
    }
  } else {
    io_params.SetBypassed(EVAL::EvalBypass(io_params.fCurrentPar) && EVAL::EvalBypass(io_params.fTargetPar));
  }
  return io_params.IsBypassed();
}

template <class EVAL>
VX::VxBiquadCoefficients VX::CalculateInterpBiquadCoefficients(VxBQFParams in_params, VxReal32 in_fFraction) {
  const VxReal32 fDiff = in_params.fTargetPar - in_params.fCurrentPar;
  const VxReal32 fStep = fDiff * in_fFraction;
  const VxReal32 fValue = in_params.fCurrentPar + fStep;
  return EVAL::ComputeCoefs(EVAL::EvalCutoff(fValue));
}

template <class EVAL>
void VX::PostProcessInterpBqf(VxBQFParams& io_params) {
  io_params.fCurrentPar = io_params.fTargetPar;
  if (EVAL::EvalBypass(io_params.fTargetPar)) io_params.iBypassCountdown = 4;
}

void VX::PostProcessNonInterpBqf(VxBQFParams& io_params) {
  if (io_params.iBypassCountdown > 0) {
    --io_params.iBypassCountdown;
    if (io_params.iBypassCountdown == 0) io_params.SetBypassed(true);
  }
}

template bool VX::ProcessBqfUpdate<VxLpfParamEval>(VxBQFParams&, VxBiquadCoefficients&, VxBiquadMemories*, VxUInt32);
template bool VX::ProcessBqfUpdate<VxHpfParamEval>(VxBQFParams&, VxBiquadCoefficients&, VxBiquadMemories*, VxUInt32);
template VX::VxBiquadCoefficients VX::CalculateInterpBiquadCoefficients<VxLpfParamEval>(VxBQFParams, VxReal32);
template VX::VxBiquadCoefficients VX::CalculateInterpBiquadCoefficients<VxHpfParamEval>(VxBQFParams, VxReal32);
template void VX::PostProcessInterpBqf<VxLpfParamEval>(VxBQFParams&);
template void VX::PostProcessInterpBqf<VxHpfParamEval>(VxBQFParams&);

// ---- Object ----

VXRESULT CVxSrcLpHpFilter::Init(VxChannelConfig in_config) {
  Term();
  m_ChannelConfig = in_config;
  m_pBqfState = VX::VxInternalBQFState::AllocateBqfState(in_config.uNumChannels);
  if (!m_pBqfState) {
    Term();
    return VX_Fail;
  }
  return VX_Success;
}

void CVxSrcLpHpFilter::Term() {
  // m_ChannelConfig is the configuration the block was allocated for (Init, Transfer).
  VX::VxInternalBQFState::FreeBqfState(m_pBqfState, m_ChannelConfig.uNumChannels);
  m_pBqfState = nullptr;
}

void CVxSrcLpHpFilter::Transfer(CVxSrcLpHpFilter& io_other) {
  Term();
  m_pBqfState = io_other.m_pBqfState;
  io_other.m_pBqfState = nullptr;
  m_LPFPar = io_other.m_LPFPar;
  m_HPFPar = io_other.m_HPFPar;
  m_ChannelConfig = io_other.m_ChannelConfig;
}

VXRESULT CVxSrcLpHpFilter::ChangeChannelConfig(VxChannelConfig in_config) {
  Term();
  m_LPFPar.Reset();
  m_HPFPar.Reset();
  return Init(in_config);
}

void CVxSrcLpHpFilter::ResetMems() {
  if (!m_pBqfState) return;
  for (VxUInt32 c = 0; c < m_ChannelConfig.uNumChannels; ++c) {
    m_pBqfState->pLPFMems[c] = VX::VxBiquadMemories();
    m_pBqfState->pHPFMems[c] = VX::VxBiquadMemories();
  }
}

void CVxSrcLpHpFilter::ResetRamp() {
  m_LPFPar.bSnapToTarget = 1;
  m_HPFPar.bSnapToTarget = 1;
  ResetMems();
}

namespace {
// Whether ProcessBqfUpdate leaves the filter bypassed with no fade owed (its flags alone).
template <class EVAL>
bool UpdateLeavesSteadyBypassed(const VxBQFParams& in_params) {
  if (!in_params.bDirty) return in_params.IsSteadyBypassed();
  const bool bBypassed = in_params.bSnapToTarget
                             ? EVAL::EvalBypass(in_params.fTargetPar)
                             : EVAL::EvalBypass(in_params.fCurrentPar) && EVAL::EvalBypass(in_params.fTargetPar);
  // Turning bypassed from active owes the DC-offset fade (SetBypassed).
  return bBypassed && in_params.IsBypassed() && in_params.IsDcRemoved();
}
}  // namespace

bool CVxSrcLpHpFilter::SettlePendingBypass() {
  if (!m_pBqfState || !UpdateLeavesSteadyBypassed<VxLpfParamEval>(m_LPFPar) ||
      !UpdateLeavesSteadyBypassed<VxHpfParamEval>(m_HPFPar))
    return false;
  const VxUInt32 uCh = m_ChannelConfig.uNumChannels;
  VX::ProcessBqfUpdate<VxLpfParamEval>(m_LPFPar, m_pBqfState->LPFCoefs, m_pBqfState->pLPFMems, uCh);
  VX::ProcessBqfUpdate<VxHpfParamEval>(m_HPFPar, m_pBqfState->HPFCoefs, m_pBqfState->pHPFMems, uCh);
  VX_ASSERT(IsSteadyBypassed());
  return true;
}

void CVxSrcLpHpFilter::SetTargetParam(VxBQFParams& io_params, VxReal32 in_fValue) {
  if (!(in_fValue >= 0.0f)) in_fValue = 0.0f;  // also a NaN
  if (in_fValue > 100.0f) in_fValue = 100.0f;
  if (in_fValue != io_params.fTargetPar) {
    io_params.fTargetPar = in_fValue;
    io_params.bDirty = 1;
  }
}

// ---- Batches ----

namespace VX {
namespace CVxSrcLpHpFilterInternal {

// A batch is run in pieces whose working arrays fit the stack: at most kMaxPieceInputs inputs,
// kMaxPieceChannels channels and kMaxCoefRecords records (blocks × inputs); a list's kernel call
// takes as many channels as kMaxCoefPtrs record pointers (blocks × channels) allow, more calls
// taking the rest. Each call still groups many channels.
constexpr VxUInt32 kMaxPieceInputs = 64;
constexpr VxUInt32 kMaxPieceChannels = 256;
constexpr VxUInt32 kMaxCoefPtrs = 1024;
constexpr VxUInt32 kMaxCoefRecords = 256;
// Frames of a batch (the DC-removal path keeps a ones buffer and a scratch channel on the stack).
constexpr VxUInt32 kMaxFrames = 2048;
constexpr VxUInt32 kMaxBlocks = kMaxFrames / 8;
// The lists' 16-bit indices count from the start of their piece, never of the batch: a batch of
// any size (65,536 voices and more) runs piece after piece with the same records.
static_assert(kMaxPieceInputs <= 65536u, "a piece's entry indices fit the lists' 16-bit records");

struct Lists {
  // Pair lists: entry indices into the piece. Non-pair lists: [0, lpfEnd) low-pass only,
  // [lpfEnd, hpfEnd) high-pass only.
  VxUInt16 dc[kMaxPieceInputs], bypass[kMaxPieceInputs], interpPair[kMaxPieceInputs], pair[kMaxPieceInputs];
  VxUInt16 interpSingle[kMaxPieceInputs], single[kMaxPieceInputs];
  VxUInt32 uNumDc = 0, uNumBypass = 0, uNumInterpPair = 0, uNumPair = 0;
  VxUInt32 uInterpLpfEnd = 0, uInterpHpfEnd = 0, uLpfEnd = 0, uHpfEnd = 0;
};

struct Batch {
  CVxSrcLpHpFilter* const* ppFilters;
  const VxAudioBuffer* const* ppInputs;
  VxAudioBuffer* const* ppOutputs;  // filter only
  // Mixing: one output and each input's attenuation and volume matrices.
  VxAudioBuffer* pMixOut = nullptr;
  const VxRamp* pRamps = nullptr;
  const VxReal32* const* ppPrev = nullptr;
  const VxReal32* const* ppNext = nullptr;
  VxReal32* apMixOut[256];
  VxUInt32 uNumOut = 0;
  VxUInt32 uFrames;
  VxUInt32 uPeriod;
  VxUInt32 uBlocks;
  VxUInt32 aLens[kMaxBlocks];

  bool Mixing() const { return pMixOut != nullptr; }
  CVxSrcLpHpFilter& F(VxUInt32 i) const { return *ppFilters[i]; }
  const VxAudioBuffer& In(VxUInt32 i) const { return ppInputs ? *ppInputs[i] : *ppOutputs[i]; }
  VxAudioBuffer& Out(VxUInt32 i) const { return *ppOutputs[i]; }
  VxUInt32 NumChannels(VxUInt32 i) const {
    const VxUInt32 uBuf = In(i).NumChannels();
    const VxUInt32 uCfg = F(i).GetChannelConfig().uNumChannels;
    VX_ASSERT(uBuf <= uCfg);
    return uBuf < uCfg ? uBuf : uCfg;
  }
  // Input i's floats (a deferred 16-bit input gets them written now: the batch is its only reader).
  const VxReal32* InChannel(VxUInt32 i, VxUInt32 c) const {
    In(i).MaterializePendingI16();
    return static_cast<const VxReal32*>(In(i).pData) + (size_t)c * In(i).MaxFrames();
  }
  VxReal32* OutChannel(VxUInt32 i, VxUInt32 c) const {
    return static_cast<VxReal32*>(Out(i).pData) + (size_t)c * Out(i).MaxFrames();
  }
  const VxReal32* PrevRow(VxUInt32 i, VxUInt32 c) const { return VX::SpeakerVolumes::Matrix::GetChannel(ppPrev[i], c, uNumOut); }
  const VxReal32* NextRow(VxUInt32 i, VxUInt32 c) const { return VX::SpeakerVolumes::Matrix::GetChannel(ppNext[i], c, uNumOut); }
  void Block(VxUInt32 k, VxUInt32& out_uStart, VxUInt32& out_uLen) const {
    out_uStart = k * uPeriod;
    const VxUInt32 uLeft = uFrames - out_uStart;
    out_uLen = uLeft < uPeriod ? uLeft : uPeriod;
  }
  VxReal32 Fraction(VxUInt32 k) const {
    VxUInt32 s, len;
    Block(k, s, len);
    return (VxReal32)(s + len) / (VxReal32)uFrames;
  }
};

// Both memory records of a bypassed channel follow the last two samples of what passes it.
// (x[n−2], x[n−1]) lands on (fY2, fY1) and on (fX2, fX1): two copies of the pair.
static_assert(offsetof(VxBiquadMemories, fY1) == offsetof(VxBiquadMemories, fY2) + sizeof(VxReal32) &&
                  offsetof(VxBiquadMemories, fX1) == offsetof(VxBiquadMemories, fX2) + sizeof(VxReal32),
              "each pair of memories is contiguous, oldest first");
VX_FORCEINLINE void FollowSignal(VxBiquadMemories& io_mem, const VxReal32* in_pX, VxUInt32 in_uFrames) {
  VxUInt8* pMem = reinterpret_cast<VxUInt8*>(&io_mem);
  std::memcpy(pMem + offsetof(VxBiquadMemories, fY2), in_pX + in_uFrames - 2, 2 * sizeof(VxReal32));
  std::memcpy(pMem + offsetof(VxBiquadMemories, fX2), in_pX + in_uFrames - 2, 2 * sizeof(VxReal32));
}
// Both memory records of a channel (and those of a second filter's channel when given) hold the
// pair (x[n−2], x[n−1]).
VX_FORCEINLINE void FollowPair(VxBiquadMemories* io_pLp, VxBiquadMemories* io_pHp, VxBiquadMemories* io_pLp2,
                               VxBiquadMemories* io_pHp2, VxUInt32 c, VxReal32 x2, VxReal32 x1) {
  io_pLp[c].fY2 = io_pLp[c].fX2 = io_pHp[c].fY2 = io_pHp[c].fX2 = x2;
  io_pLp[c].fY1 = io_pLp[c].fX1 = io_pHp[c].fY1 = io_pHp[c].fX1 = x1;
  if (io_pLp2) {
    io_pLp2[c].fY2 = io_pLp2[c].fX2 = io_pHp2[c].fY2 = io_pHp2[c].fX2 = x2;
    io_pLp2[c].fY1 = io_pLp2[c].fX1 = io_pHp2[c].fY1 = io_pHp2[c].fX1 = x1;
  }
}
// The same from a deferred buffer read at a step (kept out of the common road's way): each of the
// last two frames is interpolated once, whichever number of filters follows it.
__attribute__((noinline)) void FollowPendingLerp(const VxAudioBuffer& in_buf, VxUInt32 in_uChannels, VxUInt32 in_uFrames,
                                                VxBiquadMemories* io_pLp, VxBiquadMemories* io_pHp,
                                                VxBiquadMemories* io_pLp2, VxBiquadMemories* io_pHp2) {
  for (VxUInt32 c = 0; c < in_uChannels; ++c)
    FollowPair(io_pLp, io_pHp, io_pLp2, io_pHp2, c, in_buf.SampleAt(c, in_uFrames - 2), in_buf.SampleAt(c, in_uFrames - 1));
}
// Both memory records of each channel of a bypassed filter (of in_uFilterChannels) follow its
// input; io_pAlso (null: none): a second filter's block of as many channels, whose memories follow
// the same input (its last frames read and converted once for both).
VX_FORCEINLINE void FollowInput(const VxAudioBuffer& in_buf, VxUInt32 in_uFilterChannels, VxUInt32 in_uFrames,
                                VxInternalBQFState& io_state, VxInternalBQFState* io_pAlso = nullptr) {
  const VxUInt32 uBuf = in_buf.NumChannels();
  VX_ASSERT(uBuf <= in_uFilterChannels);
  const VxUInt32 uIn = uBuf < in_uFilterChannels ? uBuf : in_uFilterChannels;
  const size_t uStride = in_buf.MaxFrames();
  // From the block's address: the head's line stays untouched.
  VxBiquadMemories* pLp = io_state.LPFMemsAt();
  VxBiquadMemories* pHp = pLp + in_uFilterChannels;
  VxBiquadMemories* pLp2 = io_pAlso ? io_pAlso->LPFMemsAt() : nullptr;
  VxBiquadMemories* pHp2 = io_pAlso ? pLp2 + in_uFilterChannels : nullptr;
  if (in_buf.IsPendingI16()) {
    // Deferred 16-bit content: its float block is not written yet; the last two frames are read
    // from the 16-bit frames (at the step, out of line, for a buffer read at one).
    VX_ASSERT(in_uFrames >= 2 && in_uFrames <= uStride);
    if (in_buf.uPendingSkip) {
      FollowPendingLerp(in_buf, uIn, in_uFrames, pLp, pHp, pLp2, pHp2);
      return;
    }
    const VxInt16* pLast2 = in_buf.pPendingI16 + (size_t)(in_uFrames - 2) * uBuf;
    for (VxUInt32 c = 0; c < uIn; ++c)
      FollowPair(pLp, pHp, pLp2, pHp2, c, (VxReal32)pLast2[c] * (1.0f / 32768.0f),
                 (VxReal32)pLast2[uBuf + c] * (1.0f / 32768.0f));
    return;
  }
  const VxReal32* pX = static_cast<const VxReal32*>(in_buf.pData);
  for (VxUInt32 c = 0; c < uIn; ++c, pX += uStride) {
    FollowSignal(pLp[c], pX, in_uFrames);
    FollowSignal(pHp[c], pX, in_uFrames);
    if (pLp2) {
      FollowSignal(pLp2[c], pX, in_uFrames);
      FollowSignal(pHp2[c], pX, in_uFrames);
    }
  }
}

// Asks for the lines a steadily bypassed input's memory follow touches (its filter's memory
// records and the input's last frames) a few inputs ahead: each is a separate block whose load
// would otherwise stall the walk. A hint only: nothing is read through it.
constexpr VxUInt32 kPrefetchAhead = 4;
VX_FORCEINLINE void PrefetchFollow(const CVxSrcLpHpFilter& in_f, const VxAudioBuffer& in_buf, VxUInt32 in_uFrames) {
  if (VxInternalBQFState* pState = in_f.State()) PrefetchWrite(pState->LPFMemsAt());
  if (in_buf.pPendingI16) {
    // The media frame under the last two frames' positions.
    const size_t uFrame =
        in_buf.uPendingSkip ? (in_buf.PendingLerp().uPos + (in_uFrames - 2) * in_buf.uPendingSkip) >> 16 : in_uFrames - 2;
    PrefetchRead(in_buf.pPendingI16 + uFrame * in_buf.NumChannels());
  }
  else if (in_buf.pData)
    PrefetchRead(static_cast<const VxReal32*>(in_buf.pData) + in_uFrames - 2);
}

// Takes the inputs of one piece from in_uFirst (at most in_uMaxCount, and no more than
// kMaxPieceChannels channels unless a single input has more), updates their parameter states,
// sorts them into the lists and returns how many it took.
VxUInt32 Preprocess(const Batch& b, VxUInt32 in_uFirst, VxUInt32 in_uMaxCount, Lists& out_lists) {
  CVxSrcLpHpFilter* const* ppFilters = b.ppFilters + in_uFirst;
  const VxAudioBuffer* const* ppIn = (b.ppInputs ? b.ppInputs : b.ppOutputs) + in_uFirst;
  const VxUInt32 uFrames = b.uFrames;
  VxUInt32 uChannels = 0;
  VxUInt32 j = 0;
  for (VxUInt32 k = 1; k < kPrefetchAhead && k < in_uMaxCount; ++k) PrefetchFollow(*ppFilters[k], *ppIn[k], uFrames);
  for (; j < in_uMaxCount; ++j) {
    if (j + kPrefetchAhead < in_uMaxCount) PrefetchFollow(*ppFilters[j + kPrefetchAhead], *ppIn[j + kPrefetchAhead], uFrames);
    CVxSrcLpHpFilter& f = *ppFilters[j];
    const VxUInt32 uCh = f.GetChannelConfig().uNumChannels;
    if (j > 0 && uChannels + uCh > kMaxPieceChannels) break;
    uChannels += uCh;
    VxInternalBQFState* pState = f.State();
    // A filter whose Init failed must not be handed over; should one be, its input is left out.
    VX_ASSERT(pState != nullptr);
    if (!pState) continue;
    const VxUInt16 idx = (VxUInt16)j;
    // The common case, told from the flags alone: the update would change nothing and the
    // input goes to the bypass list.
    if (f.IsSteadyBypassed()) {
      out_lists.bypass[out_lists.uNumBypass++] = idx;
      FollowInput(*ppIn[j], uCh, uFrames, *pState);
      continue;
    }
    const bool bLpBypassed = ProcessBqfUpdate<VxLpfParamEval>(f.LPFParams(), pState->LPFCoefs, pState->pLPFMems, uCh);
    const bool bHpBypassed = ProcessBqfUpdate<VxHpfParamEval>(f.HPFParams(), pState->HPFCoefs, pState->pHPFMems, uCh);
    const bool bFadeOwed = !(f.LPFParams().IsDcRemoved() && f.HPFParams().IsDcRemoved());
    const bool bMoving = f.LPFParams().IsInterpolating() || f.HPFParams().IsInterpolating();
    if (bFadeOwed) {
      out_lists.dc[out_lists.uNumDc++] = idx;
    } else if (bLpBypassed && bHpBypassed) {
      out_lists.bypass[out_lists.uNumBypass++] = idx;
      // The memories follow the signal now, while the filter's state is at hand (the bypass
      // pass only copies or mixes).
      FollowInput(*ppIn[j], uCh, uFrames, *pState);
    } else if (!bLpBypassed && !bHpBypassed) {
      if (bMoving)
        out_lists.interpPair[out_lists.uNumInterpPair++] = idx;
      else
        out_lists.pair[out_lists.uNumPair++] = idx;
    } else {
      VxUInt16* pList = bMoving ? out_lists.interpSingle : out_lists.single;
      VxUInt32& uLpfEnd = bMoving ? out_lists.uInterpLpfEnd : out_lists.uLpfEnd;
      VxUInt32& uHpfEnd = bMoving ? out_lists.uInterpHpfEnd : out_lists.uHpfEnd;
      if (bLpBypassed) {
        pList[uHpfEnd++] = idx;
      } else {
        // Low-pass entries stay in front, in input order.
        pList[uHpfEnd] = pList[uLpfEnd];
        pList[uLpfEnd] = idx;
        ++uLpfEnd;
        ++uHpfEnd;
      }
    }
  }
  return j;
}

// The channel entries of a list, in list order, channels in order.
struct Entries {
  const VxReal32* apIn[kMaxPieceChannels];
  VxReal32* apOut[kMaxPieceChannels];
  VxRamp aRamps[kMaxPieceChannels];
  const VxReal32* apPrev[kMaxPieceChannels];
  const VxReal32* apNext[kMaxPieceChannels];
  VxUInt32 uNum = 0;

  // in_bDeferred: a mixing entry read from the input's 16-bit frames (no float pointer).
  void Add(const Batch& b, VxUInt32 i, VxUInt32 c, bool in_bDeferred = false) {
    apIn[uNum] = in_bDeferred ? nullptr : b.InChannel(i, c);
    if (b.Mixing()) {
      aRamps[uNum] = b.pRamps[i];
      apPrev[uNum] = b.PrevRow(i, c);
      apNext[uNum] = b.NextRow(i, c);
    } else {
      apOut[uNum] = b.OutChannel(i, c);
    }
    ++uNum;
  }
};

void ExecuteBypass(const Batch& b, VxUInt32 in_uFirst, const Lists& l) {
  if (l.uNumBypass == 0) return;
  if (!b.Mixing()) {
    for (VxUInt32 n = 0; n < l.uNumBypass; ++n) {
      const VxUInt32 i = in_uFirst + l.bypass[n];
      const VxAudioBuffer& in = b.In(i);
      VxAudioBuffer& out = b.Out(i);
      if (in.pData != out.pData && out.pData) {
        in.MaterializePendingI16();
        std::memcpy(out.pData, in.pData, (size_t)b.uFrames * in.NumChannels() * sizeof(VxReal32));
      }
    }
    return;
  }
  // A deferred 16-bit input goes into the mix from its frames: its floats are never written.
  Entries e;
  VxMixI16Input aI16[kMaxPieceChannels];
  bool bAnyDeferred = false;
  for (VxUInt32 n = 0; n < l.uNumBypass; ++n) {
    const VxUInt32 i = in_uFirst + l.bypass[n];
    const VxAudioBuffer& in = b.In(i);
    const bool bDeferred = in.IsPendingI16();
    bAnyDeferred |= bDeferred;
    const VxUInt32 uCh = b.NumChannels(i);
    for (VxUInt32 c = 0; c < uCh; ++c) {
      if (bDeferred)
        aI16[e.uNum] = VxMixI16InputOf(in, c);
      else
        aI16[e.uNum].pFrames = nullptr;
      e.Add(b, i, c, bDeferred);
    }
  }
  if (bAnyDeferred)
    VxMixer::ProcessMixI16(e.apIn, aI16, b.apMixOut, e.aRamps, e.apPrev, e.apNext, b.uFrames, e.uNum, b.uNumOut);
  else
    VxMixer::ProcessMix(e.apIn, b.apMixOut, e.aRamps, e.apPrev, e.apNext, b.uFrames, e.uNum, b.uNumOut);
}

// Pair lists, interpolated (B blocks, a low-pass and a high-pass record per block and entry) or
// fixed (one block of N with the stored records): every channel of every entry in one kernel call.
void ExecutePair(const Batch& b, VxUInt32 in_uFirst, const VxUInt16* in_pIdx, VxUInt32 in_uNum, bool in_bInterp) {
  if (in_uNum == 0) return;
  const VxUInt32 uBlocks = in_bInterp ? b.uBlocks : 1;
  VxBiquadCoefficients lpCoefs[kMaxCoefRecords], hpCoefs[kMaxCoefRecords];  // [k × in_uNum + entry]
  const VxBiquadCoefficients* apLp[kMaxCoefPtrs];
  const VxBiquadCoefficients* apHp[kMaxCoefPtrs];
  VxBiquadMemories* apLpMem[kMaxPieceChannels];
  VxBiquadMemories* apHpMem[kMaxPieceChannels];
  Entries e;
  for (VxUInt32 n = 0; n < in_uNum; ++n) {
    const VxUInt32 i = in_uFirst + in_pIdx[n];
    CVxSrcLpHpFilter& f = b.F(i);
    VxInternalBQFState* pState = f.State();
    for (VxUInt32 k = 0; k < uBlocks; ++k) {
      if (in_bInterp) {
        lpCoefs[k * in_uNum + n] = CalculateInterpBiquadCoefficients<VxLpfParamEval>(f.LPFParams(), b.Fraction(k));
        hpCoefs[k * in_uNum + n] = CalculateInterpBiquadCoefficients<VxHpfParamEval>(f.HPFParams(), b.Fraction(k));
      } else {
        lpCoefs[n] = pState->LPFCoefs;
        hpCoefs[n] = pState->HPFCoefs;
      }
    }
    const VxUInt32 uCh = b.NumChannels(i);
    for (VxUInt32 c = 0; c < uCh; ++c) {
      apLpMem[e.uNum] = &pState->pLPFMems[c];
      apHpMem[e.uNum] = &pState->pHPFMems[c];
      e.Add(b, i, c);
    }
  }
  // Record pointers, block-major ([k × channel entries + entry]), for as many channel entries
  // per kernel call as the pointer arrays hold; channels are independent, so calls may split them.
  VxUInt16 aOwner[kMaxPieceChannels];
  {
    VxUInt32 uEntry = 0;
    for (VxUInt32 n = 0; n < in_uNum; ++n) {
      const VxUInt32 uCh = b.NumChannels(in_uFirst + in_pIdx[n]);
      for (VxUInt32 c = 0; c < uCh; ++c) aOwner[uEntry++] = (VxUInt16)n;
    }
  }
  const VxUInt32 uWhole = b.uFrames;
  const VxUInt32* pLens = in_bInterp ? b.aLens : &uWhole;
  const VxUInt32 uChunk = kMaxCoefPtrs / uBlocks;
  for (VxUInt32 j0 = 0; j0 < e.uNum; j0 += uChunk) {
    const VxUInt32 uCount = e.uNum - j0 < uChunk ? e.uNum - j0 : uChunk;
    for (VxUInt32 j = 0; j < uCount; ++j)
      for (VxUInt32 k = 0; k < uBlocks; ++k) {
        apLp[k * uCount + j] = &lpCoefs[k * in_uNum + aOwner[j0 + j]];
        apHp[k * uCount + j] = &hpCoefs[k * in_uNum + aOwner[j0 + j]];
      }
    if (b.Mixing())
      VxMixer::ProcessPairedInterpBiquadFilterAndMix(e.apIn + j0, apLp, apLpMem + j0, apHp, apHpMem + j0, b.apMixOut,
                                                     e.aRamps + j0, e.apPrev + j0, e.apNext + j0, pLens, uBlocks, uCount,
                                                     b.uNumOut);
    else
      VxMixer::ProcessPairedInterpBiquadFilter(e.apIn + j0, e.apOut + j0, apLp, apLpMem + j0, apHp, apHpMem + j0, pLens,
                                               uBlocks, uCount);
  }
  if (in_bInterp) {
    // The stored records are those of the last block (the target's).
    for (VxUInt32 n = 0; n < in_uNum; ++n) {
      VxInternalBQFState* pState = b.F(in_uFirst + in_pIdx[n]).State();
      pState->LPFCoefs = lpCoefs[(uBlocks - 1) * in_uNum + n];
      pState->HPFCoefs = hpCoefs[(uBlocks - 1) * in_uNum + n];
    }
  }
}

// Non-pair lists: entries below in_uLpfEnd run their low-pass filter, the others their high-pass.
void ExecuteSingle(const Batch& b, VxUInt32 in_uFirst, const VxUInt16* in_pIdx, VxUInt32 in_uLpfEnd, VxUInt32 in_uHpfEnd,
                   bool in_bInterp) {
  if (in_uHpfEnd == 0) return;
  VX_ASSERT(in_uLpfEnd <= in_uHpfEnd);
  const VxUInt32 uNum = in_uHpfEnd;
  const VxUInt32 uBlocks = in_bInterp ? b.uBlocks : 1;
  VxBiquadCoefficients coefs[kMaxCoefRecords];  // [k × uNum + entry]
  const VxBiquadCoefficients* apCoefs[kMaxCoefPtrs];
  VxBiquadMemories* apMem[kMaxPieceChannels];
  Entries e;
  for (VxUInt32 n = 0; n < uNum; ++n) {
    const VxUInt32 i = in_uFirst + in_pIdx[n];
    CVxSrcLpHpFilter& f = b.F(i);
    VxInternalBQFState* pState = f.State();
    const bool bLp = n < in_uLpfEnd;
    for (VxUInt32 k = 0; k < uBlocks; ++k) {
      if (in_bInterp)
        coefs[k * uNum + n] = bLp ? CalculateInterpBiquadCoefficients<VxLpfParamEval>(f.LPFParams(), b.Fraction(k))
                                  : CalculateInterpBiquadCoefficients<VxHpfParamEval>(f.HPFParams(), b.Fraction(k));
      else
        coefs[n] = bLp ? pState->LPFCoefs : pState->HPFCoefs;
    }
    const VxUInt32 uCh = b.NumChannels(i);
    for (VxUInt32 c = 0; c < uCh; ++c) {
      apMem[e.uNum] = bLp ? &pState->pLPFMems[c] : &pState->pHPFMems[c];
      e.Add(b, i, c);
    }
  }
  VxUInt16 aOwner[kMaxPieceChannels];
  {
    VxUInt32 uEntry = 0;
    for (VxUInt32 n = 0; n < uNum; ++n) {
      const VxUInt32 uCh = b.NumChannels(in_uFirst + in_pIdx[n]);
      for (VxUInt32 c = 0; c < uCh; ++c) aOwner[uEntry++] = (VxUInt16)n;
    }
  }
  const VxUInt32 uWhole = b.uFrames;
  const VxUInt32* pLens = in_bInterp ? b.aLens : &uWhole;
  const VxUInt32 uChunk = kMaxCoefPtrs / uBlocks;
  for (VxUInt32 j0 = 0; j0 < e.uNum; j0 += uChunk) {
    const VxUInt32 uCount = e.uNum - j0 < uChunk ? e.uNum - j0 : uChunk;
    for (VxUInt32 j = 0; j < uCount; ++j)
      for (VxUInt32 k = 0; k < uBlocks; ++k) apCoefs[k * uCount + j] = &coefs[k * uNum + aOwner[j0 + j]];
    if (b.Mixing())
      VxMixer::ProcessInterpBiquadFilterAndMix(e.apIn + j0, apCoefs, apMem + j0, b.apMixOut, e.aRamps + j0, e.apPrev + j0,
                                               e.apNext + j0, pLens, uBlocks, uCount, b.uNumOut);
    else
      VxMixer::ProcessInterpBiquadFilter(e.apIn + j0, e.apOut + j0, apCoefs, apMem + j0, pLens, uBlocks, uCount);
  }
  for (VxUInt32 n = 0; n < uNum; ++n) {
    CVxSrcLpHpFilter& f = b.F(in_uFirst + in_pIdx[n]);
    VxInternalBQFState* pState = f.State();
    const bool bLp = n < in_uLpfEnd;
    if (in_bInterp) (bLp ? pState->LPFCoefs : pState->HPFCoefs) = coefs[(uBlocks - 1) * uNum + n];
    // The bypassed partner follows the signal that passes it.
    const VxUInt32 uCh = f.GetChannelConfig().uNumChannels;
    for (VxUInt32 c = 0; c < uCh; ++c) {
      if (bLp) {
        const VxBiquadMemories& m = pState->pLPFMems[c];
        VxBiquadMemories& p = pState->pHPFMems[c];
        p.fY2 = m.fY2;
        p.fY1 = m.fY1;
        p.fX2 = m.fY2;
        p.fX1 = m.fY1;
      } else {
        const VxBiquadMemories& m = pState->pHPFMems[c];
        VxBiquadMemories& p = pState->pLPFMems[c];
        p.fY2 = m.fX2;
        p.fY1 = m.fX1;
        p.fX2 = m.fX2;
        p.fX1 = m.fX1;
      }
    }
  }
}

// The fade of a filter that has just turned bypassed: its last output minus last input, faded
// to nothing over the buffer; then the memories follow the faded signal.
void ProcessDcOffsetToBypass(bool in_bFadeDone, VxBiquadMemories& io_mem, const VxReal32* in_pOnes, VxReal32* io_pSignal,
                             VxReal32 in_fOneOverN, VxUInt32 in_uFrames) {
  if (!in_bFadeDone) {
    const VxReal32 d = io_mem.fY1 - io_mem.fX1;
    VxMixer::MixChannel(in_pOnes, io_pSignal, d, (0.0f - d) * in_fOneOverN, in_uFrames);
  }
  FollowSignal(io_mem, io_pSignal, in_uFrames);
}

// One channel over N frames: with several records, block k over its length with record k.
void ProcessSingleChannelBiquad(const Batch& b, const VxReal32* in_pIn, VxReal32* out_pOut, const VxBiquadCoefficients* in_pCoefs,
                                VxBiquadMemories& io_mem, VxUInt32 in_uNumRecords) {
  VxBiquadMemories* pMem = &io_mem;
  for (VxUInt32 k = 0; k < in_uNumRecords; ++k) {
    VxUInt32 uStart = 0, uLen = b.uFrames;
    if (in_uNumRecords > 1) b.Block(k, uStart, uLen);
    const VxReal32* pIn = in_pIn + uStart;
    VxReal32* pOut = out_pOut + uStart;
    const VxBiquadCoefficients* pC = &in_pCoefs[k];
    VxMixer::ProcessInterpBiquadFilter(&pIn, &pOut, &pC, &pMem, &uLen, 1, 1);
  }
}

void ExecuteDcRemoval(const Batch& b, VxUInt32 in_uFirst, const Lists& l) {
  if (l.uNumDc == 0) return;
  alignas(16) VxReal32 aOnes[kMaxFrames];
  alignas(16) VxReal32 aScratch[kMaxFrames];
  for (VxUInt32 n = 0; n < b.uFrames; ++n) aOnes[n] = 1.0f;
  const VxReal32 fOneOverN = 1.0f / (VxReal32)b.uFrames;
  VxBiquadCoefficients lp[kMaxBlocks], hp[kMaxBlocks];
  for (VxUInt32 e = 0; e < l.uNumDc; ++e) {
    const VxUInt32 i = in_uFirst + l.dc[e];
    CVxSrcLpHpFilter& f = b.F(i);
    VxInternalBQFState* pState = f.State();
    VxBQFParams& lpp = f.LPFParams();
    VxBQFParams& hpp = f.HPFParams();
    const bool bLpBypassed = lpp.IsBypassed(), bHpBypassed = hpp.IsBypassed();
    const bool bLpDone = lpp.IsDcRemoved(), bHpDone = hpp.IsDcRemoved();
    const bool bLpInterp = lpp.IsInterpolating(), bHpInterp = hpp.IsInterpolating();
    const VxUInt32 uLpRecords = bLpInterp ? b.uBlocks : 1;
    const VxUInt32 uHpRecords = bHpInterp ? b.uBlocks : 1;
    if (!bLpBypassed) {
      if (bLpInterp)
        for (VxUInt32 k = 0; k < b.uBlocks; ++k) lp[k] = CalculateInterpBiquadCoefficients<VxLpfParamEval>(lpp, b.Fraction(k));
      else
        lp[0] = pState->LPFCoefs;
    }
    if (!bHpBypassed) {
      if (bHpInterp)
        for (VxUInt32 k = 0; k < b.uBlocks; ++k) hp[k] = CalculateInterpBiquadCoefficients<VxHpfParamEval>(hpp, b.Fraction(k));
      else
        hp[0] = pState->HPFCoefs;
    }
    const VxUInt32 uCh = b.NumChannels(i);
    for (VxUInt32 c = 0; c < uCh; ++c) {
      const VxReal32* pX = b.InChannel(i, c);
      if (bLpBypassed) {
        std::memcpy(aScratch, pX, b.uFrames * sizeof(VxReal32));
        ProcessDcOffsetToBypass(bLpDone, pState->pLPFMems[c], aOnes, aScratch, fOneOverN, b.uFrames);
      } else {
        ProcessSingleChannelBiquad(b, pX, aScratch, lp, pState->pLPFMems[c], uLpRecords);
      }
      if (bHpBypassed)
        ProcessDcOffsetToBypass(bHpDone, pState->pHPFMems[c], aOnes, aScratch, fOneOverN, b.uFrames);
      else
        ProcessSingleChannelBiquad(b, aScratch, aScratch, hp, pState->pHPFMems[c], uHpRecords);
      if (b.Mixing())
        VxMixer::MixOneInNChannels(aScratch, b.pMixOut, b.pMixOut->GetChannelConfig(), b.pRamps[i], b.PrevRow(i, c),
                                   b.NextRow(i, c), fOneOverN, b.uFrames);
      else
        std::memcpy(b.OutChannel(i, c), aScratch, b.uFrames * sizeof(VxReal32));
    }
    if (!bLpBypassed && bLpInterp) pState->LPFCoefs = lp[b.uBlocks - 1];
    if (!bHpBypassed && bHpInterp) pState->HPFCoefs = hp[b.uBlocks - 1];
    lpp.SetDcRemoved();
    hpp.SetDcRemoved();
  }
}

void Postprocess(const Batch& b, VxUInt32 in_uFirst, const Lists& l) {
  for (VxUInt32 e = 0; e < l.uInterpHpfEnd; ++e) {
    CVxSrcLpHpFilter& f = b.F(in_uFirst + l.interpSingle[e]);
    if (e < l.uInterpLpfEnd)
      PostProcessInterpBqf<VxLpfParamEval>(f.LPFParams());
    else
      PostProcessInterpBqf<VxHpfParamEval>(f.HPFParams());
  }
  auto PostBoth = [&](const VxUInt16* in_pIdx, VxUInt32 in_uNum) {
    for (VxUInt32 e = 0; e < in_uNum; ++e) {
      CVxSrcLpHpFilter& f = b.F(in_uFirst + in_pIdx[e]);
      if (f.LPFParams().IsInterpolating())
        PostProcessInterpBqf<VxLpfParamEval>(f.LPFParams());
      else
        PostProcessNonInterpBqf(f.LPFParams());
      if (f.HPFParams().IsInterpolating())
        PostProcessInterpBqf<VxHpfParamEval>(f.HPFParams());
      else
        PostProcessNonInterpBqf(f.HPFParams());
    }
  };
  PostBoth(l.interpPair, l.uNumInterpPair);
  PostBoth(l.dc, l.uNumDc);
  for (VxUInt32 e = 0; e < l.uHpfEnd; ++e) {
    CVxSrcLpHpFilter& f = b.F(in_uFirst + l.single[e]);
    PostProcessNonInterpBqf(e < l.uLpfEnd ? f.LPFParams() : f.HPFParams());
  }
  for (VxUInt32 e = 0; e < l.uNumPair; ++e) {
    CVxSrcLpHpFilter& f = b.F(in_uFirst + l.pair[e]);
    PostProcessNonInterpBqf(f.LPFParams());
    PostProcessNonInterpBqf(f.HPFParams());
  }
}

// Shared checks and block layout; false when the batch cannot run (reported through the hook).
// No limit on the input count: Run cuts the batch into pieces.
bool Prepare(Batch& b) {
  b.uFrames = b.In(0).MaxFrames();
  VX_ASSERT(b.uFrames % 8 == 0);
  VX_ASSERT(b.uFrames >= 8 && b.uFrames <= kMaxFrames);
  if (b.uFrames < 8 || b.uFrames % 8 != 0 || b.uFrames > kMaxFrames) return false;
  b.uPeriod = VxAudioLibSettings::g_uLpfUpdatePeriod ? VxAudioLibSettings::g_uLpfUpdatePeriod : 128;
  b.uBlocks = (b.uFrames - 1) / b.uPeriod + 1;
  for (VxUInt32 k = 0; k < b.uBlocks; ++k) {
    VxUInt32 s;
    b.Block(k, s, b.aLens[k]);
  }
  return true;
}

void Run(Batch& b, VxUInt32 in_uNumInputs) {
  // Inputs per piece: bounded by the stack arrays, the per-block records included.
  const VxUInt32 uMaxInputs = kMaxCoefRecords / b.uBlocks < kMaxPieceInputs ? kMaxCoefRecords / b.uBlocks : kMaxPieceInputs;
  VxUInt32 uFirst = 0;
  while (uFirst < in_uNumInputs) {
    Lists l;
    const VxUInt32 uLeft = in_uNumInputs - uFirst;
    const VxUInt32 uCount = Preprocess(b, uFirst, uLeft < uMaxInputs ? uLeft : uMaxInputs, l);
    if (b.Mixing()) {
      ExecuteDcRemoval(b, uFirst, l);
      ExecutePair(b, uFirst, l.pair, l.uNumPair, false);
      ExecuteSingle(b, uFirst, l.single, l.uLpfEnd, l.uHpfEnd, false);
      ExecutePair(b, uFirst, l.interpPair, l.uNumInterpPair, true);
      ExecuteSingle(b, uFirst, l.interpSingle, l.uInterpLpfEnd, l.uInterpHpfEnd, true);
      ExecuteBypass(b, uFirst, l);
    } else {
      ExecuteDcRemoval(b, uFirst, l);
      // In place, a bypassed input is already its own output.
      if (b.ppInputs) ExecuteBypass(b, uFirst, l);
      ExecutePair(b, uFirst, l.pair, l.uNumPair, false);
      ExecuteSingle(b, uFirst, l.single, l.uLpfEnd, l.uHpfEnd, false);
      ExecutePair(b, uFirst, l.interpPair, l.uNumInterpPair, true);
      ExecuteSingle(b, uFirst, l.interpSingle, l.uInterpLpfEnd, l.uInterpHpfEnd, true);
    }
    Postprocess(b, uFirst, l);
    uFirst += uCount;
  }
}

}  // namespace CVxSrcLpHpFilterInternal
}  // namespace VX

void CVxSrcLpHpFilter::ExecuteSrcLpHpFilters(VxUInt32 in_uNumInputs, CVxSrcLpHpFilter* const* in_ppFilters,
                                             const VxAudioBuffer* const* in_ppInputs, VxAudioBuffer* const* io_ppOutputs) {
  using namespace VX::CVxSrcLpHpFilterInternal;
  if (in_uNumInputs == 0) return;
  Batch b;
  b.ppFilters = in_ppFilters;
  b.ppInputs = in_ppInputs;
  b.ppOutputs = io_ppOutputs;
  if (!Prepare(b)) return;
  Run(b, in_uNumInputs);
}

VX::JobMgr::Job CVxSrcLpHpFilter::ExecuteSrcLpHpFiltersAndMixAsync(VxUInt32 in_uNumInputs, CVxSrcLpHpFilter* const* in_ppFilters,
                                                                   const VxAudioBuffer* const* in_ppInputs,
                                                                   VxAudioBuffer* io_pOutput, const VxRamp* in_pRamps,
                                                                   const VxReal32* const* in_ppPrevVolumes,
                                                                   const VxReal32* const* in_ppNextVolumes, bool /*in_bAsync*/) {
  using namespace VX::CVxSrcLpHpFilterInternal;
  if (in_uNumInputs == 0) return VX::JobMgr::Job();
  VX_ASSERT(in_ppInputs && io_pOutput && in_pRamps && in_ppPrevVolumes && in_ppNextVolumes);
  if (!in_ppInputs || !io_pOutput || !in_pRamps || !in_ppPrevVolumes || !in_ppNextVolumes) return VX::JobMgr::Job();
  Batch b;
  b.ppFilters = in_ppFilters;
  b.ppInputs = in_ppInputs;
  b.ppOutputs = nullptr;
  b.pMixOut = io_pOutput;
  b.pRamps = in_pRamps;
  b.ppPrev = in_ppPrevVolumes;
  b.ppNext = in_ppNextVolumes;
  b.uNumOut = io_pOutput->NumChannels();
  for (VxUInt32 o = 0; o < b.uNumOut; ++o) b.apMixOut[o] = io_pOutput->GetChannel(o);
  if (!Prepare(b)) return VX::JobMgr::Job();
  io_pOutput->uValidFrames = io_pOutput->uMaxFrames;
  Run(b, in_uNumInputs);
  return VX::JobMgr::Job();
}

namespace {
// The bypass pass of MixSteadilyBypassed: each input's channel entries, in input order, handed a
// few at a time to in_mix(inputs, 16-bit frames or null, ramps, prev, next, count); each
// filter's memories follow its input with in_bFollow, and so do those of in_ppAlso[i] when given
// (the input's last frames read once for both).
template <class MIX>
VX_FORCEINLINE void ForBypassedEntries(VxUInt32 in_uNumInputs, CVxSrcLpHpFilter* const* in_ppFilters,
                                       const VxAudioBuffer* const* in_ppInputs, const VxRamp* in_pRamps,
                                       const VxReal32* const* in_ppPrevVolumes, const VxReal32* const* in_ppNextVolumes,
                                       VxUInt32 in_uFrames, VxUInt32 in_uNumOut, bool in_bFollow,
                                       CVxSrcLpHpFilter* const* in_ppAlso, MIX in_mix) {
  using namespace VX::CVxSrcLpHpFilterInternal;
  constexpr VxUInt32 kEntries = 16;
  const VxReal32* apIn[kEntries];
  VxMixI16Input aI16[kEntries];
  VxRamp aRamps[kEntries];
  const VxReal32* apPrev[kEntries];
  const VxReal32* apNext[kEntries];
  VxUInt32 n = 0;
  bool bAnyDeferred = false;
  auto Flush = [&]() {
    if (n == 0) return;
    in_mix(apIn, bAnyDeferred ? aI16 : nullptr, aRamps, apPrev, apNext, n);
    n = 0;
    bAnyDeferred = false;
  };
  for (VxUInt32 i = 0; i < in_uNumInputs; ++i) {
    CVxSrcLpHpFilter& f = *in_ppFilters[i];
    const VxAudioBuffer& in = *in_ppInputs[i];
    VX_ASSERT(f.IsSteadyBypassed() && f.State() && in.MaxFrames() == in_uFrames);
    if (!f.State()) continue;
    const VxUInt32 uCfg = f.GetChannelConfig().uNumChannels;
    const VxUInt32 uCh = in.NumChannels() < uCfg ? in.NumChannels() : uCfg;
    if (in_bFollow) {
      CVxSrcLpHpFilter* pAlso = in_ppAlso ? in_ppAlso[i] : nullptr;
      VX_ASSERT(!pAlso || (pAlso->IsSteadyBypassed() && pAlso->State() && pAlso->GetChannelConfig().uNumChannels == uCfg));
      // (Two inlined forms: an input with no second filter pays no test for one.)
      if (pAlso)
        FollowInput(in, uCfg, in_uFrames, *f.State(), pAlso->State());
      else
        FollowInput(in, uCfg, in_uFrames, *f.State());
    }
    const bool bDeferred = in.IsPendingI16();
    for (VxUInt32 c = 0; c < uCh; ++c, ++n) {
      if (n == kEntries) Flush();
      bAnyDeferred |= bDeferred;
      // (A float input's entry needs only its null frames.)
      if (bDeferred)
        aI16[n] = VxMixI16InputOf(in, c);
      else
        aI16[n].pFrames = nullptr;
      apIn[n] = bDeferred ? nullptr : static_cast<const VxReal32*>(in.pData) + (size_t)c * in_uFrames;
      aRamps[n] = in_pRamps[i];
      apPrev[n] = VX::SpeakerVolumes::Matrix::GetChannel(in_ppPrevVolumes[i], c, in_uNumOut);
      apNext[n] = VX::SpeakerVolumes::Matrix::GetChannel(in_ppNextVolumes[i], c, in_uNumOut);
    }
  }
  Flush();
}

// The output's channels for the bypass pass; false (nothing to mix) when its layout or frame
// count is outside what the kernels take.
VX_FORCEINLINE bool BypassOutputs(const VxAudioBuffer* const* in_ppInputs, VxAudioBuffer* io_pOutput, VxUInt32& out_uFrames,
                   VxUInt32& out_uNumOut, VxReal32** out_ppOut) {
  using namespace VX::CVxSrcLpHpFilterInternal;
  out_uFrames = in_ppInputs[0]->MaxFrames();
  out_uNumOut = io_pOutput->NumChannels();
  VX_ASSERT(out_uFrames % 8 == 0 && out_uFrames >= 8 && out_uFrames <= kMaxFrames && out_uFrames == io_pOutput->MaxFrames());
  VX_ASSERT(out_uNumOut <= VX::DspCommon::kMaxChannels);
  if (out_uFrames % 8 != 0 || out_uFrames < 8 || out_uFrames > kMaxFrames || out_uNumOut > VX::DspCommon::kMaxChannels)
    return false;
  for (VxUInt32 o = 0; o < out_uNumOut; ++o) out_ppOut[o] = io_pOutput->GetChannel(o);
  return true;
}
}  // namespace

void CVxSrcLpHpFilter::MixSteadilyBypassed(VxUInt32 in_uNumInputs, CVxSrcLpHpFilter* const* in_ppFilters,
                                           const VxAudioBuffer* const* in_ppInputs, VxAudioBuffer* io_pOutput,
                                           const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                           const VxReal32* const* in_ppNextVolumes, bool in_bWriteOutput,
                                           CVxSrcLpHpFilter* const* in_ppAlsoFollowing) {
  VX_ASSERT(in_uNumInputs == 0 || (in_ppFilters && in_ppInputs && io_pOutput && in_pRamps && in_ppPrevVolumes && in_ppNextVolumes));
  VxUInt32 uFrames, uNumOut;
  VxReal32* apOut[VX::DspCommon::kMaxChannels];
  // The first kernel call writes the output; a group that mixes nothing leaves it cleared.
  bool bWrite = in_bWriteOutput;
  const bool bMix = in_uNumInputs != 0 && BypassOutputs(in_ppInputs, io_pOutput, uFrames, uNumOut, apOut);
  if (bMix)
    ForBypassedEntries(in_uNumInputs, in_ppFilters, in_ppInputs, in_pRamps, in_ppPrevVolumes, in_ppNextVolumes, uFrames,
                       uNumOut, true, in_ppAlsoFollowing,
                       [&](const VxReal32* const* in_ppIn, const VxMixI16Input* in_pI16, const VxRamp* in_pR,
                           const VxReal32* const* in_ppP, const VxReal32* const* in_ppN, VxUInt32 in_uCount) {
                         // All float: the float kernel, whose inputs need no look at their kind (the
                         // first call writing: the same kernel with no 16-bit input).
                         if (!in_pI16 && !bWrite)
                           VxMixer::ProcessMix(in_ppIn, apOut, in_pR, in_ppP, in_ppN, uFrames, in_uCount, uNumOut);
                         else
                           VxMixer::ProcessMixI16(in_ppIn, in_pI16, apOut, in_pR, in_ppP, in_ppN, uFrames, in_uCount, uNumOut,
                                                  bWrite);
                         bWrite = false;
                       });
  else if (in_ppAlsoFollowing)
    // Nothing mixed, so no input was followed: the second filters still follow theirs.
    for (VxUInt32 i = 0; i < in_uNumInputs; ++i)
      if (in_ppAlsoFollowing[i]) in_ppAlsoFollowing[i]->FollowSteadilyBypassed(*in_ppInputs[i]);
  if (bWrite && io_pOutput && io_pOutput->HasData())
    std::memset(io_pOutput->pData, 0, (size_t)io_pOutput->NumChannels() * io_pOutput->uMaxFrames * sizeof(VxReal32));
  if ((bMix || in_bWriteOutput) && io_pOutput) io_pOutput->uValidFrames = io_pOutput->uMaxFrames;
}

void CVxSrcLpHpFilter::FollowSteadilyBypassed(const VxAudioBuffer& in_buffer) {
  VX_ASSERT(IsSteadyBypassed());
  if (!m_pBqfState || m_ChannelConfig.uNumChannels != in_buffer.NumChannels() || in_buffer.MaxFrames() < 2) return;
  VX::CVxSrcLpHpFilterInternal::FollowInput(in_buffer, m_ChannelConfig.uNumChannels, in_buffer.MaxFrames(), *m_pBqfState);
}
