#include "soundengine/VxSoundEngineReport.h"

#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorErrorArgs.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace Report {

namespace {

constexpr VxUInt32 kMaxTrailingNumbers = 4;

// True when the code's template takes exactly in_uTexts texts first and then at most
// kMaxTrailingNumbers 32-bit numbers: the shape a text post can fill without reading past what
// it passes (the trailing numbers get zeros).
bool TemplateTakesTextsThenNumbers(ErrorCode in_eCode, VxUInt32 in_uTexts) {
  const char* p = GetErrorTemplate(in_eCode);
  if (!p) return false;
  VxUInt32 uTexts = 0, uNumbers = 0;
  ErrorTagKind eKind = ErrorTag_None;
  while (NextErrorTag(p, eKind)) {
    switch (eKind) {
      case ErrorTag_Text:
        if (uNumbers || ++uTexts > in_uTexts) return false;
        break;
      case ErrorTag_Int:
      case ErrorTag_UInt:
      case ErrorTag_ID32:
        if (uTexts < in_uTexts || ++uNumbers > kMaxTrailingNumbers) return false;
        break;
      case ErrorTag_Float:
      case ErrorTag_UInt64:
      case ErrorTag_ID64:
        return false;
      case ErrorTag_None:
      case ErrorTag_Dollar:
        break;
    }
  }
  return uTexts == in_uTexts;
}

void PostCodeInContext(ErrorCode in_eCode, ErrorLevel in_eLevel, const MsgContext& in_ctx, VxUInt32 in_uParam) {
  VxMonitor::Monitor_PostCodeWithParam(in_eCode, in_eLevel, in_uParam, in_ctx.playingID, in_ctx.gameObjID,
                                       in_ctx.objectID, in_ctx.bIsBus);
}

}  // namespace

void Post(ErrorCode in_eCode, ErrorLevel in_eLevel, const MsgContext& in_ctx) {
  PostCodeInContext(in_eCode, in_eLevel, in_ctx, 0);
}

void PostString(ErrorCode in_eCode, ErrorLevel in_eLevel, const char* in_pszArg, const MsgContext& in_ctx) {
  if (!VxMonitor::IsMonitoring(VxMonitorData::MonitorDataMessage)) return;
  if (TemplateTakesTextsThenNumbers(in_eCode, 1))
    VxMonitor::Monitor_PostCode_VarArg(in_eCode, in_eLevel, in_ctx, in_pszArg, 0u, 0u, 0u, 0u);
  else
    PostCodeInContext(in_eCode, in_eLevel, in_ctx, 0);
}

void PostString2(ErrorCode in_eCode, ErrorLevel in_eLevel, const char* in_pszArg1, const char* in_pszArg2,
                 const MsgContext& in_ctx) {
  if (!VxMonitor::IsMonitoring(VxMonitorData::MonitorDataMessage)) return;
  if (TemplateTakesTextsThenNumbers(in_eCode, 2))
    VxMonitor::Monitor_PostCode_VarArg(in_eCode, in_eLevel, in_ctx, in_pszArg1, in_pszArg2, 0u, 0u, 0u, 0u);
  else if (TemplateTakesTextsThenNumbers(in_eCode, 1))
    VxMonitor::Monitor_PostCode_VarArg(in_eCode, in_eLevel, in_ctx, in_pszArg1, 0u, 0u, 0u, 0u);
  else
    PostCodeInContext(in_eCode, in_eLevel, in_ctx, 0);
}

void PostU32(ErrorCode in_eCode, ErrorLevel in_eLevel, VxUInt32 in_uArg, const MsgContext& in_ctx) {
  PostCodeInContext(in_eCode, in_eLevel, in_ctx, in_uArg);
}

void PostArgs(ErrorCode in_eCode, ErrorLevel in_eLevel, MsgContext in_ctx, ...) {
  if (!VxMonitor::IsMonitoring(VxMonitorData::MonitorDataMessage)) return;
  va_list args;
  va_start(args, in_ctx);
  VxMonitor::Monitor_PostCode_VaList(in_eCode, in_eLevel, in_ctx, args);
  va_end(args);
}

}  // namespace Report
}  // namespace SoundEngine
}  // namespace VX
