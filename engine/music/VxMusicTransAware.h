// CVxMusicTransAware: the music node that changes from one piece of music to another (switch and
// playlist containers). It owns the transition rules: which sources may hand over to which
// destinations, how the source is left, how the destination is entered, and an optional
// transition segment played in between. It reads them from its bank record or a live edit, looks
// them up for a pair of source and destination, prepares the transition segments with its data,
// and gives the panic rule (leave at the exit cue, enter at the entry cue) when nothing else can
// be scheduled. Bank thread under the global lock; the audio thread reads the rules.
#pragma once

#include "base/VxArray.h"
#include "music/VxMusicNode.h"
#include "music/VxMusicTransDestRule.h"
#include "music/VxSyncType.h"

// A source or destination list that starts with this ID matches every node.
constexpr VxUInt32 VX_MUSIC_TRANSITION_RULE_ID_ANY = 0xFFFFFFFFu;

// How the source is left: its fade-out, its exit sync point, and whether its post-exit plays.
struct VxMusicTransSrcRule {
  VxMusicFade fadeParams;
  VxUInt32 uCueFilterHash = 0;  // the cue a cue-based exit sync waits for (0: any)
  VxSyncType eSyncType = SyncTypeImmediate;
  bool bPlayPostExit = false;
};

// The segment played between the source and the destination, with its own fades.
struct VxMusicTransitionObject {
  VxUInt32 segmentID = 0;
  VxMusicFade fadeInParams;
  VxMusicFade fadeOutParams;
  bool bPlayPreEntry = false;
  bool bPlayPostExit = false;
};

typedef VxArray<VxUInt32, VxUInt32> VxMusicRuleIDs;

struct VxMusicTransitionRule {
  VxMusicTransitionRule() = default;
  ~VxMusicTransitionRule() { Term(); }
  VxMusicTransitionRule(const VxMusicTransitionRule&) = delete;
  VxMusicTransitionRule& operator=(const VxMusicTransitionRule&) = delete;

  // The transition object, made when there is none (category Structure). Null when memory fails.
  VxMusicTransitionObject* AllocTransObject();
  // Frees the ID lists and the transition object.
  void Term();
  // Takes over the other rule's lists and object (the array's move).
  void Transfer(VxMusicTransitionRule& io_src);
  // True when the list is not empty and matches every ID, or holds in_id.
  static bool ListHolds(const VxMusicRuleIDs& in_list, VxUInt32 in_id);
  static bool ListIsAny(const VxMusicRuleIDs& in_list) {
    return !in_list.IsEmpty() && in_list[0] == VX_MUSIC_TRANSITION_RULE_ID_ANY;
  }

  VxMusicRuleIDs srcIDs;   // ascending
  VxMusicRuleIDs destIDs;  // ascending
  VxMusicTransSrcRule srcRule;
  VxMusicTransDestRule destRule;
  VxMusicTransitionObject* pTransObj = nullptr;  // owned; null without a transition segment
  VxUInt32 index = 0;
};

// One fade of a live edit, in milliseconds.
struct VxVexloMusicFade {
  VxInt32 transitionTime = 0;
  VxUInt32 eFadeCurve = 0;
  VxInt32 iFadeOffsetMs = 0;
};

// A rule as the authoring tool sends it: the same content as a bank rule, fades in milliseconds.
struct VxVexloMusicTransitionRule {
  const VxUInt32* pSrcIDs = nullptr;
  VxUInt32 uNumSrc = 0;
  const VxUInt32* pDestIDs = nullptr;
  VxUInt32 uNumDest = 0;
  VxVexloMusicFade srcFade;
  VxUInt32 eSrcSyncType = 0;
  VxUInt32 uSrcCueFilterHash = 0;
  bool bSrcPlayPostExit = false;
  VxVexloMusicFade destFade;
  VxUInt32 uDestCueFilterHash = 0;
  VxUInt32 uDestJumpToID = 0;
  VxUInt16 eDestJumpToType = 0;
  VxUInt16 eDestEntryType = 0;
  bool bDestPlayPreEntry = false;
  bool bDestMatchSourceCueName = false;
  bool bHasTransObject = false;
  VxUInt32 transSegmentID = 0;
  VxVexloMusicFade transFadeIn;
  VxVexloMusicFade transFadeOut;
  bool bTransPlayPreEntry = false;
  bool bTransPlayPostExit = false;
};

class CVxMusicTransAware : public CVxMusicNode {
 public:
  // Reads the music node block, then the rules block: u32 rule count, then per rule the source
  // and destination ID lists (u32 count, IDs ascending), the source fade (s32 ms, u32 curve,
  // s32 offset ms), u32 sync type, u32 cue filter, u8 post-exit, the destination fade, u32 cue
  // filter, u32 jump-to ID, u16 jump-to type, u16 entry type, u8 pre-entry, u8 match cue name,
  // u8 has-transition-object and, when set, the transition object (u32 segment, two fades, u8
  // pre-entry, u8 post-exit). A record cut short, or a count it cannot hold: VX_BankReadError;
  // memory: VX_Fail (the rules read so far stay). 0 rules reads (lookups then give the panic
  // rule). Allocates (categories Object and Structure).
  VXRESULT SetMusicTransNodeParams(VX::VxBankCursor& io_cursor);
  // A live edit's rules replace these (fade offsets from ms to samples). 0 rules or a failed
  // reservation: VX_Fail, no rules left. A transition object that cannot be made is left out.
  VXRESULT SetRules(VxUInt32 in_uCount, const VxVexloMusicTransitionRule* in_pRules);
  void FlushTransitionRules();

  // The rule defined last whose lists hold the source and the destination; rule 0 when none
  // matches; the panic rule when the node has no rule. No allocation.
  const VxMusicTransitionRule& GetTransitionRule(VxUInt32 in_srcID, VxUInt32 in_destID) const;
  // The same, a list also matching when it holds an ancestor of the node below in_pOwner (a rule
  // written for a container inside the owner covers every segment below it).
  const VxMusicTransitionRule& GetTransitionRule(const CVxParameterNodeBase* in_pOwner, VxUInt32 in_srcID,
                                                 const CVxParameterNodeBase* in_pSrcNode, VxUInt32 in_destID,
                                                 const CVxParameterNodeBase* in_pDestNode) const;
  VxUInt32 NumRules() const { return m_arTrRules.Length(); }
  const VxMusicTransitionRule& Rule(VxUInt32 i) const { return m_arTrRules[i]; }

  // One rule shared by every node, filled on every call: any source to any destination, leave at
  // the exit cue with the post-exit, enter at the entry cue, no fades, no transition segment. Its
  // ID lists are made on first use (allocates once) and freed by TermPanicTransitionRule.
  static const VxMusicTransitionRule& GetPanicTransitionRule();
  static void TermPanicTransitionRule();

  // The stingers' segments, then every rule's transition segment, in order. On a failure what
  // was prepared is unprepared again and the failure returned.
  VXRESULT PrepareMusicalDependencies() override;
  void UnPrepareMusicalDependencies() override;

  // Fade offsets: milliseconds × core rate / 1000 in 64-bit integers, toward zero.
  static VxInt32 FadeOffsetSamples(VxInt32 in_iMs);

 protected:
  explicit CVxMusicTransAware(VxUniqueID in_uID) : CVxMusicNode(in_uID) {}
  ~CVxMusicTransAware() override { FlushTransitionRules(); }
  // False, with the duplicate reported to the bank manager under the record's ID, when this
  // object is not of the category the record is for.
  bool IsOwnCategory(const VxUInt8* in_pData, VxUInt32 in_uSize, VxUInt32 in_uExpected) const;

 private:
  typedef VxArray<VxMusicTransitionRule, const VxMusicTransitionRule&, VxArrayAllocatorNoAlign<VxMemID_Object>,
                  VxGrowByPolicy_Proportional, VxTransferMovePolicy<VxMusicTransitionRule>>
      RuleArray;
  static bool AscendentMatch(const CVxParameterNodeBase* in_pOwner, const VxMusicRuleIDs& in_list,
                             const CVxParameterNodeBase* in_pNode);
  RuleArray m_arTrRules;
};
