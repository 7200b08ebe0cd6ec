// CVxVPL3dMixable: the sending side of a voice and of a bus entry: its output connections (one
// per output bus instance and aux send), the input connections that reach it when it is a bus,
// its behavioural volume and downstream gain, and the per-frame update of its connections.
// Audio thread (graph changes under the global lock; per-frame updates in the frame's jobs).
#pragma once

#include "base/VxResult.h"
#include "base/VxSortedKeyArray.h"
#include "base/VxTypes.h"
#include "gameobjects/VxConnectedListeners.h"  // VxListenerSet
#include "lower/VxMixConnection.h"
#include "playback/VxBehavioralCtx.h"  // VxAuxSendValueEx
#include "voice/VxCtxGameObjectInfo.h"

class CVxBehavioralCtx;
class CVxBus;
class VxVPL;
namespace VX {
class CVxBusCtx;
}

// Hands one connection's matrix and volumes to the game before the frame is mixed: a voice's to
// the callback of its playing ID (through the playing manager), a bus's (playing ID 0) to the
// volume callback registered for the bus. Runs in the sender's job; no allocation.
class CVxVPL3dMixable;

class SpeakerVolumeMatrixCallback {
 public:
  explicit SpeakerVolumeMatrixCallback(VxPlayingID in_playingID) : m_playingID(in_playingID) {}
  void operator()(const CVxVPL3dMixable& in_owner, VxMixConnection& io_conn) const;

 private:
  VxPlayingID m_playingID;
};

// Also the game-object information its plug-ins read (its context's game object, pairs,
// positions and listeners).
class CVxVPL3dMixable : public CVxCtxGameObjectInfo {
 public:
  explicit CVxVPL3dMixable(bool in_bIsBus) : m_bIsBus(in_bIsBus) {}
  // Destroys its output connections (each leaves its bus's input list).
  virtual ~CVxVPL3dMixable();
  CVxVPL3dMixable(const CVxVPL3dMixable&) = delete;
  CVxVPL3dMixable& operator=(const CVxVPL3dMixable&) = delete;

  // The behavioural context (the instance's for a voice, the mix-bus context for a bus), or null.
  CVxBehavioralCtx* GetContext() const { return m_pCtx; }
  // The context's playing ID for a voice; 0 for a bus.
  virtual VxPlayingID GetPlayingID() const { return 0; }
  VxUniqueID _GetAudioNodeID() const;
  bool IsABus() const { return m_bIsBus; }

  // Output connections: a list through VxMixConnection::pNextItem, newest first.
  VxMixConnection* BeginConnection() const { return m_pFirstOutput; }
  bool HasConnections() const { return m_pFirstOutput != nullptr; }
  VxUInt32 NumDirectConnections() const;
  // Non-feedback output connections whose output entry has that depth.
  VxUInt32 GetNumForwardConnectionsToDepth(VxInt32 in_iDepth) const;
  // A new connection to the entry (taking the entry's HDR bus), at the head of the list; a bus's
  // marks the graph dirty. It starts silent (and fades in) when asked, when the mixable is inaudible or
  // has run already. VX_InsufficientMemory when it cannot be allocated (category 5, 16-byte
  // aligned; an older connection to that entry goes too); VX_Fail without a device for the entry
  // or its pan cache (the new connection goes again). Global lock. Allocates only when the
  // connections' recycled list is empty (open while the sound engine runs, VxVoicePools.h).
  VXRESULT AddOutputBus(VxVPL* in_pEntry, VxConnectionType in_eType, bool in_bStartSilent = false);
  // Destroys the connection (it must be one of ours); a bus's marks the graph dirty.
  void RemoveOutputBus(VxMixConnection* in_pConnection);
  static void OpenConnectionPool();
  static void CloseConnectionPool();
  // Removes every output connection, first to last.
  void RemoveAllOutputBusses() {
    while (m_pFirstOutput) RemoveOutputBus(m_pFirstOutput);
  }
  // The first direct (not send) output connection, or null.
  VxMixConnection* GetFirstDirectConnection() const;
  VxMixConnection* FindConnection(const VX::CVxBusCtx& in_busCtx) const;
  VxMixConnection* FindConnection(const CVxBus* in_pBus, VxGameObjectID in_listenerID) const;
  VxMixConnection* FindConnectionTo(const VxVPL* in_pEntry) const;
  // Sums the sends to the bus context (bus and game object); false when none matches.
  static bool FindSendValue(const VX::CVxBusCtx& in_busCtx, const VxAuxSendValueEx* in_pSends, VxUInt32 in_uNumSends,
                            VxReal32& out_fVolume, VxReal32& out_fLPF, VxReal32& out_fHPF);
  // Removes the direct output connections whose listener is not in the set / not that object.
  void DestroyObsoleteConnections(const VxListenerSet& in_listeners);
  void DestroyObsoleteConnections(VxGameObjectID in_gameObjectID);

  // Input connections (a bus's), through VxMixConnection::pNextInput, oldest first.
  VxMixConnection* FirstInput() const { return m_pFirstInput; }
  VxUInt32 Inputs() const { return m_uNumInputs; }
  void Connect(VxMixConnection* in_pInput);
  void Disconnect(VxMixConnection* in_pInput);
  // Removes every input connection from its owner.
  void DisconnectAllInputs();

  // False when every connection is silent this frame (and, after a first frame, the previous
  // one too); out_bAllNextSilent tells whether all are silent this frame.
  bool EvaluateAudibility(bool& out_bAllNextSilent) const {
    bool bAllNext = true, bAllPrev = true;
    for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem) {
      bAllPrev = bAllPrev && p->IsPrevSilent();
      bAllNext = bAllNext && p->IsNextSilent();
    }
    out_bAllNextSilent = bAllNext;
    if (m_bHasProcessedFrame) return !bAllNext || !bAllPrev;
    return !bAllNext;
  }
  // Once per frame: every connection moves its volumes on (direct: the output-bus volume and, for
  // listener-relative routing, the loudest ray toward its listener; a send: its volume, a send
  // that vanished fading out in one frame and removed the next) and gets this frame's mix volume;
  // the downstream gain is the loudest connection's. A voice's aux sends are brought up to date
  // first (they may create connections and entries).
  // A connection into an HDR bus also reports its level to that bus (unless the envelope puts it
  // below the context's HDR active range) and keeps, per HDR bus, the highest window top this
  // mixable's connections ask of it.
  void UpdateConnections(bool in_bIsVoice);
  // After every HDR bus computed its window: each connection into an HDR bus is scaled by the
  // distance between the bus's downstream gain and the higher of the bus's window top and this
  // mixable's own peak for it.
  void UpdateHDR();
  // Whether this frame's connections reported a peak to some HDR bus (else UpdateHDR does nothing).
  bool HasHdrPeaks() const { return m_peaksPerHdrBus.Length() != 0; }
  // The analysed envelope at the sample being heard (dB); a voice answers its source's.
  virtual VxReal32 GetAnalyzedEnvelope() { return 0.0f; }
  // The envelope that HDR used this frame (0 unless the context asks for the envelope).
  VxReal32 GetEnvelope() const { return m_fEnvelope; }

  // One HDR bus this mixable reaches this frame and the highest window top its connections ask.
  struct PeakPerHDRBus {
    VxHdrBus* pHdrBus;
    VxReal32 fPeakDB;
  };
  // The context's rays and their gains for the frame (listener-relative contexts only).
  void ComputeVolumeRays() {
    if (m_pCtx) m_pCtx->_ComputeVolumeRays();
  }

  // Audible in its last frame (a bus stays audible); a voice sets it each frame.
  bool IsAudible() const { return m_bAudible; }
  void SetAudibleFlag(bool in_b) { m_bAudible = in_b; }
  // The context is virtual by force (a limit).
  bool IsForcedVirtualized() const { return m_pCtx && m_pCtx->IsForcedVirtualized(); }
  // Volumes of an earlier frame exist, so each connection's previous values mean something.
  bool PrevVolumesValid() const { return m_bHasProcessedFrame; }
  void SetPrevVolumesValid(bool in_b) { m_bHasProcessedFrame = in_b; }
  void SetPreviousSilentOnAllConnections(bool in_b);
  // Every connected object forgets the buffer it read this frame. Inline: every voice, every frame.
  void ReleaseBuffer() {
    for (VxMixConnection* p = m_pFirstOutput; p; p = p->pNextItem) {
      VxArrayConnectedObjects& objs = p->Objects();
      for (VxArrayConnectedObjects::Iterator it = objs.Begin(); it != objs.End(); ++it) {
        it->SetInputBuffer(nullptr);
        it->AudioObject().ResetState();  // the frame's metadata storage goes with the frame
      }
    }
  }
  // ---- Monitoring mute and solo, rebuilt every frame during graph analysis ----
  // Clears every connection's flags, muting it when a solo is active elsewhere.
  void ClearMonitoringMuteSolo(bool in_bMuteByDefault);
  // A voice's own mute and solo (a mute wins on its connections; a solo still opens the path
  // below them).
  void SetMonitoringMuteSolo_Voice(bool in_bMute, bool in_bSolo);
  // What the sound's controlling bus imposes, on the direct connections only.
  void SetMonitoringMuteSolo_DirectOnly(bool in_bMute, bool in_bSolo);
  // A bus context's state: its own, its controlling bus's (direct connections), an implied solo.
  void SetMonitoringMuteSolo_Bus(bool in_bMute, bool in_bSolo, bool in_bMuteDirect, bool in_bSoloDirect,
                                 bool in_bImplicitSolo);
  // Implied solo on every connection down to the output (explicit settings are kept).
  void PropagateSoloDownstream();
  // For a soloed bus: its feeders' connections into it are soloed, their other outputs muted,
  // recursively upstream.
  void PropagateSoloUpstream();

  // Make-up gain times the modulators' peak, for monitoring.
  VxReal32 GetNormalizationMonitoring() const { return m_fNormalizationMonitoring; }
  void SetNormalizationMonitoring(VxReal32 in_f) { m_fNormalizationMonitoring = in_f; }

  // The frame's speaker-volume matrices and base volumes of every connection: next base volume
  // = behavioural volume × in_fVolumeFactor × connection volume (0 when next silent; a connection
  // silent in both frames is left alone); matrices from 2D panning on the connection's device
  // (anonymous outputs: the objects' channels laid one after another at unity). The first frame
  // of the mixable plays flat, or ramps from 0 with in_bFadeIn; after a silent frame the base
  // volume ramps from 0 with the new matrix taken at once. Runs in the sender's job; allocates
  // only a matrix whose channel count changed and the anonymous mix's map.
  // With a callback, every matrix computed is handed to it (once per connection for the
  // anonymous mix, once per connected object otherwise).
  void GetVolumes(CVxBehavioralCtx* in_pCtx, VxReal32 in_fVolumeFactor, bool in_bFadeIn,
                  const SpeakerVolumeMatrixCallback* in_pCallback = nullptr);

  bool HasProcessedFrame() const { return m_bHasProcessedFrame; }
  void SetHasProcessedFrame(bool in_b) { m_bHasProcessedFrame = in_b; }
  VxReal32 GetBehavioralVolume() const { return m_fBehavioralVolume; }
  void SetBehavioralVolume(VxReal32 in_f) { m_fBehavioralVolume = in_f; }
  // The highest gain this frame of the context's modulators on the properties of the mask (their
  // product, each through its own curve); 1 without a context or modulators. The level estimates
  // (silence, virtual voices, HDR, monitoring) count with it; the mix itself takes the
  // modulators' gains sample by sample. Masks: volume (property 0) and make-up gain (5).
  static VxReal32 ModulatorPeak(const CVxBehavioralCtx* in_pCtx, VxUInt64 in_uPropMask);
  static constexpr VxUInt64 kVolumeModMask = 1ull << 0;
  static constexpr VxUInt64 kMakeUpModMask = 1ull << 5;
  VxReal32 DownstreamGainDB() const { return m_fDownstreamGainDB; }
  VxReal32 GetDownstreamGainDB() const { return m_fDownstreamGainDB; }
  void SetDownstreamGainDB(VxReal32 in_f) { m_fDownstreamGainDB = in_f; }
  void InitializeDownstreamGainDB();

 protected:
  // The game-object information's context: the voice's playback instance or the bus's context.
  const CVxBehavioralCtx* GameObjectInfoCtx() const override { return m_pCtx; }
  // One connection's HDR share of the frame: its level pushed to its HDR bus and its window top
  // kept for that bus; a connection that cannot be accounted is silenced for the frame.
  void TrackHdrPeak(VxMixConnection& io_conn, VxReal32 in_fDB, VxReal32 in_fActiveRange, VxReal32 in_fRay);
  // Creates or updates the connections of the context's aux sends.
  void ManageAuxSends();
  // The same from sends already read from the context.
  void ManageAuxSends(const VxAuxSendValueEx* in_pSends, VxUInt32 in_uNumSends);

  // What every frame's walks read of a voice comes first, in the object's first 64 bytes (with
  // the virtual table pointer); a voice has no inputs, so those members come last.
  CVxBehavioralCtx* m_pCtx = nullptr;  // borrowed (voice) or owned by the bus node
  VxMixConnection* m_pFirstOutput = nullptr;
  VxReal32 m_fBehavioralVolume = 1.0f;
  VxReal32 m_fDownstreamGainDB = 0.0f;
  VxReal32 m_fNormalizationMonitoring = 1.0f;
  VxReal32 m_fEnvelope = 0.0f;
  struct PeakKeyPolicy {
    static VxHdrBus*& Key(PeakPerHDRBus& in_e) { return in_e.pHdrBus; }
    static VxHdrBus* const& Key(const PeakPerHDRBus& in_e) { return in_e.pHdrBus; }
  };
  // Emptied (storage kept) at each evaluation; freed with the mixable.
  VxSortedKeyArray<VxHdrBus*, PeakPerHDRBus, VxArrayAllocatorNoAlign<VxMemID_Processing>, PeakKeyPolicy> m_peaksPerHdrBus;
  bool m_bHasProcessedFrame = false;
  bool m_bAudible = true;
  bool m_bVisited = false;  // set while a propagation passes through (cycles end there)
  bool m_bIsBus;
  VxUInt32 m_uNumInputs = 0;
  VxMixConnection* m_pFirstInput = nullptr;
  VxMixConnection* m_pLastInput = nullptr;
};
