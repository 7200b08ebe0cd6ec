// VxSoundParams: the effective parameters of a voice or bus context, accumulated while the node
// tree is walked from the sound up to its busses: one slot per summed property, the per-source
// totals of non-additive properties (filters under the maximum filter behaviour), the bus IDs of
// the sends, and the flags of what has been serviced. Value type; copying rebuilds the
// per-source entries (allocates, category 0), accumulating a new non-additive source may too.
#pragma once

#include <initializer_list>

#include "base/VxArray.h"
#include "base/VxTypes.h"
#include "gamesync/VxParamUpdateSrcInfo.h"
#include "hierarchy/VxPropBundle.h"

// How filter properties combine: 0 summed, 1 the largest per-source sum. Global-lock state.
struct VxFilterBehavior {
  enum : VxUInt32 { Additive = 0, Maximum = 1 };
  static VxUInt32 g_behavior;
  // Changes the behaviour; marks every voice context dirty when it changes (through the hook
  // the behavioural contexts install). Global lock.
  static void Set(VxUInt32 in_behavior);
  static void (*g_pOnChange)();
};

// 64 bits over property IDs below 64.
class PropertyBitArray {
 public:
  PropertyBitArray() : m_u(0) {}
  explicit PropertyBitArray(VxUInt64 in_u) : m_u(in_u) {}
  void SetBit(VxUInt32 i) { m_u |= (VxUInt64)1 << i; }
  void UnsetBit(VxUInt32 i) { m_u &= ~((VxUInt64)1 << i); }
  bool IsSet(VxUInt32 i) const { return i < 64 && ((m_u >> i) & 1) != 0; }
  bool IsEmpty() const { return m_u == 0; }
  VxUInt64 Bits() const { return m_u; }
  void Clear() { m_u = 0; }
  // Volume, LFE, pitch, low-pass, high-pass (0 to 3), 5 and 30.
  void EnableDefaultProps() { m_u = (VxUInt64)0xF | (VxUInt64)1 << 5 | (VxUInt64)1 << 30; }
  static PropertyBitArray UserAuxProps() { return PropertyBitArray(Range(8, 11) | Range(16, 23)); }
  static PropertyBitArray GameDefinedProps() { return PropertyBitArray(Bit(12) | Bit(24) | Bit(25)); }
  static PropertyBitArray OutputBusProps() { return PropertyBitArray(Range(13, 15)); }
  static PropertyBitArray SpatialAudioProps() { return PropertyBitArray(Bit(26)); }
  static PropertyBitArray ServicedRange() { return PropertyBitArray(Range(8, 26)); }
  static VxUInt64 Bit(VxUInt32 i) { return (VxUInt64)1 << i; }
  static VxUInt64 Range(VxUInt32 a, VxUInt32 b) { return ((~(VxUInt64)0) >> (63 - b)) & ~(Bit(a) - 1); }

 private:
  VxUInt64 m_u;
};

// The key of one source's contribution to a non-additive property.
struct VxParamUpdatesKey {
  VxUInt32 propID;
  VxUInt8 srcType;
  VxUInt8 srcFlags;  // bit 0: pushed by a bus
  VxUInt32 srcID;
  VxUInt32 nodeID;
  bool operator<(const VxParamUpdatesKey& o) const {
    if (propID != o.propID) return propID < o.propID;
    if (srcType != o.srcType) return srcType < o.srcType;
    if (srcFlags != o.srcFlags) return srcFlags < o.srcFlags;
    if (srcID != o.srcID) return srcID < o.srcID;
    return nodeID < o.nodeID;
  }
  bool operator==(const VxParamUpdatesKey& o) const {
    return propID == o.propID && srcType == o.srcType && srcFlags == o.srcFlags && srcID == o.srcID && nodeID == o.nodeID;
  }
};
struct VxParamUpdatesItem {
  VxParamUpdatesKey key;
  VxReal32 fTotal;
};

struct VxSoundParams {
  static constexpr VxUInt32 kNumSlots = 26;
  static constexpr VxUInt32 kNoSlot = 26;
  enum Flag : VxUInt16 {
    Flag_UseGameAuxSends = 1 << 0,
    Flag_GameAuxServiced = 1 << 1,
    Flag_UserAuxServiced = 1 << 2,
    Flag_OutputBusServiced = 1 << 3,
    Flag_ReflectionsServiced = 1 << 4,
    Flag_Normalization = 1 << 5,
    Flag_NormalizationServiced = 1 << 6,
    Flag_HdrRangeServiced = 1 << 7,
    Flag_HdrEnvelope = 1 << 8,
    Flag_BypassServiced = 1 << 9,
    Flag_NonAdditiveDirty = 1 << 10
  };

  VxSoundParams();
  ~VxSoundParams() { m_entries.Term(); }
  VxSoundParams(const VxSoundParams& in_other);
  VxSoundParams& operator=(const VxSoundParams& in_other);

  // The slot of a property, kNoSlot for properties not accumulated.
  static VxUInt32 PropToIdx(VxUInt32 in_id) {
    if (in_id > LastSupportedProp()) return kNoSlot;
    if (in_id <= 5) return in_id;
    if (in_id < 8) return kNoSlot;  // priority, mute ratio
    if (in_id <= 26) return in_id - 2;
    return in_id == VxPropID_HDRActiveRange ? 25 : kNoSlot;
  }
  static VxUInt32 LastSupportedProp() { return VxPropID_HDRActiveRange; }
  // Filter properties are non-additive while the maximum behaviour is on.
  static bool IsNonAdditive(VxUInt32 in_id) {
    return VxFilterBehavior::g_behavior == VxFilterBehavior::Maximum && s_nonAdditive.IsSet(in_id);
  }

  void Accumulate(VxUInt32 in_id, VxReal32 in_fValue) {
    VX_ASSERT(!IsNonAdditive(in_id));
    const VxUInt32 i = PropToIdx(in_id);
    if (i != kNoSlot) values[i] += in_fValue;
  }
  // A source's contribution: non-additive properties keep the largest per-source sum.
  void Accumulate(VxUInt32 in_id, const VxParamUpdateSrcInfo& in_src, VxReal32 in_fValue);

  void AddToVolume(VxReal32 f) { values[0] += f; }
  void AddToPitch(VxReal32 f) { values[1] += f; }
  void AddToLPF(VxReal32 f) { values[2] += f; }
  void AddToHPF(VxReal32 f) { values[3] += f; }
  void AddToBusVolume(VxReal32 f) { values[4] += f; }
  void AddToOutputBusVolume(VxReal32 f) { values[11] += f; }
  void SetBusVolume(VxReal32 f) { values[4] = f; }
  void SetGameAuxSendVolume(VxReal32 f) { values[10] = f; }
  void SetReflectionBusVolume(VxReal32 f) { values[24] = f; }
  void SetHDRActiveRange(VxReal32 f) { values[25] = f; }

  VxReal32 Volume() const { return values[0]; }
  VxReal32 Pitch() const { return values[1]; }
  VxReal32 LPF() const { return values[2]; }
  VxReal32 HPF() const { return values[3]; }
  VxReal32 BusVolume() const { return values[4]; }
  VxReal32 MakeUpGain() const { return values[5]; }
  VxReal32 GetUserAuxSendVolume(VxUInt32 i) const { return values[6 + (i & 3)]; }
  VxReal32 GameAuxSendVolume() const { return values[10]; }
  VxReal32 OutputBusVolume() const { return values[11]; }
  VxReal32 OutputBusHPF() const { return values[12]; }
  VxReal32 OutputBusLPF() const { return values[13]; }
  VxReal32 GetUserAuxSendLPF(VxUInt32 i) const { return values[14 + (i & 3)]; }
  VxReal32 GetUserAuxSendHPF(VxUInt32 i) const { return values[18 + (i & 3)]; }
  VxReal32 GameAuxSendLPF() const { return values[22]; }
  VxReal32 GameAuxSendHPF() const { return values[23]; }
  VxReal32 ReflectionBusVolume() const { return values[24]; }
  VxReal32 HDRActiveRange() const { return values[25]; }
  bool HdrEnvelope() const { return (flags & Flag_HdrEnvelope) != 0; }

  void ClearEx();
  void ResetServicedFlags() {
    flags &= (VxUInt16) ~(Flag_GameAuxServiced | Flag_UserAuxServiced | Flag_OutputBusServiced | Flag_ReflectionsServiced |
                          Flag_NormalizationServiced | Flag_HdrRangeServiced | Flag_BypassServiced);
  }
  void ResetUserAuxValues();
  void ClearProps(const VxUInt32* in_pIDs, VxUInt32 in_uCount);
  void ClearOutputBusProps() {
    static const VxUInt32 ids[] = {13, 15, 14};
    ClearProps(ids, 3);
  }
  // Under the maximum behaviour, each non-additive slot becomes the largest per-source total.
  void UpdateNonAdditive();
  void SetNonAdditiveDirty(bool in_b) {
    if (in_b)
      flags |= Flag_NonAdditiveDirty;
    else
      flags &= (VxUInt16)~Flag_NonAdditiveDirty;
  }
  bool IsNonAdditiveDirty() const { return (flags & Flag_NonAdditiveDirty) != 0; }
  // Adds the other's per-source entries (an entry present in both is a programming error).
  void CopyNonAdditive(const VxSoundParams& in_other);
  // Takes the other's values and moves its entries.
  void Transfer(VxSoundParams& io_other);
  VxUInt32 NumNonAdditiveEntries() const { return m_entries.Length(); }

  VxReal32 values[kNumSlots];
  VxReal32 fGainFactor;
  VxUniqueID userAuxBusIDs[4];
  VxUniqueID reflectionsBusID;
  PropertyBitArray wanted;
  VxUInt16 uBypassState;
  VxUInt16 flags;

 private:
  static const PropertyBitArray s_nonAdditive;
  void ClearNonAdditive(VxUInt32 in_id);
  VxArray<VxParamUpdatesItem, const VxParamUpdatesItem&> m_entries;  // sorted by key
};
