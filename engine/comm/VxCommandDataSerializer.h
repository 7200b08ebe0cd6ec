// CommandDataSerializer: writes and reads the authoring connection's command records. Writing
// accumulates values in a growable buffer of the profiler's memory category (1 KiB steps);
// reading walks a received payload of known length. Every value travels in this processor's
// byte order (little-endian here) at any alignment.
//
// Reading never goes past the payload: a value that does not fit in what is left, a string whose
// zero is not inside its declared length, or an array count larger than the bytes left fails the
// Get (nothing is consumed by a failed primitive), so a short or corrupted record is refused
// instead of read from neighbouring memory. Not thread-safe.
#pragma once

#include <cstring>
#include <type_traits>

#include "base/VxBytesMem.h"
#include "base/VxChannelConfig.h"
#include "base/VxCommonTypes.h"
#include "base/VxOutputSettings.h"
#include "base/VxTypes.h"
#include "gamesync/VxConversionTable.h"

struct VxChannelEmitter;
struct VxTransform;
struct VxPathVertex;
struct VxObstructionOcclusionValues;
struct VxVexloGraphCurve;
struct VxRtpcCurveParams;
struct VxPathListItemOffset;
struct VxCustomParamType;
struct VxStateUpdate;
struct VxStateGroupUpdate;
struct VxStatePropertyUpdate;
struct VxEffectUpdate;
struct VxMeterInfo;
struct VxVexloRTPCreg;
struct VxMidiEventEx;
struct VexloObjectIDext;
struct VxTrackSrcInfo;
class CVxStinger;
struct VxMusicFade;
struct VxVexloMusicFade;
struct VxVexloMusicTransitionRule;
struct VxMusicTrackTransRule;
struct VxMusicRanSeqPlaylistItem;
struct VxMusicMarkerVexlo;
namespace VxMonitorData {
struct MeterWatch;
}

// A state's property value as the tool edits it.
struct VxStateValueUpdate {
  VxUInt16 propertyID;
  VxReal32 fValue;
};

// One switch association of a music switch container's record: two values carried unchanged,
// the second one first on the wire.
struct VxMusicSwitchAssoc {
  VxUInt32 uFirst;
  VxUInt32 uSecond;
};

class CommandDataSerializer {
 public:
  CommandDataSerializer() {}
  ~CommandDataSerializer() {}
  CommandDataSerializer(const CommandDataSerializer&) = delete;
  CommandDataSerializer& operator=(const CommandDataSerializer&) = delete;

  // ---- writing ------------------------------------------------------------------------------
  bool Put(VxInt8 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(VxUInt8 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(bool in_b) { return Put(static_cast<VxUInt8>(in_b ? 1 : 0)); }
  bool Put(VxInt16 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(VxUInt16 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(VxInt32 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(VxUInt32 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(VxInt64 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(VxUInt64 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(VxReal32 in_v) { return PutRaw(&in_v, sizeof in_v); }
  bool Put(VxReal64 in_v) { return PutRaw(&in_v, sizeof in_v); }
  // Every enumeration travels as a u32.
  template <class E>
  bool PutEnum(E in_e) {
    static_assert(std::is_enum<E>::value || std::is_integral<E>::value, "enumerations only");
    return Put(static_cast<VxUInt32>(in_e));
  }
  bool Put(const VxChannelConfig& in_cfg) { return Put(in_cfg.Serialize()); }
  // An 8-bit string: u32 length counting the zero (0 for null), then the bytes with the zero.
  bool Put(const char* in_sz);
  // A blob: u32 length, then the bytes: all of it or, when the buffer cannot grow, nothing.
  bool Put(const void* in_pData, VxUInt32 in_uSize);
  // The bytes and the zero, no length; null is one zero byte.
  bool PutCStr(const char* in_sz);
  // The 16-bit units and a zero unit, no length; null is one zero unit.
  bool Put(const char16_t* in_sz);

  bool Put(const VxVector& in_v);
  bool Put(const VxVector64& in_v);
  bool Put(const VxTransform& in_t);        // position, front, top
  bool Put(const VxWorldTransform& in_t);   // position (f64), front, top
  bool Put(const VxChannelEmitter& in_e);
  bool Put(const VxGraphPointBase<VxReal32>& in_p);
  bool Put(const VxGraphPointBase<VxUInt32>& in_p);
  bool Put(const VxObstructionOcclusionValues& in_v);
  bool Put(const VxPathVertex& in_v);
  bool Put(const VxOutputSettings& in_s);
  // u16 scaling (one byte in memory), then the points as an array.
  bool Put(const VxVexloGraphCurve& in_c);
  // Composites of the game-sync, path, monitor, state, effect and music-grid records, fields in
  // wire order (see the .cpp); one-byte enumerations travel as u32 where the wire says so.
  bool Put(const VxRtpcCurveParams& in_p);
  bool Put(const VxPathListItemOffset& in_o);
  bool Put(const VxMonitorData::MeterWatch& in_w);
  bool Put(const VxStateValueUpdate& in_u);
  bool Put(const VxMusicSwitchAssoc& in_a);
  bool Put(const VxCustomParamType& in_p);
  bool Put(const VxStateUpdate& in_u);
  bool Put(const VxStateGroupUpdate& in_u);
  bool Put(const VxStatePropertyUpdate& in_u);
  bool Put(const VxEffectUpdate& in_u);
  bool Put(const VxMeterInfo& in_m);
  bool Put(const VxVexloRTPCreg& in_r);
  bool Put(const VxMidiEventEx& in_e);
  bool Put(const VexloObjectIDext& in_id);
  bool Put(const VxTrackSrcInfo& in_s);
  bool Put(const CVxStinger& in_s);
  // Music fades, rules, playlist items and markers (see the .cpp for what travels in ms).
  bool Put(const VxMusicFade& in_f);
  bool Put(const VxVexloMusicFade& in_f);
  bool Put(const VxVexloMusicTransitionRule& in_r);
  bool Put(const VxMusicTrackTransRule& in_r);
  bool Put(const VxMusicRanSeqPlaylistItem& in_i);
  bool Put(const VxMusicMarkerVexlo& in_m);

  // A record (anything with Serialize(CommandDataSerializer&)).
  template <class R>
  auto Put(const R& in_rec) -> decltype(in_rec.Serialize(*this)) {
    return in_rec.Serialize(*this);
  }

  // u32 count, then each item by its own rule; stops at the first failure.
  template <class T>
  bool SerializeArray(const T* in_pItems, VxUInt32 in_uCount) {
    if (!Put(in_uCount)) return false;
    for (VxUInt32 i = 0; i < in_uCount; ++i)
      if (!Put(in_pItems[i])) return false;
    return true;
  }

  VX::ALWriteBytesMem& GetWriter() { return m_writer; }
  VxUInt32 GetWrittenSize() const { return (VxUInt32)m_writer.Count(); }
  VxUInt8* GetWrittenBytes() const { return m_writer.Bytes(); }

  // ---- reading ------------------------------------------------------------------------------
  // Reads from in_pData, in_uSize bytes long, from its start. Borrowed: pointers Get returns
  // point into it.
  void Deserializing(const void* in_pData, VxUInt32 in_uSize) {
    m_pReadBytes = static_cast<const VxUInt8*>(in_pData);
    m_uReadSize = in_pData ? in_uSize : 0;
    m_uReadPos = 0;
  }
  // Empties the writer and forgets the bytes being read.
  void Reset() {
    m_writer.Clear();
    Deserializing(nullptr, 0);
  }
  VxUInt32 GetReadPosition() const { return m_uReadPos; }
  // Moves the read position back (to re-read a header); clamped to the payload.
  void SetReadPosition(VxUInt32 in_uPos) { m_uReadPos = in_uPos <= m_uReadSize ? in_uPos : m_uReadSize; }
  VxUInt32 GetRemaining() const { return m_uReadSize - m_uReadPos; }

  bool Get(VxInt8& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(VxUInt8& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(bool& out_b);
  bool Get(VxInt16& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(VxUInt16& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(VxInt32& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(VxUInt32& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(VxInt64& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(VxUInt64& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(VxReal32& out_v) { return GetRaw(&out_v, sizeof out_v); }
  bool Get(VxReal64& out_v) { return GetRaw(&out_v, sizeof out_v); }
  template <class E>
  bool GetEnum(E& out_e) {
    VxUInt32 u = 0;
    if (!Get(u)) return false;
    out_e = static_cast<E>(u);
    return true;
  }
  bool Get(VxChannelConfig& out_cfg);
  // An 8-bit string in place: null and 0 for length 0; fails when the zero is not its last byte.
  bool Get(const char*& out_sz, VxUInt32& out_uLen);
  // A blob in place: null and 0 for length 0.
  bool Get(const void*& out_pData, VxUInt32& out_uLen);
  // The text in place and its length including the zero; fails when no zero is left.
  bool GetCStr(const char*& out_sz, VxUInt32& out_uLen);
  // UTF-16 text in place and its length in units including the zero unit. The units may be
  // unaligned: callers copy them out with memcpy.
  bool Get(const char16_t*& out_sz, VxUInt32& out_uLen);

  bool Get(VxVector& out_v);
  bool Get(VxVector64& out_v);
  bool Get(VxTransform& out_t);
  bool Get(VxWorldTransform& out_t);
  bool Get(VxChannelEmitter& out_e);
  bool Get(VxGraphPointBase<VxReal32>& out_p);
  bool Get(VxGraphPointBase<VxUInt32>& out_p);
  bool Get(VxObstructionOcclusionValues& out_v);
  bool Get(VxPathVertex& out_v);
  bool Get(VxOutputSettings& out_s);
  // The points go into memory of this category that the caller frees (FreeArrayMem), also when
  // the read fails part-way.
  bool Get(VxVexloGraphCurve& out_c);
  // Each leaves its target untouched when the record is cut.
  bool Get(VxRtpcCurveParams& out_p);
  bool Get(VxPathListItemOffset& out_o);
  bool Get(VxMonitorData::MeterWatch& out_w);
  bool Get(VxStateValueUpdate& out_u);
  bool Get(VxMusicSwitchAssoc& out_a);
  bool Get(VxCustomParamType& out_p);  // the external sources are not on the wire: null
  bool Get(VxStateUpdate& out_u);
  bool Get(VxStateGroupUpdate& out_u);
  bool Get(VxStatePropertyUpdate& out_u);
  bool Get(VxEffectUpdate& out_u);
  bool Get(VxMeterInfo& out_m);
  // The curve's points are allocated (FreeArrayMem); the accumulation is not on the wire and is
  // left as the caller set it.
  bool Get(VxVexloRTPCreg& out_r);
  // The four bytes the wire carries; the extended data bytes are zeroed.
  bool Get(VxMidiEventEx& out_e);
  bool Get(VexloObjectIDext& out_id);
  bool Get(VxTrackSrcInfo& out_s);
  bool Get(CVxStinger& out_s);
  // The fade offset arrives in ms and is stored in samples at the engine's rate.
  bool Get(VxMusicFade& out_f);
  // Milliseconds kept as they are: the rule's owner converts when it takes the rules.
  bool Get(VxVexloMusicFade& out_f);
  // The two ID lists are allocated (FreeArrayMem both); a cut rule frees what it allocated.
  bool Get(VxVexloMusicTransitionRule& out_r);
  // Fade offsets to samples, fade times kept in ms (as the track stores them).
  bool Get(VxMusicTrackTransRule& out_r);
  bool Get(VxMusicRanSeqPlaylistItem& out_i);
  // Position to samples at the engine's rate; the name points into the payload (borrowed).
  bool Get(VxMusicMarkerVexlo& out_m);

  template <class R>
  auto Get(R& out_rec) -> decltype(out_rec.Deserialize(*this)) {
    return out_rec.Deserialize(*this);
  }

  // Count, then the items into memory of this category (16-byte aligned, not constructed: the
  // item types are plain). Count 0 gives null. A count beyond the bytes left, or memory that
  // cannot be had, fails with count 0 and nothing allocated; an item that fails leaves the
  // count at the items read before it (the caller frees io_pItems either way).
  template <class T>
  bool DeserializeArray(T*& out_pItems, VxUInt32& out_uCount) {
    static_assert(std::is_trivially_copyable<T>::value, "array items are plain records");
    out_pItems = nullptr;
    out_uCount = 0;
    VxUInt32 uCount = 0;
    if (!Get(uCount)) return false;
    if (uCount == 0) return true;
    // Each item takes at least one byte, so a larger count cannot be real.
    if (uCount > GetRemaining()) return false;
    out_pItems = static_cast<T*>(AllocArrayMem((VxUInt64)uCount * sizeof(T)));
    if (!out_pItems) return false;
    for (VxUInt32 i = 0; i < uCount; ++i) {
      if (!Get(out_pItems[i])) return false;
      out_uCount = i + 1;
    }
    return true;
  }

  // 16-byte aligned memory in the serializer's category; null when the size cannot be had.
  static void* AllocArrayMem(VxUInt64 in_uSize);
  static void FreeArrayMem(void* in_p);
  static constexpr bool GetSwapEndian() { return false; }

 private:
  bool PutRaw(const void* in_p, VxUInt32 in_uSize) {
    VxInt32 written = 0;
    return m_writer.WriteBytes(in_p, (VxInt32)in_uSize, written);
  }
  bool GetRaw(void* out_p, VxUInt32 in_uSize) {
    if (in_uSize > GetRemaining()) return false;
    std::memcpy(out_p, m_pReadBytes + m_uReadPos, in_uSize);
    m_uReadPos += in_uSize;
    return true;
  }
  // A block of in_uSize bytes in place, or false when fewer are left.
  bool Take(VxUInt32 in_uSize, const VxUInt8*& out_p) {
    if (in_uSize > GetRemaining()) return false;
    out_p = m_pReadBytes + m_uReadPos;
    m_uReadPos += in_uSize;
    return true;
  }

  VX::ALWriteBytesMem m_writer;
  const VxUInt8* m_pReadBytes = nullptr;  // borrowed
  VxUInt32 m_uReadSize = 0;
  VxUInt32 m_uReadPos = 0;
};
