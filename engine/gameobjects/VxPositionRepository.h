// CVxPositionRepository: where each playing source is in its media (its last reported position
// and rate) and how much of the streams of each playing ID is buffered, for the game's
// play-position and buffering queries. The voices report on the audio thread; the game asks from
// any thread. Every call but UpdateTime takes the repository's own lock (never another one); the
// lists grow (memory category 0) when a source or playing ID is first seen, nothing else
// allocates.
#pragma once

#include <atomic>

#include "base/VxArray.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "lower/VxPipelineBuffer.h"  // VxBufferPosInformation

// One answer of a position query.
struct VxSourcePosition {
  VxUniqueID audioNodeID = 0;  // the sound the source plays (0: the source did not say)
  VxUniqueID mediaID = 0;      // the media it plays (idem)
  VxTimeMs msTime = 0;
  VxUInt32 samplePosition = 0;
  VxUInt32 updateBufferTick = 0;
};

class CVxPositionRepository {
 public:
  struct Entry {
    VxPlayingID playingID = 0;
    const void* pSource = nullptr;  // the reporting source; only compared
    VxUniqueID audioNodeID = 0;     // what the source said it plays when it started
    VxUniqueID mediaID = 0;
    VxBufferPosInformation posInfo;  // cleared: start and end all ones, rate 1, sample rate 1
    VxInt64 iUpdateTime = 0;         // performance counter at the last report
    bool bHasPosition = false;       // a position was reported: the entry answers queries
  };

  CVxPositionRepository() {}
  ~CVxPositionRepository() { Term(); }
  CVxPositionRepository(const CVxPositionRepository&) = delete;
  CVxPositionRepository& operator=(const CVxPositionRepository&) = delete;

  // Room for 8 sources. VX_InsufficientMemory. Allocates.
  VXRESULT Init();
  // Frees both lists (the destructor too).
  void Term();

  // ---- Reports (audio thread) ----
  // A source starts playing that sound and media: its entry, invisible until it reports a
  // position (an entry its first report made takes the IDs). Nothing when memory is short. May
  // allocate.
  void AddSource(VxPlayingID in_playingID, const void* in_pSource, VxUniqueID in_audioNodeID = 0,
                 VxUniqueID in_mediaID = 0);
  void RemoveSource(VxPlayingID in_playingID, const void* in_pSource);
  // Pause (0) and resume: the rate from now on.
  void SetRate(VxPlayingID in_playingID, const void* in_pSource, VxReal32 in_fRate);
  // The source's position of this buffer (its entry made when missing). May allocate.
  void UpdatePositionInfo(VxPlayingID in_playingID, const VxBufferPosInformation& in_info, const void* in_pSource);
  // How much of a stream is buffered (status VX_Success while it fills, VX_NoMoreData when full or
  // at its end, VX_Fail when it failed): a playing ID keeps its least-buffered source's amount and
  // counts as filling while one of them does. May allocate.
  void UpdateBufferingInfo(VxPlayingID in_playingID, const void* in_pSource, VxInt32 in_iBufferingMs, VXRESULT in_eStatus);
  // The playing ID ended.
  void RemovePlayingIDForBuffering(VxPlayingID in_playingID);
  // A debug check that no source of the playing ID is left.
  void VerifyNoPlayingID(VxPlayingID in_playingID);
  // The time the reports of this frame carry; once per lower-engine frame, when sources are
  // tracked. Without the lock: the time is atomic.
  void UpdateTime();

  // ---- Queries (any thread) ----
  // The positions of the playing ID's sources that reported one, in the order they started. With
  // io_uCount 0 (out_pPositions ignored) only counts them; else at most io_uCount are written.
  // io_uCount becomes the number found. With in_bExtrapolate, each advances by the time since its
  // report at its rate, never past its media's end. VX_PlayingIDNotFound when none.
  VXRESULT GetCurrPositions(VxPlayingID in_playingID, VxSourcePosition* out_pPositions, VxUInt32& io_uCount,
                            bool in_bExtrapolate);
  // The position in ms of the playing ID's first source that has one (0 and VX_PlayingIDNotFound
  // when none).
  VXRESULT GetCurrPosition(VxPlayingID in_playingID, bool in_bExtrapolate, VxTimeMs& out_iPositionMs);
  // VX_PlayingIDNotFound (0, VX_Fail) when the playing ID reported no buffering.
  VXRESULT GetBuffering(VxPlayingID in_playingID, VxInt32& out_iBufferingMs, VXRESULT& out_eStatus);
  // A copy of the source's entry (the playing ID's first when in_pSource is null).
  bool GetEntry(VxPlayingID in_playingID, const void* in_pSource, Entry& out_entry);
  VxUInt32 NumSources() {
    VxAutoLock<CVxLock> lock(m_lock);
    return m_sources.Length();
  }

 private:
  struct Buffering {
    VxPlayingID playingID = 0;
    const void* pLastSource = nullptr;
    VxInt32 iBufferingMs = 0;
    VXRESULT eStatus = VX_Success;
  };
  Entry* Find(VxPlayingID in_playingID, const void* in_pSource);
  Entry* AddEntry(VxPlayingID in_playingID, const void* in_pSource);

  VxArray<Entry, const Entry&, VxArrayAllocatorNoAlign<VxMemID_Object>> m_sources;
  VxArray<Buffering, const Buffering&, VxArrayAllocatorNoAlign<VxMemID_Object>> m_buffering;
  CVxLock m_lock;
  // Written by the audio thread each frame, read by its reports and by the queries: atomic.
  std::atomic<VxInt64> m_iTimeNow{0};
  std::atomic<VxUInt32> m_uNumSources{0};  // m_sources' length, for UpdateTime
};
