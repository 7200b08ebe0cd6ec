// The sound engine's road to the monitor: every error the sound-engine API and the command queue
// report goes through these few functions, so that the posting backend changes in one place.
// Never fail the caller; do not allocate; callable from any thread (the audio thread included).
#pragma once

#include "base/VxTypes.h"
#include "monitor/VxMonitorErrorCodes.h"

namespace VX {
namespace SoundEngine {
namespace Report {

// Sees every report (code, level, context and up to two text arguments, null when absent) before
// it is posted. Set by diagnostics and tests; null by default.
typedef void (*ObserverFunc)(VxUInt32 in_uCode, VxUInt32 in_uLevel, const VX::Monitor::MsgContext& in_ctx,
                             const char* in_pszArg1, const char* in_pszArg2);
extern ObserverFunc g_pfnObserver;

void Post(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel,
          const VX::Monitor::MsgContext& in_ctx = VX::Monitor::MsgContext());
void PostString(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, const char* in_pszArg,
                const VX::Monitor::MsgContext& in_ctx = VX::Monitor::MsgContext());
void PostString2(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, const char* in_pszArg1,
                 const char* in_pszArg2, const VX::Monitor::MsgContext& in_ctx = VX::Monitor::MsgContext());
// A code whose template takes one number (an ID, a count).
void PostU32(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, VxUInt32 in_uArg,
             const VX::Monitor::MsgContext& in_ctx = VX::Monitor::MsgContext());

}  // namespace Report
}  // namespace SoundEngine
}  // namespace VX
