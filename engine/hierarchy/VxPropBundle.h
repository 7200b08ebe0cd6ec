// The property model: the 86 property IDs with their defaults, decibel and live-update flags,
// the indexed property ID, the fixed-size property bit array, and the compact bundle in which
// every node keeps its authored values (one heap block: count, ID bytes padded to 4, values).
#pragma once

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

enum VxPropID : VxUInt32 {
  VxPropID_Volume = 0,
  VxPropID_Pitch = 1,
  VxPropID_LPF = 2,
  VxPropID_HPF = 3,
  VxPropID_BusVolume = 4,
  VxPropID_MakeUpGain = 5,
  VxPropID_Priority = 6,
  VxPropID_MuteRatio = 7,
  VxPropID_UserAuxSendVolume0 = 8,
  VxPropID_UserAuxSendVolume1 = 9,
  VxPropID_UserAuxSendVolume2 = 10,
  VxPropID_UserAuxSendVolume3 = 11,
  VxPropID_GameAuxSendVolume = 12,
  VxPropID_OutputBusVolume = 13,
  VxPropID_OutputBusHPF = 14,
  VxPropID_OutputBusLPF = 15,
  VxPropID_UserAuxSendLPF0 = 16,
  VxPropID_UserAuxSendLPF1 = 17,
  VxPropID_UserAuxSendLPF2 = 18,
  VxPropID_UserAuxSendLPF3 = 19,
  VxPropID_UserAuxSendHPF0 = 20,
  VxPropID_UserAuxSendHPF1 = 21,
  VxPropID_UserAuxSendHPF2 = 22,
  VxPropID_UserAuxSendHPF3 = 23,
  VxPropID_GameAuxSendLPF = 24,
  VxPropID_GameAuxSendHPF = 25,
  VxPropID_ReflectionBusVolume = 26,
  VxPropID_HdrThreshold = 27,
  VxPropID_HdrRatio = 28,
  VxPropID_HdrReleaseTime = 29,
  VxPropID_HDRActiveRange = 30,
  VxPropID_MidiTransposition = 31,
  VxPropID_MidiVelocityOffset = 32,
  VxPropID_PlaybackSpeed = 33,
  VxPropID_InitialDelay = 34,
  VxPropID_2DPanX = 35,
  VxPropID_2DPanY = 36,
  VxPropID_2DPanZ = 37,
  VxPropID_3DPanX = 38,
  VxPropID_3DPanZ = 39,
  VxPropID_3DPanY = 40,
  VxPropID_CenterPercent = 41,
  VxPropID_PositioningTypeBlend = 42,
  VxPropID_EnableAttenuation = 43,
  VxPropID_BypassFX = 48,
  VxPropID_BypassAllFX = 49,
  VxPropID_MaxNumInstances = 53,
  VxPropID_RanSeqTransitionTime = 55,
  VxPropID_PriorityDistanceOffset = 56,
  VxPropID_DelayTime = 57,
  VxPropID_TransitionTime = 58,
  VxPropID_Probability = 59,
  VxPropID_DialogueMode = 60,
  VxPropID_HdrWindowTopGameParam = 61,
  VxPropID_HdrWindowTopMin = 62,
  VxPropID_HdrWindowTopMax = 63,
  VxPropID_LoopStartOffset = 64,
  VxPropID_LoopEndOffset = 65,
  VxPropID_TrimInTime = 66,
  VxPropID_TrimOutTime = 67,
  VxPropID_FadeInTime = 68,
  VxPropID_FadeOutTime = 69,
  VxPropID_FadeInCurve = 70,
  VxPropID_FadeOutCurve = 71,
  VxPropID_LoopCrossfadeDuration = 72,
  VxPropID_LoopCrossfadeInCurve = 73,
  VxPropID_LoopCrossfadeOutCurve = 74,
  VxPropID_MidiTrackingRootNote = 75,
  VxPropID_MidiPlayOnNoteType = 76,
  VxPropID_MidiKeyRangeMin = 77,
  VxPropID_MidiKeyRangeMax = 78,
  VxPropID_MidiVelocityRangeMin = 79,
  VxPropID_MidiVelocityRangeMax = 80,
  VxPropID_MidiChannelMask = 81,
  VxPropID_MidiTempoSource = 82,
  VxPropID_MidiTargetNode = 83,
  VxPropID_Loop = 84,
  VxPropID_AttenuationID = 85,
  VxPropID_NUM = 86
};

// What a positioning change names: a property (35 to 47), or one of these codes, which reuse
// numbers above the positioning properties (they are not properties of the bundle).
enum VxPositioningPropID : VxUInt32 {
  VxPositioningPropID_PanningType = 64,
  VxPositioningPropID_HoldEmitter = 65,
  VxPositioningPropID_PathLooping = 66,
  VxPositioningPropID_PathTransition = 67,
  VxPositioningPropID_PathMode = 68,
  VxPositioningPropID_ListenerRelative = 69,
  VxPositioningPropID_AttenuationChanged = 70,
};

// One 4-byte property value; which member is meant depends on the property.
union VxPropValue {
  VxReal32 fValue;
  VxInt32 iValue;
  VxPropValue() : iValue(0) {}
  VxPropValue(VxReal32 in_f) : fValue(in_f) {}
  VxPropValue(VxInt32 in_i) : iValue(in_i) {}
};

// The defaults (filled at static initialisation), and the decibel and live-update flags.
extern VxPropValue g_VxPropDefault[VxPropID_NUM];
extern const VxUInt8 g_VxPropDecibel[VxPropID_NUM];
extern const VxUInt8 g_VxPropToVexlo[VxPropID_NUM];

inline bool IsVxPropIndexed(VxUInt32 in_id) { return in_id == VxPropID_BypassFX; }

// Byte 0 the property, byte 1 its index (only for indexed properties), bytes 2-3 zero. The low
// 16 bits are the key of state values and parameter-target masks.
class VxIndexedPropID {
 public:
  VxIndexedPropID() : m_u(0) {}
  explicit VxIndexedPropID(VxPropID in_id) : m_u((VxUInt32)in_id & 0xFF) { VX_ASSERT(!IsVxPropIndexed(in_id)); }
  VxIndexedPropID(VxPropID in_id, VxUInt8 in_index) : m_u(((VxUInt32)in_id & 0xFF) | ((VxUInt32)in_index << 8)) {
    VX_ASSERT(IsVxPropIndexed(in_id));
  }
  static VxIndexedPropID FromUInt(VxUInt32 in_u) {
    VxIndexedPropID r;
    r.m_u = in_u;
    VX_ASSERT(r.Index() == 0 || IsVxPropIndexed(r.PropID()));
    return r;
  }
  VxPropID PropID() const { return (VxPropID)(m_u & 0xFF); }
  VxUInt8 Index() const { return (VxUInt8)(m_u >> 8); }
  bool IsIndexed() const { return IsVxPropIndexed(PropID()); }
  VxUInt32 UInt() const { return m_u; }
  bool operator==(const VxIndexedPropID& o) const { return m_u == o.m_u; }

 private:
  VxUInt32 m_u;
};

// A bit per property (86 bits in three words).
template <VxUInt32 N, class W>
class CVxLargeBitArray {
 public:
  static constexpr VxUInt32 kBits = sizeof(W) * 8;
  static constexpr VxUInt32 kWords = (N + kBits - 1) / kBits;
  CVxLargeBitArray() { std::memset(m_w, 0, sizeof m_w); }
  void SetBit(VxUInt32 i) {
    VX_ASSERT(i < N);
    if (i < N) m_w[i / kBits] |= (W)1 << (i % kBits);
  }
  void UnsetBit(VxUInt32 i) {
    VX_ASSERT(i < N);
    if (i < N) m_w[i / kBits] &= ~((W)1 << (i % kBits));
  }
  bool IsSet(VxUInt32 i) const {
    VX_ASSERT(i < N);
    return i < N && ((m_w[i / kBits] >> (i % kBits)) & 1) != 0;
  }
  bool IsEmpty() const {
    for (VxUInt32 k = 0; k < kWords; ++k)
      if (m_w[k]) return false;
    return true;
  }
  W Word(VxUInt32 k) const { return m_w[k]; }

 private:
  W m_w[kWords];
};
typedef CVxLargeBitArray<VxPropID_NUM, unsigned int> VxPropBitArray;

// A randomizer range: offsets drawn between min and max.
template <class T>
struct RANGED_MODIFIERS {
  T m_min;
  T m_max;
};

namespace RandomizerModifier {
// min when the range is empty (no draw); else min + r (max - min), r uniform in [0, 1].
VxReal32 GetMod(const RANGED_MODIFIERS<VxReal32>& in_r);
// min + trunc(r (max - min) + 0.5).
VxInt32 GetMod(const RANGED_MODIFIERS<VxInt32>& in_r);
VxInt16 GetMod(const RANGED_MODIFIERS<VxInt16>& in_r);
// The same with the draw given (r in [0, 1]), for callers with their own generator.
VxReal32 GetModWith(const RANGED_MODIFIERS<VxReal32>& in_r, double in_r01);
VxInt32 GetModWith(const RANGED_MODIFIERS<VxInt32>& in_r, double in_r01);
}  // namespace RandomizerModifier

// The compact bundle. Not thread-safe; changes allocate (category MemID), lookups do not.
template <class T, class ID = unsigned char, VxUInt32 MemID = 0>
class VxPropBundle {
 public:
  VxPropBundle() : m_pProps(nullptr) {}
  ~VxPropBundle() { RemoveAll(); }
  VxPropBundle(const VxPropBundle&) = delete;
  VxPropBundle& operator=(const VxPropBundle&) = delete;

  // Where the values start for n properties: the count and ID bytes padded to 4.
  // Values wider than 4 bytes (records holding a pointer) start on their own alignment.
  static constexpr VxUInt32 FirstPropByteOffset(VxUInt32 n) {
    return alignof(T) <= 4 ? (n & ~3u) + 4 : (VxUInt32)((n + alignof(T)) & ~(alignof(T) - 1));
  }

  bool IsEmpty() const { return m_pProps == nullptr; }
  VxUInt32 Count() const { return m_pProps ? m_pProps[0] : 0; }
  ID IDAt(VxUInt32 i) const { return (ID)m_pProps[1 + i]; }
  T& ValueAt(VxUInt32 i) const { return *reinterpret_cast<T*>(m_pProps + FirstPropByteOffset(Count()) + i * sizeof(T)); }
  const VxUInt8* Block() const { return m_pProps; }

  T* FindProp(VxUInt32 in_id) const {
    if (!m_pProps) return nullptr;
    const VxUInt32 n = m_pProps[0];
    VX_ASSERT(n > 0);
    for (VxUInt32 i = 0; i < n; ++i)
      if (m_pProps[1 + i] == in_id) return &ValueAt(i);
    return nullptr;
  }
  T GetVxProp(VxUInt32 in_id, const T& in_default) const {
    const T* p = FindProp(in_id);
    return p ? *p : in_default;
  }
  VXRESULT SetVxProp(VxUInt32 in_id, const T& in_value) {
    T* p = FindProp(in_id);
    if (!p) p = AddVxProp(in_id);
    if (!p) return VX_Fail;
    *p = in_value;
    return VX_Success;
  }
  // A new value slot (zero) for an absent ID; null when memory is short or the bundle is full.
  T* AddVxProp(VxUInt32 in_id) {
    VX_ASSERT(!FindProp(in_id));
    const VxUInt32 n = Count();
    if (n >= 255 || in_id > 255) return nullptr;
    VxUInt8* pNew = (VxUInt8*)VxAlloc(MemID, FirstPropByteOffset(n + 1) + (n + 1) * sizeof(T));
    if (!pNew) return nullptr;
    pNew[0] = (VxUInt8)(n + 1);
    if (n) {
      std::memcpy(pNew + 1, m_pProps + 1, n);
      std::memcpy(pNew + FirstPropByteOffset(n + 1), m_pProps + FirstPropByteOffset(n), n * sizeof(T));
    }
    pNew[1 + n] = (VxUInt8)in_id;
    std::memset(pNew + 2 + n, 0, FirstPropByteOffset(n + 1) - 2 - n);
    T* pValue = reinterpret_cast<T*>(pNew + FirstPropByteOffset(n + 1) + n * sizeof(T));
    std::memset((void*)pValue, 0, sizeof(T));
    if (m_pProps) VxFree(MemID, m_pProps);
    m_pProps = pNew;
    return pValue;
  }
  void RemoveAll() {
    if (m_pProps) VxFree(MemID, m_pProps);
    m_pProps = nullptr;
  }
  // The bank form: u8 n, n ID bytes, n values. n = 0 frees the block. The caller checks that
  // the bytes are there (BankFormSize) before handing them. VX_InsufficientMemory leaves the
  // previous block in place.
  VXRESULT SetInitialParams(const VxUInt8* in_pData, VxUInt32 in_uSize) {
    if (in_uSize < 1) return VX_BankReadError;
    const VxUInt32 n = in_pData[0];
    if (in_uSize < BankFormSize(n)) return VX_BankReadError;
    if (n == 0) {
      RemoveAll();
      return VX_Success;
    }
    const VxUInt32 uValuesAt = FirstPropByteOffset(n);
    VxUInt8* pNew = (VxUInt8*)VxAlloc(MemID, uValuesAt + n * sizeof(T));
    if (!pNew) return VX_InsufficientMemory;
    std::memset(pNew, 0, uValuesAt);
    std::memcpy(pNew, in_pData, 1 + n);
    std::memcpy(pNew + uValuesAt, in_pData + 1 + n, n * sizeof(T));
    RemoveAll();
    m_pProps = pNew;
    return VX_Success;
  }
  static constexpr VxUInt32 BankFormSize(VxUInt32 n) { return 1 + n + n * (VxUInt32)sizeof(T); }

 private:
  VxUInt8* m_pProps;
};

// Reads the bank form of a value bundle then of a range bundle from a bank cursor (any type
// with Data, Remaining, Read, Skip, Fail). VX_BankReadError when either lies beyond the record,
// VX_Fail when a bundle cannot get its storage.
template <class TCursor, class TProps, class TRanges>
VXRESULT ReadBankPropBundles(TCursor& io_cursor, TProps& io_props, TRanges& io_ranges) {
  for (int k = 0; k < 2; ++k) {
    const VxUInt8* p = io_cursor.Data();
    const VxUInt32 uRemaining = io_cursor.Remaining();
    const VxUInt8 n = io_cursor.template Read<VxUInt8>();
    if (io_cursor.Failed()) return VX_BankReadError;
    const VxUInt32 uSize = k == 0 ? TProps::BankFormSize(n) : TRanges::BankFormSize(n);
    if (uSize > uRemaining) {
      io_cursor.Fail();
      return VX_BankReadError;
    }
    const VXRESULT eRes = k == 0 ? io_props.SetInitialParams(p, uSize) : io_ranges.SetInitialParams(p, uSize);
    if (eRes != VX_Success) return eRes == VX_BankReadError ? eRes : VX_Fail;
    io_cursor.Skip(uSize - 1);
  }
  return VX_Success;
}

typedef VxPropBundle<VxPropValue, unsigned char, VxMemID_Object> VxNodePropBundle;
typedef VxPropBundle<RANGED_MODIFIERS<VxPropValue>, unsigned char, VxMemID_Structure> VxNodeRangedPropBundle;
