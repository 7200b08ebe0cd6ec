// The sound engine's road to the monitor: every error the sound-engine API and the command queue
// report goes through these few functions, which forward to the monitor's posting functions with
// the code's arguments. Never fail the caller: without a monitor, or when nobody watches error
// items, nothing happens. No allocation; callable from any thread (the audio thread included);
// may wait for room in the monitor queue like any monitor post.
#pragma once

#include <cstdarg>

#include "base/VxTypes.h"
#include "monitor/VxMonitorErrorCodes.h"

namespace VX {
namespace SoundEngine {
namespace Report {

// The code alone (a template with one argument gets 0, or the null text).
void Post(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel,
          const VX::Monitor::MsgContext& in_ctx = VX::Monitor::MsgContext());
// A code whose template starts with one text ("%s"), or two for PostString2. Number tags that
// follow the texts get 0; a template of another shape gets the code alone (never a misread list).
void PostString(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, const char* in_pszArg,
                const VX::Monitor::MsgContext& in_ctx = VX::Monitor::MsgContext());
void PostString2(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, const char* in_pszArg1,
                 const char* in_pszArg2, const VX::Monitor::MsgContext& in_ctx = VX::Monitor::MsgContext());
// A code whose first argument is one number (an ID, a count); later arguments get 0.
void PostU32(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, VxUInt32 in_uArg,
             const VX::Monitor::MsgContext& in_ctx = VX::Monitor::MsgContext());
// Every argument the code's template asks for, in order and in the monitor's argument types
// ("%s" const char*, "%u" and 32-bit ID tags unsigned int, "%llu" and "$g" unsigned long long).
// The context is taken by value: the last named parameter before the arguments cannot be a
// reference.
void PostArgs(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, VX::Monitor::MsgContext in_ctx, ...);

}  // namespace Report
}  // namespace SoundEngine
}  // namespace VX
