/*
 * Sets up and runs the reverb network on the caller's buffer. Init stores the parameters and
 * sample rate, then InitDelayLines turns the line times into sorted lengths, buffers and one
 * process routine. Execute repeats that set-up when the dirty flag is set, refreshes the filter
 * coefficients when the decay settings differ from those last used, and only then runs the
 * routine. Filter states, line contents and positions carry over between frames, so Reset or a new
 * set-up cuts the tail.
 */
#include "plugins/effects/matrixreverb/VxFDNReverbFX.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/VxAudioFormat.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxAmbioraDSP.h"

namespace {

// Default line times (ms), line i in default mode.
const VxReal32 g_fDefaultDelayLengths[VX_FDNREVERB_MAXDELAYS] = {13.62f, 15.66f, 17.52f, 19.02f, 20.83f, 22.60f,
                                                                  24.05f, 24.78f, 25.60f, 26.09f, 26.55f, 26.91f,
                                                                  28.04f, 29.09f, 29.90f, 30.86f};

// The wrapped difference, read as signed, orders two lengths that lie less than 2^31 apart: 653
// against 751 gives -98.
int VxFDNQSortCompare(const void* in_pA, const void* in_pB) {
  return (VxInt32)(*static_cast<const VxUInt32*>(in_pA) - *static_cast<const VxUInt32*>(in_pB));
}

// A non-negative float to an unsigned count, saturating (NaN gives 0).
inline VxUInt32 ToCount(VxReal32 in_f) {
  if (!(in_f > 0.0f)) return 0;
  // Converting a float beyond the unsigned range is undefined, so the cap stays below 2^32.
  return in_f < 4.0e9f ? (VxUInt32)in_f : 4000000000u;
}

// The line length for a time: odd, then stepped by 2 past every odd divisor up to the first
// candidate's square root (the bound is not recomputed as the length grows).
VxUInt32 LineLength(VxReal32 in_fMs, VxUInt32 in_uRate) {
  // A zero, negative or NaN time still ends as length 1, so no line is empty. At 48000 Hz, 17.52
  // ms gives 840, made odd as 841 = 29 * 29; then 843, 845, 847, 849 and 851 fall to 3, 5, 7, 3
  // and 23, leaving 853.
  VxUInt32 L = ToCount((in_fMs * 0.001f) * (VxReal32)in_uRate);
  if ((L & 1u) == 0) ++L;
  const VxUInt32 s = (VxUInt32)sqrt((double)L);
  if (s >= 3) {
    for (VxUInt32 j = 3; j <= s; j += 2) {
      if (L % j == 0) {
        L += 2;
        j = 1;  // from 3 again
      }
    }
  }
  return L;
}

}  // namespace

#define P +1.0f
#define M -1.0f
// One row per channel, one column per line; a routine with N lines reads the first N columns. Rows
// 0 and 1 differ in two of every four columns, so their product sums to zero for each line count.
// The empty rows 7 to 15 are all zeros, and a channel given one keeps only its dry part.
const VxReal32 CVxFDNReverbFX::kOutSigns[17][16] = {
    {P, M, P, M, P, M, P, M, P, M, P, M, P, M, P, M},
    {P, P, M, M, P, P, M, M, P, P, M, M, P, P, M, M},
    {M, P, P, M, M, P, P, M, M, P, P, M, M, P, P, M},
    {M, M, M, P, P, P, M, P, M, M, P, P, P, P, M, M},
    {P, M, M, M, P, P, M, P, P, M, M, P, M, P, M, P},
    {P, M, P, P, P, M, M, M, M, P, P, M, M, M, P, P},
    {P, P, M, P, M, M, M, P, M, P, M, P, P, M, P, M},
    {}, {}, {}, {}, {}, {}, {}, {}, {},
    {P, P, M, M, M, M, P, P, P, P, M, M, M, M, P, P},  // the LFE vector
};
// Differs from row 4 only in columns 6 and 7, so with four lines the two are the same.
const VxReal32 CVxFDNReverbFX::kOutSignsChannel4[16] = {P, M, M, M, P, P, P, M, P, M, M, P, M, P, M, P};
#undef P
#undef M

VX::IVxPlugin* CreateVxMatrixReverbFX(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VX::FX::VxFxNew<CVxFDNReverbFX>(in_pAllocator, __FILE__, __LINE__);
}

VXRESULT CVxFDNReverbFX::GetPluginInfo(VxPluginInfo& out_rPluginInfo) {
  VX::FX::GetInPlaceEffectInfo(out_rPluginInfo);
  out_rPluginInfo.bAcceptsObjectConfig = false;
  return VX_Success;
}

VXRESULT CVxFDNReverbFX::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxEffectPluginContext*,
                              VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pParams = static_cast<CVxFDNReverbFXParams*>(in_pParams);
  m_pAllocator = in_pAllocator;
  m_uSampleRate = io_format.uSampleRate;
  const VxFDNReverbRTPCParams& r = m_pParams->m_params.RTPC;
  // Starting at the target levels makes the first frame's ramp flat.
  m_fCurrentDry = r.fDryLevel;
  m_fCurrentWet = r.fWetLevel;
  // At 48000 Hz this is about 0.99869, just below 1, so the DC blocker's feedback dies away
  // slowly.
  m_fDcR = 1.0f + (-62.831856f / (VxReal32)m_uSampleRate);
  m_uTailLength = ToCount(DSP::SafeDecayTime(r.fReverbTime) * (VxReal32)m_uSampleRate);
  if (io_format.channelConfig.eConfigType != VX_ChannelConfigType_Standard) return VX_UnsupportedChannelConfig;
  return InitDelayLines(io_format.channelConfig);
}

// Pointers and lengths are cleared as they are freed, so this may run again, also after a set-up
// that failed half-way. The null routine makes Execute leave the buffer alone.
void CVxFDNReverbFX::TermDelayLines() {
  for (int g = 0; g < 4; ++g) {
    if (m_pfGroup[g]) m_pAllocator->Free(m_pfGroup[g]);
    m_pfGroup[g] = nullptr;
    m_uGroupLength[g] = 0;
  }
  if (m_pfPreDelayStart) m_pAllocator->Free(m_pfPreDelayStart);
  m_pfPreDelayStart = nullptr;
  m_uPreDelayLength = 0;
  m_fpPerformDSP = nullptr;
  m_uNumLines = 0;
}

// The table's rows follow the order of the Family enum and must change with it. Twelve lines give
// column 12 / 4 - 1 = 2.
CVxFDNReverbFX::ProcessFn CVxFDNReverbFX::SelectRoutine(int in_family, VxUInt32 in_uLines) {
  static const ProcessFn s_routines[5][4] = {
      {&CVxFDNReverbFX::ProcessMono4, &CVxFDNReverbFX::ProcessMono8, &CVxFDNReverbFX::ProcessMono12,
       &CVxFDNReverbFX::ProcessMono16},
      {&CVxFDNReverbFX::ProcessStereo4, &CVxFDNReverbFX::ProcessStereo8, &CVxFDNReverbFX::ProcessStereo12,
       &CVxFDNReverbFX::ProcessStereo16},
      {&CVxFDNReverbFX::ProcessFivePointZero4, &CVxFDNReverbFX::ProcessFivePointZero8,
       &CVxFDNReverbFX::ProcessFivePointZero12, &CVxFDNReverbFX::ProcessFivePointZero16},
      {&CVxFDNReverbFX::ProcessFivePointOne4, &CVxFDNReverbFX::ProcessFivePointOne8,
       &CVxFDNReverbFX::ProcessFivePointOne12, &CVxFDNReverbFX::ProcessFivePointOne16},
      {&CVxFDNReverbFX::ProcessN4, &CVxFDNReverbFX::ProcessN8, &CVxFDNReverbFX::ProcessN12,
       &CVxFDNReverbFX::ProcessN16},
  };
  return s_routines[in_family][in_uLines / 4 - 1];  // the count is 4, 8, 12 or 16 here
}

// Runs from Init and again from Execute while the dirty flag is set. The line count, the routine
// and the cleared flag are stored only after every allocation succeeded; buffers from a failed
// attempt stay until the next TermDelayLines.
VXRESULT CVxFDNReverbFX::InitDelayLines(VxChannelConfig in_config) {
  VxFDNReverbNonRTPCParams& p = m_pParams->m_params.NonRTPC;
  const VxUInt32 n = p.uNumberOfDelays;
  // Only these counts have a routine: refuse any other before touching the lines in place.
  if (n != 4 && n != 8 && n != 12 && n != 16) return VX_InvalidParameter;
  TermDelayLines();
  if (p.uDelayLengthsMode == VX_FDNREVERB_DELAYLENGTHSMODE_DEF)
    for (VxUInt32 i = 0; i < n; ++i) p.fDelayTime[i] = g_fDefaultDelayLengths[i];

  // The processed configuration: the LFE left out (and untouched) unless it is processed.
  m_bProcessLFE = p.uProcessLFE != 0;
  VxChannelConfig processed = in_config;
  // Process takes channels from 0 up to the reduced count, so the channel left out is the last
  // one. The count test keeps the subtraction from wrapping.
  if (!m_bProcessLFE && (in_config.uChannelMask & VX_SPEAKER_LOW_FREQUENCY) && in_config.uNumChannels > 0) {
    processed.uChannelMask = in_config.uChannelMask & ~VX_SPEAKER_LOW_FREQUENCY;
    processed.uNumChannels = in_config.uNumChannels - 1;
  }
  m_uNumProcessedChannels = processed.uNumChannels;
  int family = kGeneric;
  if (processed.eConfigType == VX_ChannelConfigType_Standard) {
    // The fixed routines take 1, 2, 5 or 6 channels from their template argument, so the mask must
    // imply exactly that count; other masks use the count found at run time.
    switch (processed.uChannelMask) {
      case VX_SPEAKER_FRONT_CENTER: family = kMono; break;
      case VX_SPEAKER_SETUP_STEREO: family = kStereo; break;
      case 0x607: family = kFivePointZero; break;
      case 0x60F: family = kFivePointOne; break;
      default: break;
    }
  }

  m_uPreDelayLength = ToCount(p.fPreDelay * (VxReal32)m_uSampleRate);
  if (m_uPreDelayLength > 0) {
    m_pfPreDelayStart = static_cast<VxReal32*>(
        m_pAllocator->Malign(sizeof(VxReal32) * (size_t)m_uPreDelayLength, 16, __FILE__, __LINE__));
    if (!m_pfPreDelayStart) return VX_InsufficientMemory;
  }
  m_uPreDelayPos = 0;

  for (VxUInt32 i = 0; i < n; ++i) m_uDelayLengths[i] = LineLength(p.fDelayTime[i], m_uSampleRate);
  // Sorting puts the longest line of each four last, where it sizes the group, and the longest of
  // all at the end, where ComputeCoefficients looks for it.
  qsort(m_uDelayLengths, n, sizeof(VxUInt32), VxFDNQSortCompare);
  for (VxUInt32 g = 0; g < n / 4; ++g) {
    const VxUInt32 len = m_uDelayLengths[4 * g + 3];
    m_pfGroup[g] =
        static_cast<VxReal32*>(m_pAllocator->Malign(sizeof(VxReal32) * 4 * (size_t)len, 16, __FILE__, __LINE__));
    if (!m_pfGroup[g]) return VX_InsufficientMemory;
    m_uGroupLength[g] = len;
    m_uGroupWritePos[g] = 0;
    // Writing starts at frame 0, so a read position this far in wraps to frame 0 after exactly the
    // line's own length. In a group of 919 frames, the line of 653 starts at 266 and the longest
    // at 0.
    for (VxUInt32 k = 0; k < 4; ++k) m_uReadPos[4 * g + k] = len - m_uDelayLengths[4 * g + k];
  }
  m_uNumLines = n;
  m_fpPerformDSP = SelectRoutine(family, n);
  m_bCoefsDue = true;
  // Clears the new buffers, which would otherwise feed whatever the memory held into the feedback
  // loop.
  Reset();
  m_pParams->m_params.bDirty = false;
  return VX_Success;
}

VXRESULT CVxFDNReverbFX::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  // Stored so that TermDelayLines has an allocator even if Init never ran.
  m_pAllocator = in_pAllocator;
  TermDelayLines();
  return VX::FX::VxFxDelete(in_pAllocator, this);
}

// Positions and coefficients stay as they are: with zeroed buffers, only the distance between read
// and write positions matters.
VXRESULT CVxFDNReverbFX::Reset() {
  if (m_pfPreDelayStart) std::memset(m_pfPreDelayStart, 0, sizeof(VxReal32) * m_uPreDelayLength);
  m_fToneState = 0.0f;
  std::memset(m_fState, 0, sizeof m_fState);
  for (int g = 0; g < 4; ++g)
    if (m_pfGroup[g]) std::memset(m_pfGroup[g], 0, sizeof(VxReal32) * 4 * m_uGroupLength[g]);
  m_fDcX1 = m_fDcY1 = 0.0f;
  return VX_Success;
}

// Needs at least one line, since the longest length is read from the last entry; Execute makes
// sure of that by testing the routine first.
void CVxFDNReverbFX::ComputeCoefficients() {
  const VxFDNReverbRTPCParams& r = m_pParams->m_params.RTPC;
  const double T = DSP::SafeDecayTime(r.fReverbTime);
  // A ratio that is not a positive number would turn the tone correction into 0/0.
  const double alpha = r.fHFRatio > 0.0f && std::isfinite(r.fHFRatio) ? (double)r.fHFRatio : 1.0;
  const double fs = (double)m_uSampleRate;
  const double inv = 1.0 / alpha;
  // This equals 1 - alpha^2: a ratio of 2 gives -3, and a ratio of 1 gives 0, which leaves every
  // pole at 0 and the decay equal at all frequencies.
  double k = 1.0 - 1.0 / (inv * inv);
  const double Lmax = (double)m_uDelayLengths[m_uNumLines - 1];
  const double p = (-1.7269388197455344 * Lmax) * (1.0 / fs) / T;
  // p * k is the longest line's pole before clamping. Scaling k so that it becomes 1 lowers the
  // other poles in proportion.
  if (p * k > 1.0) k = 1.0 / p;
  for (VxUInt32 i = 0; i < m_uNumLines; ++i) {
    // The loss per pass that adds up to 60 dB over T: a line of 653 at 48000 Hz with T = 4 gets g
    // of about 0.9768. With k = -3 its pole is about 0.0176, and b0 = g * (1 - c) keeps the
    // filter's gain at DC equal to g.
    const double g = pow(2.0, (1.0 / fs) * -9.965784284662087 * (double)m_uDelayLengths[i] / T);
    VX_ASSERT(g >= 0.0 && g < 1.0);
    const double c = DSP::ClampDampingPole((0.5756462732485115 * k) * log10(g), g);
    m_fC[i] = (VxReal32)c;
    m_fB0[i] = (VxReal32)(g - c * g);
  }
  // The two taps add up to 1, so low frequencies pass unchanged, while their difference, the gain
  // at half the sample rate, equals alpha. A ratio of 2 gives beta 1/3 and taps 1.5 and -0.5.
  const double beta = (1.0 - inv) / (inv + 1.0);
  m_fToneA = (VxReal32)(1.0 / (1.0 - beta));
  m_fToneB = (VxReal32)(-beta / (1.0 - beta));
  // The raw settings are kept, not the corrected ones, because Execute compares them with the raw
  // parameters.
  m_fCoefsReverbTime = r.fReverbTime;
  m_fCoefsHFRatio = r.fHFRatio;
  m_uTailLength = ToCount((VxReal32)T * (VxReal32)m_uSampleRate);
  m_bCoefsDue = false;
}

void CVxFDNReverbFX::Execute(VxAudioBuffer* io_pBuffer) {
  VxFDNReverbFXParams& params = m_pParams->m_params;
  if (params.bDirty) {
    // A failed set-up leaves the buffer as it came and keeps the flag: tried again next frame.
    if (InitDelayLines(io_pBuffer->channelConfig) != VX_Success) return;
  }
  if (m_uNumProcessedChannels == 0 || !m_fpPerformDSP) return;
  if (m_bCoefsDue || params.RTPC.fReverbTime != m_fCoefsReverbTime || params.RTPC.fHFRatio != m_fCoefsHFRatio)
    ComputeCoefficients();
  // Comes before the valid frame count is read, so that the count used is the one the tail handler
  // leaves.
  m_tail.HandleTail(io_pBuffer, m_uTailLength);
  VX_ASSERT(io_pBuffer->uValidFrames <= io_pBuffer->MaxFrames());
  if (io_pBuffer->uValidFrames == 0) return;
  (this->*m_fpPerformDSP)(io_pBuffer);
  // The targets are stored rather than the ramps' end values, so rounding does not build up.
  m_fCurrentDry = params.RTPC.fDryLevel;
  m_fCurrentWet = params.RTPC.fWetLevel;
}

// For each frame, reads and filters all lines, mixes the channels, conditions the summed input and
// writes the lines back. N must be a multiple of 4, and the channel count at most 256, the size of
// the pointer arrays.
template <int N, int F>
void CVxFDNReverbFX::Process(VxAudioBuffer* io_pBuffer) {
  constexpr int kFixedChannels = F == kMono ? 1 : F == kStereo ? 2 : F == kFivePointZero ? 5 : F == kFivePointOne ? 6 : 0;
  const VxUInt32 C = kFixedChannels ? (VxUInt32)kFixedChannels : m_uNumProcessedChannels;
  const VxUInt32 uMax = io_pBuffer->MaxFrames();
  const VxUInt32 uValid = io_pBuffer->uValidFrames;

  // Each channel's sign vector.
  const VxReal32* rows[256];
  for (VxUInt32 c = 0; c < C; ++c) {
    if (F == kFivePointZero || F == kFivePointOne) {
      rows[c] = c < 4 ? kOutSigns[c] : (c == 4 ? kOutSignsChannel4 : kOutSigns[16]);
    } else if (F == kGeneric && c + 1 == C && C >= 2 && m_bProcessLFE) {
      rows[c] = kOutSigns[16];
    } else {
      // Channels past the table's 16 rows (other than a last LFE-vector channel) get no wet.
      rows[c] = c < 16 ? kOutSigns[c] : kOutSigns[7];
    }
  }
  // The generic routine reads its signs through rows; its single row here only avoids a zero-sized
  // array.
  VxReal32 S[kFixedChannels ? kFixedChannels : 1][N];
  if (kFixedChannels)
    for (VxUInt32 c = 0; c < C; ++c)
      for (int k = 0; k < N; ++k) S[c][k] = rows[c][k];

  VxReal32* chans[256];
  for (VxUInt32 c = 0; c < C; ++c) chans[c] = io_pBuffer->GetChannel(c);

  const VxReal32 dDry = (m_pParams->m_params.RTPC.fDryLevel - m_fCurrentDry) / (VxReal32)uMax;
  const VxReal32 dWet = (m_pParams->m_params.RTPC.fWetLevel - m_fCurrentWet) / (VxReal32)uMax;
  VxReal32 dry = m_fCurrentDry, wet = m_fCurrentWet;
  // The reflection keeps the energy of the line outputs: with N = 4 and outputs 1, 0, 0, 0 the
  // four lines get -0.5, -0.5, -0.5 and 0.5, whose squares again add up to 1.
  const VxReal32 h = -2.0f / (VxReal32)N;
  VxReal32 f[N], b0[N], c0[N];
  for (int k = 0; k < N; ++k) {
    f[k] = m_fState[k];
    b0[k] = m_fB0[k];
    c0[k] = m_fC[k];
  }
  VxUInt32 rd[N];
  for (int k = 0; k < N; ++k) rd[k] = m_uReadPos[k];
  VxUInt32 wr[N / 4];
  for (int g = 0; g < N / 4; ++g) wr[g] = m_uGroupWritePos[g];
  VxReal32 x1 = m_fDcX1, e1 = m_fDcY1, p1 = m_fToneState;
  const VxReal32 R = m_fDcR, ta = m_fToneA, tb = m_fToneB;

  for (VxUInt32 i = 0; i < uValid; ++i) {
    VxReal32 sumF = 0.0f;
    for (int k = 0; k < N; ++k) {
      const int g = k >> 2;
      const VxReal32 d = m_pfGroup[g][4 * rd[k] + (k & 3)];
      rd[k] = rd[k] + 1 == m_uGroupLength[g] ? 0 : rd[k] + 1;
      f[k] = c0[k] * f[k] + b0[k] * d;
      sumF += f[k];
    }
    dry += dDry;
    wet += dWet;
    VxReal32 x = 0.0f;
    for (VxUInt32 c = 0; c < C; ++c) {
      // The input is taken before the same sample is overwritten with the mix; the sum feeding the
      // lines is thus free of wet signal.
      const VxReal32 in = chans[c][i];
      x += in;
      const VxReal32* s = kFixedChannels ? S[kFixedChannels ? c : 0] : rows[c];
      VxReal32 acc = 0.0f;
      for (int k = 0; k < N; ++k) acc += s[k] * f[k];
      chans[c][i] = wet * acc + dry * in;
    }
    const VxReal32 e = x - x1 + R * e1;
    x1 = x;
    e1 = e;
    VxReal32 p = e;
    if (m_uPreDelayLength) {
      // Reading the slot before storing into it delays the signal by the full buffer length.
      p = m_pfPreDelayStart[m_uPreDelayPos];
      m_pfPreDelayStart[m_uPreDelayPos] = e;
      if (++m_uPreDelayPos == m_uPreDelayLength) m_uPreDelayPos = 0;
    }
    const VxReal32 u = ta * p + tb * p1;
    p1 = p;
    const VxReal32 m = h * sumF;
    for (int k = 0; k < N; ++k) {
      const int g = k >> 2;
      const int next = k + 1 == N ? 0 : k + 1;
      m_pfGroup[g][4 * wr[g] + (k & 3)] = u + f[next] + m;
    }
    for (int g = 0; g < N / 4; ++g) wr[g] = wr[g] + 1 == m_uGroupLength[g] ? 0 : wr[g] + 1;
  }
  for (int k = 0; k < N; ++k) {
    m_fState[k] = f[k];
    m_uReadPos[k] = rd[k];
  }
  for (int g = 0; g < N / 4; ++g) m_uGroupWritePos[g] = wr[g];
  m_fDcX1 = x1;
  m_fDcY1 = e1;
  m_fToneState = p1;
}
