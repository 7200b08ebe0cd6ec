// VxAudioObjectRegistry: one record per audio object of a 3D-audio output across frames, so that
// an object keeps the destination it got when it first appeared, its last mixing matrix (for
// gain interpolation) and, for a system audio object, its meter. It decides each object's
// destination (triage): a system audio object when the object is fully spatialized on the seven
// main speakers and the sink has room, else the passthrough mix (a 2D object of at most two
// standard channels on a sink with one) or the main mix; system output metadata on the object
// may choose. A multichannel system object on a sink that takes only mono objects becomes one
// mono system object per channel. The system objects are handed to the sink as a list; records
// whose object delivered no data in a frame go at the frame's end (CollectGarbage).
// Audio thread only; no lock. Allocates when a record array grows, for a record's first matrix
// (category 0) and for a system record's meter (category 14).
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "dsp/VxMeterCtx.h"
#include "lower/VxAudioBuffer.h"
#include "output/VxOutputRecords.h"
#include "output/VxSystemOutputMeta.h"
#include "voice/VxAudioObject.h"

class VxAudioObjectRegistry {
 public:
  // The key of channel c of a split object: the channel in bits 56 to 63.
  static VxUInt64 ChannelKey(VxUInt64 in_id, VxUInt32 in_uChannel) { return in_id | ((VxUInt64)in_uChannel << 56); }

  struct Record {
    VxAudioObject object;  // its key is the channel key
    VxAudioBuffer buffer;  // this frame's samples (not owned)
    VxAudioObjectDestination eDestination = VxAudioObjectDestination::eDefault;
    VxReal32* pVolumes = nullptr;                  // last frame's matrix, owned (16-byte aligned)
    VxUInt32 uVolumesIn = 0, uVolumesOut = 0;      // its shape
    VxMeterCtxFactory* pMeterFactory = nullptr;    // system objects only, owned

    Record() {}
    ~Record() {
      FreeVolumes();
      TermMeter();
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // Takes the other's object, buffer header, destination, matrix and meter (its own are freed).
    void Transfer(Record& io_other);

    VxUInt64 Key() const { return object.key; }
    // A matrix of in × out channels (kept when the shape is the same); VX_InsufficientMemory.
    VXRESULT AllocateVolumes(VxUInt32 in_uIn, VxUInt32 in_uOut);
    void FreeVolumes();
    // A meter for one centre channel with the flags; VX_InsufficientMemory. Allocates.
    VXRESULT InitMeter(VxMeteringFlags in_eFlags);
    void TermMeter();
  };
  struct TriageResult {
    Record* pRecord = nullptr;
    VxAudioObjectDestination eDestination = VxAudioObjectDestination::eDefault;
    bool bSystemEligible = false;
    bool bLimitExceeded = false;
  };
  typedef VxArray<Record, const Record&, VxArrayAllocatorNoAlign<VxMemID_Object>, VxGrowByPolicy_Proportional,
                  VxTransferMovePolicy<Record>>
      Records;

  VxAudioObjectRegistry() {}
  ~VxAudioObjectRegistry() { Term(); }
  VxAudioObjectRegistry(const VxAudioObjectRegistry&) = delete;
  VxAudioObjectRegistry& operator=(const VxAudioObjectRegistry&) = delete;

  // With a maximum above 0, reserves that many system-eligible records and 100 mixing records
  // (VX_InsufficientMemory); with 0 nothing is reserved. Not for the audio thread.
  VXRESULT Init(VxUInt32 in_uMaxSystemObjects = 0);
  void Term();

  // Whether the object could be a system audio object (fully spatialized, standard layout of
  // the seven main speakers, LFE aside).
  static bool IsSystemEligible(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object);
  // The last system output metadata among the object's custom metadata sets the destination.
  static void LookForSystemOutputMetadata(const VxAudioObject::ArrayCustomMetadata& in_metadata,
                                          VxAudioObjectDestination& io_eDestination);
  TriageResult Triage(const VxAudioBuffer& in_buffer, const VxAudioObject& in_object, const Vx3DAudioSinkCapabilities& in_caps);
  // The object's record (channel 0 of a split object), inserted when new, with this frame's
  // buffer, positioning and gain; a system object's record takes the object's metadata (the
  // object is left without). Null when no record can be inserted (the object is left out of
  // this frame). May allocate.
  Record* CreateOrUpdateRecord(const TriageResult& in_triage, const VxAudioBuffer& in_buffer, VxAudioObject& io_object,
                               const Vx3DAudioSinkCapabilities& in_caps);

  Record* FindSystemEligible(VxUInt64 in_id, VxUInt32 in_uChannel = 0);
  Record* FindMixing(VxUInt64 in_id);
  Record* FindSystemEligibleWithFallback(VxUInt64 in_id);
  Record* FindMixingWithFallback(VxUInt64 in_id);
  // Appends a record; a system object gets its meter and counts. Null when the array cannot grow.
  Record* InsertSystemEligibleObject(VxUInt64 in_id, VxUInt32 in_uChannel, VxAudioObjectDestination in_eDestination);
  Record* InsertMixing(VxUInt64 in_id, VxAudioObjectDestination in_eDestination);

  // The sink's list: entry i receives the i-th system record's buffer and object (its count must
  // be the number of system objects).
  void WriteSystemAudioObjectPointers(VxAudioObjects& io_objects);

  // End of frame: records that received data stay (their buffer is cleared, state no-more-data;
  // a system-eligible record's metadata is released); the others are removed.
  void CollectGarbage();

  // ---- Metering of the system objects ----
  // The flags of new system records' meters, and of every meter now.
  void SetMeteringParameters(VxMeteringFlags in_eFlags);
  // Meters each system record that has a meter (gain × its next cumulative gain), in order;
  // out_ppMeters receives at most in_uCapacity meter contexts, out_uCount how many. Allocates
  // a meter context when its parameters changed.
  void MeterSystemAudioObjects(VxReal32 in_fGain, VxUInt32& out_uCount, const VxMeterCtx** out_ppMeters, VxUInt32 in_uCapacity);
  // Each system record's meter context (or null), in order; in_uCount must be their number.
  void WriteSystemAudioObjectMeters(VxUInt32 in_uCount, const VxMeterCtx** out_ppMeters) const;

  VxUInt32 NumSystemAudioObjects() const { return m_uNumSystemAudioObjects; }
  Records& GetSystemEligibleRecords() { return m_systemEligibleRecords; }
  const Records& GetSystemEligibleRecords() const { return m_systemEligibleRecords; }
  Records& GetMixingRecords() { return m_mixingRecords; }
  const Records& GetMixingRecords() const { return m_mixingRecords; }

 private:
  // One channel of a split object as a mono system object.
  static void UpdateMultiChannelObjectRecord(Record& io_record, VxUInt32 in_uChannel, const VxAudioBuffer& in_buffer,
                                             const VxReal32* in_pPositions, VxUInt8 in_uPriority, VxReal32 in_fSpread,
                                             const VxRamp& in_gain);
  Record* SplitIntoSystemObjects(Record* io_pRecord, const VxAudioBuffer& in_buffer, VxAudioObject& io_object);
  static void CollectGarbage(Records& io_records, bool in_bSystemEligible, VxUInt32& io_uNumSystem);

  Records m_systemEligibleRecords;
  Records m_mixingRecords;
  VxUInt32 m_uNumSystemAudioObjects = 0;
  VxMeteringFlags m_eMeteringFlags = VxMeteringFlags_None;
};
