#include "soundengine/VxDynamicDialogue.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"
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
// argument names turned into values on the caller's stack, then the path resolved.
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
  // The values of a few arguments stay on the stack; a longer list (game-given) goes to the heap.
  VxUInt32 stackValues[kStackArguments];
  VxUInt32* pValues = stackValues;
  if (in_uCount > kStackArguments) pValues = static_cast<VxUInt32*>(VxAlloc(VxMemID_Object, in_uCount * sizeof(VxUInt32)));
  VxUniqueID node = 0;
  if (pValues && pEvent->ResolveArgumentValueNames(in_ppNames, pValues, in_uCount) == VX_Success)
    node = pEvent->ResolvePath(pValues, in_uCount, in_idSequence, in_pfn, in_pCookie);
  if (pValues && pValues != stackValues) VxFree(VxMemID_Object, pValues);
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
