// CVxMusicNode: the base of the music nodes that hold other music (segments, switch and playlist
// containers): the musical grid with its inheritance from the parent, the stingers with their
// merge along the tree, the MIDI override flags, and the block every such node's bank record
// opens with. Reference-counted through the audio-node index; bank or game thread under the
// global lock, read by the audio thread.
#pragma once

#include "bank/VxBankCursor.h"
#include "containers/VxParentNode.h"
#include "music/VxMusicGrid.h"
#include "music/VxMusicParams.h"
#include "music/VxStingers.h"

enum VxMusicOverride : VxUInt32 { VxMusicOverride_MidiTarget = 1, VxMusicOverride_MidiTempo = 2 };
enum VxMusicFlag : VxUInt32 { VxMusicFlag_MidiTargetIsBus = 0 };

class CVxMusicNode : public CVxActiveParent<CVxParameterNode> {
 public:
  // The index category of every music node.
  static constexpr VxUInt32 kCategory = 9;
  VxUInt32 Category() const { return kCategory; }

  // True for the node categories of segments, switch and playlist containers.
  static bool IsMusicNode(const CVxParameterNodeBase* in_pNode);

  // Reads the music node block: u32 ID (skipped), u8 music flags (bit 1 MIDI tempo overrides the
  // parent's, bit 2 MIDI target overrides, bit 3 the target is a bus), the node base, the
  // children, f64 grid period and offset (ms), f32 tempo, u8 beats per bar, u8 beat value, u8
  // meter flag (0: the grid is inherited), u32 stinger count and 24 bytes a stinger. A failure of
  // the node base or of the children ends the read with its result (a child not loaded yet is
  // none: it attaches itself later); a record cut short, or a stinger count past the record,
  // gives VX_BankReadError; memory VX_Fail. Allocates (categories Object and Structure).
  VXRESULT SetMusicNodeParams(VX::VxBankCursor& io_cursor);

  // Sets the node's own grid from the meter at the core sample rate, or with null lets it inherit
  // its parent's. A meter that gives no grid is reported through the assert hook and not taken:
  // the node inherits, as without a meter. No allocation.
  void MeterInfo(const VxMeterInfo* in_pMeter);
  bool HasOwnGrid() const { return m_bHasOwnGrid; }
  // The node's own grid, else the nearest music ancestor's; with none up the tree, the code
  // ErrorCode_MissingMusicNodeParent is posted with the node's ID and the all-zero grid is given.
  // No allocation.
  const VxMusicGrid& GetMusicGrid() const;

  // Replaces the node's stingers (none with a count of 0). VX_Fail when memory fails: the set
  // may stay empty or partly filled. Allocates (category Structure).
  VXRESULT SetStingers(const CVxStinger* in_pStingers, VxUInt32 in_uCount);
  // Adds to io_set the stingers in force at this node: the music ancestors' first, each of this
  // node's then replacing those of its trigger. VX_Fail when the set cannot grow.
  VXRESULT GetStingers(CVxStingers& io_set) const;
  void FlushStingers();

  // The checks a music node makes of a new child, in this order: 65535 children already
  // (VX_MaxReached, with ErrorCode_TooManyChildren when in_bReportFull), a category in_pfnTakes
  // refuses (VX_NotCompatible), a child with a parent, one already a child, the node itself.
  VXRESULT CheckNewChild(const CVxParameterNodeBase* in_pChild, bool (*in_pfnTakes)(VxUInt32 in_uCategory),
                         bool in_bReportFull) const;

  // ---- Preparation ----
  // The segments the node's music may need besides its children: each own stinger's segment, in
  // order (on a failure those before it are unprepared again and the failure returned).
  virtual VXRESULT PrepareMusicalDependencies();
  virtual void UnPrepareMusicalDependencies();
  // The musical dependencies, then the children; a failure of the children undoes the first.
  VXRESULT PrepareData() override;
  void UnPrepareData() override;
  const CVxStingers* OwnStingers() const { return m_pStingers; }

  // Live edits: the MIDI target or tempo override, and whether the MIDI target is a bus; other
  // values change nothing.
  void SetOverride(VxMusicOverride in_eOverride, bool in_bValue);
  void SetFlag(VxMusicFlag in_eFlag, bool in_bValue);
  bool OverridesParentMidiTempo() const { return m_bOverrideParentMidiTempo; }
  bool OverridesParentMidiTarget() const { return m_bOverrideParentMidiTarget; }
  bool MidiTargetIsBus() const { return m_bMidiTargetIsBus; }
  // Whether the node has its own grid, and its tempo (0 without).
  void GetMidiTargetTempo(bool& out_bHasTempo, VxReal32& out_fTempo) const;

  // ---- Playback speed (property 33) ----
  // Multiplies io_params' speed by this node's property 33 (with its game parameters and states
  // for the key), then by its music ancestors': the speed in force is the product to the root.
  // The caller starts from cleared parameters. No allocation.
  void GetMusicParams(VxMusicParams& io_params, const VxRTPCKey& in_key) const;
  // A changed property 33 tells the renderer (the sequencers take the new speed at their next
  // frame); the same value tells nothing. Every property then as any node.
  VXRESULT SetVxProp(VxUInt32 in_ePropID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) override;
  using CVxActiveParent<CVxParameterNode>::SetVxProp;
  // A curve on property 33 went: the renderer is told.
  void MusicNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj) override;
  // Parameter recomputation: property 33 tells the renderer (with the live-edit flag), others
  // reach the playing children.
  void RecalcNotificationWithID(bool in_bLiveEdit, VxUInt32 in_ePropID);

  // Mute changes reach the children that play voices (as on any parent), then the active children
  // without voices: a track that plays MIDI clips only, and the music nodes above one, have no
  // play count, yet their clips must hear the mute. A bus's change reaches voices only.
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bIsFromBus) override;
  void MuteNotification(VxReal32 in_fRatio, CVxRegisteredObj* in_pGameObj, const VxMutedMapItem& in_item,
                        bool in_bPrioritize) override;

  // ---- Transport ----
  // Stop (0), pause (1) and resume (2) reach the node's playing music contexts through the
  // renderer, with the request's filters; then, except for the NoPropagate form, the children
  // and voices as on any parent. The node is kept alive for the call. Audio thread.
  void ExecuteAction(ActionParams& in_rParams) override;
  void ExecuteActionNoPropagate(ActionParams& in_rParams) override;

 protected:
  // The music contexts' part of a transport request.
  void ExecuteMusicAction(ActionParams& in_rParams);

  explicit CVxMusicNode(VxUniqueID in_uID) : CVxActiveParent<CVxParameterNode>(in_uID) {}
  // The stingers go before the parent layers.
  ~CVxMusicNode() override;

 private:
  VxMusicGrid m_grid;
  CVxStingers* m_pStingers = nullptr;  // owned; null without stingers
  bool m_bOverrideParentMidiTempo = false;
  bool m_bOverrideParentMidiTarget = false;
  bool m_bHasOwnGrid = false;
  bool m_bMidiTargetIsBus = false;
};
