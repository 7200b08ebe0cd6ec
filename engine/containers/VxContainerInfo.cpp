/*
 * Keeps the playback history a container needs to choose its next playlist item, in two forms. The
 * random form holds weights, counters, two bit arrays (played and blocked) and a list of positions
 * to avoid; the sequence form holds the last position and a direction. A random state comes from
 * Create, needs a successful Init before its flags work, and ends with Destroy. Both forms can be
 * cloned, or written out and read back field by field in a fixed order, so the serialize and
 * deserialize halves must change together.
 */
#include "containers/VxContainerInfo.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxRandom.h"
#include "containers/VxPlayList.h"
#include "memory/VxMemoryMgr.h"

// ---- Random state ----------------------------------------------------------------------------

CVxRandomInfo::CVxRandomInfo(VxUInt16 in_uLength)
    : m_ulTotalWeight((VxUInt32)in_uLength * VX_DEFAULT_PLAYLIST_WEIGHT),
      m_ulRemainingWeight(m_ulTotalWeight),
      m_wRemainingItemsToPlay(in_uLength),
      m_wCounter(in_uLength),
      m_uLength(in_uLength),
      m_pFlags(nullptr) {}

// Init may have failed or never run, so the flag array can still be null here.
CVxRandomInfo::~CVxRandomInfo() {
  m_listAvoid.Term();
  if (m_pFlags) VxFree(VxMemID_Object, m_pFlags);
}

// Leaves the flag array unallocated: until Init succeeds, setting a bit does nothing and reading
// one gives false. The result can be null, which Clone checks for.
CVxRandomInfo* CVxRandomInfo::Create(VxUInt16 in_uPlaylistLength) {
  return VxNew(VxMemID_Object, CVxRandomInfo(in_uPlaylistLength));
}

// Pairs with Create: runs the destructor by hand, then returns the memory to the category it was
// allocated from. The object must not be touched afterwards.
void CVxRandomInfo::Destroy() {
  this->~CVxRandomInfo();
  VxFree(VxMemID_Object, this);
}

VXRESULT CVxRandomInfo::Init(VxUInt16 in_uAvoidRepeatCount) {
  VX_ASSERT(m_uLength >= 1);
  // One allocation holds both bit arrays back to back. A second call keeps the existing array and
  // its flags, and a length of zero asks for one extra byte so the request is never empty.
  if (!m_pFlags) {
    m_pFlags = static_cast<VxUInt8*>(VxAlloc(VxMemID_Object, 2 * FlagBytes() + (m_uLength == 0 ? 1 : 0)));
    if (!m_pFlags) return VX_Fail;
    std::memset(m_pFlags, 0, 2 * FlagBytes());
  }
  // Reserves room for at most 4 positions up front: a count of 10 reserves 4, and a count of 0
  // reserves nothing and succeeds. The list may be given more than that later, as Clone and
  // DeserializeHistory do, with their own checks for failure.
  const VxUInt32 uReserve = in_uAvoidRepeatCount < 4 ? in_uAvoidRepeatCount : 4;
  return uReserve ? m_listAvoid.Reserve(uReserve) : VX_Success;
}

// Array in_uArray starts at in_uArray * FlagBytes(), and within it a position picks a byte and a
// bit: position 10 is byte 1, bit 2, mask 0x04. Positions outside the playlist are ignored, which
// keeps the write inside the allocation.
void CVxRandomInfo::SetBit(VxUInt32 in_uArray, VxUInt32 in_uPosition, bool in_bOn) {
  if (!m_pFlags || in_uPosition >= m_uLength) return;
  VxUInt8& b = m_pFlags[in_uArray * FlagBytes() + in_uPosition / 8];
  const VxUInt8 mask = (VxUInt8)(1u << (in_uPosition % 8));
  b = in_bOn ? (VxUInt8)(b | mask) : (VxUInt8)(b & ~mask);
}

bool CVxRandomInfo::GetBit(VxUInt32 in_uArray, VxUInt32 in_uPosition) const {
  if (!m_pFlags || in_uPosition >= m_uLength) return false;
  return (m_pFlags[in_uArray * FlagBytes() + in_uPosition / 8] >> (in_uPosition % 8)) & 1;
}

// Clears both arrays in one go, across the full width they were allocated with, while in_uLength
// sets only the count of items left. The weights and the avoid list are not touched; EmptyWindow
// resets those too.
void CVxRandomInfo::ResetFlagsPlayedAndBlocked(VxUInt16 in_uLength) {
  if (m_pFlags) std::memset(m_pFlags, 0, 2 * FlagBytes());
  m_wRemainingItemsToPlay = in_uLength;
}

VxUInt32 CVxRandomInfo::GetRandomValue() const {
  const VxUInt32 r = VXRANDOM::VxRandom();
  // Brings the value into the range 0 to remaining weight - 1, so with 150 left a raw 400 becomes
  // 100. A remaining weight of zero would divide by zero, so the raw value is returned instead.
  return m_ulRemainingWeight ? r % m_ulRemainingWeight : r;
}

// Puts the state back to the start of a cycle: no flags, no positions to avoid, counters at the
// full length. The total weight is kept, and the remaining weight is restored from it.
// DeserializeHistory falls back on this when a record turns out bad midway.
void CVxRandomInfo::EmptyWindow() {
  m_listAvoid.RemoveAll();
  ResetFlagsPlayedAndBlocked(m_uLength);
  m_ulRemainingWeight = m_ulTotalWeight;
  m_wCounter = m_uLength;
}

CVxContainerBaseInfo* CVxRandomInfo::Clone(VxUInt16 in_uPlaylistLength) const {
  // Init asserts a length of at least 1, so an empty playlist gets no state at all.
  if (in_uPlaylistLength == 0) return nullptr;
  CVxRandomInfo* pCopy = Create(in_uPlaylistLength);
  if (!pCopy) return nullptr;
  // Init must precede the copying below, because FlagSetPlayed and FlagAsBlocked need the new flag
  // array. On failure the half-built copy is destroyed here, so the caller gets either a complete
  // state or null.
  if (pCopy->Init((VxUInt16)m_listAvoid.Length()) != VX_Success) {
    pCopy->Destroy();
    return nullptr;
  }
  pCopy->m_ulTotalWeight = m_ulTotalWeight;
  pCopy->m_ulRemainingWeight = m_ulRemainingWeight;
  pCopy->m_wRemainingItemsToPlay = m_wRemainingItemsToPlay;
  pCopy->m_wCounter = m_wCounter;
  // The playlist may have changed length since this state was made: only what both cover is
  // copied, bit by bit (the arrays' byte widths differ), and only window positions it still has.
  const VxUInt32 uCommon = in_uPlaylistLength < m_uLength ? in_uPlaylistLength : m_uLength;
  for (VxUInt32 p = 0; p < uCommon; ++p) {
    if (IsFlagSetPlayed(p)) pCopy->FlagSetPlayed(p);
    if (IsFlagBlocked(p)) pCopy->FlagAsBlocked(p);
  }
  // Order in the window is preserved. With a window of 6, 2 and a new length of 5, position 6 is
  // skipped and the copy holds only 2.
  for (VxUInt32 i = 0; i < m_listAvoid.Length(); ++i) {
    if (m_listAvoid[i] >= in_uPlaylistLength) continue;
    if (!pCopy->m_listAvoid.AddLast(m_listAvoid[i])) {
      pCopy->Destroy();
      return nullptr;
    }
  }
  return pCopy;
}

VXRESULT CVxRandomInfo::SerializeHistory(VX::IWriteBytes& io_writer, VxUInt16 in_uPlaylistLength) const {
  // The bit arrays are as wide as the length the state was made for; the container resets its
  // states whenever its playlist changes, so the two agree.
  if (in_uPlaylistLength != m_uLength || !m_pFlags) return VX_Fail;
  VxInt32 written = 0;
  const VxUInt16 uAvoid = (VxUInt16)m_listAvoid.Length();
  // Fixed fields first, then both bit arrays as one block, then the window positions;
  // DeserializeHistory reads in this same order. The window count has to precede the positions
  // because the reader sizes its list from it. A failure partway leaves the bytes already written
  // in the stream.
  if (!io_writer.Write<VxUInt16>(in_uPlaylistLength) || !io_writer.Write<VxUInt32>(m_ulTotalWeight) ||
      !io_writer.Write<VxUInt32>(m_ulRemainingWeight) || !io_writer.Write<VxUInt16>(m_wRemainingItemsToPlay) ||
      !io_writer.Write<VxUInt16>(m_wCounter) || !io_writer.Write<VxUInt16>(uAvoid) ||
      !io_writer.WriteBytes(m_pFlags, (VxInt32)(2 * FlagBytes()), written))
    return VX_Fail;
  for (VxUInt32 i = 0; i < uAvoid; ++i)
    if (!io_writer.Write<VxUInt16>(m_listAvoid[i])) return VX_Fail;
  return VX_Success;
}

// Replaces this state with a stored one, which must have been made for the same playlist length.
// The caller must have run Init first, since the flags are read into the existing array.
VXRESULT CVxRandomInfo::DeserializeHistory(VX::IReadBytes& io_reader, VxUInt16 in_uPlaylistLength) {
  VxUInt16 uLength = 0;
  // Nothing in the object has changed yet, so a refusal here leaves the current history as it was.
  // Later failures reset it instead.
  if (!io_reader.Read(uLength) || uLength != in_uPlaylistLength || uLength != m_uLength || !m_pFlags) return VX_Fail;
  VxUInt32 uTotal = 0, uRemaining = 0;
  VxUInt16 uItems = 0, uCounter = 0, uAvoid = 0;
  VxInt32 read = 0;
  if (!io_reader.Read(uTotal) || !io_reader.Read(uRemaining) || !io_reader.Read(uItems) || !io_reader.Read(uCounter) ||
      !io_reader.Read(uAvoid) || !io_reader.ReadBytes(m_pFlags, (VxInt32)(2 * FlagBytes()), read) ||
      read != (VxInt32)(2 * FlagBytes())) {
    // The flags are read straight into the live array, so a short read may have overwritten part
    // of it; resetting everything avoids pairing those bits with the old counters.
    EmptyWindow();
    return VX_Fail;
  }
  // A record that cannot belong to this playlist would make the next choice walk past it: the
  // counts are bounded by the length, every window position lies inside it, and a cycle under
  // way has something left to choose from.
  bool bValid = uItems <= uLength && uCounter <= uLength && uAvoid <= uLength && uTotal != 0 &&
                (uCounter == 0 || (uItems != 0 && uRemaining != 0));
  // The list is resized first so that positions can be read directly into its elements. The loop
  // stops at the first failed read or out-of-range position, and a failed resize is handled like a
  // bad record.
  m_listAvoid.RemoveAll();
  if (bValid && uAvoid && !m_listAvoid.Resize(uAvoid)) bValid = false;
  for (VxUInt32 i = 0; bValid && i < uAvoid; ++i)
    bValid = io_reader.Read(m_listAvoid[i]) && m_listAvoid[i] < uLength;
  if (!bValid) {
    EmptyWindow();
    return VX_Fail;
  }
  // The weights and counters are stored only once the whole record has passed, after the flags and
  // window are already in place.
  m_ulTotalWeight = uTotal;
  m_ulRemainingWeight = uRemaining;
  m_wRemainingItemsToPlay = uItems;
  m_wCounter = uCounter;
  return VX_Success;
}

// ---- Sequence state --------------------------------------------------------------------------

CVxSequenceInfo* CVxSequenceInfo::Create() { return VxNew(VxMemID_Object, CVxSequenceInfo()); }

void CVxSequenceInfo::Destroy() {
  this->~CVxSequenceInfo();
  VxFree(VxMemID_Object, this);
}

// Neither field is sized by the playlist, so the new length is not needed and both are copied as
// they stand. Returns null when the allocation fails.
CVxContainerBaseInfo* CVxSequenceInfo::Clone(VxUInt16 /*in_uPlaylistLength*/) const {
  CVxSequenceInfo* pCopy = Create();
  if (pCopy) {
    pCopy->m_i16LastPositionChosen = m_i16LastPositionChosen;
    pCopy->m_bIsForward = m_bIsForward;
  }
  return pCopy;
}

VXRESULT CVxSequenceInfo::SerializeHistory(VX::IWriteBytes& io_writer, VxUInt16 /*in_uPlaylistLength*/) const {
  // The direction is written before the position, and the position is not attempted if the first
  // write fails.
  return io_writer.Write<VxUInt8>(m_bIsForward ? 1 : 0) && io_writer.Write<VxInt16>(m_i16LastPositionChosen) ? VX_Success
                                                                                                           : VX_Fail;
}

VXRESULT CVxSequenceInfo::DeserializeHistory(VX::IReadBytes& io_reader, VxUInt16 /*in_uPlaylistLength*/) {
  VxUInt8 uForward = 1;
  VxInt16 iLast = -1;
  // Both values go into locals first, so a record cut short leaves the current direction and
  // position unchanged.
  if (!io_reader.Read(uForward) || !io_reader.Read(iLast)) return VX_Fail;
  m_bIsForward = uForward != 0;
  m_i16LastPositionChosen = iLast;
  return VX_Success;
}
