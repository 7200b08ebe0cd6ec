// VxAudioObjectRegistry: one record per audio object of a 3D-audio output across frames, so that
// an object keeps the destination it got when it first appeared and its last mixing matrix (for
// gain interpolation). This form takes no system audio objects: every object is mixed, into the
// main mix or, for a 2D object of at most two standard channels on a sink with a passthrough
// mix, into the passthrough mix. Records whose object delivered no data in a frame go at the
// frame's end (CollectGarbage). Audio thread only; no lock. Allocates when the record array
// grows and for a record's first matrix (category 0).
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "lower/VxAudioBuffer.h"
#include "output/VxOutputRecords.h"
#include "voice/VxAudioObject.h"

enum class VxAudioObjectDestination : VxUInt32 {
  eDefault = 0,  // not decided: the registry decides
  eMainMixOutput = 1,
  ePassthroughOutput = 2,
  eSystemAudioObject = 3
};

class VxAudioObjectRegistry {
 public:
  struct Record {
    VxUInt64 key = VX_INVALID_AUDIO_OBJECT_ID;
    VxAudioBuffer buffer;  // this frame's samples (not owned)
    VxAudioObject::Positioning positioning;
    VxRamp cumulativeGain;
    VxAudioObjectDestination eDestination = VxAudioObjectDestination::eDefault;
    VxReal32* pVolumes = nullptr;  // last frame's matrix, owned (16-byte aligned)
    VxUInt32 uVolumesIn = 0, uVolumesOut = 0;  // its shape
    // A matrix of in × out channels (kept when the shape is the same); VX_InsufficientMemory.
    VXRESULT AllocateVolumes(VxUInt32 in_uIn, VxUInt32 in_uOut);
    void FreeVolumes();
  };
  struct TriageResult {
    Record* pRecord = nullptr;
    VxAudioObjectDestination eDestination = VxAudioObjectDestination::eDefault;
    bool bSystemEligible = false;
    bool bLimitExceeded = false;
  };
  typedef VxArray<Record, const Record&> Records;

  VxAudioObjectRegistry() {}
  ~VxAudioObjectRegistry() { Term(); }
  VxAudioObjectRegistry(const VxAudioObjectRegistry&) = delete;
  VxAudioObjectRegistry& operator=(const VxAudioObjectRegistry&) = delete;

  // Reserves room for 100 records; VX_InsufficientMemory. Not for the audio thread.
  VXRESULT Init();
  void Term();

  // Whether the object could be a system audio object (fully spatialized, standard layout of
  // the seven main speakers, LFE aside).
  static bool IsSystemEligible(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object);
  TriageResult Triage(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object, const Vx3DAudioSinkCapabilities& in_caps);
  // The object's record, inserted when new, with this frame's buffer, positioning and gain; null
  // when it cannot be inserted (the object is left out of this frame). May allocate.
  Record* CreateOrUpdateRecord(const TriageResult& in_triage, const VxAudioBuffer& in_buffer, const VxAudioObject& in_object);
  Record* FindMixing(VxUInt64 in_key);

  // End of frame: records that received data stay (their buffer is cleared, state no-more-data);
  // the others are removed.
  void CollectGarbage();

  VxUInt32 NumSystemAudioObjects() const { return 0; }
  Records& GetMixingRecords() { return m_mixingRecords; }
  const Records& GetMixingRecords() const { return m_mixingRecords; }

 private:
  Records m_mixingRecords;
};
