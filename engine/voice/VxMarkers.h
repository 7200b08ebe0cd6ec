// Markers of one source (cue points read from its media header) and the queue of marker
// notifications pending on a voice. A source that produces a buffer holding markers appends them
// to its voice's queue and records in the buffer which run of the queue is its own; nodes that
// turn one buffer into another carry the run along; the voice notifies and dequeues the run when
// the buffer leaves the pipeline, so that a marker is reported when its sample is heard.
//
// Everything here runs on the audio thread (or the voice's job) for one voice at a time: no
// locks. Allocations (markers, labels, queue storage) are in category "Processing" and happen
// when a header is parsed or a buffer with markers is produced.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

// One marker; also what the game's marker callback receives.
struct VxAudioMarker {
  VxUInt32 dwIdentifier;  // cue-point ID from the file
  VxUInt32 dwPosition;    // sample frames from the start of the media data
  const char* strLabel;   // zero-terminated, or null
  VxUInt32 dwLabelSize;   // bytes of the label with its terminator; 0 without label
};

// Registered-notification bit of a playing instance asking for marker callbacks.
constexpr VxUInt32 VX_NOTIF_MARKER = 0x4;

// One pending notification.
struct VxMarkerNotification {
  VxAudioMarker marker;      // its label shared with the source's markers until owned
  VxUInt32 uOffsetInBuffer;  // frame offset in the pipeline buffer that carries it
  VxPlayingID playingID;
  bool bLabelOwned;
};

struct VxMarkerNotificationRange {
  VxMarkerNotification* pMarkers;  // null when the queue is empty
  VxUInt32 uLength;
};

class CVxMarkersQueue {
 public:
  // The source frames one buffer holds and the frames it was made into.
  struct BufferRange {
    VxUInt32 uSrcStartPos;
    VxUInt32 uSrcLength;
    VxUInt32 uNumFrames;
  };

  CVxMarkersQueue() : m_pHead(nullptr), m_Length(0), m_uReserved(0) {}
  ~CVxMarkersQueue() { Term(); }
  CVxMarkersQueue(const CVxMarkersQueue&) = delete;
  CVxMarkersQueue& operator=(const CVxMarkersQueue&) = delete;

  // Reserves 5 entries. VX_InsufficientMemory when that fails. The 5 entries' block comes from a
  // recycled list while it is open (the sound engine opens it with its Init and closes it at its
  // Term): a voice's queue then allocates only when the list is empty or the queue grows.
  VXRESULT Init();
  static void OpenPool();
  static void ClosePool();
  // Frees the labels the queue owns and its storage.
  void Term();
  // Room for in_uCount more entries: storage grows to reserved + count + 5 when short (old entries
  // kept); a queue never given storage (no Init) takes the 5 entries' first block as Init does
  // when they suffice. VX_InsufficientMemory leaves the queue as it was. May allocate.
  VXRESULT Grow(VxUInt32 in_uCount);
  // Appends the markers, each offset mapped from its source position into the buffer
  // ((p − start) × frames / length, 32-bit float, truncated). Each position must lie in the range.
  // May allocate.
  VXRESULT Enqueue(const VxAudioMarker* in_pMarkers, VxUInt32 in_uCount, const BufferRange& in_range,
                   VxPlayingID in_playingID);
  // Appends the markers with the given offsets (each below in_uBufferSize). May allocate.
  VXRESULT Enqueue(const VxAudioMarker* in_pMarkers, const VxUInt32* in_puOffsets, VxUInt32 in_uCount,
                   VxUInt16 in_uBufferSize, VxPlayingID in_playingID);
  VxMarkerNotificationRange Front() const {
    VxMarkerNotificationRange r;
    r.pMarkers = m_Length ? m_pHead : nullptr;
    r.uLength = m_Length;
    return r;
  }
  VxUInt32 Length() const { return m_Length; }
  VxUInt32 Reserved() const { return m_uReserved; }
  // Removes the first in_uCount entries (at most the length), freeing the labels they own.
  void Dequeue(VxUInt32 in_uCount);
  // Every entry gets a label of its own (a copy); an entry whose copy cannot be made loses its
  // label (null, size 0). Called before the source whose markers the labels belong to goes away.
  // Allocates.
  void TakeOwnershipOfMarkerLabels();

 private:
  VxMarkerNotification* m_pHead;
  VxUInt32 m_Length;
  VxUInt32 m_uReserved;
};

class CVxMarkers {
 public:
  CVxMarkers() : m_pMarkers(nullptr) { m_hdrMarkers.uNumMarkers = 0; }
  ~CVxMarkers() { Free(); }
  CVxMarkers(const CVxMarkers&) = delete;
  CVxMarkers& operator=(const CVxMarkers&) = delete;

  // in_uCount above 0 markers (fields left to the caller); VX_InsufficientMemory with the count
  // back to 0. Allocates.
  VXRESULT Allocate(VxUInt32 in_uCount);
  // Copies in_uSize characters and a terminator as marker in_uIndex's label (replacing an older
  // one). VX_InsufficientMemory leaves the marker without label. Allocates.
  VXRESULT SetLabel(VxUInt32 in_uIndex, const char* in_pszText, VxUInt32 in_uSize);
  // Stable sort by ascending position.
  void Sort();
  void Free();
  VxUInt32 Count() const { return m_hdrMarkers.uNumMarkers; }
  const VxAudioMarker* Markers() const { return m_pMarkers; }
  VxAudioMarker* Markers() { return m_pMarkers; }

  // Markers exist and the instance's registered notifications hold the marker bit.
  bool NeedMarkerNotification(VxUInt32 in_uRegisteredNotif) const {
    return m_hdrMarkers.uNumMarkers > 0 && (in_uRegisteredNotif & VX_NOTIF_MARKER) != 0;
  }
  // The run of markers with start ≤ position < start + length: its first index and count
  // (count 0 when none).
  void FindRun(VxUInt32 in_uStart, VxUInt32 in_uLength, VxUInt32& out_uFirst, VxUInt32& out_uCount) const;

  // Queues the markers of source frames [start, start + length) for a buffer of
  // io_buffer.uValidFrames frames whose pending run it extends. TBuffer has uValidFrames,
  // uPendingMarkerIndex and uPendingMarkerLength. A failed enqueue drops them. May allocate.
  template <class TBuffer>
  void SaveMarkersForBuffer(CVxMarkersQueue& io_queue, VxUInt32 in_uRegisteredNotif, VxPlayingID in_playingID,
                            TBuffer& io_buffer, VxUInt32 in_uStart, VxUInt32 in_uLength) const {
    if (!NeedMarkerNotification(in_uRegisteredNotif)) return;
    VxUInt32 uFirst, uCount;
    FindRun(in_uStart, in_uLength, uFirst, uCount);
    if (!uCount) return;
    const VxUInt32 uL = io_queue.Front().uLength;
    CVxMarkersQueue::BufferRange range = {in_uStart, in_uLength, (VxUInt32)io_buffer.uValidFrames};
    if (io_queue.Enqueue(m_pMarkers + uFirst, uCount, range, in_playingID) != VX_Success) return;
    if (io_buffer.uPendingMarkerLength == 0) io_buffer.uPendingMarkerIndex = uL;
    io_buffer.uPendingMarkerLength += uCount;
  }

  // The game's marker callback for each marker with from ≤ position < to, in array order, when
  // notification is needed. Calls the playing manager (its lock).
  void NotifyRelevantMarkers(VxUInt32 in_uRegisteredNotif, VxPlayingID in_playingID, VxUInt32 in_uFrom,
                             VxUInt32 in_uTo) const;
  // NotifyRelevantMarkers over [start, start + skipped).
  void TimeSkipMarkers(VxUInt32 in_uRegisteredNotif, VxPlayingID in_playingID, VxUInt32 in_uStart,
                       VxUInt32 in_uSkipped, VxUInt32 /*in_uTotal*/) const {
    NotifyRelevantMarkers(in_uRegisteredNotif, in_playingID, in_uStart, in_uStart + in_uSkipped);
  }
  // The marker nearest to a position (the earlier one on a tie), or null when there are none.
  const VxAudioMarker* GetClosestMarker(VxUInt32 in_uPosition) const;

  // Moves the pending entries of an input buffer whose offsets lie in [start, start + length)
  // to the output buffer made from those frames (offset 0 each). TBuffer as above.
  template <class TBuffer>
  static void TransferRelevantMarkers(const VxMarkerNotificationRange& in_range, TBuffer& io_input, TBuffer& io_output,
                                      VxUInt32 in_uStart, VxUInt32 in_uLength) {
    if (io_input.uPendingMarkerLength == 0) return;
    if (io_input.uPendingMarkerIndex + io_input.uPendingMarkerLength > in_range.uLength) return;
    VxUInt32 n = 0;
    for (VxUInt32 i = 0; i < io_input.uPendingMarkerLength; ++i) {
      VxMarkerNotification& e = in_range.pMarkers[io_input.uPendingMarkerIndex + i];
      if (e.uOffsetInBuffer >= in_uStart && e.uOffsetInBuffer < in_uStart + in_uLength) {
        e.uOffsetInBuffer = 0;
        ++n;
      }
    }
    io_input.uPendingMarkerIndex += n;
    io_input.uPendingMarkerLength -= n;
    io_output.uPendingMarkerLength += n;
  }

 private:
  struct Header {
    VxUInt32 uNumMarkers;
  };
  Header m_hdrMarkers;
  VxAudioMarker* m_pMarkers;
};
