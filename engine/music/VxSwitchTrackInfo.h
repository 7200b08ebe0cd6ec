// CVxSwitchTrackInfo: what a switch track plays within one segment context. It follows the
// track's switch (or state) group for the context's game object and playing ID, keeps the
// current and previous switch and the sub-tracks the current one selects, and asks the segment
// context to re-plan the track when the switch changes. Made and owned by the segment context
// (category Object), one per switch track; holds a reference on the track.
//
// Audio thread only: game-sync changes reach it from the game-sync manager on that thread.
#pragma once

#include "base/VxArray.h"
#include "gamesync/VxParamTarget.h"

class CVxMusicTrack;
class CVxSegmentCtx;

class CVxSwitchTrackInfo : public CVxGameSyncTarget {
 public:
  // Null when memory fails. No registration yet (InitSwitch).
  static CVxSwitchTrackInfo* Create(CVxSegmentCtx* in_pSegmentCtx, CVxMusicTrack* in_pTrack);
  static void Destroy(CVxSwitchTrackInfo* in_pInfo);

  // Reads the group's switch for the segment context's key, registers for its changes, falls
  // back to the track's default switch, and selects the sub-tracks. May allocate.
  void InitSwitch();
  // The sub-tracks whose association is the current switch, in order (several, or none). May
  // allocate the list.
  void UpdateActiveSubTrack();
  bool IsSubTrackActive(VxUInt16 in_uSubTrack) const;
  const VxArray<VxUInt16>& ActiveSubTracks() const { return m_active; }

  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;

  CVxMusicTrack* Track() const { return m_pTrack; }
  VxUInt32 CurrentSwitch() const { return m_uCurrentSwitch; }
  VxUInt32 PreviousSwitch() const { return m_uPreviousSwitch; }
  // The group the track follows (the invalid ID without switch settings).
  VxGameSyncID GameSync() const;

  CVxSwitchTrackInfo* pNextLightItem = nullptr;  // the segment context's list

  // Through Destroy only: leaves the group and releases the track.
  ~CVxSwitchTrackInfo();

 private:
  CVxSwitchTrackInfo(CVxSegmentCtx* in_pSegmentCtx, CVxMusicTrack* in_pTrack);

  CVxSegmentCtx* m_pSegmentCtx;  // back-pointer: the owner
  CVxMusicTrack* m_pTrack;       // one reference
  VxArray<VxUInt16> m_active;
  VxUInt32 m_uCurrentSwitch = 0;
  VxUInt32 m_uPreviousSwitch = 0;
};
