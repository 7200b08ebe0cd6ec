#include "soundengine/VxSoundEngineReport.h"

namespace VX {
namespace SoundEngine {
namespace Report {

ObserverFunc g_pfnObserver = nullptr;

// The monitor's posting functions are not available yet in this build: reports reach the
// observer only. When they are, each function below forwards its arguments to the monitor.
static void Forward(VxUInt32 in_uCode, VxUInt32 in_uLevel, const VX::Monitor::MsgContext& in_ctx, const char* in_p1,
                    const char* in_p2) {
  ObserverFunc pfn = __atomic_load_n(&g_pfnObserver, __ATOMIC_ACQUIRE);
  if (pfn) pfn(in_uCode, in_uLevel, in_ctx, in_p1, in_p2);
}

void Post(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, const VX::Monitor::MsgContext& in_ctx) {
  Forward(in_eCode, in_eLevel, in_ctx, nullptr, nullptr);
}
void PostString(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, const char* in_pszArg,
                const VX::Monitor::MsgContext& in_ctx) {
  Forward(in_eCode, in_eLevel, in_ctx, in_pszArg, nullptr);
}
void PostString2(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, const char* in_pszArg1,
                 const char* in_pszArg2, const VX::Monitor::MsgContext& in_ctx) {
  Forward(in_eCode, in_eLevel, in_ctx, in_pszArg1, in_pszArg2);
}
void PostU32(VX::Monitor::ErrorCode in_eCode, VX::Monitor::ErrorLevel in_eLevel, VxUInt32, const VX::Monitor::MsgContext& in_ctx) {
  Forward(in_eCode, in_eLevel, in_ctx, nullptr, nullptr);
}

}  // namespace Report
}  // namespace SoundEngine
}  // namespace VX
