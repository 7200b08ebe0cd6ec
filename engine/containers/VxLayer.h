// CVxLayer: one blend dimension of a blend container. It names a crossfading game sync and gives
// some of the container's children a fade curve over its value (the ratio by which the child's
// volume is scaled), from which follow the value ranges in which each child is audible; its RTPC
// curves act on every child it covers as the child's own would. Reference-counted in the layer
// index; owned (one reference) by at most one blend container, which it does not reference back.
//
// Audio thread, or the bank thread under the global lock; no lock of its own. Readers and setters
// allocate; the evaluation (GetAudioParameters, IsOutsideOfActiveRange) does not.
#pragma once

#include "base/VxArray.h"
#include "bank/VxBankCursor.h"
#include "gamesync/VxConversionTable.h"
#include "gamesync/VxRtpcCurve.h"
#include "hierarchy/VxIndexable.h"
#include "modulators/VxModulatorToTrigger.h"
#include "modulators/VxModulatorXfrm.h"

class CVxLayer;
class CVxLayerCntr;
class CVxModulatorData;
class CVxParameterNodeBase;
class CVxParamTarget;
class VxMutedMap;
class VxParamBitArray;
struct VxModulatorTriggerParams;
struct VxSoundParams;

// One child covered by a layer: its ID, the child node while it is a child of the layer's owner
// (borrowed: the association never holds a reference), its fade curve and the ranges derived
// from it.
class CVxLayerChildAssociation {
 public:
  // A range of the game-sync value in which the child is audible, both bounds included.
  struct RangeSet {
    VxReal32 min = -3.402823466e+38f;
    VxReal32 max = 3.402823466e+38f;
  };

  CVxLayerChildAssociation() {}
  ~CVxLayerChildAssociation() { m_ranges.Term(); }
  CVxLayerChildAssociation(const CVxLayerChildAssociation&) = delete;
  CVxLayerChildAssociation& operator=(const CVxLayerChildAssociation&) = delete;

  // Stores the ID and resolves the child; that result.
  VXRESULT Init(CVxLayer* in_pLayer, VxUniqueID in_childID);
  // Unlinks the child, clears the ID, the curve and the ranges.
  void Term(CVxLayer* in_pLayer);

  // Count 0 unsets the curve (and its ranges: an association without a curve is never outside).
  // VX_PartialSuccess for the curve already held (nothing recomputed); otherwise the ranges are
  // derived again. VX_InvalidParameter or VX_InsufficientMemory leave the curve unset. Allocates.
  VXRESULT SetFadeCurve(const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uCount);
  // Derives the ranges from the curve: a range opens at a point above 0 or one whose segment is
  // not constant, and closes at a point at or below 0 followed by another (or by the end). Fewer
  // than two points: no ranges. VX_InsufficientMemory. Allocates.
  VXRESULT UpdateActiveRange();
  // False without ranges; otherwise true unless a range holds the value (NaN is outside all).
  bool IsOutsideOfActiveRange(VxReal32 in_fValue) const;

  // Finds the child in the node index and links it when it is a child of the layer's owner (the
  // child's voices recompute, the owner's records take a reference on it). A node that is not
  // loaded yet, a layer without owner or a node without parent: VX_Success, nothing linked. A
  // node of another parent: VX_Fail.
  VXRESULT UpdateChildPtr(CVxLayer* in_pLayer);
  // Unlinks the child (its voices recompute, the owner's records give their reference back).
  void ClearChildPtr(CVxLayer* in_pLayer);

  VxUniqueID ChildID() const { return m_ulChildID; }
  CVxParameterNodeBase* Child() const { return m_pChild; }
  bool HasFadeCurve() const { return m_fadeCurve.IsInitialized(); }
  // The ratio of the curve at the value; call only with a curve set.
  VxReal32 Ratio(VxReal32 in_fValue) const { return m_fadeCurve.Convert(in_fValue); }
  VxUInt32 NumRanges() const { return m_ranges.Length(); }
  const RangeSet& RangeAt(VxUInt32 i) const { return m_ranges[i]; }

 private:
  VxUniqueID m_ulChildID = 0;
  CVxParameterNodeBase* m_pChild = nullptr;  // borrowed, see the class comment
  CVxConversionTable m_fadeCurve;
  VxArray<RangeSet, const RangeSet&> m_ranges;
};

class CVxLayer : public CVxIndexableObj<CVxIndexable::INDEX_LAYER>, public IVxModulatorXfrmProvider {
 public:
  // A new layer (memory category 2); null when memory fails. Used by the layer index.
  static CVxLayer* Create(VxUniqueID in_uID);

  // Reads a layer record at the cursor and moves past it: u32 ID (skipped), the RTPC curve list,
  // the crossfading game sync (u32 ID, u8 type), u32 association count, then per association its
  // child ID, u32 point count and the points. VX_BankReadError when the record ends early or a
  // count runs past it (before anything is reserved for it); the first other failure is
  // returned as it is (VX_Fail: an association names a node of another parent). Allocates.
  VXRESULT SetInitialValues(VX::VxBankCursor& io_cursor);

  // ---- Owner and children ----
  // A layer with an owner is only ever given null: the associations unlink their children while
  // the old owner is still set, then the new owner is stored and they resolve their children.
  void SetOwner(CVxLayerCntr* in_pOwner);
  CVxLayerCntr* GetOwner() const { return m_pOwner; }
  // VX_PartialSuccess without owner or when the node has no parent yet, VX_Success when its
  // parent is the owner, else VX_Fail.
  VXRESULT CanAssociateChild(CVxParameterNodeBase* in_pNode) const;
  // Creates the association when needed and sets its fade curve; the child's voices recompute on
  // a new curve. The same curve again: VX_Success, nothing recomputed. Allocates.
  VXRESULT SetChildAssoc(VxUniqueID in_childID, const VxRTPCGraphPoint* in_pPoints, VxUInt32 in_uCount);
  // Unlinks the child of that association; the association and its curve stay.
  void UnsetChildAssoc(VxUniqueID in_childID);
  // The association of that ID resolves its child, when there is one.
  VXRESULT UpdateChildPtr(VxUniqueID in_childID);
  // The association of that child ID, or null. Linear in the associations; no allocation.
  CVxLayerChildAssociation* FindAssoc(VxUniqueID in_childID) const;
  VxUInt32 NumAssocs() const { return m_assocs.Length(); }
  CVxLayerChildAssociation* AssocAt(VxUInt32 i) const { return m_assocs[i]; }

  // ---- Game sync and curves ----
  // Stores the crossfading game sync when it changed and recalculates (with in_bLiveEdit, the
  // owner's records register on the new one). Always VX_Success.
  VXRESULT SetCrossfadingRTPC(VxUInt32 in_id, VxGameSyncType in_eType, bool in_bLiveEdit);
  VxGameSyncID CrossfadingGameSync() const { return m_crossfade; }
  VXRESULT ReserveRtpcCurves(VxUInt32 in_uCount) { return m_curves.Reserve(in_uCount); }
  // Adds or replaces the curve (owner kind layer). An equal curve already there: VX_Success and
  // nobody told; a new one reaches the instances the owner's records hold. Allocates.
  VXRESULT AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints);
  void RemoveRtpcCurve(VxUInt32 in_curveID);
  // Replaces every curve by those given (each curve's points follow the previous curve's in
  // in_pPoints). A list whose curves claim more points than given changes nothing. Allocates.
  void UpdateRtpcCurves(const VxRtpcCurveParams* in_pCurves, VxUInt32 in_uNumCurves, const VxRTPCGraphPoint* in_pPoints,
                        VxUInt32 in_uNumPoints);
  const VxRtpcCurveArray& RtpcCurves() const { return m_curves; }
  // With in_bLiveEdit and an owner, the owner's records follow the crossfading game sync again;
  // then every linked child that plays recomputes its voices.
  void RecalcNotification(bool in_bLiveEdit, bool in_bLog);

  // ---- Contributions to a child's voices ----
  // The layer's RTPC curves on the parameters; then, with a crossfading game sync and a fade
  // curve for the child, the ratio at the game sync's value for the key into the muted map
  // (identifier the layer, global unless the value was found for a game object; a global ratio
  // of 1 adds nothing). No allocation beyond the map's entry.
  // With a modulator list: an entry {the owner, the layer's transforms, voice scope} with the
  // modulators the layer's curves name and a modulator crossfading game sync (allocates the
  // entry's list; VX_InsufficientMemory when the list cannot grow).
  VXRESULT GetAudioParameters(CVxParameterNodeBase* in_pChild, VxSoundParams& io_params, VxMutedMap& io_muted,
                              const VxRTPCKey& in_key, VxModulatorToTriggerArray* io_pMods = nullptr);
  // Starts for a voice, with the owner as node and the layer as the provider of the transforms,
  // the modulators its curves name, then a modulator crossfading game sync. No allocation here.
  void TriggerModulators(const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData);
  // The layer as the provider of its modulators' transforms: the lines of its automated curves.
  void GetModulatorParamXfrms(VxModulatorParamXfrmArray& io_xfrms, VxUniqueID in_modulatorID) const override;
  VxUniqueID GetModulatorXfrmsProviderID() const override { return ID(); }
  // The target takes a reference to every curve of the layer on a parameter in the set, or gives
  // every reference back. Registering may allocate.
  void RegisterParamTarget(CVxParamTarget* in_pTgt, const VxParamBitArray& in_params) const;
  void UnregisterParamTarget(CVxParamTarget* in_pTgt) const;

 protected:
  explicit CVxLayer(VxUniqueID in_uID) : CVxIndexableObj<CVxIndexable::INDEX_LAYER>(in_uID) {}
  ~CVxLayer() override;
  void DestroyIndexable() override;

 private:
  void RemoveAssocAt(VxUInt32 in_uIndex);

  VxRtpcCurveArray m_curves;
  VxArray<CVxLayerChildAssociation*, CVxLayerChildAssociation*> m_assocs;  // owned, in insertion order
  CVxLayerCntr* m_pOwner = nullptr;                                          // borrowed back-pointer
  VxGameSyncID m_crossfade;
};
