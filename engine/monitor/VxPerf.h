// VxPerf: the once-per-frame profiler. At the end of every audio frame the audio manager calls
// TickAudio, which reports the audio-performance record every frame and, about every 200 ms, a
// statistics block; PostTimers hands the frame's instrumentation timers to the monitor or drops
// them. Every report is a profiling item, dropped rather than waited for when the monitor queue
// is full, so the audio thread never blocks on monitoring. Static members only.
#pragma once

#include "base/VxTypes.h"

class VxPerf {
 public:
  // Renderer start-up: the last-update times are now, the block and cursor periods follow the
  // buffer duration, and both countdowns are cleared so that the first frame reports everything.
  static void Init();
  static void Term() {}

  // Audio thread, once per frame. With the monitor's filter at 0 it only refreshes the resource
  // monitor's active-event count when that has subscribers (no lock otherwise); else it works
  // under the global lock (free inside the frame's jobs). No allocation; never waits for the
  // monitor queue.
  static void TickAudio();
  // Audio thread, once per buffer tick: posts the instrumentation timers when timer items are
  // watched, else discards them. Takes the timers' grow lock per thread; no allocation.
  static void PostTimers();
  // The lower engine's step of each frame, timed under its own profiling ID: with resource
  // monitor subscribers, their voice counts are refreshed from the lower engine's voices. Audio
  // thread, under the global lock; no allocation.
  static void PostPipelineStats();

  // The statistics reports of a block (each nothing unless its item type is watched). Audio
  // thread, under the global lock; never waits for the monitor queue.
  // Streaming: new devices (20) and streams (19), then the device (38) and stream (18) figures of
  // at most kMaxProfiledDevices devices. Calls the stream manager's profile interface.
  static void PostStreamingStats(VxInt64 in_iNow);
  // The changed game-object positions (type 11).
  static void PostGameObjPositions();
  // The music engine's profiling data, through its handler when one is installed.
  static void PostInteractiveMusicInfo();
  // The play positions of the sources playing on the sound-info game object (type 46): at most
  // kMaxSoundInfoIDs playing IDs; one empty record once when they are all gone. Takes the
  // playing manager's lock; no allocation.
  static void PostSoundInfo();

  static constexpr VxUInt32 kMaxProfiledDevices = 16;
  static constexpr VxUInt32 kMaxSoundInfoIDs = 100;
  static constexpr VxGameObjectID kSoundInfoGameObject = 0xFFFFFFFFFFFFFFFEull;

  // Audio-object report frames (bus metering of audio objects).
  static bool IsAudioObjectNonIncrementalFrame() { return m_audioObjectDataIndex % 32 == 0; }
  static bool IsAudioObjectOnMeterFrame() { return m_audioObjectDataIndex % 4 == 0; }
  static void ResetAudioObjectFrameCount() { m_audioObjectDataIndex = 0; }

  // Performance-counter values of the last audio, memory and streaming reports.
  static VxInt64 m_iLastUpdateAudio;
  static VxInt64 m_iLastUpdateMemory;
  static VxInt64 m_iLastUpdateStreaming;
  // Frames between two statistics blocks (200 ms, at least 1) and frames left until the next.
  static VxInt32 m_iTicksPerPerfBlock;
  static VxInt32 m_iNextPerf;
  // Frames between two cursor reports (a quarter of a block, at least 1) and frames left.
  static VxInt32 m_iTicksPerCursor;
  static VxInt32 m_iNextCursor;
  // Kept by the bank manager, reported here.
  static VxUInt32 m_ulPreparedEvents;
  static VxUInt64 m_ulBankMemory;
  static VxUInt64 m_ulPreparedEventMemory;
  static VxUInt32 m_audioObjectDataIndex;
  // Statistics blocks posted since start (diagnostics).
  static VxUInt32 m_uStatisticsBlocks;
  // A sound-info record with positions was sent last (the next empty one clears the display).
  static bool m_bSoundInfoSent;

 private:
  static void PostAudioPerf(VxReal32 in_fElapsedMs);
  // The memory record (type 16): global, job-manager and per-category figures. Atomic reads of
  // the memory statistics; no lock, no allocation.
  static void PostMemoryStats(VxInt64 in_iNow);
  static void ResetSpatialAudioPerfs();
};

// Spatial-audio figures, written by spatial audio during the frame and read (and partly reset)
// by the audio-performance record; the global lock covers both.
extern VxReal32 g_spatialAudiocomputationTimePercentage;
extern VxUInt32 g_spatialAudioActiveEmitters;
extern VxUInt32 g_spatialAudioNumberOfPrimaryRays;
extern VxReal32 g_spatialAudioRTMs;
extern VxReal32 g_spatialAudioPathValidationMs;
extern VxUInt32 g_spatialAudioNbTriangles;
extern VxUInt32 g_spatialAudioNbDiffractionEdges;
extern VxReal32 g_spatialAudioPortalRTMs;
extern VxReal32 g_spatialAudioPortalPathMs;
extern VxUInt32 g_spatialAudioComputedEdges;
extern VxUInt32 g_spatialAudioTasksRemaining;
extern VxUInt32 g_spatialAudioTasksExecuted;
