/*
 * Holds the transition rules of a music node and finds the one that governs a move from one source
 * to another. Rules come from a bank record through a cursor or from a live edit's array, and both
 * paths flush the old rules, then fill the same array with fade offsets turned into samples.
 * Lookups scan that array from the end, so later rules take precedence, and fall back to the first
 * rule, or to a shared static panic rule when there are none. Preparing the node also prepares the
 * segments named by the rules' transition objects, and undoes this if one fails.
 */
#include "music/VxMusicTransAware.h"

#include <algorithm>

#include "bank/VxBankMgr.h"
#include "base/VxAssert.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

// The smallest rule: the two ID lists and the fields that follow them, without transition object.
constexpr VxUInt32 kRuleFixedBytes = 4 + 4 + 12 + 4 + 4 + 1 + 12 + 4 + 4 + 2 + 2 + 1 + 1 + 1;

// One instance shared by all nodes; GetPanicTransitionRule fills it at each call and
// TermPanicTransitionRule releases its lists.
VxMusicTransitionRule s_panicRule;

// Takes 12 bytes in record order: time, curve, offset. The time stays in milliseconds while the
// offset becomes samples. Each read moves the cursor, so the statements cannot be reordered.
VxMusicFade ReadFade(VX::VxBankCursor& io_c) {
  VxMusicFade f;
  f.transitionTime = io_c.Read<VxInt32>();
  f.eFadeCurve = (VxCurveInterpolation)io_c.Read<VxUInt32>();
  f.iFadeOffset = CVxMusicTransAware::FadeOffsetSamples(io_c.Read<VxInt32>());
  return f;
}

// The live edit counterpart of ReadFade, with the same offset conversion, so rules from either
// path hold the same units.
VxMusicFade FadeOf(const VxVexloMusicFade& in_f) {
  return VxMusicFade(in_f.transitionTime, (VxCurveInterpolation)in_f.eFadeCurve,
                     CVxMusicTransAware::FadeOffsetSamples(in_f.iFadeOffsetMs));
}

// A list of IDs: its count (which must fit the record) and the IDs.
VXRESULT ReadIDs(VX::VxBankCursor& io_c, VxMusicRuleIDs& out_ids) {
  const VxUInt32 uCount = io_c.Read<VxUInt32>();
  // Checked before the reserve, so a corrupt count fails here instead of asking for a huge block.
  // A count of zero is valid and leaves an empty list, which matches nothing.
  if (!io_c.Expect(uCount, 4)) return VX_BankReadError;
  if (uCount && out_ids.Reserve(uCount) != VX_Success) return VX_Fail;
  for (VxUInt32 i = 0; i < uCount; ++i) out_ids.AddLast(io_c.Read<VxUInt32>());
  VX_ASSERT(std::is_sorted(out_ids.Data(), out_ids.Data() + out_ids.Length()));
  return io_c.Failed() ? VX_BankReadError : VX_Success;
}

// False means memory failed or a non-zero count came with a null pointer; a zero count succeeds
// whatever the pointer is.
bool CopyIDs(const VxUInt32* in_pIDs, VxUInt32 in_uCount, VxMusicRuleIDs& out_ids) {
  if (!in_uCount) return true;
  if (!in_pIDs || out_ids.Reserve(in_uCount) != VX_Success) return false;
  for (VxUInt32 i = 0; i < in_uCount; ++i) out_ids.AddLast(in_pIDs[i]);
  return true;
}

}  // namespace

// ---- Rule -------------------------------------------------------------------------------------

VxMusicTransitionObject* VxMusicTransitionRule::AllocTransObject() {
  // A second call returns the object already there, so nothing leaks. The rule owns it until Term
  // or Transfer; callers must handle null when memory fails.
  if (!pTransObj) pTransObj = VxNew(VxMemID_Structure, VxMusicTransitionObject());
  return pTransObj;
}

void VxMusicTransitionRule::Term() {
  srcIDs.Term();
  destIDs.Term();
  if (pTransObj) {
    VxDelete(VxMemID_Structure, pTransObj);
    pTransObj = nullptr;
  }
}

// Moves ownership instead of copying. What this rule held is released first, and the source's
// object pointer is cleared so that only one rule deletes it. The self check matters because Term
// would otherwise destroy the very content being moved.
void VxMusicTransitionRule::Transfer(VxMusicTransitionRule& io_src) {
  if (&io_src == this) return;
  Term();
  srcIDs.Transfer(io_src.srcIDs);
  destIDs.Transfer(io_src.destIDs);
  srcRule = io_src.srcRule;
  destRule = io_src.destRule;
  pTransObj = io_src.pTransObj;
  io_src.pTransObj = nullptr;
  index = io_src.index;
}

// The ANY marker counts only as the first entry. Otherwise this is a binary search, so the list
// must be in ascending order: in 10, 30, 20 a search for 20 can miss it.
bool VxMusicTransitionRule::ListHolds(const VxMusicRuleIDs& in_list, VxUInt32 in_id) {
  if (in_list.IsEmpty()) return false;
  if (in_list[0] == VX_MUSIC_TRANSITION_RULE_ID_ANY) return true;
  const VxUInt32* pEnd = in_list.Data() + in_list.Length();
  const VxUInt32* p = std::lower_bound((const VxUInt32*)in_list.Data(), pEnd, in_id);
  return p != pEnd && *p == in_id;
}

// ---- Reading ----------------------------------------------------------------------------------

VxInt32 CVxMusicTransAware::FadeOffsetSamples(VxInt32 in_iMs) {
  // Multiplied in 64 bits and then clamped, since the product can pass 32 bits. At 48000 Hz, 250
  // ms gives 12000 samples and -10 ms gives -480; 50,000,000 ms would give 2,400,000,000 and is
  // held at INT32_MAX.
  const VxInt64 i = (VxInt64)in_iMs * (VxInt64)VxAudioLibSettings::g_pipelineCoreFrequency / 1000;
  return i < INT32_MIN ? INT32_MIN : i > INT32_MAX ? INT32_MAX : (VxInt32)i;
}

bool CVxMusicTransAware::IsOwnCategory(const VxUInt8* in_pData, VxUInt32 in_uSize, VxUInt32 in_uExpected) const {
  if (NodeCategory() == in_uExpected) return true;
  // The record starts with the object's ID, read here through a separate cursor only to report the
  // clash.
  VX::VxBankCursor head(in_pData, in_uSize);
  if (g_pBankManager) g_pBankManager->ReportDuplicateObject(head.Read<VxUInt32>(), in_uExpected, NodeCategory());
  return false;
}

VXRESULT CVxMusicTransAware::SetMusicTransNodeParams(VX::VxBankCursor& io_c) {
  // The base node's fields come first in the record, so this must move the cursor past them before
  // the rule count is read.
  VXRESULT eRes = SetMusicNodeParams(io_c);
  if (eRes != VX_Success) return eRes;
  FlushTransitionRules();
  const VxUInt32 uCount = io_c.Read<VxUInt32>();
  // A rule with two empty lists and no transition object takes 56 bytes, so a count of 10 needs at
  // least 560 bytes left. This bounds the reserve below.
  if (!io_c.Expect(uCount, kRuleFixedBytes)) return VX_BankReadError;
  if (uCount == 0) return VX_Success;
  if (m_arTrRules.Reserve(uCount) != VX_Success) return VX_Fail;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VxMusicTransitionRule* pRule = m_arTrRules.AddLast();
    if (!pRule) return VX_Fail;
    pRule->index = i;
    if ((eRes = ReadIDs(io_c, pRule->srcIDs)) != VX_Success) return eRes;
    if ((eRes = ReadIDs(io_c, pRule->destIDs)) != VX_Success) return eRes;
    VxMusicTransSrcRule& src = pRule->srcRule;
    src.fadeParams = ReadFade(io_c);
    // Only the low five bits of the sync type are kept; the jump and entry types below keep three.
    src.eSyncType = io_c.Read<VxUInt32>() & 0x1F;
    src.uCueFilterHash = io_c.Read<VxUInt32>();
    src.bPlayPostExit = (io_c.Read<VxUInt8>() & 1) != 0;
    VxMusicTransDestRule& dest = pRule->destRule;
    dest.fadeParams = ReadFade(io_c);
    dest.uCueFilterHash = io_c.Read<VxUInt32>();
    dest.uJumpToID = io_c.Read<VxUInt32>();
    dest.eJumpToType = io_c.Read<VxUInt16>() & 0x7;
    dest.eEntryType = io_c.Read<VxUInt16>() & 0x7;
    dest.bPlayPreEntry = (io_c.Read<VxUInt8>() & 1) != 0;
    dest.bDestMatchSourceCueName = (io_c.Read<VxUInt8>() & 1) != 0;
    const VxUInt8 uHasObject = io_c.Read<VxUInt8>();
    // Tested before the flag is acted on, so a cut record does not lead to allocating a transition
    // object.
    if (io_c.Failed()) return VX_BankReadError;
    if (uHasObject) {
      VxMusicTransitionObject* pObj = pRule->AllocTransObject();
      if (!pObj) return VX_Fail;
      pObj->segmentID = io_c.Read<VxUInt32>();
      pObj->fadeInParams = ReadFade(io_c);
      pObj->fadeOutParams = ReadFade(io_c);
      pObj->bPlayPreEntry = (io_c.Read<VxUInt8>() & 1) != 0;
      pObj->bPlayPostExit = (io_c.Read<VxUInt8>() & 1) != 0;
      if (io_c.Failed()) return VX_BankReadError;
    }
  }
  return VX_Success;
}

VXRESULT CVxMusicTransAware::SetRules(VxUInt32 in_uCount, const VxVexloMusicTransitionRule* in_pRules) {
  // The old rules go before the arguments are checked, so a failed call, or one with a count of
  // zero, does not restore them. With no rules left, lookups answer with the panic rule.
  FlushTransitionRules();
  if (in_uCount == 0 || !in_pRules || m_arTrRules.Reserve(in_uCount) != VX_Success) return VX_Fail;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    const VxVexloMusicTransitionRule& r = in_pRules[i];
    VxMusicTransitionRule* pRule = m_arTrRules.AddLast();
    if (!pRule) return VX_Fail;
    pRule->index = i;
    if (!CopyIDs(r.pSrcIDs, r.uNumSrc, pRule->srcIDs) || !CopyIDs(r.pDestIDs, r.uNumDest, pRule->destIDs))
      return VX_Fail;
    pRule->srcRule.fadeParams = FadeOf(r.srcFade);
    pRule->srcRule.eSyncType = r.eSrcSyncType & 0x1F;
    pRule->srcRule.uCueFilterHash = r.uSrcCueFilterHash;
    pRule->srcRule.bPlayPostExit = r.bSrcPlayPostExit;
    pRule->destRule.fadeParams = FadeOf(r.destFade);
    pRule->destRule.uCueFilterHash = r.uDestCueFilterHash;
    pRule->destRule.uJumpToID = r.uDestJumpToID;
    pRule->destRule.eJumpToType = r.eDestJumpToType & 0x7;
    pRule->destRule.eEntryType = r.eDestEntryType & 0x7;
    pRule->destRule.bPlayPreEntry = r.bDestPlayPreEntry;
    pRule->destRule.bDestMatchSourceCueName = r.bDestMatchSourceCueName;
    // A transition object that cannot be had leaves the rule without one.
    if (r.bHasTransObject) {
      if (VxMusicTransitionObject* pObj = pRule->AllocTransObject()) {
        pObj->segmentID = r.transSegmentID;
        pObj->fadeInParams = FadeOf(r.transFadeIn);
        pObj->fadeOutParams = FadeOf(r.transFadeOut);
        pObj->bPlayPreEntry = r.bTransPlayPreEntry;
        pObj->bPlayPostExit = r.bTransPlayPostExit;
      }
    }
  }
  return VX_Success;
}

void CVxMusicTransAware::FlushTransitionRules() { m_arTrRules.Term(); }

// ---- Lookups ----------------------------------------------------------------------------------

const VxMusicTransitionRule& CVxMusicTransAware::GetTransitionRule(VxUInt32 in_srcID, VxUInt32 in_destID) const {
  // A node left without rules (a record of none, a failed live edit) still answers: the panic
  // rule always has a sync point the source can be left at.
  if (m_arTrRules.IsEmpty()) return GetPanicTransitionRule();
  // Walks from the last rule to the first and stops at the first match. With rule 0 any to any,
  // rule 1 from 10 to 20 and rule 2 from 10 to any, a move from 10 to 20 takes rule 2.
  for (VxUInt32 i = m_arTrRules.Length(); i-- > 0;) {
    const VxMusicTransitionRule& r = m_arTrRules[i];
    if (VxMusicTransitionRule::ListHolds(r.srcIDs, in_srcID) && VxMusicTransitionRule::ListHolds(r.destIDs, in_destID))
      return r;
  }
  // Rule 0 is the default even when its own lists do not hold the pair.
  return m_arTrRules[0];
}

bool CVxMusicTransAware::AscendentMatch(const CVxParameterNodeBase* in_pOwner, const VxMusicRuleIDs& in_list,
                                        const CVxParameterNodeBase* in_pNode) {
  // Tests the node itself, then its parents up to but not including the owner, so a rule naming a
  // container also covers what lies below it. A null node matches nothing.
  for (const CVxParameterNodeBase* p = in_pNode; p && p != in_pOwner; p = p->Parent())
    if (VxMusicTransitionRule::ListHolds(in_list, p->ID())) return true;
  return false;
}

// Same precedence as the lookup by ID alone, but each side may also match through an ancestor
// below the owner. The IDs are tested separately from the nodes, so a side without a node can
// still match by its ID.
const VxMusicTransitionRule& CVxMusicTransAware::GetTransitionRule(const CVxParameterNodeBase* in_pOwner,
                                                                   VxUInt32 in_srcID,
                                                                   const CVxParameterNodeBase* in_pSrcNode,
                                                                   VxUInt32 in_destID,
                                                                   const CVxParameterNodeBase* in_pDestNode) const {
  if (m_arTrRules.IsEmpty()) return GetPanicTransitionRule();
  for (VxUInt32 i = m_arTrRules.Length(); i-- > 0;) {
    const VxMusicTransitionRule& r = m_arTrRules[i];
    // An empty list can never match, so this spares the climb through the parents.
    if (r.srcIDs.IsEmpty() || r.destIDs.IsEmpty()) continue;
    const bool bSrc = VxMusicTransitionRule::ListHolds(r.srcIDs, in_srcID) || AscendentMatch(in_pOwner, r.srcIDs, in_pSrcNode);
    if (!bSrc) continue;
    if (VxMusicTransitionRule::ListHolds(r.destIDs, in_destID) || AscendentMatch(in_pOwner, r.destIDs, in_pDestNode))
      return r;
  }
  return m_arTrRules[0];
}

const VxMusicTransitionRule& CVxMusicTransAware::GetPanicTransitionRule() {
  VxMusicTransitionRule& r = s_panicRule;
  // The lists are filled only when empty, so repeated calls do not add the marker twice, and a
  // call after TermPanicTransitionRule fills them again.
  if (r.srcIDs.IsEmpty()) r.srcIDs.AddLast(VX_MUSIC_TRANSITION_RULE_ID_ANY);
  if (r.destIDs.IsEmpty()) r.destIDs.AddLast(VX_MUSIC_TRANSITION_RULE_ID_ANY);
  r.srcRule.eSyncType = SyncTypeExitCue;
  r.srcRule.bPlayPostExit = true;
  r.srcRule.fadeParams.transitionTime = 0;
  r.srcRule.fadeParams.iFadeOffset = 0;
  r.srcRule.uCueFilterHash = 0;
  r.destRule.eEntryType = EntryTypeEntryMarker;
  r.destRule.bPlayPreEntry = false;
  r.destRule.bDestMatchSourceCueName = false;
  r.destRule.fadeParams.transitionTime = 0;
  r.destRule.fadeParams.iFadeOffset = 0;
  r.destRule.uCueFilterHash = 0;
  r.destRule.uJumpToID = 0;
  r.pTransObj = nullptr;
  r.index = 0;
  return r;
}

void CVxMusicTransAware::TermPanicTransitionRule() {
  s_panicRule.srcIDs.Term();
  s_panicRule.destIDs.Term();
}

// ---- Preparation ------------------------------------------------------------------------------

VXRESULT CVxMusicTransAware::PrepareMusicalDependencies() {
  VXRESULT eRes = CVxMusicNode::PrepareMusicalDependencies();
  if (eRes != VX_Success) return eRes;
  for (VxUInt32 i = 0; i < m_arTrRules.Length(); ++i) {
    const VxMusicTransitionObject* pObj = m_arTrRules[i].pTransObj;
    if (!pObj) continue;
    eRes = PrepareNodeData(pObj->segmentID);
    if (eRes != VX_Success) {
      // Rolls back only what succeeded: if rule 3 fails, i drops to 2 first and rules 2, 1 and 0
      // are undone. The base class's preparation is undone last.
      while (i-- > 0)
        if (m_arTrRules[i].pTransObj) UnPrepareNodeData(m_arTrRules[i].pTransObj->segmentID);
      CVxMusicNode::UnPrepareMusicalDependencies();
      return eRes;
    }
  }
  return VX_Success;
}

// Makes one release per rule with an object, matching the one prepare per rule, even when several
// rules name the same segment. The rule list must therefore be the one that was prepared.
void CVxMusicTransAware::UnPrepareMusicalDependencies() {
  for (VxUInt32 i = 0; i < m_arTrRules.Length(); ++i)
    if (m_arTrRules[i].pTransObj) UnPrepareNodeData(m_arTrRules[i].pTransObj->segmentID);
  CVxMusicNode::UnPrepareMusicalDependencies();
}
