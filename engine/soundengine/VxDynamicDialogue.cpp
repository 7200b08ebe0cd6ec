#include "soundengine/VxDynamicDialogue.h"

#include <cstring>

#include "memory/VxTempAlloc.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxNarrowedName.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"
#include "soundengine/VxCallFrame.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace DynamicDialogue {

namespace {

constexpr VxUInt32 kStackArguments = 16;

// The loaded dialogue event with one reference, or null.
CVxDialogueEvent* FindEvent(VxUniqueID in_id) {
  return g_pIndex ? static_cast<CVxDialogueEvent*>(g_pIndex->GetDialogueEvents().AddRefIndexable(in_id)) : nullptr;
}

using VX::SoundEngine::CallFrame::CheckInit;

// The name forms: the event by its name's ID (code 110 with the name when not loaded), then its
// argument names turned into values (no more than the event has arguments), then the path
// resolved.
template <class CHAR>
VxUniqueID ResolveByNames(const char* in_pszNarrowName, const CHAR* in_pszEventName, const CHAR** in_ppNames,
                          VxUInt32 in_uCount, VxPlayingID in_idSequence, CandidateCallbackFunc in_pfn,
                          void* in_pCookie) {
  if (!CheckInit("ResolveDialogueEvent")) return 0;
  CVxDialogueEvent* pEvent = FindEvent(GetIDFromString(in_pszEventName));
  if (!pEvent) {
    Report::PostString(ErrorCode_UnknownDialogueEvent, ErrorLevel_Error, in_pszNarrowName, MsgContext(in_idSequence));
    return 0;
  }
  VxUniqueID node = 0;
  if (in_uCount > pEvent->GetDecisionTree().Depth()) {
    // More names than the event has arguments: refused before any room is made for them (the
    // count is the game's, the depth the bank's). The event's own check reports the counts
    // (code 202) and fails before it writes a value.
    pEvent->ResolveArgumentValueNames(in_ppNames, nullptr, in_uCount);
  } else {
    // The values of a few arguments stay on the stack; a longer list goes to the temporary
    // allocator, whose blocks this thread gives back once the path is resolved.
    VxUInt32 stackValues[kStackArguments];
    VxUInt32* pValues = stackValues;
    const bool bTemp = in_uCount > kStackArguments;
    if (bTemp)
      pValues = TempAlloc::MalignTyped<VxUInt32>(TempAlloc::Type_AudioRender, TempAlloc::Lifetime_Current, in_uCount, 4,
                                                 "ResolveDialogueEvent");
    if (pValues && pEvent->ResolveArgumentValueNames(in_ppNames, pValues, in_uCount) == VX_Success)
      node = pEvent->ResolvePath(pValues, in_uCount, in_idSequence, in_pfn, in_pCookie);
    if (bTemp) TempAlloc::ReleaseBlocksForThread(TempAlloc::Type_AudioRender);
  }
  pEvent->Release();
  return node;
}

template <class T>
VXRESULT GetCustomProperty(VxUniqueID in_eventID, VxUInt32 in_uPropID, T& out_value) {
  if (!CheckInit("GetDialogueEventCustomPropertyValue")) return VX_NotInitialized;
  CVxDialogueEvent* pEvent = FindEvent(in_eventID);
  if (!pEvent) {
    Report::Post(ErrorCode_EventIDNotFound, ErrorLevel_Error, MsgContext(0, VX_INVALID_GAME_OBJECT, in_eventID));
    return VX_IDNotFound;
  }
  VXRESULT eRes = VX_PartialSuccess;
  if (const VxPropValue* pValue = pEvent->FindCustomProp(in_uPropID)) {
    std::memcpy(&out_value, pValue, sizeof(T));  // the stored word, whichever form asks
    eRes = VX_Success;
  }
  pEvent->Release();
  return eRes;
}

}  // namespace

VxUniqueID ResolveDialogueEvent(VxUniqueID in_eventID, const VxUInt32* in_pArgumentValues, VxUInt32 in_uNumArguments,
                                VxPlayingID in_idSequence, CandidateCallbackFunc in_pfnCallback, void* in_pCookie) {
  if (!CheckInit("ResolveDialogueEvent")) return 0;
  CVxDialogueEvent* pEvent = FindEvent(in_eventID);
  if (!pEvent) {
    Report::Post(ErrorCode_EventIDNotFound, ErrorLevel_Error, MsgContext(0, VX_INVALID_GAME_OBJECT, in_eventID));
    return 0;
  }
  const VxUniqueID node = pEvent->ResolvePath(in_pArgumentValues, in_uNumArguments, in_idSequence, in_pfnCallback, in_pCookie);
  pEvent->Release();
  return node;
}

VxUniqueID ResolveDialogueEvent(const char* in_pszEventName, const char** in_ppArgumentValueNames,
                                VxUInt32 in_uNumArguments, VxPlayingID in_idSequence,
                                CandidateCallbackFunc in_pfnCallback, void* in_pCookie) {
  return ResolveByNames(in_pszEventName, in_pszEventName, in_ppArgumentValueNames, in_uNumArguments, in_idSequence,
                        in_pfnCallback, in_pCookie);
}

VxUniqueID ResolveDialogueEvent(const wchar_t* in_pszEventName, const wchar_t** in_ppArgumentValueNames,
                                VxUInt32 in_uNumArguments, VxPlayingID in_idSequence,
                                CandidateCallbackFunc in_pfnCallback, void* in_pCookie) {
  const NarrowedName narrow(in_pszEventName);
  return ResolveByNames(narrow.Get(), in_pszEventName, in_ppArgumentValueNames, in_uNumArguments, in_idSequence,
                        in_pfnCallback, in_pCookie);
}

VXRESULT GetDialogueEventCustomPropertyValue(VxUniqueID in_eventID, VxUInt32 in_uPropID, VxInt32& out_iValue) {
  return GetCustomProperty(in_eventID, in_uPropID, out_iValue);
}
VXRESULT GetDialogueEventCustomPropertyValue(VxUniqueID in_eventID, VxUInt32 in_uPropID, VxReal32& out_fValue) {
  return GetCustomProperty(in_eventID, in_uPropID, out_fValue);
}

}  // namespace DynamicDialogue
}  // namespace SoundEngine
}  // namespace VX
