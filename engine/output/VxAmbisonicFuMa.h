// The ambisonic channel order and normalisation of files written in FuMa form (captures, the
// recorder): for each channel in ACN order (up to third order) its place in FuMa order, and the
// SN3D factor that the FuMa normalisation divides out (with the 1/sqrt(2) of FuMa's W). Tables
// only.
#pragma once

#include "base/VxTypes.h"

namespace VxAmbisonicFuMa {

constexpr VxUInt32 kMaxChannels = 16;
constexpr VxUInt32 kAcnToFumaIndices[kMaxChannels] = {0, 2, 3, 1, 8, 6, 4, 5, 7, 15, 13, 11, 9, 10, 12, 14};
constexpr VxReal32 kToSN3D[kMaxChannels] = {1.0f,      0.707107f, 0.707107f, 0.707107f, 0.612372f, 0.612372f,
                                            0.707107f, 0.612372f, 0.612372f, 0.559017f, 0.527046f, 0.596285f,
                                            0.707107f, 0.596285f, 0.527046f, 0.559017f};

}  // namespace VxAmbisonicFuMa
