// CVxLayerCntr: a blend container, which plays all its children at once and lets its layers blend
// between them along game parameters. Without continuous validation a play starts every child;
// with it, only the children no layer excludes at the current value, and its playback record
// starts and stops children as the value moves, keeping the event alive until it is stopped.
// Reference-counted in the audio-node index; holds one reference on each of its layers and owns
// its playback records (each of which holds one reference on the container).
//
// Audio thread, or the bank thread under the global lock; no lock of its own. Records come from a
// block pool shared by every blend container (a chunk of 128 allocated when all are taken).
#pragma once

#include "base/VxArray.h"
#include "containers/VxMultiPlayNode.h"

class CVxLayer;
class CVxLayerChildAssociation;
class CVxLayerCntrPlayback;
class VxRtpcCurve;

class CVxLayerCntr : public CVxMultiPlayNode {
 public:
  // A new node (memory category 2, structure); null when memory fails.
  static CVxLayerCntr* Create(VxUniqueID in_uID);

  // Reads a bank record: u32 ID, node base, children (u32 count, IDs), u32 layer count, the layer
  // records, u8 continuous validation. A layer already in the layer index is taken over as it is
  // (its record read past); a new one is created there and reads its record. VX_BankReadError when
  // the record ends early or a count runs past it (before anything is reserved for it); a layer's
  // failure (VX_Fail: an association names a node of another parent) is returned, after which the
  // container has let its children and layers go. Bank thread under the global lock; allocates.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  // ---- Settings ----
  // Applies to later plays only.
  void SetContinuousValidation(bool in_b) { m_bContinuousValidation = in_b; }
  bool IsContinuousValidation() const { return m_bContinuousValidation; }
  // The layers of those IDs, in that order (IDs not in the layer index skipped): layers kept keep
  // their owner, the others lose it and are released. VX_Fail, nothing changed, when the new list
  // cannot be reserved. Allocates.
  VXRESULT SetLayers(const VxUniqueID* in_pLayerIDs, VxUInt32 in_uCount);
  VxUInt32 NumLayers() const { return m_layers.Length(); }
  CVxLayer* LayerAt(VxUInt32 i) const { return m_layers[i]; }

  // ---- Layer callbacks ----
  void NotifyLayerRtpcCurveAdded(const CVxLayer* in_pLayer, const VxRtpcCurve* in_pCurve);
  void NotifyLayerRtpcCurveRemoved(const CVxLayer* in_pLayer, const VxRtpcCurve* in_pCurve);
  // The association's child changed: the records' child parts give their reference on the old
  // child back and take one on the new.
  void NotifyChildPtrUpdated(CVxLayer* in_pLayer, CVxLayerChildAssociation* in_pAssoc, CVxParameterNodeBase* in_pOldChild);
  // Every record's part of that layer follows its current crossfading game sync.
  void UpdateLayerGameSync(CVxLayer* in_pLayer);

  // ---- Children ----
  // The parent node's answer; then the layers' associations with the child's ID link it.
  VXRESULT AddChildInternal(CVxParameterNodeBase* in_pChild) override;
  // The layers unlink the child (their associations and curves stay).
  void OnChildRemoved(CVxParameterNodeBase* in_pChild) override;

  // ---- Play ----
  // Makes a record; continuous validation: the children no layer excludes start, VX_Success
  // whatever they answer (the record starts the others later); otherwise every child plays and
  // the record stays only while something started under it. VX_Fail without a record.
  VXRESULT PlayInternal(VxPBIParams& io_params) override;
  // A record from the pool at the head of the list, initialised from the request; null, nothing
  // changed, when the pool has no memory.
  CVxLayerCntrPlayback* CreatePlaybackInstance(const VxPBIParams& in_params);
  // Takes a record out of the list (gives back its activity when continuous) and frees it; a
  // record that is not in the list is ignored.
  void DestroyPlaybackInstance(CVxLayerCntrPlayback* in_pRecord);
  VxUInt32 NumPlaybackRecords() const;
  CVxLayerCntrPlayback* FirstPlaybackRecord() const { return m_pFirstRecord; }

  // ---- Counts ----
  // A new voice below counts as one activity of the container and joins every record whose key
  // covers the voice's. VX_Fail when the activity record cannot be had.
  VXRESULT IncrementPlayCount(CounterParameters& io_params, bool in_bNewInstance, bool in_bSwitchingOutputBus) override;
  // The voice leaves the records that hold it; a step-play record left without voices goes.
  void DecrementPlayCount(CounterParameters& io_params) override;
  bool IncrementActivityCount(VxUInt16 in_flags = 1) override;
  // The last activity going takes every remaining record with it.
  void DecrementActivityCount(VxUInt16 in_flags = 1) override;

  // ---- Actions ----
  // Stop and break destroy the matching records, pause and resume mark them; then the children.
  void ExecuteAction(ActionParams& in_rParams) override;
  void ExecuteActionNoPropagate(ActionParams& in_rParams) override;
  // Records of the game object (null: any) and playing ID (0: any).
  void StopContInst(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);
  void SetPlaybackStateContInst(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, VxUInt32 in_eState);

  // ---- Parameters ----
  // Every layer that covers the child adds its curves and its fade ratio, in layer order (and,
  // with a modulator list, its entry of modulators to start).
  VXRESULT AddChildAudioParameters(CVxParameterNodeBase* in_pChild, VxSoundParams& io_params, VxMutedMap& io_muted,
                                   const VxRTPCKey& in_key, VxModulatorToTriggerArray* io_pMods) override;
  // A trigger climbing from a child (a note-off's, say) starts the modulators of every layer
  // that covers that child, in layer order, then the container's own and those above it.
  void TriggerModulators(const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData,
                         CVxParameterNodeBase* in_pFromNode, bool in_bDoBusCheck) override;

 protected:
  explicit CVxLayerCntr(VxUniqueID in_uID) : CVxMultiPlayNode(in_uID, VxNodeCategory_LayerCntr) {
    SetHasChildAudioParameters(true);
  }
  ~CVxLayerCntr() override;
  void DestroyIndexable() override;
  // Every record ends (the last bank that held the container let it go).
  void EndOwnPlayback() override { StopContInst(nullptr, 0); }

 private:
  VXRESULT ReadLayers(VX::VxBankCursor& io_cursor);
  VXRESULT PlayContinuous(VxPBIParams& io_params, CVxLayerCntrPlayback* io_pRecord);
  void ReleaseLayers();
  // Takes the record out of the list; false when it is not there.
  bool Unlink(CVxLayerCntrPlayback* in_pRecord);
  // Terminates an unlinked record and gives it back to the pool.
  void FreeRecord(CVxLayerCntrPlayback* in_pRecord);
  // The records matching the filter are destroyed; the walk survives records that end others.
  template <class F>
  void ForEachRecord(F in_fn) const;

  VxArray<CVxLayer*, CVxLayer*> m_layers;       // one reference each; this node is their owner
  CVxLayerCntrPlayback* m_pFirstRecord = nullptr;  // owned list, newest first
  bool m_bContinuousValidation = false;
};
