/*
 * Computes the value of a timed fade for a given buffer tick and hands it to every registered
 * user. InitParameters turns the creator's record into start, target, curve and tick count; each
 * ComputeTransition then interpolates or filters, stores the result and delivers it, ending with
 * the exact target. Decibel fades interpolate linear gains and convert back, so start and target
 * are linear while the current value stays in the user's unit. Pause and Resume only record a
 * request, which the manager's pass carries out.
 */
#include "gamesync/VxTransition.h"

#include <cmath>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"

namespace {
// ChangeParameter in the manager tests this bit as a literal 1, so both places must change
// together.
constexpr VxUInt8 kFlagdBs = 1;
constexpr VxUInt8 kFlagFiltered = 2;

// The mirror of a fade curve for a falling value: Log3/Exp3, Sine/SineRecip and Log1/Exp1 swap;
// Linear and the two S curves are their own mirrors.
VxCurveInterpolation Mirrored(VxCurveInterpolation in_eCurve) {
  // The S curves are excluded because the subtraction below would not return them unchanged;
  // Linear passes through it and has to sit at the midpoint, 4, to map onto itself.
  if (in_eCurve < VxCurveInterpolation_Log3 || in_eCurve > VxCurveInterpolation_LastFadeCurve ||
      in_eCurve == VxCurveInterpolation_InvSCurve || in_eCurve == VxCurveInterpolation_SCurve)
    return in_eCurve;
  return (VxCurveInterpolation)(8 - in_eCurve);
}
}  // namespace

// t is not clamped, so callers keep it within 0..1; ComputeTransition passes values from 0 to just
// below 1.
VxReal32 VxInterpolation::InterpolateNoCheck(VxReal32 t, VxReal32 s, VxReal32 e, VxCurveInterpolation in_eCurve) {
  const VxReal32 d = e - s;
  const VxReal32 kP2 = 1.57079637f, kPI = 3.14159274f;
  switch (in_eCurve) {
    case VxCurveInterpolation_Log3:
      // Fast at first: at t = 0.5 the factor is 0.125, so seven eighths of the way is already
      // covered.
      return (1.f - t) * (1.f - t) * (1.f - t) * (s - e) + e;
    case VxCurveInterpolation_Sine: {
      const VxReal32 x = kP2 * t;
      VX_ASSERT(x >= -1.1920929e-07f && x <= 1.57079649f);
      // A parabola through 0 and 1 approximates the sine of x, and the next line's squared term
      // bends it closer; both ends stay at 0 and 1.
      const VxReal32 y = 1.27323949f * x + -0.405284703f * x * x;
      return (0.225f * y * y + 0.775f * y) * d + s;
    }
    case VxCurveInterpolation_Log1:
      return (t - 3.f) * t * 0.5f * (s - e) + s;
    case VxCurveInterpolation_InvSCurve: {
      auto half = [](VxReal32 a) {
        const VxReal32 a2 = a * a;
        // Polynomial for half the sine of a, accurate only up to a quarter turn; the second half
        // of the fade is therefore computed backwards from the end.
        return a * (0.499998301f + a2 * (-0.0833241418f + a2 * (0.00415316271f + a2 * -9.18182704e-05f)));
      };
      if (t <= 0.5f) return half(kPI * t) * d + s;
      return (1.f - half(kPI - kPI * t)) * d + s;
    }
    case VxCurveInterpolation_Linear:
      return t * d + s;
    case VxCurveInterpolation_SCurve: {
      const VxReal32 a = kPI * t, a2 = a * a;
      VxReal32 y = 0.000696702162f + a2 * (0.247674793f + a2 * (-0.0196138397f + a2 * 0.000484833989f));
      // The polynomial for (1 - cos a) / 2 reaches about 1.0007 at t = 1, so without the clamp the
      // value would overshoot its target.
      if (y > 1.f) y = 1.f;
      return y * d + s;
    }
    case VxCurveInterpolation_Exp1:
      return (t + 1.f) * t * 0.5f * d + s;
    case VxCurveInterpolation_SineRecip: {
      const VxReal32 a = kP2 * t, a2 = a * a;
      // The polynomial approximates the cosine of a, which falls from 1 to 0 and so weights the
      // start value less and less.
      return (0.999993324f + a2 * (-0.499912441f + a2 * (0.0414877497f + a2 * -0.00127120945f))) * (s - e) + e;
    }
    case VxCurveInterpolation_Exp3:
      return t * t * t * d + s;
    default:
      VX_ASSERT_MSG("Fade curve not supported");
      return 0.f;
  }
}

CVxTransition::CVxTransition()
    : m_eTarget(VxTransTarget_Unset), m_fStartValue(0.f), m_fTargetValue(0.f), m_fCurrentValue(0.f),
      m_fTargetInUserUnit(0.f), m_uStartTick(0), m_uDuration(0), m_fProgress(0.f), m_uPauseTick(0),
      m_eCurve(VxCurveInterpolation_Linear), m_iPauseState(0), m_uFlags(0), m_fFilterCoeff(0.f), m_eDeltaReason(0) {}

CVxTransition::~CVxTransition() { m_users.Term(); }

CVxTransition* CVxTransition::Create(VxInt64 in_eTarget, VxReal32 in_fEnd) {
  CVxTransition* p = VxNew(VxMemID_Object, CVxTransition());
  if (!p) return nullptr;
  p->m_eTarget = in_eTarget;
  // Nothing is converted from decibels here, and start and current value remain 0; Terminate
  // delivers in_fEnd exactly as given.
  p->m_fTargetValue = p->m_fTargetInUserUnit = in_fEnd;
  return p;
}

void CVxTransition::Destroy(CVxTransition* in_pTransition) {
  if (!in_pTransition) return;
  // The destructor runs by hand because the block goes to the recycler instead of through a delete
  // expression.
  in_pTransition->~CVxTransition();
  Recycler().Give(in_pTransition);
}

void CVxTransition::OpenPool() { Recycler().Open(); }

void CVxTransition::ClosePool() { Recycler().Close(); }

VxUInt32 CVxTransition::Convert(VxTimeMs in_ms) {
  // A negative duration (bank times are signed) would wrap to billions of ticks: it ends at the
  // next pass like a zero duration.
  if (in_ms <= 0) return 0;
  // A setting of 0 counts as 1 ms per tick, which avoids a division by zero.
  const VxInt32 m = VxAudioLibSettings::g_msPerBufferTick ? (VxInt32)VxAudioLibSettings::g_msPerBufferTick : 1;
  // With 21 ms per tick, 50 ms becomes (50 + 20) / 21 = 3 ticks.
  return (VxUInt32)((in_ms + m - 1) / m);
}

VxReal32 CVxTransition::ComputeFilteringCoeff(VxTimeMs in_ms) {
  const VxReal32 n = (VxReal32)(VxUInt16)VxAudioLibSettings::g_uNumSamplesPerFrame;
  const VxReal32 f = (VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency;
  // The time constant is a fifth of the duration, so about exp(-5), or 0.7 %, of the distance is
  // left after the full time. For 1024 samples at 48000 Hz and 1000 ms the coefficient is
  // exp(-1024 / 9600), about 0.90.
  return std::exp(-n / (f * (0.2f * (VxReal32)in_ms / 1000.f)));
}

void CVxTransition::UpdateFilteringCoeff(VxTimeMs in_ms) {
  // A duration of 0 would divide by zero in the formula, so the former coefficient stays.
  if ((m_uFlags & kFlagFiltered) && in_ms != 0) m_fFilterCoeff = ComputeFilteringCoeff(in_ms);
}

VXRESULT CVxTransition::InitParameters(const TransitionParameters& in_params, VxUInt32 in_uStartTick) {
  m_eTarget = in_params.eTarget;
  m_uFlags = (VxUInt8)((in_params.bdBs ? kFlagdBs : 0) | (in_params.bFiltered ? kFlagFiltered : 0));
  // Kept unconverted so that the last delivery is exactly the requested value, with no rounding
  // from a trip through linear gain.
  m_fTargetInUserUnit = in_params.fTargetValue;
  m_fCurrentValue = in_params.fStartValue;
  m_fStartValue = in_params.bdBs ? VxMath::dBToLin(in_params.fStartValue) : in_params.fStartValue;
  m_fTargetValue = in_params.bdBs ? VxMath::dBToLin(in_params.fTargetValue) : in_params.fTargetValue;
  m_eCurve = in_params.eFadeCurve;
  if (in_params.bUseReciprocalCurve && !(m_fStartValue < m_fTargetValue)) m_eCurve = Mirrored(m_eCurve);
  m_uStartTick = in_uStartTick;
  m_uDuration = Convert(in_params.lDuration);
  m_fProgress = 0.f;
  m_eDeltaReason = in_params.eDeltaReason;
  UpdateFilteringCoeff(in_params.lDuration);
  // A missing or already registered user is no failure here, whereas AddUser refuses both.
  if (!in_params.pUser || m_users.Exists(in_params.pUser)) return VX_Success;
  return m_users.AddLast(in_params.pUser) ? VX_Success : VX_Fail;
}

bool CVxTransition::ComputeTransition(VxUInt32 in_uTick) {
  bool bDone = false;
  VxReal32 v;
  // The end tick is exclusive: start 100 and duration 3 give progress 0, 1/3 and 2/3 at ticks 100
  // to 102, and tick 103 ends the fade. Duration 0 ends at the first pass.
  if (in_uTick < m_uStartTick + m_uDuration) {
    if ((m_uFlags & kFlagFiltered) && m_fFilterCoeff != 0.f) {
      // Each step keeps the coefficient's share of the remaining distance: with 0.9, going from 0
      // to 10 yields 1, then 1.9.
      v = m_fFilterCoeff * (m_fCurrentValue - m_fTargetInUserUnit) + m_fTargetInUserUnit;
    } else {
      // A tick at or before the start gives 0, since the unsigned subtraction would wrap for an
      // earlier one.
      m_fProgress = m_uStartTick < in_uTick ? (VxReal32)(in_uTick - m_uStartTick) / (VxReal32)m_uDuration : 0.f;
      v = VxInterpolation::InterpolateNoCheck(m_fProgress, m_fStartValue, m_fTargetValue, m_eCurve);
    }
    if (m_uFlags & kFlagdBs) v = VxMath::FastLinTodB(v);
  } else {
    bDone = true;
    v = m_fTargetInUserUnit;
  }
  // Stored before delivery, so a user that reads or retargets the transition from its callback
  // works from the value it was just given.
  m_fCurrentValue = v;
  Deliver(v, bDone);
  return bDone;
}

void CVxTransition::Pause() {
  // Pausing while a resume is still pending returns to paused and leaves the recorded pause tick
  // alone, so the whole interval counts as one pause.
  if (m_iPauseState == 0) m_iPauseState = 1;
  else if (m_iPauseState == 3) m_iPauseState = 2;
}

void CVxTransition::Resume() {
  if (m_iPauseState == 2) m_iPauseState = 3;
  else if (m_iPauseState == 1) m_iPauseState = 0;
}

void CVxTransition::Offset(VxInt32 in_iTicks) {
  // Moving the start back beyond tick 0 stops at 0 instead of wrapping; the 64-bit negation also
  // copes with the smallest 32-bit value.
  if (in_iTicks < 0 && m_uStartTick <= (VxUInt32)(-(VxInt64)in_iTicks))
    m_uStartTick = 0;
  else
    m_uStartTick += (VxUInt32)in_iTicks;
}

VXRESULT CVxTransition::AddUser(ITransitionable* in_pUser) {
  if (!in_pUser || m_users.Exists(in_pUser)) return VX_Fail;
  return m_users.AddLast(in_pUser) ? VX_Success : VX_Fail;
}

VXRESULT CVxTransition::RemoveUser(ITransitionable* in_pUser) {
  for (VxUInt32 i = 0; i < m_users.Length(); ++i) {
    if (m_users[i] != in_pUser) continue;
    m_users.EraseSwap(i);
    return VX_Success;
  }
  return VX_Fail;
}

void CVxTransition::Deliver(VxReal32 in_fValue, bool in_bIsTerminated) {
  // A user may leave while it is told (a finished fade usually makes it leave): the last user
  // then sits at its place and is told next.
  VxUInt32 i = 0;
  while (i < m_users.Length()) {
    ITransitionable* pUser = m_users[i];
    pUser->TransUpdateValue(m_eTarget, in_fValue, in_bIsTerminated);
    // The index moves on only if this user is still in its slot. A user added during delivery
    // lands at the end and is told the same value in this loop.
    if (i < m_users.Length() && m_users[i] == pUser) ++i;
  }
}
