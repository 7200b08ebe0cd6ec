// The waveshaping distortions (overdrive, heavy, fuzz, clip) and the rectifier (half-wave with a
// floor, then a blend towards full-wave) of the guitar distortion, applied in place to every
// channel of a buffer; drive, tone and floor changes ramp over one buffer. Plain values; nothing
// here allocates or locks.
#pragma once

#include "base/VxTypes.h"

struct VxAudioBuffer;

namespace DSP {

enum VxDistortionType : VxUInt32 {
  DistortionType_None = 0,
  DistortionType_Overdrive = 1,
  DistortionType_Heavy = 2,
  DistortionType_Fuzz = 3,
  DistortionType_Clip = 4,
};

// B^y by the fast bit-field method (in_fScale = 2^23 · log2 B: 12102203 for e, 8388608 for 2):
// within about 0.25 %; 0 below y = −37, infinity far above.
VxReal32 FastPowScaled(VxReal32 in_fY, VxReal32 in_fScale);

class CVxDistortion {
 public:
  // Drive and tone 0 to 100. Drive gain = 4 · 25^(drive / 100) − 3 (1 at 0, 97 at 100). With
  // in_bReset the values apply at once, else the next buffer ramps to them.
  void SetParameters(VxUInt32 in_eType, VxReal32 in_fDrive, VxReal32 in_fTone, bool in_bReset);
  void ProcessBuffer(VxAudioBuffer* io_pBuffer);

  VxUInt32 Type() const { return m_eType; }
  VxReal32 DriveGain() const { return m_fDriveGain; }

 private:
  // The input gain of a drive gain and tone for the current kind.
  VxReal32 InputGain(VxReal32 in_fDriveGain, VxReal32 in_fTone) const;

  VxUInt32 m_eType = DistortionType_None;
  VxReal32 m_fDrive = 0.0f, m_fPrevDrive = 0.0f;
  VxReal32 m_fDriveGain = 1.0f, m_fPrevDriveGain = 1.0f;
  VxReal32 m_fTone = 0.0f, m_fPrevTone = 0.0f;
};

class CVxRectifier {
 public:
  enum Mode : VxUInt32 { Mode_Off = 0, Mode_Half = 1, Mode_Full = 2 };
  // 0 to 100 (other values are limited to it): 0 off, up to 50 half-wave with a floor rising from
  // −1 to 0, above 50 negative samples folded up by a factor rising from 0 to 1.
  void SetRectification(VxReal32 in_fRectification, bool in_bReset);
  void ProcessBuffer(VxAudioBuffer* io_pBuffer);
  VxUInt32 GetMode() const { return m_eMode; }

 private:
  VxReal32 m_fFloor = -1.0f, m_fPrevFloor = -1.0f;
  VxReal32 m_fFold = -1.0f, m_fPrevFold = -1.0f;
  VxUInt32 m_eMode = Mode_Off;
};

}  // namespace DSP
