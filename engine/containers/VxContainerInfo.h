// Selection states of random/sequence containers: where a container stands in its playlist. A
// container keeps one state for every game object (global) or one per game object; a continuous
// walk keeps its own in its continuation-list item, cloned when the item is copied. A state also
// writes and reads its part of the container history that the game saves and restores.
//
// Audio thread only (or the global lock). Create, Init, Clone and a history read allocate
// (memory category 0); Destroy frees; nothing else allocates or locks.
#pragma once

#include "base/VxArray.h"
#include "base/VxBytes.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

class CVxContainerBaseInfo {
 public:
  // The kind of state, numbered as the container modes: 0 random, 1 sequence.
  enum : VxUInt32 { Type_Random = 0, Type_Sequence = 1 };
  // Frees the state.
  virtual void Destroy() = 0;
  virtual VxUInt32 Type() const = 0;
  // An independent copy made for a playlist of that length; null when memory fails (and, for a
  // random state, for a length of 0).
  virtual CVxContainerBaseInfo* Clone(VxUInt16 in_uPlaylistLength) const = 0;
  // The state's history record for a playlist of that length: VX_Success, or VX_Fail at the
  // first write that fails.
  virtual VXRESULT SerializeHistory(VX::IWriteBytes& io_writer, VxUInt16 in_uPlaylistLength) const = 0;
  // Reads a record written by SerializeHistory into the state: VX_Success, or VX_Fail when a
  // read fails or the record does not fit the playlist (the state then chooses from scratch).
  virtual VXRESULT DeserializeHistory(VX::IReadBytes& io_reader, VxUInt16 in_uPlaylistLength) = 0;

 protected:
  virtual ~CVxContainerBaseInfo() {}
};

// What a random container has chosen in its current cycle: the weight and the number of items
// that can be chosen now, the items still to be played before the cycle ends, the avoid-repeat
// window (the positions played last, oldest first) and two bit arrays over the playlist's
// positions: played in this cycle, and blocked by the window.
class CVxRandomInfo : public CVxContainerBaseInfo {
 public:
  // A state for a playlist of that length: every item can be chosen (50000 of weight each),
  // nothing played, no window and no bit arrays yet (Init makes them). Null when memory fails.
  static CVxRandomInfo* Create(VxUInt16 in_uPlaylistLength);
  // The bit arrays (zeroed): VX_Fail when they cannot be had. Room for min(count, 4) window
  // entries: VX_InsufficientMemory when it cannot be had. The length is at least 1.
  VXRESULT Init(VxUInt16 in_uAvoidRepeatCount);

  void Destroy() override;
  VxUInt32 Type() const override { return Type_Random; }
  // The counts and weights, the bit arrays (the part both lengths share; the rest cleared) and
  // the window positions that lie inside the new length.
  CVxContainerBaseInfo* Clone(VxUInt16 in_uPlaylistLength) const override;
  // u16 length, u32 total weight, u32 remaining weight, u16 items that can be chosen, u16 cycle
  // counter, u16 window length n, the played then the blocked bit arrays (ceil(length / 8)
  // bytes each), n × u16 window positions oldest first.
  VXRESULT SerializeHistory(VX::IWriteBytes& io_writer, VxUInt16 in_uPlaylistLength) const override;
  // A record of another length is refused. So is one whose counts or window cannot belong to the
  // playlist (a count above the length, a window position past it, nothing left to choose from
  // inside a cycle): the choice would walk past the playlist. A refused record leaves the state
  // with an empty window, every item choosable and a cycle just begun.
  VXRESULT DeserializeHistory(VX::IReadBytes& io_reader, VxUInt16 in_uPlaylistLength) override;

  // One bit of a position; positions at or past the length the state was made for read as clear
  // and are never written.
  void FlagSetPlayed(VxUInt32 in_uPosition) { SetBit(0, in_uPosition, true); }
  void FlagUnSetPlayed(VxUInt32 in_uPosition) { SetBit(0, in_uPosition, false); }
  bool IsFlagSetPlayed(VxUInt32 in_uPosition) const { return GetBit(0, in_uPosition); }
  void FlagAsBlocked(VxUInt32 in_uPosition) { SetBit(1, in_uPosition, true); }
  void FlagAsUnBlocked(VxUInt32 in_uPosition) { SetBit(1, in_uPosition, false); }
  bool IsFlagBlocked(VxUInt32 in_uPosition) const { return GetBit(1, in_uPosition); }
  // Both bit arrays cleared and every one of in_uLength items choosable again.
  void ResetFlagsPlayedAndBlocked(VxUInt16 in_uLength);
  // The next value of the engine's random generator below the remaining weight (the raw value
  // when it is 0).
  VxUInt32 GetRandomValue() const;

  VxUInt16 PlaylistLength() const { return m_uLength; }
  // Bytes of one bit array.
  VxUInt32 FlagBytes() const { return ((VxUInt32)m_uLength + 7) / 8; }
  const VxUInt8* Flags() const { return m_pFlags; }

  VxUInt32 m_ulTotalWeight;
  VxUInt32 m_ulRemainingWeight;
  VxUInt16 m_wRemainingItemsToPlay;
  VxUInt16 m_wCounter;  // items still to be played before the cycle ends; 0: it is over
  VxArray<VxUInt16, VxUInt16> m_listAvoid;

 private:
  explicit CVxRandomInfo(VxUInt16 in_uLength);
  ~CVxRandomInfo() override;
  void SetBit(VxUInt32 in_uArray, VxUInt32 in_uPosition, bool in_bOn);
  bool GetBit(VxUInt32 in_uArray, VxUInt32 in_uPosition) const;
  // Every item choosable, nothing played or blocked, no window, a new cycle ahead.
  void EmptyWindow();

  VxUInt16 m_uLength;   // the playlist length the bit arrays cover
  VxUInt8* m_pFlags;    // owned (category 0): played bits, then blocked bits
};

// Where a sequence container stands: its direction and the last position it chose.
class CVxSequenceInfo : public CVxContainerBaseInfo {
 public:
  // A new state: going forward, nothing chosen yet (last position -1). Null when memory fails.
  static CVxSequenceInfo* Create();
  void Destroy() override;
  VxUInt32 Type() const override { return Type_Sequence; }
  CVxContainerBaseInfo* Clone(VxUInt16 in_uPlaylistLength) const override;
  // u8 direction (1 forward), i16 last position.
  VXRESULT SerializeHistory(VX::IWriteBytes& io_writer, VxUInt16 in_uPlaylistLength) const override;
  VXRESULT DeserializeHistory(VX::IReadBytes& io_reader, VxUInt16 in_uPlaylistLength) override;

  VxInt16 m_i16LastPositionChosen;
  bool m_bIsForward;

 private:
  CVxSequenceInfo() : m_i16LastPositionChosen(-1), m_bIsForward(true) {}
  ~CVxSequenceInfo() override {}
};
