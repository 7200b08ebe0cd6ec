// CVxSoundBase: the base of every node that plays a source directly (sounds, music tracks). It
// reads the source-playback properties from the node's bundle, keeps the node's voices (their
// contexts, linked both ways through their own link members, newest first) and forwards node commands to
// them. Reference-counted through the object index; audio thread under the global lock.
#pragma once

#include "hierarchy/VxParameterNode.h"
#include "hierarchy/VxPropBundle.h"
#include "playback/VxPlayHistory.h"
#include "hierarchy/VxBelowThreshold.h"
#include "playback/VxPriority.h"
#include "playback/VxUserParams.h"

class CVxBehavioralCtx;
class CVxPBI;
struct ActionParams;

class CVxSoundBase : public CVxParameterNode {
 public:
  // ---- Source-playback properties (absent ones give their defaults) ----
  // Loop count (property 84, default 1, 0 for ever) with the node's random range drawn anew at
  // each call, as a signed 16-bit value.
  VxInt16 Loop() const;
  VxReal32 LoopStartOffset() const { return GetAuthoredProp(VxPropID_LoopStartOffset).fValue; }
  VxReal32 LoopEndOffset() const { return GetAuthoredProp(VxPropID_LoopEndOffset).fValue; }
  VxReal32 LoopCrossfadeDuration() const { return GetAuthoredProp(VxPropID_LoopCrossfadeDuration).fValue; }
  void LoopCrossfadeCurveShape(VxUInt32& out_eIn, VxUInt32& out_eOut) const;
  void GetTrim(VxReal32& out_fStart, VxReal32& out_fEnd) const;
  void GetFade(VxReal32& out_fInTime, VxUInt32& out_eInCurve, VxReal32& out_fOutTime, VxUInt32& out_eOutCurve) const;

  // True when the loop count drawn is 0, else the parents' answer up to the instigator or the
  // top (false there).
  bool IsInfiniteLooping(const CVxParameterNodeBase* in_pInstigator) const override;

  // The behaviour below the volume threshold and the virtual queue behaviour are the parameter
  // node's (the sound's own when it overrides its parent's, else its parent's). This sets the
  // sound's own, as its advanced-settings record would, and makes them override the parent's.
  void SetVirtualBehavior(VxUInt32 in_eBelow, VxUInt32 in_eQueue) {
    SetVirtualQueueBehavior(in_eQueue);
    SetBelowThresholdBehavior((VxBelowThresholdBehavior)in_eBelow);
    SetVVoicesOptOverrideParent(true);
  }
  // The indexable's object category code (4 for a sound).
  VxUInt32 Category() const override { return 0; }


  // ---- Voices ----
  // The context goes to the head of the node's list, and leaves it in constant time (a context
  // not in the list is left alone); no allocation.
  void AddPBI(CVxBehavioralCtx* in_pCtx);
  void RemovePBI(CVxBehavioralCtx* in_pCtx);
  CVxBehavioralCtx* FirstPBI() const { return m_pFirstCtx; }
  VxUInt32 NumPBI() const;
  // Every voice of the node runs the command. No allocation.
  void ProcessCommand(ActionParams& in_params);
  // Voices of the game object (null: all) and playing ID (0: all) stop looping.
  void PlayToEnd(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode, VxPlayingID in_playingID) override;
  void RecalcNotification(bool in_bRefreshPositioning, bool in_bLogPipelineID) override;
  // Every instance of the node leaves its limiters (the renderer's next pass rebuilds them).
  void ClearLimiters() override;
  // The node's voices walk their registrations again. Allocates (registrations).
  void UpdateParamTargetsRegistration(bool in_bLiveEdit) override;
  // The sound's own voices leave their registrations, or register again from the sound.
  void ResetRTPC() override;
  void UpdateRTPC() override;
  // A property of the node changed: every voice that does not play directly takes the change.
  void ParamNotification(NotifParams& in_rParams) override;
  // A positioning property changed: each voice (of the game object; null: all) applies it to its
  // own positioning (pans by the delta, the rest by value), without rebuilding its parameters.
  void PropagatePositioningNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj) override;
  // Every voice leaves its path and reads its positioning again (a live replacement of it).
  void InvalidatePositioning() override;
  // Mutes, effect changes and bypasses reach the node's voices (of the game object; null: all).
  // The from-bus flag of the first form is not passed on. No allocation beyond mute-map entries.
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bIsFromBus) override;
  void MuteNotification(VxReal32 in_fRatio, CVxRegisteredObj* in_pGameObj, const VxMutedMapItem& in_item,
                        bool in_bPrioritize) override;
  void UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) override;
  void NotifyBypassAllFX(bool in_bBypass, CVxRegisteredObj* in_pGameObj) override;
  void NotifyBypassFX(VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj) override;
  // The voices read their slots' bypass again.
  void NotifyBypassFX(CVxRegisteredObj* in_pGameObj) override;
  // The callback for the voice the key names, or for every voice whose own key matches each field
  // the key sets. No allocation.
  void ForAllPBI(void (*in_pfn)(CVxPBI*, const VxRTPCKey&, void*), const VxRTPCKey& in_key, void* in_pCookie) override;

  // One object notification for a play that started no voice (68 bytes of the play history).
  void MonitorNotif(VxUInt32 in_eReason, VxGameObjectID in_gameObjID, const UserParams& in_params,
                    const PlayHistory& in_history);

 protected:
  explicit CVxSoundBase(VxUniqueID in_uID) : CVxParameterNode(in_uID) {}
  ~CVxSoundBase() override {}

 private:
  CVxBehavioralCtx* m_pFirstCtx = nullptr;  // the voices' contexts; they unlink themselves at Term
};
