/*
 * Loads a dialogue event from its bank record and resolves argument names or values to an audio
 * node through the decision tree it holds. Names are first turned into IDs by ResolveNames, and
 * the resulting path then goes to ResolvePath. Replacing the tree through SetDecisionTree takes
 * the category's write lock, while both resolving steps take its read lock. The lock is released
 * between these two steps, so ResolvePath checks the path length against the depth again.
 */
#include "events/VxDialogueEvent.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxNarrowedName.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;
namespace Report = VX::SoundEngine::Report;

namespace {

// The dialogue-event category's read or write lock for a scope; nothing when the index is not
// there (an event made outside the engine, in tests or tools).
class DialogueIndexLock {
 public:
  explicit DialogueIndexLock(bool in_bWrite) : m_bWrite(in_bWrite) {
    // The lock is looked up once and kept, so the destructor releases the very lock taken here, in
    // the same mode, or nothing if there was none.
    m_pLock = g_pIndex ? &g_pIndex->GetDialogueEvents().Lock() : nullptr;
    if (!m_pLock) return;
    if (m_bWrite)
      m_pLock->WriteLock();
    else
      m_pLock->ReadLock();
  }
  ~DialogueIndexLock() {
    if (!m_pLock) return;
    if (m_bWrite)
      m_pLock->WriteUnlock();
    else
      m_pLock->ReadUnlock();
  }
  // A copy would release the same lock a second time.
  DialogueIndexLock(const DialogueIndexLock&) = delete;
  DialogueIndexLock& operator=(const DialogueIndexLock&) = delete;

 private:
  VxReadWriteLock* m_pLock;
  bool m_bWrite;
};

// A bundle's bank form at the cursor: u8 count, the ID bytes, the values. Its bytes, which the
// cursor skips, or null (and the cursor failed) when the count claims more than is left.
template <class BUNDLE>
const VxUInt8* TakeBundle(VX::VxBankCursor& io_c, VxUInt32& out_uSize) {
  const VxUInt8* p = io_c.Data();
  const VxUInt8 n = io_c.Read<VxUInt8>();
  if (io_c.Failed()) return nullptr;
  // The size covers the count byte, which is already read, hence the minus one below. The returned
  // pointer starts at that count byte, as SetInitialParams is given the whole form.
  out_uSize = BUNDLE::BankFormSize(n);
  if (!io_c.Skip(out_uSize - 1)) return nullptr;
  return p;
}

}  // namespace

CVxDialogueEvent* CVxDialogueEvent::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Event, CVxDialogueEvent(in_uID)); }

// Undoes Create by hand: the destructor releases what the members own, then the memory goes back
// to the category it came from. The object must not be touched afterwards.
void CVxDialogueEvent::DestroyIndexable() {
  this->~CVxDialogueEvent();
  VxFree(VxMemID_Event, this);
}

VXRESULT CVxDialogueEvent::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  typedef VxPropBundle<VxPropValue, unsigned char, VxMemID_Event> Plain;
  typedef VxPropBundle<RANGED_MODIFIERS<VxPropValue>, unsigned char, VxMemID_Event> Ranged;
  // The whole record is walked first: nothing is allocated for a count the record cannot hold.
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // the ID, read by the bank reader
  const VxUInt8 uProbability = c.Read<VxUInt8>();
  const VxUInt32 uNumArgs = c.Read<VxUInt32>();
  // Each argument takes 5 bytes, so three arguments need 15. The count must pass here before it is
  // multiplied for the skip.
  if (!c.Expect(uNumArgs, 5)) return VX_BankReadError;
  c.Skip(uNumArgs * 5);  // group IDs (u32) and group types (u8): only their count is kept
  const VxUInt32 uTreeSize = c.Read<VxUInt32>();
  const VxUInt8 uMode = c.Read<VxUInt8>();
  const VxUInt8* pTree = c.ReadBytes(uTreeSize);
  VxUInt32 uPlainSize = 0, uRangedSize = 0;
  const VxUInt8* pPlain = TakeBundle<Plain>(c, uPlainSize);
  const VxUInt8* pRanged = TakeBundle<Ranged>(c, uRangedSize);
  if (c.Failed() || !c.AtEnd()) return VX_BankReadError;
  // SetTree makes the same check, but testing here reports a malformed tree as a bank read error
  // and leaves the event unchanged. The argument count serves as the tree's depth.
  if (!VxDecisionTree::IsValidTree(pTree, uTreeSize, uNumArgs)) return VX_BankReadError;

  VXRESULT eRes = m_decisionTree.SetTree(pTree, uTreeSize, uNumArgs);
  if (eRes != VX_Success) return eRes;
  m_decisionTree.SetProbability(uProbability);
  m_decisionTree.SetMode(uMode);
  eRes = m_props.SetInitialParams(pPlain, uPlainSize);
  if (eRes == VX_Success) eRes = m_rangedProps.SetInitialParams(pRanged, uRangedSize);
  return eRes;
}

VXRESULT CVxDialogueEvent::SetDecisionTree(const void* in_pBytes, VxUInt32 in_uSize, VxUInt32 in_uDepth) {
  // Keeps resolutions out while the old nodes are freed and the new ones copied, since a search
  // holds pointers into them.
  DialogueIndexLock lock(true);
  return m_decisionTree.SetTree(in_pBytes, in_uSize, in_uDepth);
}

void CVxDialogueEvent::SetVxProp(VxUInt32 in_propID, VxInt32 in_iValue, VxInt32 /*in_iMin*/, VxInt32 /*in_iMax*/) {
  if (in_propID == PropID_Probability)
    m_decisionTree.SetProbability((VxUInt16)in_iValue);
  else if (in_propID == PropID_Mode)
    m_decisionTree.SetMode((VxUInt8)in_iValue);
}

const VxPropValue* CVxDialogueEvent::FindCustomProp(VxUInt32 in_customID) const {
  // The sum is cut to its low eight bits, so custom IDs that are 256 apart name the same property.
  return m_props.FindProp((in_customID + kFirstCustomPropID) & 0xFFu);
}

template <class CHAR>
VXRESULT CVxDialogueEvent::ResolveNames(const CHAR** in_ppNames, VxUInt32* out_pValues, VxUInt32 in_uCount) const {
  DialogueIndexLock lock(false);
  const VxUInt32 uDepth = m_decisionTree.Depth();
  if (in_uCount != uDepth) {
    Report::PostArgs(ErrorCode_WrongNumberOfArguments, ErrorLevel_Error, MsgContext(),
                     "VX::DynamicDialogue::ResolveDialogueEvent", (int)uDepth, (int)in_uCount);
    return VX_Fail;
  }
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    const CHAR* pszName = in_ppNames ? in_ppNames[i] : nullptr;
    if (!pszName || pszName[0] == 0) {
      out_pValues[i] = 0;  // any value
      continue;
    }
    out_pValues[i] = VX::SoundEngine::GetIDFromString(pszName);
    // An unknown name is reported but does not end the loop or change the result: its value stays
    // 0, which matches only wildcard branches. The caller still gets VX_Success and a complete
    // path.
    if (out_pValues[i] == 0) {
      if constexpr (sizeof(CHAR) == 1) {
        Report::PostString(ErrorCode_UnknownArgument, ErrorLevel_Error, pszName);
      } else {
        const VX::SoundEngine::NarrowedName narrow(pszName);
        Report::PostString(ErrorCode_UnknownArgument, ErrorLevel_Error, narrow.Get());
      }
    }
  }
  return VX_Success;
}

VXRESULT CVxDialogueEvent::ResolveArgumentValueNames(const char** in_ppNames, VxUInt32* out_pValues,
                                                     VxUInt32 in_uCount) const {
  return ResolveNames(in_ppNames, out_pValues, in_uCount);
}
VXRESULT CVxDialogueEvent::ResolveArgumentValueNames(const wchar_t** in_ppNames, VxUInt32* out_pValues,
                                                     VxUInt32 in_uCount) const {
  return ResolveNames(in_ppNames, out_pValues, in_uCount);
}

VxUniqueID CVxDialogueEvent::ResolvePath(const VxUInt32* in_pPath, VxUInt32 in_uPathLength, VxPlayingID in_playingID,
                                         VxDecisionTree::CandidateCallbackFunc in_pfnCallback, void* in_pCookie) const {
  // Held for the whole search, including the callback's calls, so a callback must not replace a
  // tree through SetDecisionTree, which wants the same lock for writing.
  DialogueIndexLock lock(false);
  return m_decisionTree.ResolvePath(ID(), in_pPath, in_uPathLength, in_playingID, in_pfnCallback, in_pCookie);
}
