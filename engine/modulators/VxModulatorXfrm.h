// The transforms that turn a modulator's output into a parameter's gain (offset + scale × value),
// and the interface through which a provider (a hierarchy node, a bus) gives the transforms its own
// curves make of one modulator. Plain values; nothing here allocates except the arrays' growth.
#pragma once

#include "base/VxArray.h"
#include "base/VxBitArray.h"
#include "base/VxTypes.h"

// A modulator's output for one property, transformed: offset + scale × value.
struct VxModulatorXfrm {
  VxReal32 m_fOffset = 0.0f;
  VxReal32 m_fScale = 1.0f;

  VxModulatorXfrm() = default;
  VxModulatorXfrm(VxReal32 in_fOffset, VxReal32 in_fScale) : m_fOffset(in_fOffset), m_fScale(in_fScale) {}
  VxReal32 Apply(VxReal32 in_fValue) const { return m_fOffset + m_fScale * in_fValue; }
};

// A gain over one buffer: the value at its start (previous) and at its end (current).
struct VxModulatorGain {
  VxReal32 m_fPrev = 1.0f;
  VxReal32 m_fCur = 1.0f;

  VxModulatorGain() = default;
  explicit VxModulatorGain(VxReal32 in_fGain) : m_fPrev(in_fGain), m_fCur(in_fGain) {}
  VxModulatorGain(VxReal32 in_fPrev, VxReal32 in_fCur) : m_fPrev(in_fPrev), m_fCur(in_fCur) {}
};

// Properties of the sound that modulators may drive (bit = property ID).
typedef CVxBitArray<unsigned long long, 0> VxModulatorPropertyMask;

// A transform for one RTPC parameter (56: none).
struct VxModulatorParamXfrm {
  VxModulatorXfrm xfrm;
  VxUInt32 rtpcParamID = 56;
};
typedef VxArray<VxModulatorParamXfrm, const VxModulatorParamXfrm&> VxModulatorParamXfrmArray;

// Hierarchy nodes (busses among them): the transforms their own curves give one modulator, and
// the provider's ID for the profiler. Appending may grow the array; nothing else allocates.
class IVxModulatorXfrmProvider {
 public:
  virtual void GetModulatorParamXfrms(VxModulatorParamXfrmArray& io_xfrms, VxUniqueID in_modulatorID) const = 0;
  virtual VxUniqueID GetModulatorXfrmsProviderID() const = 0;

 protected:
  ~IVxModulatorXfrmProvider() = default;  // never deleted through the interface
};

