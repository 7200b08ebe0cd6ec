/*
 * Computes one audio frame of LFO, envelope and time modulation in two passes over the context
 * list. The first pass ticks each context and copies its parameters into a batch of its kind; the
 * second hands out output slots in the same order, so record and slot are paired by index alone.
 * Only then is sample memory sized and each kind's process run, writing into slots the contexts
 * were already given. A policy picked per record lets the same envelope and time code yield one
 * value or a run of samples. Batches are emptied between frames, not freed, and Term has to run
 * before the engine is destroyed.
 */
#include "modulators/VxModulatorEngine.h"

#include "base/VxAssert.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulator.h"

// ---- Batches ------------------------------------------------------------------------------------

template <class P, class O>
CVxModulatorBatch<P, O>::~CVxModulatorBatch() {
  m_params.Term();
  m_outputs.Term();
  if (m_pBuffer) VxFree(VxMemID_Object, m_pBuffer);
}

template <class P, class O>
VXRESULT CVxModulatorBatch<P, O>::AllocBuffers() {
  // A batch with only control-rate records requires 0 frames, so this succeeds with m_pBuffer
  // still null.
  if (m_uRequiredFrames <= m_uAllocatedFrames) return VX_Success;
  // The old samples are not copied, since the buffer is rewritten each frame. With the allocated
  // count zeroed first, a failed allocation leaves a null buffer of size 0, and the next frame
  // tries again.
  if (m_pBuffer) VxFree(VxMemID_Object, m_pBuffer);
  m_uAllocatedFrames = 0;
  m_pBuffer = (VxReal32*)VxAllocAligned(VxMemID_Object, (size_t)m_uRequiredFrames * sizeof(VxReal32), 16);
  if (!m_pBuffer) return VX_InsufficientMemory;
  m_uAllocatedFrames = m_uRequiredFrames;
  return VX_Success;
}

namespace {

// ---- Output policies ------------------------------------------------------------------------------

inline VxReal32 Max3(VxReal32 a, VxReal32 b, VxReal32 c) {
  const VxReal32 m = a > b ? a : b;
  return m > c ? m : c;
}
// A segment of zero length gets slope 0 instead of a division by zero, so callers need no test for
// an absent attack, decay or release.
inline VxReal32 CalcDelta(VxReal32 in_fAmount, VxUInt32 in_uFrames) {
  return in_uFrames ? in_fAmount / (VxReal32)in_uFrames : 0.0f;
}

// One value per frame: the segments only move the value and the peak.
struct SingleOutputPolicy {
  // No sample grid to respect here, so segment lengths stay exact.
  static VxUInt32 RoundNumFrames(VxUInt32 k) { return k; }
  static VxReal32 Set(VxReal32*&, VxUInt32, VxReal32 x, VxReal32& io_fPeak) {
    if (x > io_fPeak) io_fPeak = x;
    return x;
  }
  static VxReal32 Ramp(VxReal32*&, VxUInt32 k, VxReal32 in_fStart, VxReal32 in_fSlope, VxReal32& io_fPeak) {
    const VxReal32 fEnd = in_fStart + (VxReal32)k * in_fSlope;
    // A straight ramp has its maximum at one of its ends, so testing both is enough for the peak.
    io_fPeak = Max3(io_fPeak, in_fStart, fEnd);
    return fEnd;
  }
};

// One value per sample, four at a time: every segment is a multiple of four samples.
struct BufferOutputPolicy {
  // Rounds to the nearest multiple of four, halves upward: 5 gives 4, 6 gives 8, and 1 gives 0.
  // The sum is made in 64 bits and capped at 0xFFFFFFFC, the largest 32-bit multiple of four, so a
  // huge length cannot wrap to a tiny one.
  static VxUInt32 RoundNumFrames(VxUInt32 k) { return (VxUInt32)(((VxUInt64)k + 2u) & ~3ull) > 0xFFFFFFFCu ? 0xFFFFFFFCu : (VxUInt32)((k + 2ull) & ~3ull); }
  static VxReal32 Set(VxReal32*& io_pBuffer, VxUInt32 k, VxReal32 x, VxReal32& io_fPeak) {
    VX_ASSERT((VxUIntPtr)io_pBuffer % 4 == 0);
    VX_ASSERT(k % 4 == 0);
    for (VxUInt32 i = 0; i < k; i += 4) {
      io_pBuffer[i] = x;
      io_pBuffer[i + 1] = x;
      io_pBuffer[i + 2] = x;
      io_pBuffer[i + 3] = x;
    }
    io_pBuffer += k;
    if (x > io_fPeak) io_fPeak = x;
    return x;
  }
  static VxReal32 Ramp(VxReal32*& io_pBuffer, VxUInt32 k, VxReal32 in_fStart, VxReal32 in_fSlope, VxReal32& io_fPeak) {
    if (k == 0) return in_fStart;
    VX_ASSERT((VxUIntPtr)io_pBuffer % 4 == 0);
    VX_ASSERT(k % 4 == 0);
    // Four neighbouring samples advance together: from 0 with slope 0.01 they are 0, 0.01, 0.02,
    // 0.03, and each then moves by 0.04.
    VxReal32 v0 = in_fStart, v1 = in_fStart + in_fSlope, v2 = in_fStart + 2.0f * in_fSlope, v3 = in_fStart + 3.0f * in_fSlope;
    const VxReal32 step = 4.0f * in_fSlope;
    for (VxUInt32 i = 0; i < k; i += 4) {
      io_pBuffer[i] = v0;
      io_pBuffer[i + 1] = v1;
      io_pBuffer[i + 2] = v2;
      io_pBuffer[i + 3] = v3;
      v0 += step;
      v1 += step;
      v2 += step;
      v3 += step;
    }
    io_pBuffer += k;
    // This is the value one slope past the last sample written, so the next segment starts there
    // without repeating a sample. The clamp keeps rounding error out of that start value; samples
    // already written are not touched.
    VxReal32 fEnd = in_fStart + (VxReal32)k * in_fSlope;
    fEnd = fEnd < 0.0f ? 0.0f : (fEnd > 1.0f ? 1.0f : fEnd);
    io_fPeak = Max3(io_fPeak, in_fStart, fEnd);
    return fEnd;
  }
};

inline VxUInt32 MinU(VxUInt32 a, VxUInt32 b) { return a < b ? a : b; }
// Saturates so that a release frame near the top of the range stays far away instead of wrapping
// round to an early one.
inline VxUInt32 SatAddU(VxUInt32 a, VxUInt32 b) {
  const VxUInt64 s = (VxUInt64)a + b;
  return s > 0xFFFFFFFFull ? 0xFFFFFFFFu : (VxUInt32)s;
}

// Walks the segments in time order, each taking the part of the frame that falls inside it. All
// boundaries are recomputed from the parameters on each call; only the previous value carries the
// curve from frame to frame. A frame of 256 that meets a boundary after 100 frames spends 100 in
// one segment and 156 in the next.
template <class Policy>
void EnvelopeProcess(const VxEnvelopeParams& p, VxUInt32 n, VxEnvelopeOutput& out, VxReal32* buf) {
  VX_ASSERT(p.m_fStartValue >= -0.0f && p.m_fStartValue <= 1.0f);
  VX_ASSERT(p.m_fCurve >= -0.0f && p.m_fCurve <= 1.0f);
  out.m_eNewState = -1;
  out.m_fPeak = p.m_fStartValue;
  VxReal32& peak = out.m_fPeak;
  const VxUInt32 D0 = p.m_uStartOffset & ~3u;
  // T is half the attack: with an attack of 1000 and a curve of 0.2, the first 500 frames climb
  // from 0 to 0.2 and the next 500 from 0.2 to 1.
  const VxUInt32 T = Policy::RoundNumFrames(p.m_uAttack / 2);
  const VxUInt32 Dc = Policy::RoundNumFrames(p.m_uDecay);
  const VxUInt32 Rl = Policy::RoundNumFrames(p.m_uRelease);
  // RS is where the release starts, counted from the end of the delay like the segments before it.
  VxUInt32 RS = SatAddU(D0, Policy::RoundNumFrames(p.m_uReleaseFrame));
  // The elapsed count already includes this frame, so subtracting n gives the position of its
  // first sample.
  VxUInt32 pos = p.m_uElapsedFrames - n;
  VxUInt32 rem = n;
  const VxReal32 curve = p.m_fCurve, sustain = p.m_fSustain;

  // Restart from a level: jump into the attack where it reaches that level.
  if (p.m_fStartValue > 0.0f) {
    // With T = 500 and curve 0.5, a start level of 0.25 lies 250 frames into the attack, and 0.75
    // lies 500 + 500 * 0.25 / 0.5 = 750 frames in. A curve of 1 has no second slope to divide by,
    // so a start level of 1 maps to T.
    const VxReal32 s = p.m_fStartValue;
    VxUInt32 w;
    if (s < curve && curve > 0.0f)
      w = (VxUInt32)((VxReal32)T * s / curve);
    else
      w = curve < 1.0f ? T + (VxUInt32)((VxReal32)T * (s - curve) / (1.0f - curve)) : T;
    w = Policy::RoundNumFrames(w);
    pos += w;
    // The release start moves by the same amount, otherwise the jump would shorten the time before
    // the release.
    RS = SatAddU(RS, w);
  }
  // Any position but 0, including one moved by the jump above, continues from the value the
  // context last had.
  VxReal32 v = pos != 0 ? p.m_fPreviousValue : p.m_fStartValue;

  // Frames of this call that lie before in_uEnd; 0 once the position has passed it, which skips
  // the segment.
  auto span = [&](VxUInt32 in_uEnd) -> VxUInt32 { return pos < in_uEnd ? MinU(rem, in_uEnd - pos) : 0u; };
  auto advance = [&](VxUInt32 k) {
    pos += k;
    rem -= k;
  };

  // a. delay
  if (VxUInt32 k = span(D0)) {
    // The returned 0 is dropped on purpose: v keeps the level from which the attack will ramp.
    Policy::Set(buf, k, 0.0f, peak);
    advance(k);
  }
  // b, c. the two halves of the attack
  const VxUInt32 end1 = MinU(SatAddU(D0, T), RS);
  if (VxUInt32 k = span(end1)) {
    // The slope comes from the full half T even when the release cuts the segment short, so an
    // early release does not steepen the attack.
    v = Policy::Ramp(buf, k, v, CalcDelta(curve, T), peak);
    advance(k);
  }
  const VxUInt32 end2 = MinU(SatAddU(D0, 2 * T), RS);
  if (VxUInt32 k = span(end2)) {
    v = Policy::Ramp(buf, k, v, CalcDelta(1.0f - curve, T), peak);
    advance(k);
  }
  // d. decay
  const VxUInt32 decayEnd = SatAddU(end2, Dc);
  const VxUInt32 end3 = MinU(decayEnd, RS);
  const VxReal32 ds = CalcDelta(sustain - 1.0f, Dc);
  if (VxUInt32 k = span(end3)) {
    v = Policy::Ramp(buf, k, v, ds, peak);
    advance(k);
  }
  // e. a release before the decay ended: from the level reached, or crossfading onto the line
  // a release from the sustain level follows.
  VxUInt32 X = 0;
  VxReal32 releaseLevel = sustain;
  VxReal32 drop = 0.0f;
  const bool bAttackCut = RS < SatAddU(D0, 2 * T);
  // Without a decay, decayEnd equals RS when the release cuts the attack, so the first test misses
  // that case and the second catches it.
  if (decayEnd > RS || (Dc == 0 && bAttackCut)) {
    // The level is rebuilt from the slopes because in later frames v is already partway down the
    // release. With T = 500, curve 0.5 and RS 250 frames into the attack, L is 0.25.
    const VxReal32 L = T == 0 ? 1.0f
                              : CalcDelta(curve, T) * (VxReal32)(end1 - D0) + CalcDelta(1.0f - curve, T) * (VxReal32)(end2 - end1);
    const VxReal32 over = L - sustain;
    if (over <= 0.0f || Dc == 0) {
      releaseLevel = L;
    } else {
      // Sustain 0.5, no attack, decay 1000, release 800, RS 400: the level at RS is 0.8. The
      // shortest of 800, 600 and 1000 is halved, so X = 300, and drop = 0.5 / 800 * 300 = 0.1875.
      // The crossfade goes from 0.8 to 0.3125, and the remaining 500 frames fall at 0.000625 per
      // frame, the slope of a release from sustain.
      const VxUInt32 toSustain = ds != 0.0f ? (VxUInt32)(-over / ds) : 0u;
      X = Policy::RoundNumFrames(MinU(MinU(Rl, decayEnd - RS), toSustain) / 2);
      drop = -CalcDelta(-sustain, Rl) * (VxReal32)X;
      if (X == 0) releaseLevel = sustain;
      const VxUInt32 xEnd = SatAddU(end3, X);
      if (VxUInt32 k = span(xEnd)) {
        v = Policy::Ramp(buf, k, v, CalcDelta(-(over + ds * (VxReal32)(end3 - end2) + drop), X), peak);
        advance(k);
      }
    }
  }
  // f. sustain
  if (rem > 0 && pos < RS) {
    const VxUInt32 k = MinU(rem, RS - pos);
    v = Policy::Set(buf, k, sustain, peak);
    advance(k);
  }
  // g. release
  const VxUInt32 releaseEnd = SatAddU(RS, Rl);
  if (VxUInt32 k = span(releaseEnd)) {
    // After a crossfade only Rl - X frames remain, so the release still ends at RS + Rl.
    const VxReal32 slope = X == 0 ? CalcDelta(-releaseLevel, Rl) : CalcDelta(-(sustain - drop), Rl - X);
    v = Policy::Ramp(buf, k, v, slope, peak);
    advance(k);
  }
  // h. end
  if (rem > 0 && pos >= releaseEnd) {
    // Reached only with frames left over: a release ending exactly on the frame's last sample
    // reports Finished in the next frame.
    Policy::Set(buf, rem, 0.0f, peak);
    v = 0.0f;
    out.m_eNewState = VxModulatorState_Finished;
  }
  out.m_fValue = v;
}

// Gives one time value for the whole frame; the buffer policy merely repeats it for each sample.
template <class Policy>
void TimeModProcess(const VxTimeModParams& p, VxUInt32 n, VxTimeModOutput& out, VxReal32* buf) {
  out.m_eNewState = -1;
  out.m_fPeak = 0.0f;
  VxUInt32 t = p.m_uElapsedFrames;
  // Loops the time: with a duration of 1000 and a total of 3000, 2300 becomes 300. From the total
  // onward nothing wraps, and the clamp below holds the value at the duration. The last test
  // avoids a modulo by zero.
  if (t > p.m_uDuration && t < p.m_uTotalDuration && p.m_uDuration != 0) t %= p.m_uDuration;
  VxReal32 fValue = VxModulatorTime::FramesToSeconds(MinU(t, p.m_uDuration));
  if (t >= p.m_uReleaseFrame) {
    fValue = VxModulatorTime::FramesToSeconds(p.m_uDuration);
    out.m_eNewState = VxModulatorState_Finished;
  }
  Policy::Set(buf, n, fValue, out.m_fPeak);
  out.m_fValue = fValue;
  out.m_fPeak = fValue;
}

}  // namespace

void CVxLFOProcess::Process(const VxLFOParams& p, VxUInt32 n, VxLFOOutput& out, VxReal32* buf) {
  out.m_eNewState = -1;
  // The oscillator is advanced in the output slot; the parameter record keeps the state from the
  // start of the frame.
  out.m_lfo = p.m_lfo;
  const VxUInt32 uElapsed = p.m_uElapsedFrames;
  const VxUInt32 uFrom = uElapsed - n;
  // Depth grows linearly over the attack: depth 0.8, attack 1000 and a frame from 256 to 512 give
  // 0.2048 rising to 0.4096. An attack of 0 fails the comparison, so it never reaches the
  // division.
  const VxReal32 fStartDepth = uFrom < p.m_uAttack ? p.m_fDepth * (VxReal32)uFrom / (VxReal32)p.m_uAttack : p.m_fDepth;
  DSP::ModulatorLFOOutputPolicy policy;
  if (p.m_uBufferSize > 0) {
    const VxReal32 fEndDepth = uElapsed < p.m_uAttack ? p.m_fDepth * (VxReal32)uElapsed / (VxReal32)p.m_uAttack : p.m_fDepth;
    out.m_lfo.ProduceBuffer(buf, n, fEndDepth, fStartDepth, p.m_lfoParams.fPWM, policy);
    out.m_fValue = n ? buf[n - 1] : 0.0f;
    out.m_fPeak = fEndDepth;
  } else {
    // ProcessBatches has stored the current buffer position here, but this record owns no samples.
    out.m_pBuffer = nullptr;
    // Skipping n - 1 and producing 1 moves the oscillator by a whole frame, as the buffer branch
    // does.
    if (n > 1) out.m_lfo.SkipFrames(n - 1);
    out.m_lfo.ProduceBuffer(&out.m_fValue, 1, fStartDepth, fStartDepth, p.m_lfoParams.fPWM, policy);
    out.m_fPeak = out.m_fValue;
  }
}

void CVxEnvelopeProcess::Process(const VxEnvelopeParams& p, VxUInt32 n, VxEnvelopeOutput& out, VxReal32* buf) {
  if (p.m_uBufferSize) EnvelopeProcess<BufferOutputPolicy>(p, n, out, buf);
  else EnvelopeProcess<SingleOutputPolicy>(p, n, out, buf);
}

void CVxTimeModProcess::Process(const VxTimeModParams& p, VxUInt32 n, VxTimeModOutput& out, VxReal32* buf) {
  if (p.m_uBufferSize) TimeModProcess<BufferOutputPolicy>(p, n, out, buf);
  else TimeModProcess<SingleOutputPolicy>(p, n, out, buf);
}

// ---- Engine -------------------------------------------------------------------------------------

namespace {

// What one kind needs from the engine's generic steps.
template <class Batch, class Ctx, class Proc>
struct Kind {
  typedef CVxModulatorEngine::BatchList List;

  static void Reset(List& io_list) {
    for (List::Iterator it = io_list.Begin(); it != io_list.End(); ++it) static_cast<Batch*>(*it)->Reset();
  }

  // The cursor is the batch being filled. When it is full it moves to the next batch kept from
  // earlier frames, and only past the last one is a new batch made. A batch whose arrays cannot be
  // reserved is deleted before it joins the list, so listed batches have their full reserve.
  static VXRESULT AddToBatch(List& io_list, CVxModulatorBatchBase*& io_pCursor, CVxModulatorCtx* in_pCtx) {
    if (io_pCursor && static_cast<Batch*>(io_pCursor)->Full()) io_pCursor = io_pCursor->pNextItem;
    if (!io_pCursor) {
      Batch* pNew = VxNew(VxMemID_Object, Batch());
      if (!pNew) return VX_InsufficientMemory;
      if (pNew->m_params.Reserve(Batch::kCapacity) != VX_Success || pNew->m_outputs.Reserve(Batch::kCapacity) != VX_Success) {
        VxDelete(VxMemID_Object, pNew);
        return VX_InsufficientMemory;
      }
      io_list.AddLast(pNew);
      io_pCursor = pNew;
    }
    auto* pRecord = static_cast<Batch*>(io_pCursor)->m_params.AddLast();
    VX_ASSERT(pRecord);
    if (!pRecord) return VX_InsufficientMemory;
    static_cast<Ctx*>(in_pCtx)->FillParams(*pRecord);
    return VX_Success;
  }

  static void CleanUp(List& io_list, CVxModulatorBatchBase* in_pCursor) {
    // Spare batches go only when the last one in use is under half full, 7 records or fewer of 16.
    // Between 8 and 16 they stay, so a count hovering around a batch boundary does not allocate
    // and free in turn. The cursor's own batch is always kept.
    if (!in_pCursor || !static_cast<Batch*>(in_pCursor)->LessThanHalfFull()) return;
    while (CVxModulatorBatchBase* pNext = in_pCursor->pNextItem) {
      VX_ASSERT(static_cast<Batch*>(pNext)->IsEmpty());
      io_list.RemoveItem(pNext, in_pCursor);
      VxDelete(VxMemID_Object, static_cast<Batch*>(pNext));
    }
  }

  // Must see the same contexts in the same order as AddToBatch: one context skipped in only one of
  // the passes would shift each later pairing of its kind.
  static void PrepareOutput(CVxModulatorBatchBase*& io_pCursor, CVxModulatorCtx* in_pCtx) {
    Batch* pBatch = static_cast<Batch*>(io_pCursor);
    VX_ASSERT(pBatch);
    if (!pBatch) {
      in_pCtx->SetOutput(nullptr);
      return;
    }
    const VxUInt32 uIndex = pBatch->m_outputs.Length();
    auto* pOut = pBatch->m_outputs.AddLast();  // within the reserve: never allocates
    VX_ASSERT(pOut);
    if (!pOut) {
      in_pCtx->SetOutput(nullptr);
      return;
    }
    // Until the process runs the slot holds what the context had: a batch left unprocessed
    // (no buffer memory) keeps its contexts' values and oscillators instead of zeros.
    pOut->m_fValue = in_pCtx->GetPreviousValue();
    pOut->m_fPeak = pOut->m_fValue;
    KeepOscillator(*pOut, pBatch->m_params[uIndex]);
    // The sum of what SetOutput returns sizes the buffer, while ProcessBatches steps through it by
    // m_uBufferSize; the two have to agree for each record.
    pBatch->m_uRequiredFrames += in_pCtx->SetOutput(pOut);
    // The batch has as many slots as records, so the next context of this kind belongs to the
    // following batch.
    if (pBatch->m_outputs.Length() == pBatch->m_params.Length()) io_pCursor = io_pCursor->pNextItem;
  }
  static void KeepOscillator(VxModulatorOutput&, const VxModulatorParams&) {}
  // Chosen over the empty overload by the exact LFO types, so the other kinds need no oscillator
  // member.
  static void KeepOscillator(VxLFOOutput& io_out, const VxLFOParams& in_params) { io_out.m_lfo = in_params.m_lfo; }

  static VXRESULT ProcessBatches(List& io_list, VxUInt32 in_uFrames) {
    for (List::Iterator it = io_list.Begin(); it != io_list.End(); ++it) {
      Batch* pBatch = static_cast<Batch*>(*it);
      VX_ASSERT(pBatch->m_params.Length() == pBatch->m_outputs.Length());
      // A failure ends the loop for this kind: this batch and those after it keep the values
      // PrepareOutput put in their slots.
      if (pBatch->AllocBuffers() != VX_Success) return VX_Fail;
      VxReal32* pPos = pBatch->m_pBuffer;
      const VxUInt32 uCount = pBatch->m_outputs.Length();
      for (VxUInt32 i = 0; i < uCount; ++i) {
        auto& rec = pBatch->m_params[i];
        auto& out = pBatch->m_outputs[i];
        out.m_pBuffer = pPos;
        Proc::Process(rec, in_uFrames, out, pPos);
        // The position stays null when no record of the batch asked for samples.
        if (pPos) pPos += rec.m_uBufferSize;
      }
    }
    return VX_Success;
  }

  static void TermBatches(List& io_list) {
    while (CVxModulatorBatchBase* p = io_list.First()) {
      io_list.RemoveFirst();
      Batch* pBatch = static_cast<Batch*>(p);
      pBatch->Reset();
      VxDelete(VxMemID_Object, pBatch);
    }
  }
};

typedef Kind<VxLFOBatch, CVxLFOCtx, CVxLFOProcess> LFOKind;
typedef Kind<VxEnvelopeBatch, CVxEnvelopeCtx, CVxEnvelopeProcess> EnvKind;
typedef Kind<VxTimeModBatch, CVxTimeModCtx, CVxTimeModProcess> TimeKind;

}  // namespace

CVxModulatorEngine::~CVxModulatorEngine() {
  // Frees nothing itself: Term must have emptied all four lists by now.
  VX_ASSERT(m_listCtx.IsEmpty());
  VX_ASSERT(m_envBatches.IsEmpty());
  VX_ASSERT(m_lfoBatches.IsEmpty());
  VX_ASSERT(m_timeBatches.IsEmpty());
}

void CVxModulatorEngine::AddContext(CVxModulatorCtx* in_pCtx) {
#ifndef NDEBUG
  for (CtxList::Iterator it = m_listCtx.Begin(); it != m_listCtx.End(); ++it)
    VX_ASSERT((*it) != in_pCtx || (*it)->GetRTPCKey() != in_pCtx->GetRTPCKey());
#endif
  // This reference belongs to the list and is given back in CleanUpFinishedCtxs or Term. The list
  // links through the context's own pNextItem, so a context cannot sit in a second list using that
  // link.
  in_pCtx->AddRef();
  m_listCtx.AddLast(in_pCtx);
}

VxUInt32 CVxModulatorEngine::NumBatches(VxUInt32 in_eType) const {
  // The cast is needed only because ListOf is not const; the list is just read.
  const BatchList& l = const_cast<CVxModulatorEngine*>(this)->ListOf(in_eType);
  return l.Length();
}

VXRESULT CVxModulatorEngine::ProcessModulators(VxUInt32 in_uFrames) {
  LFOKind::Reset(m_lfoBatches);
  EnvKind::Reset(m_envBatches);
  TimeKind::Reset(m_timeBatches);
  // Indices 0, 1 and 2 stand for LFO, envelope and time in both passes.
  CVxModulatorBatchBase* cursors[3] = {m_lfoBatches.First(), m_envBatches.First(), m_timeBatches.First()};

  VXRESULT eRes = VX_Success;
  CVxModulatorCtx* pStop = nullptr;
  for (CtxList::Iterator it = m_listCtx.Begin(); it != m_listCtx.End(); ++it) {
    CVxModulatorCtx* pCtx = *it;
    VX_ASSERT(!pCtx->IsTerminated());
    pCtx->Tick(in_uFrames);
    if (pCtx->IsFinished() || pCtx->IsPaused()) continue;
    VXRESULT eAdd = VX_Fail;
    switch (pCtx->GetType()) {
      case VxModulatorType_LFO: eAdd = LFOKind::AddToBatch(m_lfoBatches, cursors[0], pCtx); break;
      case VxModulatorType_Envelope: eAdd = EnvKind::AddToBatch(m_envBatches, cursors[1], pCtx); break;
      case VxModulatorType_Time: eAdd = TimeKind::AddToBatch(m_timeBatches, cursors[2], pCtx); break;
      default: VX_ASSERT(false); continue;
    }
    if (eAdd != VX_Success) {
      // Contexts after this one, of whichever kind, are neither ticked nor given a record. The
      // second pass uses pStop to find where that starts.
      pStop = pCtx;
      eRes = VX_InsufficientMemory;
      break;
    }
  }
  LFOKind::CleanUp(m_lfoBatches, cursors[0]);
  EnvKind::CleanUp(m_envBatches, cursors[1]);
  TimeKind::CleanUp(m_timeBatches, cursors[2]);

  cursors[0] = m_lfoBatches.First();
  cursors[1] = m_envBatches.First();
  cursors[2] = m_timeBatches.First();
  bool bStopped = false;
  for (CtxList::Iterator it = m_listCtx.Begin(); it != m_listCtx.End(); ++it) {
    CVxModulatorCtx* pCtx = *it;
    if (pCtx == pStop) bStopped = true;
    // Not processed this frame: it goes on next frame from what it had (no batch was freed:
    // adding only fails when every batch is full).
    if (bStopped) pCtx->TakeBackOutput();
    if (bStopped || pCtx->IsFinished() || pCtx->IsPaused()) {
      pCtx->SetOutput(nullptr);
      continue;
    }
    switch (pCtx->GetType()) {
      case VxModulatorType_LFO: LFOKind::PrepareOutput(cursors[0], pCtx); break;
      case VxModulatorType_Envelope: EnvKind::PrepareOutput(cursors[1], pCtx); break;
      case VxModulatorType_Time: TimeKind::PrepareOutput(cursors[2], pCtx); break;
      default: pCtx->SetOutput(nullptr); break;
    }
  }

  LFOKind::ProcessBatches(m_lfoBatches, in_uFrames);
  EnvKind::ProcessBatches(m_envBatches, in_uFrames);
  TimeKind::ProcessBatches(m_timeBatches, in_uFrames);

  // Runs after the processes, so targets get this frame's results, and before the clean-up, so a
  // context that has just finished still notifies once more.
  for (CtxList::Iterator it = m_listCtx.Begin(); it != m_listCtx.End(); ++it) (*it)->NotifyGameSyncTargets();
  CleanUpFinishedCtxs();
  return eRes;
}

void CVxModulatorEngine::CleanUpFinishedCtxs() {
  CVxModulatorCtx* pFinished = nullptr;
  CtxList::IteratorEx it = m_listCtx.BeginEx();
  while (it.pItem) {
    if (it.pItem->IsFinished()) {
      CVxModulatorCtx* pCtx = it.pItem;
      it = m_listCtx.Erase(it);
      // Finished contexts are first moved to a private chain through the same link, so the
      // engine's list is whole again before any Term or Release runs.
      pCtx->pNextItem = pFinished;
      pFinished = pCtx;
    } else {
      ++it;
    }
  }
  while (pFinished) {
    CVxModulatorCtx* pCtx = pFinished;
    // The next link is read before Release, which may drop the last reference.
    pFinished = pCtx->pNextItem;
    pCtx->pNextItem = nullptr;
    VX_ASSERT(pCtx->IsFinished());
    pCtx->Term();
    pCtx->Release();
  }
}

void CVxModulatorEngine::Term() {
  while (CVxModulatorCtx* pCtx = m_listCtx.First()) {
    m_listCtx.RemoveFirst();
    pCtx->pNextItem = nullptr;
    // Keeps the order CleanUpFinishedCtxs relies on: a context is finished before its Term is
    // called.
    pCtx->MarkFinished();
    pCtx->Term();
    pCtx->Release();
  }
  // Batches go last because contexts may hold output slots inside them until their own Term.
  LFOKind::TermBatches(m_lfoBatches);
  EnvKind::TermBatches(m_envBatches);
  TimeKind::TermBatches(m_timeBatches);
}
