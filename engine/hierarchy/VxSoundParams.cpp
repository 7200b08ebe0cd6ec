/*
 * Keeps the summed and per-source parameter totals of a voice or bus context. Additive
 * contributions go straight into their slot. Under the maximum behaviour, filter contributions go
 * into a list sorted by key and raise a dirty flag, so UpdateNonAdditive has to run before the
 * filter slots are read. Assignment, Transfer and ClearEx handle slots, entries and flags
 * together, because the dirty flag describes the entries.
 */
#include "hierarchy/VxSoundParams.h"

#include <cstring>

#include "dsp/VxSimd.h"

VxUInt32 VxFilterBehavior::g_behavior = VxFilterBehavior::Additive;
void (*VxFilterBehavior::g_pOnChange)() = nullptr;

void VxFilterBehavior::Set(VxUInt32 in_behavior) {
  // An unchanged value returns before the hook; otherwise the new value is stored first, so the
  // hook already reads it.
  if (g_behavior == in_behavior) return;
  g_behavior = in_behavior;
  if (g_pOnChange) g_pOnChange();
}

// Every filter property: LPF, HPF, and 14-25.
const PropertyBitArray VxSoundParams::s_nonAdditive(PropertyBitArray::Bit(2) | PropertyBitArray::Bit(3) |
                                                    PropertyBitArray::Range(14, 25));


VxSoundParams::VxSoundParams() { ClearEx(); }

VxSoundParams::VxSoundParams(const VxSoundParams& in_other) { *this = in_other; }

VxSoundParams& VxSoundParams::operator=(const VxSoundParams& in_other) {
  if (this == &in_other) return *this;
  std::memcpy(values, in_other.values, sizeof values);
  fGainFactor = in_other.fGainFactor;
  std::memcpy(userAuxBusIDs, in_other.userAuxBusIDs, sizeof userAuxBusIDs);
  reflectionsBusID = in_other.reflectionsBusID;
  wanted = in_other.wanted;
  uBypassState = in_other.uBypassState;
  flags = in_other.flags;
  m_entries.RemoveAll();
  // A failed copy leaves the list empty rather than partial; the slots are copied by then.
  if (m_entries.Copy(in_other.m_entries) != VX_Success) m_entries.RemoveAll();
  return *this;
}

void VxSoundParams::ClearEx() {
  // Parameters are cleared at every refresh: plain vector stores (a compiler's string-store
  // expansion of the loop costs more than the whole rest of the clear).
  static_assert(kNumSlots == 26, "six vectors and two floats");
  const VXSIMD::V4F32 zero = VXSIMD::Zero();
  VXSIMD::Store(values + 0, zero);  // written out: a loop is turned back into the string store
  VXSIMD::Store(values + 4, zero);
  VXSIMD::Store(values + 8, zero);
  VXSIMD::Store(values + 12, zero);
  VXSIMD::Store(values + 16, zero);
  VXSIMD::Store(values + 20, zero);
  values[24] = values[25] = 0.0f;
  m_entries.RemoveAll();
  fGainFactor = 1.0f;
  for (VxUniqueID& id : userAuxBusIDs) id = 0;
  reflectionsBusID = 0;
  wanted.Clear();
  uBypassState = 0;
  flags = 0;
}

void VxSoundParams::ResetUserAuxValues() {
  // Volumes are slots 6 to 9, low-pass 14 to 17, high-pass 18 to 21: property IDs 8 to 11 and 16
  // to 23, less 2. The bus IDs stay.
  for (VxUInt32 i = 0; i < 4; ++i) values[6 + i] = values[14 + i] = values[18 + i] = 0.0f;
}

// A filter under the maximum behaviour is summed per key: 20 then 10 from one source and 25 from
// another leave totals of 30 and 25, from which UpdateNonAdditive makes 30. Until then the slot
// keeps its old value.
void VxSoundParams::Accumulate(VxUInt32 in_id, const VxParamUpdateSrcInfo& in_src, VxReal32 in_fValue) {
  const VxUInt32 i = PropToIdx(in_id);
  if (i == kNoSlot) return;
  if (!IsNonAdditive(in_id)) {
    values[i] += in_fValue;
    return;
  }
  // Zero cannot change a total, so it makes no entry and needs no refresh.
  if (in_fValue == 0.0f) return;
  VxParamUpdatesKey key{in_id, (VxUInt8)in_src.eSrcType, (VxUInt8)(in_src.bIsBus ? 1 : 0), in_src.srcID, in_src.nodeID};
  VxUInt32 lo = 0, hi = m_entries.Length();
  // Lower bound: ends at the first entry not below the key, which is also where a new entry keeps
  // the list sorted.
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_entries[mid].key < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == m_entries.Length() || !(m_entries[lo].key == key)) {
    VxParamUpdatesItem* p = m_entries.Insert(lo);
    if (!p) return;  // memory short: the contribution is lost
    p->key = key;
    p->fTotal = 0.0f;
  }
  m_entries[lo].fTotal += in_fValue;
  SetNonAdditiveDirty(true);
}

void VxSoundParams::UpdateNonAdditive() {
  if (!IsNonAdditiveDirty()) return;
  // Under the additive behaviour Accumulate sums into the slots directly, so only the flag is
  // cleared.
  if (VxFilterBehavior::g_behavior == VxFilterBehavior::Maximum) {
    // The slots restart from 0, so a property with only negative totals, or with no entry, reads
    // 0.
    values[2] = values[3] = 0.0f;
    for (VxUInt32 id = 14; id <= 25; ++id) values[PropToIdx(id)] = 0.0f;
    for (VxUInt32 k = 0; k < m_entries.Length(); ++k) {
      const VxUInt32 i = PropToIdx(m_entries[k].key.propID);
      // kNoSlot equals the array's size, so this test also keeps the access in bounds.
      if (i != kNoSlot && m_entries[k].fTotal > values[i]) values[i] = m_entries[k].fTotal;
    }
  }
  SetNonAdditiveDirty(false);
}

void VxSoundParams::ClearNonAdditive(VxUInt32 in_id) {
  // After an erase the next entry sits at k, so k moves on only past an entry that is kept.
  for (VxUInt32 k = 0; k < m_entries.Length();) {
    if (m_entries[k].key.propID == in_id)
      m_entries.Erase(k);
    else
      ++k;
  }
}

void VxSoundParams::ClearProps(const VxUInt32* in_pIDs, VxUInt32 in_uCount) {
  for (VxUInt32 k = 0; k < in_uCount; ++k) {
    const VxUInt32 i = PropToIdx(in_pIDs[k]);
    if (i != kNoSlot) values[i] = 0.0f;
    // Tested against the filter set itself, whatever the current behaviour: entries left here
    // would bring the cleared value back at a later UpdateNonAdditive.
    if (s_nonAdditive.IsSet(in_pIDs[k])) ClearNonAdditive(in_pIDs[k]);
  }
}

void VxSoundParams::CopyNonAdditive(const VxSoundParams& in_other) {
  for (VxUInt32 k = 0; k < in_other.m_entries.Length(); ++k) {
    const VxParamUpdatesItem& it = in_other.m_entries[k];
    VxUInt32 lo = 0, hi = m_entries.Length();
    while (lo < hi) {
      const VxUInt32 mid = (lo + hi) / 2;
      if (m_entries[mid].key < it.key)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < m_entries.Length() && m_entries[lo].key == it.key) {
      VX_ASSERT(!"the entry exists already");
      // Past the assertion, this object's own total stands and the other's is left out.
      continue;
    }
    VxParamUpdatesItem* p = m_entries.Insert(lo);
    if (p) *p = it;
  }
  // Only entries were merged, not slots; the flag makes the next UpdateNonAdditive take them in.
  if (in_other.m_entries.Length()) SetNonAdditiveDirty(true);
}

void VxSoundParams::Transfer(VxSoundParams& io_other) {
  std::memcpy(values, io_other.values, sizeof values);
  fGainFactor = io_other.fGainFactor;
  std::memcpy(userAuxBusIDs, io_other.userAuxBusIDs, sizeof userAuxBusIDs);
  reflectionsBusID = io_other.reflectionsBusID;
  wanted = io_other.wanted;
  uBypassState = io_other.uBypassState;
  flags = io_other.flags;
  // The old entries are released before the other's are taken over; their dirty flag came with the
  // flags above.
  m_entries.Term();
  m_entries.Transfer(io_other.m_entries);
}
