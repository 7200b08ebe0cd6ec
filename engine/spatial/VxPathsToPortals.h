// The paths between one component (an emitter position or the listener) and the portals it is
// heard through: one record per portal, computed by a task when it is first asked for, when its
// requested length grows beyond what was computed, or when the caller forces it, and reused
// otherwise. Records allocate in category 11, the sorted array in category 9. Audio thread only;
// a record's task fills it from its job.
#pragma once

#include <new>
#include <utility>

#include "base/VxSortedKeyArray.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxSATaskQueue.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/paths/VxStochasticRay.h"

class CVxSpatialAudioEmitter;
class CVxSpatialAudioListener;

struct PortalPathsStruct {
  enum State : VxUInt8 { State_New = 0, State_Validated = 1, State_Invalid = 2 };

  explicit PortalPathsStruct(VxSpatialAudioID in_portal) : portalID(in_portal) {}
  VxSpatialAudioID Key() const { return portalID; }

  void Invalidate() {
    state = State_Invalid;
    maxPathLength = 0.0f;
  }
  void Validate() { state = State_Validated; }
  bool IsValid() const { return state != State_Invalid; }
  // True when the length grew beyond what the last computation covered.
  bool GrowMaxPathLength(float in_fLength) {
    if (!(in_fLength > maxPathLength)) return false;
    maxPathLength = in_fLength;
    return in_fLength > computedPathLength;
  }
  void SetPathsComputed() { computedPathLength = maxPathLength; }
  float GetMaxPathLength() const { return maxPathLength; }
  void ClearPaths() { segments.Reset(); }

  VxSpatialAudioID portalID;
  CVxDiffractionPathSegments segments;
  StochasticRayCollection rays;
  VxSATaskOwner taskOwner;
  float maxPathLength = 0.0f;
  float computedPathLength = 0.0f;
  VxUInt8 state = State_New;
};

// Computes the paths between an emitter position and a portal of the emitter's room: the direct
// one, then those the ray engine validates from the rays cast on the portal's side facing the
// room (its antecedent). The segments run from the portal (listener end) to the emitter. The
// preview cancels the task when the portal is out of reach or the emitter wants neither
// reflections nor diffraction.
class VxSAEmitterToPortalTask : public VxSATask {
 public:
  VxSAEmitterToPortalTask(PortalPathsStruct* in_pRecord, CVxSpatialAudioEmitter* in_pEmitter, VxUInt32 in_uPosition)
      : VxSATask(VxSATaskKind_EmitterToPortal), m_pRecord(in_pRecord), m_pEmitter(in_pEmitter), m_uPosition(in_uPosition) {}
  void Execute(VxSoundGeometry* in_pGeometry) override;
  void TaskDelayed(VxSoundGeometry* in_pGeometry) override;
  // The emitter's rays are rebuilt from the new segments: marked once the run has ended, so that
  // no two jobs write the engine's emitter flags.
  void TaskCompleted(VxUInt32 in_uFrame) override;
  PortalPathsStruct* Record() const { return m_pRecord; }
  CVxSpatialAudioEmitter* Emitter() const { return m_pEmitter; }
  VxUInt32 Position() const { return m_uPosition; }

 private:
  PortalPathsStruct* m_pRecord;
  CVxSpatialAudioEmitter* m_pEmitter;
  VxUInt32 m_uPosition;
};

// Computes the paths between the listener and a portal of its room: the direct one, then those
// the ray engine validates from the listener's rays. The preview cancels the task when the
// portal's opening is out of the record's reach.
class VxSAListenerToPortalTask : public VxSATask {
 public:
  VxSAListenerToPortalTask(PortalPathsStruct* in_pRecord, CVxSpatialAudioListener* in_pListener)
      : VxSATask(VxSATaskKind_ListenerToPortal), m_pRecord(in_pRecord), m_pListener(in_pListener) {}
  void Execute(VxSoundGeometry* in_pGeometry) override;
  void TaskDelayed(VxSoundGeometry* in_pGeometry) override;
  // The listener counts as moved once the run has ended (as above, out of the jobs).
  void TaskCompleted(VxUInt32 in_uFrame) override;
  PortalPathsStruct* Record() const { return m_pRecord; }
  CVxSpatialAudioListener* Listener() const { return m_pListener; }

 private:
  PortalPathsStruct* m_pRecord;
  CVxSpatialAudioListener* m_pListener;
};

struct VxPathsToPortalsKeyPolicy {
  static VxSpatialAudioID Key(PortalPathsStruct* const& in_p) { return in_p->portalID; }
};

class VxPathsToPortals
    : public VxSortedKeyArray<VxSpatialAudioID, PortalPathsStruct*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>,
                              VxPathsToPortalsKeyPolicy> {
 public:
  VxPathsToPortals() {}
  ~VxPathsToPortals() {
    Clear();
    Term();
  }
  VxPathsToPortals(const VxPathsToPortals&) = delete;
  VxPathsToPortals& operator=(const VxPathsToPortals&) = delete;

  PortalPathsStruct* Get(VxSpatialAudioID in_portal) const {
    PortalPathsStruct** pp = Exists(in_portal);
    return pp ? *pp : nullptr;
  }
  // The same, looked up first at the index a caller kept from an earlier lookup (io_uIndex,
  // kept up to date): records move only when one is added or removed, so a frame's lookups
  // read one record instead of searching through pointers to half the records.
  PortalPathsStruct* Get(VxSpatialAudioID in_portal, VxUInt32& io_uIndex) const {
    if (io_uIndex < Length()) {
      PortalPathsStruct* p = (*this)[io_uIndex];
      if (p->portalID == in_portal) return p;
    }
    bool bFound = false;
    const VxUInt32 uIndex = BinarySearchIndex(in_portal, bFound);
    if (!bFound) return nullptr;
    io_uIndex = uIndex;
    return (*this)[uIndex];
  }
  void Clear() {
    for (VxUInt32 i = 0; i < Length(); ++i) Delete((*this)[i]);
    RemoveAll();
  }
  void Invalidate() {
    for (VxUInt32 i = 0; i < Length(); ++i) (*this)[i]->Invalidate();
  }
  void ClearInvalid() {
    for (VxUInt32 i = 0; i < Length();) {
      if ((*this)[i]->IsValid()) {
        ++i;
        continue;
      }
      Delete((*this)[i]);
      Erase(i);
    }
  }

  // Finds or makes the portal's record (nothing at all when it cannot be made), validates an
  // invalidated one again, grows its requested length, and has its owner enqueue a task of that
  // kind (built from the record and the arguments) when the record is new, when forced, or when
  // the length grew beyond what was computed.
  template <class TTask, class... ARGS>
  void AddOrValidatePath(VxSpatialAudioID in_portal, float in_fMaxLength, VxSATaskQueue& in_queue,
                         VxSATaskOwner* in_pAntecedent, bool in_bForce, ARGS&&... in_args) {
    bool bFound = false;
    const VxUInt32 uIndex = BinarySearchIndex(in_portal, bFound);
    PortalPathsStruct* pRecord;
    bool bEnqueue;
    if (bFound) {
      pRecord = (*this)[uIndex];
      if (!pRecord->IsValid()) pRecord->Validate();
      bEnqueue = in_bForce;
    } else {
      PortalPathsStruct** pSlot = Insert(uIndex);
      if (!pSlot) return;
      void* pMem = VxAlloc(VxMemID_SpatialAudioPaths, sizeof(PortalPathsStruct));
      if (!pMem) {
        Erase(uIndex);
        return;
      }
      pRecord = ::new (pMem) PortalPathsStruct(in_portal);
      *pSlot = pRecord;
      bEnqueue = true;
    }
    const bool bGrew = pRecord->GrowMaxPathLength(in_fMaxLength);
    if (bEnqueue || bGrew)
      pRecord->taskOwner.Enqueue<TTask>(in_queue, in_pAntecedent, pRecord, std::forward<ARGS>(in_args)...);
  }

 private:
  static void Delete(PortalPathsStruct* in_p) {
    in_p->~PortalPathsStruct();
    VxFree(VxMemID_SpatialAudioPaths, in_p);
  }
};
