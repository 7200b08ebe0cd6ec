// Error posting: every form serialises the payload twice, once to count its bytes and once into
// an error item of exactly that size.
#include <cwchar>

#include "base/VxPlatform.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "monitor/VxMonitorErrorArgs.h"
#include "monitor/VxVexloErrorHandler.h"

using namespace VX::Monitor;
using namespace VxMonitorData;

namespace {

constexpr VxUInt32 kMaxWideTextChars = 259;  // a wide game message is converted to at most this

// Set while this thread posts one of the monitor's own reports: a report that itself meets a
// full queue or does not fit (a tiny queue) is dropped instead of reporting again, endlessly.
thread_local bool t_bPostingSelfReport = false;

// Marks the current thread as posting one of the monitor's own reports for as long as the object
// lives. Only the outermost scope owns the flag: a nested one finds it set, answers false from
// Entered() and leaves it alone, so the outer report stays protected until it is finished.
class SelfReportScope {
 public:
  // m_bEntered takes the old value of the flag in the initialiser, before the body sets it;
  // setting the flag first would make every scope look nested.
  SelfReportScope() : m_bEntered(!t_bPostingSelfReport) { t_bPostingSelfReport = true; }
  ~SelfReportScope() {
    if (m_bEntered) t_bPostingSelfReport = false;
  }
  bool Entered() const { return m_bEntered; }

 private:
  bool m_bEntered;
};

// Counts, reserves, writes. in_fnPut(writer) puts the whole payload into any writer.
template <class TPut>
void SendErrorItem(VxUInt32 in_uLevel, TPut in_fnPut) {
  // Tested before the counting pass, so that an error nobody watches costs no serialisation.
  if (!VxMonitor::IsMonitoring(TypeBit(MonitorDataMessage))) return;
  // The first pass only adds up bytes. Both passes must produce the same number of them, since the
  // second one writes into an item reserved at exactly this count; in_fnPut therefore must not
  // depend on anything that changes between the two calls.
  VxMonitorDataCounter counter;
  in_fnPut(counter);
  VxFixedLenDataCreator item(MonitorDataMessage, (VxUInt32)counter.Count(), ErrorItemSubKind(in_uLevel));
  // Without a reservation there is nowhere to write, and the error is dropped without touching
  // m_bWroteErrors.
  if (!item.HasReservation()) return;
  in_fnPut(item);
  // Relaxed order is enough for a bare flag, but it orders nothing else: a thread that sees it set
  // may not conclude that the item is already readable.
  __atomic_store_n(&VxMonitor::m_bWroteErrors, true, __ATOMIC_RELAXED);
  // The item is published when the writer closes, if the payload filled it exactly.
}

void SendErrorData(ErrorCode in_eCode, ErrorLevel in_eLevel, const MsgContext& in_context, va_list in_args) {
  // The generic parameter lets one lambda serve both the counter and the item writer, which are
  // different types; one body for both keeps the counted and the written payload in step.
  SendErrorItem(in_eLevel, [&](auto& io_writer) {
    SerializeErrorPayload(io_writer, (VxUInt32)in_eCode, (VxUInt32)in_eLevel, in_context, in_args);
  });
}

void SendErrorDataWithParam(ErrorCode in_eCode, ErrorLevel in_eLevel, const MsgContext& in_context, VxUInt32 in_uParam) {
  SendErrorItem(in_eLevel, [&](auto& io_writer) {
    SerializeErrorPayloadWithParam(io_writer, (VxUInt32)in_eCode, (VxUInt32)in_eLevel, in_context, in_uParam);
  });
}

}  // namespace

void VxMonitor::Monitor_PostCode(ErrorCode in_eCode, ErrorLevel in_eLevel, VxPlayingID in_playingID,
                                 VxGameObjectID in_gameObjID, VxUniqueID in_objectID, bool in_bIsBus) {
  // A code without a parameter is sent as one with parameter 0, so both forms share one payload
  // layout.
  SendErrorDataWithParam(in_eCode, in_eLevel, MsgContext(in_playingID, in_gameObjID, in_objectID, in_bIsBus), 0);
}

void VxMonitor::Monitor_PostCodeWithParam(ErrorCode in_eCode, ErrorLevel in_eLevel, VxUInt32 in_uParam,
                                          VxPlayingID in_playingID, VxGameObjectID in_gameObjID, VxUniqueID in_objectID,
                                          bool in_bIsBus) {
  SendErrorDataWithParam(in_eCode, in_eLevel, MsgContext(in_playingID, in_gameObjID, in_objectID, in_bIsBus), in_uParam);
}

// The context is taken by value because va_start needs the last named parameter, and that one may
// not be a reference.
void VxMonitor::Monitor_PostCode_VarArg(ErrorCode in_eCode, ErrorLevel in_eLevel, MsgContext in_msgContext, ...) {
  if (!IsMonitoring(TypeBit(MonitorDataMessage))) return;
  va_list args;
  va_start(args, in_msgContext);
  // The list must stay open until this returns, as the arguments are read during the call; every
  // path past va_start reaches va_end.
  SendErrorData(in_eCode, in_eLevel, in_msgContext, args);
  va_end(args);
}

void VxMonitor::Monitor_PostCode_VaList(ErrorCode in_eCode, ErrorLevel in_eLevel, const MsgContext& in_msgContext,
                                        va_list in_args) {
  SendErrorData(in_eCode, in_eLevel, in_msgContext, in_args);
}

void VxMonitor::Monitor_PostPluginError(const char* in_pszError, ErrorLevel in_eLevel, VxPluginID in_pluginID,
                                        VxUniqueID in_sharesetID, VxPlayingID in_playingID, VxGameObjectID in_gameObjID,
                                        VxUniqueID in_objectID, bool in_bIsBus) {
  // A plug-in ID with all bits set means there is no plug-in to name, so the error is dropped, as
  // it is without a text.
  if (!in_pszError || in_pluginID == ~0u) return;
  // The variable arguments go out as text, plug-in ID, share set ID. Their order and types must
  // match what the serialiser reads for this code, for the compiler checks neither.
  Monitor_PostCode_VarArg(ErrorCode_PluginMsgWithShareSet, in_eLevel,
                          MsgContext(in_playingID, in_gameObjID, in_objectID, in_bIsBus), in_pszError,
                          (unsigned int)in_pluginID, (unsigned int)in_sharesetID);
}

void VxMonitor::Monitor_PostString(const char* in_pszText, ErrorLevel in_eLevel, const MsgContext& in_msgContext) {
  Monitor_PostCode_VarArg(ErrorCode_GameMessage, in_eLevel, in_msgContext, in_pszText);
}

void VxMonitor::Monitor_PostString(const wchar_t* in_pszText, ErrorLevel in_eLevel, const MsgContext& in_msgContext) {
  if (!IsMonitoring(TypeBit(MonitorDataMessage))) return;
  if (!in_pszText) {
    // The cast selects the narrow overload, a bare nullptr being ambiguous between the two; a null
    // wide text is thus handled the same way as a null narrow one.
    Monitor_PostString((const char*)nullptr, in_eLevel, in_msgContext);
    return;
  }
  // At most 259 characters, each up to 4 UTF-8 bytes, and the terminator.
  char szText[kMaxWideTextChars * 4 + 1];
  wchar_t szWide[kMaxWideTextChars + 1];
  size_t uLen = 0;
  // The bounded copy stops at the terminator or after 259 characters, so a 300-character message
  // loses its last 41 and the source is not read beyond the limit.
  while (uLen < kMaxWideTextChars && in_pszText[uLen]) {
    szWide[uLen] = in_pszText[uLen];
    ++uLen;
  }
  szWide[uLen] = L'\0';
  VXPLATFORM::VxWideCharToChar(szWide, (VxUInt32)sizeof(szText), szText);
  // Ends the text at the last byte of the buffer whatever the conversion left there, as the narrow
  // overload takes a terminated string.
  szText[sizeof(szText) - 1] = '\0';
  Monitor_PostString(szText, in_eLevel, in_msgContext);
}

void VxMonitor::MonitorQueueFull(VxUInt32 in_uSize) {
  VxMonitor* pMonitor = Get();
  SelfReportScope scope;
  // The order matters: a nested call must stop at Entered() before it reaches the gate, or it
  // would close the gate for a report it never sends. MonitorAllocFailure goes through the same
  // gate, so either report can hold back the other.
  if (!pMonitor || !scope.Entered() || !pMonitor->CloseOutOfMemoryMsgGate()) return;
  Monitor_PostCodeWithParam(ErrorCode_MonitorQueueFull, ErrorLevel_Error, in_uSize);
}

// Takes no gate, unlike the queue-full report: each oversized item met outside a self-report gets
// its own message.
void VxMonitor::MonitorLargeMsg(VxUInt32 in_uSize) {
  SelfReportScope scope;
  if (!scope.Entered()) return;
  Monitor_PostCodeWithParam(ErrorCode_MonitorMsgTooLarge, ErrorLevel_Error, in_uSize);
}

void VxMonitor::MonitorAllocFailure(VxMemID in_memId, const char* in_pszCategory, size_t in_uSize, size_t in_uReserved,
                                    VxUInt64 in_uLimit) {
  VxMonitor* pMonitor = Get();
  SelfReportScope scope;
  if (!pMonitor || !scope.Entered() || !pMonitor->CloseOutOfMemoryMsgGate()) return;
  const VxUInt32 uMemId = (VxUInt32)in_memId;
  // Bits 29 and 30 of the memory ID are turned into yes or no texts, and the sizes are cast to
  // unsigned int, so that each variable argument has a fixed type. An ID with only bit 30 set
  // sends "no", then "yes".
  Monitor_PostCode_VarArg(ErrorCode_MemoryAllocationFailed, ErrorLevel_Error, MsgContext(), (unsigned int)in_uSize,
                          in_pszCategory, (uMemId & (1u << 29)) ? "yes" : "no", (uMemId & (1u << 30)) ? "yes" : "no",
                          (unsigned int)in_uReserved, (unsigned int)in_uLimit);
}

// ---- Local output settings ----------------------------------------------------------------------

void VxMonitor::SetLocalOutput(VxUInt32 in_uErrorLevel, LocalOutputFunc in_pfnLocalOutput) {
  VxVexloErrorHandler::SetLocalOutputFunc(in_uErrorLevel, in_pfnLocalOutput);
}

void VxMonitor::AddTranslator(VxErrorMessageTranslator* in_pTranslator, bool in_bResetToDefault) {
  VxVexloErrorHandler::AddTranslator(in_pTranslator, in_bResetToDefault);
}

void VxMonitor::ResetTranslator() { VxVexloErrorHandler::Init(); }
