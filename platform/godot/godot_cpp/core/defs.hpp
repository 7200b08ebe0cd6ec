// Forwards this header name to the binding layer, with the small helper macros extension sources
// use from it.
#pragma once

#include "platform/godot/gd_math.h"

#ifndef _FORCE_INLINE_
#define _FORCE_INLINE_ inline __attribute__((always_inline))
#endif
#ifndef likely
#define likely(m_x) __builtin_expect(!!(m_x), 1)
#define unlikely(m_x) __builtin_expect(!!(m_x), 0)
#endif
#ifndef GDE_EXPORT
#define GDE_EXPORT __attribute__((visibility("default")))
#endif
